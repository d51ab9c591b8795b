#pragma once

#include <optional>
#include <string>

#include "log_reader.h"

// What --pid, --vendor, --status, --kind, --since, --until and --grep ask of
// a record. Lines that did not parse are shown whatever the filters: they
// may be what the reader needs to see.
namespace zelklog {

struct RecordFilter {
    std::optional<long long> pid;
    std::optional<int> vendor;
    std::optional<long long> status;
    std::optional<LineForm> kind;
    std::optional<Timestamp> since;   // at or after
    std::optional<Timestamp> until;   // at or before
    std::string grep;                 // a fixed text in any key or value

    bool matches(const LogRecord& record) const;
};

// The label the library gives a component in debug and perf lines
// ("Tavrin" for 3, "None" for unknown ones).
std::string componentLabel(int vendor);

}  // namespace zelklog
