#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <zelk/records.h>

namespace zelkbench {

// One scratch folder for the whole run: the data folder with the error-code
// table, the lock folder and the user data folder all live in it, and the
// library is pointed at them through its environment variables.
class Workspace {
public:
    static Workspace& get();

    const std::string& root() const { return mRoot; }
    std::string path(const std::string& name) const { return mRoot + "/" + name; }
    std::string lockDir() const { return path("locks"); }
    std::string dataDir() const { return path("data"); }
    std::string userDir() const { return path("user"); }

    ~Workspace();

private:
    Workspace();
    std::string mRoot;
};

// The error record of the library's documented example: component 1, status
// 12, C:\src\net\Socket.src line 88, version 2.5.1, "while saving settings".
ZelkErrorBase exampleErrorRecord();
ZelkDebugLog exampleDebugRecord();
ZelkPerfLog examplePerfRecord();

// The small table that names component 1 and its code 12.
std::string exampleTableXml();

// A table of `vendors` components with `codesPerVendor` codes each.
// Component v (1-based) has codes v*100000 + i for i in [0, codesPerVendor).
std::string largeTableXml(int vendors, int codesPerVendor);

// The large table of the lookup benchmarks: 10 components of 1,000 codes,
// written once into the workspace.
constexpr int kLargeVendors = 10;
constexpr int kLargeCodesPerVendor = 1000;
const std::string& largeTablePath();

// A table with one component and one code, whose name and description are
// the texts that largeTableXml gives that component and code.
std::string oneCodeTableXml(int vendor, int code);

// The example record, but with the last component and last code of the large
// table; and the one-code table that answers it with the same texts.
ZelkErrorBase lastCodeRecord();
const std::string& oneCodeTablePath();

bool writeWholeFile(const std::string& path, const std::string& bytes);
std::string readWholeFile(const std::string& path);
void removeFile(const std::string& path);

// Resident set size of this process in KiB (VmRSS), or -1.
long residentKiB();

// Monotonic clock in nanoseconds.
std::int64_t nowNs();

// The p-th percentile (0..100) of the samples; sorts them.
std::int64_t percentile(std::vector<std::int64_t>& samples, double p);

// The lock-protected append a caller could write by hand for the same bytes,
// each record starting on a line of its own: open the lock file, flock it,
// open the log with O_APPEND, fstat it and pread its last byte (under the
// lock: only then is the end that the write will follow known), one write,
// close, unlock, close. Nine system calls: the lower bound for one record
// under a cross-process lock that never continues a torn last line.
// Hand-written writers of the same bytes, for what the operating system
// itself needs per record:
//  - Plain: open the lock file, flock it, open the log with O_APPEND, one
//    write, close both (six system calls): a record with no torn-line
//    guarantee and no lock on the file itself.
//  - SameCalls: the calls the library makes for a record in the steady
//    state, in its order: flock and fstat of a lock file kept open, open of
//    the log, its lock (the library's fcntl open-file-description lock on
//    one byte) and fstat, SIGXFSZ blocked around one write, unlock and
//    close of the log, unlock of the lock file (eleven).
class FloorWriter {
public:
    enum class Calls { Plain, SameCalls };
    FloorWriter(std::string lockPath, std::string logPath, std::string bytes, Calls calls);
    ~FloorWriter();
    FloorWriter(const FloorWriter&) = delete;
    FloorWriter& operator=(const FloorWriter&) = delete;
    bool writeOnce() const;

private:
    bool writePlain() const;
    bool writeSameCalls() const;

    std::string mLockPath;
    std::string mLogPath;
    std::string mBytes;
    Calls mCalls;
    int mKeptLock = -1;
};

}  // namespace zelkbench
