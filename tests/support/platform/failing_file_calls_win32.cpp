// The log file's C runtime and system calls for fault tests
// (support/failing_file_calls.h).

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "platform/file_calls.h"
#include "support/failing_file_calls.h"

namespace zelk::platform {

using zelktest::FileCall;
using zelktest::Landed;

FILE* logFileOpen(const wchar_t* path, const wchar_t* mode)
{
    Landed landed = Landed::nothing;
    if (zelktest::detail::failThisCall(FileCall::open, landed)) {
        errno = EACCES;
        return nullptr;
    }
    return _wfopen(path, mode);
}

long logFileWrite(FILE* stream, const char* bytes, unsigned long size)
{
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    Landed landed = Landed::nothing;
    unsigned long landing = size;
    if (zelktest::detail::failThisCall(FileCall::write, landed)) {
        if (landed != Landed::half || size < 2) return -1;
        // A disk that fills up inside the call: a short count, and the
        // write of the rest fails.
        landing = size / 2;
        zelktest::detail::failNextCall(FileCall::write);
    }
    DWORD written = 0;
    if (!WriteFile(file, bytes, landing, &written, nullptr)) return -1;
    return static_cast<long>(written);
}

int logFileClose(FILE* stream)
{
    Landed landed = Landed::nothing;
    const int closed = std::fclose(stream);
    if (!zelktest::detail::failThisCall(FileCall::close, landed)) return closed;
    // The handle is closed all the same; nothing was held to be lost.
    errno = EIO;
    return EOF;
}

}  // namespace zelk::platform
