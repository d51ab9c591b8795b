#pragma once

// The timed wait for a lock between processes: no system call waits for an
// flock or an fcntl lock with a time-out (and the library starts no thread
// and uses no signal), so a non-blocking try is polled. A record holds a
// lock for tens of microseconds. A newcomer sleeps between tries, with a
// back-off from a short pause to a longer one, so that a few waiters cost
// little; one that has waited a while turns keen and tries every few
// microseconds between yields of the processor. Since the longest waiters
// are the keen ones, they are the likeliest to take the lock when it is
// freed, and the slowest calls stay within a few rounds of the others'
// records instead of losing to every newcomer. Keenness ends after a while
// (a holder that keeps the lock long), and the waiter sleeps again.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace zelkutil::detail {

using LockClock = std::chrono::steady_clock;

struct LockPollTimes {
    std::chrono::microseconds firstPause{20};
    std::chrono::microseconds longestPause{100};
    // From this wait on, the waiter polls between yields of the processor
    // instead of sleeping, until keenUntil: so the one that waited longest
    // is the one most likely to see the lock freed.
    std::chrono::microseconds keenAfter{200};
    std::chrono::microseconds keenUntil{20000};
    // Between two tries of a keen waiter: each try takes the kernel's lock
    // of the file, which the holder needs to give the lock back.
    std::chrono::microseconds keenPoll{3};
};

// Tells the processor that this is a spin loop.
inline void relaxProcessor()
{
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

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
    const auto start = LockClock::now();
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
        const auto waited = now - start;
        if (waited >= times.keenAfter && waited < times.keenUntil) {
            std::this_thread::yield();
            const auto nextTry = now + times.keenPoll;
            while (LockClock::now() < nextTry) relaxProcessor();
            continue;
        }
        std::this_thread::sleep_for(forever ? pause : std::min<LockClock::duration>(pause, deadline - now));
        pause = std::min<LockClock::duration>(pause * 2, times.longestPause);
    }
}

}  // namespace zelkutil::detail
