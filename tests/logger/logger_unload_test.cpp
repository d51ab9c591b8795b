#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <zelk/loggers.h>

#include "logger/table_fixture.h"
#include "logger/loaded_library.h"
#include "support/child_process.h"
#include "support/env.h"
#include "support/platform.h"
#include "support/sample_table.h"
#include "support/tagged_records.h"
#include "support/temp_dir.h"

// A program loads a plug-in that brings the error-log library with it, and
// unloads the plug-in while its own threads still log through the logger the
// plug-in handed out. Nothing in this program links the error-log library:
// only its calls into the logger keep it in use.

namespace {

constexpr int kThreads = 4;
constexpr int kRecords = 300;

using SharedLoggerFunction = ZelkLogger* (*)(const char*);
using TaggedRecordFunction = ZelkErrorBase* (*)(int, int);

}  // namespace

// args: log path, plug-in path. Tells the parent whether the error-log
// library was still loaded after the unload, lets each thread log a few
// more records, and ends while they still log.
ZELK_CHILD_ROLE(unloadWhileThreadsLog)
{
    void* helper = zelktest::loadLibrary(args.at(1));
    if (helper == nullptr) return 3;
    auto sharedLogger = reinterpret_cast<SharedLoggerFunction>(zelktest::librarySymbol(helper, "zelktestSharedLogger"));
    auto taggedRecord = reinterpret_cast<TaggedRecordFunction>(zelktest::librarySymbol(helper, "zelktestTaggedRecord"));
    if (sharedLogger == nullptr || taggedRecord == nullptr) return 4;
    ZelkLogger* logger = sharedLogger(args.at(0).c_str());

    static std::atomic<int> logged[kThreads];  // trivially destroyed: the threads outlive main
    for (int w = 0; w < kThreads; ++w) {
        std::vector<ZelkErrorBase*> records;  // each thread's own copy, made before the unload
        for (int s = 0; s < kRecords; ++s) records.push_back(taggedRecord(w, s));
        std::thread([logger, w, records] {
            for (int s = 0; s < kRecords; ++s) {
                logger->log(records[s]);  // virtual calls: into the error-log library only
                delete records[s];
                logged[w].store(s + 1);
            }
        }).detach();
    }
    auto waitForEach = [](int count) {
        for (int w = 0; w < kThreads; ++w) {
            while (logged[w].load() < count) std::this_thread::yield();
        }
    };
    waitForEach(3);
    zelktest::unloadLibrary(helper);
    zelktest::tellParent(zelktest::errorLogLibraryLoaded() ? "kept" : "unloaded");
    waitForEach(6);
    return 0;
}

namespace {

class LoggerUnloadTest : public zelktest::TableFixture<> {};

// The library stays loaded while its code may run, the threads log on, the
// process ends cleanly, and every record is whole.
TEST_F(LoggerUnloadTest, UnloadingThePlugInWhileThreadsLogKeepsTheLibrary)
{
    const std::string path = mDir.file("unload.log");
    const std::string helper = zelktest::programFolder() + zelktest::separator() + ZELK_UNLOAD_HELPER_FILE;
    zelktest::ChildProcess child;
    ASSERT_TRUE(child.start("unloadWhileThreadsLog", {path, helper}));
    std::string line;
    ASSERT_TRUE(child.readLine(line, 60000)) << "no report";
    EXPECT_EQ(line, "kept");
    const auto status = child.wait(120000);
    ASSERT_TRUE(status.has_value()) << "still running after two minutes";
    EXPECT_EQ(*status, 0);

    const std::string bytes = zelktest::readFile(path);
    const zelktest::LogCheck check =
        zelktest::checkLogText(bytes, zelktest::RecordSize::Short, zelktest::Headers::Shared);
    EXPECT_TRUE(check.problems.empty()) << check.problems.front();
    for (int w = 0; w < kThreads; ++w) {
        const auto problems = zelktest::sequenceProblems(check, w, kRecords, false);
        EXPECT_TRUE(problems.empty()) << problems.front();
        EXPECT_GE(check.sequences.count(w) ? check.sequences.at(w).size() : 0u, 6u) << "writer " << w;
    }
    if (!zelktest::exitStopsOtherThreadsFirst()) {
        EXPECT_TRUE(check.partials.empty()) << "a record cut at line " << check.partials.front().firstLine;
    }
}

}  // namespace
