// zelklog error exits 0 only when its own record reached the log whole and
// on a line of its own: not when other writers made the file grow, not when
// its lines were cut short or glued to a line that was there before.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zelk/loggers.h>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "tool_fixture.h"
#include "tool_runner.h"
#include "cli/write_check.h"

// args: log path. Logs records to it until told "stop"; says "logging" once
// the first is in.
ZELK_CHILD_ROLE(appendWhileToolRuns)
{
    ZelkLogger logger{TStr(args.at(0).c_str())};
    logger.startLogging();
    logger.log(ZelkDebugLog(Zelk::ZelkOrva, TStr("other writer")));
    zelktest::tellParent("logging");
    // One record for each line the parent sends.
    std::string line;
    while (zelktest::readFromParent(line) && line != "stop") {
        logger.log(ZelkDebugLog(Zelk::ZelkOrva, TStr("other writer")));
    }
    return 0;
}

namespace {

std::vector<std::string> errorArgs(const std::string& log)
{
    return {"error", "--log", log, "--vendor", "1", "--status", "12", "--description", "mine"};
}

// The check itself, on files staged byte by byte: what counts as "the
// record landed after this offset".
TEST(RecordLandedAfter, FindsOnlyTheWholeRecordOnALineOfItsOwn)
{
    zelktest::TempDir dir;
    const std::string record = "H 1\tReason=x\nH 1\tCode=12\n";
    const std::string other = "H 2\tReason=y\nH 2\tCode=3\n";
    struct Case {
        const char* what;
        std::string bytes;
        std::uintmax_t from;
        bool landed;
    };
    const std::vector<Case> cases = {
        {"alone in a new file", record, 0, true},
        {"after what was there", other + record, other.size(), true},
        {"after other writers that came before it", other + other + record, other.size(), true},
        {"followed by other writers", other + record + other, other.size(), true},
        // A size check would call these written: the file grew.
        {"cut short, then others' records", other + record.substr(0, 15) + other, other.size(), false},
        {"cut short at the end", other + record.substr(0, record.size() - 1), other.size(), false},
        {"missing, others' records only", other + other, other.size(), false},
        // Its first line glued to a line left unfinished before it.
        {"glued to a torn line", other + "H 3\tRea" + record, other.size() + 7, false},
        {"only before the offset", record + other, record.size(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("staged.log");
        ASSERT_TRUE(zelktest::writeFile(path, c.bytes));
        EXPECT_EQ(zelklog::recordLandedAfter(path, c.from, record), c.landed);
    }
    EXPECT_FALSE(zelklog::recordLandedAfter(dir.file("missing.log"), 0, record));
    EXPECT_FALSE(zelklog::recordLandedAfter(dir.path(), 0, record)) << "a folder";
}

// The record the tool rehearses is byte for byte the one it logs.
TEST_F(ToolTest, ErrorRecordIsConfirmedInAnEmptyAndAFullLog)
{
    const std::string log = path("error.log");
    for (int run = 0; run < 2; ++run) {
        const zelktest::ToolResult result = zelktest::runTool(errorArgs(log));
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }
    EXPECT_EQ(logLines(log).size(), 12u);
}

// A log that ends inside a line (a writer died in it): the library starts
// the record on a line of its own, and the tool confirms it.
TEST_F(ToolTest, ErrorRecordAfterATornLineIsConfirmed)
{
    const std::string log = path("torn.log");
    ASSERT_TRUE(zelktest::writeFile(log, "2026/12/23 12:00:00 4242\tReason=Fat"));
    const zelktest::ToolResult result = zelktest::runTool(errorArgs(log));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::vector<std::string> lines = logLines(log);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "2026/12/23 12:00:00 4242\tReason=Fat");
    EXPECT_EQ(keyValueBody(lines[1]), "Reason=Fatal error");
}

// Another process appends to the same log all the while: its growth of the
// file must neither hide a failure nor be taken for one.
TEST_F(ToolTest, ErrorRecordIsConfirmedWhileAnotherProcessAppends)
{
    const std::string log = path("shared.log");
    zelktest::ChildProcess other;
    ASSERT_TRUE(other.start("appendWhileToolRuns", {log}));
    std::string line;
    ASSERT_TRUE(other.readLine(line, 60000));
    ASSERT_EQ(line, "logging");
    constexpr int kRuns = 5;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        zelktest::ToolRun tool(errorArgs(log));
        // Keeps the other writer busy while the tool runs.
        for (int k = 0; k < 20; ++k) ASSERT_TRUE(other.tell("log"));
        const zelktest::ToolResult result = tool.wait();
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }
    ASSERT_TRUE(other.tell("stop"));
    EXPECT_EQ(other.wait(60000), 0);

    int mine = 0;
    for (const std::string& entry : logLines(log)) {
        if (entry.find("\tVendorError=12 [Disk full] [mine]") != std::string::npos) ++mine;
    }
    EXPECT_EQ(mine, kRuns);
}

}  // namespace
