#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// JSON values written straight into an output buffer (RFC 8259), without
// building a document first: the reader prints one object per record, and a
// document per record costs more than reading the log.
namespace zelklog {

// A JSON string with its quotes. '"', '\\' and the C0 controls are escaped
// (\b \f \n \r \t, else \u00XX); everything else is copied. Bytes that are
// not UTF-8 become U+FFFD, one for each maximal part of a broken sequence
// (a byte that cannot continue a sequence starts the next one).
void appendJsonString(std::string& out, std::string_view text);
// The same into room of at least jsonStringRoom(text.size()) bytes (a
// control character takes six, "\u00XX"); the end of what it wrote.
constexpr std::size_t jsonStringRoom(std::size_t size) { return 6 * size + 2; }
char* writeJsonString(char* out, std::string_view text);

// A number in plain decimal.
void appendJsonNumber(std::string& out, long long value);

}  // namespace zelklog
