// The log file writer on Windows, against a file that another program holds
// open without sharing it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <windows.h>

#include "logfile/refusal_check.h"
#include "logfile/testable_file.h"
#include "support/temp_dir.h"

using zelktest::expectRefused;
using zelktest::readFile;
using zelktest::TempDir;
using zelktest::TestableFile;

namespace fs = std::filesystem;

namespace {

// Another program holds the file open without sharing it.
TEST(DelimitedFile, FileLockedByAnotherProgramIsRefused)
{
    TempDir dir;
    const std::string path = dir.file("locked.log");
    ASSERT_TRUE(zelktest::writeFile(path, "kept\n"));
    const std::wstring widePath = fs::u8path(path).wstring();
    HANDLE holder =
        CreateFileW(widePath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    TestableFile file(path);
    expectRefused(file, dir.path());
    CloseHandle(holder);
    EXPECT_EQ(readFile(path), "kept\n");
}

}  // namespace
