#include "platform/log_file_lock.h"

#include <windows.h>

#include <chrono>
#include <thread>

#include <zelkutil/zelkutil.h>
#include <zelkutil_internal/wide_text.h>
#include <zelkutil_internal/writer_lock_win32.h>

#include "platform/system.h"

namespace zelklog::platform {
namespace {

std::wstring toWide(const std::string& utf8) { return zelkutil::detail::wideOf(TStr(utf8.c_str())); }

HANDLE handleOf(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

LogFileLock::~LogFileLock() { unlock(); }

bool LogFileLock::lock(const std::string& utf8Path, long timeoutMs, std::string& error)
{
    unlock();
    const HANDLE file =
        CreateFileW(toWide(utf8Path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = lastErrorText();
        return false;
    }
    mHandle = reinterpret_cast<std::intptr_t>(file);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        const zelkutil::detail::WriterLockTry got = zelkutil::detail::tryWriterLock(file);
        if (got == zelkutil::detail::WriterLockTry::Locked) break;
        if (got == zelkutil::detail::WriterLockTry::Failed) {
            error = lastErrorText();
            unlock();
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            error = "its lock was not given up within " + std::to_string(timeoutMs) + " ms";
            unlock();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    mLocked = true;
    return true;
}

void LogFileLock::unlock()
{
    if (mHandle == -1) return;
    if (mLocked) zelkutil::detail::releaseWriterLock(handleOf(mHandle));
    CloseHandle(handleOf(mHandle));
    mHandle = -1;
    mLocked = false;
}

bool renameReplacing(const std::string& from, const std::string& to, std::string& error)
{
    // A writer that has the file open for a moment makes the rename fail
    // with a sharing violation: try again for a little while.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Up to 50 tries with a pause of 20 ms after each: about one second before giving up. An
        // error other than these two ends the loop at once.
        if (MoveFileExW(toWide(from).c_str(), toWide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
        if (GetLastError() != ERROR_SHARING_VIOLATION && GetLastError() != ERROR_ACCESS_DENIED) break;
        Sleep(20);
    }
    error = lastErrorText();
    return false;
}

bool removeFile(const std::string& utf8Path, std::string& error)
{
    // A missing file counts as removed; a missing folder in the path is still an error.
    if (DeleteFileW(toWide(utf8Path).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    error = lastErrorText();
    return false;
}

bool fileExists(const std::string& utf8Path)
{
    // A folder at the path counts as existing too.
    return GetFileAttributesW(toWide(utf8Path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool truncateFile(const std::string& utf8Path, std::string& error)
{
    // Shared as readers and writers share the log: a follower may hold it open.
    const HANDLE file =
        CreateFileW(toWide(utf8Path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = lastErrorText();
        return false;
    }
    const bool done = SetEndOfFile(file) != 0;
    if (!done) error = lastErrorText();
    CloseHandle(file);
    return done;
}

}  // namespace zelklog::platform
