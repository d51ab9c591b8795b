#include "logger/reader_lock.h"

#include <fcntl.h>
#include <unistd.h>

namespace zelktest {
namespace {

class FcntlReadLock : public ReaderLock {
public:
    explicit FcntlReadLock(int fd) : mFd(fd) {}
    ~FcntlReadLock() override { ::close(mFd); }

private:
    int mFd;
};

}  // namespace

std::unique_ptr<ReaderLock> holdAsReader(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // An open-file-description lock, so that the writers' own closes in this
    // process leave it in place (a classic one would go with them).
    struct flock whole {};
    whole.l_type = F_RDLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;
    if (::fcntl(fd, F_OFD_SETLK, &whole) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FcntlReadLock>(fd);
}

}  // namespace zelktest
