#include "read/log_session.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <optional>

#include "platform/change_watch.h"
#include "read/log_input.h"
#include "read/tail_start.h"

namespace zelklog {
namespace {

// Records read from one input before its path is looked at again.
constexpr std::size_t kBurst = 256;
// The longest wait without a change, so that a record that is complete only
// by the quiet after it (the data read stops inside the line behind it) is
// handed out soon after that quiet.
constexpr auto kLongestWait = std::chrono::milliseconds(100);

struct Source {
    std::unique_ptr<LogInput> input;
    bool ended = false;
    LogRecord head;  // handed back to the input for each next record
    bool hasHead = false;
    Timestamp key;  // of the head; a record without a time keeps its place
};

void report(const std::string& message) { std::cerr << "zelklog: " << message << '\n'; }

// Pulls the next record of an input that is read to its end; ordered: its
// time is wanted, to merge it with other inputs.
void refill(Source& source, bool ordered, int& status)
{
    while (!source.ended && !source.hasHead) {
        switch (source.input->next(source.head, false)) {
            case LogInput::Status::Record: {
                Timestamp stamp;
                if (ordered && source.head.hasHeader && recordTimestamp(source.head, stamp)) source.key = stamp;
                source.hasHead = true;
                break;
            }
            case LogInput::Status::Pending:
                break;  // a quiet pipe: ask again
            case LogInput::Status::Failed:
                report(source.input->message());
                status = 1;
                break;
            case LogInput::Status::End:
                source.ended = true;
                break;
        }
        if (platform::stopRequested()) source.ended = true;
    }
}

int finalStatus(const std::vector<Source>& sources, int status)
{
    for (const Source& source : sources) {
        if (source.input->isOpen() && source.input->lineCount() > 0 && !source.input->sawHeader()) {
            report(source.input->name() + " is not a log of this format: none of its " +
                   std::to_string(source.input->lineCount()) + " lines has a record header");
            if (status == 0) status = 3;
        }
    }
    return status;
}

RecordOrigin originOf(const LogInput& input) { return RecordOrigin{input.name(), input.isRegularFile()}; }

// One run of readInputs: its inputs, the sink and the exit status so far.
class Session {
public:
    Session(RecordSink& sink, bool follow) : mSink(sink), mFollow(follow) {}

    void open(const std::vector<std::string>& names);
    void startTail(const std::optional<TailWanted>& tail);
    int readToEnd(bool mayReadInParts);
    int follow();

private:
    bool stopping() const { return platform::stopRequested() || mSink.stopping(); }
    // Following: a burst of one input's records; whether it is read as far
    // as it goes for now.
    bool readBurst(Source& source);
    // The records each input holds complete, the open one too.
    void drainAll();
    // Following: what the folders of the inputs that are files do wakes the
    // follower; whether an input is a pipe.
    bool watchInputs(platform::ChangeWatch& watch);
    // Following: a burst of each input that has not ended.
    struct Round {
        bool anyLive = false;    // an input has not ended
        bool allPending = true;  // every input is read as far as it goes
    };
    Round readRound();

    RecordSink& mSink;
    const bool mFollow;
    std::vector<Source> mSources;
    int mStatus = 0;
};

void Session::open(const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        Source source;
        source.input = std::make_unique<LogInput>(name);
        std::string message;
        if (!source.input->open(message)) {
            // A follower waits for a log that is not there yet, as tail -F does.
            if (!mFollow || name == "-") {
                report(message);
                mStatus = 1;
                continue;
            }
            report(source.input->checkRotation());
        }
        mSources.push_back(std::move(source));
    }
}

void Session::startTail(const std::optional<TailWanted>& tail)
{
    if (!tail || (mSources.size() != 1 && !tail->eachInput)) return;
    static const RecordFilter kEverything;
    for (Source& source : mSources) {
        LogInput& input = *source.input;
        std::uint64_t start = 0;
        if (input.isOpen() &&
            findTailStart(input.name(), tail->records, tail->filter ? *tail->filter : kEverything, start) &&
            start > 0) {
            input.startAt(start, std::nullopt);
        }
    }
}

int Session::readToEnd(bool mayReadInParts)
{
    const auto stop = [this] { return stopping(); };
    if (mayReadInParts && mSources.size() == 1) mSources.front().input->readInParts(mSink, stop);
    while (!stopping()) {
        Source* earliest = nullptr;
        for (Source& source : mSources) {
            refill(source, mSources.size() > 1, mStatus);
            if (source.hasHead && (earliest == nullptr || source.key < earliest->key)) earliest = &source;
        }
        if (earliest == nullptr) break;
        mSink.record(earliest->head, originOf(*earliest->input));
        earliest->hasHead = false;
    }
    mSink.caughtUp();
    return finalStatus(mSources, mStatus);
}

bool Session::readBurst(Source& source)
{
    // A burst at a time, looking at the path after each: a rotation is seen
    // whatever the rate, not only once the follower caught up.
    std::size_t taken = 0;
    bool pending = false;
    LogRecord record;
    while (!pending && !source.ended && taken < kBurst && !stopping()) {
        switch (source.input->next(record, true)) {
            case LogInput::Status::Record:
                mSink.record(record, originOf(*source.input));
                ++taken;
                break;
            case LogInput::Status::Pending:
                pending = true;
                break;
            case LogInput::Status::Failed:
                report(source.input->message());
                mStatus = 1;
                source.ended = true;
                break;
            case LogInput::Status::End:
                source.ended = true;
                break;
        }
    }
    if (!source.ended) {
        const std::string note = source.input->checkRotation();
        if (!note.empty()) report(note);
    }
    return pending || source.ended;
}

void Session::drainAll()
{
    for (Source& source : mSources) {
        source.input->finish();
        LogRecord record;
        while (!source.ended && source.input->next(record, true) == LogInput::Status::Record) {
            mSink.record(record, originOf(*source.input));
        }
    }
}

bool Session::watchInputs(platform::ChangeWatch& watch)
{
    bool anyPipe = false;
    for (const Source& source : mSources) {
        if (source.input->name() == "-") {
            anyPipe = true;
        } else {
            watch.watchFolderOf(source.input->name());
        }
    }
    return anyPipe;
}

Session::Round Session::readRound()
{
    Round round;
    for (Source& source : mSources) {
        if (source.ended) continue;
        round.anyLive = true;
        if (!readBurst(source)) round.allPending = false;
    }
    return round;
}

int Session::follow()
{
    platform::ChangeWatch watch;
    const bool anyPipe = watchInputs(watch);
    bool caughtUp = false;
    while (!stopping()) {
        const Round round = readRound();
        if (!caughtUp && round.allPending) {
            caughtUp = true;
            // The log as it was at the start is complete; its last record
            // belongs to what was there before.
            drainAll();
            mSink.caughtUp();
        }
        if (!round.anyLive) break;
        if (round.allPending) {
            mSink.idle();
            if (stopping()) break;
            // A pipe's read waits by itself; files wait for a change.
            watch.wait(anyPipe ? std::chrono::milliseconds(0) : kLongestWait);
        }
    }
    // Stopped: what each input holds complete is still shown.
    if (!mSink.stopping()) {
        drainAll();
        if (!caughtUp) mSink.caughtUp();
        mSink.idle();
    }
    return finalStatus(mSources, mStatus);
}

}  // namespace

int readInputs(const std::vector<std::string>& names, bool follow, RecordSink& sink, std::optional<TailWanted> tail)
{
    Session session(sink, follow);
    session.open(names);
    session.startTail(tail);
    platform::installStopHandler();
    return follow ? session.follow() : session.readToEnd(!tail);
}

}  // namespace zelklog
