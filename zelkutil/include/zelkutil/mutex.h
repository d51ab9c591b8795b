#pragma once

#include "zelkutil/export.h"
#include "zelkutil/tstr.h"

// A system-wide named mutex, shared by every process that uses the same name.
// Ownership belongs to a thread and is recursive for it, as on Windows: one
// release for each successful wait. Windows: a named kernel mutex in the
// Global\ namespace. Elsewhere: an flock on a lock file in the lock directory
// ($ZELK_LOCK_DIR, else /run/lock, else /tmp); the kernel drops the lock at once
// when a holder dies.
class ZELKUTIL_API ZelkMutex {
public:
    ZelkMutex();
    virtual ~ZelkMutex();  // releases what this object still owns

    // Creates or opens the mutex of this name. False when the name is unusable
    // or the system refuses (for example an unusable lock directory).
    virtual bool create(const TStr& name);
    // Opens the mutex of this name only if it already exists.
    virtual bool open(const TStr& name);
    // Waits up to timeoutMs milliseconds (negative: forever). True once owned.
    virtual bool wait(long timeoutMs);
    // Gives up one level of ownership. False when this thread does not own it.
    virtual bool release();

    ZelkMutex(const ZelkMutex&) = delete;
    ZelkMutex& operator=(const ZelkMutex&) = delete;

    struct Impl;

private:
    Impl* mImpl;
};

namespace ZelkUtil {

// Why the named mutex of this name cannot be used here (for example a FIFO or
// a link planted where its lock file belongs, a missing lock directory, or on
// Windows the name taken by an object of another type); empty when it can.
// For diagnostics: ZelkMutex::create simply fails in these cases.
ZELKUTIL_API TStr namedMutexProblem(const TStr& name);

// Where the named mutexes of this process live: off Windows the lock folder
// that ZelkMutex uses, on Windows the kernel namespace "Global\". Empty when
// there is none that can be used, with the reason in whyNone (when given);
// ZelkMutex::create then fails. For diagnostics such as `zelklog where`.
ZELKUTIL_API TStr namedMutexLocation(TStr* whyNone = nullptr);

// What the mutex of this name is called there: the lock file's path off
// Windows, the kernel object's name on Windows. Empty when the name cannot
// name one or there is no location.
ZELKUTIL_API TStr namedMutexObjectName(const TStr& name);

// Which process holds the named mutex of this name right now, where the
// system tells ("process 1234"); empty when it is free or the system does
// not say (Windows). For diagnostics such as `zelklog where`.
ZELKUTIL_API TStr namedMutexHolder(const TStr& name);

// Off Windows, a lock file stays open, unlocked, between waits of the same
// name (at most 16 of them), so that the next wait need not open it again.
// This closes them; the next wait opens its file anew. For a program that
// must hold no descriptor it did not open itself, and for leak checks. Does
// nothing on Windows.
ZELKUTIL_API void closeKeptMutexFiles();

}  // namespace ZelkUtil
