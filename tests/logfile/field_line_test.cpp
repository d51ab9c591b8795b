// Field lines: UTF-8 off Windows whatever the locale; on Windows in the C
// runtime locale's encoding. Key/value lines are UTF-8 everywhere. What other
// locales do is tested per platform (field_line_posix_test.cpp,
// field_line_win32_test.cpp).

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "logfile/c_locale_text.h"
#include "logfile/field_texts.h"
#include "logfile/testable_file.h"
#include "support/temp_dir.h"

using zelktest::kCyrillic;
using zelktest::kEmoji;
using zelktest::kLatin;
using zelktest::readFile;
using zelktest::TempDir;
using zelktest::utf8;

namespace {

const std::string LE = zelktest::storedLineEnd();

TStr T(const char* text) { return TStr(text); }

// A program that never called setlocale runs in the "C" locale. No line is
// lost to it: off Windows field lines are UTF-8 whatever the locale; on
// Windows the C runtime converts, and what it cannot encode becomes '?'.
TEST(FieldLine, CLocaleLosesNoLine)
{
    ASSERT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
    TempDir dir;
    const std::string path = dir.file("c-locale.log");
    ZelkDelimitedFile file(TStr(path.c_str()));
    file.updateCurrentSection(false);
    const std::string hdr = utf8(file.getCurrentSection(T(" ")));

    ZelkStringList cyrillic{T("ok"), T(kCyrillic)};
    ZelkStringList emoji{T(kEmoji)};
    ZelkStringList latin{T(kLatin)};
    EXPECT_TRUE(file.writeDebugLog(cyrillic, T(" ")));
    EXPECT_TRUE(file.writeDebugLog(emoji, T(" ")));
    EXPECT_TRUE(file.writeDebugLog(latin, T(" ")));
    EXPECT_TRUE(file.write(T("Name"), T(kCyrillic)));
    file.close();
    const std::string written[] = {zelktest::cLocaleFieldText(std::string("ok ") + kCyrillic),
                                   zelktest::cLocaleFieldText(kEmoji), zelktest::cLocaleFieldText(kLatin)};
    EXPECT_EQ(readFile(path), hdr + " " + written[0] + " " + LE + hdr + " " + written[1] + " " + LE + hdr + " " +
                                  written[2] + " " + LE + hdr + "\tName=" + kCyrillic + LE);
}

}  // namespace
