#pragma once

// The one seam between the library's logic and the operating system. Each
// function has a POSIX and a Windows definition (*_posix.cpp, *_win32.cpp);
// exactly one of each pair is compiled.

#include <cstddef>
#include <cstdio>
#include <cstring>

#include <zelkutil/zelkutil.h>

namespace zelk::platform {

// --- log file stream (file_*.cpp) ---

struct LogOpenOptions {
    bool truncate = false;   // cut to length zero instead of appending
    // When appending to a file whose last byte is not a line feed (a writer
    // died or a disk filled in the middle of a line), start the stream with
    // a line end, so that the next line never continues the fragment. Only
    // sound for a writer that holds the file's lock: unlocked, it could see
    // another writer's line half-way and cut it.
    bool endTornLine = false;
    // Also take an exclusive lock on the file itself, waiting at most
    // lockTimeoutMs (then going on without it). For writers whose named lock
    // is unusable: writers of this one file still exclude each other.
    bool lockFile = false;
    long lockTimeoutMs = 0;
};

// Opens the log file: appending (created when missing) or truncating. Text
// mode on Windows. Never blocks: a FIFO, a socket or any other file that is
// neither a regular file nor a character device is refused (null). Not
// inherited by child processes. Null on failure; missing directories are not created; a path
// that was built from malformed text is refused rather than approximated.
FILE* openLogStream(const TStr& path, const LogOpenOptions& options);

// Writes one finished key/value line, UTF-8, at the current end of the file:
// size bytes without a NUL, followed by one. False on an output error (or,
// where the stream must first be moved to the end, when that fails; nothing
// is written then).
bool putUtf8Line(FILE* stream, const char* utf8, std::size_t size);

// Writes one finished field line given in UTF-8. POSIX writes the bytes as
// they are; Windows converts them to the C runtime locale's multibyte form,
// each character that the locale cannot encode becoming '?'. False on an
// output error. The line is given as for putUtf8Line.
bool putFieldLine(FILE* stream, const char* utf8, std::size_t size);

// The same for a zero-terminated line.
inline bool putUtf8Line(FILE* stream, const char* utf8)
{
    return putUtf8Line(stream, utf8, utf8 == nullptr ? 0 : std::strlen(utf8));
}
inline bool putFieldLine(FILE* stream, const char* utf8)
{
    return putFieldLine(stream, utf8, utf8 == nullptr ? 0 : std::strlen(utf8));
}

// Unlocks the file if this stream locked it, then closes the stream.
void closeLogStream(FILE* stream);

// --- clock and process (clock_*.cpp) ---

struct LocalClock {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// One reading of the local (not universal) calendar clock.
LocalClock readLocalClock();

long currentProcessId();

// --- system information (sysinfo_*.cpp) ---

// The computer name. False when it cannot be read; name is then untouched.
bool readComputerName(TStr& name);

struct OsVersion {
    unsigned long major = 0;
    unsigned long minor = 0;
    unsigned long build = 0;
    TStr servicePack;   // no comma, tab or line end
};

// The operating system's version. False when it cannot be read.
bool readOsVersion(OsVersion& version);

}  // namespace zelk::platform
