#include "rotate/log_rotation.h"

#include <zlib.h>

#include <zelkutil/zelkutil.h>

#include "platform/log_file_lock.h"
#include "platform/system.h"

namespace zelklog {
namespace {

// The name of the mutex the library's logger takes for this log: the text
// behind the path's last separator, then ".Mutex".
TStr mutexNameOf(const std::string& log)
{
    TStr path(platform::nativeLogPath(log).c_str());
    TStr name = path.popString(TStr(platform::pathSeparator()));
    return name + ".Mutex";
}

// Holds the named mutex from construction until destruction.
class HeldMutex {
public:
    HeldMutex(const TStr& name, long timeoutMs) : mCreated(mMutex.create(name))
    {
        mOwned = mCreated && mMutex.wait(timeoutMs);
    }
    ~HeldMutex()
    {
        if (mOwned) mMutex.release();
    }
    HeldMutex(const HeldMutex&) = delete;
    HeldMutex& operator=(const HeldMutex&) = delete;
    bool created() const { return mCreated; }
    bool owned() const { return mOwned; }

private:
    ZelkMutex mMutex;
    bool mCreated;
    bool mOwned = false;
};

// Copies from into to, compressed or as it is, through a temporary name so
// that a half-written to never appears.
bool copyInto(const std::string& from, const std::string& to, bool compress, std::string& error)
{
    platform::InputFile in;
    if (!in.open(from, error)) return false;
    const std::string partial = to + ".partial";
    const int fd = platform::openForWriting(partial, error);
    if (fd < 0) return false;
    // "T": zlib writes the bytes through unchanged.
    gzFile out = gzdopen(fd, compress ? "wb9" : "wbT");
    if (out == nullptr) {
        error = "cannot start compression";
        return false;
    }
    char buffer[64 * 1024];
    bool ok = true;
    while (true) {
        const long got = in.read(buffer, sizeof buffer, error);
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) break;
        if (gzwrite(out, buffer, static_cast<unsigned>(got)) != static_cast<int>(got)) {
            error = compress ? "compressing failed" : "writing " + partial + " failed";
            ok = false;
            break;
        }
    }
    if (gzclose(out) != Z_OK && ok) {
        error = "writing " + partial + " failed";
        ok = false;
    }
    std::string ignored;
    if (!ok) {
        platform::removeFile(partial, ignored);
        return false;
    }
    return platform::renameReplacing(partial, to, error);
}

// Compresses from into to and removes from.
bool compressInto(const std::string& from, const std::string& to, std::string& error)
{
    return copyInto(from, to, true, error) && platform::removeFile(from, error);
}

}  // namespace

std::string rotatedName(const std::string& log, int k, bool gz)
{
    return log + '.' + std::to_string(k) + (gz ? ".gz" : "");
}

namespace {

// The renames, with both locks held; they are given back on return.
int renameUnderLocks(const RotationPlan& plan, std::string& message)
{
    const HeldMutex mutex(mutexNameOf(plan.log), plan.lockTimeoutMs);
    if (mutex.created() && !mutex.owned()) {
        message = "the mutex of " + plan.log + " was not given up within " + std::to_string(plan.lockTimeoutMs) +
                  " ms: not rotated";
        return 1;
    }
    // Without a usable named mutex, writers lock the file itself: that lock
    // alone keeps them out then.
    platform::LogFileLock fileLock;
    std::string error;
    if (!fileLock.lock(plan.log, plan.lockTimeoutMs, error)) {
        message = "cannot lock " + plan.log + ": " + error + ": not rotated";
        return 1;
    }
    // Oldest first, so that nothing is renamed over a file still wanted.
    for (const bool gz : {false, true}) {
        if (!platform::removeFile(rotatedName(plan.log, plan.keep, gz), error)) {
            message = "cannot remove " + rotatedName(plan.log, plan.keep, gz) + ": " + error;
            return 1;
        }
    }
    for (int k = plan.keep - 1; k >= 1; --k) {
        for (const bool gz : {false, true}) {
            const std::string from = rotatedName(plan.log, k, gz);
            if (!platform::fileExists(from)) continue;
            if (!platform::renameReplacing(from, rotatedName(plan.log, k + 1, gz), error)) {
                message = "cannot rename " + from + ": " + error;
                return 1;
            }
        }
    }
    if (plan.copyTruncate) {
        // The copy is whole before the log is emptied, and no writer comes
        // in between: every record is in one of the two.
        if (!copyInto(plan.log, rotatedName(plan.log, 1, false), false, error)) {
            message = "cannot copy " + plan.log + ": " + error + ": not rotated";
            return 1;
        }
        if (!platform::truncateFile(plan.log, error)) {
            message =
                "cannot truncate " + plan.log + ": " + error + " (copied to " + rotatedName(plan.log, 1, false) + ")";
            return 1;
        }
        return 0;
    }
    if (!platform::renameReplacing(plan.log, rotatedName(plan.log, 1, false), error)) {
        message = "cannot rename " + plan.log + ": " + error + ": not rotated";
        return 1;
    }
    return 0;
}

}  // namespace

int rotateLog(const RotationPlan& plan, std::string& message, std::string& notes)
{
    if (!platform::fileExists(plan.log)) {
        notes = plan.log + " does not exist: nothing to rotate";
        return 0;
    }
    if (renameUnderLocks(plan, message) != 0) return 1;
    notes = plan.log + (plan.copyTruncate ? " copied to " : " rotated to ") + rotatedName(plan.log, 1, false) +
            (plan.copyTruncate ? " and truncated" : "");

    // Compressed with the locks given back: writers need not wait for it.
    if (plan.gzip) {
        std::string error;
        for (int k = 2; k <= plan.keep; ++k) {
            const std::string plain = rotatedName(plan.log, k, false);
            if (!platform::fileExists(plain)) continue;
            if (plan.beforeCompressing) plan.beforeCompressing(plain);
            if (!compressInto(plain, rotatedName(plan.log, k, true), error)) {
                message = "cannot compress " + plain + ": " + error;
                return 1;
            }
            notes += "; " + plain + " compressed";
        }
    }
    return 0;
}

}  // namespace zelklog
