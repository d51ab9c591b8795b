#include "platform/change_watch.h"

#include <windows.h>

#include <algorithm>

#include "platform/system.h"

namespace zelklog::platform {
namespace {

// Short enough that a new record reaches the output well within 100 ms.
constexpr auto kPoll = std::chrono::milliseconds(25);

}  // namespace

ChangeWatch::ChangeWatch() : mHandle(0) {}

ChangeWatch::~ChangeWatch() = default;

void ChangeWatch::watchFolderOf(const std::string& utf8Path) { mFolders.push_back(utf8Path); }

void ChangeWatch::wait(std::chrono::milliseconds limit)
{
    // One poll step is one wake-up: the caller looks at its files itself.
    if (stopRequested() || outputClosed()) return;
    Sleep(static_cast<DWORD>(std::min(limit, kPoll).count()));
}

}  // namespace zelklog::platform
