#pragma once

#include <atomic>

#include <zelkutil/zelkutil.h>

namespace zelk::detail {

// Whether any name's last wait timed out: the common case asks nothing more.
extern std::atomic<bool> gAnyLockStuck;

// How long a record waits for a named lock. A holder that keeps a name past
// the full time-out (a stuck or hostile process: any local user can hold a
// name) would otherwise cost every later record of this process that whole
// time-out: after one wait has timed out, records of that name only try
// briefly, until a wait succeeds again. Writers of one file still take turns
// through the lock on the file itself meanwhile.
class LockWaits {
public:
    static constexpr long kFullMs = 10000;
    static constexpr long kBriefMs = 50;

    // The time-out for the next wait for this name.
    static long timeoutFor(const TStr& name)
    {
        return gAnyLockStuck.load(std::memory_order_acquire) ? stuckTimeoutFor(name) : kFullMs;
    }
    // What the wait for this name came to.
    static void note(const TStr& name, bool obtained)
    {
        if (!obtained || gAnyLockStuck.load(std::memory_order_acquire)) noteStuck(name, obtained);
    }

private:
    static long stuckTimeoutFor(const TStr& name);
    static void noteStuck(const TStr& name, bool obtained);
};

}  // namespace zelk::detail
