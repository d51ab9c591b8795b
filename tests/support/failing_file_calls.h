#pragma once

// Control of the log file calls that a fault test links in place of the
// library's own (src/platform/file_calls.h): each call is counted, and a
// chosen one fails the way the system fails it.
//
//   open   fails with nothing opened (EIO; on Windows EACCES, as a file that
//          another program holds).
//   write  fails, as on a full disk (POSIX: ENOSPC). Landed::nothing: none
//          of its bytes reach the file. Landed::half: the first half of them
//          do: the call returns that short count and the write after it
//          fails.
//   close  fails, and the file is closed all the same, as the systems do
//          (POSIX: the descriptor is closed, EIO).
//
// Counts start at the last reset; only calls of the test's own process are
// seen. Safe to call from any thread.

namespace zelktest {

enum class FileCall { open, write, close };

enum class Landed { nothing, half };

// The nth call of that kind since the last reset fails (n from 1).
void failNth(FileCall call, int n, Landed landed = Landed::nothing);
// Every call of that kind from the nth on fails.
void failFrom(FileCall call, int n);

// Real calls again, and every count at zero.
void resetFileCalls();

// Calls of that kind, and the failures asked for that happened, since the
// last reset.
int fileCalls(FileCall call);
int failedFileCalls();

// Resets when made and when destroyed, so that no failure a test asked for
// reaches the next test.
class FileCallFaults {
public:
    FileCallFaults() { resetFileCalls(); }
    ~FileCallFaults() { resetFileCalls(); }
    FileCallFaults(const FileCallFaults&) = delete;
    FileCallFaults& operator=(const FileCallFaults&) = delete;
};

namespace detail {

// Counts one call of that kind; true when it is to fail, landed then saying
// how much of a write reaches the file first.
bool failThisCall(FileCall call, Landed& landed);
// The next call of that kind fails as well (landing nothing), as the call
// after one that filled the disk does; not counted among the failures.
void failNextCall(FileCall call);

}  // namespace detail

}  // namespace zelktest
