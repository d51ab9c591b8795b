#pragma once

// Holds a lock on a log file the way someone who may only read it can, until
// the object goes away.

#include <memory>
#include <string>

namespace zelktest {

class ReaderLock {
public:
    virtual ~ReaderLock() = default;
};

// The strongest hold a reader has on the writers: off Windows an fcntl read
// lock over the whole file, through a descriptor open for reading only; on
// Windows LockFileEx, exclusive, over the far end of the file's range where
// the writers' lock lies, through a handle open for reading only. Null when it cannot be taken.
std::unique_ptr<ReaderLock> holdAsReader(const std::string& path);

}  // namespace zelktest
