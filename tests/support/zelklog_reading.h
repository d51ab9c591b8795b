#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "read/log_reader.h"
#include "read/record_fields.h"

// The log reader's pieces as the tests take them: whole logs into memory,
// one line parsed by itself, an error record's fields as strings.
namespace zelklog::support {

// Every record of a log, read into memory by one assembler.
std::vector<LogRecord> readLog(std::istream& in);

// One line, parsed as a record's first line or, with vendorName, as the
// next line of a record of that component.
LogLine parseLogLine(std::string_view line, std::size_t number, std::string_view vendorName = {});

// errorFieldViews, copied.
struct ErrorFields {
    std::optional<long long> vendorId;
    std::string vendorName;
    std::string status;
    std::optional<long long> statusCode;
    std::string statusText;
    std::string description;
    std::optional<std::string> reason;
    std::string sourceFile;
    std::optional<long long> sourceLine;
    std::string componentVersion;
    std::string os;
};
ErrorFields errorFields(const LogRecord& record, const DescriptionLookup& lookup = {});

}  // namespace zelklog::support
