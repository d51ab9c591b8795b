#pragma once

// Writers and a checker for the stress tests. Every writer process logs
// error records tagged with its writer number and a sequence number; the
// checker reads the file back line by line and says, per writer, which
// sequence numbers it found, in file order, and what was malformed.

#include <map>
#include <string>
#include <vector>

#include <zelk/records.h>

namespace zelkstress {

// The record of writer `writer`, number `sequence`: component 1, code 12,
// source file "C:\stress\w<writer>-s<sequence>.src", line <sequence> and the
// description "w<writer>-s<sequence>". Logged through a logger whose table
// names component 1 "Core" and its code 12 "Disk full".
ZelkErrorBase taggedRecord(int writer, int sequence);

// The table the tagged records expect.
const char* coreTableXml();

// The first lines of a record, each of them whole, without the rest.
struct PartialRecord {
    std::string header;      // the writer's section header
    std::size_t firstLine;   // 0-based
    std::size_t lines;
};

struct LogCheck {
    std::map<int, std::vector<int>> sequences;    // writer -> sequence numbers in file order
    std::map<std::string, int> writerOfHeader;    // from the whole records
    std::map<std::string, std::size_t> lastLineOfHeader;
    std::vector<PartialRecord> partials;
    std::vector<std::string> problems;            // malformed, torn or interleaved lines
    std::size_t records = 0;
};

// Reads every line of the file: each record must be seven contiguous lines
// with one header, the entries of the tagged record in their order and the
// same tag in its File, Line and VendorError entries. A run of whole lines
// that begins a record and stops early is a partial record; anything else
// is a problem.
LogCheck checkLog(const std::string& path);

// Problems of one writer that must have logged 0 .. count-1 exactly once, in
// order; with complete false, a prefix 0 .. k-1 for any k <= count.
std::vector<std::string> sequenceProblems(const LogCheck& check, int writer, int count, bool complete);

}  // namespace zelkstress
