// zelklog where: the files and switches that the library resolves here.

#include <cstdlib>
#include <iostream>
#include <string>

#include <zelk/loggers.h>

#include "cli/commands.h"
#include "platform/system.h"
#include "cli/table_location.h"

namespace zelklog {
namespace {

std::string switchText(bool on, const char* variable)
{
    return on ? std::string("on: ") + variable + " is set" : std::string("off: ") + variable + " is not set";
}

// On only when the switch is set and the log's folder can be written: a
// logger that cannot open its file drops its records without a word.
std::string switchText(bool on, const char* variable, const TStr& logPath)
{
    if (!on || logPath.isEmpty()) return switchText(on, variable);
    std::string folder = logPath.utf8();
    const std::size_t separator = folder.find_last_of(platform::pathSeparator());
    folder = separator == std::string::npos ? std::string(".") : folder.substr(0, separator);
    std::string reason;
    if (platform::folderWritable(folder, reason)) return switchText(on, variable);
    return std::string("off in effect: ") + variable + " is set, but the folder cannot be written (" + reason + ")";
}

// A bare file name: the library knows no user data folder and logs into the
// current folder.
std::string pathOrNone(const TStr& path)
{
    if (path.utf8().find_last_of(platform::pathSeparator()) != std::string::npos) return path.utf8();
    return path.utf8() + " in the current folder: no user data folder is known (set ZELK_USER_DATA_DIR)";
}

int runWhere()
{
    const ResolvedTable resolved;
    std::cout << "error-code table:  ";
    if (resolved.path().empty()) {
        std::cout << "none: no data folder is known (set ZELK_DATA_DIR)\n";
    } else {
        std::cout << resolved.path() << (resolved.loaded() ? " (loaded)" : " (not loaded: missing or not valid XML)")
                  << '\n';
    }

    const ZelkDebugLogger debug;
    std::cout << "debug log:         " << pathOrNone(debug.getLogFileName()) << " ("
              << switchText(debug.isDebugLogEnabled(), ZelkDebugLogger::ZELK_DEBUG_MODE, debug.getLogFileName())
              << ")\n";
    const ZelkPerfLogger perf;
    std::cout << "performance log:   " << pathOrNone(perf.getLogFileName()) << " ("
              << switchText(perf.isPerfLogEnabled(), ZelkPerfLogger::ZELK_PERF_LOG, perf.getLogFileName()) << ")\n";
    std::cout << "locks:             " << platform::lockLocationDescription() << '\n';
    // A named lock that cannot be used loses only the sharing between files
    // of one name in different folders: writers then lock the log file itself.
    for (const ZelkLogger* logger : {static_cast<const ZelkLogger*>(&debug), static_cast<const ZelkLogger*>(&perf)}) {
        TStr name = logger->getLogFileName();
        name = name.popString(TStr(platform::pathSeparator()));
        if (name.isEmpty()) continue;
        const TStr problem = ZelkUtil::namedMutexProblem(name + ".Mutex");
        if (!problem.isEmpty()) {
            std::cout << "                   unusable for " << name.utf8() << ": " << problem.utf8()
                      << "; writers lock the log file itself, so files of that name in other folders"
                         " are not kept apart\n";
            continue;
        }
        // A record waits for a held name once for the whole time-out, then
        // tries it briefly; a name that stays held for a second says so.
        ZelkMutex mutex;
        if (mutex.create(name + ".Mutex") && !mutex.wait(1000)) {
            const TStr holder = ZelkUtil::namedMutexHolder(name + ".Mutex");
            std::cout << "                   " << name.utf8() << ".Mutex is held"
                      << (holder.isEmpty() ? std::string() : " by " + std::string(holder.utf8()))
                      << " for more than a second: a record waits the 10 s time-out for it once, then"
                         " only briefly, and writers of the file take turns through a lock on it\n";
        } else {
            mutex.release();
        }
    }
    std::cout << "diagnostics:       "
              << (std::getenv("ZELK_DIAGNOSTICS") != nullptr
                      ? "on: ZELK_DIAGNOSTICS is set, loggers say on standard error why records are dropped"
                      : "off: set ZELK_DIAGNOSTICS to have loggers say on standard error why records are dropped")
              << '\n';
    return 0;
}

}  // namespace

void addWhereCommand(CLI::App& tool, CommandAction& selected)
{
    CLI::App* command = tool.add_subcommand("where", "Print the paths, switches and locks the library uses here");
    command->footer(
        "Print where the library looks: the error-code table's path and whether it loads,\n"
        "the debug and performance logs' paths and whether each switch is on, and where\n"
        "the named mutexes live.");
    command->callback([&selected] { selected = [] { return runWhere(); }; });
}

}  // namespace zelklog
