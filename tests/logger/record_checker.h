#pragma once

// Checks a log written by several writers at once: every record is an error
// record tagged with its writer and sequence number, and must appear exactly
// once with its seven lines whole and next to each other.

#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <zelk/records.h>

namespace zelktest {

// Makes each record larger than the writer's stream buffer (64 KiB on
// Linux), so that it reaches the file in several writes and only the lock
// keeps writers from interleaving.
inline const std::string& recordPadding()
{
    static const std::string padding(70000, '#');
    return padding;
}

// A record of writer `writer`, number `sequence`. Logged through a logger
// whose table names component 1 "Core" and its code 12 "Disk full".
inline ZelkErrorBase taggedRecord(int writer, int sequence)
{
    const std::string tag = "w" + std::to_string(writer) + "-s" + std::to_string(sequence) + " " + recordPadding();
    const std::string version = std::to_string(writer) + "." + std::to_string(sequence);
    return ZelkErrorBase(Zelk::ZelkOrva, 12, TStr(("C:\\src\\w" + std::to_string(writer) + ".src").c_str()),
                         sequence, TStr(version.c_str()), TStr(tag.c_str()));
}

struct CheckResult {
    std::vector<std::string> problems;
    std::map<std::pair<int, int>, int> seen;   // (writer, sequence) -> count
};

// Walks the lines in blocks of seven; every block must be one whole record.
inline CheckResult checkTaggedRecords(const std::vector<std::string>& lines, const std::string& hostName,
                                      const std::string& platformOS)
{
    CheckResult result;
    static const std::regex kHeader(R"(\d+/\d\d/\d\d \d\d:\d\d:\d\d(?::\d+)? \d+)");
    static const std::regex kFile(R"(^File=w(\d+)\.src,Line=(\d+)$)");
    if (lines.size() % 7 != 0) result.problems.push_back("line count " + std::to_string(lines.size()));

    for (std::size_t start = 0; start + 7 <= lines.size(); start += 7) {
        std::string head;
        std::vector<std::string> entries;
        bool whole = true;
        for (std::size_t i = start; i < start + 7; ++i) {
            // Lines can be long: only the short header goes through a regex.
            const std::size_t tab = lines[i].find('\t');
            if (tab == std::string::npos || !std::regex_match(lines[i].substr(0, tab), kHeader)) {
                result.problems.push_back("malformed line " + std::to_string(i) + ": " +
                                          lines[i].substr(0, 80));
                whole = false;
                break;
            }
            if (i == start) head = lines[i].substr(0, tab);
            if (lines[i].compare(0, tab, head) != 0) {
                result.problems.push_back("header changes inside the record at line " + std::to_string(i));
                whole = false;
                break;
            }
            entries.push_back(lines[i].substr(tab + 1));
        }
        if (!whole) continue;

        std::smatch file;
        if (!std::regex_match(entries[3], file, kFile)) {
            result.problems.push_back("no file entry at line " + std::to_string(start + 3) + ": " +
                                      entries[3].substr(0, 80));
            continue;
        }
        const std::string writer = file[1].str();
        const std::string sequence = file[2].str();
        const std::vector<std::string> expected = {
            "Reason=Fatal error",
            "ComputerName=" + hostName,
            "OS=" + platformOS,
            entries[3],
            "VendorID=1 [Core]",
            "VendorError=12 [Disk full] [w" + writer + "-s" + sequence + " " + recordPadding() + "]",
            "Core=" + writer + "." + sequence,
        };
        if (entries != expected) {
            result.problems.push_back("record at line " + std::to_string(start) + " is not whole");
            continue;
        }
        ++result.seen[{std::stoi(writer), std::stoi(sequence)}];
    }
    return result;
}

// Problems plus every (writer, sequence) that is missing or repeated.
inline std::vector<std::string> taggedRecordProblems(const std::vector<std::string>& lines,
                                                     const std::string& hostName,
                                                     const std::string& platformOS, int writers,
                                                     int recordsEach)
{
    CheckResult result = checkTaggedRecords(lines, hostName, platformOS);
    for (int w = 0; w < writers; ++w) {
        for (int s = 0; s < recordsEach; ++s) {
            const auto found = result.seen.find({w, s});
            const int count = found == result.seen.end() ? 0 : found->second;
            if (count != 1)
                result.problems.push_back("w" + std::to_string(w) + "-s" + std::to_string(s) + " seen " +
                                          std::to_string(count) + " times");
        }
    }
    if (result.seen.size() != static_cast<std::size_t>(writers * recordsEach))
        result.problems.push_back("unexpected records: " + std::to_string(result.seen.size()));
    return result.problems;
}

}  // namespace zelktest
