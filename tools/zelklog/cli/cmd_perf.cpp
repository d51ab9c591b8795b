// zelklog perf: one line of figures into the performance log, as the
// library's performance logger writes it.

#include <array>
#include <iostream>
#include <string>

#include <zelk/loggers.h>

#include "cli/commands.h"
#include "cli/options.h"
#include "platform/system.h"
#include "cli/write_check.h"

namespace zelklog {
namespace {

struct PerfOptions {
    int vendor = 0;
    bool force = false;
    std::array<std::string, 5> figures;
};

int runPerf(const PerfOptions& options)
{
    if (options.force) platform::setEnvironmentVariable(ZelkPerfLogger::ZELK_PERF_LOG, "1");

    ZelkPerfLogger logger;
    std::string problem = switchedLogProblem(logger, logger.isPerfLogEnabled(), ZelkPerfLogger::ZELK_PERF_LOG);
    for (const std::string& figure : options.figures) {
        if (problem.empty()) problem = encodingProblem(figure);
    }
    if (!problem.empty()) {
        std::cerr << "zelklog: performance record not written: " << problem << '\n';
        return 1;
    }

    ZelkPerfLogData data;
    TStr* const fields[] = {&data.data1, &data.data2, &data.data3, &data.data4, &data.data5};
    for (std::size_t i = 0; i < options.figures.size(); ++i) {
        *fields[i] = TStr(options.figures[i].c_str());
    }
    logger.startLogging();
    ObservedRecord<ZelkPerfLog> record(static_cast<Zelk::VendorID>(options.vendor), data);
    return logObserved(logger, record, "performance record");
}

}  // namespace

void addPerfCommand(CLI::App& tool, CommandAction& selected)
{
    auto options = std::make_shared<PerfOptions>();
    CLI::App* command = tool.add_subcommand("perf", "Log one line of figures into the performance log");
    command->footer(
        "Log one performance record into ZelkPerfLog.csv in the user's data folder:\n"
        "date,time,pid,OS,computer,utility version,D1:D2,D3:D4,[label],D5, with a comma\n"
        "behind every column. An empty figure is written as NA. A figure must not hold a\n"
        "comma. Writes only while ZELK_PERF_LOG is set, or with --force.");
    addIntOption(*command, "--vendor", options->vendor, "Component that reports the figures (e.g. 3 for Tavrin)")
        ->required();
    command->add_flag("--force", options->force, "Write this record even while ZELK_PERF_LOG is not set");
    const char* const names[] = {"D1", "D2", "D3", "D4", "D5"};
    const char* const helps[] = {"First figure, joined to D2 by a colon", "Second figure",
                                 "Third figure, joined to D4 by a colon", "Fourth figure",
                                 "Fifth figure, the last column"};
    for (std::size_t i = 0; i < options->figures.size(); ++i) {
        command->add_option(names[i], options->figures[i], helps[i])->required()->type_name("")->check(logText(true));
    }

    command->callback([options, &selected] { selected = [options] { return runPerf(*options); }; });
}

}  // namespace zelklog
