#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "read/log_input.h"
#include "match/record_filter.h"

// Reads the inputs of `show` and `stats`: several logs merged in time order
// (rotated ones included), or followed as they grow.
namespace zelklog {

struct SessionHandlers {
    // Each record, with the input it came from.
    std::function<void(const LogRecord&, const LogInput&)> record;
    // Following: everything there was at the start has been read. Without
    // --follow: at the end.
    std::function<void()> caughtUp;
    // Following: nothing came for a moment (time to flush the output).
    std::function<void()> idle;
    // Whether to end now (the output went away).
    std::function<bool()> stop;
    // Sinks for the parts of a single large plain log read on several
    // threads (without --follow or -n); its records then reach these and
    // not record(). Unset: every record is read on this thread.
    PartHandlers parts;
};

// Only the last records are wanted (-n): a single plain log is read from
// near its end.
struct TailWanted {
    std::size_t records = 0;
    const RecordFilter* filter = nullptr;
};

// Exit status: 0 read; 1 an input could not be read (said on standard
// error; the others are still read); 3 an input has lines but none is a log
// line of this format. Following ends on SIGINT or SIGTERM, when the output
// goes away, or when every input is a pipe that has ended.
int readInputs(const std::vector<std::string>& names, bool follow, const SessionHandlers& handlers,
               std::optional<TailWanted> tail = std::nullopt);

}  // namespace zelklog
