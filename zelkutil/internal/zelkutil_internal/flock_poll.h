#pragma once

// The timed wait for an flock, the named mutex's lock. POSIX only.

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "zelkutil_internal/lock_poll.h"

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

// Polls flock(fd, LOCK_EX | LOCK_NB) until it succeeds or, unless forever,
// the deadline passes (lock_poll.h). False when the time ran out or the file
// cannot be locked at all. justFoundBusy: the caller's own try found the
// lock held a moment ago, so the first poll waits.
inline bool pollFlock(int fd, bool forever, std::chrono::steady_clock::time_point deadline, bool justFoundBusy = false,
                      const WaitCut& cutShort = WaitCut())
{
    const auto attempt = [fd] {
        const FlockTry got = tryFlock(fd);
        return got == FlockTry::Locked ? 1 : got == FlockTry::Busy ? 0 : -1;
    };
    return pollLock(attempt, forever, deadline, justFoundBusy, LockPollTimes(), cutShort);
}

}  // namespace zelkutil::detail
