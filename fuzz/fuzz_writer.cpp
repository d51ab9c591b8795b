// The log file writer with random keys, values, fields and separators, into a
// real file: after every operation the file holds exactly the bytes that the
// line layout gives (section header, tab, entries; or header and fields, each
// followed by the separator; a carriage return or line feed inside a text as
// "\r" or "\n"), and nothing when the operation says false. Field lines are
// UTF-8 whatever the locale.

#include <unistd.h>

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <zelk/logfile.h>

#include "fuzz_support.h"

namespace {

// The input is cut at NUL bytes: the first piece holds the switches, the rest
// are texts. A switch puts a NUL into the middle of every text.
std::vector<TStr> textsOf(const std::uint8_t* data, std::size_t size, std::uint8_t& switches)
{
    std::vector<TStr> texts;
    switches = size > 0 ? data[0] : 0;
    std::size_t begin = size > 0 ? 1 : 0;
    for (std::size_t i = begin; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            const char* const text = reinterpret_cast<const char*>(data) + begin;
            const std::size_t length = i - begin;
            if (switches & 4) {
                TStr withNul = TStr::fromUtf8(text, length / 2);
                withNul += '\0';
                withNul += TStr::fromUtf8(text + length / 2, length - length / 2);
                texts.push_back(withNul);
            } else {
                texts.push_back(TStr::fromUtf8(text, length));
            }
            begin = i + 1;
        }
    }
    return texts;
}

// A text as it appears inside a log line.
std::string escaped(const TStr& text)
{
    std::string out;
    for (const char c : text.utf8()) {
        if (c == '\0') {
            out += "\\0";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

// The file's bytes: the same while the writer holds the file and once it
// has let go of it, since every line is written when its call returns.
std::string contents(ZelkDelimitedFile& file, const std::string& path)
{
    const std::string whileOpen = zelkfuzz::readFile(path);
    file.close();
    const std::string closed = zelkfuzz::readFile(path);
    FUZZ_CHECK(whileOpen == closed);
    return closed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::uint8_t switches = 0;
    std::vector<TStr> texts = textsOf(data, size, switches);
    const bool utf8Locale = switches & 1;
    const bool milliseconds = switches & 2;
    FUZZ_CHECK(std::setlocale(LC_CTYPE, utf8Locale ? "C.UTF-8" : "C") != nullptr);

    const std::string path = zelkfuzz::scratchDir() + "/writer.log";
    ZelkDelimitedFile file{TStr(path.c_str())};
    file.clearContents();
    FUZZ_CHECK(zelkfuzz::readFile(path).empty());

    // Before any section nothing is written.
    ZelkKeyValueList none{{TStr("k"), TStr("v")}};
    FUZZ_CHECK(!file.write(none));
    FUZZ_CHECK(contents(file, path).empty());

    file.updateCurrentSection(milliseconds);
    const TStr header = file.getCurrentSection(TStr(" "));
    FUZZ_CHECK(!header.isEmpty());
    const std::string pid = " " + std::to_string(::getpid());
    FUZZ_CHECK(header.utf8().size() > pid.size() &&
               header.utf8().compare(header.utf8().size() - pid.size(), pid.size(), pid) == 0);
    std::string expected;

    // One key/value line with every pair of the input.
    ZelkKeyValueList pairs;
    for (std::size_t i = 0; i + 1 < texts.size() && pairs.size() < 8; i += 2) {
        pairs.emplace_back(texts[i], texts[i + 1]);
    }
    const ZelkKeyValueList pairsBefore = pairs;
    const bool wrotePairs = file.write(pairs);
    FUZZ_CHECK(wrotePairs == !pairs.empty());
    FUZZ_CHECK(pairs == pairsBefore);
    if (wrotePairs) {
        expected += header.utf8() + "\t";
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            expected += (i ? "," : "") + escaped(pairs[i].first) + "=" + escaped(pairs[i].second);
        }
        expected += "\n";
    }
    FUZZ_CHECK(contents(file, path) == expected);

    // One pair with close-after, and an integer value.
    const TStr key = texts.empty() ? TStr() : texts.front();
    const TStr value = texts.size() < 2 ? TStr() : texts[1];
    FUZZ_CHECK(file.append(key, value, true));
    expected += header.utf8() + "\t" + escaped(key) + "=" + escaped(value) + "\n";
    const int number = static_cast<int>(size * 7919) - 40000;
    FUZZ_CHECK(file.write(key, number));
    expected += header.utf8() + "\t" + escaped(key) + "=" + std::to_string(number) + "\n";
    FUZZ_CHECK(contents(file, path) == expected);

    // One field line: the last text is the separator, the others are fields.
    const TStr separator = texts.back();
    ZelkStringList fields(texts.begin(), texts.end() - 1);
    const ZelkStringList fieldsBefore = fields;
    const std::string between = escaped(separator);
    std::string line = escaped(file.getCurrentSection(separator)) + between;
    for (const TStr& field : fields) {
        line += escaped(field) + between;
    }
    line += "\n";
    const bool wroteFields = file.writeDebugLog(fields, separator);
    FUZZ_CHECK(fields == fieldsBefore);
    if (fields.empty()) {
        FUZZ_CHECK(!wroteFields);
    } else {
        // UTF-8 in either locale: no line is lost to the C locale.
        FUZZ_CHECK(wroteFields);
        expected += line;
    }
    FUZZ_CHECK(contents(file, path) == expected);
    return 0;
}
