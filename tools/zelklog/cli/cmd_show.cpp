// zelklog show: reads error, debug and performance logs back, as they are
// or as they grow.

#include <cstdio>
#include <ctime>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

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
    std::vector<std::string> files;
    bool json = false;
    bool follow = false;
    std::optional<std::size_t> last;  // -n; none: all (without --follow) or 10 (with it)
    bool lastAll = false;
    std::string host;
    RecordFilter filter;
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
// records) into a ring printed once the inputs are read as far as they go.
class ShownRecords : public RecordSink {
public:
    ShownRecords(const ShowOptions& options, Output& output)
        : mOptions(options),
          mOutput(output),
          mTable(std::make_shared<SharedTable>()),
          mPrinter(options.json, options.files.size() > 1, contextFor(options, mTable))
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
        return TailWanted{mKeep, &mOptions.filter};
    }
    const ShownCounts& counts() const { return mCounts; }

    void record(const LogRecord& record, const RecordOrigin& origin) override
    {
        if (!mOptions.filter.matches(record)) return;
        if (mLive) {
            // Straight into the output buffer: no string of its own per record.
            mPrinter.print(mOutput.buffer(), mCounts, record, origin.name);
            mOutput.maybeFlush();
            if (!origin.regularFile) mOutput.flush();  // a pipe's records as they come
        } else if (mKeep > 0) {
            mRing.emplace_back(record, origin.name);
            if (mRing.size() > mKeep) mRing.pop_front();
        }
    }
    std::unique_ptr<RecordSink> newPart() override
    {
        // Called on the reading threads: each part asks the table by a lookup of its own.
        if (mRinged) return nullptr;
        return std::make_unique<PrintedPart>(mOptions.filter, mPrinter.withLookup(tableLookup(mTable)));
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
        for (const auto& [record, file] : mRing) {
            mPrinter.print(mOutput.buffer(), mCounts, record, file);
            mOutput.maybeFlush();
        }
        mRing.clear();
        mLive = true;
        mOutput.flush();
    }
    void idle() override
    {
        mOutput.flush();
        mOutput.checkReader();
    }
    bool stopping() override { return mOutput.failed(); }

    // The summary behind the text blocks.
    void printSummary()
    {
        mPrinter.separate(mOutput.buffer(), mCounts.blocks, 1);
        mOutput.buffer() += mCounts.summary() + '\n';
    }

private:
    static RecordContext contextFor(const ShowOptions& options, const std::shared_ptr<SharedTable>& table)
    {
        RecordContext context;
        context.defaultHost = options.host.empty() ? platform::hostName() : options.host;
        context.lookup = tableLookup(table);
        return context;
    }

    const ShowOptions& mOptions;
    Output& mOutput;
    std::shared_ptr<SharedTable> mTable;
    RecordPrinter mPrinter;
    ShownCounts mCounts;
    std::size_t mKeep = 0;  // 0: no ring, print at once
    bool mRinged = false;
    bool mLive = true;
    std::deque<std::pair<LogRecord, std::string>> mRing;
};

// A write that failed: said unless the reader went away (head, a closed
// pipe), which ends us quietly.
int outputFailed(const Output& output)
{
    if (!output.readerGone()) std::cerr << "zelklog: writing the output failed: " << output.failure() << '\n';
    return 1;
}

int runShow(ShowOptions& options)
{
    std::string refused;
    if (!options.filter.prepare(refused)) {
        std::cerr << "zelklog show: --grep: " << refused << '\n';
        return 2;
    }
    Output output;
    ShownRecords shown(options, output);
    const int status = readInputs(options.files, options.follow, shown, shown.tail());
    if (output.failed()) return outputFailed(output);
    const bool textSummary = !options.json && !options.follow;
    if (textSummary) shown.printSummary();
    output.flush();
    if (output.failed()) return outputFailed(output);
    if (!textSummary) std::cerr << "zelklog: " << shown.counts().summary() << '\n';
    return status;
}

CLI::Validator timeValidator()
{
    return CLI::Validator(
        [](std::string& value) -> std::string {
            return parseTimeArgument(value, std::time(nullptr))
                       ? ""
                       : "'" + value + "' is not a time like '2026-12-23 12:00', 'today' or '-1h' (or no such day)";
        },
        "");
}

}  // namespace

// Filters shared by show and stats.
void addFilterOptions(CLI::App& command, RecordFilter& filter)
{
    command
        .add_option_function<std::string>(
            "--pid", [&filter](const std::string& value) { filter.pid = *parseInt32(value); },
            "Only records of this process id")
        ->type_name("N")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                const auto pid = parseInt32(value);
                return pid && *pid >= 0 ? "" : "'" + value + "' is not a process id";
            },
            ""));
    addIntOption(
        command, "--vendor", [&filter](int value) { filter.vendor = value; },
        "Only records of this component (VendorID; in debug and perf logs,\n"
        "its label)");
    addIntOption(
        command, "--status", [&filter](int value) { filter.status = value; },
        "Only error records with this status code");
    command
        .add_option_function<std::string>(
            "--kind",
            [&filter](const std::string& value) {
                filter.kind = value == "error"   ? LineForm::KeyValue
                              : value == "debug" ? LineForm::Debug
                                                 : LineForm::Perf;
            },
            "Only records of this kind: error, debug or perf")
        ->type_name("KIND")
        ->check(CLI::IsMember({"error", "debug", "perf"}));
    command
        .add_option_function<std::string>(
            "--since",
            [&filter](const std::string& value) { filter.since = parseTimeArgument(value, std::time(nullptr)); },
            "Only records stamped at or after TIME (local time):\n"
            "'2026-12-23 12:00[:05]', 2026/12/23, 12:00 (today), now, today,\n"
            "yesterday, -1h, -30m, -2d, '2 hours ago'")
        ->type_name("TIME")
        ->check(timeValidator());
    command
        .add_option_function<std::string>(
            "--until",
            [&filter](const std::string& value) { filter.until = parseTimeArgument(value, std::time(nullptr)); },
            "Only records stamped at or before TIME (as for --since)")
        ->type_name("TIME")
        ->check(timeValidator());
    command
        .add_option("--grep", filter.grep,
                    "Only records with TEXT in a key or value (a fixed text, case-\n"
                    "sensitive, unless -i or -E say otherwise)")
        ->type_name("TEXT");
    command.add_flag("-i,--ignore-case", filter.grepIgnoresCase,
                     "--grep: letters match in either case (a fixed text: ASCII letters)");
    command.add_flag("-E,--regex", filter.grepIsRegex,
                     "--grep TEXT is a POSIX extended regular expression, as grep -E\n"
                     "takes it ([[:digit:]] and the other classes, {n,m}, ( ) | * + ?,\n"
                     "^ $ at the start and end of a key or value; also \\d \\w \\s \\b;\n"
                     "no back references), matched by RE2 in time linear in the text");
}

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
        "they are; '-' is standard input.\n"
        "\n"
        "A line that does not parse is shown as it stands and counted, never dropped,\n"
        "whatever the filters. A damaged record (a line cut short by a writer that died,\n"
        "a record that stops before its end, an impossible date) is shown with what is\n"
        "wrong with it. Control characters are shown as \\xHH.\n"
        "\n"
        "Exit status: 0 read (an empty log too); 1 a file could not be read (the\n"
        "system's reason is on standard error); 2 usage error; 3 a file has lines but\n"
        "none is a line of these logs (not a log of this format).\n"
        "\n"
        "Examples:\n"
        "  zelklog show --since today --kind error setup.log.2.gz setup.log.1 setup.log\n"
        "  zelklog show -f --json -n 0 setup.log | logger --tcp --server HOST ...\n"
        "  tail -f setup.log | zelklog show -");
    command->add_option("FILE", options->files, "Log files; '-' for standard input")->required()->type_name("");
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
            "(with --follow: what the log holds before it grows). A plain log is\n"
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
    addFilterOptions(*command, options->filter);

    command->callback([options, &selected] { selected = [options] { return runShow(*options); }; });
}

}  // namespace zelklog
