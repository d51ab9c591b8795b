// Log file stream on Windows, through the C runtime.

#include "platform/platform.h"

#include <climits>
#include <cstdlib>
#include <cwchar>

namespace zelk::platform {
namespace {

// True when every character has a multibyte form in the C runtime's current
// locale, converted as fputwc converts it on a text-mode stream.
bool localeCanEncode(const wchar_t* text)
{
    char bytes[MB_LEN_MAX];
    for (; *text != L'\0'; ++text) {
        if (std::wctomb(bytes, *text) == -1) return false;
    }
    return true;
}

}  // namespace

FILE* openLogStream(const TStr& path, bool truncate)
{
    const auto* wide = reinterpret_cast<const wchar_t*>(path.toUtf16LE());
    if (wide == nullptr || *wide == L'\0') return nullptr;
    // t: text mode whatever _fmode says; N: the handle is not inherited by
    // child processes. _wfopen sets no sharing restriction.
    return _wfopen(wide, truncate ? L"wtN" : L"a+tN");
}

bool seekToEnd(FILE* stream)
{
    return stream != nullptr && std::fseek(stream, 0, SEEK_END) == 0;
}

bool putUtf8Line(FILE* stream, const char* utf8)
{
    if (stream == nullptr || utf8 == nullptr) return false;
    return std::fputs(utf8, stream) != EOF;
}

bool putLocaleLine(FILE* stream, const TStr& line)
{
    if (stream == nullptr) return false;
    const auto* wide = reinterpret_cast<const wchar_t*>(line.toUtf16LE());
    if (wide == nullptr) return false;
    // fputws converts character by character and stops at the first one the
    // locale cannot encode, leaving the line's beginning in the file; checking
    // first keeps a failed line out of the file entirely.
    if (!localeCanEncode(wide)) return false;
    return std::fputws(wide, stream) != WEOF;
}

void closeLogStream(FILE* stream)
{
    if (stream != nullptr) std::fclose(stream);
}

}  // namespace zelk::platform
