// zelklog error: one error record into a log that the caller names.

#include <optional>
#include <string>

#include <zelk/loggers.h>

#include "cli/commands.h"
#include "cli/options.h"
#include "platform/system.h"
#include "cli/write_check.h"

namespace zelklog {
namespace {

struct ErrorOptions {
    std::string log;
    int vendor = 0;
    int status = 0;
    std::string file;
    int line = 0;
    std::string version;
    std::string description;
    std::optional<std::string> reason;
    bool milliseconds = false;
};

TStr text(const std::string& utf8) { return TStr(utf8.c_str()); }

int runError(const ErrorOptions& options)
{
    ZelkLogger logger(text(platform::nativeLogPath(options.log)));
    if (options.milliseconds) {
        logger.startLoggingWMilliSecs();
    } else {
        logger.startLogging();
    }
    ObservedRecord<ZelkErrorBase> record(static_cast<Zelk::VendorID>(options.vendor), options.status,
                                         text(options.file), options.line, text(options.version),
                                         text(options.description));
    if (options.reason) record.setReason(text(*options.reason));
    return logObserved(logger, record, "error record");
}

}  // namespace

void addErrorCommand(CLI::App& tool, CommandAction& selected)
{
    auto options = std::make_shared<ErrorOptions>();
    CLI::App* command = tool.add_subcommand("error", "Log one error record into a log you name");
    command->footer(
        "Log one error record: a new section (date, time, process id), then the lines\n"
        "Reason, ComputerName, OS, File and Line, VendorID, VendorError and, when the\n"
        "error-code table names the component and --version is given, its version.\n"
        "Names and descriptions come from the error-code table (see 'zelklog where').\n"
        "The log's folder must exist; the file is created when missing.");

    CLI::Validator notEmpty([](std::string& value) { return value.empty() ? "the path is empty" : ""; }, "");
    command->add_option("--log", options->log, "The error log to append to")
        ->required()
        ->type_name("PATH")
        ->check(notEmpty)
        ->check(logText());
    addIntOption(*command, "--vendor", options->vendor,
                 "Component that raised the error (VendorID, e.g. 1 for ZelkOrva)")
        ->required();
    addIntOption(*command, "--status", options->status, "The component's status code")->required();
    command->add_option("--file", options->file, "Source file; the text behind its last backslash is logged")
        ->type_name("F")
        ->check(logText());
    addIntOption(*command, "--line", options->line, "Source line (default 0)");
    command->add_option("--version", options->version, "The component's version, logged under the component's name")
        ->type_name("V")
        ->check(logText());
    command->add_option("--description", options->description, "Your description, appended to VendorError in brackets")
        ->type_name("D")
        ->check(logText());
    command
        ->add_option_function<std::string>(
            "--reason", [options](const std::string& value) { options->reason = value; },
            "Reason instead of \"Fatal error\"; an empty text writes no Reason line")
        ->type_name("R")
        ->check(logText());
    command->add_flag("--ms", options->milliseconds, "Stamp the section's time to the millisecond");

    command->callback([options, &selected] { selected = [options] { return runError(*options); }; });
}

}  // namespace zelklog
