#pragma once

#include <string>

#include "log_reader.h"

namespace zelklog {

// One JSON Lines object (without the line feed) for a record:
//   {"line":1,"kind":"error","date":"2024/03/07","time":"14:05:09","pid":812,
//    "entries":[{"key":"Reason","value":"Fatal error"},...]}
// kind is "error", "debug" or "perf"; a line that did not parse gives
//   {"line":9,"kind":"unparsed","text":"..."}.
// The entries keep their order and duplicates (jq's from_entries makes an
// object of them). Bytes that are not UTF-8 become U+FFFD.
std::string recordToJsonLine(const LogRecord& record);

}  // namespace zelklog
