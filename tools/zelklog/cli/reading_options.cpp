// What show and stats share: the inputs, the filters and the zone of the
// logs' stamps.

#include <cstdio>
#include <ctime>
#include <iostream>

#include "cli/commands.h"
#include "cli/options.h"
#include "platform/system.h"

namespace zelklog {
namespace {

CLI::Validator timeValidator()
{
    return CLI::Validator(
        [](std::string& value) -> std::string {
            return parseTimeArgument(value, std::time(nullptr))
                       ? ""
                       : "'" + value +
                             "' is not a time like '2026-12-23 12:00', 'today', '-1h' or '@1700000000' (or no "
                             "such day)";
        },
        "");
}

CLI::Validator zoneValidator()
{
    return CLI::Validator(
        [](std::string& value) -> std::string {
            std::string reason;
            return isStampZone(value, reason) ? "" : reason;
        },
        "");
}

int usageError(const std::string& command, const std::string& message)
{
    std::cerr << "zelklog " << command << ": " << message << "\n"
              << "Try 'zelklog " << command << " --help' for more information.\n";
    return 2;
}

}  // namespace

void addReadingOptions(CLI::App& command, ReadingOptions& options)
{
    RecordFilter& filter = options.filter;
    command.add_option("FILE", options.files, "Log files; '-' for standard input (also when none is named)")
        ->type_name("");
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
        .add_option("--since", options.since,
                    "Only records stamped at or after TIME, in the zone the log was\n"
                    "written in (--utc, --tz; default: local time):\n"
                    "'2026-12-23 12:00[:05[.250]]', 2026/12/23, 12:00 (today),\n"
                    "10:27:13.5, now, today, yesterday, -1h, -30m, -2d, '2 hours ago',\n"
                    "@1700000000[.25] (seconds since 1970-01-01 UTC)")
        ->type_name("TIME")
        ->check(timeValidator());
    command
        .add_option("--until", options.until,
                    "Only records stamped at or before TIME (as for --since; a time\n"
                    "without a fraction of a second takes in that whole second)")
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
    command.add_flag("--utc", options.utc,
                     "The log's stamps were written in UTC (as --tz UTC): for ts in\n"
                     "--json, --since and --until");
    command
        .add_option("--tz", options.zone,
                    "The zone the log's stamps were written in (default: this\n"
                    "machine's local zone): UTC, an offset east of UTC such as +01:00\n"
                    "or -05:30, or on Linux a zone name such as Europe/Berlin (with\n"
                    "its summer time); Windows has no zone names")
        ->type_name("ZONE")
        ->check(zoneValidator());
}

std::optional<int> prepareReading(const std::string& command, ReadingOptions& options)
{
    if (options.files.empty()) {
        // As grep and jq do; a terminal is read only when asked for with '-'.
        if (platform::standardInputIsTerminal()) return usageError(command, "FILE is required");
        options.files.push_back("-");
    }
    if (options.utc && !options.zone.empty()) return usageError(command, "--utc excludes --tz");
    if (options.utc || !options.zone.empty()) {
        std::string reason;
        const auto zone = selectStampZone(options.utc ? "UTC" : options.zone, reason);
        if (!zone) return usageError(command, "--tz: " + reason);
        options.stampZone = *zone;
    }
    const std::time_t now = std::time(nullptr);
    RecordFilter& filter = options.filter;
    if (!options.since.empty()) filter.since = sinceBound(options.since, now, options.stampZone);
    if (!options.until.empty()) filter.until = untilBound(options.until, now, options.stampZone);
    if ((!options.since.empty() && !filter.since) || (!options.until.empty() && !filter.until)) {
        return usageError(command, "--since, --until: the time is beyond this system's calendar");
    }
    std::string refused;
    if (!filter.prepare(refused)) {
        std::cerr << "zelklog " << command << ": --grep: " << refused << '\n';
        return 2;
    }
    return std::nullopt;
}

bool writeOutput(std::string_view text)
{
    if (text.empty()) return true;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return true;
    if (platform::lastErrorIsBrokenPipe()) return true;
    std::cerr << "zelklog: writing the output failed: " << platform::lastErrorText() << '\n';
    return false;
}

}  // namespace zelklog
