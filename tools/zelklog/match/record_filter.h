#pragma once

// match/: which records a command keeps (filters, text patterns). It
// includes read/'s record model (log_reader.h, record_fields.h) only.

#include <optional>
#include <string>

#include "read/log_reader.h"
#include "match/text_match.h"

// What --pid, --vendor, --status, --kind, --since, --until and --grep ask of
// a record. Lines that did not parse are shown whatever the filters: they
// may be what the reader needs to see.
namespace zelklog {

struct RecordFilter {
    std::optional<long long> pid;
    std::optional<int> vendor;
    std::optional<long long> status;
    std::optional<LineForm> kind;
    std::optional<Timestamp> since;  // at or after (in the log's zone)
    std::optional<Timestamp> until;  // at or before: the last stamp taken in (untilBound)
    std::string grep;                // a text in any key or value
    bool grepIgnoresCase = false;    // -i: ASCII letters in either case
    bool grepIsRegex = false;        // -E: grep is a regular expression

    // Compiles --grep; false with a message for a pattern that is refused.
    bool prepare(std::string& error);
    bool matches(const LogRecord& record) const;

private:
    bool inTimeRange(const LogRecord& record) const;
    bool ofComponentAndCode(const LogRecord& record) const;  // of a record asked by vendor or status
    bool holdsGrepText(const LogRecord& record) const;

    TextMatcher mMatcher;
};

// The label the library gives a component in debug and perf lines
// ("Tavrin" for 3, "None" for unknown ones).
std::string componentLabel(int vendor);

}  // namespace zelklog
