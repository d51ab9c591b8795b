#include "support/tagged_records.h"
#include "support/tagged_record_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace zelktest {

std::string lineNote(std::size_t index, const std::string& text)
{
    return "line " + std::to_string(index + 1) + ": " + text.substr(0, 100);
}

std::string tagOf(int writer, int sequence) { return "w" + std::to_string(writer) + "-s" + std::to_string(sequence); }

namespace {

bool isDigits(const std::string& text, std::size_t from, std::size_t to)
{
    if (from >= to) return false;
    for (std::size_t i = from; i < to; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// "yyyy/mm/dd hh:mm:ss pid" (the time may carry ":ms").
bool isHeader(const std::string& head)
{
    static const char kShape[] = "0000/00/00 00:00:00";  // '0': a digit
    constexpr std::size_t kShapeSize = sizeof kShape - 1;
    if (head.size() < kShapeSize + 2) return false;
    for (std::size_t i = 0; i < kShapeSize; ++i) {
        if (kShape[i] == '0' ? !isDigits(head, i, i + 1) : head[i] != kShape[i]) return false;
    }
    std::size_t pid = kShapeSize + 1;
    if (head[kShapeSize] == ':') {
        pid = head.find(' ', kShapeSize);
        if (pid == std::string::npos || !isDigits(head, kShapeSize + 1, pid)) return false;
        ++pid;
    } else if (head[kShapeSize] != ' ') {
        return false;
    }
    return isDigits(head, pid, head.size());
}

// Reads "w<writer>-s<sequence>" at the start of text; returns its length or 0.
std::size_t readTag(const std::string& text, int& writer, int& sequence)
{
    if (text.size() < 4 || text[0] != 'w') return 0;
    char* end = nullptr;
    const long w = std::strtol(text.c_str() + 1, &end, 10);
    if (end == text.c_str() + 1 || *end != '-' || end[1] != 's') return 0;
    const char* seqStart = end + 2;
    const long s = std::strtol(seqStart, &end, 10);
    if (end == seqStart) return 0;
    writer = static_cast<int>(w);
    sequence = static_cast<int>(s);
    return static_cast<std::size_t>(end - text.c_str());
}

// One line of the file, without its line end; `ended` is false for the
// last one when the file does not end with a line end.
struct Line {
    std::string text;
    bool ended = true;
};

std::vector<Line> splitLines(const std::string& bytes)
{
    const std::string end = zelktest::storedLineEnd();
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t at = bytes.find(end, start);
        if (at == std::string::npos) {
            lines.push_back({bytes.substr(start), false});
            break;
        }
        lines.push_back({bytes.substr(start, at - start), true});
        start = at + end.size();
    }
    return lines;
}

}  // namespace

const std::string& paddingOf(RecordSize size)
{
    static const std::string none;
    static const std::string overBuffer = " " + std::string(70000, '#');
    return size == RecordSize::SpansWrites ? overBuffer : none;
}

namespace {

constexpr std::size_t kRecordLines = 7;

}  // namespace

namespace {

// The entries of a tagged record; host and os are its ComputerName and OS
// entries, which every record written on this machine shares.
std::vector<std::string> expectedEntries(int writer, int sequence, RecordSize size, const std::string& host,
                                         const std::string& os)
{
    const std::string tag = tagOf(writer, sequence);
    return {"Reason=Fatal error",
            host,
            os,
            "File=" + tag + ".src,Line=" + std::to_string(sequence),
            "VendorID=1 [Core]",
            "VendorError=12 [Disk full] [" + tag + paddingOf(size) + "]",
            "Core=2.5.1"};
}

// Where the header of a line ends (its tab), or npos when it has none.
std::size_t headerEnd(const std::string& line)
{
    const std::size_t tab = line.find('\t');
    return tab != std::string::npos && isHeader(line.substr(0, tab)) ? tab : std::string::npos;
}

// Whether text is what is left of the line `whole` when its writer stopped
// part way: some of its bytes, perhaps part of its line end, but not all.
bool isCut(const std::string& text, const std::string& whole)
{
    const std::string withEnd = whole + zelktest::storedLineEnd();
    return !text.empty() && text != whole && text.size() < withEnd.size() && withEnd.compare(0, text.size(), text) == 0;
}

// Whether lines[at ..] begin with a whole tagged record. The first whole
// record fixes the machine's ComputerName and OS entries (host, os).
bool wholeRecordAt(const std::vector<Line>& lines, std::size_t at, RecordSize size, std::string& host, std::string& os,
                   int& writer, int& sequence)
{
    if (at + kRecordLines > lines.size()) return false;
    const std::size_t tab = headerEnd(lines[at].text);
    if (tab == std::string::npos) return false;
    const std::string head = lines[at].text.substr(0, tab + 1);
    std::vector<std::string> entries;
    for (std::size_t k = 0; k < kRecordLines; ++k) {
        const Line& line = lines[at + k];
        if (!line.ended || line.text.compare(0, head.size(), head) != 0) return false;
        entries.push_back(line.text.substr(head.size()));
    }
    if (entries[1].rfind("ComputerName=", 0) != 0 || entries[2].rfind("OS=", 0) != 0) return false;
    if (!host.empty() && (entries[1] != host || entries[2] != os)) return false;
    if (entries[3].rfind("File=", 0) != 0 || readTag(entries[3].substr(5), writer, sequence) == 0) return false;
    if (entries != expectedEntries(writer, sequence, size, entries[1], entries[2])) return false;
    if (host.empty()) {
        host = entries[1];
        os = entries[2];
    }
    return true;
}

}  // namespace

LogCheck checkLog(const std::string& path, RecordSize size) { return checkLogText(zelktest::readFile(path), size); }

LogCheck checkLogText(const std::string& bytes, RecordSize size, Headers headers)
{
    LogCheck check;
    const std::vector<Line> lines = splitLines(bytes);
    std::vector<bool> inRecord(lines.size(), false);

    // The whole records first: they name the writers and their headers.
    std::string host;
    std::string os;
    std::map<int, int> wholeRecords;
    std::map<std::string, std::vector<int>> writersOfHeader;
    for (std::size_t i = 0; i < lines.size();) {
        int writer = -1;
        int sequence = -1;
        if (!wholeRecordAt(lines, i, size, host, os, writer, sequence)) {
            ++i;
            continue;
        }
        const std::string header = lines[i].text.substr(0, headerEnd(lines[i].text));
        const auto known = check.writerOfHeader.emplace(header, writer);
        std::vector<int>& sharing = writersOfHeader[header];
        if (std::find(sharing.begin(), sharing.end(), writer) == sharing.end()) sharing.push_back(writer);
        if (headers == Headers::OnePerWriter && !known.second && known.first->second != writer) {
            check.problems.push_back(lineNote(i, "a header of two writers: " + header));
        }
        check.sequences[writer].push_back(sequence);
        check.lastLineOfHeader[header] = i + kRecordLines - 1;
        ++wholeRecords[writer];
        ++check.records;
        std::fill(inRecord.begin() + static_cast<std::ptrdiff_t>(i),
                  inRecord.begin() + static_cast<std::ptrdiff_t>(i + kRecordLines), true);
        i += kRecordLines;
    }

    // Every other line must belong to what a dying writer left of its next
    // record: whole lines of it, then perhaps one cut line.
    for (std::size_t i = 0; i < lines.size();) {
        if (inRecord[i]) {
            ++i;
            continue;
        }
        if (!lines[i].ended) {
            check.problems.push_back(lineNote(i, "the file ends inside a line: " + lines[i].text));
            ++i;
            continue;
        }
        const std::size_t tab = headerEnd(lines[i].text);
        if (tab == std::string::npos) {
            // Cut inside its first header: which writers' header does it start?
            PartialRecord partial;
            partial.firstLine = i;
            partial.cut = true;
            for (const auto& [header, writer] : check.writerOfHeader) {
                if (isCut(lines[i].text, header + "\tReason=Fatal error")) partial.writers.push_back(writer);
            }
            if (partial.writers.empty()) {
                check.problems.push_back(lineNote(i, "no record's, or of two: " + lines[i].text));
            } else {
                check.partials.push_back(partial);
            }
            ++i;
            continue;
        }
        const std::string header = lines[i].text.substr(0, tab);
        const auto owner = check.writerOfHeader.find(header);
        if (owner == check.writerOfHeader.end()) {
            check.problems.push_back(lineNote(i, "of no writer seen whole: " + lines[i].text));
            ++i;
            continue;
        }
        // Threads of one process may share a header: the partial record is
        // the next one of whichever of them it matches furthest.
        PartialRecord partial;
        std::size_t j = i;
        for (const int candidate : writersOfHeader[header]) {
            PartialRecord tried;
            tried.firstLine = i;
            tried.writers = {candidate};
            tried.sequence = wholeRecords[candidate];
            const std::vector<std::string> expected = expectedEntries(candidate, tried.sequence, size, host, os);
            std::size_t end = i;
            while (end < lines.size() && !inRecord[end] && lines[end].ended && tried.lines < kRecordLines) {
                const std::string whole = header + "\t" + expected[tried.lines];
                if (lines[end].text == whole) {
                    ++tried.lines;
                    ++end;
                    continue;
                }
                if (isCut(lines[end].text, whole)) {
                    tried.cut = true;
                    ++end;
                }
                break;
            }
            if (end > j) {
                partial = tried;
                j = end;
            }
        }
        if (j == i) {
            check.problems.push_back(lineNote(i, "no record's, or of two: " + lines[i].text));
            ++i;
            continue;
        }
        check.partials.push_back(partial);
        i = j;
    }
    check.hostEntry = host;
    check.osEntry = os;
    return check;
}

std::vector<std::string> sequenceProblems(const LogCheck& check, int writer, int count, bool complete)
{
    std::vector<std::string> problems;
    const auto found = check.sequences.find(writer);
    const std::vector<int> none;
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
        if (sequences[k] != static_cast<int>(k)) {
            problems.push_back(who + "record " + std::to_string(k) + " is number " + std::to_string(sequences[k]));
            break;
        }
    }
    return problems;
}

}  // namespace zelktest
