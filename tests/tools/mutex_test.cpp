// zelklog takes the same system-wide mutex as the applications: while this
// process holds the mutex of a log's name, the tool's record waits.

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <zelkutil/zelkutil.h>

#include "tool_fixture.h"
#include "tool_runner.h"

namespace {

// The way a script on Windows may spell a path: the mutex is named after the
// text behind the last backslash, so the tool must not name it after the
// whole text.
std::string withForwardSlashes(std::string path)
{
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

}  // namespace

TEST_F(ToolTest, RecordWaitsForTheMutexOfTheLogsName)
{
    const std::string log = path("shared.log");
    ZelkMutex mutex;
    ASSERT_TRUE(mutex.create(TStr("shared.log.Mutex")));
    ASSERT_TRUE(mutex.wait(1000));

    zelktest::ToolRun run({"error", "--log", withForwardSlashes(log), "--vendor", "1", "--status", "12"});
    // Long enough for the tool to start and reach the lock, also under an
    // emulator; far below the library's ten-second time-out.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_EQ(zelktest::readFile(log), "") << "written while the mutex was held";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(mutex.release());

    const zelktest::ToolResult result = run.wait();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(logLines(log).size(), 6u);
}
