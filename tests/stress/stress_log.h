#pragma once

// Writers and a checker for the stress tests. Every writer process logs
// error records tagged with its writer number and a sequence number; the
// checker reads the file back line by line and says, per writer, which
// sequence numbers it found, in file order, which records were left
// unfinished by a writer that died, and every line that is neither.

#include <map>
#include <string>
#include <vector>

#include <zelk/records.h>

namespace zelktest {

// The record of writer `writer`, number `sequence`: component 1, code 12,
// source file "C:\stress\w<writer>-s<sequence>.src", line <sequence> and the
// description "w<writer>-s<sequence>". Logged through a logger whose table
// names component 1 "Core" and its code 12 "Disk full".
ZelkErrorBase taggedRecord(int writer, int sequence);

// The table the tagged records expect: coreErrorTableXml() (support/sample_table.h).

// What a writer killed inside a record left: the first `lines` lines of its
// record, each whole, and, when `cut`, one more line that stops part way
// (anywhere, even inside the header) and was then ended by a line end.
struct PartialRecord {
    std::size_t firstLine = 0;  // 0-based
    std::size_t lines = 0;      // whole lines
    bool cut = false;
    // The writers it can be a prefix of: one when its header is whole, all
    // whose header it starts when the cut falls inside the first header.
    std::vector<int> writers;
    int sequence = -1;          // the record it began: its writer's next one
};

struct LogCheck {
    std::map<int, std::vector<int>> sequences;    // writer -> sequence numbers in file order
    std::map<std::string, int> writerOfHeader;    // from the whole records
    std::map<std::string, std::size_t> lastLineOfHeader;
    std::vector<PartialRecord> partials;
    std::vector<std::string> problems;            // lines that are no record's, or of two
    std::size_t records = 0;
};

// Reads every line of the file. A whole record is seven contiguous lines
// with one header and the entries of the tagged record in their order, the
// same tag in its File, Line and VendorError entries. A run of lines that
// is a prefix of the next record of a writer seen in whole records (its
// header, after its last whole record) is a partial record. Any other line,
// among them one that holds bytes of two records, and a file that ends
// inside a line, are problems.
LogCheck checkLog(const std::string& path);

// Problems of one writer that must have logged 0 .. count-1 exactly once, in
// order; with complete false, a prefix 0 .. k-1 for any k <= count.
std::vector<std::string> sequenceProblems(const LogCheck& check, int writer, int count, bool complete);

}  // namespace zelktest
