#pragma once

// Shared by the Windows halves of zelkutil, the logging library and the tool,
// and installed with none of them.

#include <zelkutil/tstr.h>

namespace zelkutil::detail {

// The text as Windows' wide calls take it: zero-terminated UTF-16, owned by
// text and valid until it changes.
inline const wchar_t* wideOf(const TStr& text)
{
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide characters are UTF-16 units on Windows only");
    return reinterpret_cast<const wchar_t*>(text.toUtf16LE());
}

}  // namespace zelkutil::detail
