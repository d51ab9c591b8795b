#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "match/record_filter.h"
#include "read/record_sink.h"

// Reads the inputs of `show` and `stats`: several logs merged in time order
// (rotated ones included), or followed as they grow.
namespace zelklog {

// Only the last records are wanted (-n): a single plain log is read from
// near its end; with eachInput (the last records of each input), every one.
struct TailWanted {
    std::size_t records = 0;
    const RecordFilter* filter = nullptr;
    bool eachInput = false;
};

// Exit status: 0 read; 1 an input could not be read (said on standard
// error; the others are still read); 3 an input has lines but none is a log
// line of this format. Following ends on SIGINT or SIGTERM, when the output
// goes away, or when every input is a pipe that has ended.
// Every record reaches sink; a single large plain log read without
// following or -n is read in parts into the sinks it gives (newPart).
int readInputs(const std::vector<std::string>& names, bool follow, RecordSink& sink,
               std::optional<TailWanted> tail = std::nullopt);

}  // namespace zelklog
