// zelklog ship: sends the records of logs to a central collector over RELP.

#include <iostream>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/table_location.h"
#include "platform/system.h"
#include "ship/shipper.h"

namespace zelklog {
namespace {

struct ShipCommandOptions {
    ShipSettings settings;
    std::string to;
    int window = 1024;
};

// "relp://HOST:PORT" (HOST may be [IPv6]); false with a reason.
bool parseCollector(const std::string& text, std::string& host, std::string& port, std::string& why)
{
    const std::string scheme = "relp://";
    if (text.compare(0, scheme.size(), scheme) != 0) {
        why = "'" + text + "' is not relp://HOST:PORT";
        return false;
    }
    std::string rest = text.substr(scheme.size());
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    std::size_t colon;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
            why = "'" + text + "' is not relp://[ADDRESS]:PORT";
            return false;
        }
        host = rest.substr(1, close - 1);
        colon = close + 1;
    } else {
        colon = rest.rfind(':');
        if (colon == std::string::npos || colon == 0) {
            why = "'" + text + "' names no port (relp://HOST:PORT)";
            return false;
        }
        host = rest.substr(0, colon);
    }
    port = rest.substr(colon + 1);
    const auto number = parseInt32(port);
    if (!number || *number < 1 || *number > 65535 || port.front() == '+' || port.front() == '-') {
        why = "'" + port + "' is not a port number";
        return false;
    }
    return true;
}

int runShip(ShipCommandOptions& options)
{
    ShipSettings& settings = options.settings;
    std::string why;
    if (!parseCollector(options.to, settings.host, settings.port, why)) {
        std::cerr << "zelklog ship: --to: " << why << '\n';
        return 2;
    }
    if (settings.tls.enabled && !tlsAvailable(why)) {
        std::cerr << "zelklog ship: --tls: " << why << '\n';
        return 2;
    }
    if (!settings.tls.enabled && (!settings.tls.caFile.empty() || !settings.tls.certFile.empty())) {
        std::cerr << "zelklog ship: --ca, --cert and --key need --tls\n";
        return 2;
    }
    if (settings.tls.serverName.empty()) settings.tls.serverName = settings.host;
    if (!validSdId(settings.message.sdId)) {
        std::cerr << "zelklog ship: --sd-id: '" << settings.message.sdId << "' is not NAME@NUMBER\n";
        return 2;
    }
    if (settings.message.host.empty()) settings.message.host = platform::hostName();
    settings.window = static_cast<std::size_t>(options.window);
    settings.lookup = tableLookup();
    return ship(settings);
}

}  // namespace

void addShipCommand(CLI::App& tool, CommandAction& selected)
{
    auto options = std::make_shared<ShipCommandOptions>();
    ShipSettings& settings = options->settings;
    settings.message.appName = "zelklog";
    settings.message.sdId = "zelk@32473";
    CLI::App* command = tool.add_subcommand("ship", "Send the records of logs to a collector over RELP");
    std::string tlsNote;
    const bool tls = tlsAvailable(tlsNote);
    command->footer(
        "Follows each log as show -f does (rotations included) and sends every record\n"
        "to a collector over RELP (rsyslog's imrelp): every message is acknowledged,\n"
        "and what was not acknowledged when a connection went is sent again on the\n"
        "next one. While the collector is away the sender waits, reconnecting with a\n"
        "growing pause (up to 10 s), and reads no further than its window; it says so\n"
        "once per outage on standard error.\n"
        "\n"
        "Each record is an RFC 5424 message: its time, this machine's name, the app\n"
        "name, the record's process id, its kind as MSGID, a structured-data element\n"
        "[zelk@32473 id=\"HOST:VOLUME:FILE:OFFSET\" host=... file=... offset=...] and as\n"
        "the message the record's JSON line as show --json writes it. The id names the\n"
        "record's place (machine, file, first byte): storage can keep one copy of it.\n"
        "\n"
        "With --state FILE, the last record the collector acknowledged in each log is\n"
        "kept there (by file identity and offset, written atomically); a restart goes\n"
        "on behind it, also when the log was rotated since (NAME.1 to NAME.16 are\n"
        "looked at). Records are sent twice only when the sender died with them in\n"
        "flight: at most --window of them. Without --state every log is shipped from\n"
        "its start (or, with --from-end, from its end).\n"
        "\n"
        "A record the collector refuses (an answer other than 200) is sent again on a\n"
        "new connection after a pause (0.5, 1, 2 s), 3 times at most; refused again,\n"
        "it is skipped: said on standard error with its id and the collector's\n"
        "answer, and the saved position moves past it.\n"
        "\n" +
        std::string(tls ? "" : "TLS: " + tlsNote + "; plain RELP only.\n\n") +
        "Exit status: 0 stopped by Ctrl-C or SIGTERM (or caught up, with\n"
        "--until-caught-up); 1 the state file or a log could not be read or written;\n"
        "2 usage error; 3 caught up (--until-caught-up), but records the collector\n"
        "refused were skipped.\n"
        "\n"
        "Example:\n"
        "  zelklog ship --to relp://logs.example.net:2514 --tls --ca ca.pem \\\n"
        "      --state /var/lib/zelklog/ship-setup.state /var/log/zelk/setup.log");
    command->add_option("LOG", settings.logs, "Logs to follow and ship")->required()->type_name("");
    command->add_option("--to", options->to, "The collector, as relp://HOST:PORT")->required()->type_name("URL");
    command->add_option("--state", settings.stateFile, "Keep the acknowledged position of each log in FILE")
        ->type_name("FILE");
    addIntOption(*command, "--window", options->window,
                 "Records sent and not yet saved as acknowledged, at most (default\n"
                 "1024): what a sender killed may send twice. A larger one ships faster\n"
                 "when the disk is slow to save the state")
        ->check(CLI::Range(1, 100000));
    command->add_flag("--from-end", settings.fromEnd,
                      "A log with no saved position is shipped from its end (only records\n"
                      "written from now on), not from its start");
    command->add_flag("--until-caught-up", settings.untilCaughtUp,
                      "End once every record there is has been acknowledged");
    command->add_option("--host", settings.message.host, "This machine's name in the messages and ids")
        ->type_name("NAME");
    command->add_option("--app-name", settings.message.appName, "APP-NAME of the messages (default zelklog)")
        ->type_name("NAME");
    command->add_option("--sd-id", settings.message.sdId, "SD-ID of the id element (default zelk@32473)")
        ->type_name("NAME@NUMBER");
    command->add_flag("--tls", settings.tls.enabled,
                      tls ? "RELP inside TLS (1.2 or later); the collector's certificate must\n"
                            "chain to --ca (default: the system's CAs) and name HOST"
                          : "RELP inside TLS: not in this build");
    command->add_option("--ca", settings.tls.caFile, "--tls: the CA certificates (PEM) to check the collector's by")
        ->type_name("FILE");
    command->add_option("--tls-name", settings.tls.serverName,
                        "--tls: the name the collector's certificate must have (default HOST)")
        ->type_name("NAME");
    command->add_option("--cert", settings.tls.certFile, "--tls: this client's certificate (PEM), if asked for")
        ->type_name("FILE");
    command->add_option("--key", settings.tls.keyFile, "--tls: the key of --cert (PEM; default: in --cert)")
        ->type_name("FILE");
    command->callback([options, &selected] { selected = [options] { return runShip(*options); }; });
}

}  // namespace zelklog
