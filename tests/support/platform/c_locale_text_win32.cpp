/*
 * Narrows UTF-8 through UTF-16 to one byte per character, with '?' for those above 0xFF.
 */
#include "logfile/c_locale_text.h"

#include <windows.h>

namespace zelktest {

std::string cLocaleFieldText(const std::string& utf8)
{
    // With an explicit length, units counts no terminating null; empty text gives 0.
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), units);
    std::string bytes;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const wchar_t unit = wide[i];
        // U+00E9 becomes the byte E9; U+20AC becomes '?'.
        bytes += unit <= 0xFF ? static_cast<char>(unit) : '?';
        // A surrogate pair is one character, so one '?'.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size()) ++i;
    }
    return bytes;
}

}  // namespace zelktest
