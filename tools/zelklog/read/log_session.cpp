#include "read/log_session.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <optional>

#include "platform/change_watch.h"
#include "read/tail_start.h"

namespace zelklog {
namespace {

// Records read from one input before its path is looked at again.
constexpr std::size_t kBurst = 256;
// The longest wait without a change, so that a record that is complete only
// by the quiet after it (one not of the library's shape) is handed out soon
// after that quiet.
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
                if (ordered && source.head.hasHeader && headerTimestamp(source.head.header, stamp)) source.key = stamp;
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

}  // namespace

int readInputs(const std::vector<std::string>& names, bool follow, const SessionHandlers& handlers,
               std::optional<TailWanted> tail)
{
    int status = 0;
    std::vector<Source> sources;
    for (const std::string& name : names) {
        Source source;
        source.input = std::make_unique<LogInput>(name);
        std::string message;
        if (!source.input->open(message)) {
            // A follower waits for a log that is not there yet, as tail -F does.
            if (!follow || name == "-") {
                report(message);
                status = 1;
                continue;
            }
            report(source.input->checkRotation());
        }
        sources.push_back(std::move(source));
    }
    if (tail && sources.size() == 1 && sources.front().input->isOpen()) {
        std::uint64_t start = 0;
        static const RecordFilter kEverything;
        LogInput& input = *sources.front().input;
        if (findTailStart(input.name(), tail->records, tail->filter ? *tail->filter : kEverything, start) &&
            start > 0) {
            input.startAt(start, std::nullopt);
        }
    }
    platform::installStopHandler();
    const auto stopping = [&handlers] { return platform::stopRequested() || (handlers.stop && handlers.stop()); };

    if (!follow) {
        if (handlers.parts && !tail && sources.size() == 1)
            sources.front().input->readInParts(handlers.parts, stopping);
        while (!stopping()) {
            Source* earliest = nullptr;
            for (Source& source : sources) {
                refill(source, sources.size() > 1, status);
                if (source.hasHead && (earliest == nullptr || source.key < earliest->key)) earliest = &source;
            }
            if (earliest == nullptr) break;
            handlers.record(earliest->head, *earliest->input);
            earliest->hasHead = false;
        }
        if (handlers.caughtUp) handlers.caughtUp();
        return finalStatus(sources, status);
    }

    platform::ChangeWatch watch;
    bool anyPipe = false;
    for (const Source& source : sources) {
        if (source.input->name() == "-") {
            anyPipe = true;
        } else {
            watch.watchFolderOf(source.input->name());
        }
    }
    bool caughtUp = false;
    while (!stopping()) {
        bool anyLive = false;
        bool allPending = true;  // every input read as far as it goes
        for (Source& source : sources) {
            if (source.ended) continue;
            anyLive = true;
            // A burst at a time, looking at the path after each: a rotation
            // is seen whatever the rate, not only once the follower caught up.
            std::size_t taken = 0;
            bool pending = false;
            LogRecord record;
            while (!pending && !source.ended && taken < kBurst && !stopping()) {
                switch (source.input->next(record, true)) {
                    case LogInput::Status::Record:
                        handlers.record(record, *source.input);
                        ++taken;
                        break;
                    case LogInput::Status::Pending:
                        pending = true;
                        break;
                    case LogInput::Status::Failed:
                        report(source.input->message());
                        status = 1;
                        source.ended = true;
                        break;
                    case LogInput::Status::End:
                        source.ended = true;
                        break;
                }
            }
            if (!pending && !source.ended) allPending = false;
            if (!source.ended) {
                const std::string note = source.input->checkRotation();
                if (!note.empty()) report(note);
            }
        }
        if (!caughtUp && allPending) {
            caughtUp = true;
            // The log as it was at the start is complete; its last record
            // belongs to what was there before.
            for (Source& source : sources) {
                source.input->finish();
                LogRecord record;
                while (!source.ended && source.input->next(record, true) == LogInput::Status::Record) {
                    handlers.record(record, *source.input);
                }
            }
            if (handlers.caughtUp) handlers.caughtUp();
        }
        if (!anyLive) break;
        if (allPending) {
            if (handlers.idle) handlers.idle();
            if (stopping()) break;
            // A pipe's read waits by itself; files wait for a change.
            watch.wait(anyPipe ? std::chrono::milliseconds(0) : kLongestWait);
        }
    }
    // Stopped: what each input holds complete is still shown.
    if (!(handlers.stop && handlers.stop())) {
        for (Source& source : sources) {
            source.input->finish();
            LogRecord record;
            while (!source.ended && source.input->next(record, true) == LogInput::Status::Record) {
                handlers.record(record, *source.input);
            }
        }
        if (!caughtUp && handlers.caughtUp) handlers.caughtUp();
        if (handlers.idle) handlers.idle();
    }
    return finalStatus(sources, status);
}

}  // namespace zelklog
