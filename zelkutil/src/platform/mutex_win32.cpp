// The named mutex on Windows: a named kernel mutex in the global namespace
// (every name starts with L"Global\\"), so that a service (session 0) and
// desktop programs in other sessions that write a file of the same name share
// one mutex; creating a mutex there needs no privilege. Handles are not
// inheritable, so a child process started by the caller never keeps one open.

#include "zelkutil/mutex.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include <windows.h>

#include <zelkutil_internal/lock_poll.h>
#include <zelkutil_internal/wide_text.h>

#include "lock_name.h"

struct ZelkMutex::Impl {
    HANDLE handle = nullptr;
    long owned = 0;  // successful waits not yet released through this object
    // Waits of this process for the name that ran out of time.
    std::atomic<unsigned>* timeOuts = nullptr;
};

namespace {

constexpr wchar_t kNamespace[] = L"Global\\";
// Kernel object names are limited to MAX_PATH characters; a UTF-8 byte count
// bounds the UTF-16 length.
constexpr std::size_t kMaxNameBytes = MAX_PATH - 1 - (sizeof kNamespace / sizeof kNamespace[0]);

std::wstring objectName(const TStr& name)
{
    const std::string part = zelkutil::detail::kernelObjectName(name.utf8(), kMaxNameBytes);
    if (part.empty()) return {};
    const TStr text = TStr::fromUtf8(part.data(), part.size());
    return kNamespace + std::wstring(zelkutil::detail::wideOf(text));
}

void closeHandle(ZelkMutex::Impl& impl)
{
    // Closing a handle does not release ownership: give back every level first.
    while (impl.owned > 0 && ReleaseMutex(impl.handle)) --impl.owned;
    impl.owned = 0;
    if (impl.handle != nullptr) CloseHandle(impl.handle);
    impl.handle = nullptr;
}

constexpr DWORD kLimitedAccess = SYNCHRONIZE | MUTEX_MODIFY_STATE;

// The count of time-outs of this process's waits for each name. Never
// destroyed: records may still be written while static objects go away.
std::atomic<unsigned>* timeOutsOf(const std::wstring& objectName)
{
    struct Counts {
        std::mutex mutex;
        std::map<std::wstring, std::atomic<unsigned>> byName;
    };
    static Counts* const counts = new Counts;
    std::lock_guard<std::mutex> lock(counts->mutex);
    return &counts->byName[objectName];
}

// A wait is made of slices, so that one in progress learns in time that
// another thread's wait for the name ran out (the holder is stuck) and
// then only tries briefly, instead of running its own time-out in full.
constexpr DWORD kWaitSliceMs = 50;

}  // namespace

ZelkMutex::ZelkMutex() : mImpl(new Impl) {}

ZelkMutex::~ZelkMutex()
{
    closeHandle(*mImpl);
    delete mImpl;
}

bool ZelkMutex::create(const TStr& name)
{
    closeHandle(*mImpl);
    const std::wstring wideName = objectName(name);
    if (wideName.empty()) return false;
    HANDLE handle = CreateMutexW(nullptr, FALSE, wideName.c_str());
    // CreateMutexW asks for full access; a mutex made by another user may
    // still grant what waiting and releasing need.
    if (handle == nullptr && GetLastError() == ERROR_ACCESS_DENIED) {
        handle = OpenMutexW(kLimitedAccess, FALSE, wideName.c_str());
    }
    mImpl->handle = handle;
    if (handle != nullptr) mImpl->timeOuts = timeOutsOf(wideName);
    return handle != nullptr;
}

bool ZelkMutex::open(const TStr& name)
{
    closeHandle(*mImpl);
    const std::wstring wideName = objectName(name);
    if (wideName.empty()) return false;
    mImpl->handle = OpenMutexW(kLimitedAccess, FALSE, wideName.c_str());
    if (mImpl->handle != nullptr) mImpl->timeOuts = timeOutsOf(wideName);
    return mImpl->handle != nullptr;
}

bool ZelkMutex::wait(long timeoutMs)
{
    if (mImpl->handle == nullptr) return false;
    DWORD result = WAIT_TIMEOUT;
    if (timeoutMs < 0) {
        result = WaitForSingleObject(mImpl->handle, INFINITE);
    } else {
        using Clock = std::chrono::steady_clock;
        const zelkutil::detail::WaitCut cut = zelkutil::detail::WaitCut::from(mImpl->timeOuts);
        // A long is 32 bits here: no time-out overflows the clock.
        auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        bool cutShort = false;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            const DWORD slice = static_cast<DWORD>(std::clamp<long long>(left, 0, kWaitSliceMs));
            result = WaitForSingleObject(mImpl->handle, slice);
            if (result != WAIT_TIMEOUT || left <= static_cast<long long>(slice)) break;
            if (!cutShort && cut.due()) {
                cutShort = true;
                deadline = std::min(deadline, Clock::now() + cut.to);
            }
        }
        if (result == WAIT_TIMEOUT && zelkutil::detail::outlastsBriefWait(std::chrono::milliseconds(timeoutMs))) {
            mImpl->timeOuts->fetch_add(1, std::memory_order_acq_rel);
        }
    }
    // An abandoned mutex (its owner died holding it) is now ours all the same.
    if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) return false;
    ++mImpl->owned;
    return true;
}

bool ZelkMutex::release()
{
    if (mImpl->handle == nullptr || mImpl->owned == 0 || !ReleaseMutex(mImpl->handle)) return false;
    --mImpl->owned;
    return true;
}

namespace ZelkUtil {

TStr namedMutexProblem(const TStr& name)
{
    const std::wstring wideName = objectName(name);
    if (wideName.empty()) return TStr("the name cannot name a kernel mutex");
    HANDLE handle = CreateMutexW(nullptr, FALSE, wideName.c_str());
    DWORD error = handle == nullptr ? GetLastError() : ERROR_SUCCESS;
    if (handle == nullptr && error == ERROR_ACCESS_DENIED) {
        handle = OpenMutexW(kLimitedAccess, FALSE, wideName.c_str());
        if (handle == nullptr) error = GetLastError();
    }
    if (handle != nullptr) {
        CloseHandle(handle);
        return TStr();
    }
    const TStr object(wideName.c_str());
    if (error == ERROR_INVALID_HANDLE) return object + " is taken by an object that is not a mutex";
    if (error == ERROR_ACCESS_DENIED) return object + ": access denied";
    return object + TStr(": CreateMutexW failed with error %1").arg(static_cast<long>(error));
}

TStr namedMutexLocation(TStr* /*whyNone*/) { return TStr(kNamespace); }

TStr namedMutexObjectName(const TStr& name)
{
    const std::wstring wideName = objectName(name);
    return wideName.empty() ? TStr() : TStr(wideName.c_str());
}

void closeKeptMutexFiles() {}

TStr namedMutexHolder(const TStr&) { return TStr(); }

}  // namespace ZelkUtil
