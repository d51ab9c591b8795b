#pragma once

// Makes the named mutex of a log file unusable, as a hostile or broken
// system can: off Windows by planting something that is not a lock file
// where the lock file belongs (or by pointing at a missing lock folder), on
// Windows by taking the mutex's name with an object of another type.

#include <memory>
#include <string>
#include <vector>

namespace zelktest {

class LockSquat {
public:
    virtual ~LockSquat() = default;
};

// The ways this platform's named lock can be spoiled.
std::vector<std::string> lockSquatKinds();

// Spoils the named lock of log files called logName (the text behind the
// path's last separator) in the given way, until the object goes away. The
// lock folder's temporary home, where one is needed, is folder. Null when
// the squat could not be set up.
std::unique_ptr<LockSquat> squatLock(const std::string& kind, const std::string& logName, const std::string& folder);

}  // namespace zelktest
