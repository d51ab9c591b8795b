#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "read/log_reader.h"

// The meaning of an error record's entries, taken apart: the library writes
// the component as "1 [Core]" and the error as "12 [Disk full] [caller's
// description]", where each bracket is left out when it is empty.
namespace zelklog {

// The table's description of a component's code; empty when it has none.
// Empty optional: no table to ask.
using DescriptionLookup = std::function<std::optional<std::string>(long long vendor, long long code)>;

// An error record's fields, as views into its entries (valid while it
// lives).
struct ErrorFieldViews {
    std::optional<long long> vendorId;
    std::string_view vendorName;
    std::string_view status;  // the status text before the brackets (the code)
    std::optional<long long> statusCode;
    std::string_view statusText;             // the table's description of the code
    std::string_view description;            // the caller's description
    std::optional<std::string_view> reason;  // none when the record has no Reason line
    std::string_view sourceFile;
    std::optional<long long> sourceLine;
    std::string_view componentVersion;
    std::string_view os;
};

// A record of kind KeyValue. The lookup tells a single bracket of the error
// entry apart (the table's description or the caller's); without it, a
// single bracket counts as the table's when the component has a name.
ErrorFieldViews errorFieldViews(const LogRecord& record, const DescriptionLookup& lookup = {});

// The computer the record names (error and perf records); empty for others.
std::string_view recordHostView(const LogRecord& record);

// Plain decimal with an optional minus, at most 18 digits.
std::optional<long long> decimalValue(std::string_view text);

}  // namespace zelklog
