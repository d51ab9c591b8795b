#include "stress/fault_support.h"

#include <windows.h>

#include <zelkutil/tstr.h>
#include <zelkutil_internal/wide_text.h>

namespace zelktest {

using zelkutil::detail::wideOf;

long openHandles()
{
    DWORD count = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &count) ? static_cast<long>(count) : -1;
}

// The read-only attribute refuses every open for writing, administrators'
// included. (On a folder Windows ignores it, so folders are not offered.)
Unwritable::Unwritable(std::string path) : mPath(std::move(path))
{
    const TStr name(mPath.c_str());
    const DWORD attributes = GetFileAttributesW(wideOf(name));
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    mSaved = attributes;
    mDone = SetFileAttributesW(wideOf(name), attributes | FILE_ATTRIBUTE_READONLY) != 0;
    // Wine keeps the attribute in the Unix mode bits, which root ignores:
    // only a refused open shows that it took effect.
    const HANDLE probe = CreateFileW(wideOf(name), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        SetFileAttributesW(wideOf(name), mSaved);
        mDone = false;
    }
}

Unwritable::~Unwritable()
{
    if (mDone) SetFileAttributesW(wideOf(TStr(mPath.c_str())), mSaved);
}

}  // namespace zelktest
