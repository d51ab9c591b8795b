#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_lines.h"
#include "support/child_process.h"
#include "support/env.h"
#include "support/temp_dir.h"

using zelktest::readLines;

namespace {

// What tells the two optional loggers apart; every test runs for both.
struct DebugKind {
    using Logger = ZelkDebugLogger;
    static constexpr const char* kVariable = "ZELK_DEBUG_MODE";
    static constexpr const char* kFileName = "ZelkDebug.log";
    static bool enabled(const Logger& logger) { return logger.isDebugLogEnabled(); }
    static void recheck(Logger& logger) { logger.checkIfDebugLogIsEnabled(); }
    static void recomputePath(Logger& logger) { logger.initDebugLogFilePath(); }
    static const char* variableConstant() { return Logger::ZELK_DEBUG_MODE; }
};

struct PerfKind {
    using Logger = ZelkPerfLogger;
    static constexpr const char* kVariable = "ZELK_PERF_LOG";
    static constexpr const char* kFileName = "ZelkPerfLog.csv";
    static bool enabled(const Logger& logger) { return logger.isPerfLogEnabled(); }
    static void recheck(Logger& logger) { logger.checkIfPerfLogIsEnabled(); }
    static void recomputePath(Logger& logger) { logger.initPerfLogFilePath(); }
    static const char* variableConstant() { return Logger::ZELK_PERF_LOG; }
};

template <class Kind>
class OptionalLoggerTest : public ::testing::Test {
protected:
    using Logger = typename Kind::Logger;

    std::string logPath() const { return mDir.file(Kind::kFileName); }

    // Constructs, begins a section and logs one record; the lines written.
    std::vector<std::string> logOnce(Logger& logger)
    {
        logger.startLogging();
        logger.log(ZelkDebugLog(Zelk::Tavrin, TStr("cache rebuilt")));
        return readLines(logPath());
    }

    zelktest::TempDir mDir;
    zelktest::TempDir mTableDir;
    zelktest::ScopedEnv mUserData{"ZELK_USER_DATA_DIR", mDir.path()};
    zelktest::ScopedEnv mData{"ZELK_DATA_DIR", mTableDir.path()};
    zelktest::ScopedEnv mNoDebug{"ZELK_DEBUG_MODE", std::nullopt};
    zelktest::ScopedEnv mNoPerf{"ZELK_PERF_LOG", std::nullopt};
};

using Kinds = ::testing::Types<DebugKind, PerfKind>;
TYPED_TEST_SUITE(OptionalLoggerTest, Kinds);

// Present with any value switches on, absent stays off.
TYPED_TEST(OptionalLoggerTest, SwitchFollowsPresenceNotValue)
{
    EXPECT_STREQ(TypeParam::variableConstant(), TypeParam::kVariable);
    struct Case {
        std::optional<std::string> value;
        bool on;
    };
    std::vector<Case> cases = {{std::nullopt, false}, {"1", true}, {"0", true}, {"false", true}};
    // Where this process cannot see its own empty variable, the child-process
    // test below covers that case.
    if (zelktest::ownEnvironmentKeepsEmptyValues()) cases.push_back({"", true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(absent)"));
        zelktest::ScopedEnv variable(TypeParam::kVariable, c.value);
        std::filesystem::remove(std::filesystem::u8path(this->logPath()));
        typename TypeParam::Logger logger;
        EXPECT_EQ(TypeParam::enabled(logger), c.on);
        logger.startLogging();
        logger.log(static_cast<ZelkLoggable*>(nullptr));  // not even the file is opened
        EXPECT_FALSE(zelktest::fileExists(this->logPath()));
        const auto lines = this->logOnce(logger);
        EXPECT_EQ(lines.size(), c.on ? 1u : 0u);
        EXPECT_EQ(zelktest::fileExists(this->logPath()), c.on);
    }
}

// Read at construction; a later check can switch on, never off.
TYPED_TEST(OptionalLoggerTest, SwitchTurnsOnLaterNeverOff)
{
    typename TypeParam::Logger logger;
    {
        zelktest::ScopedEnv variable(TypeParam::kVariable, std::string("yes"));
        EXPECT_FALSE(TypeParam::enabled(logger));
        EXPECT_TRUE(this->logOnce(logger).empty());
        TypeParam::recheck(logger);
        EXPECT_TRUE(TypeParam::enabled(logger));
    }
    TypeParam::recheck(logger);  // the variable is gone again
    EXPECT_TRUE(TypeParam::enabled(logger));
    EXPECT_EQ(this->logOnce(logger).size(), 1u);
}

// Where the file is for each kind of user data location: behind one
// separator when the folder exists or could be made (with its parents),
// joined without one when it could not, and a record lands only where a file
// can be made. Nothing is written anywhere else.
TYPED_TEST(OptionalLoggerTest, PathTable)
{
    const std::string sep = zelktest::separator();
    const std::string root = this->mDir.path();
    const std::string name = TypeParam::kFileName;
    const std::string blocker = this->mDir.file("plainfile");
    ASSERT_TRUE(zelktest::writeFile(blocker, "not a directory"));
    struct Case {
        const char* what;
        std::string location;
        std::string path;
        bool lands;
    };
    const std::vector<Case> cases = {
        {"an existing folder", root, root + sep + name, true},
        {"ending in a separator", root + sep, root + sep + name, true},
        {"missing, made with its parents", root + sep + "a" + sep + "b", root + sep + "a" + sep + "b" + sep + name,
         true},
        {"a plain file: it exists", blocker, blocker + sep + name, false},
        {"cannot be made: no separator", blocker + sep + "data", blocker + sep + "data" + name, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::u8path(c.path), ignored);
        zelktest::ScopedEnv userData("ZELK_USER_DATA_DIR", c.location);
        zelktest::ScopedEnv variable(TypeParam::kVariable, std::string("1"));
        typename TypeParam::Logger logger;
        EXPECT_EQ(logger.getLogFileName(), TStr(c.path.c_str()));
        logger.startLogging();
        logger.log(ZelkDebugLog(Zelk::Tavrin, TStr("x")));
        EXPECT_EQ(readLines(c.path).size(), c.lands ? 1u : 0u);
    }

    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(root)))
        entries.push_back(entry.path().filename().string());
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> expected = {name, "a", "plainfile"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(zelktest::readFile(blocker), "not a directory");
}

// A later call recomputes the path and moves the logger to it.
TYPED_TEST(OptionalLoggerTest, RecomputedPath)
{
    typename TypeParam::Logger logger;
    zelktest::TempDir other;
    zelktest::ScopedEnv userData("ZELK_USER_DATA_DIR", other.path());
    TypeParam::recomputePath(logger);
    EXPECT_EQ(logger.getLogFileName(), TStr(other.file(TypeParam::kFileName).c_str()));
}

// The optional loggers never load the error-code table.
TYPED_TEST(OptionalLoggerTest, TableNotLoaded)
{
    zelktest::writeFile(this->mTableDir.file("ZelkErrorCodes.xml"), zelktest::coreErrorTableXml());
    ASSERT_EQ(ZelkLogger().errorTable().GetVendorName(1), TStr("Core"));
    typename TypeParam::Logger logger;
    for (int id : {0, 1, 2, 12}) EXPECT_TRUE(logger.errorTable().GetVendorName(id).isEmpty());
}

// Switched off, both forms return without touching the mutex: a log while
// another thread holds it returns at once instead of waiting it out.
TYPED_TEST(OptionalLoggerTest, SwitchedOffTouchesNoMutex)
{
    typename TypeParam::Logger logger;
    logger.startLogging();
    const std::string mutexName = std::string(TypeParam::kFileName) + ".Mutex";

    std::mutex m;
    std::condition_variable cv;
    bool held = false;
    bool done = false;
    std::thread holder([&] {
        ZelkMutex mutex;
        const bool ok = mutex.create(TStr(mutexName.c_str())) && mutex.wait(5000);
        std::unique_lock<std::mutex> lock(m);
        held = ok;
        cv.notify_all();
        cv.wait(lock, [&] { return done; });
        if (ok) mutex.release();
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return held; });
    }
    const auto start = std::chrono::steady_clock::now();
    const ZelkDebugLog record(Zelk::Tavrin, TStr("x"));
    logger.log(record);
    logger.log(const_cast<ZelkDebugLog*>(&record));
    logger.log(static_cast<ZelkLoggable*>(nullptr));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    {
        std::lock_guard<std::mutex> lock(m);
        done = true;
    }
    cv.notify_all();
    holder.join();

    // Waiting for the held mutex would take the ten-second time-out; half of
    // it leaves room for a loaded machine.
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    EXPECT_FALSE(zelktest::fileExists(this->logPath()));
}

}  // namespace

// Reports what freshly made optional loggers read from the environment.
ZELK_CHILD_ROLE(reportSwitches)
{
    const ZelkDebugLogger debug;
    const ZelkPerfLogger perf;
    zelktest::tellParent(std::string("debug=") + (debug.isDebugLogEnabled() ? "on" : "off") +
                         " perf=" + (perf.isPerfLogEnabled() ? "on" : "off"));
    return 0;
}

namespace {

// A variable present with an empty value, as a process inherits it, switches on.
TEST(OptionalLoggerSwitchTest, InheritedEmptyValueSwitchesOn)
{
    zelktest::TempDir dir;
    zelktest::ScopedEnv userData("ZELK_USER_DATA_DIR", dir.path());
    struct Case {
        std::optional<std::string> debug;
        std::optional<std::string> perf;
        const char* expected;
    };
    const Case cases[] = {
        {std::string(""), std::nullopt, "debug=on perf=off"},
        {std::nullopt, std::string(""), "debug=off perf=on"},
        {std::nullopt, std::nullopt, "debug=off perf=off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        zelktest::ScopedEnv debug("ZELK_DEBUG_MODE", c.debug);
        zelktest::ScopedEnv perf("ZELK_PERF_LOG", c.perf);
        zelktest::ChildProcess child;
        ASSERT_TRUE(child.start("reportSwitches"));
        std::string line;
        ASSERT_TRUE(child.readLine(line, 20000));
        EXPECT_EQ(line, c.expected);
        EXPECT_EQ(child.wait(20000), 0);
    }
}

// The debug logger writes the worked example's line into its file.
TEST(DebugLoggerTest, WorkedExampleThroughTheDebugLogger)
{
    zelktest::TempDir dir;
    zelktest::ScopedEnv userData("ZELK_USER_DATA_DIR", dir.path());
    zelktest::ScopedEnv variable("ZELK_DEBUG_MODE", std::string("1"));
    ZelkDebugLogger logger;
    logger.startLogging();
    logger.log(ZelkDebugLog(Zelk::Tavrin, TStr("cache rebuilt")));
    EXPECT_EQ(readLines(dir.file("ZelkDebug.log")),
              std::vector<std::string>{zelktest::header(logger) + " [Tavrin] cache rebuilt "});
}

}  // namespace
