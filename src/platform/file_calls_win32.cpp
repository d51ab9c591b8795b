// The log stream's C runtime calls, as they are.

#include "platform/file_calls.h"

#include <cstdio>

namespace zelk::platform {

FILE* logFileOpen(const wchar_t* path, const wchar_t* mode) { return _wfopen(path, mode); }

int logFileWrite(const char* text, FILE* stream) { return std::fputs(text, stream); }

int logFileClose(FILE* stream) { return std::fclose(stream); }

}  // namespace zelk::platform
