#pragma once

#include <cstdint>
#include <string>

// The lock that the library's writers take on a log file itself for each
// record, as the library defines it (zelkutil_internal/writer_lock_*.h): an
// open-file-description write lock on Linux, which needs write access to
// the file, LockFileEx on Windows. Held from lock() until unlock() or the
// destructor.
namespace zelklog::platform {

class LogFileLock {
public:
    LogFileLock() = default;
    ~LogFileLock();
    LogFileLock(const LogFileLock&) = delete;
    LogFileLock& operator=(const LogFileLock&) = delete;

    // Opens the file (it must exist) and waits for its lock up to timeoutMs;
    // false with the system's reason in error.
    bool lock(const std::string& utf8Path, long timeoutMs, std::string& error);
    void unlock();
    bool locked() const { return mLocked; }

private:
    std::intptr_t mHandle = -1;  // a descriptor, or a HANDLE on Windows
    bool mLocked = false;
};

// Renames a file over another (which may exist); false with the reason.
bool renameReplacing(const std::string& from, const std::string& to, std::string& error);
bool removeFile(const std::string& utf8Path, std::string& error);
bool fileExists(const std::string& utf8Path);
// Empties a file in place (a copy-and-truncate rotation); false with the
// reason.
bool truncateFile(const std::string& utf8Path, std::string& error);

}  // namespace zelklog::platform
