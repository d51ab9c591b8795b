#include "logger/reader_lock.h"

#include <windows.h>

#include <zelkutil/zelkutil.h>
#include <zelkutil_internal/wide_text.h>

namespace zelktest {
namespace {

// From 2^63 - 2^32 on: past any data (a lock over data would make writes
// into it fail, a harm no lock protocol can avoid), over the byte the
// writers lock.
OVERLAPPED farEndOfRange()
{
    OVERLAPPED region{};
    region.Offset = 0;
    region.OffsetHigh = 0x7FFFFFFFu;
    return region;
}

class LockFileExHold : public ReaderLock {
public:
    explicit LockFileExHold(HANDLE file) : mFile(file) {}
    ~LockFileExHold() override
    {
        OVERLAPPED farEnd = farEndOfRange();
        UnlockFileEx(mFile, 0, MAXDWORD, 0x7FFFFFFFu, &farEnd);
        CloseHandle(mFile);
    }

private:
    HANDLE mFile;
};

}  // namespace

std::unique_ptr<ReaderLock> holdAsReader(const std::string& path)
{
    const HANDLE file = CreateFileW(zelkutil::detail::wideOf(TStr(path.c_str())), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    OVERLAPPED farEnd = farEndOfRange();
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, 0x7FFFFFFFu, &farEnd)) {
        CloseHandle(file);
        return nullptr;
    }
    return std::make_unique<LockFileExHold>(file);
}

}  // namespace zelktest
