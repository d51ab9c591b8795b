// zelklog off Windows: the lock place is the lock folder in use; a terminal
// as standard input; the reader's zone (TZ) and zone names.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/child_process.h"
#include "support/env.h"
#include "support/json_lines.h"
#include "support/temp_dir.h"
#include "tool_fixture.h"
#include "tool_runner.h"

namespace {

TEST_F(ToolTest, WhereNamesTheLockFolder)
{
    const zelktest::ToolResult run = zelktest::runTool({"where"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("locks:             " + path("locks") + " "), std::string::npos) << run.out;
}

// A pseudo-terminal's two ends, closed when it goes.
class Terminal {
public:
    Terminal()
    {
        mMain = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (mMain >= 0 && ::grantpt(mMain) == 0 && ::unlockpt(mMain) == 0) {
            const char* name = ::ptsname(mMain);
            if (name != nullptr) mDevice = name;
        }
    }
    ~Terminal()
    {
        if (mMain >= 0) ::close(mMain);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    // The device a program opens as its terminal; empty when there is none.
    const std::string& device() const { return mDevice; }

private:
    int mMain = -1;
    std::string mDevice;
};

// A terminal is what a user types into: without a FILE, show and stats do
// not wait on it but say what is missing, as before.
TEST_F(ToolTest, TerminalAsStandardInputIsNoInput)
{
    const Terminal terminal;
    ASSERT_FALSE(terminal.device().empty()) << "no pseudo-terminal";
    for (const char* command : {"show", "stats"}) {
        SCOPED_TRACE(command);
        zelktest::ChildProcess tool;
        ASSERT_TRUE(
            tool.startProgramWithInput(zelktest::toolPath(), {command}, terminal.device(), path("out"), path("err")));
        EXPECT_EQ(tool.wait(60000), 2);
        const std::string err = zelktest::readFile(path("err"));
        EXPECT_EQ(err, "zelklog " + std::string(command) + ": FILE is required\nTry 'zelklog " + command +
                           " --help' for more information.\n");
        EXPECT_EQ(zelktest::readFile(path("out")), "");
    }
}

// The same line's ts under the reader's zone (TZ) and under the zone the
// writer had (--utc, --tz with a name of the zone database, summer time
// included), and --until @EPOCH compared in the writer's zone.
TEST_F(ToolTest, JsonTimesAndTimeFiltersTakeTheWritersZoneByName)
{
    const std::string winter = path("winter.log");
    const std::string summer = path("summer.log");
    ASSERT_TRUE(zelktest::writeFile(winter,
                                    "2024/03/07 14:05:09 812\tReason=Fatal error\n"
                                    "2024/03/07 14:05:09 812\tVendorError=1\n"));
    ASSERT_TRUE(zelktest::writeFile(summer,
                                    "2024/07/07 14:05:09 812\tReason=Fatal error\n"
                                    "2024/07/07 14:05:09 812\tVendorError=1\n"));
    const struct {
        const char* readerZone;  // TZ
        std::vector<std::string> args;
        std::string winterTs, summerTs;
    } cases[] = {
        {"UTC", {}, "2024-03-07T14:05:09+00:00", "2024-07-07T14:05:09+00:00"},
        {"Europe/Berlin", {}, "2024-03-07T14:05:09+01:00", "2024-07-07T14:05:09+02:00"},
        {"Europe/Berlin", {"--utc"}, "2024-03-07T14:05:09+00:00", "2024-07-07T14:05:09+00:00"},
        {"UTC", {"--tz", "Europe/Berlin"}, "2024-03-07T14:05:09+01:00", "2024-07-07T14:05:09+02:00"},
        {"America/New_York", {"--tz", "Asia/Kolkata"}, "2024-03-07T14:05:09+05:30", "2024-07-07T14:05:09+05:30"},
        {"Asia/Kolkata", {"--tz", "America/New_York"}, "2024-03-07T14:05:09-05:00", "2024-07-07T14:05:09-04:00"},
        {"Europe/Berlin", {"--tz", "+03:00"}, "2024-03-07T14:05:09+03:00", "2024-07-07T14:05:09+03:00"},
    };
    for (const auto& c : cases) {
        std::string trace = std::string("TZ=") + c.readerZone;
        for (const std::string& arg : c.args) trace += " " + arg;
        SCOPED_TRACE(trace);
        const zelktest::ScopedEnv zone("TZ", std::string(c.readerZone));
        std::vector<std::string> args = {"show", "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(winter);
        args.push_back(summer);
        const zelktest::ToolResult run = zelktest::runTool(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const auto objects = zelktest::jsonLines(run.out);
        ASSERT_EQ(objects.size(), 2u) << run.out;
        EXPECT_EQ(objects[0]["ts"], c.winterTs);
        EXPECT_EQ(objects[1]["ts"], c.summerTs);
    }

    // 14:05:09 in Berlin's winter is 13:05:09 UTC, @1709816709.
    const struct {
        const char* readerZone;
        std::vector<std::string> args;
        std::size_t shown;
    } bounds[] = {
        {"UTC", {"--tz", "Europe/Berlin", "--until", "@1709816709"}, 1},
        {"UTC", {"--tz", "Europe/Berlin", "--until", "@1709816708"}, 0},
        {"UTC", {"--until", "@1709816709"}, 0},
        {"Europe/Berlin", {"--until", "@1709816709"}, 1},
        {"Europe/Berlin", {"--utc", "--until", "@1709816709"}, 0},
        {"Europe/Berlin", {"--utc", "--since", "@1709816709"}, 1},
    };
    for (const auto& c : bounds) {
        std::string trace = std::string("TZ=") + c.readerZone;
        for (const std::string& arg : c.args) trace += " " + arg;
        SCOPED_TRACE(trace);
        const zelktest::ScopedEnv zone("TZ", std::string(c.readerZone));
        std::vector<std::string> args = {"show", "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(winter);
        const zelktest::ToolResult run = zelktest::runTool(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(zelktest::jsonLines(run.out).size(), c.shown);
    }

    // A name the database lacks, or that would leave it, is a usage error.
    for (const char* name : {"Mars/Olympus", "../zoneinfo/UTC", "/etc/localtime", "Europe/"}) {
        SCOPED_TRACE(name);
        const zelktest::ToolResult run = zelktest::runTool({"show", "--tz", name, winter});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("--tz"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
