/*
 * Builds tagged error records and checks a log file that several writers shared. checkLog cuts the
 * file into lines, gathers neighbouring lines with one header into runs of at most seven, and has
 * isRecordStart compare each run with the record its tag implies. Full runs feed the per-writer
 * sequence lists, shorter matching ones become partials, and the rest is reported as text in
 * problems. sequenceProblems then judges one writer from that result without reading the file
 * again. The fields set in taggedRecord and the lines expected in isRecordStart must change
 * together.
 */
#include "stress/stress_log.h"

#include <cstdlib>
#include <cstring>

#include "support/temp_dir.h"

namespace zelkstress {

namespace {

std::string tagOf(int writer, int sequence) {
    return "w" + std::to_string(writer) + "-s" + std::to_string(sequence);
}

// Tests the half-open range [from, to). An empty range is refused, so a header that ends in a
// blank with no pid after it fails.
bool isDigits(const std::string& text, std::size_t from, std::size_t to) {
    if (from >= to) return false;
    for (std::size_t i = from; i < to; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// "yyyy/mm/dd hh:mm:ss pid" (the time may carry ":ms").
bool isHeader(const std::string& head) {
    const std::size_t firstBlank = head.find(' ');
    const std::size_t lastBlank = head.rfind(' ');
    // The test for a blank at index 10 must come first: it proves that head is long enough for
    // head[4] and head[7].
    if (firstBlank != 10 || lastBlank == firstBlank || head[4] != '/' || head[7] != '/') return false;
    return isDigits(head, lastBlank + 1, head.size()) && isDigits(head, 0, 4);
}

// Reads "w<writer>-s<sequence>" at the start of text; returns its length or 0.
std::size_t readTag(const std::string& text, int& writer, int& sequence) {
    if (text.size() < 4 || text[0] != 'w') return 0;
    char* end = nullptr;
    const long w = std::strtol(text.c_str() + 1, &end, 10);
    // end[1] is read only once *end is known to be '-', so the read goes no further than the
    // terminator.
    if (end == text.c_str() + 1 || *end != '-' || end[1] != 's') return 0;
    const char* seqStart = end + 2;
    const long s = std::strtol(seqStart, &end, 10);
    if (end == seqStart) return 0;
    writer = static_cast<int>(w);
    sequence = static_cast<int>(s);
    // "w3-s12.src" gives writer 3, sequence 12 and length 6. On failure both outputs keep the
    // caller's values.
    return static_cast<std::size_t>(end - text.c_str());
}

std::vector<std::string> splitLines(const std::string& bytes, std::vector<std::string>& problems) {
    const std::string end = zelktest::storedLineEnd();
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t at = bytes.find(end, start);
        if (at == std::string::npos) {
            // The unfinished tail is reported but not returned as a line, so checkLog doesn't
            // judge it a second time.
            problems.push_back("the file ends inside a line: " + bytes.substr(start, 80));
            break;
        }
        lines.push_back(bytes.substr(start, at - start));
        start = at + end.size();
    }
    return lines;
}

}  // namespace

ZelkErrorBase taggedRecord(int writer, int sequence) {
    const std::string tag = tagOf(writer, sequence);
    return ZelkErrorBase(Zelk::ZelkOrva, 12, TStr(("C:\\stress\\" + tag + ".src").c_str()), sequence,
                         TStr("2.5.1"), TStr(tag.c_str()));
}

const char* coreTableXml() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<ERRORTABLES><TABLE VENDORID=\"1\"><NAME>Core</NAME>"
           "<ERROR CODE=\"12\"><DESCRIPTION>Disk full</DESCRIPTION></ERROR></TABLE></ERRORTABLES>\n";
}

namespace {

// Whether entries[0..count) are the first lines of a tagged record; the tag
// is read from the File entry when there is one.
bool isRecordStart(const std::vector<std::string>& entries, std::size_t count, int& writer, int& sequence) {
    static const char* const kPrefixes[] = {"Reason=Fatal error", "ComputerName=", "OS=", "File="};
    // These four are compared by prefix only, since the computer name and system differ between
    // machines. A run shorter than four is checked as far as it goes.
    for (std::size_t k = 0; k < count && k < 4; ++k) {
        if (entries[k].rfind(kPrefixes[k], 0) != 0) return false;
    }
    if (entries[0] != "Reason=Fatal error") return false;
    // Up to three lines hold no tag yet, so writer and sequence stay as the caller set them.
    if (count < 4) return true;
    if (readTag(entries[3].substr(5), writer, sequence) == 0) return false;
    // Building the tag anew from the parsed numbers refuses other spellings: "w03-s1" parses as 3
    // and 1, but the expected text is "w3-s1".
    const std::string tag = tagOf(writer, sequence);
    const std::string expected[] = {"File=" + tag + ".src,Line=" + std::to_string(sequence), "VendorID=1 [Core]",
                                    "VendorError=12 [Disk full] [" + tag + "]", "Core=2.5.1"};
    // expected[0] belongs to entries[3]. The caller's limit of seven entries keeps k - 3 within
    // the four expected strings.
    for (std::size_t k = 3; k < count; ++k) {
        if (entries[k] != expected[k - 3]) return false;
    }
    return true;
}

}  // namespace

LogCheck checkLog(const std::string& path) {
    LogCheck check;
    const std::vector<std::string> lines = splitLines(zelktest::readFile(path), check.problems);
    std::size_t i = 0;
    while (i < lines.size()) {
        const std::size_t tab = lines[i].find('\t');
        if (tab == std::string::npos || !isHeader(lines[i].substr(0, tab))) {
            check.problems.push_back("line " + std::to_string(i + 1) + " is torn: " + lines[i].substr(0, 80));
            ++i;
            continue;
        }
        // The run of lines with this header, at most one record long.
        const std::string head = lines[i].substr(0, tab + 1);
        std::vector<std::string> entries;
        std::size_t j = i;
        // head includes the tab, so a header ending in pid 12 doesn't match one ending in pid 123.
        // The first pass always matches, which gives isRecordStart at least one entry and moves i
        // forward.
        for (; j < lines.size() && j < i + 7 && lines[j].compare(0, head.size(), head) == 0; ++j) {
            // One process can log twice under the same header. A new first line therefore ends the
            // run even when the record before it stopped short of seven lines.
            if (j > i && lines[j].compare(head.size(), std::string::npos, "Reason=Fatal error") == 0) break;
            entries.push_back(lines[j].substr(head.size()));
        }
        int writer = -1;
        int sequence = -1;
        const std::string header = head.substr(0, tab);
        if (!isRecordStart(entries, entries.size(), writer, sequence)) {
            check.problems.push_back("line " + std::to_string(i + 1) + " starts no record: " + lines[i].substr(0, 80));
            // Skips the whole run, so it yields one problem, not one for each of its lines.
            i = j;
            continue;
        }
        if (entries.size() < 7) {
            check.partials.push_back({header, i, entries.size()});
        } else {
            check.sequences[writer].push_back(sequence);
            check.writerOfHeader[header] = writer;
            // 0-based index; a later record with the same header overwrites it.
            check.lastLineOfHeader[header] = j - 1;
            ++check.records;
        }
        i = j;
    }
    return check;
}

std::vector<std::string> sequenceProblems(const LogCheck& check, int writer, int count, bool complete) {
    std::vector<std::string> problems;
    const auto found = check.sequences.find(writer);
    const std::vector<int> none;
    // A writer with no whole record is treated as having an empty list.
    const std::vector<int>& sequences = found == check.sequences.end() ? none : found->second;
    const std::string who = "writer " + std::to_string(writer) + ": ";
    if (complete && sequences.size() != static_cast<std::size_t>(count)) {
        problems.push_back(who + std::to_string(sequences.size()) + " records of " + std::to_string(count));
    }
    if (sequences.size() > static_cast<std::size_t>(count)) {
        problems.push_back(who + "more records than it logged");
    }
    // One process logs one record after the other: the file must show them so.
    for (std::size_t k = 0; k < sequences.size(); ++k) {
        // Stops at the first mismatch, as one gap shifts all that follows: 0, 1, 3, 4 reports only
        // "record 2 is number 3".
        if (sequences[k] != static_cast<int>(k)) {
            problems.push_back(who + "record " + std::to_string(k) + " is number " + std::to_string(sequences[k]));
            break;
        }
    }
    return problems;
}

}  // namespace zelkstress
