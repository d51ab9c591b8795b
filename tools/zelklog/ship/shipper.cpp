#include "ship/shipper.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <iostream>
#include <memory>
#include <optional>

#include "platform/change_watch.h"
#include "platform/system.h"
#include "read/log_input.h"
#include "ship/relp_session.h"
#include "ship/ship_state.h"
#include "ship/state_saver.h"

namespace zelklog {
namespace {

using Clock = std::chrono::steady_clock;

// Rotated names looked at for the file a saved position names.
constexpr int kMaxRotated = 16;
// Reconnecting waits this long at first, twice as long after each failure, up to the most.
constexpr auto kFirstRetry = std::chrono::milliseconds(200);
constexpr auto kLongestRetry = std::chrono::seconds(10);
constexpr int kConnectTimeoutMs = 10000;
// Records in flight with no answer for this long: the connection is taken as dead.
constexpr auto kAnswerTimeout = std::chrono::seconds(90);
// At a stop, what is in flight is waited for this long.
constexpr auto kStopGrace = std::chrono::seconds(5);
// --until-caught-up: nothing to read for this long ends the run.
constexpr auto kCaughtUpQuiet = std::chrono::seconds(1);
// Records read from a log before its path is looked at again.
constexpr std::size_t kBurst = 256;
// A refused record is sent again after this pause, twice as long after each
// refusal of it, so that a refusal that passes (a full queue, a restart) has time to.
constexpr auto kFirstRefusalPause = std::chrono::milliseconds(500);

void note(const std::string& message)
{
    if (!message.empty()) std::cerr << "zelklog ship: " << message << '\n';
}

std::string plural(std::size_t count, const char* word)
{
    return std::to_string(count) + ' ' + word + (count == 1 ? "" : "s");
}

// Whether position is in the file and data (base) of place.
bool samePlacing(const ShipPosition& position, const RecordPlace& place)
{
    return position.volume == place.volume && position.file == place.file && position.base == place.base;
}

// One log as shipped: the rotated files a saved position is in, read to
// their end first, then the log itself, followed.
class ShippedLog {
public:
    ShippedLog(std::string name, RecordContext context) : mName(std::move(name)), mContext(std::move(context))
    {
        mContext.file = mName;
    }

    const std::string& name() const { return mName; }
    const RecordContext& context() const { return mContext; }
    bool ended() const { return mEnded; }

    // Opens the log, going on from saved when there is one.
    void open(const ShipPosition* saved, bool fromEnd)
    {
        if (saved != nullptr) mLast = *saved;
        mLive = std::make_unique<LogInput>(mName);
        std::string message;
        bool opened = mLive->open(message);
        if (!opened) {
            note(mLive->checkRotation());
            opened = mLive->isOpen();
        }
        const platform::FileIdentity live = opened ? mLive->file()->identity() : platform::FileIdentity();
        if (saved == nullptr) {
            if (fromEnd && opened) mLive->startAt(live.size, std::nullopt);
            if (opened) mStart = startPosition(live, fromEnd);
            // Not there yet: its start is taken once it is, before its first record.
            mStartWanted = !opened;
            return;
        }
        if (live.exists && live.volume == saved->volume && live.id == saved->file) {
            note(mLive->resume(saved->base, saved->end, saved->lines, saved->known.get(),
                               saved->copyAtStart ? &*saved->copyAtStart : nullptr));
            return;
        }
        if (!openRotated(*saved, live)) {
            note(mName + ": the file shipped from last is neither " + mName + " nor " + mName + ".1 to ." +
                 std::to_string(kMaxRotated) + " any more; shipping " + mName + " from its start");
        }
    }

    // The position behind the last record next handed out.
    const ShipPosition& positionAfter() const { return mLast; }
    // Without a saved position: where shipping starts, to be saved before
    // anything is sent, so that a sender killed before its first save goes
    // on there (and finds the log's copy by its bytes) rather than taking
    // a log copied and truncated meanwhile for the one it began with.
    const std::optional<ShipPosition>& start() const { return mStart; }
    // Whether start() was taken since the last call, for a log that was not
    // there when it was opened: it is saved before any of its records is sent.
    bool takeNewStart()
    {
        const bool taken = mNewStart;
        mNewStart = false;
        return taken;
    }

    // The next record, as LogInput::next while following.
    LogInput::Status next(LogRecord& record)
    {
        while (!mCatchUp.empty()) {
            LogInput& input = *mCatchUp.front();
            const LogInput::Status status = input.next(record, false);
            if (status == LogInput::Status::Record) {
                setLast(record, input);
                return status;
            }
            if (status == LogInput::Status::Pending) return status;
            if (status == LogInput::Status::Failed) note(input.message());
            mCatchUp.pop_front();
        }
        if (mEnded) return LogInput::Status::End;
        const LogInput::Status status = mLive->next(record, true);
        if (status == LogInput::Status::Record) setLast(record, *mLive);
        if (status == LogInput::Status::Record && ++mSinceLook < kBurst) return status;
        mSinceLook = 0;
        note(mLive->checkRotation());
        if (mStartWanted && mLive->isOpen()) {
            // Opened just now, nothing of it handed out yet.
            mStart = startPosition(mLive->file()->identity(), false);
            mStartWanted = false;
            mNewStart = true;
        }
        if (status == LogInput::Status::Failed) {
            note(mLive->message());
            mFailed = true;
        }
        if (status == LogInput::Status::End || status == LogInput::Status::Failed) mEnded = true;
        return status;
    }

    bool failed() const { return mFailed; }

private:
    // Before the first record read from live: its first bytes (or, from
    // its end, its last ones) known.
    std::optional<ShipPosition> startPosition(const platform::FileIdentity& live, bool fromEnd)
    {
        ShipPosition position;
        position.volume = live.volume;
        position.file = live.id;
        position.end = fromEnd ? live.size : 0;
        if (!fromEnd) position.lines = 0;
        auto known = std::make_shared<KnownBytes>();
        const std::uint64_t size = std::min<std::uint64_t>(live.size, kKnownBytes);
        known->at = fromEnd ? live.size - size : 0;
        known->bytes.resize(static_cast<std::size_t>(size));
        if (size > 0 && mLive->file()->readAt(known->at, &known->bytes[0], known->bytes.size())) {
            position.known = std::move(known);
        }
        if (size == 0) position.copyAtStart = platform::pathIdentity(mName + ".1");
        return position;
    }

    // The position behind record, read from input, with the last bytes read
    // of its data: the input's, else the ones known before in that data.
    void setLast(const LogRecord& record, const LogInput& input)
    {
        const std::shared_ptr<const ReadMark>& mark = input.lastRead();
        std::shared_ptr<const KnownBytes> known;
        if (mark && mark->volume == record.place.volume && mark->file == record.place.file &&
            mark->base == record.place.base) {
            known = std::shared_ptr<const KnownBytes>(mark, &mark->known);
        } else if (samePlacing(mLast, record.place)) {
            known = std::move(mLast.known);
        }
        mLast.volume = record.place.volume;
        mLast.file = record.place.file;
        mLast.base = record.place.base;
        mLast.end = record.place.end;
        mLast.lines = record.numbered ? std::optional<std::size_t>(record.place.endLine) : std::nullopt;
        mLast.known = std::move(known);
        mLast.copyAtStart.reset();
    }

    // The saved file among NAME.1 ... NAME.16: it and the ones after it
    // (down to NAME.1, but not the one followed) are read first.
    bool openRotated(const ShipPosition& saved, const platform::FileIdentity& live)
    {
        for (int k = 1; k <= kMaxRotated; ++k) {
            const std::string rotated = mName + '.' + std::to_string(k);
            const platform::FileIdentity identity = platform::pathIdentity(rotated);
            if (!identity.exists) return false;
            if (identity.volume != saved.volume || identity.id != saved.file) continue;
            for (int j = k; j >= 1; --j) {
                const std::string path = mName + '.' + std::to_string(j);
                auto input = std::make_unique<LogInput>(path);
                std::string message;
                if (!input->open(message)) {
                    note(message);
                    continue;
                }
                // Rotated again since the look: the followed file is not read twice.
                if (input->file()->identity().sameFile(live)) break;
                if (j == k) note(input->resume(saved.base, saved.end, saved.lines, saved.known.get()));
                mCatchUp.push_back(std::move(input));
            }
            // The log not there now: what it becomes after the newest of them is its own.
            if (!mCatchUp.empty()) mLive->readsAfter(mCatchUp.back()->file()->identity());
            note(mName + " was rotated since it was shipped last: shipping the rest of " + rotated +
                 (k > 1 ? " and the files after it" : "") + " first");
            return true;
        }
        return false;
    }

    std::string mName;
    RecordContext mContext;
    std::deque<std::unique_ptr<LogInput>> mCatchUp;
    std::unique_ptr<LogInput> mLive;
    ShipPosition mLast;
    std::optional<ShipPosition> mStart;
    std::size_t mSinceLook = 0;
    bool mStartWanted = false;
    bool mNewStart = false;
    bool mEnded = false;
    bool mFailed = false;
};

struct InFlight {
    std::uint32_t txnr = 0;
    std::size_t log = 0;
    RecordPlace place;  // for the record's id in messages
    ShipPosition after;
    std::string message;
    int refusals = 0;
    bool answered = false;  // acknowledged, or skipped
};

class Shipper {
public:
    explicit Shipper(const ShipSettings& settings) : mSettings(settings) {}
    int run();

private:
    bool connect();
    void disconnect(const std::string& why);
    // Says once per outage what went wrong and what the sender waits for.
    void outage(const std::string& what);
    // Reads and sends records while the window has room; whether any was sent.
    bool fillWindow();
    // Takes the answers that came within timeoutMs.
    void takeAnswers(int timeoutMs);
    // A refusal of a record: whether it is sent again on a new connection
    // (else it is skipped, or another record's refusal counts instead).
    bool refused(std::deque<InFlight>::iterator sent, const std::string& answer);
    // Saves where shipping a log that appeared since the start begins,
    // as for the logs there at the start.
    void saveStart(const ShippedLog& log);
    // Writes the state as it stands and waits for the disk.
    void saveNow();
    // Saves what was acknowledged since the last save, when no save is under
    // way; wait: also waits until all of it is saved.
    void saveState(bool wait);
    // The records the saves finished since the last look saved.
    void takeSaved(bool wait);
    bool windowFull() const
    {
        return mInFlight.size() + mUnsaved >= mSettings.window || mInFlightBytes >= mSettings.windowBytes;
    }
    std::string collector() const { return "relp://" + mSettings.host + ':' + mSettings.port; }

    const ShipSettings& mSettings;
    std::vector<ShippedLog> mLogs;
    ShipState mState;
    std::unique_ptr<RelpSession> mSession;
    std::deque<InFlight> mInFlight;
    std::size_t mInFlightBytes = 0;
    std::unique_ptr<StateSaver> mSaver;  // with --state
    std::size_t mUnsaved = 0;            // acknowledged, not yet in the state file on disk
    std::size_t mSaving = 0;             // of them, in the save under way
    Clock::time_point mLastAnswer = Clock::now();
    Clock::time_point mNextAttempt = Clock::now();
    std::chrono::milliseconds mRetry = kFirstRetry;
    bool mOutage = false;  // said once per outage
    bool mStateFailed = false;
    std::size_t mSkipped = 0;  // refused too often
    std::size_t mNextLog = 0;
    std::vector<bool> mPending;  // per log: nothing to read for now
    LogRecord mRecord;
};

bool Shipper::connect()
{
    std::string error;
    std::unique_ptr<Transport> transport =
        mSettings.connect ? mSettings.connect(error)
                          : connectTransport(mSettings.host, mSettings.port, mSettings.tls, kConnectTimeoutMs, error);
    auto session = transport ? std::make_unique<RelpSession>(std::move(transport)) : nullptr;
    if (session && session->open("zelklog," ZELKLOG_VERSION_TEXT ",-", kConnectTimeoutMs, error)) {
        // What was in flight when the last connection went goes again, in order.
        for (InFlight& sent : mInFlight) {
            if (!sent.answered) sent.txnr = session->queue(sent.message);
        }
        if (session->flush(error)) {
            mSession = std::move(session);
            mRetry = kFirstRetry;
            mOutage = false;
            mLastAnswer = Clock::now();
            return true;
        }
    }
    outage("cannot send to " + collector() + ": " + error);
    mNextAttempt = Clock::now() + mRetry;
    mRetry = std::min(std::chrono::duration_cast<std::chrono::milliseconds>(kLongestRetry), mRetry * 2);
    return false;
}

void Shipper::disconnect(const std::string& why)
{
    mSession.reset();
    mNextAttempt = Clock::now() + mRetry;
    outage("lost the connection to " + collector() + ": " + why);
}

void Shipper::outage(const std::string& what)
{
    if (mOutage) return;
    mOutage = true;
    std::string waiting = "; waiting for it to accept a connection, reading no further meanwhile";
    if (!mInFlight.empty()) waiting += " (" + plural(mInFlight.size(), "record") + " to send again)";
    note(what + waiting);
}

bool Shipper::fillWindow()
{
    bool sent = false;
    std::size_t pendingSeen = 0;
    while (!windowFull() && pendingSeen < mLogs.size() && !platform::stopRequested()) {
        const std::size_t index = mNextLog;
        mNextLog = (mNextLog + 1) % mLogs.size();
        ShippedLog& log = mLogs[index];
        if (log.ended()) {
            ++pendingSeen;
            continue;
        }
        const LogInput::Status status = log.next(mRecord);
        if (log.takeNewStart()) saveStart(log);
        if (status != LogInput::Status::Record) {
            ++pendingSeen;
            continue;
        }
        pendingSeen = 0;
        InFlight sending;
        sending.log = index;
        sending.place = mRecord.place;
        sending.after = log.positionAfter();
        appendSyslogMessage(sending.message, mRecord, log.context(), mSettings.message);
        sending.txnr = mSession->queue(sending.message);
        mInFlightBytes += sending.message.size();
        if (mInFlight.empty()) mLastAnswer = Clock::now();
        mInFlight.push_back(std::move(sending));
        sent = true;
    }
    std::string error;
    if (!mSession->flush(error)) disconnect(error);
    return sent;
}

void Shipper::takeAnswers(int timeoutMs)
{
    std::vector<RelpSession::Answer> answers;
    std::string error;
    const bool alive = mSession->receive(answers, timeoutMs, error);
    // The acknowledgements first, so that a refusal sees which records
    // before it are answered.
    std::vector<const RelpSession::Answer*> refusals;
    for (const RelpSession::Answer& answer : answers) {
        if (!answer.accepted) {
            refusals.push_back(&answer);
            continue;
        }
        const auto found = std::find_if(mInFlight.begin(), mInFlight.end(),
                                        [&](const InFlight& sent) { return !sent.answered && sent.txnr == answer.txnr; });
        if (found == mInFlight.end()) continue;
        found->answered = true;
        mLastAnswer = Clock::now();
    }
    bool sendAgain = false;
    for (const RelpSession::Answer* answer : refusals) {
        const auto found = std::find_if(mInFlight.begin(), mInFlight.end(), [&](const InFlight& sent) {
            return !sent.answered && sent.txnr == answer->txnr;
        });
        if (found != mInFlight.end() && refused(found, answer->text)) sendAgain = true;
    }
    while (!mInFlight.empty() && mInFlight.front().answered) {
        const InFlight& done = mInFlight.front();
        mState.set(mLogs[done.log].name(), done.after);
        if (!mSettings.stateFile.empty()) ++mUnsaved;
        mInFlightBytes -= done.message.size();
        mInFlight.pop_front();
    }
    if (sendAgain) {
        // On a new connection, as a refusal may be of the connection's.
        mSession.reset();
        return;
    }
    if (!alive) {
        disconnect(error);
    } else if (!mInFlight.empty() && Clock::now() - mLastAnswer > kAnswerTimeout) {
        disconnect("no acknowledgement for " +
                   std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kAnswerTimeout).count()) + " s");
    }
}

bool Shipper::refused(std::deque<InFlight>::iterator sent, const std::string& answer)
{
    // A refusal counts against the oldest record not yet answered only:
    // while the collector refuses everything, records are skipped one at a
    // time at most, not the whole window.
    const bool oldest = std::none_of(mInFlight.begin(), sent, [](const InFlight& before) { return !before.answered; });
    if (!oldest) {
        mNextAttempt = std::max(mNextAttempt, Clock::now() + kFirstRefusalPause);
        return true;
    }
    const std::string id = recordId(mSettings.message.host, sent->place);
    const std::string said = answer.substr(0, std::min<std::size_t>(answer.find('\n'), 200));
    ++sent->refusals;
    if (sent->refusals > kRefusedRetries) {
        note("skipped the record " + id + " of " + mLogs[sent->log].name() + ": the collector refused it " +
             plural(static_cast<std::size_t>(sent->refusals), "time") + " (" + said + ")");
        sent->answered = true;
        ++mSkipped;
        return false;
    }
    if (sent->refusals == 1) {
        note("the collector refused the record " + id + " of " + mLogs[sent->log].name() + " (" + said +
             "); sending it again on a new connection, " + plural(kRefusedRetries, "time") + " at most");
    }
    const auto pause = kFirstRefusalPause * (1 << (sent->refusals - 1));
    mNextAttempt = std::max(mNextAttempt, Clock::now() + pause);
    return true;
}

void Shipper::takeSaved(bool wait)
{
    std::string error;
    const std::size_t saved = mSaver->takeSaved(wait, error);
    mUnsaved -= saved;
    mSaving -= saved;
    if (!error.empty() && !mStateFailed) {
        note(error);
        mStateFailed = true;
    }
}

void Shipper::saveStart(const ShippedLog& log)
{
    if (!mSaver || !log.start()) return;
    mState.set(log.name(), *log.start());
    saveNow();
}

void Shipper::saveNow()
{
    takeSaved(true);
    if (!mStateFailed && mSaver->start(mState.text(), mUnsaved)) mSaving = mUnsaved;
    takeSaved(true);
}

void Shipper::saveState(bool wait)
{
    if (!mSaver) return;
    takeSaved(wait);
    const std::size_t fresh = mUnsaved - mSaving;
    if (fresh > 0 && mSaving == 0 && !mStateFailed && mSaver->start(mState.text(), fresh)) mSaving = fresh;
    if (wait) takeSaved(true);
}

int Shipper::run()
{
    if (!mSettings.stateFile.empty()) {
        std::string error;
        if (!mState.load(mSettings.stateFile, error)) {
            note(error);
            return 1;
        }
    }
    platform::installStopHandler();
    if (!mSettings.stateFile.empty()) mSaver = std::make_unique<StateSaver>(mSettings.stateFile);
    RecordContext context;
    context.defaultHost = mSettings.message.host;
    context.lookup = mSettings.lookup;
    mLogs.reserve(mSettings.logs.size());
    platform::ChangeWatch watch;
    bool started = false;
    for (const std::string& name : mSettings.logs) {
        mLogs.emplace_back(name, context);
        mLogs.back().open(mState.find(name), mSettings.fromEnd);
        if (mSaver && mLogs.back().start()) {
            mState.set(name, *mLogs.back().start());
            started = true;
        }
        watch.watchFolderOf(name);
    }
    if (started) {
        saveNow();
        if (mStateFailed) return 1;
    }

    Clock::time_point busy = Clock::now();
    while (!platform::stopRequested() && !mStateFailed) {
        if (!mSession) {
            const auto now = Clock::now();
            if (now < mNextAttempt) {
                watch.wait(std::min(std::chrono::duration_cast<std::chrono::milliseconds>(mNextAttempt - now),
                                    std::chrono::milliseconds(100)));
                continue;
            }
            if (!connect()) continue;
        }
        const bool sent = fillWindow();
        if (!mSession) continue;
        const bool allEnded = std::all_of(mLogs.begin(), mLogs.end(), [](const ShippedLog& log) { return log.ended(); });
        // Nothing to do but wait: for answers when records are in flight,
        // else for the logs to change.
        if (mInFlight.empty() && !sent) {
            saveState(false);
            // A record is handed out once the quiet after it is long enough.
            if (allEnded || (mSettings.untilCaughtUp && Clock::now() - busy > kCaughtUpQuiet)) break;
            watch.wait(std::chrono::milliseconds(100));
            continue;
        }
        busy = Clock::now();
        takeAnswers(sent && !windowFull() ? 0 : 100);
        saveState(false);
    }
    // Stopped: what is in flight may still be acknowledged.
    const auto deadline = Clock::now() + kStopGrace;
    while (mSession && !mInFlight.empty() && Clock::now() < deadline) takeAnswers(100);
    if (mSession) mSession->close(1000);
    saveState(true);
    if (mSkipped > 0) note("skipped " + plural(mSkipped, "record") + " that the collector refused (said above)");
    if (mStateFailed) return 1;
    const bool anyFailed = std::any_of(mLogs.begin(), mLogs.end(), [](const ShippedLog& log) { return log.failed(); });
    if (anyFailed) return 1;
    return mSkipped > 0 && mSettings.untilCaughtUp ? 3 : 0;
}

}  // namespace

int ship(const ShipSettings& settings)
{
    Shipper shipper(settings);
    return shipper.run();
}

}  // namespace zelklog
