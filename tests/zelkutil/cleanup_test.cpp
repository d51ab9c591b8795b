/*
 * Checks the cleanups that run when a process ends, which can only be seen from outside it. A test
 * starts a child in one of the roles below and passes it a file; the child registers Recorder
 * objects, each of which appends its tag to that file when cleaned up. The test must wait for the
 * child before it reads the file, as the last lines are written during exit. The echo role checks
 * the child process helper itself.
 */
#include <zelkutil/zelkutil.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

// Opens and closes the file for each line, so nothing stays in a buffer while the process is
// ending. A failed open is silent here and shows up as a missing line in the parent's comparison.
void appendLine(const std::string& file, const std::string& line)
{
    std::FILE* out = std::fopen(file.c_str(), "ab");
    if (out == nullptr) return;
    std::fputs((line + "\n").c_str(), out);
    std::fclose(out);
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// Writes its tag when cleaned up and then deletes itself: the manager must
// not touch it afterwards (AddressSanitizer would see that).
class Recorder : public CZelkUtilCleanup {
public:
    Recorder(std::string file, std::string tag, bool registerAnother = false)
        : mFile(std::move(file)),
          mTag(std::move(tag)),
          mRegisterAnother(registerAnother)
    {}

    void cleanup(void* data) override
    {
        // The manager must hand back the pointer given at registration; otherwise the changed tag
        // breaks the parent's comparison.
        appendLine(mFile, data == this ? mTag : mTag + " (wrong data)");
        if (mRegisterAnother) {
            // Registers while the cleanups are already running. The new object does not register
            // another, so the chain ends.
            auto* late = new Recorder(mFile, "late");
            CZelkUtilObjectManager::at_exit(late, late);
        }
        delete this;
    }

private:
    std::string mFile;
    std::string mTag;
    bool mRegisterAnother;
};

// The object must come from new and has no other owner, because cleanup() deletes it.
void registerRecorder(const std::string& file, const std::string& tag, bool registerAnother = false)
{
    auto* recorder = new Recorder(file, tag, registerAnother);
    CZelkUtilObjectManager::at_exit(recorder, recorder);
}

}  // namespace

ZELK_CHILD_ROLE(registerInOrder)
{
    registerRecorder(args.at(0), "a");
    registerRecorder(args.at(0), "b", true);
    registerRecorder(args.at(0), "c");
    // Written before main returns, so a cleanup run too early would stand above it.
    appendLine(args.at(0), "exiting");
    return 0;  // the cleanups run as the process ends
}

ZELK_CHILD_ROLE(registerFromThreads)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &args] {
            for (int i = 0; i < 25; ++i) registerRecorder(args.at(0), std::to_string(t) + "-" + std::to_string(i));
        });
    }
    // All threads must have registered before the role returns, and they use args by reference.
    for (std::thread& thread : threads) thread.join();
    return 0;
}

ZELK_CHILD_ROLE(echoArguments)
{
    // The brackets make an empty argument and blanks at the edges visible.
    for (const std::string& arg : args) zelktest::tellParent("[" + arg + "]");
    return static_cast<int>(args.size());
}

namespace {

TEST(ObjectManager, CleanupsRunOnceAtExitNewestFirst)
{
    zelktest::TempDir temp;
    const std::string file = temp.file("cleanups.txt");
    zelktest::ChildProcess child;
    ASSERT_TRUE(child.start("registerInOrder", {file}));
    EXPECT_EQ(child.wait(60000), 0);
    // A cleanup that registers again gets its new object cleaned up as well.
    EXPECT_EQ(lines(zelktest::readFile(file)), (std::vector<std::string>{"exiting", "c", "b", "late", "a"}));
}

TEST(ObjectManager, RegistrationsFromManyThreadsAllRunOnce)
{
    zelktest::TempDir temp;
    const std::string file = temp.file("cleanups.txt");
    zelktest::ChildProcess child;
    ASSERT_TRUE(child.start("registerFromThreads", {file}));
    EXPECT_EQ(child.wait(60000), 0);
    const std::vector<std::string> written = lines(zelktest::readFile(file));
    const std::set<std::string> distinct(written.begin(), written.end());
    // 8 threads times 25 objects make 200. A lost cleanup lowers both counts, a repeated one
    // raises only the first. The order is left open, since the threads interleave.
    EXPECT_EQ(written.size(), 200u);
    EXPECT_EQ(distinct.size(), 200u);
    EXPECT_EQ(distinct.count("7-24"), 1u);
}

TEST(ObjectManager, RefusesANullObject) { EXPECT_EQ(CZelkUtilObjectManager::at_exit(nullptr, nullptr), -1); }

// The helper that the process tests stand on: arguments arrive unchanged
// (blanks, quotes, backslashes, non-ASCII), lines and the exit code come back.
TEST(ChildProcessHelper, PassesArgumentsLinesAndExitCode)
{
    // The inner quote, the trailing backslash and the empty string are the hard cases when
    // arguments are joined into one command line.
    const std::vector<std::string> args = {"plain", "with blank", "quote\"d", "back\\slash\\", "", "\xC3\xA9t\xC3\xA9"};
    zelktest::ChildProcess child;
    ASSERT_TRUE(child.start("echoArguments", args));
    for (const std::string& arg : args) {
        std::string line;
        ASSERT_TRUE(child.readLine(line, 60000));
        EXPECT_EQ(line, "[" + arg + "]");
    }
    EXPECT_EQ(child.wait(60000), static_cast<int>(args.size()));
    std::string line;
    EXPECT_FALSE(child.readLine(line, 1000)) << "the pipe ends with the child";
}

}  // namespace
