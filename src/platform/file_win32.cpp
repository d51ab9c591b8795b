// Log file on Windows, opened through the C runtime.
//
// The stream stands for the open file; the writer's records and lines go
// to its handle whole, in one WriteFile at the end of the file, with the
// line ends a text-mode stream would store (CR LF). Nothing passes through
// the stream's buffer, so a record never leaves in pieces.
//
// The open reads the file's last byte through the stream's handle (the "a+"
// mode gives read access) when asked to, to see whether the file ends
// inside a line, as a writer that died or a full disk leaves it.

#include "platform/platform.h"
#include "platform/file_calls.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <string>

#include <utf8.h>

#include <zelkutil_internal/lock_poll.h>
#include <zelkutil_internal/wide_text.h>
#include <zelkutil_internal/writer_lock_win32.h>

namespace zelk::platform {

const std::string_view kStoredLineEnd = "\r\n";
const bool kFieldLinesStoredAsGiven = false;

namespace {

HANDLE handleOf(FILE* stream) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))); }

// The writers' lock (writer_lock_win32.h), waited for up to the time-out.
bool lockWithTimeout(HANDLE file, const LogOpenOptions& options, bool& timedOut)
{
    using namespace zelkutil::detail;
    const WriterLockTry first = tryWriterLock(file);
    if (first != WriterLockTry::Busy) return first == WriterLockTry::Locked;
    const auto deadline = LockClock::now() + std::chrono::milliseconds(std::max(options.lockTimeoutMs, 0L));
    const auto attempt = [file] {
        const WriterLockTry got = tryWriterLock(file);
        return got == WriterLockTry::Locked ? 1 : got == WriterLockTry::Busy ? 0 : -1;
    };
    // Sleeps here last a millisecond or more.
    LockPollTimes times;
    times.firstPause = std::chrono::milliseconds(1);
    times.longestPause = std::chrono::milliseconds(16);
    const bool locked = pollLock(attempt, false, deadline, true, times,
                                 WaitCut::from(options.lockCutShort, std::chrono::milliseconds(options.lockBriefMs)));
    timedOut = !locked;
    return locked;
}

bool fileEndsInsideLine(HANDLE file)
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

LogFile::~LogFile() { close(); }

bool LogFile::open(const TStr& path, const LogOpenOptions& options)
{
    close();
    mEndsInsideLine = false;
    mLockTimedOut = false;
    if (path.isRepaired()) return false;  // the name it came from is not known
    const wchar_t* wide = zelkutil::detail::wideOf(path);
    if (wide == nullptr || *wide == L'\0') return false;
    // t: text mode whatever _fmode says; N: the handle is not inherited by
    // child processes. _wfopen sets no sharing restriction.
    FILE* stream = logFileOpen(wide, options.truncate ? L"wtN" : L"a+tN");
    if (stream == nullptr) return false;

    const HANDLE file = handleOf(stream);
    const DWORD type = GetFileType(file);
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_CHAR) {  // a pipe, say
        logFileClose(stream);
        return false;
    }
    if (type == FILE_TYPE_DISK) {
        mLocked = options.lockFile && lockWithTimeout(file, options, mLockTimedOut);
        mEndsInsideLine = options.endTornLine && !options.truncate && fileEndsInsideLine(file);
    }
    mIsDisk = type == FILE_TYPE_DISK;
    mStream = stream;
    mOpen = true;
    return true;
}

TStr LogFile::refusal(const TStr& path)
{
    if (path.isRepaired() || zelkutil::detail::wideOf(path) == nullptr) return TStr("the path is not valid text");
    const DWORD attributes = GetFileAttributesW(zelkutil::detail::wideOf(path));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return TStr("it is a folder");
    }
    return TStr();
}

bool LogFile::write(const char* bytes, std::size_t size)
{
    // WriteFile takes one buffer (its gathering form needs unbuffered,
    // page-aligned files): the bytes and the inserts are joined into one,
    // so that the record still leaves in one call, which a killed writer
    // cannot cut between its pieces.
    std::string joined;
    if (!mInserts.empty()) {
        std::size_t total = size;
        for (const Insert& insert : mInserts) total += insert.size;
        joined.reserve(total);
        std::size_t from = 0;
        for (const Insert& insert : mInserts) {
            joined.append(bytes + from, insert.at - from);
            joined.append(insert.text, insert.size);
            from = insert.at;
        }
        joined.append(bytes + from, size - from);
        mInserts.clear();
        bytes = joined.data();
        size = joined.size();
    }
    if (!mOpen || mCapturing) return false;
    const HANDLE file = handleOf(mStream);
    // The handle's position is wherever the open or the last write left it;
    // the locks around a record keep other writers from moving the end.
    LARGE_INTEGER none{};
    if (mIsDisk && !SetFilePointerEx(file, none, nullptr, FILE_END)) return false;
    while (size > 0) {
        const unsigned long chunk = static_cast<unsigned long>(std::min<std::size_t>(size, 1u << 30));
        const long put = logFileWrite(mStream, bytes, chunk);
        if (put <= 0) return false;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

void LogFile::close()
{
    mInserts.clear();
    if (mCapturing) {
        mCapturing = false;
        mOpen = false;
        return;
    }
    if (!mOpen) return;
    if (mLocked) zelkutil::detail::releaseWriterLock(handleOf(mStream));
    logFileClose(mStream);
    mStream = nullptr;
    mOpen = false;
    mLocked = false;
}

// An open file cannot be renamed by a rotation: closed at once.
LateClose::~LateClose() = default;
void LogFile::closeLater(LateClose&) { close(); }

// No signals to hold for a write.
RecordWriteScope::RecordWriteScope() = default;
RecordWriteScope::~RecordWriteScope() = default;

// No fork on Windows: nothing is shared with another process.
void LogFile::abandon() { close(); }

bool storedFieldLine(std::string_view utf8, std::string& stored)
{
    // ASCII is the same in every code page the C runtime offers.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return false;
    }
    // The bytes fputws would write on a text-mode stream (each character
    // through wctomb), except that a character the locale cannot encode
    // becomes '?' instead of ending the line there.
    stored.clear();
    char piece[MB_LEN_MAX];
    std::mbstate_t state{};
    const char* it = utf8.data();
    const char* const end = it + utf8.size();
    while (it != end) {
        const char32_t cp = utf8::unchecked::next(it);
        std::size_t size = static_cast<std::size_t>(-1);
        if (cp <= 0xFFFF) size = std::wcrtomb(piece, static_cast<wchar_t>(cp), &state);
        if (size == static_cast<std::size_t>(-1)) {
            stored += '?';
            state = std::mbstate_t{};
        } else {
            stored.append(piece, size);
        }
    }
    return true;
}

}  // namespace zelk::platform
