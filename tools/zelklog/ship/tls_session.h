#pragma once

#include <memory>
#include <string>

#include "ship/transport.h"

// TLS over a connected socket: tls_openssl.cpp where the build has OpenSSL,
// tls_unavailable.cpp where it has not (the MinGW build).
namespace zelklog {

// The client's handshake on connection: the collector's certificate must
// chain to the CA file and name tls.serverName. None, with the reason in
// error, when it fails.
std::unique_ptr<Transport> startTls(std::unique_ptr<platform::TcpConnection> connection, const TlsSettings& tls,
                                    int timeoutMs, std::string& error);

}  // namespace zelklog
