// zelklog show: reads error, debug and performance logs back, as they are
// or as they grow.

#include <cstdio>
#include <ctime>
#include <deque>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "render/json_output.h"
#include "render/local_time.h"
#include "read/log_parts.h"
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

// A record as it will be printed, with what the summary counts of it.
struct PrintedRecord {
    std::string text;
    bool record = false;  // a parsed record (not a line that did not parse)
    bool damaged = false;
    std::size_t unparsedLines = 0;  // lines of a block without a header
};

struct ShownCounts {
    std::size_t records = 0, damaged = 0, unparsed = 0, blocks = 0;
    void add(const PrintedRecord& piece)
    {
        if (piece.record) ++records;
        if (piece.damaged) ++damaged;
        unparsed += piece.unparsedLines;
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
// a blank line apart.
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

    // What the summary counts of a record.
    PrintedRecord piece(const LogRecord& record) const
    {
        PrintedRecord piece;
        piece.record = record.form != LineForm::Unparsed;
        piece.damaged = !record.damage.empty();
        piece.unparsedLines =
            record.form == LineForm::Unparsed && !record.hasHeader ? record.lastLine - record.firstLine + 1 : 0;
        return piece;
    }
    // The record's text; file: the input it came from.
    template <typename Out>
    void render(Out& out, const LogRecord& record, const std::string& file)
    {
        static const std::string kNoLabel;
        if (mJson) {
            if (mContext.file != file) mContext.file = file;
            appendRecordJson(out, record, mContext);
            out += '\n';
        } else {
            appendRecordBlock(out, record, mSeveral ? file : kNoLabel);
        }
    }
    // The record behind what counts says is printed already, counted.
    void print(OutputBuffer& out, ShownCounts& counts, const LogRecord& record, const std::string& file)
    {
        if (!mJson && counts.blocks++ > 0) out += '\n';
        render(out, record, file);
        counts.add(piece(record));
    }

private:
    bool mJson;
    bool mSeveral;
    RecordContext mContext;  // its file is the last record's
};

// The records of one part of a large log that pass the filters, printed.
class PrintedPart : public PartSink {
public:
    PrintedPart(const RecordFilter& filter, RecordPrinter printer, std::string file)
        : mFilter(filter),
          mPrinter(std::move(printer)),
          mFile(std::move(file))
    {}
    void record(const LogRecord& record) override
    {
        if (mFilter.matches(record)) mPrinter.print(text, counts, record, mFile);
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
    const std::string mFile;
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

int runShow(ShowOptions& options)
{
    std::string refused;
    if (!options.filter.prepare(refused)) {
        std::cerr << "zelklog show: --grep: " << refused << '\n';
        return 2;
    }
    Output output;
    ShownCounts counts;
    const bool several = options.files.size() > 1;
    std::size_t keep = 0;  // 0: no ring, print at once
    if (!options.lastAll) {
        if (options.last) {
            keep = *options.last;
        } else if (options.follow) {
            keep = 10;
        }
    }
    const bool ringed = !options.lastAll && (options.last || options.follow);
    bool live = !ringed;
    std::deque<PrintedRecord> ring;

    const auto table = std::make_shared<SharedTable>();
    RecordContext context;
    context.defaultHost = options.host.empty() ? platform::hostName() : options.host;
    context.lookup = tableLookup(table);
    RecordPrinter printer(options.json, several, std::move(context));

    // Counted when printed, so that the summary speaks of what was shown.
    const auto print = [&](const PrintedRecord& piece) {
        if (!options.json && counts.blocks++ > 0) output.buffer() += '\n';
        output.buffer() += piece.text;
        counts.add(piece);
        output.maybeFlush();
    };

    SessionHandlers handlers;
    handlers.record = [&](const LogRecord& record, const LogInput& input) {
        if (!options.filter.matches(record)) return;
        if (live) {
            // Straight into the output buffer: no string of its own per record.
            printer.print(output.buffer(), counts, record, input.name());
            output.maybeFlush();
            if (!input.isRegularFile()) output.flush();  // a pipe's records as they come
        } else if (keep > 0) {
            PrintedRecord piece = printer.piece(record);
            printer.render(piece.text, record, input.name());
            ring.push_back(std::move(piece));
            if (ring.size() > keep) ring.pop_front();
        }
    };
    if (!ringed) {
        // A large log read in parts: each part printed into text of its own.
        handlers.parts.newSink = [&options, &printer, &table] {
            return std::make_unique<PrintedPart>(options.filter, printer.withLookup(tableLookup(table)),
                                                 options.files.front());
        };
        handlers.parts.take = [&](PartSink& sink) {
            const PrintedPart& part = static_cast<const PrintedPart&>(sink);
            if (!options.json && counts.blocks > 0 && part.counts.blocks > 0) output.buffer() += '\n';
            output.write(part.text.view());
            counts.add(part.counts);
        };
    }
    handlers.caughtUp = [&] {
        for (const PrintedRecord& piece : ring) print(piece);
        ring.clear();
        live = true;
        output.flush();
    };
    handlers.idle = [&] {
        output.flush();
        output.checkReader();
    };
    handlers.stop = [&] { return output.failed(); };

    std::optional<TailWanted> tail;
    if (ringed) tail = TailWanted{keep, &options.filter};
    int status = readInputs(options.files, options.follow, handlers, tail);
    if (output.failed()) {
        // A reader that went away (head, a closed pipe) ends us quietly.
        if (!output.readerGone()) {
            std::cerr << "zelklog: writing the output failed: " << output.failure() << '\n';
        }
        return 1;
    }
    const std::string summary = counts.summary();
    if (!options.json && !options.follow) {
        output.buffer() += (counts.blocks > 0 ? "\n" : "") + summary + '\n';
    }
    output.flush();
    if (output.failed()) {
        if (!output.readerGone()) std::cerr << "zelklog: writing the output failed: " << output.failure() << '\n';
        return 1;
    }
    if (options.json || options.follow) std::cerr << "zelklog: " << summary << '\n';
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
