// The log stream's C runtime calls for fault tests
// (support/failing_file_calls.h).

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_calls.h"
#include "support/failing_file_calls.h"

#if defined(_UCRT)
#error "the failing close empties an msvcrt stream's buffer through its fields"
#endif

namespace zelk::platform {

using zelktest::FileCall;
using zelktest::Landed;

FILE* logFileOpen(const wchar_t* path, const wchar_t* mode) {
    Landed landed = Landed::nothing;
    if (zelktest::detail::failThisCall(FileCall::open, landed)) {
        errno = EACCES;
        return nullptr;
    }
    return _wfopen(path, mode);
}

int logFileWrite(const char* text, FILE* stream) {
    Landed landed = Landed::nothing;
    if (!zelktest::detail::failThisCall(FileCall::write, landed)) return std::fputs(text, stream);
    if (landed == Landed::half) std::fwrite(text, 1, std::strlen(text) / 2, stream);
    errno = ENOSPC;
    return EOF;
}

int logFileClose(FILE* stream) {
    Landed landed = Landed::nothing;
    if (!zelktest::detail::failThisCall(FileCall::close, landed)) return std::fclose(stream);
    // What msvcrt leaves when it cannot write out its buffer: the buffer
    // empty, its bytes gone. The close then has nothing to write.
    stream->_ptr = stream->_base;
    stream->_cnt = 0;
    std::fclose(stream);
    errno = ENOSPC;
    return EOF;
}

}  // namespace zelk::platform
