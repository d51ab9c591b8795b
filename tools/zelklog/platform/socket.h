#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A TCP connection to a collector (POSIX sockets, Winsock), closed by its
// destructor. Sends block, reads wait at most a given time, so that one
// thread can send, read acknowledgements and notice a stop request.
namespace zelklog::platform {

class TcpConnection {
public:
    TcpConnection() = default;
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Connects to host:port, trying each address the name has; gives up on
    // one after timeoutMs. False with the reason in error.
    bool connect(const std::string& host, const std::string& port, int timeoutMs, std::string& error);
    void close();
    bool isOpen() const { return mSocket != kClosed; }

    // Sends all of it; a send that makes no progress for the send time-out
    // (a collector that stopped reading) fails.
    bool sendAll(const char* data, std::size_t size, std::string& error);

    // Waits up to timeoutMs for bytes: how many were read into buffer, 0
    // when the peer closed the connection, kNothingYet when none came in
    // that time, -1 with the reason in error.
    long receive(char* buffer, std::size_t size, int timeoutMs, std::string& error);
    static constexpr long kNothingYet = -2;
    // Whether bytes can be read within timeoutMs (or the peer closed).
    bool waitReadable(int timeoutMs);

    // The socket, for a TLS library that works on it directly.
    std::intptr_t nativeHandle() const { return mSocket; }

    // Seconds without progress after which a send fails.
    static constexpr int kSendTimeoutSeconds = 30;

private:
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t mSocket = kClosed;  // a descriptor, or a SOCKET on Windows
};

}  // namespace zelklog::platform
