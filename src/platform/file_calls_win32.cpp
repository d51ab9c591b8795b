// The log file's C runtime and system calls, as they are.

#include "platform/file_calls.h"

#include <io.h>
#include <windows.h>

#include <cstdio>

namespace zelk::platform {

FILE* logFileOpen(const wchar_t* path, const wchar_t* mode) { return _wfopen(path, mode); }

long logFileWrite(FILE* stream, const char* bytes, unsigned long size)
{
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD written = 0;
    if (!WriteFile(file, bytes, size, &written, nullptr)) return -1;
    return static_cast<long>(written);
}

int logFileClose(FILE* stream) { return std::fclose(stream); }

}  // namespace zelk::platform
