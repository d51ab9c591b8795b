// zelklog on Windows: the locks are named kernel mutexes of the global
// namespace; zone names are refused, as Windows gives programs no zone
// database (--utc and offsets work as everywhere).

#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "tool_fixture.h"
#include "tool_runner.h"

namespace {

TEST_F(ToolTest, WhereNamesTheGlobalMutexNamespace)
{
    const zelktest::ToolResult run = zelktest::runTool({"where"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Global\\"), std::string::npos) << run.out;
}

TEST_F(ToolTest, ZoneNamesAreRefusedWithTheWayOut)
{
    const std::string log = path("app.log");
    ASSERT_TRUE(zelktest::writeFile(log,
                                    "2024/03/07 14:05:09 812\tReason=Fatal error\n"
                                    "2024/03/07 14:05:09 812\tVendorError=1\n"));
    for (const char* command : {"show", "stats"}) {
        SCOPED_TRACE(command);
        const zelktest::ToolResult run = zelktest::runTool({command, "--tz", "Europe/Berlin", log});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("--tz"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("--utc or an offset like +01:00"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
