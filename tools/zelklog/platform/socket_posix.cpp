#include "platform/socket.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace zelklog::platform {
namespace {

std::string errnoText(int error) { return std::strerror(error); }

// A non-blocking connect that waits at most timeoutMs; the socket is
// blocking again afterwards.
bool connectWithin(int fd, const sockaddr* address, socklen_t length, int timeoutMs, std::string& error)
{
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int result = ::connect(fd, address, length);
    if (result != 0 && errno == EINPROGRESS) {
        pollfd waiting{fd, POLLOUT, 0};
        do {
            result = ::poll(&waiting, 1, timeoutMs);
        } while (result < 0 && errno == EINTR);
        if (result == 0) {
            error = "no answer within " + std::to_string(timeoutMs / 1000) + " s";
            return false;
        }
        int failure = 0;
        socklen_t size = sizeof failure;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size);
        if (result < 0 || failure != 0) {
            error = errnoText(result < 0 ? errno : failure);
            return false;
        }
    } else if (result != 0) {
        error = errnoText(errno);
        return false;
    }
    fcntl(fd, F_SETFL, flags);
    return true;
}

}  // namespace

TcpConnection::~TcpConnection() { close(); }

void TcpConnection::close()
{
    if (mSocket == kClosed) return;
    ::close(static_cast<int>(mSocket));
    mSocket = kClosed;
}

bool TcpConnection::connect(const std::string& host, const std::string& port, int timeoutMs, std::string& error)
{
    close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (resolved != 0) {
        error = "cannot resolve " + host + ": " + gai_strerror(resolved);
        return false;
    }
    error.clear();
    for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
        const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (fd < 0) {
            error = errnoText(errno);
            continue;
        }
        if (connectWithin(fd, address->ai_addr, address->ai_addrlen, timeoutMs, error)) {
            const int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // A peer that stops reading must not block a send for ever.
            timeval limit{kSendTimeoutSeconds, 0};
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            mSocket = fd;
            break;
        }
        ::close(fd);
    }
    freeaddrinfo(found);
    return mSocket != kClosed;
}

bool TcpConnection::sendAll(const char* data, std::size_t size, std::string& error)
{
    while (size > 0) {
        // MSG_NOSIGNAL: a peer that went away is an error here, not SIGPIPE.
        const ssize_t sent = ::send(static_cast<int>(mSocket), data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) {
            error = sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)
                        ? "the collector took nothing for " + std::to_string(kSendTimeoutSeconds) + " s"
                        : errnoText(errno);
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool TcpConnection::waitReadable(int timeoutMs)
{
    pollfd waiting{static_cast<int>(mSocket), POLLIN, 0};
    const int result = ::poll(&waiting, 1, timeoutMs);
    return result > 0;
}

long TcpConnection::receive(char* buffer, std::size_t size, int timeoutMs, std::string& error)
{
    if (!waitReadable(timeoutMs)) return kNothingYet;
    const ssize_t got = ::recv(static_cast<int>(mSocket), buffer, size, 0);
    if (got < 0) {
        if (errno == EINTR || errno == EAGAIN) return kNothingYet;
        error = errnoText(errno);
        return -1;
    }
    return static_cast<long>(got);
}

}  // namespace zelklog::platform
