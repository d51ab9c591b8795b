#pragma once

// What a developer sees with ZELK_DIAGNOSTICS set: why a record was
// dropped or written with less than it should have, on standard error, once
// per cause and logger. Without the variable the library stays silent.

#include <string>

#include <zelkutil/zelkutil.h>

namespace zelk::detail {

enum class Cause : unsigned {
    noSection = 1u << 0,          // startLogging() not called: the record is dropped
    fileRefused = 1u << 1,        // the log file could not be opened: dropped
    namedLockTimedOut = 1u << 2,  // written without the named mutex
    namedLockUnusable = 1u << 3,  // the named mutex cannot be used: only the file lock orders writers
    fileLockTimedOut = 1u << 4,   // written without the lock on the file
    noTable = 1u << 5,            // no error-code table: no component names or descriptions
};

// Whether ZELK_DIAGNOSTICS was present when the library was loaded.
extern const bool gDiagnosticsWanted;
inline bool diagnosticsWanted() { return gDiagnosticsWanted; }

// Whether a failed open's error says that no more files could be opened
// (EMFILE, ENFILE): the file itself may be fine then.
bool outOfFiles(int error);

// An open's error in words; running out of files is said as such.
std::string openError(int error);

// Says why, unless this logger (its `reported` causes) said so already.
void diagnose(unsigned& reported, Cause cause, const TStr& logFile, const std::string& why);

}  // namespace zelk::detail
