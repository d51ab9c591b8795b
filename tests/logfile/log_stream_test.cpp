// The platform's log stream, tested directly: a child process started by the
// caller must not inherit an open log file.

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "support/temp_dir.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#endif

namespace {

bool inheritable(FILE* stream)
{
#if defined(_WIN32)
    DWORD flags = 0;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    EXPECT_TRUE(GetHandleInformation(handle, &flags));
    return (flags & HANDLE_FLAG_INHERIT) != 0;
#else
    const int flags = ::fcntl(::fileno(stream), F_GETFD);
    EXPECT_NE(flags, -1);
    return (flags & FD_CLOEXEC) == 0;
#endif
}

TEST(LogStream, NeitherModeIsInherited)
{
    zelktest::TempDir dir;
    const TStr path(dir.file("stream.log").c_str());
    for (bool truncate : {false, true}) {
        SCOPED_TRACE(truncate ? "truncate" : "append");
        FILE* stream = zelk::platform::openLogStream(path, truncate);
        ASSERT_NE(stream, nullptr);
        EXPECT_FALSE(inheritable(stream));
        EXPECT_TRUE(zelk::platform::seekToEnd(stream));
        EXPECT_TRUE(zelk::platform::putUtf8Line(stream, "line\n"));
        zelk::platform::closeLogStream(stream);
    }
    // The truncating open cut the first line before writing its own.
    EXPECT_EQ(zelktest::readFile(dir.file("stream.log")), std::string("line") + zelktest::storedLineEnd());
}

TEST(LogStream, NullStreamFails)
{
    EXPECT_FALSE(zelk::platform::seekToEnd(nullptr));
    EXPECT_FALSE(zelk::platform::putUtf8Line(nullptr, "x\n"));
    EXPECT_FALSE(zelk::platform::putLocaleLine(nullptr, TStr("x\n")));
    zelk::platform::closeLogStream(nullptr);
}

}  // namespace
