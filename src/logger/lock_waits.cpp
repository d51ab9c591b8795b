#include "logger/lock_waits.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>

#include "platform/fork_child.h"

namespace zelk::detail {

std::atomic<bool> gAnyLockStuck{false};

namespace {

// The locks whose last wait timed out, by kind. Never destroyed: records
// may still be written while static objects are torn down at exit.
struct StuckLocks {
    std::mutex mutex;
    std::set<std::string, std::less<>> keys[2];
};

std::atomic<unsigned> gTimeOuts[2];

void lockStuckLocks();
void unlockStuckLocks();

// Taken around a fork, so that a child never finds the table held by a
// thread it does not have.
StuckLocks& stuckLocks()
{
    static StuckLocks* const locks = [] {
        auto* made = new StuckLocks;
        platform::atFork(&lockStuckLocks, &unlockStuckLocks, &unlockStuckLocks);
        return made;
    }();
    return *locks;
}

void lockStuckLocks() { stuckLocks().mutex.lock(); }
void unlockStuckLocks() { stuckLocks().mutex.unlock(); }

}  // namespace

const std::atomic<unsigned>& LockWaits::timeOuts(LockKind kind) { return gTimeOuts[static_cast<int>(kind)]; }

long LockWaits::stuckTimeoutFor(LockKind kind, const TStr& key)
{
    StuckLocks& stuck = stuckLocks();
    std::lock_guard<std::mutex> lock(stuck.mutex);
    return stuck.keys[static_cast<int>(kind)].count(key.utf8()) != 0 ? kBriefMs : kFullMs;
}

void LockWaits::noteStuck(LockKind kind, const TStr& key, bool obtained)
{
    StuckLocks& stuck = stuckLocks();
    std::lock_guard<std::mutex> lock(stuck.mutex);
    auto& keys = stuck.keys[static_cast<int>(kind)];
    if (obtained) {
        const auto found = keys.find(key.utf8());
        if (found != keys.end()) keys.erase(found);
    } else {
        keys.emplace(key.utf8());
        gTimeOuts[static_cast<int>(kind)].fetch_add(1, std::memory_order_acq_rel);
    }
    gAnyLockStuck.store(!stuck.keys[0].empty() || !stuck.keys[1].empty(), std::memory_order_release);
}

}  // namespace zelk::detail
