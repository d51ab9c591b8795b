// zelklog lookup: what the error-code table says about a component and code.

#include <iostream>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/table_location.h"

namespace zelklog {
namespace {

struct LookupOptions {
    int vendor = 0;
    std::optional<int> code;
};

int runLookup(const LookupOptions& options)
{
    ResolvedTable resolved;
    if (resolved.path().empty()) {
        std::cerr << "zelklog: no error-code table: no data folder is known (set ZELK_DATA_DIR)\n";
        return 1;
    }
    if (!resolved.loaded()) {
        std::cerr << "zelklog: no error-code table: " << resolved.path() << " is missing or not valid XML\n";
        return 1;
    }

    int status = 0;
    const TStr name = resolved.table().GetVendorName(options.vendor);
    if (name.isEmpty()) {
        std::cerr << "zelklog: the error-code table " << resolved.path() << " has no name for component "
                  << options.vendor << '\n';
        status = 1;
    } else {
        std::cout << "VendorID " << options.vendor << ": " << name.utf8() << '\n';
    }
    if (options.code) {
        const TStr description = resolved.table().GetErrorDescription(options.vendor, *options.code);
        if (description.isEmpty()) {
            std::cerr << "zelklog: the error-code table " << resolved.path() << " has no description for code "
                      << *options.code << " of component " << options.vendor << '\n';
            status = 1;
        } else {
            std::cout << "Code " << *options.code << ": " << description.utf8() << '\n';
        }
    }
    return status;
}

}  // namespace

void addLookupCommand(CLI::App& tool, CommandAction& selected)
{
    auto options = std::make_shared<LookupOptions>();
    CLI::App* command = tool.add_subcommand("lookup", "Print a component's name and a code's description");
    command->footer(
        "Print the component's name and, with CODE, the code's description as the\n"
        "error-code table gives them to the error log. Exit status 1, with the reason,\n"
        "when the table is missing or has no such entry.");
    addIntOption(*command, "N", options->vendor, "Component (VendorID)")->required()->type_name("");
    addIntOption(
        *command, "CODE", [options](int code) { options->code = code; }, "Status code of the component")
        ->type_name("");

    command->callback([options, &selected] { selected = [options] { return runLookup(*options); }; });
}

}  // namespace zelklog
