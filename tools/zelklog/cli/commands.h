#pragma once

// cli/: the command layer. The options, one cmd_*.cpp per command and the
// checks they print; it may include every other folder of the tool, and
// nothing outside cli/ (but main.cpp) includes it.

#include <functional>

#include <CLI/CLI.hpp>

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

struct RecordFilter;
// --pid, --vendor, --status, --kind, --since, --until, --grep (show, stats).
void addFilterOptions(CLI::App& command, RecordFilter& filter);

}  // namespace zelklog
