#include "render/json_output.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "render/json_text.h"
#include "render/local_time.h"
#include "render/output_buffer.h"

namespace zelklog {
namespace {

// Writes "name":value pairs of one object, commas between them. A pair is
// one write: its room is counted from the same pieces that it stores.
class ObjectWriter {
public:
    explicit ObjectWriter(RecordWriter& out) : mOut(out) { mOut.put('{'); }
    void close() { mOut.put('}'); }

    // The name alone; its value follows through the writer it returns.
    RecordWriter& name(std::string_view key)
    {
        mOut.write(nameRoom(key), [&](char* at) { return putName(at, key); });
        return mOut;
    }
    void text(std::string_view key, std::string_view value)
    {
        mOut.write(nameRoom(key) + jsonStringRoom(value.size()),
                   [&](char* at) { return writeJsonString(putName(at, key), value); });
    }
    template <typename T>
    void number(std::string_view key, const std::optional<T>& value)
    {
        if (value) {
            const long long number = static_cast<long long>(*value);
            mOut.write(nameRoom(key) + kNumberRoom, [&](char* at) { return putNumber(putName(at, key), number); });
        } else {
            null(key);
        }
    }
    void textOrNull(std::string_view key, const std::optional<std::string_view>& value)
    {
        if (value) {
            text(key, *value);
        } else {
            null(key);
        }
    }
    void null(std::string_view key)
    {
        mOut.write(nameRoom(key) + 4, [&](char* at) { return put(putName(at, key), "null"); });
    }

    static void putJsonString(RecordWriter& out, std::string_view text)
    {
        out.write(jsonStringRoom(text.size()), [&](char* at) { return writeJsonString(at, text); });
    }
    static void putJsonNumber(RecordWriter& out, long long value)
    {
        out.write(kNumberRoom, [&](char* at) { return putNumber(at, value); });
    }

    // ,"key": (the schema's names need no escaping)
    static constexpr std::size_t nameRoom(std::string_view key) { return key.size() + 4; }
    char* putName(char* at, std::string_view key)
    {
        if (!mFirst) *at++ = ',';
        mFirst = false;
        *at++ = '"';
        at = put(at, key);
        *at++ = '"';
        *at++ = ':';
        return at;
    }
    static char* put(char* at, std::string_view text)
    {
        std::memcpy(at, text.data(), text.size());
        return at + text.size();
    }
    static char* putNumber(char* at, long long value) { return std::to_chars(at, at + kNumberRoom, value).ptr; }
    static constexpr std::size_t kNumberRoom = 24;

private:
    RecordWriter& mOut;
    bool mFirst = true;
};

// One {"key":...,"value":...} of the entries' list, comma first when not the
// first, as one write.
void putEntry(RecordWriter& out, const LogEntry& entry, bool first)
{
    constexpr std::string_view kKey = "{\"key\":", kValue = ",\"value\":";
    out.write(1 + kKey.size() + kValue.size() + 1 + jsonStringRoom(entry.key.size()) +
                  jsonStringRoom(entry.value.size()),
              [&](char* at) {
                  if (!first) *at++ = ',';
                  at = writeJsonString(ObjectWriter::put(at, kKey), entry.key);
                  at = writeJsonString(ObjectWriter::put(at, kValue), entry.value);
                  *at++ = '}';
                  return at;
              });
}

void putErrorFields(RecordWriter& out, const ErrorFieldViews& fields)
{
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
void putNamedFields(RecordWriter& out, const LogRecord& record)
{
    static const std::pair<std::string_view, std::string_view> kNames[] = {
        {"Component", "component"},      {"Message", "message"}, {"OS", "os"},       {"ComputerName", "computer_name"},
        {"UtilVersion", "util_version"}, {"Pair1", "pair1"},     {"Pair2", "pair2"}, {"Data5", "data5"}};
    // A name keeps the place of its first entry and the value of its last.
    const LogEntry* chosen[std::size(kNames)] = {};
    std::size_t order[std::size(kNames)];
    std::size_t used = 0;
    for (const LogEntry& entry : record.entries) {
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            if (entry.key != kNames[i].first) continue;
            if (chosen[i] == nullptr) order[used++] = i;
            chosen[i] = &entry;
        }
    }
    ObjectWriter object(out);
    for (std::size_t n = 0; n < used; ++n) object.text(kNames[order[n]].second, chosen[order[n]]->value);
    object.close();
}

}  // namespace

void appendRecordJson(OutputBuffer& out, const LogRecord& record, const RecordContext& context)
{
    Timestamp stamp;
    const bool dated = record.hasHeader && recordTimestamp(record, stamp);
    const bool milliseconds = std::count(record.header.time.begin(), record.header.time.end(), ':') == 3;
    std::string iso;
    if (dated) iso = isoTimestamp(stamp, milliseconds, context.zone);
    ErrorFieldViews fields;
    if (record.form == LineForm::KeyValue) fields = errorFieldViews(record, context.lookup);

    RecordWriter writer(out);
    ObjectWriter object(writer);
    if (iso.empty()) {
        object.null("ts");
    } else {
        object.text("ts", iso);
    }
    const std::string_view named = recordHostView(record);
    object.text("host", named.empty() ? std::string_view(context.defaultHost) : named);
    object.text("file", context.file);
    if (record.numbered) {
        ObjectWriter::putJsonNumber(object.name("line"), static_cast<long long>(record.firstLine));
    } else {
        object.null("line");  // a log read from near its end: the lines in front were not counted
    }
    object.text("kind", jsonKindName(record.form));
    if (record.hasHeader) {
        // The reader takes at most 18 digits, so the number always fits.
        ObjectWriter::putJsonNumber(object.name("pid"), decimalValue(record.header.pid).value_or(0));
        // "date time" as one string, put together without a string of its own.
        const std::string_view date = record.header.date, time = record.header.time;
        char joined[64];
        if (date.size() + time.size() < sizeof joined) {
            std::memcpy(joined, date.data(), date.size());
            joined[date.size()] = ' ';
            std::memcpy(joined + date.size() + 1, time.data(), time.size());
            object.text("stamp", std::string_view(joined, date.size() + 1 + time.size()));
        } else {
            object.text("stamp", std::string(date) + ' ' + std::string(time));
        }
    } else {
        object.null("pid");
        object.null("stamp");
    }
    switch (record.form) {
        case LineForm::KeyValue:
            putErrorFields(object.name("fields"), fields);
            break;
        case LineForm::Debug:
        case LineForm::Perf:
            putNamedFields(object.name("fields"), record);
            break;
        case LineForm::Unparsed:
            object.text("text", record.text);
            break;
    }
    if (record.form != LineForm::Unparsed) {
        RecordWriter& list = object.name("entries");
        list.put('[');
        for (std::size_t i = 0; i < record.entries.size(); ++i) putEntry(list, record.entries[i], i == 0);
        list.put(']');
    }
    if (!record.damage.empty()) {
        RecordWriter& list = object.name("damaged");
        list.put('[');
        for (std::size_t i = 0; i < record.damage.size(); ++i) {
            if (i > 0) list.put(',');
            ObjectWriter::putJsonString(list, record.damage[i]);
        }
        list.put(']');
    }
    object.close();
}

void appendRecordJson(std::string& out, const LogRecord& record, const RecordContext& context)
{
    OutputBuffer object;
    appendRecordJson(object, record, context);
    out += object.view();
}

const char* jsonKindName(LineForm form)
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

std::string recordToJsonLine(const LogRecord& record, const RecordContext& context)
{
    std::string out;
    appendRecordJson(out, record, context);
    return out;
}

}  // namespace zelklog
