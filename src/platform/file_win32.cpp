// Log file stream on Windows, through the C runtime.
//
// The open reads the file's last byte through the stream's handle (the "a+"
// mode gives read access) and starts the stream with a line end when the
// file ends inside a line, as a writer that died or a full disk leaves it.

#include "platform/platform.h"
#include "platform/file_calls.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include <utf8.h>

#include <zelkutil_internal/wide_text.h>

namespace zelk::platform {
namespace {

HANDLE handleOf(FILE* stream) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))); }

// The lock covers one byte far past any real end of file, so that it keeps
// other lockers out without making the file's data unwritable.
OVERLAPPED lockRegion()
{
    OVERLAPPED region{};
    region.Offset = 0xFFFFFFFEu;
    region.OffsetHigh = 0x7FFFFFFFu;
    return region;
}

bool lockWithTimeout(HANDLE file, long timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::max(timeoutMs, 0L));
    DWORD pause = 1;
    for (;;) {
        OVERLAPPED region = lockRegion();
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &region)) return true;
        if (GetLastError() != ERROR_LOCK_VIOLATION) return false;
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return false;
        Sleep(static_cast<DWORD>(std::min<ULONGLONG>(pause, deadline - now)));
        pause = std::min<DWORD>(pause * 2, 16);
    }
}

// Streams that hold a lock on their file, to be unlocked at close. Rare (only
// where the named mutex is unusable), so the common close checks one counter.
class LockedStreams {
public:
    void add(FILE* stream)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStreams.push_back(stream);
        mCount.store(mStreams.size(), std::memory_order_relaxed);
    }
    bool remove(FILE* stream)
    {
        if (mCount.load(std::memory_order_relaxed) == 0) return false;
        std::lock_guard<std::mutex> lock(mMutex);
        const auto found = std::find(mStreams.begin(), mStreams.end(), stream);
        if (found == mStreams.end()) return false;
        mStreams.erase(found);
        mCount.store(mStreams.size(), std::memory_order_relaxed);
        return true;
    }

private:
    std::mutex mMutex;
    std::vector<FILE*> mStreams;
    std::atomic<std::size_t> mCount{0};
};

LockedStreams& lockedStreams()
{
    static LockedStreams* const streams = new LockedStreams;  // outlives every close
    return *streams;
}

bool endsInsideLine(HANDLE file)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart <= 0) return false;
    OVERLAPPED at{};
    const ULONGLONG last = static_cast<ULONGLONG>(size.QuadPart - 1);
    at.Offset = static_cast<DWORD>(last & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(last >> 32);
    char byte = '\n';
    DWORD got = 0;
    return ReadFile(file, &byte, 1, &got, &at) && got == 1 && byte != '\n';
}

}  // namespace

FILE* openLogStream(const TStr& path, const LogOpenOptions& options)
{
    if (path.isRepaired()) return nullptr;  // the name it came from is not known
    const wchar_t* wide = zelkutil::detail::wideOf(path);
    if (wide == nullptr || *wide == L'\0') return nullptr;
    // t: text mode whatever _fmode says; N: the handle is not inherited by
    // child processes. _wfopen sets no sharing restriction.
    FILE* stream = logFileOpen(wide, options.truncate ? L"wtN" : L"a+tN");
    if (stream == nullptr) return nullptr;

    const HANDLE file = handleOf(stream);
    const DWORD type = GetFileType(file);
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_CHAR) {  // a pipe, say
        logFileClose(stream);
        return nullptr;
    }
    if (type == FILE_TYPE_DISK) {
        if (options.lockFile && lockWithTimeout(file, options.lockTimeoutMs)) lockedStreams().add(stream);
        // Nothing was read through the stream, and its append mode moves to
        // the end before every write, so reading by offset disturbs nothing.
        if (options.endTornLine && !options.truncate && endsInsideLine(file)) std::fputc('\n', stream);
    }
    return stream;
}

namespace {

// Every line is put at the end of the file first (a failed move writes
// nothing): the part of writing a line that only this platform's streams need.
bool seekToEnd(FILE* stream) { return std::fseek(stream, 0, SEEK_END) == 0; }

}  // namespace

bool putUtf8Line(FILE* stream, const char* utf8, std::size_t /*size*/)
{
    if (stream == nullptr || utf8 == nullptr || !seekToEnd(stream)) return false;
    return logFileWrite(utf8, stream) != EOF;
}

bool putFieldLine(FILE* stream, const char* utf8, std::size_t /*size*/)
{
    if (stream == nullptr || utf8 == nullptr) return false;
    // The bytes fputws would write on this text-mode stream (each character
    // through wctomb), except that a character the locale cannot encode
    // becomes '?' instead of ending the line there. Converted whole before
    // anything is written.
    std::string bytes;
    char encoded[MB_LEN_MAX];
    std::mbstate_t state{};
    const char* const end = utf8 + std::char_traits<char>::length(utf8);
    for (const char* it = utf8; it != end;) {
        const char32_t cp = utf8::unchecked::next(it);
        std::size_t size = static_cast<std::size_t>(-1);
        if (cp <= 0xFFFF) size = std::wcrtomb(encoded, static_cast<wchar_t>(cp), &state);
        if (size == static_cast<std::size_t>(-1)) {
            bytes += '?';
            state = std::mbstate_t{};
        } else {
            bytes.append(encoded, size);
        }
    }
    if (!seekToEnd(stream)) return false;
    return logFileWrite(bytes.c_str(), stream) != EOF;
}

void closeLogStream(FILE* stream)
{
    if (stream == nullptr) return;
    if (lockedStreams().remove(stream)) {
        std::fflush(stream);  // the record reaches the file before the lock goes
        OVERLAPPED region = lockRegion();
        UnlockFileEx(handleOf(stream), 0, 1, 0, &region);
    }
    logFileClose(stream);
}

}  // namespace zelk::platform
