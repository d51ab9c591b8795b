#include "json_output.h"

#include <algorithm>
#include <cstring>

#include "json_text.h"
#include "local_time.h"

namespace zelklog {
namespace {

const char* kindName(LineForm form)
{
    switch (form) {
        case LineForm::KeyValue:
            return "error";
        case LineForm::Debug:
            return "debug";
        case LineForm::Perf:
            return "perf";
        case LineForm::Unparsed:
            break;
    }
    return "unparsed";
}

// Writes "name":value pairs of one object, commas between them.
class ObjectWriter {
public:
    explicit ObjectWriter(std::string& out) : mOut(out) { mOut += '{'; }
    void close() { mOut += '}'; }

    std::string& name(const char* key)
    {
        // The schema's names need no escaping; one append for ,"name":
        char text[64];
        std::size_t length = 0;
        if (!mFirst) text[length++] = ',';
        mFirst = false;
        text[length++] = '"';
        const std::size_t size = std::strlen(key);
        if (size > sizeof text - 4) {
            mOut.append(text, length);
            mOut += key;
            mOut += "\":";
            return mOut;
        }
        std::memcpy(text + length, key, size);
        length += size;
        text[length++] = '"';
        text[length++] = ':';
        mOut.append(text, length);
        return mOut;
    }
    void text(const char* key, std::string_view value) { appendJsonString(name(key), value); }
    template <typename T>
    void number(const char* key, const std::optional<T>& value)
    {
        if (value) {
            appendJsonNumber(name(key), static_cast<long long>(*value));
        } else {
            null(key);
        }
    }
    void textOrNull(const char* key, const std::optional<std::string_view>& value)
    {
        if (value) {
            text(key, *value);
        } else {
            null(key);
        }
    }
    void null(const char* key) { name(key) += "null"; }

private:
    std::string& mOut;
    bool mFirst = true;
};

void appendErrorFields(std::string& out, const LogRecord& record, const DescriptionLookup& lookup)
{
    const ErrorFieldViews fields = errorFieldViews(record, lookup);
    ObjectWriter object(out);
    object.number("vendor_id", fields.vendorId);
    object.text("vendor_name", fields.vendorName);
    object.number("status", fields.statusCode);
    object.text("status_text", fields.statusText);
    object.text("description", fields.description);
    object.textOrNull("reason", fields.reason);
    object.text("source_file", fields.sourceFile);
    object.number("source_line", fields.sourceLine);
    object.text("component_version", fields.componentVersion);
    object.text("os", fields.os);
    object.close();
}

// Debug and perf records: their entries under lower-case names, in the
// order of this list, each once (the last entry of a key wins).
void appendNamedFields(std::string& out, const LogRecord& record)
{
    static const std::pair<const char*, const char*> kNames[] = {
        {"Component", "component"},      {"Message", "message"}, {"OS", "os"},       {"ComputerName", "computer_name"},
        {"UtilVersion", "util_version"}, {"Pair1", "pair1"},     {"Pair2", "pair2"}, {"Data5", "data5"}};
    // A name keeps the place of its first entry and the value of its last.
    const LogEntry* chosen[std::size(kNames)] = {};
    std::size_t order[std::size(kNames)];
    std::size_t used = 0;
    for (const LogEntry& entry : record.entries) {
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            if (std::string_view(entry.key) != kNames[i].first) continue;
            if (chosen[i] == nullptr) order[used++] = i;
            chosen[i] = &entry;
        }
    }
    ObjectWriter object(out);
    for (std::size_t n = 0; n < used; ++n) object.text(kNames[order[n]].second, chosen[order[n]]->value);
    object.close();
}

}  // namespace

void appendRecordJson(std::string& out, const LogRecord& record, const RecordContext& context)
{
    ObjectWriter object(out);
    Timestamp stamp;
    const bool dated = record.hasHeader && headerTimestamp(record.header, stamp);
    const bool milliseconds = std::count(record.header.time.begin(), record.header.time.end(), ':') == 3;
    // Records come in runs of one second: the offset is looked up once a run.
    static thread_local Timestamp lastStamp;
    static thread_local bool lastMilliseconds = false;
    static thread_local std::string lastIso;
    if (dated && !(lastStamp == stamp && lastMilliseconds == milliseconds && !lastIso.empty())) {
        lastIso = isoTimestamp(stamp, milliseconds);
        lastStamp = stamp;
        lastMilliseconds = milliseconds;
    }
    const std::string_view iso = dated ? std::string_view(lastIso) : std::string_view();
    if (iso.empty()) {
        object.null("ts");
    } else {
        object.text("ts", iso);
    }
    const std::string_view named = recordHostView(record);
    object.text("host", named.empty() ? context.defaultHost : named);
    object.text("file", context.file);
    appendJsonNumber(object.name("line"), static_cast<long long>(record.firstLine));
    object.text("kind", kindName(record.form));
    if (record.hasHeader) {
        // The reader takes at most 18 digits, so the number always fits.
        appendJsonNumber(object.name("pid"), decimalValue(record.header.pid).value_or(0));
        object.text("stamp", std::string(record.header.date) + ' ' + std::string(record.header.time));
    } else {
        object.null("pid");
        object.null("stamp");
    }
    switch (record.form) {
        case LineForm::KeyValue:
            appendErrorFields(object.name("fields"), record, context.lookup);
            break;
        case LineForm::Debug:
        case LineForm::Perf:
            appendNamedFields(object.name("fields"), record);
            break;
        case LineForm::Unparsed:
            object.text("text", record.text);
            break;
    }
    if (record.form != LineForm::Unparsed) {
        std::string& list = object.name("entries");
        list += '[';
        for (std::size_t i = 0; i < record.entries.size(); ++i) {
            if (i > 0) list += ',';
            ObjectWriter entry(list);
            entry.text("key", record.entries[i].key);
            entry.text("value", record.entries[i].value);
            entry.close();
        }
        list += ']';
    }
    if (!record.damage.empty()) {
        std::string& list = object.name("damaged");
        list += '[';
        for (std::size_t i = 0; i < record.damage.size(); ++i) {
            if (i > 0) list += ',';
            appendJsonString(list, record.damage[i]);
        }
        list += ']';
    }
    object.close();
}

std::string recordToJsonLine(const LogRecord& record, const RecordContext& context)
{
    std::string out;
    appendRecordJson(out, record, context);
    return out;
}

}  // namespace zelklog
