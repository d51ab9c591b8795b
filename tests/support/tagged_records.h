#pragma once

// Tagged error records and the checker that reads a log of them back. Every
// writer (thread or process) logs records tagged with its writer number and
// a sequence number; the checker reads the file line by line and says, per
// writer, which sequence numbers it found, in file order, which records were
// left unfinished by a writer that died, and every line that is neither.

#include <map>
#include <string>
#include <vector>

#include <zelk/records.h>

namespace zelktest {

// Short records let a soak log many of them. Records larger than any buffer
// a writer could hold (over 64 KiB) show that only the locks keep writers of
// one file from interleaving, whatever the writer does with its bytes.
enum class RecordSize { Short, SpansWrites };

// The record of writer `writer`, number `sequence`: component 1, code 12,
// source file "C:\src\w<writer>-s<sequence>.src", line <sequence> and the
// description "w<writer>-s<sequence>" (followed by padding for SpansWrites).
// Logged through a logger whose table is coreErrorTableXml()
// (support/sample_table.h), which names component 1 "Core" and its code 12
// "Disk full".
ZelkErrorBase taggedRecord(int writer, int sequence, RecordSize size = RecordSize::Short);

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
    int sequence = -1;  // the record it began: its writer's next one
};

struct LogCheck {
    std::map<int, std::vector<int>> sequences;  // writer -> sequence numbers in file order
    std::map<std::string, int> writerOfHeader;  // from the whole records
    std::map<std::string, std::size_t> lastLineOfHeader;
    std::vector<PartialRecord> partials;
    std::vector<std::string> problems;  // lines that are no record's, or of two
    std::size_t records = 0;
    // The ComputerName and OS entries every whole record carried.
    std::string hostEntry;
    std::string osEntry;
};

// Reads every line of a log. A whole record is seven contiguous lines with
// one header and the entries of the tagged record in their order, the same
// tag in its File, Line and VendorError entries. A run of lines that is a
// prefix of the next record of a writer seen in whole records (its header,
// after its last whole record) is a partial record. Any other line, among
// them one that holds bytes of two records, and a log that ends inside a
// line, are problems.
//
// Each writer process has a header of its own, so a header seen in records
// of two writers is a problem too, unless the writers are told to be
// threads of one process (Headers::Shared): then a partial record's writer is
// only one of those that share its header.
enum class Headers { OnePerWriter, Shared };
LogCheck checkLogText(const std::string& bytes, RecordSize size = RecordSize::Short,
                      Headers headers = Headers::OnePerWriter);
LogCheck checkLog(const std::string& path, RecordSize size = RecordSize::Short);

// Problems of one writer that must have logged 0 .. count-1 exactly once, in
// order; with complete false, a prefix 0 .. k-1 for any k <= count.
std::vector<std::string> sequenceProblems(const LogCheck& check, int writer, int count, bool complete);

// Problems of a log in which writers 0 .. writers-1 (threads or processes)
// each logged records 0 .. recordsEach-1 and none died: every record whole, exactly once, no
// other line, and this machine's host name and OS text in each.
std::vector<std::string> taggedRecordProblems(const std::string& bytes, RecordSize size, int writers, int recordsEach);

}  // namespace zelktest
