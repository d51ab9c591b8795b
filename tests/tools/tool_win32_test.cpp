// zelklog where on Windows: the locks are named kernel mutexes of the global
// namespace.

#include <string>

#include <gtest/gtest.h>

#include "tool_fixture.h"
#include "tool_runner.h"

namespace {

TEST_F(ToolTest, WhereNamesTheGlobalMutexNamespace)
{
    const zelktest::ToolResult run = zelktest::runTool({"where"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Global\\"), std::string::npos) << run.out;
}

}  // namespace
