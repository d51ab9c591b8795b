#include <atomic>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <zelk/loggers.h>

#include "logger/table_fixture.h"
#include "support/child_process.h"
#include "support/env.h"
#include "support/platform.h"
#include "support/sample_table.h"
#include "support/tagged_records.h"
#include "support/temp_dir.h"

// Programs whose threads are still logging when the process ends: main
// returns or calls exit while four threads log through a shared logger or
// loggers of their own. The library's static objects and the at-exit
// clean-up go away under them; no run may crash, hang or tear a record.

namespace {

constexpr int kThreads = 4;
constexpr int kRecordsBeforeEnd = 3;  // each thread's, before main ends

enum class Source { Instance, Managed, Own };

ZelkLogger* sharedLogger(Source source)
{
    return source == Source::Instance ? ZelkLogger::instance() : ZelkLogger::instance_m();
}

// Logs tagged records until the process ends. Even-numbered writers ask for
// the shared logger again before every record (so some ask after the
// teardown), odd ones keep the pointer they got first.
void logUntilTheEnd(Source source, const std::string& path, int writer, std::atomic<int>& started)
{
    std::unique_ptr<ZelkLogger> own;
    ZelkLogger* kept = nullptr;
    if (source == Source::Own) {
        own = std::make_unique<ZelkLogger>(TStr(path.c_str()));
        own->startLogging();
        kept = own.get();
    } else {
        kept = sharedLogger(source);
    }
    for (int s = 0;; ++s) {
        ZelkLogger* logger = (source != Source::Own && writer % 2 == 0) ? sharedLogger(source) : kept;
        logger->log(zelktest::taggedRecord(writer, s));
        if (s + 1 == kRecordsBeforeEnd) started.fetch_add(1);
    }
}

}  // namespace

// args: source (instance, managed, own), end (return, exit), log path.
ZELK_CHILD_ROLE(endWhileThreadsLog)
{
    const std::string& name = args.at(0);
    const Source source = name == "instance" ? Source::Instance : name == "managed" ? Source::Managed : Source::Own;
    const std::string& path = args.at(2);
    if (source != Source::Own) {
        ZelkLogger* logger = sharedLogger(source);
        logger->setLogFileName(TStr(path.c_str()));
        logger->startLogging();
    }
    static std::atomic<int> started{0};  // outlives main: the threads go on
    for (int w = 0; w < kThreads; ++w) {
        std::thread(logUntilTheEnd, source, path, w, std::ref(started)).detach();
    }
    while (started.load() < kThreads) std::this_thread::yield();
    if (args.at(1) == "exit") std::exit(0);
    return 0;
}

namespace {

struct EndCase {
    const char* source;
    const char* end;
};

std::ostream& operator<<(std::ostream& out, const EndCase& c) { return out << c.source << ", " << c.end; }

class LoggerExitTest : public zelktest::TableFixture<::testing::TestWithParam<EndCase>> {};

// The process ends cleanly, and every record in the log is whole: each
// writer's records in order from its first, at most one record cut short at
// its end, and only where the system stops threads inside a record.
TEST_P(LoggerExitTest, ThreadsStillLoggingAtTheEndNeverCrashOrTearARecord)
{
    const std::string path = mDir.file("exit.log");
    zelktest::ChildProcess child;
    ASSERT_TRUE(child.start("endWhileThreadsLog", {GetParam().source, GetParam().end, path}));
    const auto status = child.wait(120000);
    ASSERT_TRUE(status.has_value()) << "still running after two minutes";
    EXPECT_EQ(*status, 0);

    const std::string bytes = zelktest::readFile(path);
    const zelktest::LogCheck check =
        zelktest::checkLogText(bytes, zelktest::RecordSize::Short, zelktest::Headers::Shared);
    EXPECT_TRUE(check.problems.empty()) << check.problems.front();
    for (int w = 0; w < kThreads; ++w) {
        const auto problems = zelktest::sequenceProblems(check, w, 1 << 30, false);
        EXPECT_TRUE(problems.empty()) << problems.front();
        const auto found = check.sequences.find(w);
        ASSERT_NE(found, check.sequences.end()) << "writer " << w << " logged nothing";
        EXPECT_GE(found->second.size(), static_cast<std::size_t>(kRecordsBeforeEnd));
    }
    if (zelktest::exitStopsOtherThreadsFirst()) {
        EXPECT_LE(check.partials.size(), static_cast<std::size_t>(kThreads));
    } else {
        EXPECT_TRUE(check.partials.empty()) << "a record cut at line " << check.partials.front().firstLine;
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, LoggerExitTest,
                         ::testing::Values(EndCase{"instance", "return"}, EndCase{"instance", "exit"},
                                           EndCase{"managed", "return"}, EndCase{"managed", "exit"},
                                           EndCase{"own", "return"}, EndCase{"own", "exit"}),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                             return std::string(info.param.source) + "_" + info.param.end;
                         });

}  // namespace
