#include "ship/state_saver.h"

#include "platform/durable_file.h"

namespace zelklog {

StateSaver::StateSaver(std::string path) : mPath(std::move(path)), mThread([this] { run(); }) {}

StateSaver::~StateSaver()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEnding = true;
    }
    mChanged.notify_all();
    mThread.join();
}

bool StateSaver::busy()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mBusy;
}

bool StateSaver::start(std::string content, std::size_t records)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mBusy || !mError.empty()) return false;
        mBusy = true;
        mContent = std::move(content);
        mRecords = records;
    }
    mChanged.notify_all();
    return true;
}

std::size_t StateSaver::takeSaved(bool wait, std::string& error)
{
    std::unique_lock<std::mutex> lock(mMutex);
    if (wait) mChanged.wait(lock, [this] { return !mBusy; });
    const std::size_t saved = mSaved;
    mSaved = 0;
    error = mError;
    return saved;
}

void StateSaver::run()
{
    std::unique_lock<std::mutex> lock(mMutex);
    while (true) {
        mChanged.wait(lock, [this] { return mBusy || mEnding; });
        if (!mBusy) return;
        const std::string content = std::move(mContent);
        const std::size_t records = mRecords;
        lock.unlock();
        std::string error;
        const bool saved = platform::replaceFileDurably(mPath, content, error);
        lock.lock();
        if (saved) {
            mSaved += records;
        } else {
            mError = error;
        }
        mBusy = false;
        mChanged.notify_all();
    }
}

}  // namespace zelklog
