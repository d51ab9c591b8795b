#include "logger/call_gate.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/cancellation.h"
#include "platform/fork_child.h"
#include "platform/library_pin.h"

namespace zelk::detail {

namespace {

// Trivially built and destroyed, so usable at any point of the process's
// life, from any thread and from signal handlers (lock-free atomics).
std::atomic<bool> gClosed{false};
std::atomic<bool> gOthersEnded{false};
std::atomic<int> gRunning{0};

// This thread is inside a log call. Plain and trivial: no lazy
// initialisation that a signal handler could run into.
thread_local bool tInsideLog = false;

// In a forked child only the forking thread runs on: the calls of the others
// never end there, and must not hold the child's exit.
void countOnlyTheForkingThread() { gRunning.store(tInsideLog ? 1 : 0, std::memory_order_seq_cst); }

// Done once, at the first call let through.
void prepareProcess()
{
    static std::atomic<bool> prepared{false};
    if (prepared.load(std::memory_order_acquire) || prepared.exchange(true, std::memory_order_acq_rel)) return;
    platform::atForkInChild(&countOnlyTheForkingThread);
    platform::keepLibraryLoaded();
}

// A running call ends within the lock's time-out of ten seconds plus the
// write; a record whose dump never returns must not hold the exit for ever.
constexpr auto kLongestRunningCall = std::chrono::seconds(15);

}  // namespace

LogCallScope::LogCallScope() : mInside(&tInsideLog)  // one look-up of the thread's flag
{
    if (*mInside) return;  // nested: dropped, and nothing of the outer call touched
    platform::cancellationPoint();
    *mInside = true;
    // A handler that runs from here on sees the flag.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    mOutermost = true;
    mErrno = errno;
    mCancelState = platform::holdCancellation();

    gRunning.fetch_add(1, std::memory_order_seq_cst);
    if (gClosed.load(std::memory_order_seq_cst)) {
        gRunning.fetch_sub(1, std::memory_order_seq_cst);
        return;
    }
    mAdmitted = true;
    prepareProcess();
}

LogCallScope::~LogCallScope()
{
    if (!mOutermost) return;
    if (mAdmitted) gRunning.fetch_sub(1, std::memory_order_seq_cst);
    platform::resumeCancellation(mCancelState);
    errno = mErrno;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    *mInside = false;
}

SharedStateUse::SharedStateUse()
{
    gRunning.fetch_add(1, std::memory_order_seq_cst);
    if (gClosed.load(std::memory_order_seq_cst)) {
        gRunning.fetch_sub(1, std::memory_order_seq_cst);
        return;
    }
    mAdmitted = true;
}

SharedStateUse::~SharedStateUse()
{
    if (mAdmitted) gRunning.fetch_sub(1, std::memory_order_seq_cst);
}

void closeLogCalls()
{
    if (gClosed.exchange(true, std::memory_order_seq_cst)) return;
    if (gOthersEnded.load(std::memory_order_seq_cst)) return;
    // A record that ends the process from its dump waits for no one but
    // the others.
    const int own = tInsideLog ? 1 : 0;
    const auto giveUp = std::chrono::steady_clock::now() + kLongestRunningCall;
    while (gRunning.load(std::memory_order_seq_cst) > own && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool logCallsClosed() { return gClosed.load(std::memory_order_seq_cst); }

void noteOtherThreadsEnded() { gOthersEnded.store(true, std::memory_order_seq_cst); }

}  // namespace zelk::detail
