/*
 * Puts something other than an ordinary lock file where a log's lock file belongs. squatLock
 * plants the obstacle in a folder of its own, then returns an object whose ScopedEnv names that
 * folder in ZELK_LOCK_DIR. Null means nothing was planted.
 */
#include "logger/lock_squatter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/env.h"

namespace zelktest {
namespace {

class PlantedLockFile : public LockSquat {
public:
    explicit PlantedLockFile(const std::string& lockDir) : mLockDir("ZELK_LOCK_DIR", lockDir) {}

private:
    ScopedEnv mLockDir;
};

}  // namespace

std::vector<std::string> lockSquatKinds() { return {"fifo", "symlink", "directory", "hard link", "missing folder"}; }

std::unique_ptr<LockSquat> squatLock(const std::string& kind, const std::string& logName, const std::string& folder)
{
    const std::string lockDir = folder + "/locks";
    // Returns before mkdir, so that the variable names a folder this function has not created.
    if (kind == "missing folder") return std::make_unique<PlantedLockFile>(lockDir);
    if (::mkdir(lockDir.c_str(), 0777) != 0) return nullptr;
    // The lock file's name for a plain name: "zelk-" + name + ".Mutex".
    const std::string lockFile = lockDir + "/zelk-" + logName + ".Mutex";
    const std::string elsewhere = folder + "/elsewhere";
    // The target must exist before link, which fails on a missing source.
    std::ofstream(elsewhere) << "x";
    bool planted = false;
    if (kind == "fifo") planted = ::mkfifo(lockFile.c_str(), 0666) == 0;
    if (kind == "symlink") planted = ::symlink(elsewhere.c_str(), lockFile.c_str()) == 0;
    if (kind == "directory") planted = ::mkdir(lockFile.c_str(), 0777) == 0;
    if (kind == "hard link") planted = ::link(elsewhere.c_str(), lockFile.c_str()) == 0;
    // An unknown kind matches none of the tests above and ends here too.
    if (!planted) return nullptr;
    return std::make_unique<PlantedLockFile>(lockDir);
}

}  // namespace zelktest
