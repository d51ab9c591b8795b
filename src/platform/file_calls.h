#pragma once

// The calls through which the log file (file_*.cpp) opens, writes and
// closes itself, and nothing else: the checks around an open (fstat,
// pread, the file lock), the lock files and the error-code table call the
// system directly. Each is the plain system or C runtime call it names. They
// live in objects of their own (file_calls_*.cpp), which the shared library
// links; a fault test links, with the library's other objects, definitions
// that make a chosen call fail as a full disk or a failing device would.

#include <cstddef>
#include <cstdio>

#if defined(_WIN32)

namespace zelk::platform {

// _wfopen: opens the log stream.
FILE* logFileOpen(const wchar_t* path, const wchar_t* mode);
// WriteFile of size bytes through the stream's handle, at the handle's
// position: the count written, or -1 when the call failed.
long logFileWrite(FILE* stream, const char* bytes, unsigned long size);
// fclose: closes the stream.
int logFileClose(FILE* stream);

}  // namespace zelk::platform

#else

#include <sys/types.h>
#include <sys/uio.h>

namespace zelk::platform {

// open(2), writev(2) and close(2) of the log file's descriptor.
int logFileOpen(const char* path, int flags, mode_t mode);
ssize_t logFileWrite(int fd, const iovec* pieces, int count);
int logFileClose(int fd);

}  // namespace zelk::platform

#endif
