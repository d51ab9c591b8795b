// zelklog show --follow: records written while it runs arrive once each,
// through rotation by rename and by truncation, and a stop request ends it
// cleanly.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tool_fixture.h"
#include "tool_runner.h"

using nlohmann::json;
using zelktest::runTool;
using zelktest::ToolRun;

namespace {

// The status codes of the whole JSON lines printed so far.
std::vector<int> statusesShown(const std::string& out)
{
    std::vector<int> statuses;
    std::size_t start = 0;
    for (std::size_t at; (at = out.find('\n', start)) != std::string::npos; start = at + 1) {
        const json object = json::parse(out.substr(start, at - start));
        statuses.push_back(object["fields"]["status"].get<int>());
    }
    return statuses;
}

// Polls until the condition holds; a handshake with the follower, with a
// deadline that only a hung follower reaches.
template <typename Condition>
bool eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void writeRecords(const std::string& log, int from, int to)
{
    for (int status = from; status <= to; ++status) {
        ASSERT_EQ(runTool({"error", "--log", log, "--vendor", "1", "--status", std::to_string(status),
                           "--description", "step " + std::to_string(status) + ", of nine"})
                      .exitCode,
                  0);
    }
}

std::vector<int> range(int from, int to)
{
    std::vector<int> values;
    for (int i = from; i <= to; ++i) values.push_back(i);
    return values;
}

}  // namespace

TEST_F(ToolTest, FollowSurvivesRotationAndTruncation)
{
    const std::string log = path("follow.log");
    const std::string rotated = path("follow.log.1");
    ToolRun follower({"show", "--follow", "--json", "-n", "all", log});
    const auto shown = [&follower] { return statusesShown(follower.outputSoFar()); };
    // It waits for the log that is not there yet.
    ASSERT_TRUE(eventually([&] { return follower.errorsSoFar().find("does not exist yet") != std::string::npos; }))
        << follower.errorsSoFar();

    writeRecords(log, 1, 3);
    ASSERT_TRUE(eventually([&] { return shown().size() >= 3; })) << follower.errorsSoFar();

    std::filesystem::rename(std::filesystem::u8path(log), std::filesystem::u8path(rotated));
    writeRecords(log, 4, 6);
    ASSERT_TRUE(eventually([&] { return shown().size() >= 6; })) << follower.errorsSoFar();
    EXPECT_NE(follower.errorsSoFar().find("has been replaced"), std::string::npos) << follower.errorsSoFar();

    std::filesystem::resize_file(std::filesystem::u8path(log), 0);
    // Writing only after it saw the truncation: a log that grows back past
    // the old size before the next look would be indistinguishable.
    ASSERT_TRUE(eventually([&] { return follower.errorsSoFar().find("truncated") != std::string::npos; }))
        << follower.errorsSoFar();
    writeRecords(log, 7, 9);
    ASSERT_TRUE(eventually([&] { return shown().size() >= 9; })) << follower.errorsSoFar();

    if (follower.interrupt()) {
        const zelktest::ToolResult end = follower.wait();
        EXPECT_EQ(end.exitCode, 0) << end.err;
        EXPECT_NE(end.err.find("9 records shown"), std::string::npos) << end.err;
        EXPECT_EQ(statusesShown(end.out), range(1, 9));
    } else {
        EXPECT_EQ(shown(), range(1, 9));
    }
}

// Started on a log that has records, it shows the last ten, then what comes.
TEST_F(ToolTest, FollowStartsWithTheLastTenRecords)
{
    const std::string log = path("tail.log");
    writeRecords(log, 1, 12);
    ToolRun follower({"show", "-f", "--json", log});
    ASSERT_TRUE(eventually([&] { return statusesShown(follower.outputSoFar()).size() >= 10; }));
    writeRecords(log, 13, 13);
    ASSERT_TRUE(eventually([&] { return statusesShown(follower.outputSoFar()).size() >= 11; }));
    if (follower.interrupt()) {
        const zelktest::ToolResult end = follower.wait();
        EXPECT_EQ(end.exitCode, 0) << end.err;
        EXPECT_EQ(statusesShown(end.out), range(3, 13));
    } else {
        EXPECT_EQ(statusesShown(follower.outputSoFar()), range(3, 13));
    }
}
