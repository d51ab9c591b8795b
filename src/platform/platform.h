#pragma once

// The one seam between the library's logic and the operating system. Each
// function has a POSIX and a Windows definition (*_posix.cpp, *_win32.cpp);
// exactly one of each pair is compiled.

#include <cstdio>

#include <zelkutil/zelkutil.h>

namespace zelk::platform {

// --- log file stream (file_*.cpp) ---

// Opens the log file: appending (created when missing) or, with truncate,
// cut to length zero. Text mode on Windows. The stream is not inherited by
// child processes. Null on failure; missing directories are not created.
FILE* openLogStream(const TStr& path, bool truncate);

// Puts the stream at the end of the file before a line. False on failure.
// Where the stream's append mode already writes at the end atomically, this
// makes no system call.
bool seekToEnd(FILE* stream);

// Writes one finished key/value line, UTF-8. False on an output error.
bool putUtf8Line(FILE* stream, const char* utf8);

// Writes one finished field line in the current locale's multibyte encoding.
// False on an output error or a character the locale cannot encode.
bool putLocaleLine(FILE* stream, const TStr& line);

// Closes the stream.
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
