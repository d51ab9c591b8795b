#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/socket.h"

// The byte stream under RELP: a TCP connection, plain or inside TLS.
namespace zelklog {

struct TlsSettings {
    bool enabled = false;
    std::string caFile;      // the certificates the collector's must chain to
    std::string serverName;  // checked against the collector's certificate
    std::string certFile;    // the client's own certificate and key (optional)
    std::string keyFile;
};

// Whether this build can speak TLS (OpenSSL), and why not when it cannot.
bool tlsAvailable(std::string& why);

class Transport {
public:
    virtual ~Transport() = default;
    virtual bool sendAll(const char* data, std::size_t size, std::string& error) = 0;
    // As platform::TcpConnection::receive.
    virtual long receive(char* buffer, std::size_t size, int timeoutMs, std::string& error) = 0;
};

// A connection to host:port, with TLS when the settings ask for it (the
// handshake done and the collector's certificate and name checked). None,
// with the reason in error, when that fails.
std::unique_ptr<Transport> connectTransport(const std::string& host, const std::string& port,
                                            const TlsSettings& tls, int timeoutMs, std::string& error);

}  // namespace zelklog
