#include "json_output.h"

#include <nlohmann/json.hpp>

namespace zelklog {
namespace {

const char* kindName(LineForm form)
{
    switch (form) {
    case LineForm::KeyValue: return "error";
    case LineForm::Debug: return "debug";
    case LineForm::Perf: return "perf";
    case LineForm::Unparsed: break;
    }
    return "unparsed";
}

}  // namespace

std::string recordToJsonLine(const LogRecord& record)
{
    nlohmann::ordered_json object;
    object["line"] = record.firstLine;
    object["kind"] = kindName(record.form);
    if (record.form == LineForm::Unparsed) {
        object["text"] = record.text;
    } else {
        object["date"] = record.header.date;
        object["time"] = record.header.time;
        // The reader takes at most 18 digits, so the number always fits.
        object["pid"] = std::stoll(record.header.pid);
        auto& entries = object["entries"] = nlohmann::ordered_json::array();
        for (const LogEntry& entry : record.entries) {
            entries.push_back({{"key", entry.key}, {"value", entry.value}});
        }
    }
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace zelklog
