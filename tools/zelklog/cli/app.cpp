#include "cli/app.h"

#include <exception>
#include <iostream>

#include <CLI/CLI.hpp>

#include "cli/commands.h"

namespace zelklog {
namespace {

const char* const kDescription =
    "zelklog - write to and read the product family's logs\n"
    "\n"
    "zelklog writes error, debug and performance records into the same log files as the\n"
    "family's applications, through the same logger library, under the same system-wide\n"
    "mutex and in the same format, so that installers and scripts can log beside them.\n"
    "It also reads such logs back, one record per block or as JSON Lines, follows\n"
    "them as they grow, sums them up and rotates them without losing a record.\n"
    "Texts on the command line are taken as UTF-8. Run 'zelklog COMMAND --help' for the\n"
    "options of a command.";

const char* const kFooter =
    "Components:\n"
    "  --vendor takes a component's number. The debug and performance logs write its\n"
    "  label, the name of its Zelk::VendorID enumerator ([ZelkOrva] for 1, [Tavrin]\n"
    "  for 3, [None] for a number without one); the error log writes the name that\n"
    "  ZelkErrorCodes.xml gives the number (VendorID=1 [ZelkOrva] with the sample\n"
    "  table, which uses the labels; a site's table may name it otherwise).\n"
    "  'zelklog lookup N' prints the table's name.\n"
    "\n"
    "Files:\n"
    "  ZelkErrorCodes.xml  error-code table: names of components, descriptions of codes\n"
    "  ZelkDebug.log       debug log, in the user's data folder\n"
    "  ZelkPerfLog.csv     performance log, in the user's data folder\n"
    "\n"
    "Environment:\n"
    "  ZELK_DEBUG_MODE     present, whatever its value: the debug log is on\n"
    "  ZELK_PERF_LOG       present, whatever its value: the performance log is on\n"
    "  ZELK_DATA_DIR       folder of ZelkErrorCodes.xml (default: share/zelk beside the\n"
    "                      library's lib folder on Linux, the DLL's folder on Windows)\n"
    "  ZELK_USER_DATA_DIR  folder of the debug and performance logs (default:\n"
    "                      $XDG_STATE_HOME/zelk or ~/.local/state/zelk on Linux,\n"
    "                      %LOCALAPPDATA%\\Zelk on Windows)\n"
    "  ZELK_LOCK_DIR       Linux: folder of the lock files that stand for the named\n"
    "                      mutexes (default /run/lock, else /tmp); Windows uses kernel\n"
    "                      mutexes in the Global\\ namespace\n"
    "\n"
    "Exit status:\n"
    "  0  done: the record was written, or what was asked for was found; also show\n"
    "     and stats whose output's reader went away (| head, a closed pipe)\n"
    "  1  not done; the reason is on standard error (a missing folder, a switch that\n"
    "     is off, a table without the code, a log that cannot be read)\n"
    "  2  usage error: an unknown option, a missing or malformed value\n"
    "  3  show, stats: a file is not a log of this format (none of its lines is)\n"
    "\n"
    "Examples:\n"
    "  zelklog error --log /var/log/setup.log --vendor 1 --status 12 \\\n"
    "          --file install.sh --line 40 --description 'copying files'\n"
    "  ZELK_DEBUG_MODE=1 zelklog debug --vendor 3 cache rebuilt\n"
    "  zelklog perf --vendor 3 --force open project load 250 1532\n"
    "  zelklog lookup 1 12\n"
    "  zelklog show --json --pid 812 /var/log/setup.log\n"
    "  zelklog show --follow --since -1h /var/log/setup.log\n"
    "  zelklog show --json --tz Europe/Berlin < customer.log\n"
    "  zelklog stats --json /var/log/setup.log.1.gz /var/log/setup.log\n"
    "  zelklog rotate --keep 7 --gzip /var/log/setup.log";

// The subcommand the parse had reached, for the usage hint.
std::string activeCommand(const CLI::App& tool)
{
    for (const CLI::App* command : tool.get_subcommands()) return command->get_name();
    return {};
}

int usageError(const std::string& command, const std::string& message)
{
    const std::string prefix = command.empty() ? "zelklog" : "zelklog " + command;
    std::cerr << prefix << ": " << message << "\n"
              << "Try '" << prefix << " --help' for more information.\n";
    return 2;
}

}  // namespace

int runTool(const std::vector<std::string>& arguments)
{
    CLI::App tool(kDescription, "zelklog");
    tool.set_version_flag("--version", std::string("zelklog ") + ZELKLOG_VERSION_TEXT, "Print the version and exit");
    tool.require_subcommand(0, 1);
    // GNU form only: "/path" is a value, never an option, on Windows too.
    tool.allow_windows_style_options(false);
    tool.get_formatter()->column_width(28);

    CommandAction selected;
    addErrorCommand(tool, selected);
    addDebugCommand(tool, selected);
    addPerfCommand(tool, selected);
    addLookupCommand(tool, selected);
    addWhereCommand(tool, selected);
    addShowCommand(tool, selected);
    addStatsCommand(tool, selected);
    addRotateCommand(tool, selected);
    addShipCommand(tool, selected);
    // After the commands, which would inherit it: they have footers of their own.
    tool.footer(kFooter);

    // CLI11 takes the arguments in reverse order, without the program name.
    std::vector<std::string> reversed;
    if (!arguments.empty()) reversed.assign(arguments.rbegin(), arguments.rend() - 1);
    try {
        tool.parse(reversed);
    } catch (const CLI::CallForHelp& help) {
        return tool.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return tool.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return tool.exit(version);
    } catch (const CLI::ExtrasError& error) {
        const std::string command = activeCommand(tool);
        if (command.empty() && arguments.size() > 1) {
            return usageError({}, "unknown command or option '" + arguments[1] + "'");
        }
        return usageError(command, error.what());
    } catch (const CLI::ParseError& error) {
        return usageError(activeCommand(tool), error.what());
    }
    if (!selected)
        return usageError({}, "a command is required: error, debug, perf, lookup, where, show, stats or rotate");
    try {
        return selected();
    } catch (const std::exception& error) {
        // The library throws nothing; this is the standard library (memory, streams).
        std::cerr << "zelklog: " << error.what() << '\n';
        return 1;
    }
}

}  // namespace zelklog
