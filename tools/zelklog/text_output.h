#pragma once

#include <ostream>

#include "log_reader.h"

namespace zelklog {

// One block per record, for people:
//   2024/03/07 14:05:09  pid 812  error record, lines 1-7
//     Reason        Fatal error
//     ComputerName  WS-0417
// and "line 9, not parsed: <the line as it stands>". Bytes pass unchanged.
void writeRecordBlock(std::ostream& out, const LogRecord& record);

}  // namespace zelklog
