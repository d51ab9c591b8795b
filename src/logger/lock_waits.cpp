#include "logger/lock_waits.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>

#include "platform/fork_child.h"

namespace zelk::detail {

std::atomic<bool> gAnyLockStuck{false};

namespace {

// The names whose last wait timed out. Never destroyed: records may still
// be written while static objects are torn down at exit.
struct StuckNames {
    std::mutex mutex;
    std::set<std::string, std::less<>> names;
};

void lockStuckNames();
void unlockStuckNames();

// Taken around a fork, so that a child never finds the table held by a
// thread it does not have.
StuckNames& stuckNames()
{
    static StuckNames* const names = [] {
        auto* made = new StuckNames;
        platform::atFork(&lockStuckNames, &unlockStuckNames, &unlockStuckNames);
        return made;
    }();
    return *names;
}

void lockStuckNames() { stuckNames().mutex.lock(); }
void unlockStuckNames() { stuckNames().mutex.unlock(); }

}  // namespace

long LockWaits::stuckTimeoutFor(const TStr& name)
{
    StuckNames& stuck = stuckNames();
    std::lock_guard<std::mutex> lock(stuck.mutex);
    return stuck.names.count(name.utf8()) != 0 ? kBriefMs : kFullMs;
}

void LockWaits::noteStuck(const TStr& name, bool obtained)
{
    StuckNames& stuck = stuckNames();
    std::lock_guard<std::mutex> lock(stuck.mutex);
    if (obtained) {
        const auto found = stuck.names.find(name.utf8());
        if (found != stuck.names.end()) stuck.names.erase(found);
    } else {
        stuck.names.emplace(name.utf8());
    }
    gAnyLockStuck.store(!stuck.names.empty(), std::memory_order_release);
}

}  // namespace zelk::detail
