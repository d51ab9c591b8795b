#include "render/json_output.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "render/json_text.h"
#include "render/local_time.h"
#include "render/output_buffer.h"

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

// Writes "name":value pairs of one object, commas between them, into room
// reserved for the whole record.
class ObjectWriter {
public:
    explicit ObjectWriter(ReservedWriter& out) : mOut(out) { mOut.put('{'); }
    void close() { mOut.put('}'); }

    // The schema's names need no escaping.
    ReservedWriter& name(std::string_view key)
    {
        if (!mFirst) mOut.put(',');
        mFirst = false;
        mOut.put('"');
        mOut.put(key);
        mOut.put("\":");
        return mOut;
    }
    void text(std::string_view key, std::string_view value)
    {
        name(key);
        putJsonString(mOut, value);
    }
    template <typename T>
    void number(std::string_view key, const std::optional<T>& value)
    {
        if (value) {
            putJsonNumber(name(key), static_cast<long long>(*value));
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
    void null(std::string_view key) { name(key).put("null"); }

    static void putJsonString(ReservedWriter& out, std::string_view text)
    {
        out.moveTo(writeJsonString(out.at(), text));
    }
    static void putJsonNumber(ReservedWriter& out, long long value)
    {
        char* at = out.at();
        out.moveTo(std::to_chars(at, at + kNumberRoom, value).ptr);
    }
    static constexpr std::size_t kNumberRoom = 24;

private:
    ReservedWriter& mOut;
    bool mFirst = true;
};

void putErrorFields(ReservedWriter& out, const ErrorFieldViews& fields)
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
void putNamedFields(ReservedWriter& out, const LogRecord& record)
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

// The most a record's object can take: every text at its longest escape,
// the entries' texts twice (as entries and again among the fields), and a
// bounded frame of names, numbers and punctuation.
std::size_t mostBytes(const LogRecord& record, const RecordContext& context, std::size_t isoSize)
{
    constexpr std::size_t kFrame = 512;    // names of the record and of its fields, numbers, nulls
    constexpr std::size_t kPerEntry = 24;  // {"key":,"value":},
    std::size_t texts = isoSize + context.defaultHost.size() + context.file.size() + record.header.date.size() +
                        record.header.time.size() + 1 + record.text.size();
    std::size_t most = kFrame;
    for (const LogEntry& entry : record.entries) {
        texts += 2 * (entry.key.size() + entry.value.size());
        most += kPerEntry + 2 * jsonStringRoom(0);
    }
    most += 2 * 16 * jsonStringRoom(0);  // the quotes of up to 16 fields
    for (const std::string& damage : record.damage) {
        texts += damage.size();
        most += 1 + jsonStringRoom(0);
    }
    return most + jsonStringRoom(texts);
}

}  // namespace

void appendRecordJson(OutputBuffer& out, const LogRecord& record, const RecordContext& context)
{
    Timestamp stamp;
    const bool dated = record.hasHeader && headerTimestamp(record.header, stamp);
    const bool milliseconds = std::count(record.header.time.begin(), record.header.time.end(), ':') == 3;
    std::string iso;
    if (dated) iso = isoTimestamp(stamp, milliseconds);
    ErrorFieldViews fields;
    if (record.form == LineForm::KeyValue) fields = errorFieldViews(record, context.lookup);

    ReservedWriter writer(out, mostBytes(record, context, iso.size()));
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
    object.text("kind", kindName(record.form));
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
        ReservedWriter& list = object.name("entries");
        list.put('[');
        for (std::size_t i = 0; i < record.entries.size(); ++i) {
            if (i > 0) list.put(',');
            ObjectWriter entry(list);
            entry.text("key", record.entries[i].key);
            entry.text("value", record.entries[i].value);
            entry.close();
        }
        list.put(']');
    }
    if (!record.damage.empty()) {
        ReservedWriter& list = object.name("damaged");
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

std::string recordToJsonLine(const LogRecord& record, const RecordContext& context)
{
    std::string out;
    appendRecordJson(out, record, context);
    return out;
}

}  // namespace zelklog
