#pragma once

// The timed wait for an flock, shared by the named mutex and the log file's
// own lock: POSIX offers no flock with a time-out, so a non-blocking flock is
// polled. A record holds a lock for tens of microseconds: a waiter that
// sleeps longer leaves the lock idle after it is freed, which shows in the
// slowest calls when several processes write (the 99.9th percentile of eight
// writers fell from about 12 ms with a 1 ms cap to about 3 ms), while the
// polls of a few waiters cost little. POSIX only.

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace zelkutil::detail {

enum class FlockTry { Locked, Busy, Failed };

// One flock(fd, LOCK_EX | LOCK_NB): taken, held by another, or impossible.
inline FlockTry tryFlock(int fd)
{
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FlockTry::Locked;
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? FlockTry::Busy : FlockTry::Failed;
    }
}

// Polls flock(fd, LOCK_EX | LOCK_NB) with a back-off from 20 µs to 100 µs
// until it succeeds or, unless forever, the deadline passes. False when the
// time ran out or the file cannot be locked at all. justFoundBusy: the
// caller's own try found the lock held a moment ago, so the first poll waits.
inline bool pollFlock(int fd, bool forever, std::chrono::steady_clock::time_point deadline, bool justFoundBusy = false)
{
    using Clock = std::chrono::steady_clock;
    auto pause = std::chrono::microseconds(20);
    for (;;) {
        if (!justFoundBusy) {
            const FlockTry attempt = tryFlock(fd);
            if (attempt != FlockTry::Busy) return attempt == FlockTry::Locked;
        }
        justFoundBusy = false;
        const auto now = Clock::now();
        if (!forever && now >= deadline) return false;
        std::this_thread::sleep_for(forever ? Clock::duration(pause)
                                            : std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::microseconds(100));
    }
}

}  // namespace zelkutil::detail
