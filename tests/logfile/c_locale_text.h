#pragma once

// What a field line stores of a text in the C runtime's "C" locale, which a
// program that never called setlocale runs in. One definition per platform
// (support/platform/c_locale_text_posix.cpp, c_locale_text_win32.cpp).

#include <string>

namespace zelktest {

// The bytes a field line holds for the UTF-8 text utf8: the text itself off
// Windows, where field lines are UTF-8 whatever the locale; on Windows the C
// runtime's conversion, one byte for each character up to U+00FF and '?' for
// any other.
std::string cLocaleFieldText(const std::string& utf8);

}  // namespace zelktest
