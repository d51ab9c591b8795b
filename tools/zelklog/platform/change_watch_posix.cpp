#include "platform/change_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zelklog::platform {
namespace {

constexpr std::uint32_t kEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// Without inotify (no more watches allowed, say) the folder is polled.
constexpr auto kPollWithout = std::chrono::milliseconds(25);

bool outputIsPipe()
{
    struct stat info {};
    return ::fstat(STDOUT_FILENO, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

}  // namespace

ChangeWatch::ChangeWatch() : mHandle(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {}

ChangeWatch::~ChangeWatch()
{
    if (mHandle >= 0) ::close(static_cast<int>(mHandle));
}

void ChangeWatch::watchFolderOf(const std::string& utf8Path)
{
    const std::size_t slash = utf8Path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : utf8Path.substr(0, slash);
    if (std::find(mFolders.begin(), mFolders.end(), folder) != mFolders.end()) return;
    mFolders.push_back(folder);
    if (mHandle >= 0 && ::inotify_add_watch(static_cast<int>(mHandle), folder.c_str(), kEvents) < 0) {
        ::close(static_cast<int>(mHandle));
        mHandle = -1;
    }
}

void ChangeWatch::wait(std::chrono::milliseconds limit)
{
    struct pollfd wanted[2] = {};
    nfds_t count = 0;
    if (mHandle >= 0) {
        wanted[count].fd = static_cast<int>(mHandle);
        wanted[count++].events = POLLIN;
    } else {
        limit = std::min(limit, kPollWithout);
    }
    if (outputIsPipe()) {
        // No events asked: POLLERR alone says the reader closed its end.
        wanted[count].fd = STDOUT_FILENO;
        wanted[count++].events = 0;
    }
    ::poll(wanted, count, static_cast<int>(limit.count()));
    if (mHandle < 0) return;
    // What happened does not matter, only that something did: the caller
    // looks at its files itself.
    char events[4096];
    while (::read(static_cast<int>(mHandle), events, sizeof events) > 0) {}
}

}  // namespace zelklog::platform
