// With ZELK_DIAGNOSTICS set, a developer learns on standard error why
// records are dropped, once per cause and logger; without it, the library
// says nothing.

#include <cstdio>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/env.h"
#include "support/log_lines.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace {

// args: file for standard error, a log path, a path in a missing folder.
// Logs twice before any section, twice to the missing folder, and once as
// it should.
ZELK_CHILD_ROLE(logWithFaults)
{
    if (std::freopen(args.at(0).c_str(), "w", stderr) == nullptr) return 2;
    ZelkLogger early(TStr(args.at(1).c_str()));
    early.log(ZelkDebugLog(Zelk::Tavrin, TStr("too early")));
    early.log(ZelkDebugLog(Zelk::Tavrin, TStr("too early again")));
    ZelkLogger nowhere(TStr(args.at(2).c_str()));
    nowhere.startLogging();
    nowhere.log(ZelkDebugLog(Zelk::Tavrin, TStr("no folder")));
    nowhere.log(ZelkDebugLog(Zelk::Tavrin, TStr("no folder again")));
    early.startLogging();
    early.log(ZelkDebugLog(Zelk::Tavrin, TStr("in time")));
    std::fflush(stderr);
    return 0;
}

std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class LoggerDiagnosticsTest : public ::testing::Test {
protected:
    // What the child wrote on standard error, with the switch set or not.
    std::string run(bool diagnostics)
    {
        zelktest::ScopedEnv data("ZELK_DATA_DIR", mDir.path());  // no table there
        zelktest::ScopedEnv wanted("ZELK_DIAGNOSTICS", diagnostics ? std::optional<std::string>("1") : std::nullopt);
        const std::string errors = mDir.file(diagnostics ? "on.txt" : "off.txt");
        zelktest::ChildProcess child;
        EXPECT_TRUE(child.start(
            "logWithFaults", {errors, mDir.file("app.log"), mDir.file("missing") + zelktest::separator() + "app.log"}));
        EXPECT_EQ(child.wait(60000), 0);
        EXPECT_EQ(zelktest::readLines(mDir.file("app.log")).size(), 1u);
        return zelktest::readFile(errors);
    }

    zelktest::TempDir mDir;
};

TEST_F(LoggerDiagnosticsTest, EachCauseIsToldOncePerLogger)
{
    const std::string told = run(true);
    EXPECT_EQ(countOf(told, "startLogging() was not called"), 1u) << told;
    EXPECT_EQ(countOf(told, "cannot be opened"), 1u) << told;
    EXPECT_EQ(countOf(told, "no error-code table"), 2u) << told;  // one per logger
    EXPECT_NE(told.find("missing"), std::string::npos) << told;
}

TEST_F(LoggerDiagnosticsTest, SilentWithoutTheSwitch) { EXPECT_EQ(run(false), ""); }

}  // namespace
