// zelklog rotate: rotates a log by rename while no writer is inside a record.

#include <iostream>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "rotate/log_rotation.h"
#include "cli/options.h"

namespace zelklog {

void addRotateCommand(CLI::App& tool, CommandAction& selected)
{
    auto plan = std::make_shared<RotationPlan>();
    CLI::App* command = tool.add_subcommand("rotate", "Rotate a log by rename, holding the locks its writers take");
    command->footer(
        "Rename LOG to LOG.1, LOG.1 to LOG.2 and so on (LOG.k.gz likewise), dropping what\n"
        "would pass --keep, while holding the log's named mutex and the lock on the log\n"
        "file itself, which the library's writers take for each record: no record is\n"
        "cut or lost. Writers open the log anew for each record, so the next one creates\n"
        "LOG again. With --gzip, LOG.2 and older are compressed once the locks are given\n"
        "back; LOG.1 stays plain for one round. With --copytruncate, LOG is copied to\n"
        "LOG.1 and emptied in place instead, under the same locks (for a program that\n"
        "keeps LOG open); a follower (show -f) reads the rest of the copy first.\n"
        "\n"
        "Exit status: 0 rotated (or no LOG: nothing to do); 1 not rotated (a lock that\n"
        "was not given up within 10 s, a file that could not be renamed); 2 usage error.\n"
        "\n"
        "Example (cron, daily): zelklog rotate --keep 7 --gzip /var/log/setup/setup.log");
    command->add_option("LOG", plan->log, "The log file")->required()->type_name("");
    addIntOption(*command, "--keep", plan->keep, "Rotated files to keep, LOG.1 to LOG.N (default 5)")
        ->check(CLI::Range(1, 1000));
    command->add_flag("--gzip", plan->gzip, "Compress LOG.2 and older (LOG.k.gz)");
    command->add_flag("--copytruncate", plan->copyTruncate, "Copy LOG to LOG.1 and empty it, instead of renaming it");
    command->callback([plan, &selected] {
        selected = [plan] {
            std::string message, notes;
            const int status = rotateLog(*plan, message, notes);
            if (!notes.empty()) std::cerr << "zelklog: " << notes << '\n';
            if (!message.empty()) std::cerr << "zelklog: " << message << '\n';
            return status;
        };
    });
}

}  // namespace zelklog
