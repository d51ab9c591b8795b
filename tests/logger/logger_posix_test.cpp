// What only a POSIX system can do to a logger: a FIFO as log path, a fork in
// the middle of a record, file names that are not UTF-8, files planted by
// other users, users without a home folder, and running out of descriptors.

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "logger/table_fixture.h"
#include "support/tagged_records.h"
#include "support/log_lines.h"
#include "support/child_process.h"
#include "support/env.h"
#include "support/temp_dir.h"
#include "logger/logging_roles.h"

namespace {

// Logs one record to the path given and says so: a log() that blocks never says it.
ZELK_CHILD_ROLE(logOnce)
{
    ZelkLogger logger(TStr(args.at(0).c_str()));
    logger.startLogging();
    logger.log(ZelkDebugLog(Zelk::Tavrin, TStr("into a FIFO")));
    zelktest::tellParent("returned");
    return 0;
}

class LoggerPosixTest : public zelktest::TableFixture<> {};

// Files whose open could wait or that are no files at all are refused at
// once; character devices that never block keep working.
TEST_F(LoggerPosixTest, OpeningNeverBlocks)
{
    const std::string fifo = mDir.file("pipe.log");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    const std::string socketPath = mDir.file("socket.log");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(sock, 1), 0);

    for (const std::string& path : {fifo, socketPath}) {
        SCOPED_TRACE(path);
        // In a child, so that a regression fails here instead of hanging the
        // suite. The bound is generous: a record takes microseconds, but a
        // loaded machine can stall a process start for seconds.
        zelktest::ChildProcess child;
        ASSERT_TRUE(child.start("logOnce", {path}));
        std::string line;
        EXPECT_TRUE(child.readLine(line, 60000)) << "log() did not return";
        EXPECT_EQ(line, "returned");
        EXPECT_EQ(child.wait(60000), 0);
        // The named mutex was released with the dropped record.
        ZelkMutex mutex;
        ASSERT_TRUE(mutex.create(TStr((std::filesystem::path(path).filename().string() + ".Mutex").c_str())));
        EXPECT_TRUE(mutex.wait(0));
        mutex.release();
    }
    ::close(sock);

    ZelkDelimitedFile device(TStr("/dev/null"));
    device.updateCurrentSection(false);
    EXPECT_TRUE(device.write(TStr("Reason"), TStr("into the void")));
}

// A thread forks while another is in the middle of records: children that
// end with exit() write nothing of their parent's half-built record. Short
// records sit whole in the writer's buffer until close, so most forks find
// one there. The writer stops at kMostRecords, so that the log stays small
// however long the forks take on a slow or loaded machine.
TEST_F(LoggerPosixTest, ForkedChildNeverWritesItsParentsRecord)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's exit work in a forked child of a threaded process waits
    // for locks that the parent's other threads held at the fork.
    GTEST_SKIP() << "children of threaded processes cannot exit under a sanitizer";
#endif
    const std::string log = mDir.file("fork.log");
    ZelkLogger logger(TStr(log.c_str()));
    logger.startLogging();
    constexpr int kMostRecords = 100000;  // about 30 MB
    std::atomic<bool> forking{true};
    int written = 0;
    std::thread writer([&] {
        while ((forking.load() && written < kMostRecords) || written < 20) {
            logger.log(zelktest::taggedRecord(0, written++));
        }
    });
    for (int i = 0; i < 300; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) std::exit(0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status));
    }
    forking = false;
    writer.join();
    const auto problems =
        zelktest::taggedRecordProblems(zelktest::readFile(log), zelktest::RecordSize::Short, 1, written);
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
}

// A prefork server: one thread logs through two loggers while the main
// thread forks children that log one record each through both of them at
// once. A fork can catch the thread inside a record, holding a logger's lock
// or its file; the child must find both free. A child that hangs is killed
// after a bound far past any record and fails the test.
TEST_F(LoggerPosixTest, ForkedChildrenLogThroughInheritedLoggers)
{
#if defined(__SANITIZE_ADDRESS__)
    // GCC 12's AddressSanitizer does not hold its allocator's locks across
    // fork: a child forked while the writer thread allocates waits for ever
    // in its own first allocation (seen in __sanitizer::Mutex::Lock).
    GTEST_SKIP() << "AddressSanitizer's allocator is not fork-safe";
#endif
    constexpr int kChildren = 50;
    const std::string logs[2] = {mDir.file("shared.log"), mDir.file("second.log")};
    ZelkLogger first(TStr(logs[0].c_str()));
    ZelkLogger second(TStr(logs[1].c_str()));
    first.startLogging();
    second.startLogging();
    ZelkLogger* const loggers[2] = {&first, &second};
    // Built before the writer starts: a fork may catch it inside the test's
    // own helpers (a static being made), which no library can undo.
    std::vector<ZelkErrorBase> childRecords;
    for (int i = 0; i < kChildren; ++i) childRecords.push_back(zelktest::taggedRecord(1 + i, 0));
    std::atomic<bool> forking{true};
    int written = 0;
    std::thread writer([&] {
        while (forking.load() || written < 20) {
            for (ZelkLogger* logger : loggers) logger->log(zelktest::taggedRecord(0, written));
            ++written;
        }
    });
    std::vector<pid_t> children;
    for (int i = 0; i < kChildren; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            for (ZelkLogger* logger : loggers) logger->log(childRecords[static_cast<std::size_t>(i)]);
            // Ends without any exit processing: what the parent's writer
            // thread had allocated is not this child's to free, and a leak
            // checker running the test would count it against the child.
            ::kill(::getpid(), SIGKILL);
        }
        if (child < 0) break;
        children.push_back(child);
    }
    forking = false;
    writer.join();
    ASSERT_EQ(children.size(), static_cast<std::size_t>(kChildren));

    int hung = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (pid_t child : children) {
        int status = 0;
        pid_t ended = 0;
        while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (ended == 0) {
            ++hung;
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            continue;
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "a child crashed: status " << status;
    }
    EXPECT_EQ(hung, 0) << hung << " of " << kChildren << " children did not finish their records";

    for (const std::string& log : logs) {
        SCOPED_TRACE(log);
        // The children carry their parent's section header.
        const zelktest::LogCheck check =
            zelktest::checkLogText(zelktest::readFile(log), zelktest::RecordSize::Short, zelktest::Headers::Shared);
        EXPECT_TRUE(check.problems.empty()) << check.problems.front();
        EXPECT_TRUE(check.partials.empty());
        EXPECT_TRUE(zelktest::sequenceProblems(check, 0, written, true).empty());
        for (int i = 0; i < kChildren; ++i) {
            EXPECT_TRUE(zelktest::sequenceProblems(check, 1 + i, 1, true).empty()) << "child " << i;
        }
    }
}

// Someone who may only read the log holds it the usual way, with flock on a
// read-only descriptor, for longer than any time-out: the writers' lock
// does not meet it, so records from threads sharing a logger and from a
// logger of their own go out at once (before: ten seconds each, one after
// the other). The bound is half the time-out, far above a record.
TEST_F(LoggerPosixTest, ReadersFlockCostsWritersNothing)
{
    const std::string log = mDir.file("read.log");
    ZelkLogger shared(TStr(log.c_str()));
    ZelkLogger own(TStr(log.c_str()));
    shared.startLogging();
    own.startLogging();
    shared.log(zelktest::taggedRecord(0, 0));
    const int reader = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::flock(reader, LOCK_EX | LOCK_NB), 0);

    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < 5; ++t) {
        threads.emplace_back([&, t] { (t < 4 ? shared : own).log(zelktest::taggedRecord(1 + t, 0)); });
    }
    for (std::thread& thread : threads) thread.join();
    const auto took = std::chrono::steady_clock::now() - start;
    ::close(reader);

    EXPECT_LT(took, std::chrono::seconds(5));
    const zelktest::LogCheck check =
        zelktest::checkLogText(zelktest::readFile(log), zelktest::RecordSize::Short, zelktest::Headers::Shared);
    EXPECT_TRUE(check.problems.empty());
    for (int writer = 0; writer < 6; ++writer) {
        EXPECT_TRUE(zelktest::sequenceProblems(check, writer, 1, true).empty()) << writer;
    }
}

// The daemon pattern: a process writes through a writer, forks, and the
// child carries on with the same writer and ends with exit(). Every line of
// both is in the file, once and in order: nothing was held back at the fork.
TEST_F(LoggerPosixTest, ForkedChildKeepsItsParentsLines)
{
    const std::string log = mDir.file("daemon.log");
    ZelkDelimitedFile file(TStr(log.c_str()));
    file.updateCurrentSection(false);
    ASSERT_TRUE(file.write(TStr("who"), TStr("parent 1")));
    ASSERT_TRUE(file.write(TStr("who"), TStr("parent 2")));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool written = file.write(TStr("who"), TStr("child 1")) && file.write(TStr("who"), TStr("child 2"));
        std::exit(written ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    file.close();
    const std::string head = std::string(file.getCurrentSection(TStr(" ")).utf8()) + "\twho=";
    EXPECT_EQ(zelktest::readLines(log),
              (std::vector<std::string>{head + "parent 1", head + "parent 2", head + "child 1", head + "child 2"}));
}

// A name that is not UTF-8 cannot be handed to the system exactly: its
// record is dropped, and no file with a repaired name appears instead.
TEST_F(LoggerPosixTest, PathThatIsNotUtf8IsRefused)
{
    for (const char* name : {"na\xffme.log", "na\xfeme.log"}) {
        ZelkLogger logger(TStr(mDir.file(name).c_str()));
        logger.startLogging();
        logger.log(ZelkDebugLog(Zelk::Tavrin, TStr("lost")));
    }
    EXPECT_TRUE(std::filesystem::is_empty(mDir.path()));
}

}  // namespace

namespace {

// The logger keeps the mutex name it derived from its file's path: a new
// path must still give its own name (the lock file shows which one).
TEST_F(LoggerPosixTest, MutexNameFollowsTheLogFile)
{
    zelktest::TempDir lockDir;
    zelktest::ScopedEnv lockSetting("ZELK_LOCK_DIR", lockDir.path());
    ZelkLogger logger(TStr(mDir.file("first.log").c_str()));
    logger.startLogging();
    const ZelkDebugLog record(Zelk::Tavrin, TStr("m"));
    struct stat info {};
    logger.log(record);
    EXPECT_EQ(::lstat(lockDir.file("zelk-first.log.Mutex").c_str(), &info), 0);
    logger.setLogFileName(TStr(mDir.file("second.log").c_str()));
    logger.log(record);
    EXPECT_EQ(::lstat(lockDir.file("zelk-second.log.Mutex").c_str(), &info), 0);
    ASSERT_EQ(::unlink(lockDir.file("zelk-first.log.Mutex").c_str()), 0);
    logger.setLogFileName(TStr(mDir.file("first.log").c_str()));
    logger.log(record);
    EXPECT_EQ(::lstat(lockDir.file("zelk-first.log.Mutex").c_str(), &info), 0);
    EXPECT_EQ(zelktest::readLines(mDir.file("first.log")).size(), 2u);
    EXPECT_EQ(zelktest::readLines(mDir.file("second.log")).size(), 1u);
}

}  // namespace

namespace {

// A kernel setting for the time of a test, put back afterwards; unset when
// it cannot be written (not root, or a read-only /proc/sys).
class ScopedSysctl {
public:
    ScopedSysctl(std::string path, const std::string& value) : mPath(std::move(path))
    {
        mSaved = zelktest::readFile(mPath);
        mSet = !mSaved.empty() && zelktest::writeFile(mPath, value) && zelktest::readFile(mPath) == value + "\n";
    }
    ~ScopedSysctl()
    {
        if (!mSaved.empty()) zelktest::writeFile(mPath, mSaved);
    }
    bool isSet() const { return mSet; }

private:
    std::string mPath;
    std::string mSaved;
    bool mSet = false;
};

constexpr uid_t kNobody = 65534;

}  // namespace

// A cleaner empties the lock folder again and again while processes log:
// the lock on the log file still keeps every record whole.
TEST_F(LoggerPosixTest, LockFolderEmptiedWhileProcessesLog)
{
    zelktest::TempDir lockDir;
    zelktest::ScopedEnv locks("ZELK_LOCK_DIR", lockDir.path());
    const std::string path = mDir.file("cleaned.log");
    constexpr int kChildren = 4;
    constexpr int kRecords = 15;
    std::vector<std::unique_ptr<zelktest::ChildProcess>> children;
    ASSERT_TRUE(zelktest::startTaggedWriters(children, std::vector<std::string>(kChildren, path), kRecords));
    std::atomic<bool> done{false};
    int sweeps = 0;
    std::thread cleaner([&] {
        while (!done.load()) {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(lockDir.path(), error)) {
                std::filesystem::remove(entry.path(), error);
            }
            ++sweeps;
            std::this_thread::yield();
        }
    });
    for (auto& child : children) ASSERT_TRUE(child->tell("go"));
    for (auto& child : children) EXPECT_EQ(child->wait(120000), 0);
    done.store(true);
    cleaner.join();
    zelktest::taggedRecord(0, 0);  // this process's computer name and OS text, for the check
    EXPECT_GT(sweeps, 0);
    const auto problems = zelktest::taggedRecordProblems(zelktest::readFile(path), zelktest::RecordSize::SpansWrites,
                                                         kChildren, kRecords);
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
}

// In a sticky folder that every user may write (as /tmp), with Debian's
// fs.protected_regular=2: a shared log of mode 0666 that another user owns
// takes root's records (the open passes no O_CREAT, which that setting
// refuses), but is never emptied on another's behalf. Needs root.
TEST_F(LoggerPosixTest, SharedLogOfAnotherUserInAStickyFolder)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to own a file as another user";
    ScopedSysctl regular("/proc/sys/fs/protected_regular", "2");
    if (!regular.isSet()) GTEST_SKIP() << "fs.protected_regular cannot be set here";
    const std::string sticky = mDir.file("shared");
    ASSERT_EQ(::mkdir(sticky.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    const std::string path = sticky + "/setup.log";
    ASSERT_TRUE(zelktest::writeFile(path, ""));
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);

    ZelkLogger logger(TStr(path.c_str()));
    logger.startLogging();
    logger.log(zelktest::taggedRecord(0, 0));
    EXPECT_EQ(zelktest::readLines(path).size(), 7u);
    logger.logFile().clearContents();
    EXPECT_EQ(zelktest::readLines(path).size(), 7u);
}

// A lock file in a folder every user may write, owned by another user and
// not writable by this one, held by its owner: anyone could have made it, so
// a writer does not wait for it, and says why. The record goes out at once
// (before: after the ten-second time-out). Needs root, to write as nobody.
TEST_F(LoggerPosixTest, ForeignLockFileIsNotWaitedFor)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to write as another user";
    ASSERT_EQ(::chmod(mDir.path().c_str(), 0755), 0);
    const std::string sticky = mDir.file("shared");
    ASSERT_EQ(::mkdir(sticky.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    const std::string log = sticky + "/foreign.log";
    ASSERT_TRUE(zelktest::writeFile(log, ""));
    ASSERT_EQ(::chmod(log.c_str(), 0666), 0);
    const std::string lockFile = sticky + "/zelk-foreign.log.Mutex";
    ASSERT_TRUE(zelktest::writeFile(lockFile, ""));
    ASSERT_EQ(::chmod(lockFile.c_str(), 0444), 0);
    const int held = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    zelktest::ScopedEnv lockDir("ZELK_LOCK_DIR", sticky);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(10);
        const TStr problem = ZelkUtil::namedMutexProblem(TStr("foreign.log.Mutex"));
        if (std::string(problem.utf8()).find("another user") == std::string::npos) ::_exit(11);
        ZelkLogger logger(TStr(log.c_str()));
        logger.startLogging();
        const auto start = std::chrono::steady_clock::now();
        logger.log(zelktest::taggedRecord(0, 0));
        ::_exit(std::chrono::steady_clock::now() - start < std::chrono::seconds(5) ? 0 : 12);
    }
    int status = 0;
    pid_t ended = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ::close(held);
    ASSERT_NE(ended, 0) << "the writer hung";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no user change, 11: no reason given, 12: waited";
    EXPECT_EQ(zelktest::readLines(log).size(), 7u);
}

// A symbolic link that another user planted in a sticky folder is not
// followed, also where fs.protected_symlinks is switched off: the record is
// dropped and the file it names is neither written nor emptied. Needs root.
TEST_F(LoggerPosixTest, PlantedLinkInAStickyFolderIsNotFollowed)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant a link as another user";
    ScopedSysctl links("/proc/sys/fs/protected_symlinks", "0");
    if (!links.isSet()) GTEST_SKIP() << "fs.protected_symlinks cannot be set here";
    const std::string sticky = mDir.file("shared");
    ASSERT_EQ(::mkdir(sticky.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    const std::string target = mDir.file("precious.txt");
    ASSERT_TRUE(zelktest::writeFile(target, "keep me\n"));
    const std::string planted = sticky + "/setup.log";
    ASSERT_EQ(::symlink(target.c_str(), planted.c_str()), 0);
    ASSERT_EQ(::lchown(planted.c_str(), kNobody, kNobody), 0);

    ZelkLogger logger(TStr(planted.c_str()));
    logger.startLogging();
    logger.log(zelktest::taggedRecord(0, 0));
    EXPECT_FALSE(logger.logFile().write(TStr("k"), TStr("v")));
    logger.logFile().clearContents();
    EXPECT_EQ(zelktest::readFile(target), "keep me\n");

    // A link of one's own there is followed as anywhere else.
    ASSERT_EQ(::lchown(planted.c_str(), 0, 0), 0);
    logger.log(zelktest::taggedRecord(0, 1));
    EXPECT_EQ(zelktest::readLines(target).size(), 8u);
}

namespace {

// A user id that the user database does not know, or 0 when none is free
// among those tried: such a user has no home folder, so no user data folder.
uid_t unknownUserId()
{
    for (uid_t uid = 3999999; uid > 3999000; --uid) {
        if (::getpwuid(uid) == nullptr) return uid;
    }
    return 0;
}

// args: a folder to work in, a user id. Becomes that user, in that folder,
// and logs one debug and one performance record; tells the paths it used.
ZELK_CHILD_ROLE(logWithoutUserFolder)
{
    const auto uid = static_cast<uid_t>(std::stoul(args.at(1)));
    if (::chdir(args.at(0).c_str()) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) return 2;
    ZelkDebugLogger debug;
    ZelkPerfLogger perf;
    debug.startLogging();
    perf.startLogging();
    debug.log(ZelkDebugLog(Zelk::Tavrin, TStr("here")));
    ZelkPerfLogData figures;
    figures.data1 = TStr("here");
    perf.log(ZelkPerfLog(Zelk::Tavrin, figures));
    zelktest::tellParent(debug.getLogFileName().toStdString() + " " + perf.getLogFileName().toStdString());
    return 0;
}

// args: a file for standard error, a log path. With no descriptor left, a
// logger is made and logs (the table, the lock file and the log cannot be
// opened); with descriptors back, it logs again.
ZELK_CHILD_ROLE(logWithoutDescriptors)
{
    if (std::freopen(args.at(0).c_str(), "w", stderr) == nullptr) return 2;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 256);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
    std::vector<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
    if (errno != EMFILE) return 3;
    {
        ZelkLogger logger(TStr(args.at(1).c_str()));
        logger.startLogging();
        logger.log(ZelkDebugLog(Zelk::Tavrin, TStr("no descriptors")));
        for (int fd : taken) ::close(fd);
        logger.log(ZelkDebugLog(Zelk::Tavrin, TStr("descriptors back")));
    }
    std::fflush(stderr);
    return 0;
}

// Without a user data folder the two logs are files of the current folder,
// under their bare names. Needs root, to be a user without a home folder.
TEST_F(LoggerPosixTest, NoUserDataFolderLogsInTheCurrentFolder)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become a user without a home folder";
    const uid_t uid = unknownUserId();
    if (uid == 0) GTEST_SKIP() << "no unknown user id found";
    ASSERT_EQ(::chmod(mDir.path().c_str(), 0711), 0);  // the user passes through to its folders
    const std::string folder = mDir.file("current");
    const std::string lockDir = mDir.file("locks");  // no lock file of that user in the system's folder
    for (const std::string& made : {folder, lockDir}) {
        ASSERT_EQ(::mkdir(made.c_str(), 0700), 0);
        ASSERT_EQ(::chown(made.c_str(), uid, uid), 0);
    }
    zelktest::ScopedEnv locks("ZELK_LOCK_DIR", lockDir);
    zelktest::ScopedEnv noChoice("ZELK_USER_DATA_DIR", std::nullopt);
    zelktest::ScopedEnv noState("XDG_STATE_HOME", std::nullopt);
    zelktest::ScopedEnv noHome("HOME", std::nullopt);
    zelktest::ScopedEnv debugOn("ZELK_DEBUG_MODE", std::string("1"));
    zelktest::ScopedEnv perfOn("ZELK_PERF_LOG", std::string("1"));
    zelktest::ChildProcess child;
    ASSERT_TRUE(child.start("logWithoutUserFolder", {folder, std::to_string(uid)}));
    std::string paths;
    EXPECT_TRUE(child.readLine(paths, 60000));
    EXPECT_EQ(child.wait(60000), 0);
    EXPECT_EQ(paths, "ZelkDebug.log ZelkPerfLog.csv");
    EXPECT_EQ(zelktest::readLines(folder + "/ZelkDebug.log").size(), 1u);
    EXPECT_EQ(zelktest::readLines(folder + "/ZelkPerfLog.csv").size(), 1u);
}

// A user data location that cannot be made although its folder takes files
// (here a dangling symbolic link): the file name is joined to it without a
// separator, and the records land beside it under that longer name.
TEST_F(LoggerPosixTest, UserDataLocationThatCannotBeMadeGetsNoSeparator)
{
    const std::string location = mDir.file("state");
    ASSERT_EQ(::symlink(mDir.file("gone/state").c_str(), location.c_str()), 0);
    zelktest::ScopedEnv userData("ZELK_USER_DATA_DIR", location);
    zelktest::ScopedEnv debugOn("ZELK_DEBUG_MODE", std::string("1"));
    ZelkDebugLogger debug;
    EXPECT_EQ(debug.getLogFileName(), TStr((location + "ZelkDebug.log").c_str()));
    debug.startLogging();
    debug.log(ZelkDebugLog(Zelk::Tavrin, TStr("beside")));
    EXPECT_EQ(zelktest::readLines(mDir.file("stateZelkDebug.log")).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(mDir.file("gone")));
}

// In a sticky folder that every user may write, a log with more than one
// hard link is refused, whoever owns it: another name there may have been
// made for someone else's file (fs.protected_hardlinks=0 lets any user make
// it). Elsewhere, or with one link, the same file takes records. Needs root,
// to own files as another user.
TEST_F(LoggerPosixTest, HardLinkedLogInAStickyFolderIsRefused)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to own a file as another user";
    const std::string sticky = mDir.file("shared");
    ASSERT_EQ(::mkdir(sticky.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    const std::string plain = mDir.file("plain");
    ASSERT_EQ(::mkdir(plain.c_str(), 0755), 0);
    struct Case {
        const char* what;
        uid_t owner;
        std::string folder;  // where the log's name is made
        bool secondName;     // a second name of the file, outside that folder
        bool taken;
    };
    const std::vector<Case> cases = {
        {"another user's private file, two names, sticky folder", kNobody, sticky, true, false},
        {"the writer's own file, two names, sticky folder", 0, sticky, true, false},
        {"another user's file, one name, sticky folder", kNobody, sticky, false, true},
        {"another user's private file, two names, plain folder", kNobody, plain, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string log = c.folder + "/app" + std::to_string(n) + ".log";
        const std::string original = mDir.file("private" + std::to_string(n++) + ".txt");
        ASSERT_TRUE(zelktest::writeFile(c.secondName ? original : log, "keep me\n"));
        if (c.secondName) {
            ASSERT_EQ(::link(original.c_str(), log.c_str()), 0);
        }
        ASSERT_EQ(::chmod(log.c_str(), c.secondName ? 0600 : 0666), 0);
        ASSERT_EQ(::chown(log.c_str(), c.owner, c.owner), 0);

        ZelkLogger logger(TStr(log.c_str()));
        logger.startLogging();
        logger.log(zelktest::taggedRecord(0, 0));
        EXPECT_EQ(zelktest::readLines(log).size(), c.taken ? 8u : 1u);
        EXPECT_EQ(ZelkDelimitedFile::openRefusal(TStr(log.c_str())).isEmpty(), c.taken);
    }
}

// Out of descriptors, the diagnostics say so for the table, the named mutex
// and the log, instead of calling the table missing; the same logger writes
// once descriptors are back.
TEST_F(LoggerPosixTest, DiagnosticsSayTooManyOpenFiles)
{
#if defined(__SANITIZE_ADDRESS__)
    // UndefinedBehaviorSanitizer, built with it, checks a virtual call's
    // object through a pipe of its own, which a process without descriptors
    // cannot make: it reports every such call as a fault.
    GTEST_SKIP() << "the sanitizer's own checks need descriptors";
#endif
    zelktest::ScopedEnv wanted("ZELK_DIAGNOSTICS", std::string("1"));
    zelktest::TempDir lockDir;  // no lock file yet: its open must fail
    zelktest::ScopedEnv locks("ZELK_LOCK_DIR", lockDir.path());
    const std::string errors = mDir.file("stderr.txt");
    const std::string log = mDir.file("app.log");
    zelktest::ChildProcess child;
    ASSERT_TRUE(child.start("logWithoutDescriptors", {errors, log}));
    EXPECT_EQ(child.wait(60000), 0);
    const std::string told = zelktest::readFile(errors);
    EXPECT_NE(told.find("ZelkErrorCodes.xml cannot be opened (too many open files"), std::string::npos) << told;
    EXPECT_NE(told.find("the named mutex cannot be used (too many open files"), std::string::npos) << told;
    EXPECT_NE(told.find("the log file cannot be opened (too many open files"), std::string::npos) << told;
    EXPECT_EQ(told.find("missing or not valid XML"), std::string::npos) << told;
    const auto lines = zelktest::readLines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("descriptors back"), std::string::npos);
}

}  // namespace
