#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

// Reads the three kinds of log line back:
//   error log   "2024/03/07 14:05:09 812<TAB>Key=Value,Key=Value"
//   debug log   "2024/03/07 14:05:09 812 [Label] message "
//   perf log    "2024/03/07,14:05:09,812,os,host,version,d1:d2,d3:d4,[Label],d5,"
// The time may carry milliseconds ("14:05:09:7"). Lines keep their bytes as
// they are: the field lines of other programs may be in another encoding.
namespace zelklog {

enum class LineForm {
    KeyValue,   // error log: one or more Key=Value entries
    Debug,      // debug log: component label and message
    Perf,       // performance log: seven comma-separated columns
    Unparsed,   // anything else, kept as it stands
};

struct LineHeader {
    std::string date;   // as written, e.g. 2024/03/07
    std::string time;   // as written, e.g. 14:05:09 or 14:05:09:7
    std::string pid;    // decimal digits

    bool operator==(const LineHeader& other) const
    {
        return date == other.date && time == other.time && pid == other.pid;
    }
    bool operator!=(const LineHeader& other) const { return !(*this == other); }
};

struct LogEntry {
    std::string key;
    std::string value;

    bool operator==(const LogEntry& other) const
    {
        return key == other.key && value == other.value;
    }
};

struct LogLine {
    LineForm form = LineForm::Unparsed;
    std::size_t number = 0;   // 1-based line number in the file
    std::string text;         // the line without its line end
    LineHeader header;        // empty for Unparsed
    std::vector<LogEntry> entries;
};

// A record: the consecutive key/value lines of one header from a "Reason"
// entry (or from the first line of the run when there is none) up to the next
// "Reason", header change or other line; or one debug, perf or unparsed line.
struct LogRecord {
    LineForm form = LineForm::Unparsed;
    std::size_t firstLine = 0;
    std::size_t lastLine = 0;
    LineHeader header;
    std::vector<LogEntry> entries;
    std::string text;         // Unparsed only: the line as it stands
};

// Parses one line (without its line end; a trailing carriage return is
// ignored, as Windows stores line feeds as CR LF).
LogLine parseLogLine(std::string_view line, std::size_t number);

// Groups parsed lines, in file order, into records.
std::vector<LogRecord> groupRecords(const std::vector<LogLine>& lines);

// Turns a line's bytes into the text to parse (for lines in a legacy encoding).
using LineDecoder = std::function<std::string(std::string)>;

// Reads a whole log: splits it at line feeds, decodes (when a decoder is
// given), parses and groups.
std::vector<LogRecord> readLog(std::istream& in, const LineDecoder& decode = {});

// Number of the header's pieces as comparable values: year, month, day,
// hour, minute, second, millisecond (0 when the time has none).
struct Timestamp {
    long long parts[7] = {0, 0, 0, 0, 0, 0, 0};
    bool operator<(const Timestamp& other) const;
};

// The header's date and time as a Timestamp; false when it has none.
bool headerTimestamp(const LineHeader& header, Timestamp& out);

}  // namespace zelklog
