#pragma once

// The timed wait for a lock between processes: no system call waits for an
// flock or an fcntl lock with a time-out (and the library starts no thread
// and uses no signal), so a non-blocking try is polled, with a back-off from
// a short pause to a longer one. A record holds a lock for tens of
// microseconds: a waiter that sleeps longer leaves the lock idle after it
// is freed, while the polls of a few waiters cost little.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace zelkutil::detail {

using LockClock = std::chrono::steady_clock;

struct LockPollTimes {
    std::chrono::microseconds firstPause{20};
    std::chrono::microseconds longestPause{100};
};

// Polls attempt() (1 taken, 0 busy, -1 impossible) until it takes the lock
// or, unless forever, the deadline passes; true when taken. justFoundBusy:
// the caller's own try found the lock held a moment ago, so the first poll
// waits. cutShort, when given, cuts the wait to cutTo once it differs from
// its value at the start (another thread of the process timed out on the
// lock meanwhile, and this one should not wait its whole time too).
template <class Attempt>
bool pollLock(Attempt&& attempt, bool forever, LockClock::time_point deadline, bool justFoundBusy,
              const LockPollTimes& times = LockPollTimes(), const std::atomic<unsigned>* cutShort = nullptr,
              std::chrono::milliseconds cutTo = std::chrono::milliseconds(50))
{
    const unsigned cutAt = cutShort != nullptr ? cutShort->load(std::memory_order_acquire) : 0;
    auto pause = LockClock::duration(times.firstPause);
    bool cut = false;
    for (;;) {
        if (!justFoundBusy) {
            const int result = attempt();
            if (result != 0) return result > 0;
        }
        justFoundBusy = false;
        const auto now = LockClock::now();
        if (!cut && cutShort != nullptr && cutShort->load(std::memory_order_acquire) != cutAt) {
            cut = true;
            forever = false;
            deadline = std::min(deadline, now + cutTo);
        }
        if (!forever && now >= deadline) return false;
        std::this_thread::sleep_for(forever ? pause : std::min<LockClock::duration>(pause, deadline - now));
        pause = std::min<LockClock::duration>(pause * 2, times.longestPause);
    }
}

}  // namespace zelkutil::detail
