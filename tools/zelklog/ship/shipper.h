#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ship/syslog_message.h"
#include "ship/transport.h"

// zelklog ship: follows logs (and their rotations) and sends each record
// to a collector over RELP, keeping what the collector acknowledged in a
// state file so that a restart goes on from there.
namespace zelklog {

struct ShipSettings {
    std::vector<std::string> logs;
    std::string host;  // the collector
    std::string port;
    TlsSettings tls;
    std::string stateFile;  // empty: no saved position (start at each log's start)
    // Records sent but not yet saved as acknowledged, at most; and their bytes.
    std::size_t window = 1024;
    std::size_t windowBytes = 4 * 1024 * 1024;
    MessageSettings message;
    DescriptionLookup lookup;  // the error-code table, for the JSON's fields
    bool fromEnd = false;  // without a saved position: only records written from now on
    // Once nothing is left to read and every record is acknowledged: end
    // (for a backlog, a test, a cron job) instead of following on.
    bool untilCaughtUp = false;
    // Makes each connection; empty: TCP (with TLS as tls says) to host:port.
    std::function<std::unique_ptr<Transport>(std::string& error)> connect;
};

// A record the collector refuses is sent again on a new connection this many
// times at most, then skipped.
constexpr int kRefusedRetries = 3;

// Runs until SIGINT or SIGTERM (then waits a moment for the acknowledgements
// of what is in flight and saves the state). Exit status: 0 stopped; 1 the
// state file cannot be read or written, or a log cannot be read; 3 with
// untilCaughtUp, caught up but records the collector kept refusing were
// skipped (a service stopped says so as it goes, and ends with 0).
int ship(const ShipSettings& settings);

}  // namespace zelklog
