#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zelk/loggers.h>

#include "logger/table_fixture.h"
#include "support/child_process.h"
#include "support/env.h"
#include "support/sample_table.h"
#include "support/tagged_records.h"
#include "support/temp_dir.h"

// Log calls interrupted from outside: a thread cancelled while it logs, and a
// signal handler that logs while the thread it interrupted is inside log.

namespace {

constexpr int kCancelRounds = 10;

struct LoggingThread {
    ZelkLogger* logger;
    int writer;
    std::atomic<int> logged{0};
};

void* logUntilCancelled(void* argument)
{
    auto* self = static_cast<LoggingThread*>(argument);
    for (int s = 0;; ++s) {
        self->logger->log(zelktest::taggedRecord(self->writer, s));
        self->logged.store(s + 1);
    }
    return nullptr;
}

// Whether a lock on the log file itself could be taken now, by another open
// of it: it cannot while a leaked descriptor still holds one.
bool fileLockFree(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

}  // namespace

// args: log path. Cancels logging threads, one after the other, at whatever
// point of their records they are; then reports whether the named mutex and
// the file are free, and logs one record of its own (writer kCancelRounds).
ZELK_CHILD_ROLE(cancelLoggingThreads)
{
    const std::string& path = args.at(0);
    ZelkLogger logger(TStr(path.c_str()));
    logger.startLogging();
    for (int round = 0; round < kCancelRounds; ++round) {
        LoggingThread thread{&logger, round};
        pthread_t id;
        if (::pthread_create(&id, nullptr, &logUntilCancelled, &thread) != 0) return 3;
        while (thread.logged.load() < 2) ::sched_yield();
        ::pthread_cancel(id);
        void* result = nullptr;
        ::pthread_join(id, &result);
        if (result != PTHREAD_CANCELED) return 4;
    }
    ZelkMutex named;
    const std::string name = path.substr(path.rfind('/') + 1) + ".Mutex";
    std::string mutexState = "none";
    if (named.create(TStr(name.c_str()))) {
        const bool taken = named.wait(0);
        if (taken) named.release();
        mutexState = taken ? "free" : "held";
    }
    zelktest::tellParent("mutex " + mutexState + ", file " + (fileLockFree(path) ? "free" : "held"));
    logger.log(zelktest::taggedRecord(kCancelRounds, 0));
    return 0;
}

namespace {

// What the SIGALRM handler logs through, and what main logs through.
enum class Route { SameLogger, InstanceWhileMainOwn, InstanceBoth };

ZelkLogger* gOwnLogger = nullptr;
Route gRoute = Route::SameLogger;
volatile std::sig_atomic_t gMainInsideLog = 0;
volatile std::sig_atomic_t gWritten = 0;  // handler records that must be in the log
volatile std::sig_atomic_t gNested = 0;   // handler records made while main was inside log
constexpr int kHandlerRecords = 4000;
std::vector<ZelkErrorBase>* gWrittenRecords = nullptr;  // writer 1
std::vector<ZelkErrorBase>* gNestedRecords = nullptr;   // writer 2

ZelkLogger* handlerLogger() { return gRoute == Route::SameLogger ? gOwnLogger : ZelkLogger::instance(); }
ZelkLogger* mainLogger() { return gRoute == Route::InstanceBoth ? ZelkLogger::instance() : gOwnLogger; }

// Records are made beforehand: the handler only logs.
volatile std::sig_atomic_t gErrnoChanged = 0;

void onAlarm(int)
{
    const int before = errno;
    const bool nested = gMainInsideLog != 0;
    std::vector<ZelkErrorBase>& records = nested ? *gNestedRecords : *gWrittenRecords;
    volatile std::sig_atomic_t& count = nested ? gNested : gWritten;
    if (count >= kHandlerRecords) return;
    handlerLogger()->log(records[static_cast<std::size_t>(count)]);
    count = count + 1;
    if (errno != before) gErrnoChanged = 1;
}

struct OtherWriter {
    int records;
    std::atomic<bool> done{false};
};

// Writer 3, on a thread of its own that never takes the signal, through the
// logger the handler uses.
void* logAsOtherThread(void* argument)
{
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ::pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    auto* self = static_cast<OtherWriter*>(argument);
    for (int s = 0; s < self->records; ++s) handlerLogger()->log(zelktest::taggedRecord(3, s));
    self->done.store(true);
    return nullptr;
}

void setAlarmEveryMillisecond(bool on)
{
    itimerval timer{};
    if (on) timer.it_interval.tv_usec = timer.it_value.tv_usec = 1000;
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

}  // namespace

// args: route (same, instance, both), log path. Main logs while SIGALRM
// fires every millisecond, until the handler has logged both outside and
// inside main's records; tells the parent "<main records> <written> <nested>",
// followed by " errno-changed" when a log call in the handler changed errno.
ZELK_CHILD_ROLE(logFromSignalHandler)
{
    const std::string& route = args.at(0);
    gRoute = route == "same"       ? Route::SameLogger
             : route == "instance" ? Route::InstanceWhileMainOwn
                                   : Route::InstanceBoth;
    const std::string& path = args.at(1);
    ZelkLogger own(TStr(path.c_str()));
    own.startLogging();
    gOwnLogger = &own;
    ZelkLogger::instance()->setLogFileName(TStr(path.c_str()));
    ZelkLogger::instance()->startLogging();

    std::vector<ZelkErrorBase> written, nested, mine;
    for (int s = 0; s < kHandlerRecords; ++s) {
        written.push_back(zelktest::taggedRecord(1, s));
        nested.push_back(zelktest::taggedRecord(2, s));
        mine.push_back(zelktest::taggedRecord(0, s));
    }
    gWrittenRecords = &written;
    gNestedRecords = &nested;

    OtherWriter other{300};
    pthread_t otherId;
    // The thread starts with SIGALRM blocked: were it to take an alarm before
    // it blocks the signal itself, two handlers would log the same record.
    sigset_t alarmOnly, before;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    ::pthread_sigmask(SIG_BLOCK, &alarmOnly, &before);
    const int created = ::pthread_create(&otherId, nullptr, &logAsOtherThread, &other);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (created != 0) return 3;

    struct sigaction action {};
    action.sa_handler = &onAlarm;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);  // no SA_RESTART: calls see EINTR
    setAlarmEveryMillisecond(true);
    int s = 0;
    constexpr int kEnough = 20;
    while (s < kHandlerRecords && (s < 300 || gWritten < kEnough || gNested < kEnough || !other.done.load())) {
        gMainInsideLog = 1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        mainLogger()->log(mine[static_cast<std::size_t>(s)]);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        gMainInsideLog = 0;
        ++s;
        for (volatile int spin = 0; spin < 20000; spin = spin + 1) {}
    }
    setAlarmEveryMillisecond(false);
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ::pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    ::pthread_join(otherId, nullptr);
    zelktest::tellParent(std::to_string(s) + " " + std::to_string(gWritten) + " " + std::to_string(gNested) +
                         (gErrnoChanged ? " errno-changed" : ""));
    return 0;
}

namespace {

class LoggerInterruptTest : public zelktest::TableFixture<> {};

zelktest::LogCheck checkSharedLog(const std::string& path)
{
    return zelktest::checkLogText(zelktest::readFile(path), zelktest::RecordSize::Short, zelktest::Headers::Shared);
}

// Cancelled threads leave whole records (or none), free locks and a process
// that goes on logging. Also with the named mutex unusable, where the lock is
// the one on the log file itself.
TEST_F(LoggerInterruptTest, CancelledThreadsLeaveWholeRecordsAndFreeLocks)
{
#if defined(__SANITIZE_ADDRESS__)
    // GCC 12's AddressSanitizer fails its own check while a cancelled thread
    // unwinds (in its sigaltstack interceptor), in the test's thread too.
    GTEST_SKIP() << "AddressSanitizer cannot follow a cancelled thread's unwinding";
#endif
    for (const bool namedMutex : {true, false}) {
        SCOPED_TRACE(namedMutex ? "named mutex" : "lock on the file");
        zelktest::TempDir dir;
        zelktest::ScopedEnv lockDir("ZELK_LOCK_DIR", namedMutex ? dir.path() : dir.file("no-such-folder"));
        const std::string path = dir.file("cancel.log");
        zelktest::ChildProcess child;
        ASSERT_TRUE(child.start("cancelLoggingThreads", {path}));
        std::string line;
        ASSERT_TRUE(child.readLine(line, 60000)) << "no report";
        EXPECT_EQ(line, namedMutex ? "mutex free, file free" : "mutex none, file free");
        const auto status = child.wait(60000);
        ASSERT_TRUE(status.has_value()) << "still running";
        EXPECT_EQ(*status, 0);

        const zelktest::LogCheck check = checkSharedLog(path);
        EXPECT_TRUE(check.problems.empty()) << check.problems.front();
        EXPECT_TRUE(check.partials.empty()) << "a record cut at line " << check.partials.front().firstLine;
        for (int w = 0; w < kCancelRounds; ++w) {
            const auto problems = zelktest::sequenceProblems(check, w, 1 << 30, false);
            EXPECT_TRUE(problems.empty()) << problems.front();
            EXPECT_GE(check.sequences.count(w) ? check.sequences.at(w).size() : 0u, 2u) << "writer " << w;
        }
        EXPECT_TRUE(zelktest::sequenceProblems(check, kCancelRounds, 1, true).empty()) << "the last record";
    }
}

struct RouteCase {
    const char* route;
};

std::ostream& operator<<(std::ostream& out, const RouteCase& c) { return out << c.route; }

class SignalHandlerTest : public LoggerInterruptTest, public ::testing::WithParamInterface<RouteCase> {};

// The handler's records made while main is outside log are all there and
// whole; those made inside main's records are dropped (one may slip in
// before main's call has begun, whole); main's and the other thread's
// records are all there; nothing hangs (the parent waits two minutes).
TEST_P(SignalHandlerTest, HandlerRecordsNeverHangOrTearTheInterruptedOne)
{
    const std::string path = mDir.file("signal.log");
#if defined(__SANITIZE_THREAD__)
    // log allocates, as the README says, and ThreadSanitizer reports each
    // allocation in a handler; the races it looks for are still reported.
    const char* options = std::getenv("TSAN_OPTIONS");
    zelktest::ScopedEnv tsan("TSAN_OPTIONS", std::string(options ? options : "") + " report_signal_unsafe=0");
#endif
    zelktest::ChildProcess child;
    ASSERT_TRUE(child.start("logFromSignalHandler", {GetParam().route, path}));
    std::string line;
    ASSERT_TRUE(child.readLine(line, 120000)) << "hung, or died";
    const auto status = child.wait(60000);
    ASSERT_TRUE(status.has_value()) << "still running";
    ASSERT_EQ(*status, 0);
    int mainRecords = 0, written = 0, nested = 0;
    std::string errnoNote;
    std::istringstream(line) >> mainRecords >> written >> nested >> errnoNote;
    ASSERT_GT(nested, 0) << line;
    EXPECT_EQ(errnoNote, "") << "log changed errno under the handler";

    const zelktest::LogCheck check = checkSharedLog(path);
    EXPECT_TRUE(check.problems.empty()) << check.problems.front();
    EXPECT_TRUE(check.partials.empty()) << "a record cut at line " << check.partials.front().firstLine;
    auto expectAll = [&](int writer, int count) {
        const auto problems = zelktest::sequenceProblems(check, writer, count, true);
        EXPECT_TRUE(problems.empty()) << problems.front();
    };
    expectAll(0, mainRecords);
    expectAll(1, written);
    expectAll(3, 300);
    const std::size_t nestedFound = check.sequences.count(2) ? check.sequences.at(2).size() : 0;
    EXPECT_LT(nestedFound, static_cast<std::size_t>(nested)) << "no nested record was dropped";
}

INSTANTIATE_TEST_SUITE_P(Routes, SignalHandlerTest,
                         ::testing::Values(RouteCase{"same"}, RouteCase{"instance"}, RouteCase{"both"}),
                         [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.route); });

}  // namespace
