#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "read/log_reader.h"
#include "platform/system.h"

// A large plain log read on several threads. It is cut into parts at lines
// that start a record whatever came before them (alwaysStartsRecord); each
// part is read by a reader of its own into a sink of its own, and the sinks
// come back in file order, so that what is printed is what one reader
// reading the whole file would print. Memory stays bounded: a few parts are
// in flight at a time.
namespace zelklog {

class PartSink {
public:
    virtual ~PartSink() = default;
    // Each record of the part, in file order.
    virtual void record(const LogRecord& record) = 0;
    // Empties it for another part, keeping its buffers.
    virtual void clear() = 0;
};

struct PartHandlers {
    // A sink for a part; called on the reading threads, one call at a time,
    // when no sink taken before is free for reuse.
    std::function<std::unique_ptr<PartSink>()> newSink;
    // A part's sink once the whole part is read: in file order, on the
    // thread that called readInParts.
    std::function<void(PartSink&)> take;

    explicit operator bool() const { return newSink && take; }
};

struct PartsLayout {
    std::size_t partBytes = std::size_t(1) << 20;
    // 0: as many as the machine runs at once, up to kMostThreads.
    unsigned threads = 0;
    static constexpr unsigned kMostThreads = 4;
};

struct PartsRead {
    std::uint64_t end = 0;  // the parts held the bytes before this one, the start of a line
    std::size_t lines = 0;  // the lines before it
};

// Reads a plain regular file of size bytes in parts, from its first byte up
// to a line near its end (or up to where it cannot be cut); the caller reads
// on from there by itself. Reads nothing when the file is too small for
// parts to pay or when the machine runs one thread at a time. stopping is
// asked between parts, on the calling thread. The file's read position is
// left anywhere: the caller moves it to the end returned.
PartsRead readInParts(platform::InputFile& file, std::uint64_t size, const PartHandlers& handlers,
                      const std::function<bool()>& stopping, const PartsLayout& layout = {});

}  // namespace zelklog
