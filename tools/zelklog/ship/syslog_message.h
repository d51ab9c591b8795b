#pragma once

#include <string>

#include "read/log_reader.h"
#include "render/json_output.h"

// A record as an RFC 5424 syslog message: its time, this machine's name,
// the app name, the record's process id and kind, a structured-data
// element carrying the record's stable id, and as the message the record's
// JSON line as `show --json` writes it.
namespace zelklog {

struct MessageSettings {
    std::string host;     // HOSTNAME, and the first part of each id
    std::string appName;  // APP-NAME
    std::string sdId;     // the SD-ID of the id element, as name@number
};

// "HOST:VOLUME:FILE:OFFSET": the machine, the file (as the platform tells
// files apart) and where the record starts in it. Reading the same log again
// gives each record the same id, so that storage downstream keeps one copy.
std::string recordId(const std::string& host, const RecordPlace& place);

// The whole message, appended to out.
void appendSyslogMessage(std::string& out, const LogRecord& record, const RecordContext& context,
                         const MessageSettings& settings);

// Whether text is an SD-ID of the form name@number (printable ASCII, no
// '=', ' ', ']' or '"').
bool validSdId(const std::string& text);

}  // namespace zelklog
