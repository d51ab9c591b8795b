#pragma once

#include <string>

#include "read/log_reader.h"
#include "render/output_buffer.h"

namespace zelklog {

// One block per record, for people:
//   2024/03/07 14:05:09  pid 812  error record, lines 1-7 of setup.log
//     Reason        Fatal error
//     ComputerName  WS-0417
//     ! damaged: incomplete: it ends before its VendorError entry
// and "line 9, not parsed: <the line>". Control characters and bytes that
// are not UTF-8 show as \xHH. Keys are padded to a common width only up to
// a few characters, so the output stays within a small multiple of the
// input whatever the keys.
// fileLabel: appended as " of NAME" when not empty (several inputs).
void appendRecordBlock(std::string& out, const LogRecord& record, const std::string& fileLabel);
void appendRecordBlock(OutputBuffer& out, const LogRecord& record, const std::string& fileLabel);

// "1 record", "2 records".
std::string plural(std::size_t count, const char* word);

}  // namespace zelklog
