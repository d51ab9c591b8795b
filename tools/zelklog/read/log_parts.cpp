#include "read/log_parts.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "read/line_source.h"
#include "read/record_stream.h"

namespace zelklog {
namespace {

// The line that ends a part is looked for behind its planned end, a window
// at a time, up to kMostProbed bytes. A log with no such line there (a long
// run of lines without a header) is read on by the caller alone from the
// last cut.
constexpr std::size_t kProbeBytes = 64 * 1024;
constexpr std::uint64_t kMostProbed = 4 << 20;
constexpr std::uint64_t kNoCut = static_cast<std::uint64_t>(-1);
// How long the caller waits for a part before it asks whether to stop.
constexpr auto kStopPoll = std::chrono::milliseconds(50);

struct Part {
    std::uint64_t start = 0, end = 0;
    std::size_t lines = 0;
    bool counted = false;  // lines is known
    std::size_t firstLine = 0;
    bool numbered = false;  // firstLine is known: every part before it is counted
    std::unique_ptr<RecordSink> sink;
    bool done = false;
    bool unreadable = false;  // its bytes were not there (the file shrank)
    std::exception_ptr error;
};

// Where each line feed of bytes is, into lineFeeds: the part's lines,
// counted for the numbers of the parts behind it, and then walked by its
// reader without a second search.
void findLineFeeds(const std::string& bytes, std::vector<std::size_t>& lineFeeds)
{
    lineFeeds.clear();
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    const char* at = begin;
    while ((at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) != nullptr) {
        lineFeeds.push_back(static_cast<std::size_t>(at - begin));
        ++at;
    }
}

class PartReading {
public:
    PartReading(platform::InputFile& file, std::uint64_t size, RecordSink& target, const RecordOrigin& origin,
                std::unique_ptr<RecordSink> firstSink, const PartsLayout& layout, unsigned threads)
        : mFile(file),
          mSize(size),
          mTarget(target),
          mOrigin(origin),
          mPartBytes(layout.partBytes),
          mNumbered(target.wantsLineNumbers()),
          mWindow(2 * threads)
    {
        mFreeSinks.push_back(std::move(firstSink));
        try {
            for (unsigned i = 0; i < threads; ++i) mThreads.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Fewer threads than asked for: those that started do the work.
        }
    }
    ~PartReading()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mAbort = true;
        }
        mChanged.notify_all();
        for (std::thread& thread : mThreads) thread.join();
    }
    PartReading(const PartReading&) = delete;
    PartReading& operator=(const PartReading&) = delete;

    bool started() const { return !mThreads.empty(); }

    PartsRead run(const std::function<bool()>& stopping)
    {
        PartsRead read;
        read.counted = mNumbered;
        while (!(stopping && stopping())) {
            std::unique_lock<std::mutex> lock(mMutex);
            const bool ready = mChanged.wait_for(lock, kStopPoll, [this] {
                return (!mParts.empty() && mParts.front().done) || (mPlanned && mParts.empty());
            });
            if (!ready) continue;
            if (mParts.empty()) break;  // every part is taken
            Part part = std::move(mParts.front());
            mParts.pop_front();
            if (part.error) std::rethrow_exception(part.error);
            if (part.unreadable) break;  // the caller reads on from its start
            mTakenLines += part.lines;
            read.lines = mTakenLines;
            lock.unlock();
            mChanged.notify_all();  // room for another part
            mTarget.takePart(*part.sink);
            read.end = part.end;
            part.sink->clear();
            lock.lock();
            mFreeSinks.push_back(std::move(part.sink));
        }
        return read;
    }

private:
    void work()
    {
        std::string bytes;
        std::vector<std::size_t> lineFeeds;
        LogRecord record;
        while (true) {
            Part* part = nullptr;
            {
                std::unique_lock<std::mutex> lock(mMutex);
                mChanged.wait(lock, [this] { return mAbort || mPlanned || mParts.size() < mWindow; });
                if (mAbort || mPlanned) return;
                part = &mParts.emplace_back();
                if (!plan(*part)) {
                    mParts.pop_back();
                    lock.unlock();
                    mChanged.notify_all();
                    return;
                }
            }
            try {
                bytes.resize(static_cast<std::size_t>(part->end - part->start));
                const bool there = mFile.readAt(part->start, &bytes[0], bytes.size());
                lineFeeds.clear();
                if (there && mNumbered) findLineFeeds(bytes, lineFeeds);
                const std::size_t lines = lineFeeds.size();
                {
                    std::lock_guard<std::mutex> lock(mMutex);
                    part->lines = lines;
                    part->counted = true;
                    numberParts();
                    if (!there) {
                        part->unreadable = part->done = true;
                        mPlanned = true;
                    }
                }
                mChanged.notify_all();
                if (!there) return;
                std::unique_ptr<RecordSink> sink;
                std::size_t firstLine = 0;
                {
                    std::unique_lock<std::mutex> lock(mMutex);
                    mChanged.wait(lock, [this, part] { return mAbort || part->numbered; });
                    if (mAbort) return;
                    firstLine = part->firstLine;
                    sink = freeSink();
                }
                bytes = readPart(std::move(bytes), mNumbered ? &lineFeeds : nullptr, firstLine, *sink, record);
                {
                    std::lock_guard<std::mutex> lock(mMutex);
                    part->sink = std::move(sink);
                    part->done = true;
                }
                mChanged.notify_all();
            } catch (...) {
                {
                    std::lock_guard<std::mutex> lock(mMutex);
                    part->error = std::current_exception();
                    part->counted = part->done = true;
                    mPlanned = true;
                    numberParts();
                }
                mChanged.notify_all();
            }
        }
    }

    // Under the lock: a sink taken and emptied before, or a new one.
    std::unique_ptr<RecordSink> freeSink()
    {
        if (mFreeSinks.empty()) return mTarget.newPart();
        std::unique_ptr<RecordSink> sink = std::move(mFreeSinks.back());
        mFreeSinks.pop_back();
        return sink;
    }

    // The records of one part, as a reader of the whole file would read
    // them from its first line on; the bytes back, for the next part.
    // lineFeeds: where its line feeds are, when they were counted.
    std::string readPart(std::string bytes, const std::vector<std::size_t>* lineFeeds, std::size_t firstLine,
                         RecordSink& sink, LogRecord& record)
    {
        LineSource source(std::move(bytes), lineFeeds);
        RecordStream stream;
        if (mNumbered) {
            stream.startNumberingAt(firstLine);
        } else {
            stream.startUnnumbered();
        }
        while (!mAbort.load(std::memory_order_relaxed) && stream.read(source) == RecordStream::Status::Ready) {
            while (stream.take(record)) sink.record(record, mOrigin);
        }
        // A part ends before a line that starts a record anyway.
        stream.flush();
        while (stream.take(record)) sink.record(record, mOrigin);
        return source.releaseBytes();
    }

    // Under the lock: the next part's bytes, from the end of the last one to
    // the first line that always starts a record behind the planned size.
    // False when there are no more parts: the rest is the caller's.
    bool plan(Part& part)
    {
        const std::uint64_t planned = mNextStart + mPartBytes;
        const std::uint64_t cut = planned < mSize ? cutAt(planned) : kNoCut;
        if (cut == kNoCut) {
            mPlanned = true;
            return false;
        }
        part.start = mNextStart;
        part.end = cut;
        mNextStart = cut;
        return true;
    }

    // The first line start at or behind from whose line always starts a
    // record, looked for window by window up to kMostProbed bytes behind
    // from; kNoCut when there is none.
    std::uint64_t cutAt(std::uint64_t from)
    {
        std::uint64_t at = from;  // the lines that start here or behind are looked at
        while (at < mSize && at - from <= kMostProbed) {
            // From the byte before, which tells whether at starts a line.
            const std::uint64_t begin = at - 1;
            const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(kProbeBytes, mSize - begin));
            mProbe.resize(size);
            if (!mFile.readAt(begin, &mProbe[0], size)) return kNoCut;
            const std::string_view probe(mProbe);
            std::size_t start = probe.find('\n');
            while (start != std::string_view::npos) {
                ++start;
                const std::size_t end = probe.find('\n', start);
                if (end == std::string_view::npos) break;
                const std::string_view line = probe.substr(start, end - start);
                if (line.size() <= LineSource::kMaxLine && alwaysStartsRecord(lineAsUtf8(line, false, mScratch))) {
                    return begin + start;
                }
                start = end;
            }
            // On from the line the window ends in, or behind the window when
            // one line fills it.
            at = start == std::string_view::npos || start <= 1 ? begin + size : begin + start;
        }
        return kNoCut;
    }

    // Under the lock: gives each part whose parts before it are all counted
    // its first line's number.
    void numberParts()
    {
        std::size_t line = mTakenLines;
        for (Part& part : mParts) {
            if (!part.numbered) {
                part.firstLine = line;
                part.numbered = true;
            }
            if (!part.counted) break;
            line += part.lines;
        }
    }

    platform::InputFile& mFile;
    const std::uint64_t mSize;
    RecordSink& mTarget;
    const RecordOrigin& mOrigin;
    const std::size_t mPartBytes;
    const bool mNumbered;  // the parts' lines are counted, for their records' numbers
    const std::size_t mWindow;  // parts planned and not yet taken, at most

    std::mutex mMutex;
    std::condition_variable mChanged;
    // Planned and not yet taken, in file order. A deque: a worker keeps a
    // reference to its part while others are added and taken.
    std::deque<Part> mParts;
    std::uint64_t mNextStart = 0;
    std::size_t mTakenLines = 0;
    bool mPlanned = false;  // no more parts will be planned
    std::atomic<bool> mAbort{false};
    std::string mProbe, mScratch;  // cutAt's, under the lock
    // Sinks taken and emptied, for later parts: their buffers have grown
    // to a part's size already.
    std::vector<std::unique_ptr<RecordSink>> mFreeSinks;
    std::vector<std::thread> mThreads;
};

}  // namespace

PartsRead readInParts(platform::InputFile& file, std::uint64_t size, RecordSink& target, const RecordOrigin& origin,
                      const std::function<bool()>& stopping, const PartsLayout& layout)
{
    unsigned threads = layout.threads;
    if (threads == 0) threads = std::min(platform::processorsAvailable(), PartsLayout::kMostThreads);
    if (threads < 2 || layout.partBytes == 0 || size < 2 * static_cast<std::uint64_t>(layout.partBytes)) return {};
    std::unique_ptr<RecordSink> firstSink = target.newPart();
    if (!firstSink) return {};
    PartReading reading(file, size, target, origin, std::move(firstSink), layout, threads);
    if (!reading.started()) return {};
    return reading.run(stopping);
}

}  // namespace zelklog
