// The platform's log stream, tested directly: what an open does to a file
// that a dead writer left ending inside a line, which files it refuses, how
// field lines are encoded, and that a child process started by the caller
// does not inherit an open log file.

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

// Opens path with options, writes one line and closes it again.
bool appendLine(const std::string& path, const LogOpenOptions& options, const char* line)
{
    FILE* stream = zelk::platform::openLogStream(TStr(path.c_str()), options);
    if (stream == nullptr) return false;
    const bool written = zelk::platform::putUtf8Line(stream, line);
    zelk::platform::closeLogStream(stream);
    return written;
}

TEST(LogStream, NeitherModeIsInherited)
{
    zelktest::TempDir dir;
    const TStr path(dir.file("stream.log").c_str());
    for (bool truncate : {false, true}) {
        SCOPED_TRACE(truncate ? "truncate" : "append");
        FILE* stream = zelk::platform::openLogStream(path, truncate ? truncating() : appending());
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(zelktest::inheritedByChildren(stream, dir.file("stream.log")), std::optional<bool>(false));
        EXPECT_TRUE(zelk::platform::putUtf8Line(stream, "line\n"));
        zelk::platform::closeLogStream(stream);
    }
    // The truncating open cut the first line before writing its own.
    EXPECT_EQ(readFile(dir.file("stream.log")), std::string("line") + storedLineEnd());
}

// A log that a dead writer (or a full disk) left ending inside a line: the
// next line starts on a line of its own, and no byte already there changes.
TEST(LogStream, AppendingEndsATornLastLineFirst)
{
    const std::string LE = storedLineEnd();
    const struct {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"missing file", "", "next" + LE},
        {"empty file", "", "next" + LE},
        {"ends with a line end", "whole" + LE, "whole" + LE + "next" + LE},
        {"ends inside a line", "2026/12/23 12:00:00 4242\tReason=Fat", "2026/12/23 12:00:00 4242\tReason=Fat" + LE + "next" + LE},
        {"ends with a carriage return", "half\r", "half\r" + LE + "next" + LE},
        {"one byte, no line end", "x", "x" + LE + "next" + LE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zelktest::TempDir dir;
        const std::string path = dir.file("torn.log");
        if (std::string(c.name) != "missing file") {
            ASSERT_TRUE(writeFile(path, c.before));
        }
        ASSERT_TRUE(appendLine(path, appendingAfterTornLine(), "next\n"));
        EXPECT_EQ(readFile(path), c.after);
    }
}

// Without the writers' lock the check is not made (it could cut another
// writer's line); a truncating open leaves nothing of a torn line to end.
TEST(LogStream, OnlyALockedAppendEndsATornLine)
{
    zelktest::TempDir dir;
    const std::string path = dir.file("cut.log");
    ASSERT_TRUE(writeFile(path, "torn"));
    ASSERT_TRUE(appendLine(path, appending(), "glued\n"));
    EXPECT_EQ(readFile(path), "tornglued" + std::string(storedLineEnd()));
    LogOpenOptions cut = truncating();
    cut.endTornLine = true;
    ASSERT_TRUE(writeFile(path, "torn"));
    ASSERT_TRUE(appendLine(path, cut, "fresh\n"));
    EXPECT_EQ(readFile(path), "fresh" + std::string(storedLineEnd()));
}

// A path made from malformed text names a file other than the one the caller
// meant: nothing is opened, and nothing is created in its place.
TEST(LogStream, RepairedPathIsRefused)
{
    zelktest::TempDir dir;
    const std::string base = dir.file("na");
    const TStr repaired((base + "\xff" + "me.log").c_str());
    ASSERT_TRUE(repaired.isRepaired());
    EXPECT_EQ(zelk::platform::openLogStream(repaired, appending()), nullptr);
    EXPECT_EQ(zelk::platform::openLogStream(repaired, truncating()), nullptr);
    EXPECT_FALSE(zelktest::fileExists(base + "\xEF\xBF\xBD" + "me.log"));
}

TEST(LogStream, NullStreamFails)
{
    EXPECT_FALSE(zelk::platform::putUtf8Line(nullptr, "x\n"));
    EXPECT_FALSE(zelk::platform::putFieldLine(nullptr, "x\n"));
    zelk::platform::closeLogStream(nullptr);
}

// Closed streams are kept and serve later opens: a stream that kept its old
// descriptor, or bytes that a failed write left in its buffer, would put
// lines into another file or twice. Several streams open at once, closed in
// a mixed order, over a few rounds; where the system has a file whose
// writes all fail (/dev/full), one of them writes to it.
TEST(LogStream, EachOpenWritesOnlyItsOwnFile)
{
    zelktest::TempDir dir;
    constexpr int kFiles = 6;
    std::string expected[kFiles];
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        FILE* streams[kFiles + 1] = {};
        for (int i = 0; i < kFiles; ++i) {
            streams[i] = zelk::platform::openLogStream(TStr(dir.file("f" + std::to_string(i) + ".log").c_str()),
                                                       appendingAfterTornLine());
            ASSERT_NE(streams[i], nullptr);
        }
        if (const char* full = zelktest::alwaysFullFile()) {
            streams[kFiles] = zelk::platform::openLogStream(TStr(full), appending());
            ASSERT_NE(streams[kFiles], nullptr);
            EXPECT_TRUE(zelk::platform::putUtf8Line(streams[kFiles], "lost\n"));  // buffered; its write fails
        }
        for (int i = 0; i < kFiles; ++i) {
            const std::string line = "round " + std::to_string(round) + " file " + std::to_string(i) + "\n";
            ASSERT_TRUE(zelk::platform::putUtf8Line(streams[i], line.c_str()));
            expected[i] += line;
        }
        // The failing stream first, so that the next round reuses it.
        const int order[] = {kFiles, 3, 0, 5, 1, 4, 2};
        for (int i : order) zelk::platform::closeLogStream(streams[i]);
    }
    for (int i = 0; i < kFiles; ++i) {
        SCOPED_TRACE("file " + std::to_string(i));
        std::string stored;
        for (char c : expected[i]) stored += c == '\n' ? std::string(storedLineEnd()) : std::string(1, c);
        EXPECT_EQ(readFile(dir.file("f" + std::to_string(i) + ".log")), stored);
    }
}

// Field lines never lose a character to the C runtime's locale, which the
// library never changes (here the "C" locale of a program that did not call
// setlocale): UTF-8 off Windows; on Windows the runtime's own conversion, a
// character it cannot encode becoming '?'.
TEST(LogStream, FieldLinesSurviveTheCLocale)
{
    zelktest::TempDir dir;
    const std::string path = dir.file("field.log");
    FILE* stream = zelk::platform::openLogStream(TStr(path.c_str()), appending());
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(zelk::platform::putFieldLine(stream, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 end\n"));
    zelk::platform::closeLogStream(stream);
    EXPECT_EQ(readFile(path), zelktest::cLocaleFieldText("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 end") +
                                  storedLineEnd());
}

}  // namespace
