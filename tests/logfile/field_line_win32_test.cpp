// Field lines on Windows in a locale of an ANSI code page: the C runtime
// encodes what the code page has.

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "logfile/field_texts.h"
#include "logfile/testable_file.h"
#include "support/temp_dir.h"

using zelktest::kCyrillic;
using zelktest::kLatin;
using zelktest::readFile;
using zelktest::TempDir;
using zelktest::utf8;

namespace {

const std::string LE = zelktest::storedLineEnd();

TStr T(const char* text) { return TStr(text); }

// Restores the C runtime's locale, which is process-wide.
struct ScopedCrtLocale {
    // Held as a copy, since a later setlocale call may overwrite the string the runtime returned;
    // it is taken before the constructor body switches the locale.
    std::string previous;
    bool active = false;
    explicit ScopedCrtLocale(const char* name) : previous(std::setlocale(LC_ALL, nullptr))
    {
        // A null result leaves the locale unchanged, so the test can skip.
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
    // Differs from hdr only in its separator: no update ran in between, so the stamp is the same.
    const std::string kv = utf8(file.getCurrentSection(T(" ")));
    // The é of kLatin, C3 A9 in UTF-8, is the single byte E9 in code page 1252; the three Cyrillic
    // letters are absent there, giving three '?'.
    EXPECT_EQ(readFile(path), hdr + ",caf\xE9," + LE + hdr + ",???," + LE + kv + "\tName=" + kLatin + LE);
}

}  // namespace
