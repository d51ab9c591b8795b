#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

// Writes the state file on a thread of its own, so that sending goes on
// while a save waits for the disk (an fsync takes milliseconds, more while
// other files of the disk are written). One save at a time.
namespace zelklog {

class StateSaver {
public:
    explicit StateSaver(std::string path);
    ~StateSaver();  // finishes the save under way
    StateSaver(const StateSaver&) = delete;
    StateSaver& operator=(const StateSaver&) = delete;

    // Whether a save is under way.
    bool busy();
    // Starts saving content, which covers records more acknowledged
    // records; false when a save is under way already.
    bool start(std::string content, std::size_t records);
    // The acknowledged records saved since the last call, waiting for the
    // save under way first when wait is set. A failed save is said in error
    // (and stops further saves).
    std::size_t takeSaved(bool wait, std::string& error);

private:
    void run();

    const std::string mPath;
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mBusy = false;
    bool mEnding = false;
    std::string mContent;
    std::size_t mRecords = 0;
    std::size_t mSaved = 0;
    std::string mError;
    std::thread mThread;  // last: started once the rest is set up
};

}  // namespace zelklog
