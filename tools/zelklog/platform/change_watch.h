#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// Wakes a follower when a file in the folders it watches changes: grows,
// shrinks, is created or renamed (inotify on Linux; a short poll on Windows,
// where a folder's change notification does not report an open file that
// grows). It also wakes when standard output goes away, so that a follower
// with nothing to print ends as soon as its reader does.
namespace zelklog::platform {

class ChangeWatch {
public:
    ChangeWatch();
    ~ChangeWatch();
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    // Watches the folder that holds this file (the file itself may come and
    // go, by rotation).
    void watchFolderOf(const std::string& utf8Path);

    // Returns once something changed, standard output closed, a stop was
    // asked for, or the time is up, whichever is first.
    void wait(std::chrono::milliseconds limit);

private:
    std::intptr_t mHandle;
    std::vector<std::string> mFolders;
};

}  // namespace zelklog::platform
