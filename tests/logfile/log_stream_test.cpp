// The platform's log file, tested directly: what an open sees of a file that
// a dead writer left ending inside a line, which files it refuses, how field
// lines are stored, that a write lands whole or reports false, and that a
// child process started by the caller does not inherit an open log file.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "logfile/c_locale_text.h"
#include "platform/platform.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace {

using zelk::platform::LogOpenOptions;
using zelktest::readFile;
using zelktest::storedLineEnd;
using zelktest::writeFile;

LogOpenOptions appending() { return LogOpenOptions{}; }

LogOpenOptions appendingAfterTornLine()
{
    LogOpenOptions options;
    options.endTornLine = true;
    return options;
}

LogOpenOptions truncating()
{
    LogOpenOptions options;
    options.truncate = true;
    return options;
}

TEST(LogStream, NeitherModeIsInherited)
{
    zelktest::TempDir dir;
    const TStr path(dir.file("stream.log").c_str());
    for (bool truncate : {false, true}) {
        SCOPED_TRACE(truncate ? "truncate" : "append");
        zelk::platform::LogFile file;
        ASSERT_TRUE(file.open(path, truncate ? truncating() : appending()));
        ASSERT_NE(file.stream(), nullptr);
        EXPECT_EQ(zelktest::inheritedByChildren(file.stream(), dir.file("stream.log")), std::optional<bool>(false));
        const std::string line = "line" + std::string(storedLineEnd());
        EXPECT_TRUE(file.write(line.data(), line.size()));
        file.close();
        EXPECT_EQ(file.stream(), nullptr);
    }
    // The truncating open cut the first line before writing its own.
    EXPECT_EQ(readFile(dir.file("stream.log")), std::string("line") + storedLineEnd());
}

// A log that a dead writer (or a full disk) left ending inside a line is
// seen as such by a locked append, and no byte already there changes.
TEST(LogStream, LockedAppendSeesATornLastLine)
{
    const std::string LE = storedLineEnd();
    const struct {
        const char* name;
        const char* before;  // null: no file
        bool torn;
    } cases[] = {
        {"missing file", nullptr, false},
        {"empty file", "", false},
        {"ends with a line end", "whole\n", false},
        {"ends inside a line", "2026/12/23 12:00:00 4242\tReason=Fat", true},
        {"ends with a carriage return", "half\r", true},
        {"one byte, no line end", "x", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zelktest::TempDir dir;
        const std::string path = dir.file("torn.log");
        if (c.before != nullptr) {
            ASSERT_TRUE(writeFile(path, c.before));
        }
        zelk::platform::LogFile file;
        ASSERT_TRUE(file.open(TStr(path.c_str()), appendingAfterTornLine()));
        EXPECT_EQ(file.endsInsideLine(), c.torn);
        file.close();
        EXPECT_EQ(readFile(path), c.before == nullptr ? "" : c.before);
    }
}

// Without the writers' lock the check is not made (it could cut another
// writer's line); a truncating open leaves nothing of a torn line to end.
TEST(LogStream, OnlyALockedAppendLooksAtTheLastLine)
{
    zelktest::TempDir dir;
    const std::string path = dir.file("cut.log");
    ASSERT_TRUE(writeFile(path, "torn"));
    zelk::platform::LogFile file;
    ASSERT_TRUE(file.open(TStr(path.c_str()), appending()));
    EXPECT_FALSE(file.endsInsideLine());
    file.close();
    LogOpenOptions cut = truncating();
    cut.endTornLine = true;
    ASSERT_TRUE(file.open(TStr(path.c_str()), cut));
    EXPECT_FALSE(file.endsInsideLine());
    file.close();
    EXPECT_EQ(readFile(path), "");
}

// A path made from malformed text names a file other than the one the caller
// meant: nothing is opened, and nothing is created in its place.
TEST(LogStream, RepairedPathIsRefused)
{
    zelktest::TempDir dir;
    const std::string base = dir.file("na");
    const TStr repaired((base + "\xff" + "me.log").c_str());
    ASSERT_TRUE(repaired.isRepaired());
    zelk::platform::LogFile file;
    EXPECT_FALSE(file.open(repaired, appending()));
    EXPECT_FALSE(file.open(repaired, truncating()));
    EXPECT_EQ(file.stream(), nullptr);
    EXPECT_FALSE(zelktest::fileExists(base + "\xEF\xBF\xBD" + "me.log"));
}

// A write lands whole or says false: a closed file takes nothing, and where
// the system has a file whose writes all fail (/dev/full), a write to it is
// false. One LogFile serves several files in turn, each write in its own.
TEST(LogStream, WritesLandWholeOrFail)
{
    zelktest::TempDir dir;
    zelk::platform::LogFile file;
    EXPECT_FALSE(file.write("x\n", 2));
    const std::string line = "line" + std::string(storedLineEnd());
    for (int round = 0; round < 3; ++round) {
        if (const char* full = zelktest::alwaysFullFile()) {
            ASSERT_TRUE(file.open(TStr(full), appending()));
            EXPECT_FALSE(file.write(line.data(), line.size()));
            file.close();
        }
        ASSERT_TRUE(file.open(TStr(dir.file("f" + std::to_string(round) + ".log").c_str()), appending()));
        EXPECT_TRUE(file.write(line.data(), line.size()));
        file.close();
        EXPECT_FALSE(file.write(line.data(), line.size()));
    }
    for (int round = 0; round < 3; ++round) EXPECT_EQ(readFile(dir.file("f" + std::to_string(round) + ".log")), line);
}

// Field lines never lose a character to the C runtime's locale, which the
// library never changes (here the "C" locale of a program that did not call
// setlocale): UTF-8 off Windows; on Windows the runtime's own conversion, a
// character it cannot encode becoming '?'.
TEST(LogStream, FieldLinesSurviveTheCLocale)
{
    const std::string utf8 = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 end" + std::string(storedLineEnd());
    std::string stored;
    if (!zelk::platform::storedFieldLine(utf8, stored)) stored = utf8;
    EXPECT_EQ(stored, zelktest::cLocaleFieldText("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 end") + storedLineEnd());
    std::string ascii;
    EXPECT_FALSE(zelk::platform::storedFieldLine("plain text\n", ascii));
}

}  // namespace
