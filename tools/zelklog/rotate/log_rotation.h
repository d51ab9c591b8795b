#pragma once

// rotate/: moving a log aside under the writers' locks. It includes
// platform/ only.

#include <functional>
#include <string>

// Rotation by rename, as `zelklog rotate` does it: LOG.k becomes LOG.k+1
// (LOG.k.gz likewise), LOG becomes LOG.1, and what would pass --keep goes.
// The renames happen while the log's named mutex and the log file's own lock
// are held, so that no writer is inside a record and every record lands whole
// in one file; writers open the log anew for each record, so the next one
// creates LOG again. With copyTruncate LOG is copied to LOG.1 and emptied
// instead, under the same locks. Compression (--gzip) comes after both are
// given back.
namespace zelklog {

struct RotationPlan {
    std::string log;    // as given (UTF-8)
    int keep = 5;       // rotated files kept: LOG.1 .. LOG.keep
    bool gzip = false;  // LOG.2 and older compressed (LOG.1 stays plain one round)
    // LOG copied to LOG.1 and emptied in place, for programs that keep it
    // open, instead of renamed.
    bool copyTruncate = false;
    long lockTimeoutMs = 10000;
    // Called before each file is compressed, with both locks given back
    // (a seam for tests: a writer may write then).
    std::function<void(const std::string& plain)> beforeCompressing;
};

// 0 rotated (or nothing to rotate: no LOG); 1 failed, with the reason in
// message. Notes for the user (what was done) go to notes.
int rotateLog(const RotationPlan& plan, std::string& message, std::string& notes);

// "LOG.k", or "LOG.k.gz".
std::string rotatedName(const std::string& log, int k, bool gz);

}  // namespace zelklog
