// zelklog where off Windows: the lock place is the lock folder in use.

#include <string>

#include <gtest/gtest.h>

#include "tool_fixture.h"
#include "tool_runner.h"

namespace {

TEST_F(ToolTest, WhereNamesTheLockFolder)
{
    const zelktest::ToolResult run = zelktest::runTool({"where"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("locks:             " + path("locks") + " "), std::string::npos) << run.out;
}

}  // namespace
