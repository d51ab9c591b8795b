// zelklog show: reads error, debug and performance logs back, as they are
// or as they grow.

#include <cstdio>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "render/json_output.h"
#include "render/local_time.h"
#include "read/log_session.h"
#include "cli/options.h"
#include "render/output_buffer.h"
#include "match/record_filter.h"
#include "platform/system.h"
#include "cli/table_location.h"
#include "render/text_output.h"

namespace zelklog {
namespace {

struct ShowOptions {
    ReadingOptions reading;
    bool json = false;
    bool follow = false;
    std::optional<std::size_t> last;  // -n; none: all (without --follow) or 10 (with it)
    bool lastAll = false;
    bool quiet = false;  // -q: no summary
    std::string host;
};

// What the summary counts of the records printed, and the text blocks
// printed (which a blank line keeps apart).
struct ShownCounts {
    std::size_t records = 0, damaged = 0, unparsed = 0, blocks = 0;
    void add(const LogRecord& record)
    {
        if (record.form != LineForm::Unparsed) ++records;
        if (!record.damage.empty()) ++damaged;
        if (record.form == LineForm::Unparsed && !record.hasHeader) unparsed += record.lastLine - record.firstLine + 1;
        ++blocks;
    }
    void add(const ShownCounts& part)
    {
        records += part.records;
        damaged += part.damaged;
        unparsed += part.unparsed;
        blocks += part.blocks;
    }
    std::string summary() const
    {
        return plural(records, "record") + " shown, " + std::to_string(damaged) + " damaged, " +
               plural(unparsed, "line") + " not parsed";
    }
};

// How records are printed: as JSON Lines or as blocks of text, the blocks
// a blank line apart. Every record leaves through print.
class RecordPrinter {
public:
    RecordPrinter(bool json, bool several, RecordContext context)
        : mJson(json),
          mSeveral(several),
          mContext(std::move(context))
    {}
    // The same, asking this lookup (one per thread).
    RecordPrinter withLookup(DescriptionLookup lookup) const
    {
        RecordPrinter copy = *this;
        copy.mContext.lookup = std::move(lookup);
        return copy;
    }

    // The record behind what counts says is printed already, counted.
    void print(OutputBuffer& out, ShownCounts& counts, const LogRecord& record, const std::string& file)
    {
        static const std::string kNoLabel;
        separate(out, counts.blocks, 1);
        if (mJson) {
            if (mContext.file != file) mContext.file = file;
            appendRecordJson(out, record, mContext);
            out += '\n';
        } else {
            appendRecordBlock(out, record, mSeveral ? file : kNoLabel);
        }
        counts.add(record);
    }
    // The blank line between text blocks, when blocks are printed already
    // and more come.
    void separate(OutputBuffer& out, std::size_t blocksBefore, std::size_t blocksComing) const
    {
        if (!mJson && blocksBefore > 0 && blocksComing > 0) out += '\n';
    }

private:
    bool mJson;
    bool mSeveral;
    RecordContext mContext;  // its file is the last record's
};

// The records of one part of a large log that pass the filters, printed.
class PrintedPart : public RecordSink {
public:
    PrintedPart(const RecordFilter& filter, RecordPrinter printer) : mFilter(filter), mPrinter(std::move(printer)) {}
    void record(const LogRecord& record, const RecordOrigin& origin) override
    {
        if (mFilter.matches(record)) mPrinter.print(text, counts, record, origin.name);
    }
    void clear() override
    {
        text.clear();
        counts = ShownCounts();
    }

    OutputBuffer text;
    ShownCounts counts;

private:
    const RecordFilter& mFilter;
    RecordPrinter mPrinter;
};

// Standard output, written in large pieces; while following, after every
// quiet moment too, so that a pipe's reader sees each record at once.
class Output {
public:
    ~Output() { flush(); }
    // A write failed because the reader of the output went away.
    bool readerGone() const { return mReaderGone; }
    const std::string& failure() const { return mFailure; }
    OutputBuffer& buffer() { return mBuffer; }
    void maybeFlush()
    {
        if (mBuffer.size() >= kFlushBytes) flush();
    }
    void flush()
    {
        put(mBuffer.view());
        mBuffer.clear();
    }
    // Text of its own, behind what the buffer holds, without a copy.
    void write(std::string_view text)
    {
        if (mBuffer.size() + text.size() < kFlushBytes) {
            mBuffer += text;
            return;
        }
        flush();
        put(text);
    }
    bool failed() const { return mFailed; }
    // While a follower waits, a reader that went away shows only here.
    void checkReader()
    {
        if (!mFailed && platform::outputClosed()) {
            mFailed = true;
            mReaderGone = true;
        }
    }

private:
    void put(std::string_view text)
    {
        if (text.empty() || mFailed) return;
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            mFailed = true;
            mReaderGone = platform::lastErrorIsBrokenPipe();
            mFailure = platform::lastErrorText();
        }
    }

    static constexpr std::size_t kFlushBytes = 256 * 1024;
    OutputBuffer mBuffer;
    bool mFailed = false;
    bool mReaderGone = false;
    std::string mFailure;
};

// Where show's records go: straight to the output, or (for the last N
// records) into a ring printed once the inputs are read as far as they go:
// one ring for all inputs, merged in time order; one per input when several
// are followed, as tail -F keeps the last lines of each file.
class ShownRecords : public RecordSink {
public:
    ShownRecords(const ShowOptions& options, Output& output)
        : mFilter(options.reading.filter),
          mOutput(output),
          mTable(std::make_shared<SharedTable>()),
          mPrinter(options.json, options.reading.files.size() > 1, contextFor(options, mTable)),
          mRingPerInput(options.follow && options.reading.files.size() > 1)
    {
        if (!options.lastAll) {
            if (options.last) {
                mKeep = *options.last;
            } else if (options.follow) {
                mKeep = 10;
            }
        }
        mRinged = !options.lastAll && (options.last || options.follow);
        mLive = !mRinged;
    }

    // Only the last records are wanted: from where.
    std::optional<TailWanted> tail() const
    {
        if (!mRinged) return std::nullopt;
        return TailWanted{mKeep, &mFilter, mRingPerInput};
    }
    const ShownCounts& counts() const { return mCounts; }

    void record(const LogRecord& record, const RecordOrigin& origin) override
    {
        if (!mFilter.matches(record)) return;
        if (mLive) {
            // Straight into the output buffer: no string of its own per record.
            mPrinter.print(mOutput.buffer(), mCounts, record, origin.name);
            mOutput.maybeFlush();
            if (!origin.regularFile) mOutput.flush();  // a pipe's records as they come
        } else if (mKeep > 0) {
            std::deque<Kept>& ring = mRings[mRingPerInput ? origin.name : std::string()];
            ring.push_back(Kept{record, origin.name});
            if (ring.size() > mKeep) ring.pop_front();
        }
    }
    std::unique_ptr<RecordSink> newPart() override
    {
        // Called on the reading threads: each part asks the table by a lookup of its own.
        if (mRinged) return nullptr;
        return std::make_unique<PrintedPart>(mFilter, mPrinter.withLookup(tableLookup(mTable)));
    }
    void takePart(RecordSink& sink) override
    {
        const PrintedPart& part = static_cast<const PrintedPart&>(sink);
        mPrinter.separate(mOutput.buffer(), mCounts.blocks, part.counts.blocks);
        mOutput.write(part.text.view());
        mCounts.add(part.counts);
    }
    void caughtUp() override
    {
        // The rings merged in time order; a record without a time keeps its
        // place behind the one before it.
        struct Next {
            std::deque<Kept>* ring;
            Timestamp key;
        };
        std::vector<Next> rings;
        for (auto& entry : mRings) rings.push_back(Next{&entry.second, Timestamp()});
        for (;;) {
            Next* earliest = nullptr;
            for (Next& next : rings) {
                if (next.ring->empty()) continue;
                const LogRecord& head = next.ring->front().record;
                Timestamp stamp;
                if (head.hasHeader && recordTimestamp(head, stamp)) next.key = stamp;
                if (earliest == nullptr || next.key < earliest->key) earliest = &next;
            }
            if (earliest == nullptr) break;
            const Kept& kept = earliest->ring->front();
            mPrinter.print(mOutput.buffer(), mCounts, kept.record, kept.file);
            mOutput.maybeFlush();
            earliest->ring->pop_front();
        }
        mRings.clear();
        mLive = true;
        mOutput.flush();
    }
    void idle() override
    {
        mOutput.flush();
        mOutput.checkReader();
    }
    bool stopping() override { return mOutput.failed(); }

private:
    static RecordContext contextFor(const ShowOptions& options, const std::shared_ptr<SharedTable>& table)
    {
        RecordContext context;
        context.defaultHost = options.host.empty() ? platform::hostName() : options.host;
        context.lookup = tableLookup(table);
        context.zone = options.reading.stampZone;
        return context;
    }

    struct Kept {
        LogRecord record;
        std::string file;
    };

    const RecordFilter& mFilter;
    Output& mOutput;
    std::shared_ptr<SharedTable> mTable;
    RecordPrinter mPrinter;
    ShownCounts mCounts;
    std::size_t mKeep = 0;  // 0: no ring, print at once
    bool mRinged = false;
    bool mLive = true;
    const bool mRingPerInput;
    std::map<std::string, std::deque<Kept>> mRings;  // by input name, or one under ""
};

int runShow(ShowOptions& options)
{
    if (const auto usage = prepareReading("show", options.reading)) return *usage;
    Output output;
    ShownRecords shown(options, output);
    const int status = readInputs(options.reading.files, options.follow, shown, shown.tail());
    output.flush();
    if (output.failed()) {
        // The reader went away (head, a closed pipe): that ends us quietly,
        // with the status of what was read.
        if (output.readerGone()) return status;
        std::cerr << "zelklog: writing the output failed: " << output.failure() << '\n';
        return 1;
    }
    if (!options.quiet) std::cerr << "zelklog: " << shown.counts().summary() << '\n';
    return status;
}

}  // namespace

void addShowCommand(CLI::App& tool, CommandAction& selected)
{
    auto options = std::make_shared<ShowOptions>();
    CLI::App* command = tool.add_subcommand("show", "Read error, debug or performance logs back");
    command->footer(
        "Read logs back, printing each record as soon as it is complete. Key/value lines\n"
        "are grouped into records: the run of consecutive lines with one header (date,\n"
        "time, process id), from its Reason line (or its first line when it has none) to\n"
        "the next. Each debug or performance line is a record of its own. Several files\n"
        "are merged in time order; gzip files (rotated logs, app.log.1.gz) are read as\n"
        "they are; '-' is standard input, and so is no FILE at all when standard input\n"
        "is not a terminal (zelklog show < app.log). The summary (records shown,\n"
        "damaged, lines not parsed) goes to standard error; -q leaves it out.\n"
        "\n"
        "A line that does not parse is shown as it stands and counted, never dropped,\n"
        "whatever the filters. A damaged record (a line cut short by a writer that died,\n"
        "a record that stops before its end, an impossible date) is shown with what is\n"
        "wrong with it. Control characters are shown as \\xHH.\n"
        "\n"
        "Exit status: 0 read (an empty log too); 1 a file could not be read (the\n"
        "system's reason is on standard error); 2 usage error; 3 a file has lines but\n"
        "none is a line of these logs (not a log of this format). A reader of the\n"
        "output that goes away (zelklog show app.log | head, a closed pipe: EPIPE, or a\n"
        "broken pipe on Windows) ends show at once and quietly, with the status of what\n"
        "was read: 0 for logs that could be read.\n"
        "\n"
        "Examples:\n"
        "  zelklog show --since today --kind error setup.log.2.gz setup.log.1 setup.log\n"
        "  zelklog show -f --json -n 0 setup.log | logger --tcp --server HOST ...\n"
        "  tail -f setup.log | zelklog show\n"
        "  zelklog show --json --tz Europe/Berlin --since @1766491200 customer.log");
    command->add_flag("--json", options->json,
                      "JSON Lines: one object per record, with ts, host, file, line, kind,\n"
                      "pid, fields, entries and (when it is damaged) damaged; see README");
    command->add_flag("-f,--follow", options->follow,
                      "Keep reading as records arrive, as tail -F does: a log that is\n"
                      "rotated (renamed and created anew) or truncated is followed on;\n"
                      "a log that is not there yet is waited for. Ends on Ctrl-C or\n"
                      "SIGTERM. Starts with the last 10 records unless -n says otherwise");
    command
        ->add_option_function<std::string>(
            "-n,--lines",
            [options](const std::string& value) {
                if (value == "all") {
                    options->lastAll = true;
                } else {
                    options->last = static_cast<std::size_t>(*parseInt32(value));
                }
            },
            "Only the last N records that pass the filters; 'all' for every one\n"
            "(with --follow: what the log holds before it grows). Following\n"
            "several files: the last N of each, as tail -F does. A plain log is\n"
            "then read from near its end, without counting the lines before:\n"
            "its records have no line numbers (none in the text, \"line\": null\n"
            "in --json) unless the whole log was read. Also for the start of -f")
        ->type_name("N")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                const auto count = parseInt32(value);
                return value == "all" || (count && *count >= 0) ? "" : "'" + value + "' is not a count or 'all'";
            },
            ""));
    command
        ->add_option("--host", options->host,
                     "Host for records that name no computer (debug records), in --json\n"
                     "(default: this machine's name)")
        ->type_name("NAME");
    command->add_flag("-q,--quiet", options->quiet, "No summary on standard error");
    addReadingOptions(*command, options->reading);

    command->callback([options, &selected] { selected = [options] { return runShow(*options); }; });
}

}  // namespace zelklog
