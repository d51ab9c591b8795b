#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ship/transport.h"

// The client's side of RELP, the Reliable Event Logging Protocol, over a
// transport. Every frame is "TXNR SP COMMAND SP DATALEN [SP DATA] LF": the
// session opens with "open" (offering relp_version, relp_software and
// commands=syslog), each "syslog" message is answered by an "rsp" frame of
// the same transaction number whose data starts with "200 OK", "close"
// ends the session, and the server may end it with "serverclose".
namespace zelklog {

class RelpSession {
public:
    explicit RelpSession(std::unique_ptr<Transport> transport) : mTransport(std::move(transport)) {}

    // The "open" exchange, waiting up to timeoutMs for the answer. False
    // with the reason in error (the server refused, or offers no syslog).
    bool open(const std::string& software, int timeoutMs, std::string& error);

    // Queues a syslog message; sent by flush (or once enough is queued).
    // Its transaction number.
    std::uint32_t queue(std::string_view message);
    bool flush(std::string& error);

    // An answer to one message.
    struct Answer {
        std::uint32_t txnr = 0;
        bool accepted = false;  // "200"; else text says what the server said
        std::string text;
    };
    // Waits up to timeoutMs for answers and appends those that came. False
    // with the reason in error when the connection is gone (closed, broken,
    // a frame that does not parse, or the server's "serverclose").
    bool receive(std::vector<Answer>& answers, int timeoutMs, std::string& error);

    // Ends the session politely: "close", and its answer for up to timeoutMs.
    void close(int timeoutMs);

    std::size_t queuedBytes() const { return mOut.size(); }

    // The largest transaction number: the next one after it is 1.
    static constexpr std::uint32_t kMaxTxnr = 999999999;

private:
    std::uint32_t nextTxnr();
    void appendFrame(std::uint32_t txnr, std::string_view command, std::string_view data);
    // Parses whole frames from mIn; false with error when one is malformed
    // or the server closed the session.
    bool parseFrames(std::vector<Answer>& answers, std::string& error);

    std::unique_ptr<Transport> mTransport;
    std::uint32_t mLastTxnr = 0;
    std::string mOut;  // frames not sent yet
    std::string mIn;   // bytes received, not parsed yet
    std::uint32_t mOpenTxnr = 0;
    bool mOpenAnswered = false;
    std::string mOpenAnswer;
    std::uint32_t mCloseTxnr = 0;
    bool mCloseAnswered = false;
};

}  // namespace zelklog
