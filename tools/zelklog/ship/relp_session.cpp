#include "ship/relp_session.h"

#include <chrono>

namespace zelklog {
namespace {

// Queued frames are sent once this much is waiting, or on flush.
constexpr std::size_t kSendChunk = 64 * 1024;
// A DATALEN beyond this is taken as a broken stream.
constexpr std::size_t kMaxAnswerData = 128 * 1024;

bool allDigits(std::string_view text)
{
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::uint32_t numberOf(std::string_view digits)
{
    std::uint32_t value = 0;
    for (char c : digits) value = value * 10 + static_cast<std::uint32_t>(c - '0');
    return value;
}

// The server's offers, one per line: whether "commands=" names syslog.
bool offersSyslog(std::string_view data)
{
    std::size_t start = 0;
    while (start <= data.size()) {
        std::size_t end = data.find('\n', start);
        if (end == std::string_view::npos) end = data.size();
        const std::string_view line = data.substr(start, end - start);
        if (line.substr(0, 9) == "commands=") {
            std::string_view list = line.substr(9);
            std::size_t at = 0;
            while (at <= list.size()) {
                std::size_t comma = list.find(',', at);
                if (comma == std::string_view::npos) comma = list.size();
                if (list.substr(at, comma - at) == "syslog") return true;
                at = comma + 1;
            }
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

std::uint32_t RelpSession::nextTxnr()
{
    mLastTxnr = mLastTxnr >= kMaxTxnr ? 1 : mLastTxnr + 1;
    return mLastTxnr;
}

void RelpSession::appendFrame(std::uint32_t txnr, std::string_view command, std::string_view data)
{
    mOut += std::to_string(txnr);
    mOut += ' ';
    mOut += command;
    mOut += ' ';
    mOut += std::to_string(data.size());
    if (!data.empty()) {
        mOut += ' ';
        mOut += data;
    }
    mOut += '\n';
}

bool RelpSession::open(const std::string& software, int timeoutMs, std::string& error)
{
    mOpenTxnr = nextTxnr();
    appendFrame(mOpenTxnr, "open", "relp_version=0\nrelp_software=" + software + "\ncommands=syslog");
    if (!flush(error)) return false;
    std::vector<Answer> answers;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!mOpenAnswered) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            error = "the collector did not answer the RELP open within " + std::to_string(timeoutMs / 1000) + " s";
            return false;
        }
        if (!receive(answers, static_cast<int>(left), error)) return false;
    }
    if (mOpenAnswer.compare(0, 3, "200") != 0) {
        error = "the collector refused the RELP session: " + mOpenAnswer.substr(0, mOpenAnswer.find('\n'));
        return false;
    }
    if (!offersSyslog(mOpenAnswer)) {
        error = "the collector offers no syslog command";
        return false;
    }
    return true;
}

std::uint32_t RelpSession::queue(std::string_view message)
{
    const std::uint32_t txnr = nextTxnr();
    appendFrame(txnr, "syslog", message);
    return txnr;
}

bool RelpSession::flush(std::string& error)
{
    if (mOut.empty()) return true;
    const bool sent = mTransport->sendAll(mOut.data(), mOut.size(), error);
    mOut.clear();
    return sent;
}

bool RelpSession::receive(std::vector<Answer>& answers, int timeoutMs, std::string& error)
{
    if (mOut.size() >= kSendChunk && !flush(error)) return false;
    char buffer[16 * 1024];
    const long got = mTransport->receive(buffer, sizeof buffer, timeoutMs, error);
    if (got == platform::TcpConnection::kNothingYet) return true;
    if (got < 0) return false;
    if (got == 0) {
        error = "the collector closed the connection";
        return false;
    }
    mIn.append(buffer, static_cast<std::size_t>(got));
    return parseFrames(answers, error);
}

bool RelpSession::parseFrames(std::vector<Answer>& answers, std::string& error)
{
    std::size_t at = 0;
    while (true) {
        const std::string_view rest = std::string_view(mIn).substr(at);
        const std::size_t firstSpace = rest.find(' ');
        const std::size_t secondSpace = firstSpace == std::string_view::npos ? firstSpace : rest.find(' ', firstSpace + 1);
        if (secondSpace == std::string_view::npos) {
            if (rest.size() > 64) break;  // no header this long: malformed below
            mIn.erase(0, at);
            return true;
        }
        const std::string_view txnr = rest.substr(0, firstSpace);
        const std::string_view command = rest.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        // DATALEN ends at a space (data follows) or at the line feed (none).
        std::size_t lengthEnd = secondSpace + 1;
        while (lengthEnd < rest.size() && rest[lengthEnd] >= '0' && rest[lengthEnd] <= '9') ++lengthEnd;
        if (lengthEnd == rest.size()) {
            mIn.erase(0, at);
            return true;
        }
        const std::string_view length = rest.substr(secondSpace + 1, lengthEnd - secondSpace - 1);
        if (!allDigits(txnr) || !allDigits(length) || (rest[lengthEnd] != ' ' && rest[lengthEnd] != '\n')) break;
        const std::size_t dataLength = numberOf(length);
        if (dataLength > kMaxAnswerData) break;
        const std::size_t dataStart = rest[lengthEnd] == ' ' ? lengthEnd + 1 : lengthEnd;
        if (dataLength > 0 && rest[lengthEnd] != ' ') break;
        if (rest.size() < dataStart + dataLength + 1) {
            mIn.erase(0, at);
            return true;
        }
        const std::size_t frameEnd = dataStart + dataLength;
        if (rest[frameEnd] != '\n' && !(dataLength == 0 && rest[lengthEnd] == '\n')) break;
        const std::string_view data = rest.substr(dataStart, dataLength);
        const std::uint32_t number = numberOf(txnr);
        at += (dataLength == 0 && rest[lengthEnd] == '\n') ? lengthEnd + 1 : frameEnd + 1;
        if (command == "serverclose") {
            error = "the collector ended the session (serverclose)";
            return false;
        }
        if (command != "rsp") continue;  // nothing else is meant for a client
        if (number == mOpenTxnr && !mOpenAnswered) {
            mOpenAnswered = true;
            mOpenAnswer = std::string(data);
        } else if (number == mCloseTxnr && mCloseTxnr != 0) {
            mCloseAnswered = true;
        } else {
            Answer answer;
            answer.txnr = number;
            answer.accepted = data.substr(0, 3) == "200";
            answer.text = std::string(data);
            answers.push_back(std::move(answer));
        }
    }
    error = "the collector sent what is not RELP: \"" + mIn.substr(at, 40) + "\"";
    return false;
}

void RelpSession::close(int timeoutMs)
{
    mCloseTxnr = nextTxnr();
    appendFrame(mCloseTxnr, "close", "");
    std::string error;
    if (!flush(error)) return;
    std::vector<Answer> answers;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!mCloseAnswered && std::chrono::steady_clock::now() < deadline) {
        if (!receive(answers, 50, error)) return;
    }
}

}  // namespace zelklog
