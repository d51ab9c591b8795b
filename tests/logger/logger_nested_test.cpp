#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <zelk/loggers.h>

#include "logger/table_fixture.h"
#include "support/child_process.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

// Records that a record's dump logs to other loggers: written after the
// outer record and whole, with no lock of one file waited for while the
// other's is held. Each case runs in a child process that the test waits for
// a bounded time, so that a deadlock fails the case instead of hanging it.

namespace {

// A debug-style record of two lines, "[ZelkOrva] <text> " and
// "[after] <text> ", that runs `inside` between them.
class NestingRecord : public ZelkDebugLog {
public:
    NestingRecord(const std::string& text, std::function<void()> inside)
        : ZelkDebugLog(Zelk::ZelkOrva, TStr(text)), mText(text), mInside(std::move(inside))
    {}
    void dumpTechSupport(ZelkLogger* logger) const override
    {
        ZelkDebugLog::dumpTechSupport(logger);
        mInside();
        logger->logFile().writeFieldText({{"[after]"}, {mText}}, " ");
    }

private:
    std::string mText;
    std::function<void()> mInside;
};

ZelkDebugLog plain(const std::string& text) { return ZelkDebugLog(Zelk::ZelkOrva, TStr(text)); }

// The lines of a log without their section headers: "[ZelkOrva] outer ".
std::vector<std::string> bodies(const std::string& path)
{
    std::vector<std::string> lines = zelktest::readLines(path);
    for (std::string& line : lines) line = line.substr(line.find(" [") + 1);
    return lines;
}

}  // namespace

// args: case, folder. Logs one outer record to <folder>/a.log whose dump
// logs as the case says.
ZELK_CHILD_ROLE(logNested)
{
    const std::string& kind = args.at(0);
    const std::string a = args.at(1) + "/a.log";
    const std::string other = args.at(1) + "/other.log";
    ZelkLogger outer(TStr(a.c_str()));
    outer.startLogging();
    ZelkLogger sameFile(TStr(a.c_str()));
    sameFile.startLogging();
    ZelkLogger another(TStr(other.c_str()));
    another.startLogging();
    ZelkLogger third(TStr((args.at(1) + "/third.log").c_str()));
    third.startLogging();

    std::function<void()> inside;
    if (kind == "another-file") {
        inside = [&] { another.log(plain("inner")); };
    } else if (kind == "same-file") {
        inside = [&] { sameFile.log(plain("inner")); };
    } else if (kind == "logger-made-in-dump") {
        inside = [&] {
            ZelkLogger local(TStr(a.c_str()));
            local.startLogging();
            local.log(plain("inner"));
        };
    } else if (kind == "same-logger") {
        inside = [&] { outer.log(plain("inner")); };
    } else if (kind == "twice") {
        inside = [&] {
            another.log(NestingRecord("middle", [&] {
                third.log(plain("innermost"));
                another.log(plain("again"));  // re-enters the logger being built: dropped
            }));
            sameFile.log(plain("inner"));
        };
    } else if (kind == "twice-same-file") {
        inside = [&] {
            sameFile.log(NestingRecord("middle", [&] {
                ZelkLogger local(TStr(a.c_str()));
                local.startLogging();
                local.log(plain("innermost"));
            }));
        };
    } else if (kind == "large") {
        inside = [&] { another.log(plain(std::string(256 * 1024, 'n'))); };
    } else {
        return 2;
    }
    outer.log(NestingRecord("outer", inside));
    // The loggers work on as before.
    another.log(plain("later"));
    outer.log(plain("later"));
    return 0;
}

namespace {

struct NestedCase {
    const char* kind;
    std::vector<std::string> a;      // what a.log holds, without headers
    std::vector<std::string> other;  // what other.log holds
    std::vector<std::string> third;
};

std::ostream& operator<<(std::ostream& out, const NestedCase& c) { return out << c.kind; }

class LoggerNestedTest : public zelktest::TableFixture<::testing::TestWithParam<NestedCase>> {};

// A nested record lands whole after the outer one, whichever logger and file
// it goes to; one logged through the outer record's own logger is dropped.
TEST_P(LoggerNestedTest, NestedRecordLandsWholeAfterTheOuterOne)
{
    const NestedCase& c = GetParam();
    zelktest::ChildProcess child;
    ASSERT_TRUE(child.start("logNested", {c.kind, mDir.path()}));
    const auto status = child.wait(60000);
    ASSERT_TRUE(status.has_value()) << "still running after a minute: deadlocked";
    ASSERT_EQ(*status, 0);
    EXPECT_EQ(bodies(mDir.file("a.log")), c.a);
    if (zelktest::fileExists(mDir.file("other.log"))) {
        EXPECT_EQ(bodies(mDir.file("other.log")), c.other);
    } else {
        EXPECT_TRUE(c.other.empty()) << "other.log is missing";
    }
    if (zelktest::fileExists(mDir.file("third.log"))) {
        EXPECT_EQ(bodies(mDir.file("third.log")), c.third);
    } else {
        EXPECT_TRUE(c.third.empty()) << "third.log is missing";
    }
}

const std::string kOuter = "[ZelkOrva] outer ";
const std::string kAfter = "[after] outer ";
const std::string kLater = "[ZelkOrva] later ";

INSTANTIATE_TEST_SUITE_P(
    Cases, LoggerNestedTest,
    ::testing::Values(
        NestedCase{"another-file", {kOuter, kAfter, kLater}, {"[ZelkOrva] inner ", kLater}, {}},
        NestedCase{"same-file", {kOuter, kAfter, "[ZelkOrva] inner ", kLater}, {kLater}, {}},
        NestedCase{"logger-made-in-dump", {kOuter, kAfter, "[ZelkOrva] inner ", kLater}, {kLater}, {}},
        NestedCase{"same-logger", {kOuter, kAfter, kLater}, {kLater}, {}},
        NestedCase{"twice",
                   {kOuter, kAfter, "[ZelkOrva] inner ", kLater},
                   {"[ZelkOrva] middle ", "[after] middle ", kLater},
                   {"[ZelkOrva] innermost "}},
        // Each after the record whose dump logged it.
        NestedCase{"twice-same-file",
                   {kOuter, kAfter, "[ZelkOrva] middle ", "[after] middle ", "[ZelkOrva] innermost ", kLater},
                   {kLater},
                   {}},
        NestedCase{"large",
                   {kOuter, kAfter, kLater},
                   {"[ZelkOrva] " + std::string(256 * 1024, 'n') + " ", kLater},
                   {}}),
    [](const ::testing::TestParamInfo<NestedCase>& info) {
        std::string name = info.param.kind;
        for (char& ch : name) ch = ch == '-' ? '_' : ch;
        return name;
    });

}  // namespace

// args: folder. Two threads, each logging a record whose dump logs to the
// other thread's logger while the other is inside its own dump: each waits
// for a logger that the other holds. One nested record is refused rather
// than both threads waiting for ever; the other lands.
ZELK_CHILD_ROLE(logCrosswise)
{
    ZelkLogger first(TStr((args.at(0) + "/first.log").c_str()));
    ZelkLogger second(TStr((args.at(0) + "/second.log").c_str()));
    first.startLogging();
    second.startLogging();
    std::atomic<int> inside{0};
    const auto bothInside = [&] {
        ++inside;
        while (inside.load() < 2) std::this_thread::yield();
    };
    std::thread one([&] {
        first.log(NestingRecord("outer", [&] {
            bothInside();
            second.log(plain("inner"));
        }));
    });
    std::thread two([&] {
        second.log(NestingRecord("outer", [&] {
            bothInside();
            first.log(plain("inner"));
        }));
    });
    one.join();
    two.join();
    return 0;
}

namespace {

class LoggerCrosswiseTest : public zelktest::TableFixture<> {};

TEST_F(LoggerCrosswiseTest, DumpsLoggingToEachOthersLoggerDoNotDeadlock)
{
    zelktest::ChildProcess child;
    ASSERT_TRUE(child.start("logCrosswise", {mDir.path()}));
    const auto status = child.wait(60000);
    ASSERT_TRUE(status.has_value()) << "still running after a minute: deadlocked";
    ASSERT_EQ(*status, 0);
    const std::vector<std::string> first = bodies(mDir.file("first.log"));
    const std::vector<std::string> second = bodies(mDir.file("second.log"));
    const std::vector<std::string> outerOnly{kOuter, kAfter};
    const std::vector<std::string> withInner{kOuter, kAfter, "[ZelkOrva] inner "};
    // Exactly one of the two nested records was refused.
    EXPECT_TRUE((first == outerOnly && second == withInner) || (first == withInner && second == outerOnly))
        << "first.log: " << first.size() << " lines, second.log: " << second.size();
}

}  // namespace
