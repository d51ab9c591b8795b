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
    // is the one most likely to see the lock freed. Until then a process
    // that frees the lock mostly takes it again for its next record, which
    // costs a third less than one whose log file was just written from
    // another processor: later keenness gives more records per second and
    // slower slowest calls. With eight processes on one log, 200 gave 0.86
    // of one process's records per second and 0.42 ms for the slowest
    // thousandth of calls, 700 gave 0.87-0.91 and 0.87 ms, 1000 gave 0.90
    // and 1.2 ms.
    std::chrono::microseconds keenAfter{700};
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

// How long a wait goes on once the lock has proved stuck: another wait
// for it ran out its whole time.
constexpr std::chrono::milliseconds kBriefWaitWhenStuck{50};

// Whether a wait of this length that ran out shows the holder stuck: a try
// or a brief wait that fails shows only that the lock was held then.
inline bool outlastsBriefWait(std::chrono::milliseconds timeout) { return timeout > kBriefWaitWhenStuck; }

// Cuts a wait in progress short: once count differs from seen (another
// thread of the process timed out on the lock meanwhile), the wait goes on
// for `to` at most, so that it does not run its whole time too.
struct WaitCut {
    const std::atomic<unsigned>* count = nullptr;
    unsigned seen = 0;
    std::chrono::milliseconds to = kBriefWaitWhenStuck;

    // Against the count as it is now.
    static WaitCut from(const std::atomic<unsigned>* count, std::chrono::milliseconds to = kBriefWaitWhenStuck)
    {
        return WaitCut{count, count != nullptr ? count->load(std::memory_order_acquire) : 0u, to};
    }
    bool due() const { return count != nullptr && count->load(std::memory_order_acquire) != seen; }
};

// Polls attempt() (1 taken, 0 busy, -1 impossible) until it takes the lock
// or, unless forever, the deadline passes; true when taken. justFoundBusy:
// the caller's own try found the lock held a moment ago, so the first poll
// waits.
template <class Attempt>
bool pollLock(Attempt&& attempt, bool forever, LockClock::time_point deadline, bool justFoundBusy,
              const LockPollTimes& times = LockPollTimes(), const WaitCut& cutShort = WaitCut())
{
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
        if (!cut && cutShort.due()) {
            cut = true;
            forever = false;
            deadline = std::min(deadline, now + cutShort.to);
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
