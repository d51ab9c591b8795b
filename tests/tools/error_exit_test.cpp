// zelklog error exits 0 only when its own record reached the log whole and
// on a line of its own: not when other writers made the file grow, not when
// its lines were cut short or glued to a line that was there before; and
// also when a rotation moved the log away right after the write.

#include <atomic>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <zelk/loggers.h>

#include "platform/system.h"
#include "rotate/log_rotation.h"
#include "support/child_process.h"
#include "support/captured_errors.h"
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

using zelktest::CapturedErrors;

std::size_t mineIn(const std::string& file)
{
    std::size_t mine = 0;
    for (const std::string& entry : logLines(file)) {
        if (entry.find("\tVendorError=12 [Disk full] [mine]") != std::string::npos) ++mine;
    }
    return mine;
}

// What happens to the log between the write and the check (the locks given
// back): the check follows the file written, and still tells a record that
// is gone.
TEST_F(ToolTest, ConfirmationFollowsTheFileWrittenThroughARotation)
{
    namespace fs = std::filesystem;
    const auto rename = [](const std::string& from, const std::string& to) {
        fs::rename(fs::u8path(from), fs::u8path(to));
    };
    const auto rotate = [](const std::string& log, bool copyTruncate) {
        zelklog::RotationPlan plan;
        plan.log = log;
        plan.copyTruncate = copyTruncate;
        std::string message, notes;
        EXPECT_EQ(zelklog::rotateLog(plan, message, notes), 0) << message;
    };
    struct Case {
        const char* what;
        std::function<void(const std::string& log)> between;
        bool confirmed;
    };
    const std::vector<Case> cases = {
        {"nothing", [](const std::string&) {}, true},
        {"renamed to LOG.1", [&](const std::string& log) { rename(log, log + ".1"); }, true},
        {"renamed, and LOG begun anew by another writer",
         [&](const std::string& log) {
             rename(log, log + ".1");
             ZelkLogger other{TStr(log.c_str())};
             other.startLogging();
             other.log(ZelkDebugLog(Zelk::ZelkOrva, TStr("other writer, and a longer record than mine")));
         },
         true},
        {"rotated twice, to LOG.2",
         [&](const std::string& log) {
             rotate(log, false);
             ZelkLogger other{TStr(log.c_str())};
             other.startLogging();
             other.log(ZelkDebugLog(Zelk::ZelkOrva, TStr("other writer")));
             rotate(log, false);
             ASSERT_TRUE(fs::exists(fs::u8path(log + ".2")));
         },
         true},
        {"copied to LOG.1 and emptied", [&](const std::string& log) { rotate(log, true); }, true},
        {"emptied", [](const std::string& log) { fs::resize_file(fs::u8path(log), 0); }, false},
        {"renamed, and the renamed file emptied",
         [&](const std::string& log) {
             rename(log, log + ".1");
             fs::resize_file(fs::u8path(log + ".1"), 0);
             ASSERT_TRUE(zelktest::writeFile(log, ""));
         },
         false},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.what);
        const std::string log = path("confirm-after-rotation-" + std::to_string(k) + ".log");
        ZelkLogger logger{TStr(zelklog::platform::nativeLogPath(log).c_str())};
        logger.startLogging();
        logger.log(ZelkDebugLog(Zelk::ZelkOrva, TStr("a record before")));
        zelklog::ObservedRecord<ZelkErrorBase> record(static_cast<Zelk::VendorID>(1), 12, TStr("f.sh"), 3,
                                                      TStr("1.0"), TStr("mine"));
        logger.log(record);
        ASSERT_TRUE(record.reached());
        c.between(log);
        CapturedErrors errors;
        const int status = zelklog::confirmLogged(logger, record, "error record");
        EXPECT_EQ(status, c.confirmed ? 0 : 1) << errors.text();
        if (!c.confirmed) {
            EXPECT_NE(errors.text().find("not written whole"), std::string::npos) << errors.text();
        }
    }
}

// zelklog error against rotations that come as soon as its record is in:
// every run confirms its record, and every record is in one of the files.
TEST_F(ToolTest, ErrorRecordIsConfirmedWhileTheLogIsRotated)
{
    // Names of their own: on Windows a log's mutex is named after its file
    // name alone, and other tests run beside.
    const std::string log = path("rotated-while-confirmed.log");
    constexpr int kRuns = 12;
    std::atomic<bool> done{false};
    std::atomic<int> rotations{0};
    // Rotates whenever a LOG is there, so at most once per record.
    std::thread rotator([&] {
        zelklog::RotationPlan plan;
        plan.log = log;
        plan.keep = kRuns + 1;
        while (!done) {
            if (!zelklog::platform::pathIdentity(log).exists) {
                std::this_thread::yield();
                continue;
            }
            std::string message, notes;
            if (zelklog::rotateLog(plan, message, notes) == 0) ++rotations;
        }
    });
    int confirmed = 0;
    for (int run = 0; run < kRuns; ++run) {
        const zelktest::ToolResult result = zelktest::runTool(errorArgs(log));
        EXPECT_EQ(result.exitCode, 0) << "run " << run << ": " << result.err;
        confirmed += result.exitCode == 0 ? 1 : 0;
    }
    done = true;
    rotator.join();
    EXPECT_EQ(confirmed, kRuns);
    EXPECT_GT(rotations.load(), 0);
    std::size_t mine = mineIn(log);
    for (int k = 1; k <= kRuns + 1; ++k) mine += mineIn(log + "." + std::to_string(k));
    EXPECT_EQ(mine, static_cast<std::size_t>(kRuns));
}

}  // namespace
