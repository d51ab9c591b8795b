#include "ship/tls_session.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace zelklog {
namespace {

// OpenSSL's queued errors as one text, or fallback when there are none.
std::string opensslErrors(const std::string& fallback)
{
    std::string text;
    while (const unsigned long code = ERR_get_error()) {
        char piece[256];
        ERR_error_string_n(code, piece, sizeof piece);
        if (!text.empty()) text += "; ";
        text += piece;
    }
    return text.empty() ? fallback : text;
}

struct ContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

class TlsTransport : public Transport {
public:
    TlsTransport(std::unique_ptr<platform::TcpConnection> connection, std::unique_ptr<SSL_CTX, ContextFree> context,
                 std::unique_ptr<SSL, SslFree> ssl)
        : mConnection(std::move(connection)),
          mContext(std::move(context)),
          mSsl(std::move(ssl))
    {}

    bool sendAll(const char* data, std::size_t size, std::string& error) override
    {
        while (size > 0) {
            std::size_t written = 0;
            if (SSL_write_ex(mSsl.get(), data, size, &written) != 1) {
                error = opensslErrors("the TLS connection failed");
                return false;
            }
            data += written;
            size -= written;
        }
        return true;
    }

    long receive(char* buffer, std::size_t size, int timeoutMs, std::string& error) override
    {
        // Bytes OpenSSL decrypted already are not seen by the socket.
        if (SSL_pending(mSsl.get()) == 0 && !mConnection->waitReadable(timeoutMs)) {
            return platform::TcpConnection::kNothingYet;
        }
        std::size_t got = 0;
        if (SSL_read_ex(mSsl.get(), buffer, size, &got) == 1) return static_cast<long>(got);
        const int reason = SSL_get_error(mSsl.get(), 0);
        if (reason == SSL_ERROR_ZERO_RETURN) return 0;
        // A record not yet whole, or a renegotiation: nothing for now.
        if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE) return platform::TcpConnection::kNothingYet;
        if (reason == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) return 0;  // closed without a TLS goodbye
        error = opensslErrors("the TLS connection failed");
        return -1;
    }

    ~TlsTransport() override
    {
        if (mSsl) SSL_shutdown(mSsl.get());
    }

private:
    std::unique_ptr<platform::TcpConnection> mConnection;
    std::unique_ptr<SSL_CTX, ContextFree> mContext;
    std::unique_ptr<SSL, SslFree> mSsl;
};

}  // namespace

bool tlsAvailable(std::string& why)
{
    why.clear();
    return true;
}

std::unique_ptr<Transport> startTls(std::unique_ptr<platform::TcpConnection> connection, const TlsSettings& tls,
                                    int timeoutMs, std::string& error)
{
    (void)timeoutMs;  // the handshake runs on the socket's own time-outs
    ERR_clear_error();
    std::unique_ptr<SSL_CTX, ContextFree> context(SSL_CTX_new(TLS_client_method()));
    if (!context) {
        error = opensslErrors("cannot set TLS up");
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    if (tls.caFile.empty() ? SSL_CTX_set_default_verify_paths(context.get()) != 1
                           : SSL_CTX_load_verify_locations(context.get(), tls.caFile.c_str(), nullptr) != 1) {
        error = "cannot load the CA certificates " + (tls.caFile.empty() ? "of the system" : tls.caFile) + ": " +
                opensslErrors("no certificate in it");
        return nullptr;
    }
    if (!tls.certFile.empty()) {
        const std::string key = tls.keyFile.empty() ? tls.certFile : tls.keyFile;
        if (SSL_CTX_use_certificate_chain_file(context.get(), tls.certFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context.get(), key.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(context.get()) != 1) {
            error = "cannot load the client certificate " + tls.certFile + " and key " + key + ": " +
                    opensslErrors("they do not match");
            return nullptr;
        }
    }
    std::unique_ptr<SSL, SslFree> ssl(SSL_new(context.get()));
    if (!ssl || SSL_set_fd(ssl.get(), static_cast<int>(connection->nativeHandle())) != 1) {
        error = opensslErrors("cannot set TLS up");
        return nullptr;
    }
    // The name is checked by OpenSSL's verification (host name or address),
    // and sent for the collector to choose its certificate.
    X509_VERIFY_PARAM* check = SSL_get0_param(ssl.get());
    X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    const bool isAddress = X509_VERIFY_PARAM_set1_ip_asc(check, tls.serverName.c_str()) == 1;
    if (!isAddress) {
        if (X509_VERIFY_PARAM_set1_host(check, tls.serverName.c_str(), 0) != 1) {
            error = "cannot check the name " + tls.serverName;
            return nullptr;
        }
        SSL_set_tlsext_host_name(ssl.get(), tls.serverName.c_str());
    }
    if (SSL_connect(ssl.get()) != 1) {
        const long verified = SSL_get_verify_result(ssl.get());
        error = verified != X509_V_OK ? std::string("the collector's certificate is refused: ") +
                                            X509_verify_cert_error_string(verified) + " (checked against " +
                                            (tls.caFile.empty() ? "the system's CAs" : tls.caFile) + " for " +
                                            tls.serverName + ")"
                                      : "the TLS handshake failed: " + opensslErrors("the collector closed it");
        return nullptr;
    }
    return std::make_unique<TlsTransport>(std::move(connection), std::move(context), std::move(ssl));
}

}  // namespace zelklog
