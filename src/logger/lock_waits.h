#pragma once

#include <atomic>

#include <zelkutil/zelkutil.h>

namespace zelk::detail {

// The two locks a record waits for: the named mutex, then the lock on the
// log file itself.
enum class LockKind { named = 0, file = 1 };

// Whether any lock's last wait timed out: the common case asks nothing more.
extern std::atomic<bool> gAnyLockStuck;

// How long a record waits for its locks. Both waits share one budget of ten
// seconds. A holder that keeps a lock past the full time-out (a stuck or
// hostile process: any local user can hold a name, anyone who can read the
// log can hold a read lock on it) would otherwise cost every later record of
// this process that whole time-out: after one wait has timed out, records of
// every thread only try that lock briefly, until a wait for it succeeds
// again. Writers of one file still take turns through the lock on the file
// while the named mutex is stuck.
class LockWaits {
public:
    static constexpr long kFullMs = 10000;
    static constexpr long kBriefMs = 50;

    // The time-out for the next wait for this lock (a mutex name, a log
    // file's path).
    static long timeoutFor(LockKind kind, const TStr& key)
    {
        return gAnyLockStuck.load(std::memory_order_acquire) ? stuckTimeoutFor(kind, key) : kFullMs;
    }
    // What the wait for this lock came to.
    static void note(LockKind kind, const TStr& key, bool obtained)
    {
        if (!obtained || gAnyLockStuck.load(std::memory_order_acquire)) noteStuck(kind, key, obtained);
    }
    // Counts the waits of this kind that timed out: a wait in progress that
    // sees it move cuts itself short.
    static const std::atomic<unsigned>& timeOuts(LockKind kind);

private:
    static long stuckTimeoutFor(LockKind kind, const TStr& key);
    static void noteStuck(LockKind kind, const TStr& key, bool obtained);
};

}  // namespace zelk::detail
