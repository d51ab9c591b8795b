#include "bench_support.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zelkbench {

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

void makeDir(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::runtime_error("cannot create " + path);
    }
}

}  // namespace

Workspace& Workspace::get()
{
    // Built on the first call and destroyed at normal exit, which deletes the folder. A forked
    // child that leaves through _exit skips that, so it does not delete the folder under its
    // parent.
    static Workspace workspace;
    return workspace;
}

Workspace::Workspace()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelk-bench-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    // Must be set before the calls below, since lockDir(), dataDir() and userDir() all build their
    // paths from it.
    mRoot = buffer.data();
    makeDir(lockDir());
    makeDir(dataDir());
    makeDir(userDir());
    writeWholeFile(dataDir() + "/ZelkErrorCodes.xml", exampleTableXml());
    ::setenv("ZELK_DATA_DIR", dataDir().c_str(), 1);
    ::setenv("ZELK_USER_DATA_DIR", userDir().c_str(), 1);
}

// FTW_DEPTH visits a folder's contents before the folder, which remove() can delete only when
// empty. FTW_PHYS keeps the walk from following symbolic links out of the workspace.
Workspace::~Workspace() { ::nftw(mRoot.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS); }

ZelkErrorBase exampleErrorRecord()
{
    return ZelkErrorBase(Zelk::ZelkOrva, 12, TStr("C:\\src\\net\\Socket.src"), 88, TStr("2.5.1"),
                         TStr("while saving settings"));
}

ZelkDebugLog exampleDebugRecord() { return ZelkDebugLog(Zelk::Tavrin, TStr("cache rebuilt")); }

ZelkPerfLog examplePerfRecord()
{
    ZelkPerfLogData data;
    data.data1 = TStr("open");
    data.data2 = TStr("project");
    data.data3 = TStr("load");
    data.data4 = TStr("250");
    data.data5 = TStr("1532");
    return ZelkPerfLog(Zelk::Tavrin, data);
}

std::string exampleTableXml()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<ERRORTABLES>\n"
           "  <TABLE VENDORID=\"1\">\n"
           "    <NAME>Core</NAME>\n"
           "    <ERROR CODE=\"12\"><DESCRIPTION>Disk full</DESCRIPTION></ERROR>\n"
           "  </TABLE>\n"
           "</ERRORTABLES>\n";
}

std::string largeTableXml(int vendors, int codesPerVendor)
{
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ERRORTABLES>\n";
    for (int v = 1; v <= vendors; ++v) {
        xml << "  <TABLE VENDORID=\"" << v << "\">\n    <NAME>Component " << v << "</NAME>\n";
        for (int i = 0; i < codesPerVendor; ++i) {
            // Codes of different components stay distinct while codesPerVendor is at most 100,000:
            // component 2 starts at 200000, right after the range of component 1.
            const int code = v * 100000 + i;
            xml << "    <ERROR CODE=\"" << code << "\"><DESCRIPTION>Description of status " << code
                << " &amp; what to do</DESCRIPTION></ERROR>\n";
        }
        xml << "  </TABLE>\n";
    }
    xml << "</ERRORTABLES>\n";
    return xml.str();
}

const std::string& largeTablePath()
{
    static const std::string path = [] {
        std::string file = Workspace::get().path("large-table.xml");
        writeWholeFile(file, largeTableXml(kLargeVendors, kLargeCodesPerVendor));
        return file;
    }();
    return path;
}

std::string oneCodeTableXml(int vendor, int code)
{
    std::ostringstream xml;
    // The name and description texts must stay identical to those in largeTableXml, or the two
    // table benchmarks no longer log the same bytes.
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ERRORTABLES>\n"
        << "  <TABLE VENDORID=\"" << vendor << "\">\n    <NAME>Component " << vendor << "</NAME>\n"
        << "    <ERROR CODE=\"" << code << "\"><DESCRIPTION>Description of status " << code
        << " &amp; what to do</DESCRIPTION></ERROR>\n  </TABLE>\n</ERRORTABLES>\n";
    return xml.str();
}

ZelkErrorBase lastCodeRecord()
{
    // 10 * 100000 + 1000 - 1 = 1000999, the last code largeTableXml writes; oneCodeTablePath
    // repeats this formula, so change both together.
    const int code = kLargeVendors * 100000 + kLargeCodesPerVendor - 1;
    return ZelkErrorBase(static_cast<Zelk::VendorID>(kLargeVendors), code, TStr("C:\\src\\net\\Socket.src"), 88,
                         TStr("2.5.1"), TStr("while saving settings"));
}

const std::string& oneCodeTablePath()
{
    static const std::string path = [] {
        std::string file = Workspace::get().path("one-code-table.xml");
        writeWholeFile(file, oneCodeTableXml(kLargeVendors, kLargeVendors * 100000 + kLargeCodesPerVendor - 1));
        return file;
    }();
    return path;
}

bool writeWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // A file that cannot be opened yields an empty string, the same as an empty file.
    bytes << in.rdbuf();
    return bytes.str();
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // Matches only at the start of the line. For "VmRSS:   5120 kB", strtol skips the blanks
        // after the colon, stops at the unit and gives 5120.
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

std::int64_t nowNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::int64_t percentile(std::vector<std::int64_t>& samples, double p)
{
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    // Rounds to the nearest index: with 1,000 samples, p = 99.9 gives 998.001 + 0.5, so index 998,
    // the second largest. The min below keeps a p above 100 inside the vector.
    auto rank = static_cast<std::size_t>(p / 100.0 * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(rank, samples.size() - 1)];
}

FloorWriter::FloorWriter(std::string lockPath, std::string logPath, std::string bytes, Calls calls)
    : mLockPath(std::move(lockPath)),
      mLogPath(std::move(logPath)),
      mBytes(std::move(bytes)),
      mCalls(calls)
{
    // The lock file exists before the loop, as the library's does after its first record.
    mKeptLock = ::open(mLockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    // And the log, which the library too opens without O_CREAT once it is there.
    const int log = ::open(mLogPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (log >= 0) {
        ::close(log);
    }
}

FloorWriter::~FloorWriter()
{
    if (mKeptLock >= 0) {
        ::close(mKeptLock);
    }
}

bool FloorWriter::writeOnce() const { return mCalls == Calls::Plain ? writePlain() : writeSameCalls(); }

bool FloorWriter::writePlain() const
{
    const int lock = ::open(mLockPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (lock < 0) {
        return false;
    }
    bool ok = ::flock(lock, LOCK_EX) == 0;
    const int log = ::open(mLogPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    // ok comes last so that the write is still made when flock failed; a short write counts as
    // failure.
    ok = log >= 0 && ::write(log, mBytes.data(), mBytes.size()) == static_cast<ssize_t>(mBytes.size()) && ok;
    if (log >= 0) {
        ::close(log);
    }
    ::close(lock);
    return ok;
}

bool FloorWriter::writeSameCalls() const
{
    if (mKeptLock < 0) {
        return false;
    }
    struct stat info {};
    bool ok = ::flock(mKeptLock, LOCK_EX | LOCK_NB) == 0;
    ok = ::fstat(mKeptLock, &info) == 0 && info.st_nlink > 0 && ok;
    const int log = ::open(mLogPath.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // The lock on the log file as the library takes it: an open-file-description
    // write lock on one byte far past any end of the log.
    struct flock writerLock {};
    writerLock.l_whence = SEEK_SET;
    writerLock.l_start = 0x7FFFFFFFFFFFFFFEll;
    writerLock.l_len = 1;
    if (log >= 0) {
        writerLock.l_type = F_WRLCK;
        ok = ::fcntl(log, F_OFD_SETLK, &writerLock) == 0 && ok;
        ok = ::fstat(log, &info) == 0 && S_ISREG(info.st_mode) && ok;
        sigset_t fileSize;
        sigset_t saved;
        sigemptyset(&fileSize);
        sigaddset(&fileSize, SIGXFSZ);
        ::pthread_sigmask(SIG_BLOCK, &fileSize, &saved);
        ok = ::write(log, mBytes.data(), mBytes.size()) == static_cast<ssize_t>(mBytes.size()) && ok;
        ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        writerLock.l_type = F_UNLCK;
        ::fcntl(log, F_OFD_SETLK, &writerLock);
        ::close(log);
    } else {
        ok = false;
    }
    ::flock(mKeptLock, LOCK_UN);
    return ok;
}

}  // namespace zelkbench
