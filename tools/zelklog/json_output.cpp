#include "json_output.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "local_time.h"

namespace zelklog {
namespace {

using Json = nlohmann::ordered_json;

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

template <typename T>
Json orNull(const std::optional<T>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json errorFieldsJson(const LogRecord& record, const DescriptionLookup& lookup)
{
    const ErrorFields fields = errorFields(record, lookup);
    Json object;
    object["vendor_id"] = orNull(fields.vendorId);
    object["vendor_name"] = fields.vendorName;
    object["status"] = orNull(fields.statusCode);
    object["status_text"] = fields.statusText;
    object["description"] = fields.description;
    object["reason"] = orNull(fields.reason);
    object["source_file"] = fields.sourceFile;
    object["source_line"] = orNull(fields.sourceLine);
    object["component_version"] = fields.componentVersion;
    object["os"] = fields.os;
    return object;
}

// Debug and perf records: their entries under lower-case names.
Json namedFieldsJson(const LogRecord& record)
{
    static const std::pair<const char*, const char*> kNames[] = {
        {"Component", "component"}, {"Message", "message"},  {"OS", "os"},
        {"ComputerName", "computer_name"}, {"UtilVersion", "util_version"},
        {"Pair1", "pair1"}, {"Pair2", "pair2"}, {"Data5", "data5"}};
    Json object = Json::object();
    for (const LogEntry& entry : record.entries) {
        for (const auto& name : kNames) {
            if (entry.key == name.first) object[name.second] = entry.value;
        }
    }
    return object;
}

}  // namespace

std::string recordToJsonLine(const LogRecord& record, const RecordContext& context)
{
    Json object;
    Timestamp stamp;
    const bool dated = record.hasHeader && headerTimestamp(record.header, stamp);
    const bool milliseconds = std::count(record.header.time.begin(), record.header.time.end(), ':') == 3;
    object["ts"] = dated ? Json(isoTimestamp(stamp, milliseconds)) : Json(nullptr);
    if (dated && object["ts"] == "") object["ts"] = nullptr;
    const std::string named = recordHost(record);
    object["host"] = named.empty() ? context.defaultHost : named;
    object["file"] = context.file;
    object["line"] = record.firstLine;
    object["kind"] = kindName(record.form);
    // The reader takes at most 18 digits, so the number always fits.
    object["pid"] = record.hasHeader ? Json(std::stoll(record.header.pid)) : Json(nullptr);
    object["stamp"] = record.hasHeader ? Json(record.header.date + ' ' + record.header.time) : Json(nullptr);
    switch (record.form) {
    case LineForm::KeyValue: object["fields"] = errorFieldsJson(record, context.lookup); break;
    case LineForm::Debug:
    case LineForm::Perf: object["fields"] = namedFieldsJson(record); break;
    case LineForm::Unparsed: object["text"] = record.text; break;
    }
    if (record.form != LineForm::Unparsed) {
        Json& entries = object["entries"] = Json::array();
        for (const LogEntry& entry : record.entries) {
            entries.push_back({{"key", entry.key}, {"value", entry.value}});
        }
    }
    if (!record.damage.empty()) object["damaged"] = record.damage;
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace zelklog
