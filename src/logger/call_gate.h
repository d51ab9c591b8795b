#pragma once

// The gate every log call passes. It keeps a record from a signal handler
// out of the record it interrupted, keeps thread cancellation away from a
// running record, and lets the library's teardown at process exit wait for
// the records still being written and turn later calls away, so that nothing
// a running call uses is destroyed under it. A log call leaves errno as it
// was, which a signal handler that logs relies on.

namespace zelk::detail {

// Held for the whole of one log call, on the caller's stack.
class LogCallScope {
public:
    // A pending cancellation is acted on first, before anything is taken.
    LogCallScope();
    ~LogCallScope();
    LogCallScope(const LogCallScope&) = delete;
    LogCallScope& operator=(const LogCallScope&) = delete;

    // False when the record must be dropped: this thread is inside a log call
    // already (a signal handler, or a record that logs from its dump), or
    // the library is being torn down.
    bool admitted() const { return mAdmitted; }
    // This thread is inside a log call already (dropped: see admitted).
    bool nested() const { return !mOutermost; }

private:
    bool* mInside;  // this thread's "inside a log call" flag
    bool mOutermost = false;
    bool mAdmitted = false;
    int mCancelState = 0;
    int mErrno = 0;  // handed back: a log call leaves errno as it found it
};

// Held while a record is built: building one reads the process-wide system
// texts, which the library's teardown destroys. Once the teardown has begun,
// the texts are not read (the record carries none).
class SharedStateUse {
public:
    SharedStateUse();
    ~SharedStateUse();
    SharedStateUse(const SharedStateUse&) = delete;
    SharedStateUse& operator=(const SharedStateUse&) = delete;

    bool admitted() const { return mAdmitted; }

private:
    bool mAdmitted = false;
};

// From now on every log call does nothing. Waits for the calls that are
// running to end (they are bounded by the lock's time-out), other than the
// caller's own, and for the record constructions in progress, then returns.
// Idempotent.
void closeLogCalls();

// True once closeLogCalls has begun.
bool logCallsClosed();

// The process ends and its other threads are gone already (Windows stops
// them before the libraries' clean-up): the calls they left unfinished will
// never end, so closeLogCalls must not wait for them.
void noteOtherThreadsEnded();

// Destroyed among a source file's static objects, before those defined
// earlier in the same file: closes the gate before they go.
struct CloseLogCallsFirst {
    CloseLogCallsFirst() = default;
    ~CloseLogCallsFirst() { closeLogCalls(); }
    CloseLogCallsFirst(const CloseLogCallsFirst&) = delete;
    CloseLogCallsFirst& operator=(const CloseLogCallsFirst&) = delete;
};

}  // namespace zelk::detail
