#pragma once

// cli/: the command layer. The options, one cmd_*.cpp per command and the
// checks they print; it may include every other folder of the tool, and
// nothing outside cli/ (but main.cpp) includes it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "match/record_filter.h"
#include "render/local_time.h"

// Each command adds its subcommand to the tool. Once the command line has
// been parsed, `selected` holds the action of the command that was named; the
// action returns the exit status.
namespace zelklog {

using CommandAction = std::function<int()>;

void addErrorCommand(CLI::App& tool, CommandAction& selected);
void addDebugCommand(CLI::App& tool, CommandAction& selected);
void addPerfCommand(CLI::App& tool, CommandAction& selected);
void addLookupCommand(CLI::App& tool, CommandAction& selected);
void addWhereCommand(CLI::App& tool, CommandAction& selected);
void addShowCommand(CLI::App& tool, CommandAction& selected);
void addStatsCommand(CLI::App& tool, CommandAction& selected);
void addRotateCommand(CLI::App& tool, CommandAction& selected);
void addShipCommand(CLI::App& tool, CommandAction& selected);

// What show and stats read, which records they keep and the zone the
// logs' stamps were written in.
struct ReadingOptions {
    std::vector<std::string> files;  // none named: standard input, unless it is a terminal
    RecordFilter filter;
    std::string since, until;  // as typed; into the filter once the zone is known
    bool utc = false;
    std::string zone;     // --tz as typed
    StampZone stampZone;  // the zone, once prepared
};

// FILE..., the filters (--pid, --vendor, --status, --kind, --since, --until,
// --grep, -i, -E) and --utc, --tz (show, stats).
void addReadingOptions(CLI::App& command, ReadingOptions& options);

// Once the command line is parsed: standard input for no FILE, the zone,
// the time bounds in it and --grep. The exit status of a usage error (said
// on standard error), or none.
std::optional<int> prepareReading(const std::string& command, ReadingOptions& options);

// Writes a command's whole output to standard output; false when that
// failed (said on standard error). A reader of the output that went away
// (head, a closed pipe) is no failure: the command ends quietly.
bool writeOutput(std::string_view text);

}  // namespace zelklog
