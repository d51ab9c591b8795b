#pragma once

// What the fault tests need of the operating system: how many descriptors
// (handles) the process holds, and a file or folder that nobody may write.

#include <string>

namespace zelktest {

// Open descriptors (Linux) or handles (Windows) of this process; 0 or less
// when the system does not say (Wine).
long openHandles();

// Makes a file or folder unwritable for this process, also when it runs as
// root (which ignores mode bits), and undoes it at the end.
class Unwritable {
public:
    explicit Unwritable(std::string path);
    ~Unwritable();
    Unwritable(const Unwritable&) = delete;
    Unwritable& operator=(const Unwritable&) = delete;

    // False when this system offers no way to do it; the test then skips.
    bool done() const { return mDone; }

private:
    std::string mPath;
    unsigned mSaved = 0;
    bool mDone = false;
};

}  // namespace zelktest
