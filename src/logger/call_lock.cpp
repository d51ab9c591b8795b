#include "logger/call_lock.h"

#include <chrono>
#include <new>

#include "platform/fork_child.h"
#include "zelkutil_internal/lock_poll.h"

namespace zelk::detail {

void lockRegistryForFork();
void unlockRegistryAfterFork();

namespace {

enum WaiterState : int { kWaiting, kGranted };

// A waiter that has waited this long turns the lock over to first come,
// first served until the queue has caught up: with sixteen threads on one
// logger, longer turned out to let the slowest calls grow to milliseconds,
// shorter (handing over every time) to cost records per second.
constexpr std::chrono::microseconds kStarvingAfter{400};

// How long a waiter woken near its turn spins before it sleeps again. Its
// turn comes within a round of the queue (the others' records): a sleeper
// woken at its turn costs the lock tens of microseconds, which on a busy
// logger are more than the record itself.
constexpr std::chrono::microseconds kSpinFor{1000};

// How many waiters behind the next owner are woken to spin: waking takes
// longer than one record, so the one after the next starts early too.
constexpr int kWakeAhead = 2;

// The process's locks. Never destroyed: loggers may outlive static objects.
struct Registry {
    std::mutex mutex;
    CallLock* first = nullptr;
};

Registry& registry()
{
    static Registry* const locks = [] {
        auto* made = new Registry;
        platform::atFork(&lockRegistryForFork, &unlockRegistryAfterFork, &resetCallLocksInChild);
        return made;
    }();
    return *locks;
}

}  // namespace

void lockRegistryForFork() { registry().mutex.lock(); }
void unlockRegistryAfterFork() { registry().mutex.unlock(); }

struct CallLock::Waiter {
    std::condition_variable wake;
    std::thread::id self;
    Waiter* next = nullptr;
    std::chrono::steady_clock::time_point since;
    std::atomic<int> state{kWaiting};
    bool sleeping = false;  // under mGuard
    bool woken = false;     // under mGuard: told to run (its turn is near)
};

CallLock::CallLock()
{
    Registry& locks = registry();
    std::lock_guard<std::mutex> guard(locks.mutex);
    mNext = locks.first;
    if (mNext != nullptr) mNext->mPrevious = this;
    locks.first = this;
}

CallLock::~CallLock()
{
    Registry& locks = registry();
    std::lock_guard<std::mutex> guard(locks.mutex);
    if (mPrevious != nullptr) {
        mPrevious->mNext = mNext;
    } else {
        locks.first = mNext;
    }
    if (mNext != nullptr) mNext->mPrevious = mPrevious;
}

void CallLock::take(std::thread::id self)
{
    mHeld.store(true, std::memory_order_relaxed);
    mDepth = 1;
    mOwner.store(self, std::memory_order_relaxed);
}

void CallLock::lock()
{
    const std::thread::id self = std::this_thread::get_id();
    if (mOwner.load(std::memory_order_relaxed) == self) {
        ++mDepth;
        return;
    }
    std::unique_lock<std::mutex> guard(mGuard);
    if (!mHeld.load(std::memory_order_relaxed) && (mHead == nullptr || !mInTurns)) {
        take(self);
        return;
    }
    Waiter me;
    me.self = self;
    me.since = std::chrono::steady_clock::now();
    if (mTail != nullptr) {
        mTail->next = &me;
    } else {
        mHead = &me;
    }
    mTail = &me;

    for (;;) {
        if (me.state.load(std::memory_order_acquire) == kGranted) return;  // handed over in turn
        if (mHead == &me && !mHeld.load(std::memory_order_relaxed)) {
            mHead = me.next;
            if (mHead == nullptr) mTail = nullptr;
            take(self);
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!mInTurns && now - me.since >= kStarvingAfter) {
            mInTurns = true;
            // A free lock goes to the longest waiter now: it must not sleep.
            if (!mHeld.load(std::memory_order_relaxed) && !mHead->woken) {
                mHead->woken = true;
                if (mHead->sleeping) mHead->wake.notify_one();
            }
        }
        if (me.woken) {
            // Near its turn: spin a moment, since a sleeper is slow to wake.
            me.woken = false;
            guard.unlock();
            const auto giveUp = std::chrono::steady_clock::now() + kSpinFor;
            for (unsigned round = 1;; ++round) {
                if (me.state.load(std::memory_order_acquire) == kGranted) return;
                if (!mHeld.load(std::memory_order_relaxed)) break;
                zelkutil::detail::relaxProcessor();
                if (round % 32 != 0) continue;
                if (std::chrono::steady_clock::now() >= giveUp) break;
                // On a machine with no processor to spare, the owner may
                // be waiting for this one's.
                std::this_thread::yield();
            }
            guard.lock();
            continue;
        }
        me.sleeping = true;
        if (mInTurns) {
            me.wake.wait(guard);
        } else {
            // Wakes to turn the lock over to first come, first served.
            me.wake.wait_until(guard, me.since + kStarvingAfter);
        }
        me.sleeping = false;
    }
}

void CallLock::unlock()
{
    if (--mDepth > 0) return;
    std::lock_guard<std::mutex> guard(mGuard);
    Waiter* const next = mHead;
    if (next == nullptr) {
        mHeld.store(false, std::memory_order_relaxed);
        mOwner.store(std::thread::id(), std::memory_order_relaxed);
        return;
    }
    if (!mInTurns || next->sleeping) {
        // Free for whoever comes first; the longest waiter is told. So too
        // when the next in turn sleeps: a lock handed to a thread that is
        // not running stays idle until it runs, which on a machine with no
        // processor to spare takes a time slice. Having waited long, it
        // starts the turns again once it runs.
        mInTurns = false;
        mHeld.store(false, std::memory_order_relaxed);
        mOwner.store(std::thread::id(), std::memory_order_relaxed);
        if (!next->woken) {
            next->woken = true;
            if (next->sleeping) next->wake.notify_one();
        }
        return;
    }
    mHead = next->next;
    if (mHead == nullptr) mTail = nullptr;
    // Back to first come when the queue has caught up.
    if (mHead == nullptr || std::chrono::steady_clock::now() - next->since < kStarvingAfter) mInTurns = false;
    mDepth = 1;
    mOwner.store(next->self, std::memory_order_relaxed);
    // The grant comes first: the next owner is usually spinning and starts
    // at once, while the wake-ups below cost this thread system calls. A
    // spinning waiter may return (and its node go) as soon as it sees the
    // grant: the grant is its node's last touch. A sleeping one needs
    // mGuard to return.
    const bool asleep = next->sleeping;
    next->state.store(kGranted, std::memory_order_release);
    if (asleep) next->wake.notify_one();
    // The ones after are woken now, so that they run when their turn comes.
    int ahead = 0;
    for (Waiter* after = mHead; after != nullptr && ahead < kWakeAhead; after = after->next, ++ahead) {
        if (!after->woken) {
            after->woken = true;
            if (after->sleeping) after->wake.notify_one();
        }
    }
}

void CallLock::resetInChild()
{
    // Another thread of the parent may have held mGuard at the fork; no
    // thread but this one is left to use it.
    new (&mGuard) std::mutex;
    mHead = mTail = nullptr;  // the waiters were threads of the parent
    mInTurns = false;
    if (mHeld.load(std::memory_order_relaxed) && mOwner.load(std::memory_order_relaxed) != std::this_thread::get_id()) {
        mHeld.store(false, std::memory_order_relaxed);
        mDepth = 0;
        mOwner.store(std::thread::id(), std::memory_order_relaxed);
        mAbandoned = true;
    }
}

void resetCallLocksInChild()
{
    Registry& locks = registry();
    for (CallLock* lock = locks.first; lock != nullptr; lock = lock->mNext) lock->resetInChild();
    locks.mutex.unlock();
}

}  // namespace zelk::detail
