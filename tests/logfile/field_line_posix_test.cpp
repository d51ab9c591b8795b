// Field lines off Windows in a UTF-8 locale. The test process never changes
// its global locale here; the locale is set for one thread only.

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include <locale.h>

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

}  // namespace
