#include "log_session.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

namespace zelklog {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);

struct Source {
    std::unique_ptr<LogInput> input;
    bool ended = false;
    std::optional<LogRecord> head;
    Timestamp key;   // of the head; a record without a time keeps its place
};

void report(const std::string& message) { std::cerr << "zelklog: " << message << '\n'; }

// Pulls the next record of an input that is read to its end.
void refill(Source& source, int& status)
{
    while (!source.ended && !source.head) {
        LogRecord record;
        switch (source.input->next(record, false)) {
        case LogInput::Status::Record: {
            Timestamp stamp;
            if (record.hasHeader && headerTimestamp(record.header, stamp)) source.key = stamp;
            source.head = std::move(record);
            break;
        }
        case LogInput::Status::Pending: break;   // a quiet pipe: ask again
        case LogInput::Status::Failed:
            report(source.input->message());
            status = 1;
            break;
        case LogInput::Status::End: source.ended = true; break;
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

int readInputs(const std::vector<std::string>& names, bool follow, const SessionHandlers& handlers)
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
    platform::installStopHandler();

    if (!follow) {
        while (!platform::stopRequested()) {
            Source* earliest = nullptr;
            for (Source& source : sources) {
                refill(source, status);
                if (source.head && (earliest == nullptr || source.key < earliest->key)) earliest = &source;
            }
            if (earliest == nullptr) break;
            handlers.record(*earliest->head, *earliest->input);
            earliest->head.reset();
        }
        if (handlers.caughtUp) handlers.caughtUp();
        return finalStatus(sources, status);
    }

    bool caughtUp = false;
    while (!platform::stopRequested()) {
        bool anyLive = false;
        bool anyPending = false;
        for (Source& source : sources) {
            if (source.ended) continue;
            anyLive = true;
            LogRecord record;
            bool more = true;
            while (more && !platform::stopRequested()) {
                switch (source.input->next(record, true)) {
                case LogInput::Status::Record: handlers.record(record, *source.input); break;
                case LogInput::Status::Pending:
                    anyPending = true;
                    more = false;
                    break;
                case LogInput::Status::Failed:
                    report(source.input->message());
                    status = 1;
                    source.ended = true;
                    more = false;
                    break;
                case LogInput::Status::End:
                    source.ended = true;
                    more = false;
                    break;
                }
            }
        }
        if (!caughtUp) {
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
        if (handlers.idle) handlers.idle();
        if (anyPending) std::this_thread::sleep_for(kPollInterval);
        for (Source& source : sources) {
            if (source.ended) continue;
            const std::string note = source.input->checkRotation();
            if (!note.empty()) report(note);
        }
    }
    // Stopped: what each input holds complete is still shown.
    for (Source& source : sources) {
        source.input->finish();
        LogRecord record;
        while (!source.ended && source.input->next(record, true) == LogInput::Status::Record) {
            handlers.record(record, *source.input);
        }
    }
    if (!caughtUp && handlers.caughtUp) handlers.caughtUp();
    if (handlers.idle) handlers.idle();
    return finalStatus(sources, status);
}

}  // namespace zelklog
