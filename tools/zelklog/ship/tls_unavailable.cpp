#include "ship/tls_session.h"

namespace zelklog {

bool tlsAvailable(std::string& why)
{
    why = "this build of zelklog has no TLS (it is built without OpenSSL)";
    return false;
}

std::unique_ptr<Transport> startTls(std::unique_ptr<platform::TcpConnection>, const TlsSettings&, int,
                                    std::string& error)
{
    tlsAvailable(error);
    return nullptr;
}

}  // namespace zelklog
