// zelklog show: reads an error, debug or performance log back.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "commands.h"
#include "json_output.h"
#include "log_reader.h"
#include "options.h"
#include "system.h"
#include "text_output.h"
#include "utf8_text.h"

namespace zelklog {
namespace {

struct ShowOptions {
    std::string file;
    bool json = false;
    std::optional<long long> pid;
    std::optional<Timestamp> since;
};

// Filters concern records only: a line that did not parse has neither pid
// nor time, and is always shown.
bool passesFilters(const LogRecord& record, const ShowOptions& options)
{
    if (record.form == LineForm::Unparsed) return true;
    if (options.pid && std::stoll(record.header.pid) != *options.pid) return false;
    Timestamp stamp;
    if (options.since && headerTimestamp(record.header, stamp) && stamp < *options.since) return false;
    return true;
}

std::string plural(std::size_t count, const char* word)
{
    return std::to_string(count) + ' ' + word + (count == 1 ? "" : "s");
}

int runShow(const ShowOptions& options)
{
    std::ifstream in(std::filesystem::u8path(options.file), std::ios::binary);
    if (!in) {
        std::cerr << "zelklog: cannot read " << options.file << '\n';
        return 1;
    }
    std::size_t shown = 0;      // records that passed the filters
    std::size_t unparsed = 0;   // lines that did not parse, all of them shown
    std::size_t blocks = 0;
    const auto decode = [](std::string line) {
        return isValidUtf8(line) ? line : sys::legacyLineToUtf8(std::move(line));
    };
    for (const LogRecord& record : readLog(in, decode)) {
        if (record.form == LineForm::Unparsed) ++unparsed;
        if (!passesFilters(record, options)) continue;
        if (options.json) {
            std::cout << recordToJsonLine(record) << '\n';
        } else {
            if (blocks++ > 0) std::cout << '\n';
            writeRecordBlock(std::cout, record);
        }
        if (record.form != LineForm::Unparsed) ++shown;
    }
    if (in.bad()) {
        std::cerr << "zelklog: reading " << options.file << " failed\n";
        return 1;
    }
    if (!options.json) {
        std::cout << (blocks > 0 ? "\n" : "") << plural(shown, "record") << ", "
                  << plural(unparsed, "line") << " not parsed\n";
    } else if (unparsed > 0) {
        std::cerr << "zelklog: " << plural(unparsed, "line") << " not parsed\n";
    }
    return 0;
}

}  // namespace

void addShowCommand(CLI::App& tool, CommandAction& selected)
{
    auto options = std::make_shared<ShowOptions>();
    CLI::App* command = tool.add_subcommand("show", "Read an error, debug or performance log back");
    command->footer(
        "Read an error, debug or performance log back. Key/value lines are grouped into\n"
        "records: the run of consecutive lines with one header (date, time, process id),\n"
        "from its Reason line (or its first line when it has none) to the next. Each\n"
        "debug or performance line is a record of its own. A line that does not parse is\n"
        "shown as it stands and counted, never dropped, whatever the filters.");
    command->add_option("FILE", options->file, "The log file")->required()->type_name("");
    command->add_flag("--json", options->json,
                      "JSON Lines: one object per record, with line, kind (error, debug, perf\n"
                      "or unparsed), date, time, pid and entries, a list of {key, value}");
    command
        ->add_option_function<std::string>(
            "--pid",
            [options](const std::string& value) { options->pid = *parseInt32(value); },
            "Only records of this process id")
        ->type_name("N")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                const auto pid = parseInt32(value);
                return pid && *pid >= 0 ? "" : "'" + value + "' is not a process id";
            },
            ""));
    command
        ->add_option_function<std::string>(
            "--since",
            [options](const std::string& value) { options->since = parseSinceTime(value); },
            "Only records stamped at or after TIME: YYYY/MM/DD or YYYY-MM-DD,\n"
            "optionally followed by a blank or T and HH:MM or HH:MM:SS (local time)")
        ->type_name("TIME")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                return parseSinceTime(value) ? "" : "'" + value + "' is not a time like 2024/03/07 14:05";
            },
            ""));

    command->callback([options, &selected] { selected = [options] { return runShow(*options); }; });
}

}  // namespace zelklog
