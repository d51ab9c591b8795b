// The platform's log stream, tested directly: what an open does to a file
// that a dead writer left ending inside a line, which files it refuses, how
// field lines are encoded, and that a child process started by the caller
// does not inherit an open log file.

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "support/temp_dir.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace {

using zelk::platform::LogOpenOptions;
using zelktest::readFile;
using zelktest::storedLineEnd;
using zelktest::writeFile;

// Whether the descriptor (handle) under the open stream of path is inherited.
bool inheritable(FILE* stream, const std::string& path)
{
#if defined(_WIN32)
    (void)path;
    DWORD flags = 0;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    EXPECT_TRUE(GetHandleInformation(handle, &flags));
    return (flags & HANDLE_FLAG_INHERIT) != 0;
#else
    // The stream need not be a descriptor stream (fileno may not know it):
    // the descriptor is the one open on the same file.
    (void)stream;
    struct stat file {};
    EXPECT_EQ(::stat(path.c_str(), &file), 0);
    int found = -1;
    for (int fd = 0; fd < 1024 && found < 0; ++fd) {
        struct stat open {};
        if (::fstat(fd, &open) == 0 && open.st_dev == file.st_dev && open.st_ino == file.st_ino) found = fd;
    }
    EXPECT_NE(found, -1) << "no descriptor is open on " << path;
    const int flags = ::fcntl(found, F_GETFD);
    EXPECT_NE(flags, -1);
    return (flags & FD_CLOEXEC) == 0;
#endif
}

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
        EXPECT_FALSE(inheritable(stream, dir.file("stream.log")));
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
// a mixed order, over a few rounds; off Windows one of them writes to
// /dev/full, whose writes all fail.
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
#if !defined(_WIN32)
        streams[kFiles] = zelk::platform::openLogStream(TStr("/dev/full"), appending());
        ASSERT_NE(streams[kFiles], nullptr);
        EXPECT_TRUE(zelk::platform::putUtf8Line(streams[kFiles], "lost\n"));  // buffered; its write fails
#endif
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
#if defined(_WIN32)
    // é is in the C runtime's "C" locale (one byte per code up to 255).
    EXPECT_EQ(readFile(path), "caf\xE9 ? ? end\r\n");
#else
    EXPECT_EQ(readFile(path), "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 end\n");
#endif
}

}  // namespace
