#include "platform/durable_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace zelklog::platform {
namespace {

// A descriptor closed by its destructor.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
};

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool replaceFileDurably(const std::string& utf8Path, const std::string& content, std::string& error)
{
    const std::string temporary = utf8Path + ".tmp";
    {
        Descriptor file{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
        if (file.fd < 0) {
            error = "cannot write " + temporary + ": " + std::strerror(errno);
            return false;
        }
        const char* data = content.data();
        std::size_t left = content.size();
        while (left > 0) {
            const ssize_t written = ::write(file.fd, data, left);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                error = "cannot write " + temporary + ": " + std::strerror(errno);
                return false;
            }
            data += written;
            left -= static_cast<std::size_t>(written);
        }
        if (::fsync(file.fd) != 0) {
            error = "cannot flush " + temporary + ": " + std::strerror(errno);
            return false;
        }
    }
    if (::rename(temporary.c_str(), utf8Path.c_str()) != 0) {
        error = "cannot rename " + temporary + " to " + utf8Path + ": " + std::strerror(errno);
        return false;
    }
    // The rename itself lasts once the folder is flushed.
    Descriptor folder{::open(folderOf(utf8Path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (folder.fd >= 0) ::fsync(folder.fd);
    return true;
}

}  // namespace zelklog::platform
