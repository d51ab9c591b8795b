// Field lines: UTF-8 off Windows whatever the locale; on Windows in the C
// runtime locale's encoding. Key/value lines are UTF-8 everywhere. The test
// process never changes its global locale on Linux; a UTF-8 locale is set
// for one thread only.

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#if !defined(_WIN32)
#include <locale.h>
#endif

#include "logfile/testable_file.h"
#include "support/temp_dir.h"

using zelktest::readFile;
using zelktest::TempDir;
using zelktest::utf8;

namespace {

const std::string LE = zelktest::storedLineEnd();
const char* const kCyrillic = "\xD0\x96\xD1\x83\xD0\xBA";  // Жук
const char* const kLatin = "caf\xC3\xA9";                  // café
const char* const kEmoji = "\xF0\x9F\x98\x80";             // U+1F600, a surrogate pair in UTF-16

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
#if defined(_WIN32)
    // The C runtime's "C" locale maps U+0000..U+00FF to single bytes.
    const std::string written[] = {"ok ???", "?", "caf\xE9"};
#else
    const std::string written[] = {std::string("ok ") + kCyrillic, kEmoji, kLatin};
#endif
    EXPECT_EQ(readFile(path), hdr + " " + written[0] + " " + LE + hdr + " " + written[1] + " " + LE + hdr + " " +
                                  written[2] + " " + LE + hdr + "\tName=" + kCyrillic + LE);
}

#if defined(_WIN32)
// Restores the C runtime's locale, which is process-wide.
struct ScopedCrtLocale {
    std::string previous;
    bool active = false;
    explicit ScopedCrtLocale(const char* name) : previous(std::setlocale(LC_ALL, nullptr))
    {
        active = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedCrtLocale() { std::setlocale(LC_ALL, previous.c_str()); }
};

TEST(FieldLine, AnsiCodePageLocaleEncodesWhatItHas)
{
    ScopedCrtLocale locale(".1252");
    if (!locale.active) GTEST_SKIP() << "code page 1252 not available";
    TempDir dir;
    const std::string path = dir.file("cp1252.log");
    ZelkDelimitedFile file(TStr(path.c_str()));
    file.updateCurrentSection(false);
    const std::string hdr = utf8(file.getCurrentSection(T(",")));
    ZelkStringList latin{T(kLatin)};
    ZelkStringList cyrillic{T(kCyrillic)};
    EXPECT_TRUE(file.writeDebugLog(latin, T(",")));
    EXPECT_TRUE(file.writeDebugLog(cyrillic, T(",")));
    EXPECT_TRUE(file.write(T("Name"), T(kLatin)));
    file.close();
    const std::string kv = utf8(file.getCurrentSection(T(" ")));
    EXPECT_EQ(readFile(path), hdr + ",caf\xE9," + LE + hdr + ",???," + LE + kv + "\tName=" + kLatin + LE);
}
#else
// Makes a UTF-8 locale current for this thread only.
class ThreadUtf8Locale {
public:
    ThreadUtf8Locale()
    {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            mLocale = ::newlocale(LC_ALL_MASK, name, nullptr);
            if (mLocale != nullptr) break;
        }
        if (mLocale != nullptr) mPrevious = ::uselocale(mLocale);
    }
    ~ThreadUtf8Locale()
    {
        if (mLocale == nullptr) return;
        ::uselocale(mPrevious);
        ::freelocale(mLocale);
    }
    bool active() const { return mLocale != nullptr; }

private:
    locale_t mLocale = nullptr;
    locale_t mPrevious = nullptr;
};

TEST(FieldLine, Utf8LocaleEncodesEveryCharacter)
{
    ThreadUtf8Locale locale;
    if (!locale.active()) GTEST_SKIP() << "no UTF-8 locale installed";
    TempDir dir;
    const std::string path = dir.file("utf8-locale.log");
    ZelkDelimitedFile file(TStr(path.c_str()));
    file.updateCurrentSection(false);
    const std::string hdr = utf8(file.getCurrentSection(T(" ")));
    ZelkStringList fields{T(kLatin), T(kCyrillic), T(kEmoji)};
    EXPECT_TRUE(file.writeDebugLog(fields, T(" ")));
    file.close();
    EXPECT_EQ(readFile(path), hdr + " " + kLatin + " " + kCyrillic + " " + kEmoji + " " + LE);
}
#endif

}  // namespace
