#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <zelkutil/mutex.h>

namespace zelktest {

// A thread that holds a named mutex (a mutex is owned by a thread) until
// told to let go, or until the object goes away.
class MutexHolder {
public:
    explicit MutexHolder(const std::string& name)
        : mThread([this, name] {
              ZelkMutex mutex;
              const bool owned = mutex.create(TStr(name.c_str())) && mutex.wait(5000);
              std::unique_lock<std::mutex> lock(mLock);
              mState = owned ? State::Held : State::Failed;
              mChanged.notify_all();
              mChanged.wait(lock, [this] { return mLetGo; });
              if (owned) {
                  if (mBeforeRelease) mBeforeRelease();
                  mutex.release();
              }
          })
    {
        std::unique_lock<std::mutex> lock(mLock);
        mChanged.wait(lock, [this] { return mState != State::Starting; });
    }
    ~MutexHolder() { letGo(); }

    bool held() const { return mState == State::Held; }
    // Runs on the holder's thread just before it releases.
    void onRelease(std::function<void()> action) { mBeforeRelease = std::move(action); }
    void letGo()
    {
        {
            std::lock_guard<std::mutex> lock(mLock);
            mLetGo = true;
        }
        mChanged.notify_all();
        if (mThread.joinable()) mThread.join();
    }

private:
    enum class State { Starting, Held, Failed };
    std::mutex mLock;
    std::condition_variable mChanged;
    State mState = State::Starting;
    bool mLetGo = false;
    std::function<void()> mBeforeRelease;
    std::thread mThread;
};

}  // namespace zelktest
