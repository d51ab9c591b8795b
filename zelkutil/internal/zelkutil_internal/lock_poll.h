#pragma once

// The timed wait for a lock between processes: no system call waits for an
// flock or an fcntl lock with a time-out (and the library starts no thread
// and uses no signal), so a non-blocking try is polled.
//
// A record holds a lock for tens of microseconds. A waiter that sleeps
// longer leaves the lock idle after it is freed, and a waiter that sleeps
// loses to one that just arrived or just let go: plain polling makes a few
// unlucky waits very long. So a waiter that has waited a while says so
// through the lock file itself, with a read lock on a byte of its own
// (a starving mark, which the kernel drops when its holder dies), and polls
// closely from then on; a writer that finds the mark of another waiter does
// not take the lock on arrival but waits its turn. Taking the mark needs
// only read access.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace zelkutil::detail {

using LockClock = std::chrono::steady_clock;

// When a waiter counts as starving, and how it polls before and after.
struct LockPollTimes {
    std::chrono::microseconds firstPause{20};
    std::chrono::microseconds longestPause{100};
    std::chrono::microseconds starvingAfter{300};
    std::chrono::microseconds starvingPause{5};
};

// attempt(): 1 taken, 0 busy, -1 impossible. marks: raise() and lower() this
// waiter's starving mark, othersStarving() whether another's is up; a type
// with no marks (NoStarvingMarks) polls plainly. cutShort, when given, cuts
// the wait to a brief one once it differs from its value at the start
// (another thread of the process timed out on the lock meanwhile).
struct NoStarvingMarks {
    void raise() {}
    void lower() {}
    bool othersStarving() { return false; }
};

template <class Attempt, class Marks>
bool pollLock(Attempt&& attempt, Marks& marks, bool forever, LockClock::time_point deadline, bool justFoundBusy,
              const LockPollTimes& times = LockPollTimes(), const std::atomic<unsigned>* cutShort = nullptr,
              std::chrono::milliseconds cutTo = std::chrono::milliseconds(50))
{
    const unsigned cutAt = cutShort != nullptr ? cutShort->load(std::memory_order_acquire) : 0;
    const auto start = LockClock::now();
    auto pause = LockClock::duration(times.firstPause);
    bool starving = false;
    bool cut = false;
    int result = 0;
    for (;;) {
        if (!justFoundBusy && (starving || !marks.othersStarving())) {
            result = attempt();
            if (result != 0) break;
        }
        justFoundBusy = false;
        const auto now = LockClock::now();
        if (!cut && cutShort != nullptr && cutShort->load(std::memory_order_acquire) != cutAt) {
            cut = true;
            forever = false;
            deadline = std::min(deadline, now + cutTo);
        }
        if (!forever && now >= deadline) break;
        if (!starving && now - start >= times.starvingAfter) {
            starving = true;
            marks.raise();
        }
        const auto sleep = starving ? LockClock::duration(times.starvingPause) : pause;
        if (sleep == LockClock::duration::zero()) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(forever ? sleep : std::min<LockClock::duration>(sleep, deadline - now));
        }
        if (!starving) pause = std::min<LockClock::duration>(pause * 2, times.longestPause);
    }
    if (starving) marks.lower();
    return result > 0;
}

}  // namespace zelkutil::detail
