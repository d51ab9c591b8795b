// zelklog ship's pieces without a collector: the RELP session over a
// scripted transport (frames as they go out, answers split anywhere, the
// server's refusals and its close), the syslog message, the state file, and
// the shipper against a collector that refuses records.

#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zelk/loggers.h>

#include "platform/system.h"
#include "read/log_reader.h"
#include "ship/relp_session.h"
#include "ship/ship_state.h"
#include "ship/shipper.h"
#include "ship/syslog_message.h"
#include "support/captured_errors.h"
#include "support/temp_dir.h"

using namespace zelklog;

namespace {

// What the client sent, and what the "server" answers: each piece is one
// receive's worth.
struct Script {
    std::string sent;
    std::deque<std::string> answers;
};

class ScriptedTransport : public Transport {
public:
    explicit ScriptedTransport(Script& script) : mScript(script) {}
    bool sendAll(const char* data, std::size_t size, std::string&) override
    {
        mScript.sent.append(data, size);
        return true;
    }
    long receive(char* buffer, std::size_t size, int, std::string&) override
    {
        if (mScript.answers.empty()) return platform::TcpConnection::kNothingYet;
        std::string piece = mScript.answers.front();
        mScript.answers.pop_front();
        if (piece.empty()) return 0;  // the server closed the connection
        const std::size_t taken = std::min(size, piece.size());
        piece.copy(buffer, taken);
        if (taken < piece.size()) mScript.answers.push_front(piece.substr(taken));
        return static_cast<long>(taken);
    }

private:
    Script& mScript;
};

const std::string kOpenAnswer = "200 OK\nrelp_version=0\nrelp_software=test\ncommands=syslog";

std::string frame(const std::string& txnr, const std::string& command, const std::string& data)
{
    return txnr + ' ' + command + ' ' + std::to_string(data.size()) + (data.empty() ? "" : ' ' + data) + '\n';
}

// A session opened against the script (the open answered in two pieces).
std::unique_ptr<RelpSession> opened(Script& script)
{
    const std::string answer = frame("1", "rsp", kOpenAnswer);
    script.answers = {answer.substr(0, 7), answer.substr(7)};
    auto session = std::make_unique<RelpSession>(std::make_unique<ScriptedTransport>(script));
    std::string error;
    EXPECT_TRUE(session->open("zelklog,1,-", 1000, error)) << error;
    return session;
}

}  // namespace

TEST(RelpSession, OpensWithItsOffersAndTakesTheAnswersOfEachMessage)
{
    Script script;
    auto session = opened(script);
    EXPECT_EQ(script.sent, frame("1", "open", "relp_version=0\nrelp_software=zelklog,1,-\ncommands=syslog"));

    script.sent.clear();
    EXPECT_EQ(session->queue("<11>1 first"), 2u);
    EXPECT_EQ(session->queue("<11>1 second"), 3u);
    EXPECT_EQ(session->queue(""), 4u);
    std::string error;
    ASSERT_TRUE(session->flush(error)) << error;
    EXPECT_EQ(script.sent, frame("2", "syslog", "<11>1 first") + frame("3", "syslog", "<11>1 second") + "4 syslog 0\n");

    // Answers split anywhere, out of order, one refused, one with no data.
    const std::string answers = frame("3", "rsp", "200 OK") + frame("2", "rsp", "200 OK") +
                                frame("4", "rsp", "500 not now") + "5 rsp 0\n";
    for (std::size_t at = 0; at < answers.size(); at += 5) script.answers.push_back(answers.substr(at, 5));
    std::vector<RelpSession::Answer> got;
    while (!script.answers.empty()) ASSERT_TRUE(session->receive(got, 0, error)) << error;
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].txnr, 3u);
    EXPECT_TRUE(got[0].accepted);
    EXPECT_EQ(got[1].txnr, 2u);
    EXPECT_TRUE(got[1].accepted);
    EXPECT_EQ(got[2].txnr, 4u);
    EXPECT_FALSE(got[2].accepted);
    EXPECT_EQ(got[2].text, "500 not now");
    EXPECT_FALSE(got[3].accepted);
}

TEST(RelpSession, RefusesWhatIsNotASessionToSendSyslogOver)
{
    struct Case {
        const char* what;
        std::string answer;
        const char* said;
    } cases[] = {
        {"an open refused", frame("1", "rsp", "500 no"), "refused the RELP session: 500 no"},
        {"no syslog command", frame("1", "rsp", "200 OK\nrelp_version=0\ncommands=other"), "offers no syslog"},
        {"not RELP", "HTTP/1.1 400 Bad Request\r\n\r\n", "not RELP"},
        {"closed", "", "closed the connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Script script;
        script.answers = {c.answer};
        RelpSession session(std::make_unique<ScriptedTransport>(script));
        std::string error;
        EXPECT_FALSE(session.open("zelklog,1,-", 1000, error));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
}

TEST(RelpSession, TheServersCloseAndABrokenFrameEndTheSession)
{
    for (const std::string& ending : {std::string("0 serverclose 0\n"), std::string("2 rsp x 200 OK\n"),
                                      std::string("2 rsp 6 200 OKX\n")}) {
        SCOPED_TRACE(ending);
        Script script;
        auto session = opened(script);
        session->queue("<11>1 m");
        std::string error;
        ASSERT_TRUE(session->flush(error));
        script.answers = {ending};
        std::vector<RelpSession::Answer> got;
        EXPECT_FALSE(session->receive(got, 0, error));
        EXPECT_TRUE(got.empty());
        EXPECT_FALSE(error.empty());
    }
}

TEST(SyslogMessage, AnRfc5424MessageWithTheIdAndTheRecordsJson)
{
    LogRecord record;
    record.form = LineForm::Debug;
    record.hasHeader = true;
    record.header = {"2024/03/07", "14:05:09", "812"};
    record.firstLine = record.lastLine = 3;
    record.entries = {{"Component", "Core"}, {"Message", "started"}};
    record.place = RecordPlace{7, 42, 1000, 1050, 3, 0};
    RecordContext context;
    context.file = "app.log";
    context.defaultHost = "web\"1]";
    MessageSettings settings{"web1", "zelk app", "zelk@32473"};
    std::string message;
    appendSyslogMessage(message, record, context, settings);
    // <user.debug>1 TIME HOST APP(no spaces) PROCID MSGID [SD] JSON
    const std::string front = "<15>1 2024-03-07T14:05:09";
    EXPECT_EQ(message.substr(0, front.size()), front) << message;
    const std::string middle = " web1 zelk_app 812 debug [zelk@32473 id=\"web1:7:42:1000\" host=\"web1\" file=\"7:42\" "
                               "offset=\"1000\"] {";
    EXPECT_NE(message.find(middle), std::string::npos) << message;
    std::string json;
    appendRecordJson(json, record, context);
    EXPECT_EQ(message.substr(message.size() - json.size()), json);

    // A value's '"', '\' and ']' are escaped.
    settings.host = "a\"b]c\\";
    message.clear();
    appendSyslogMessage(message, record, context, settings);
    EXPECT_NE(message.find("host=\"a\\\"b\\]c\\\\\""), std::string::npos) << message;
}

TEST(SyslogMessage, SdIds)
{
    for (const char* good : {"zelk@32473", "a@1", "my-app@12345"}) EXPECT_TRUE(validSdId(good)) << good;
    for (const char* bad : {"zelk", "@32473", "zelk@", "zelk@12a", "ze lk@1", "ze=k@1", "z]@1", "z\"@1",
                            "a-very-long-name-of-many-letters@32473"}) {
        EXPECT_FALSE(validSdId(bad)) << bad;
    }
}

TEST(ShipState, SavedWholeAndReadBackWithAnyName)
{
    zelktest::TempDir dir;
    const std::string file = dir.file("ship.state");
    ShipState state;
    std::string error;
    ASSERT_TRUE(state.load(file, error)) << "a missing file is an empty state: " << error;
    const std::string odd = "/var/log/with space\\and\nline feed.log";
    // Known bytes of every value, line feeds and spaces among them.
    auto known = std::make_shared<KnownBytes>();
    known->at = 4000;
    for (int c = 0; c < 256; ++c) known->bytes += static_cast<char>(c);
    ShipPosition copied;
    copied.volume = 1;
    copied.file = 2;
    copied.base = 9000;
    copied.end = 13096;
    copied.lines = 4;
    copied.known = known;
    state.set(odd, copied);
    ShipPosition plain;
    plain.volume = 5;
    plain.file = 6;
    plain.end = 7;
    state.set("/var/log/plain.log", plain);
    // Starts on empty logs, LOG.1 beside one of them then.
    ShipPosition emptyBeside;
    emptyBeside.copyAtStart = platform::FileIdentity{true, 8, 9, 0};
    state.set("/var/log/empty-beside.log", emptyBeside);
    ShipPosition emptyAlone;
    emptyAlone.copyAtStart = platform::FileIdentity{};
    state.set("/var/log/empty-alone.log", emptyAlone);
    ASSERT_TRUE(state.save(file, error)) << error;
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));

    ShipState back;
    ASSERT_TRUE(back.load(file, error)) << error;
    ASSERT_NE(back.find(odd), nullptr);
    EXPECT_EQ(back.find(odd)->base, 9000u);
    EXPECT_EQ(back.find(odd)->end, 13096u);
    EXPECT_EQ(back.find(odd)->lines, 4u);
    ASSERT_NE(back.find(odd)->known, nullptr);
    EXPECT_EQ(back.find(odd)->known->at, 4000u);
    EXPECT_EQ(back.find(odd)->known->bytes, known->bytes);
    ASSERT_NE(back.find("/var/log/plain.log"), nullptr);
    EXPECT_EQ(back.find("/var/log/plain.log")->volume, 5u);
    EXPECT_EQ(back.find("/var/log/plain.log")->file, 6u);
    EXPECT_EQ(back.find("/var/log/plain.log")->base, 0u);
    EXPECT_FALSE(back.find("/var/log/plain.log")->lines.has_value());
    EXPECT_EQ(back.find("/var/log/plain.log")->known, nullptr);
    EXPECT_FALSE(back.find("/var/log/plain.log")->copyAtStart.has_value());
    ASSERT_NE(back.find("/var/log/empty-beside.log"), nullptr);
    ASSERT_TRUE(back.find("/var/log/empty-beside.log")->copyAtStart.has_value());
    EXPECT_TRUE(back.find("/var/log/empty-beside.log")->copyAtStart->sameFile(platform::FileIdentity{true, 8, 9, 0}));
    ASSERT_NE(back.find("/var/log/empty-alone.log"), nullptr);
    ASSERT_TRUE(back.find("/var/log/empty-alone.log")->copyAtStart.has_value());
    EXPECT_FALSE(back.find("/var/log/empty-alone.log")->copyAtStart->exists);
    EXPECT_EQ(back.find("/var/log/other.log"), nullptr);
    EXPECT_EQ(back.text(), state.text());

    // The second format goes on as it was: no LOG.1 recorded.
    ASSERT_TRUE(zelktest::writeFile(file, "zelklog-ship-state 2\n3 4 100 500 12 0 - /var/log/b.log\n"));
    ASSERT_TRUE(back.load(file, error)) << error;
    ASSERT_NE(back.find("/var/log/b.log"), nullptr);
    EXPECT_EQ(back.find("/var/log/b.log")->base, 100u);
    EXPECT_EQ(back.find("/var/log/b.log")->end, 500u);
    EXPECT_FALSE(back.find("/var/log/b.log")->copyAtStart.has_value());

    // A state file of the first format goes on as it was: base 0, no bytes known.
    ASSERT_TRUE(zelktest::writeFile(file, "zelklog-ship-state 1\n3 4 500 12 /var/log/a.log\n"));
    ASSERT_TRUE(back.load(file, error)) << error;
    ASSERT_NE(back.find("/var/log/a.log"), nullptr);
    EXPECT_EQ(back.find("/var/log/a.log")->end, 500u);
    EXPECT_EQ(back.find("/var/log/a.log")->lines, 12u);
    EXPECT_EQ(back.find("/var/log/a.log")->base, 0u);
    EXPECT_EQ(back.find("/var/log/a.log")->known, nullptr);

    for (const char* bad : {"something else\n", "zelklog-ship-state 1\n1 2 x - name\n",
                            "zelklog-ship-state 2\n1 2 0 x - 0 - name\n",
                            "zelklog-ship-state 2\n1 2 900 800 - 0 - name\n",  // end before base
                            "zelklog-ship-state 2\n1 2 0 800 - 10 abc name\n",  // half a byte
                            "zelklog-ship-state 2\n1 2 0 800 - 10 zz name\n",
                            "zelklog-ship-state 2\n1 2 0 800 - 10\n",
                            "zelklog-ship-state 3\n1 2 0 800 - 0 - 7: name\n",  // LOG.1 half named
                            "zelklog-ship-state 3\n1 2 0 800 - 0 - 7:8:9 name\n"}) {
        ASSERT_TRUE(zelktest::writeFile(file, bad));
        EXPECT_FALSE(back.load(file, error)) << bad;
    }
}

namespace {

// A collector behind the transport: answers every frame at once, as imrelp
// does, and refuses the syslog messages that refuses() picks.
struct Collector {
    // The message, how many times it was sent before, and the connection
    // (1 for the first): whether it is refused.
    std::function<bool(const std::string& message, int sentBefore, int connection)> refuses;
    int connections = 0;
    std::vector<std::string> sent;      // every syslog message, in order
    std::vector<std::string> accepted;  // those answered 200
};

class CollectorTransport : public Transport {
public:
    explicit CollectorTransport(Collector& collector) : mCollector(collector), mConnection(++collector.connections) {}

    bool sendAll(const char* data, std::size_t size, std::string&) override
    {
        mIn.append(data, size);
        // Whole frames: TXNR SP COMMAND SP DATALEN [SP DATA] LF.
        while (true) {
            const std::size_t first = mIn.find(' ');
            const std::size_t second = first == std::string::npos ? first : mIn.find(' ', first + 1);
            if (second == std::string::npos) return true;
            std::size_t lengthEnd = second + 1;
            while (lengthEnd < mIn.size() && mIn[lengthEnd] >= '0' && mIn[lengthEnd] <= '9') ++lengthEnd;
            if (lengthEnd == mIn.size()) return true;
            const std::size_t length = std::stoul(mIn.substr(second + 1, lengthEnd - second - 1));
            const std::size_t dataStart = length == 0 ? lengthEnd : lengthEnd + 1;
            if (mIn.size() < dataStart + length + 1) return true;
            const std::string txnr = mIn.substr(0, first);
            const std::string command = mIn.substr(first + 1, second - first - 1);
            const std::string data = mIn.substr(dataStart, length);
            mIn.erase(0, dataStart + length + 1);
            if (command == "open") {
                mOut += frame(txnr, "rsp", kOpenAnswer);
            } else if (command == "syslog") {
                int sentBefore = 0;
                for (const std::string& earlier : mCollector.sent) sentBefore += earlier == data ? 1 : 0;
                mCollector.sent.push_back(data);
                if (mCollector.refuses(data, sentBefore, mConnection)) {
                    mOut += frame(txnr, "rsp", "500 not stored");
                } else {
                    mCollector.accepted.push_back(data);
                    mOut += frame(txnr, "rsp", "200 OK");
                }
            } else if (command == "close") {
                mOut += frame(txnr, "rsp", "200 OK");
            }
        }
    }

    long receive(char* buffer, std::size_t size, int, std::string&) override
    {
        if (mOut.empty()) return platform::TcpConnection::kNothingYet;
        const std::size_t taken = std::min(size, mOut.size());
        mOut.copy(buffer, taken);
        mOut.erase(0, taken);
        return static_cast<long>(taken);
    }

private:
    Collector& mCollector;
    const int mConnection;
    std::string mIn;
    std::string mOut;
};

using zelktest::CapturedErrors;

std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

bool holds(const std::string& message, const char* text) { return message.find(text) != std::string::npos; }

}  // namespace

// One record among good ones is refused: the others arrive, the refused one
// is sent again (on new connections) and, refused every time, skipped, said
// once; the saved position is behind it, so that a restart sends nothing.
// A refusal that passes, or one of every record for a while, skips nothing.
TEST(Shipper, ARecordTheCollectorKeepsRefusingIsSkippedOnceTriedAgain)
{
    const char* const texts[] = {"good one", "good two", "the bad one", "good three", "good four"};
    struct Case {
        const char* what;
        std::function<bool(const std::string&, int, int)> refuses;
        bool skipped;
        int badSends;  // how many times the bad one goes out
    } cases[] = {
        {"refused every time", [](const std::string& m, int, int) { return holds(m, "the bad one"); }, true,
         1 + kRefusedRetries},
        {"refused twice, then stored",
         [](const std::string& m, int before, int) { return holds(m, "the bad one") && before < 2; }, false, 3},
        // Everything refused on the first connections: a refusal counts
        // against the oldest record only, which is not refused often enough.
        {"everything refused on two connections",
         [](const std::string&, int, int connection) { return connection <= 2; }, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zelktest::TempDir dir;
        const std::string log = dir.file("refused-record.log");
        std::vector<std::uint64_t> starts;
        {
            ZelkLogger logger{TStr(log.c_str())};
            logger.startLogging();
            for (const char* text : texts) {
                starts.push_back(platform::pathIdentity(log).size);
                logger.log(ZelkDebugLog(Zelk::ZelkOrva, TStr(text)));
            }
        }
        const platform::FileIdentity file = platform::pathIdentity(log);

        Collector collector;
        collector.refuses = c.refuses;
        ShipSettings settings;
        settings.logs = {log};
        settings.stateFile = dir.file("ship.state");
        settings.message = {"testhost", "zelklog", "zelk@32473"};
        settings.untilCaughtUp = true;
        settings.connect = [&collector](std::string&) { return std::make_unique<CollectorTransport>(collector); };
        CapturedErrors errors;
        const int status = ship(settings);
        const std::string said = errors.text();
        EXPECT_EQ(status, c.skipped ? 3 : 0) << said;

        std::vector<std::string> stored;
        for (const char* text : texts) {
            std::size_t count = 0;
            for (const std::string& message : collector.accepted) count += holds(message, text) ? 1 : 0;
            EXPECT_EQ(count, c.skipped && holds(text, "bad") ? 0u : 1u) << text;
        }
        std::size_t badSends = 0;
        for (const std::string& message : collector.sent) badSends += holds(message, "the bad one") ? 1 : 0;
        EXPECT_EQ(badSends, static_cast<std::size_t>(c.badSends));

        const std::string id = "testhost:" + std::to_string(file.volume) + ':' + std::to_string(file.id) + ':' +
                               std::to_string(starts[2]);
        EXPECT_EQ(countOf(said, "skipped the record " + id + " of " + log + ": the collector refused it " +
                                    std::to_string(1 + kRefusedRetries) + " times (500 not stored)"),
                  c.skipped ? 1u : 0u)
            << said;
        EXPECT_EQ(countOf(said, "skipped"), c.skipped ? 2u : 0u) << "the record, and the count at the end: " << said;

        ShipState state;
        std::string error;
        ASSERT_TRUE(state.load(settings.stateFile, error)) << error;
        ASSERT_NE(state.find(log), nullptr);
        EXPECT_EQ(state.find(log)->file, file.id);
        EXPECT_EQ(state.find(log)->end, file.size);

        // Started again on the state: nothing is sent, the skipped one neither.
        Collector again;
        again.refuses = c.refuses;
        settings.connect = [&again](std::string&) { return std::make_unique<CollectorTransport>(again); };
        EXPECT_EQ(ship(settings), 0) << errors.text();
        EXPECT_TRUE(again.sent.empty()) << again.sent.front();
    }
}

// A sender started on an empty log saves that start and ends (as one killed
// before its first acknowledged save would leave it); the log is written,
// copied and truncated, and written again. The next run ships the copy
// first, under the places its records had in the log, then the log's new
// records behind them: no record is lost and no id names two records. An
// older LOG.1 beside the log at the start is not taken for that copy.
TEST(Shipper, AStartOnAnEmptyLogFindsTheCopyMadeBeforeTheNextRun)
{
    for (const bool olderCopy : {false, true}) {
        SCOPED_TRACE(olderCopy ? "an older LOG.1 beside the log" : "nothing beside the log");
        zelktest::TempDir dir;
        const std::string log = dir.file("empty-start.log");
        ASSERT_TRUE(zelktest::writeFile(log, ""));
        if (olderCopy) {
            ASSERT_TRUE(zelktest::writeFile(log + ".1", "old\n"));
        }
        ShipSettings settings;
        settings.logs = {log};
        settings.stateFile = dir.file("ship.state");
        settings.message = {"testhost", "zelklog", "zelk@32473"};
        settings.untilCaughtUp = true;
        Collector first;
        first.refuses = [](const std::string&, int, int) { return false; };
        settings.connect = [&first](std::string&) { return std::make_unique<CollectorTransport>(first); };
        CapturedErrors errors;
        ASSERT_EQ(ship(settings), 0) << errors.text();
        ASSERT_TRUE(first.sent.empty());

        // Where each record starts in the data of the log, copy and all.
        std::vector<std::pair<std::string, std::uint64_t>> expected;
        const auto write = [&](const char* text, std::uint64_t base) {
            expected.emplace_back(text, base + platform::pathIdentity(log).size);
            ZelkLogger logger{TStr(log.c_str())};
            logger.startLogging();
            logger.log(ZelkDebugLog(Zelk::ZelkOrva, TStr(text)));
        };
        write("copied one", 0);
        write("copied two", 0);
        const std::string copied = zelktest::readFile(log);
        if (olderCopy) std::filesystem::rename(log + ".1", log + ".2");
        ASSERT_TRUE(zelktest::writeFile(log + ".1", copied));
        std::filesystem::resize_file(log, 0);
        write("after one", copied.size());
        write("after two", copied.size());

        Collector next;
        next.refuses = first.refuses;
        settings.connect = [&next](std::string&) { return std::make_unique<CollectorTransport>(next); };
        ASSERT_EQ(ship(settings), 0) << errors.text();
        const platform::FileIdentity file = platform::pathIdentity(log);
        ASSERT_EQ(next.accepted.size(), expected.size()) << errors.text();
        for (std::size_t k = 0; k < expected.size(); ++k) {
            const std::string id = "testhost:" + std::to_string(file.volume) + ':' + std::to_string(file.id) + ':' +
                                   std::to_string(expected[k].second);
            EXPECT_TRUE(holds(next.accepted[k], expected[k].first.c_str())) << next.accepted[k];
            EXPECT_TRUE(holds(next.accepted[k], id.c_str())) << id << " in " << next.accepted[k];
        }
    }
}

// A log that is not there at the start and appears while the sender runs:
// where shipping it starts (its file and first bytes) is in the state file
// before its first record is sent, as for a log there at the start, so
// that a sender killed before its first save finds the log's copy by them.
TEST(Shipper, ALogThatAppearsLaterHasItsStartSavedBeforeItsFirstRecordIsSent)
{
    zelktest::TempDir dir;
    const std::string early = dir.file("early.log");
    const std::string late = dir.file("late.log");
    {
        ZelkLogger logger{TStr(early.c_str())};
        logger.startLogging();
        logger.log(ZelkDebugLog(Zelk::ZelkOrva, TStr("early record")));
    }
    ShipSettings settings;
    settings.logs = {early, late};
    settings.stateFile = dir.file("ship.state");
    settings.message = {"testhost", "zelklog", "zelk@32473"};
    settings.untilCaughtUp = true;
    std::optional<ShipPosition> savedBeforeLate;
    Collector collector;
    collector.refuses = [&](const std::string& message, int, int) {
        if (holds(message, "early record")) {
            ZelkLogger logger{TStr(late.c_str())};
            logger.startLogging();
            logger.log(ZelkDebugLog(Zelk::ZelkOrva, TStr("late record")));
        } else if (holds(message, "late record") && !savedBeforeLate) {
            ShipState state;
            std::string error;
            EXPECT_TRUE(state.load(settings.stateFile, error)) << error;
            if (state.find(late) != nullptr) savedBeforeLate = *state.find(late);
        }
        return false;
    };
    settings.connect = [&collector](std::string&) { return std::make_unique<CollectorTransport>(collector); };
    CapturedErrors errors;
    ASSERT_EQ(ship(settings), 0) << errors.text();
    ASSERT_EQ(collector.accepted.size(), 2u) << errors.text();
    ASSERT_TRUE(savedBeforeLate.has_value()) << "no start of late.log in the state when its record went out";
    const platform::FileIdentity file = platform::pathIdentity(late);
    EXPECT_EQ(savedBeforeLate->file, file.id);
    EXPECT_EQ(savedBeforeLate->end, 0u);
    ASSERT_NE(savedBeforeLate->known, nullptr);
    EXPECT_EQ(savedBeforeLate->known->at, 0u);
    EXPECT_EQ(savedBeforeLate->known->bytes, zelktest::readFile(late).substr(0, savedBeforeLate->known->bytes.size()));
    EXPECT_FALSE(savedBeforeLate->known->bytes.empty());
}
