#include "platform/socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>


namespace zelklog::platform {
namespace {

std::string socketErrorText(int code)
{
    char* text = nullptr;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = length > 0 && text != nullptr ? std::string(text, length) : "error " + std::to_string(code);
    if (text != nullptr) LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == '.')) result.pop_back();
    return result;
}

// Winsock is started once for the process and left running until it ends.
bool startWinsock(std::string& error)
{
    static int started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0) error = "cannot start Winsock: " + socketErrorText(started);
    return started == 0;
}

SOCKET asSocket(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

bool connectWithin(SOCKET socket, const sockaddr* address, int length, int timeoutMs, std::string& error)
{
    u_long nonBlocking = 1;
    ioctlsocket(socket, FIONBIO, &nonBlocking);
    if (::connect(socket, address, length) != 0) {
        const int code = WSAGetLastError();
        if (code != WSAEWOULDBLOCK) {
            error = socketErrorText(code);
            return false;
        }
        WSAPOLLFD waiting{socket, POLLWRNORM, 0};
        const int result = WSAPoll(&waiting, 1, timeoutMs);
        if (result == 0) {
            error = "no answer within " + std::to_string(timeoutMs / 1000) + " s";
            return false;
        }
        int failure = 0;
        int size = sizeof failure;
        getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&failure), &size);
        if (result < 0 || failure != 0 || (waiting.revents & (POLLERR | POLLHUP)) != 0) {
            error = socketErrorText(failure != 0 ? failure : WSAECONNREFUSED);
            return false;
        }
    }
    nonBlocking = 0;
    ioctlsocket(socket, FIONBIO, &nonBlocking);
    return true;
}

}  // namespace

TcpConnection::~TcpConnection() { close(); }

void TcpConnection::close()
{
    if (mSocket == kClosed) return;
    closesocket(asSocket(mSocket));
    mSocket = kClosed;
}

bool TcpConnection::connect(const std::string& host, const std::string& port, int timeoutMs, std::string& error)
{
    close();
    if (!startWinsock(error)) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const int resolved = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (resolved != 0) {
        error = "cannot resolve " + host + ": " + socketErrorText(resolved);
        return false;
    }
    error.clear();
    for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
        const SOCKET socket = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (socket == INVALID_SOCKET) {
            error = socketErrorText(WSAGetLastError());
            continue;
        }
        if (connectWithin(socket, address->ai_addr, static_cast<int>(address->ai_addrlen), timeoutMs, error)) {
            const BOOL one = TRUE;
            setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
            const DWORD limit = kSendTimeoutSeconds * 1000;
            setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
            mSocket = static_cast<std::intptr_t>(socket);
            break;
        }
        closesocket(socket);
    }
    freeaddrinfo(found);
    return mSocket != kClosed;
}

bool TcpConnection::sendAll(const char* data, std::size_t size, std::string& error)
{
    while (size > 0) {
        const int piece = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
        const int sent = ::send(asSocket(mSocket), data, piece, 0);
        if (sent <= 0) {
            const int code = WSAGetLastError();
            error = code == WSAETIMEDOUT
                        ? "the collector took nothing for " + std::to_string(kSendTimeoutSeconds) + " s"
                        : socketErrorText(code);
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool TcpConnection::waitReadable(int timeoutMs)
{
    WSAPOLLFD waiting{asSocket(mSocket), POLLRDNORM, 0};
    return WSAPoll(&waiting, 1, timeoutMs) > 0;
}

long TcpConnection::receive(char* buffer, std::size_t size, int timeoutMs, std::string& error)
{
    if (!waitReadable(timeoutMs)) return kNothingYet;
    const int piece = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
    const int got = ::recv(asSocket(mSocket), buffer, piece, 0);
    if (got < 0) {
        const int code = WSAGetLastError();
        if (code == WSAEWOULDBLOCK) return kNothingYet;
        error = socketErrorText(code);
        return -1;
    }
    return got;
}

}  // namespace zelklog::platform
