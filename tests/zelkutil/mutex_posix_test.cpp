// The lock-file mutex off Windows: fork safety and a lock directory that
// other users can write to.

#include <zelkutil/zelkutil.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mutex_test_support.h"
#include "support/child_process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zelktest::elapsedMs;
using zelktest::uniqueMutexName;

// Bound on waits for a lock that is free or freed at once: far below the
// ten-second time-out, far above what a loaded machine takes.
constexpr long kPromptMs = 5000;

// Takes the mutex, forks a grandchild that just lives on (inheriting every
// descriptor), reports "locked <grandchild pid>" and holds until killed.
// Both end by themselves when the test lets go of them (closes its end).
ZELK_CHILD_ROLE(holdAndFork)
{
    ZelkMutex mutex;
    if (!mutex.create(args.at(0).c_str()) || !mutex.wait(10000)) return 2;
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
        zelktest::awaitParent("end");
        ::_exit(0);
    }
    zelktest::tellParent("locked " + std::to_string(grandchild));
    zelktest::awaitParent("end");
    return 0;
}

namespace {

class ForkTest : public zelktest::LockDirTest {};

// Runs body in a forked child (no exec) and returns its exit code.
template <typename Body>
int inForkedChild(Body body)
{
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int tryLockInAnotherProcess(const std::string& name)
{
    zelktest::ChildProcess child;
    if (!child.start("tryLock", {name, "0"})) return -1;
    return child.wait(60000).value_or(-1);
}

TEST_F(ForkTest, ChildNeverSharesTheLockItsParentHolds)
{
    const std::string name = uniqueMutexName("fork-held");
    ZelkMutex held;
    ASSERT_TRUE(held.create(name.c_str()));
    ASSERT_TRUE(held.wait(0));

    const int result = inForkedChild([&] {
        int faults = 0;
        if (held.release()) faults |= 1;  // would unlock the parent's lock
        if (held.wait(100)) faults |= 2;  // would share the parent's lock
        ZelkMutex fresh;
        if (!fresh.create(name.c_str())) faults |= 4;
        if (fresh.wait(100)) faults |= 8;
        return faults;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(tryLockInAnotherProcess(name), 1) << "the parent must still hold the mutex";
    EXPECT_TRUE(held.release());
    EXPECT_EQ(tryLockInAnotherProcess(name), 0);
}

TEST_F(ForkTest, ChildLocksTheNameOnItsOwn)
{
    const std::string name = uniqueMutexName("fork-free");
    ZelkMutex inherited;  // open, not held, when the process forks
    ASSERT_TRUE(inherited.create(name.c_str()));
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        const bool locked = inherited.wait(5000);
        if (::write(ready[1], locked ? "L" : "F", 1) != 1) ::_exit(3);
        // Holds until the parent has checked (or gone: end of file).
        char go = 0;
        if (::read(release[0], &go, 1) < 0) ::_exit(4);
        ::_exit(locked && inherited.release() ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(release[0]);
    pollfd signal{ready[0], POLLIN, 0};
    ASSERT_EQ(::poll(&signal, 1, 30000), 1);
    char state = 0;
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(state, 'L');

    // The child's lock must be its own: the parent's object, whose descriptor
    // the child inherited, must not get it as well.
    EXPECT_FALSE(inherited.wait(0));
    EXPECT_EQ(::write(release[1], "R", 1), 1);
    ::close(release[1]);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(inherited.wait(10000));
    EXPECT_LT(elapsedMs(start), kPromptMs);
    EXPECT_TRUE(inherited.release());
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A forked grandchild that lives on must not keep a dead holder's lock alive.
TEST_F(ForkTest, DeadHolderReleasesWhileItsForkedChildLives)
{
    const std::string name = uniqueMutexName("fork-grandchild");
    zelktest::ChildProcess holder;
    ASSERT_TRUE(holder.start("holdAndFork", {name}));
    std::string line;
    ASSERT_TRUE(holder.readLine(line, 60000));
    ASSERT_EQ(line.rfind("locked ", 0), 0u) << line;
    const pid_t grandchild = static_cast<pid_t>(std::stol(line.substr(7)));

    ZelkMutex mutex;
    ASSERT_TRUE(mutex.create(name.c_str()));
    EXPECT_FALSE(mutex.wait(0));
    ASSERT_TRUE(holder.kill());
    ASSERT_TRUE(holder.wait(60000).has_value());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(mutex.wait(10000)) << "the grandchild still runs, and must not hold the lock";
    EXPECT_LT(elapsedMs(start), kPromptMs);
    EXPECT_TRUE(mutex.release());
    ::kill(grandchild, SIGKILL);
}

class LockDirectoryTest : public zelktest::LockDirTest {
protected:
    std::string lockFile(const std::string& fileName) const { return lockDir.file(fileName); }
};

TEST_F(LockDirectoryTest, LockFileIsAPlainFileEveryoneCanRead)
{
    const mode_t previous = ::umask(077);
    ZelkMutex mutex;
    const bool created = mutex.create("mode.Mutex");
    ::umask(previous);
    ASSERT_TRUE(created);
    struct stat info {};
    ASSERT_EQ(::lstat(lockFile("zelk-mode.Mutex").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0444u);
    ASSERT_TRUE(mutex.wait(0));
    EXPECT_TRUE(mutex.release());
}

TEST_F(LockDirectoryTest, ExistingReadOnlyLockFileIsUsed)
{
    const std::string path = lockFile("zelk-existing.Mutex");
    ASSERT_TRUE(zelktest::writeFile(path, ""));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    ZelkMutex mutex;
    ASSERT_TRUE(mutex.create("existing.Mutex"));
    EXPECT_TRUE(mutex.wait(0));
    EXPECT_TRUE(mutex.release());
}

// Whatever someone planted where the lock file belongs is refused, promptly
// (a FIFO must not hang the open), and is left as it was.
TEST_F(LockDirectoryTest, PlantedEntriesAreRefused)
{
    const std::string victim = lockDir.file("victim.txt");
    ASSERT_TRUE(zelktest::writeFile(victim, "precious"));
    struct Plant {
        const char* what;
        std::function<int(const std::string&)> make;
    };
    const std::vector<Plant> plants = {
        {"symlink", [&](const std::string& at) { return ::symlink(victim.c_str(), at.c_str()); }},
        {"dangling-symlink", [&](const std::string& at) { return ::symlink("/nonexistent/zelk", at.c_str()); }},
        {"fifo", [](const std::string& at) { return ::mkfifo(at.c_str(), 0666); }},
        {"directory", [](const std::string& at) { return ::mkdir(at.c_str(), 0777); }},
        {"hard-link", [&](const std::string& at) { return ::link(victim.c_str(), at.c_str()); }},
    };
    for (const Plant& plant : plants) {
        SCOPED_TRACE(plant.what);
        const std::string name = std::string("planted-") + plant.what + ".Mutex";
        ASSERT_EQ(plant.make(lockFile("zelk-" + name)), 0);

        ZelkMutex mutex;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(mutex.create(name.c_str()));
        EXPECT_FALSE(mutex.wait(0));
        EXPECT_LT(elapsedMs(start), kPromptMs) << "a FIFO must not hang the open";
    }
    EXPECT_EQ(zelktest::readFile(victim), "precious");
    EXPECT_FALSE(fs::exists("/nonexistent/zelk"));
}

// Every name ends up as one harmless file inside the lock directory.
TEST_F(LockDirectoryTest, NamesStayInsideTheLockDirectory)
{
    struct Case {
        std::string name;
        bool usable;
    };
    const std::vector<Case> cases = {
        {"a/b.Mutex", true},
        {"../escape.Mutex", true},
        {"..", false},
        {".", false},
        {"", false},
        {"\xFF\xFE.Mutex", true},
        {"sp ace%.Mutex", true},
        {std::string(300, 'n'), true},
        {std::string(1000, '/'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 40));
        ZelkMutex mutex;
        EXPECT_EQ(mutex.create(c.name.c_str()), c.usable);
        if (c.usable) {
            EXPECT_TRUE(mutex.wait(0));
            EXPECT_TRUE(mutex.release());
        }
    }
    const fs::path parent = fs::path(lockDir.path()).parent_path();
    EXPECT_FALSE(fs::exists(parent / "escape.Mutex"));
    int files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(lockDir.path())) {
        const std::string fileName = entry.path().filename().string();
        SCOPED_TRACE(fileName.substr(0, 40));
        EXPECT_TRUE(entry.is_regular_file());
        EXPECT_EQ(fileName.rfind("zelk-", 0), 0u);
        EXPECT_LE(fileName.size(), static_cast<std::size_t>(NAME_MAX));
        EXPECT_EQ(fileName.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-%"),
                  std::string::npos);
        ++files;
    }
    EXPECT_EQ(files, 6);
    EXPECT_TRUE(fs::exists(lockFile("zelk-a%2Fb.Mutex")));
    EXPECT_TRUE(fs::exists(lockFile("zelk-sp%20ace%25.Mutex")));
}

TEST_F(LockDirectoryTest, UnusableLockDirectoryFailsCreate)
{
    const std::string plainFile = lockDir.file("not-a-directory");
    ASSERT_TRUE(zelktest::writeFile(plainFile, ""));
    for (const std::string& dir : {lockDir.file("missing"), plainFile}) {
        SCOPED_TRACE(dir);
        zelktest::ScopedEnv setting("ZELK_LOCK_DIR", dir);
        ZelkMutex mutex;
        EXPECT_FALSE(mutex.create("unusable.Mutex"));
        EXPECT_FALSE(mutex.wait(0));
    }
    zelktest::ScopedEnv empty("ZELK_LOCK_DIR", std::string(""));
    ZelkMutex fallback;
    // A fixed name: lock files are never removed, so a unique one would pile up.
    EXPECT_TRUE(fallback.create("zelktest-default-dir.Mutex")) << "empty means the default directory";
}

}  // namespace

namespace {

// The objects of destroyed mutexes are reused, with the lock-file path they
// last derived. A reused object must behave as a new one: no name until
// create, and a path that follows the name and the lock directory as they
// are now.
TEST_F(LockDirectoryTest, ReusedMutexObjectsStartAfresh)
{
    for (int round = 0; round < 3; ++round) {
        ZelkMutex named;
        ASSERT_TRUE(named.create("reuse.Mutex"));
        ASSERT_TRUE(named.wait(0));
        EXPECT_TRUE(named.release());
    }
    {
        ZelkMutex unnamed;
        EXPECT_FALSE(unnamed.wait(0)) << "a reused object kept the name of a destroyed one";
        EXPECT_FALSE(unnamed.release());
    }
    zelktest::TempDir otherDir;
    {
        zelktest::ScopedEnv moved("ZELK_LOCK_DIR", otherDir.path());
        ZelkMutex named;
        ASSERT_TRUE(named.create("reuse.Mutex"));
        ASSERT_TRUE(named.wait(0));
        struct stat info {};
        EXPECT_EQ(::lstat(otherDir.file("zelk-reuse.Mutex").c_str(), &info), 0) << "the old lock directory was kept";
        EXPECT_TRUE(named.release());
        ASSERT_TRUE(named.create("other.Mutex"));
        EXPECT_EQ(::lstat(otherDir.file("zelk-other.Mutex").c_str(), &info), 0) << "the old name was kept";
    }
    // Back in the first directory, the first name's lock is still exclusive
    // across objects.
    ZelkMutex first;
    ZelkMutex second;
    ASSERT_TRUE(first.create("reuse.Mutex"));
    ASSERT_TRUE(second.create("reuse.Mutex"));
    ASSERT_TRUE(first.wait(0));
    std::thread other([&] { EXPECT_FALSE(second.wait(0)); });
    other.join();
    EXPECT_TRUE(first.release());
}

}  // namespace

namespace {

// The lock directory is looked up for every mutex, from an entry of the
// environment remembered from the last lookup: every way of changing the
// variable since must be seen, or lock files would land in a folder the
// caller left (and writers of one log would stop excluding each other).
TEST_F(LockDirectoryTest, LockDirectoryFollowsEveryChangeOfTheEnvironment)
{
    zelktest::TempDir a;
    zelktest::TempDir b;
    const auto directoryOfLock = [] {
        const std::string path = ZelkUtil::namedMutexObjectName("follow.Mutex").toStdString();
        return path.substr(0, path.rfind('/'));
    };
    EXPECT_EQ(directoryOfLock(), lockDir.path()) << "the fixture's setting";

    ::setenv("ZELK_LOCK_DIR", a.path().c_str(), 1);
    EXPECT_EQ(directoryOfLock(), a.path()) << "overwritten";

    // Another variable added (the array may move), then one before the
    // setting removed (the entries after it move down a slot).
    zelktest::ScopedEnv before("ZELKTEST_BEFORE", std::string("1"));
    ::unsetenv("ZELK_LOCK_DIR");
    ::setenv("ZELK_LOCK_DIR", b.path().c_str(), 1);
    EXPECT_EQ(directoryOfLock(), b.path()) << "removed and added again";
    ::unsetenv("ZELKTEST_BEFORE");
    EXPECT_EQ(directoryOfLock(), b.path()) << "an earlier entry removed";

    // An entry the caller owns, changed in place.
    std::string entry = "ZELK_LOCK_DIR=" + a.path();
    ::putenv(&entry[0]);
    EXPECT_EQ(directoryOfLock(), a.path()) << "put";
    ASSERT_EQ(a.path().size(), b.path().size());
    std::copy(b.path().begin(), b.path().end(), entry.begin() + std::string("ZELK_LOCK_DIR=").size());
    EXPECT_EQ(directoryOfLock(), b.path()) << "changed in place";
    entry[std::string("ZELK_LOCK_DI").size()] = 'X';  // now names another variable
    const std::string fallback = ZelkUtil::namedMutexLocation().toStdString();
    EXPECT_NE(fallback, b.path());
    EXPECT_EQ(directoryOfLock(), fallback) << "renamed in place: unset";
    entry[std::string("ZELK_LOCK_DI").size()] = 'R';

    ::unsetenv("ZELK_LOCK_DIR");
    EXPECT_EQ(directoryOfLock(), fallback) << "unset: the default folder";
    ::setenv("ZELK_LOCK_DIR", lockDir.path().c_str(), 1);
    EXPECT_EQ(directoryOfLock(), lockDir.path()) << "set again";
}

}  // namespace
