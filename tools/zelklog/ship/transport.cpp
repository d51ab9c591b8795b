#include "ship/transport.h"

#include "ship/tls_session.h"

namespace zelklog {
namespace {

class PlainTransport : public Transport {
public:
    explicit PlainTransport(std::unique_ptr<platform::TcpConnection> connection) : mConnection(std::move(connection)) {}
    bool sendAll(const char* data, std::size_t size, std::string& error) override
    {
        return mConnection->sendAll(data, size, error);
    }
    long receive(char* buffer, std::size_t size, int timeoutMs, std::string& error) override
    {
        return mConnection->receive(buffer, size, timeoutMs, error);
    }

private:
    std::unique_ptr<platform::TcpConnection> mConnection;
};

}  // namespace

std::unique_ptr<Transport> connectTransport(const std::string& host, const std::string& port,
                                            const TlsSettings& tls, int timeoutMs, std::string& error)
{
    auto connection = std::make_unique<platform::TcpConnection>();
    if (!connection->connect(host, port, timeoutMs, error)) return nullptr;
    if (!tls.enabled) return std::make_unique<PlainTransport>(std::move(connection));
    return startTls(std::move(connection), tls, timeoutMs, error);
}

}  // namespace zelklog
