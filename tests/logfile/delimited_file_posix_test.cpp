// The log file writer off Windows: when a record reaches the file, and what
// a failing device does to it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "logfile/testable_file.h"
#include "support/temp_dir.h"

using zelktest::TempDir;
using zelktest::utf8;

namespace fs = std::filesystem;

namespace {

TStr T(const char* text) { return TStr(text); }

std::string header(const ZelkDelimitedFile& file, const char* separator)
{
    return utf8(file.getCurrentSection(TStr(separator)));
}

// A record of many lines stays in the stream until close, so it reaches the
// file in one write and cannot interleave with another process's lines.
TEST(DelimitedFile, RecordReachesTheFileWhenClosed)
{
    TempDir dir;
    const std::string path = dir.file("buffered.log");
    ZelkDelimitedFile file(TStr(path.c_str()));
    file.updateCurrentSection(false);
    const TStr value(std::string(200, 'v').c_str());
    std::size_t expected = 0;
    for (int line = 0; line < 100; ++line) {
        ASSERT_TRUE(file.write(T("Entry"), value));
        expected += header(file, " ").size() + 1 + 6 + 200 + 1;
    }
    EXPECT_GT(expected, 16u * 1024u);
    EXPECT_EQ(fs::file_size(path), 0u);
    file.close();
    EXPECT_EQ(fs::file_size(path), expected);
}

// An output error is reported once the stream has to write; the line that
// did not fit is not reported as written.
TEST(DelimitedFile, ReportsOutputErrors)
{
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ZelkDelimitedFile file(T("/dev/full"));
    file.updateCurrentSection(false);
    const TStr huge(std::string(200 * 1024, 'x').c_str());
    ZelkStringList fields{huge};
    EXPECT_FALSE(file.write(T("Big"), huge));
    EXPECT_FALSE(file.writeDebugLog(fields, T(" ")));
    file.close();
}

}  // namespace
