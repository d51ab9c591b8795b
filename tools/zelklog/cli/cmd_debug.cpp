// zelklog debug: one message into the debug log, as the library's debug logger
// writes it.

#include <iostream>
#include <string>
#include <vector>

#include <zelk/loggers.h>

#include "cli/commands.h"
#include "cli/options.h"
#include "platform/system.h"
#include "cli/write_check.h"

namespace zelklog {
namespace {

struct DebugOptions {
    int vendor = 0;
    bool force = false;
    std::vector<std::string> words;
};

int runDebug(const DebugOptions& options)
{
    // The logger reads its switch from the environment when it is built, so
    // --force sets the variable in this process only.
    if (options.force) platform::setEnvironmentVariable(ZelkDebugLogger::ZELK_DEBUG_MODE, "1");

    std::string message;
    for (const std::string& word : options.words) {
        if (!message.empty()) message += ' ';
        message += word;
    }

    ZelkDebugLogger logger;
    std::string problem = switchedLogProblem(logger, logger.isDebugLogEnabled(), ZelkDebugLogger::ZELK_DEBUG_MODE);
    if (problem.empty()) problem = encodingProblem(message);
    if (!problem.empty()) {
        std::cerr << "zelklog: debug record not written: " << problem << '\n';
        return 1;
    }
    logger.startLogging();
    ObservedRecord<ZelkDebugLog> record(static_cast<Zelk::VendorID>(options.vendor), TStr(message.c_str()));
    return logObserved(logger, record, "debug record");
}

}  // namespace

void addDebugCommand(CLI::App& tool, CommandAction& selected)
{
    auto options = std::make_shared<DebugOptions>();
    CLI::App* command = tool.add_subcommand("debug", "Log one message into the debug log");
    command->footer(
        "Log one debug record into ZelkDebug.log in the user's data folder: the section\n"
        "header, the component's label in brackets and the message, each followed by a\n"
        "blank. The words of MESSAGE are joined by single blanks; put -- before a message\n"
        "that starts with a dash. Writes only while ZELK_DEBUG_MODE is set, or with --force.");
    addIntOption(*command, "--vendor", options->vendor, "Component that writes the message (e.g. 3 for Tavrin)")
        ->required();
    command->add_flag("--force", options->force, "Write this record even while ZELK_DEBUG_MODE is not set");
    command->add_option("MESSAGE", options->words, "The message, one or more words")
        ->required()
        ->type_name("")
        ->check(logText());

    command->callback([options, &selected] { selected = [options] { return runDebug(*options); }; });
}

}  // namespace zelklog
