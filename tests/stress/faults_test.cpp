// The log, the lock directory and the error-code table in broken places: a
// full device, a file that cannot be written, a folder that goes away, an
// unusable lock directory, a missing or changing table. The library answers
// with a dropped record, an unlocked write or an empty lookup; it never
// crashes, never waits out the lock time-out where no lock is held, never
// leaves a descriptor open and never keeps the lock after a failed record.

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <zelk/loggers.h>

#include "stress/stress_log.h"
#include "support/env.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

int openDescriptors() {
    int count = 0;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(fds)) {
            if (entry->d_name[0] != '.') ++count;
        }
        ::closedir(fds);
    }
    return count - 1;  // the directory stream itself
}

std::vector<std::string> linesOf(const std::string& path) {
    std::vector<std::string> lines;
    const std::string bytes = zelktest::readFile(path);
    std::size_t start = 0;
    for (std::size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', start)) {
        const std::string line = bytes.substr(start, at - start);
        lines.push_back(line.substr(line.find('\t') + 1));  // the entries, behind the header
        start = at + 1;
    }
    return lines;
}

// Makes a file or directory unwritable even for root (which ignores mode
// bits) through the immutable flag, and undoes it at the end.
class Unwritable {
public:
    explicit Unwritable(std::string path) : mPath(std::move(path)) {
        if (::geteuid() != 0) {
            struct stat info {};
            mMode = ::stat(mPath.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
            mDone = ::chmod(mPath.c_str(), S_ISDIR(info.st_mode) ? 0555 : 0444) == 0;
            return;
        }
        mDone = setFlag(true);
    }
    ~Unwritable() {
        if (!mDone) return;
        if (::geteuid() != 0) {
            ::chmod(mPath.c_str(), mMode);
        } else {
            setFlag(false);
        }
    }
    bool done() const { return mDone; }

private:
    bool setFlag(bool on) {
        const int fd = ::open(mPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }

    std::string mPath;
    mode_t mMode = 0;
    bool mDone = false;
};

class FaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(zelktest::writeFile(dir.file("ZelkErrorCodes.xml"), zelkstress::coreTableXml()));
        ASSERT_TRUE(std::filesystem::create_directory(lockPath));
        descriptorsBefore = openDescriptors();
    }

    void TearDown() override {
        EXPECT_EQ(openDescriptors(), descriptorsBefore) << "descriptors left open";
    }

    // Logs one tagged record and returns how long the call took, in ms.
    static long long timedLog(ZelkLogger& logger, int sequence) {
        const ZelkErrorBase record = zelkstress::taggedRecord(0, sequence);
        const auto begin = Clock::now();
        logger.log(record);
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
    }

    // True when another thread can take the mutex at once: the logger let go
    // of it. (The owning thread itself would get it again in any case.)
    static bool mutexIsFree(const std::string& name) {
        bool free = false;
        std::thread other([&] {
            ZelkMutex mutex;
            free = mutex.create(TStr(name.c_str())) && mutex.wait(0);
            if (free) mutex.release();
        });
        other.join();
        return free;
    }

    zelktest::TempDir dir;
    std::string lockPath = dir.file("locks");
    zelktest::ScopedEnv dataDir{"ZELK_DATA_DIR", dir.path()};
    zelktest::ScopedEnv lockDir{"ZELK_LOCK_DIR", lockPath};
    int descriptorsBefore = 0;
};

// A full device takes the record into the stream and refuses it when the
// stream is written out; the logger drops it quietly and gives the lock back.
TEST_F(FaultsTest, FullDeviceDropsTheRecordAndReleasesTheLock) {
    ZelkLogger logger{TStr("/dev/full")};
    logger.startLogging();
    EXPECT_LT(timedLog(logger, 0), 1000);
    EXPECT_TRUE(mutexIsFree("full.Mutex"));

    // A line larger than the stream's buffer reaches the device while it is
    // written, and the refusal comes back as false.
    ZelkDelimitedFile file{TStr("/dev/full")};
    file.updateCurrentSection(false);
    const std::string large(256 * 1024, 'x');
    EXPECT_FALSE(file.write(TStr("Large"), TStr(large.c_str())));
    file.close();
}

TEST_F(FaultsTest, UnwritableLogFileDropsTheRecord) {
    const std::string path = dir.file("readonly.log");
    ASSERT_TRUE(zelktest::writeFile(path, "kept\n"));
    Unwritable guard(path);
    if (!guard.done()) GTEST_SKIP() << "cannot make a file unwritable here";
    ZelkLogger logger{TStr(path.c_str())};
    logger.startLogging();
    EXPECT_LT(timedLog(logger, 0), 1000);
    EXPECT_EQ(zelktest::readFile(path), "kept\n");
    EXPECT_TRUE(mutexIsFree("readonly.log.Mutex"));
}

// The file is opened for each record, so the logger follows the folder: gone,
// the record is dropped (no folder is made); back, the next record lands.
TEST_F(FaultsTest, FolderThatDisappearsBetweenRecords) {
    const std::string folder = dir.file("sub");
    const std::string path = folder + "/run.log";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    ZelkLogger logger{TStr(path.c_str())};
    logger.startLogging();
    timedLog(logger, 0);
    ASSERT_EQ(linesOf(path).size(), 7u);

    std::filesystem::remove_all(folder);
    EXPECT_LT(timedLog(logger, 1), 1000);
    EXPECT_FALSE(zelktest::fileExists(folder));
    EXPECT_TRUE(mutexIsFree("run.log.Mutex"));

    ASSERT_TRUE(std::filesystem::create_directory(folder));
    timedLog(logger, 2);
    const zelkstress::LogCheck check = zelkstress::checkLog(path);
    EXPECT_TRUE(check.problems.empty());
    EXPECT_EQ(check.sequences.at(0), std::vector<int>{2});
}

// Without a usable lock directory there is no lock: the record is written at
// once, unlocked, instead of waiting for a mutex that cannot exist.
TEST_F(FaultsTest, UnusableLockDirectoryWritesWithoutTheLock) {
    const std::string plainFile = dir.file("plain");
    ASSERT_TRUE(zelktest::writeFile(plainFile, ""));
    const std::string unwritable = dir.file("unwritable-locks");
    ASSERT_TRUE(std::filesystem::create_directory(unwritable));
    Unwritable guard(unwritable);

    std::vector<std::string> lockDirs = {dir.file("missing"), plainFile};
    if (guard.done()) lockDirs.push_back(unwritable);
    int sequence = 0;
    for (const std::string& lockDirectory : lockDirs) {
        SCOPED_TRACE(lockDirectory);
        zelktest::ScopedEnv setting("ZELK_LOCK_DIR", lockDirectory);
        const std::string path = dir.file("unlocked.log");
        ZelkLogger logger{TStr(path.c_str())};
        logger.startLogging();
        EXPECT_LT(timedLog(logger, sequence), 1000);
        const zelkstress::LogCheck check = zelkstress::checkLog(path);
        EXPECT_TRUE(check.problems.empty());
        ASSERT_FALSE(check.sequences.at(0).empty());
        EXPECT_EQ(check.sequences.at(0).back(), sequence);
        ++sequence;
    }
    EXPECT_TRUE(std::filesystem::is_empty(unwritable));
}

// Without its table a logger still writes the record, only without names:
// the component and the code stay bare and the version line is left out.
// None of these places may hang the constructor (a FIFO would block a plain
// read) or crash it.
TEST_F(FaultsTest, DataDirectoryWithoutUsableTable) {
    const std::string empty = dir.file("empty");
    ASSERT_TRUE(std::filesystem::create_directory(empty));
    const std::string tableIsFolder = dir.file("folder");
    ASSERT_TRUE(std::filesystem::create_directories(tableIsFolder + "/ZelkErrorCodes.xml"));
    const std::string tableIsFifo = dir.file("fifo");
    ASSERT_TRUE(std::filesystem::create_directory(tableIsFifo));
    ASSERT_EQ(::mkfifo((tableIsFifo + "/ZelkErrorCodes.xml").c_str(), 0600), 0);
    const std::string tableIsGarbage = dir.file("garbage");
    ASSERT_TRUE(std::filesystem::create_directory(tableIsGarbage));
    ASSERT_TRUE(zelktest::writeFile(tableIsGarbage + "/ZelkErrorCodes.xml", "<ERRORTABLES><TABLE VENDORID="));

    int sequence = 0;
    for (const std::string& dataDirectory :
         {empty, dir.file("missing"), dir.file("ZelkErrorCodes.xml"), tableIsFolder, tableIsFifo, tableIsGarbage}) {
        SCOPED_TRACE(dataDirectory);
        zelktest::ScopedEnv setting("ZELK_DATA_DIR", dataDirectory);
        const std::string path = dir.file("bare-" + std::to_string(sequence) + ".log");
        const auto begin = Clock::now();
        ZelkLogger logger{TStr(path.c_str())};
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count(), 2000);
        EXPECT_TRUE(logger.errorTable().GetVendorName(1).isEmpty());
        logger.startLogging();
        timedLog(logger, sequence);
        const std::vector<std::string> lines = linesOf(path);
        ASSERT_EQ(lines.size(), 6u);
        const std::string tag = "w0-s" + std::to_string(sequence);
        EXPECT_EQ(lines[4], "VendorID=1");
        EXPECT_EQ(lines[5], "VendorError=12 [" + tag + "]");
        ++sequence;
    }
}

// The table is read once: a file changed on disk does not reach a logger
// until it loads again, and a broken file then leaves it without names
// rather than with half a table.
TEST_F(FaultsTest, TableChangedOnDiskWhileALoggerHoldsIt) {
    const std::string table = dir.file("ZelkErrorCodes.xml");
    const std::string path = dir.file("changing.log");
    ZelkLogger logger{TStr(path.c_str())};
    logger.startLogging();

    ASSERT_TRUE(zelktest::writeFile(
        table, "<ERRORTABLES><TABLE VENDORID=\"1\"><NAME>Other</NAME></TABLE></ERRORTABLES>"));
    timedLog(logger, 0);
    EXPECT_EQ(linesOf(path).at(4), "VendorID=1 [Core]");

    ASSERT_TRUE(zelktest::writeFile(table, "<ERRORTABLES><TABLE VENDORID=\"1\"><NA"));
    EXPECT_FALSE(logger.errorTable().Load());
    timedLog(logger, 1);
    EXPECT_EQ(linesOf(path).at(7 + 4), "VendorID=1");

    ASSERT_TRUE(zelktest::writeFile(
        table, "<ERRORTABLES><TABLE VENDORID=\"1\"><NAME>Other</NAME></TABLE></ERRORTABLES>"));
    EXPECT_TRUE(logger.errorTable().Load());
    timedLog(logger, 2);
    const std::vector<std::string> lines = linesOf(path);
    ASSERT_EQ(lines.size(), 7u + 6u + 7u);
    EXPECT_EQ(lines[13 + 4], "VendorID=1 [Other]");
    EXPECT_EQ(lines[13 + 6], "Other=2.5.1");
}

}  // namespace
