#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/system.h"
#include "read/record_sink.h"

// A large plain log read on several threads. It is cut into parts at lines
// that start a record whatever came before them (alwaysStartsRecord); each
// part is read by a record stream of its own into a sink of its own (the
// target's newPart), and the target takes the sinks back in file order, so
// that what is printed is what one reader of the whole file would print. Memory stays bounded: a few parts are
// in flight at a time.
namespace zelklog {

struct PartsLayout {
    std::size_t partBytes = std::size_t(1) << 20;
    // 0: as many as the machine runs at once, up to kMostThreads.
    unsigned threads = 0;
    static constexpr unsigned kMostThreads = 4;
};

struct PartsRead {
    std::uint64_t end = 0;  // the parts held the bytes before this one, the start of a line
    std::size_t lines = 0;  // the lines before it
    bool counted = true;    // lines is known (the target wants line numbers)
};

// Reads a plain regular file of size bytes in parts, from its first byte up
// to a line near its end (or up to where it cannot be cut); the caller reads
// on from there by itself. Reads nothing when the file is too small for
// parts to pay or when the machine runs one thread at a time. stopping is
// asked between parts, on the calling thread. The file's read position is
// left anywhere: the caller moves it to the end returned. Reads nothing
// either when the target gives no sink for a part. Each record reaches a
// part's sink with origin.
PartsRead readInParts(platform::InputFile& file, std::uint64_t size, RecordSink& target, const RecordOrigin& origin,
                      const std::function<bool()>& stopping, const PartsLayout& layout = {});

}  // namespace zelklog
