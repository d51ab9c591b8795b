#pragma once

#include <string>

#include "read/log_reader.h"
#include "render/output_buffer.h"
#include "read/record_fields.h"
#include "render/local_time.h"

namespace zelklog {

// Where a record came from and what the reader knows beside it.
struct RecordContext {
    std::string file;          // the input as named on the command line ("-": standard input)
    std::string defaultHost;   // for records that name no computer (debug records)
    DescriptionLookup lookup;  // the error-code table, when there is one
    StampZone zone;            // the zone the stamps were written in, for ts
};

// One JSON Lines object (without the line feed) for a record. Field names
// and types are stable (README, "JSON Lines"):
//   ts     ISO-8601 time with the offset of the writer's zone, null when
//          the header has no real date; stamp: the header's date and time
//          as written
//   host, file, line, kind ("error", "debug", "perf", "unparsed"), pid
//   fields an object of the record's meaning (by kind; below)
//   entries the raw {key, value} list in order, duplicates kept
//   damaged present only when something is wrong: a list of phrases
//   text   unparsed lines only: the line as it stands
// Bytes that are not UTF-8 become U+FFFD.
// The record's kind as JSON's "kind" names it: error, debug, perf, unparsed.
const char* jsonKindName(LineForm form);

std::string recordToJsonLine(const LogRecord& record, const RecordContext& context);
// The same object, appended to out.
void appendRecordJson(std::string& out, const LogRecord& record, const RecordContext& context);
void appendRecordJson(OutputBuffer& out, const LogRecord& record, const RecordContext& context);

}  // namespace zelklog
