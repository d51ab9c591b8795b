// zelklog stats: what a log holds, summed up: which components and codes
// occur most, on which hosts and in which processes, and when.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "render/local_time.h"
#include "read/log_session.h"
#include "read/record_fields.h"
#include "match/record_filter.h"
#include "cli/table_location.h"
#include "render/text_output.h"
#include "read/utf8_text.h"

namespace zelklog {
namespace {

using Json = nlohmann::ordered_json;

struct StatsOptions {
    ReadingOptions reading;
    bool json = false;
};

// What a count is kept by: a component (its vendor id, or a debug or perf
// record's label) or a component's code (vendor id and status text).
struct CountKey {
    std::optional<long long> vendor;
    std::string text;
};
// The same, pointing into a record: found in a map without a copy.
struct CountKeyView {
    std::optional<long long> vendor;
    std::string_view text;
};

struct CountKeyOrder {
    using is_transparent = void;
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const
    {
        return std::tie(a.vendor, a.text) < std::tie(b.vendor, b.text);
    }
};

struct Counted {
    std::size_t count = 0;
    std::string name;  // component name, or the code's description
};

struct Totals {
    std::size_t records = 0, error = 0, debug = 0, perf = 0, damaged = 0, unparsed = 0;
    std::optional<Timestamp> first, last;
    std::string firstText, lastText;
    std::map<CountKey, Counted, CountKeyOrder> components;
    std::map<CountKey, Counted, CountKeyOrder> codes;
    std::map<std::string, std::size_t, std::less<>> hosts;  // found by a view, no copy
    std::map<long long, std::size_t> pids;
};

std::size_t count(const Counted& counted) { return counted.count; }
std::size_t count(std::size_t counted) { return counted; }

template <typename Map>
std::vector<typename Map::const_iterator> byCount(const Map& map)
{
    std::vector<typename Map::const_iterator> order;
    for (auto it = map.begin(); it != map.end(); ++it) order.push_back(it);
    std::stable_sort(order.begin(), order.end(), [](auto a, auto b) { return count(a->second) > count(b->second); });
    return order;
}

using CountMap = std::map<CountKey, Counted, CountKeyOrder>;

// Codes most frequent first; of equal counts, by component and then by
// code as a number (3 before 11), codes that are no number behind.
std::vector<CountMap::const_iterator> codesByCount(const CountMap& codes)
{
    std::vector<CountMap::const_iterator> order;
    for (auto it = codes.begin(); it != codes.end(); ++it) order.push_back(it);
    const auto numbered = [](const CountKey& code) {
        const auto number = decimalValue(code.text);
        return std::make_tuple(code.vendor, !number, number.value_or(0));
    };
    std::stable_sort(order.begin(), order.end(), [&numbered](auto a, auto b) {
        if (a->second.count != b->second.count) return a->second.count > b->second.count;
        return numbered(a->first) < numbered(b->first);
    });
    return order;
}

void addTime(Totals& totals, const LogRecord& record)
{
    Timestamp stamp;
    if (!recordTimestamp(record, stamp)) return;
    // The text only when it is kept, into the string that holds it.
    const auto keepText = [&record](std::string& text) {
        text.assign(record.header.date);
        text += ' ';
        text += record.header.time;
    };
    if (!totals.first || stamp < *totals.first) {
        totals.first = stamp;
        keepText(totals.firstText);
    }
    if (!totals.last || *totals.last < stamp) {
        totals.last = stamp;
        keepText(totals.lastText);
    }
}

void addHost(Totals& totals, const LogRecord& record)
{
    const std::string_view host = recordHostView(record);
    if (host.empty()) return;
    const auto found = totals.hosts.find(host);
    if (found != totals.hosts.end()) {
        ++found->second;
    } else {
        totals.hosts.emplace(std::string(host), 1);
    }
}

// The count of key, a new one when the map has none yet.
Counted& countOf(std::map<CountKey, Counted, CountKeyOrder>& map, const CountKeyView& key)
{
    const auto found = map.find(key);
    if (found != map.end()) return found->second;
    return map.emplace(CountKey{key.vendor, std::string(key.text)}, Counted()).first->second;
}

void addComponent(Totals& totals, const ErrorFieldViews& fields, SharedTable& table)
{
    if (!fields.vendorId) return;
    Counted& component = countOf(totals.components, {fields.vendorId, {}});
    ++component.count;
    // Named once: a component's later records need no lookup.
    if (component.name.empty()) {
        component.name = fields.vendorName;
        if (component.name.empty() && table.get().loaded()) {
            component.name = table.get().table().GetVendorName(static_cast<int>(*fields.vendorId)).utf8();
        }
    }
}

bool hasErrorEntry(const LogRecord& record)
{
    return std::any_of(record.entries.begin(), record.entries.end(),
                       [](const LogEntry& entry) { return std::string_view(entry.key) == "VendorError"; });
}

void addCode(Totals& totals, const ErrorFieldViews& fields, SharedTable& table)
{
    Counted& code = countOf(totals.codes, {fields.vendorId, fields.status});
    ++code.count;
    if (code.name.empty() && fields.vendorId && fields.statusCode && table.get().loaded()) {
        code.name = table.get()
                        .table()
                        .GetErrorDescription(static_cast<int>(*fields.vendorId), static_cast<int>(*fields.statusCode))
                        .utf8();
    }
    if (code.name.empty()) code.name = fields.statusText;
}

void addError(Totals& totals, const LogRecord& record, SharedTable& table, const DescriptionLookup& lookup)
{
    ++totals.error;
    // As show does: a bracket that is not the table's description of the
    // code is the caller's, never the code's name.
    const ErrorFieldViews fields = errorFieldViews(record, lookup);
    addComponent(totals, fields, table);
    if (fields.status.empty() && fields.statusCode == std::nullopt && !hasErrorEntry(record)) return;
    addCode(totals, fields, table);
}

void add(Totals& totals, const LogRecord& record, SharedTable& table, const DescriptionLookup& lookup)
{
    if (!record.damage.empty()) ++totals.damaged;
    if (record.form == LineForm::Unparsed) {
        if (!record.hasHeader) totals.unparsed += record.lastLine - record.firstLine + 1;
        return;
    }
    ++totals.records;
    addTime(totals, record);
    if (const auto pid = decimalValue(record.header.pid)) ++totals.pids[*pid];
    addHost(totals, record);
    if (record.form == LineForm::KeyValue) {
        addError(totals, record, table, lookup);
        return;
    }
    (record.form == LineForm::Debug ? totals.debug : totals.perf) += 1;
    for (const LogEntry& entry : record.entries) {
        if (std::string_view(entry.key) == "Component")
            ++countOf(totals.components, {std::nullopt, entry.value}).count;
    }
}

// What a later stretch of the same input counted, added as if its records
// had come one by one: a name is the first one found, and of equal times
// the first and last are the earliest seen.
void merge(Totals& totals, const Totals& later)
{
    totals.records += later.records;
    totals.error += later.error;
    totals.debug += later.debug;
    totals.perf += later.perf;
    totals.damaged += later.damaged;
    totals.unparsed += later.unparsed;
    if (later.first && (!totals.first || *later.first < *totals.first)) {
        totals.first = later.first;
        totals.firstText = later.firstText;
    }
    if (later.last && (!totals.last || *totals.last < *later.last)) {
        totals.last = later.last;
        totals.lastText = later.lastText;
    }
    const auto addCounted = [](auto& into, const auto& from) {
        for (const auto& [key, counted] : from) {
            Counted& sum = into[key];
            sum.count += counted.count;
            if (sum.name.empty()) sum.name = counted.name;
        }
    };
    addCounted(totals.components, later.components);
    addCounted(totals.codes, later.codes);
    for (const auto& [host, count] : later.hosts) totals.hosts[host] += count;
    for (const auto& [pid, count] : later.pids) totals.pids[pid] += count;
}

// The records that pass the filters, counted; each part of a large log is
// counted by a sink of its own, then summed.
class CountedRecords : public RecordSink {
public:
    CountedRecords(const RecordFilter& filter, const std::shared_ptr<SharedTable>& table)
        : mFilter(filter),
          mTable(table),
          mLookup(tableLookup(table))
    {}
    void record(const LogRecord& record, const RecordOrigin&) override
    {
        if (mFilter.matches(record)) add(totals, record, *mTable, mLookup);
    }
    std::unique_ptr<RecordSink> newPart() override { return std::make_unique<CountedRecords>(mFilter, mTable); }
    void takePart(RecordSink& part) override { merge(totals, static_cast<CountedRecords&>(part).totals); }
    void clear() override { totals = Totals(); }
    // Only the spread of a run of lines without a header is counted.
    bool wantsLineNumbers() const override { return false; }

    Totals totals;

private:
    const RecordFilter& mFilter;
    std::shared_ptr<SharedTable> mTable;
    DescriptionLookup mLookup;
};

std::string nameOf(const Totals& totals, const std::optional<long long>& vendor)
{
    const auto found = totals.components.find({vendor, {}});
    return found == totals.components.end() ? std::string() : found->second.name;
}

std::string componentText(const CountKey& key, const std::string& name)
{
    if (!key.vendor) return key.text.empty() && name.empty() ? "(no VendorID)" : "[" + key.text + "]";
    return std::to_string(*key.vendor) + (name.empty() ? "" : " " + name);
}

bool printText(const Totals& totals)
{
    std::string out;
    const auto line = [&out](const std::string& text) { out += escapeForTerminal(text) + '\n'; };
    line(plural(totals.records, "record") + " (" + std::to_string(totals.error) + " error, " +
         std::to_string(totals.debug) + " debug, " + std::to_string(totals.perf) + " perf), " +
         std::to_string(totals.damaged) + " damaged, " + plural(totals.unparsed, "line") + " not parsed");
    if (totals.first) line("first " + totals.firstText + ", last " + totals.lastText);
    if (!totals.codes.empty()) {
        out += "\nby component and code:\n";
        for (auto it : codesByCount(totals.codes)) {
            line("  " + std::to_string(it->second.count) + "  " +
                 componentText({it->first.vendor, {}}, nameOf(totals, it->first.vendor)) + ", code " +
                 it->first.text + (it->second.name.empty() ? "" : " " + it->second.name));
        }
    }
    if (!totals.components.empty()) {
        out += "\nby component:\n";
        for (auto it : byCount(totals.components)) {
            line("  " + std::to_string(it->second.count) + "  " + componentText(it->first, it->second.name));
        }
    }
    if (!totals.hosts.empty()) {
        out += "\nby host:\n";
        for (auto it : byCount(totals.hosts)) line("  " + std::to_string(it->second) + "  " + it->first);
    }
    if (!totals.pids.empty()) {
        out += "\nby pid:\n";
        for (auto it : byCount(totals.pids)) line("  " + std::to_string(it->second) + "  " + std::to_string(it->first));
    }
    return writeOutput(out);
}

bool printJson(const Totals& totals, const StampZone& zone)
{
    Json object;
    object["records"] = totals.records;
    object["kinds"] = {{"error", totals.error}, {"debug", totals.debug}, {"perf", totals.perf}};
    object["damaged"] = totals.damaged;
    object["unparsed"] = totals.unparsed;
    object["first"] = totals.first ? Json(isoTimestamp(*totals.first, false, zone)) : Json(nullptr);
    object["last"] = totals.last ? Json(isoTimestamp(*totals.last, false, zone)) : Json(nullptr);
    Json& components = object["components"] = Json::array();
    for (auto it : byCount(totals.components)) {
        components.push_back({{"vendor_id", it->first.vendor ? Json(*it->first.vendor) : Json(nullptr)},
                              {"vendor_name", it->first.vendor ? it->second.name : it->first.text},
                              {"count", it->second.count}});
    }
    Json& codes = object["codes"] = Json::array();
    for (auto it : codesByCount(totals.codes)) {
        const auto status = decimalValue(it->first.text);
        codes.push_back({{"vendor_id", it->first.vendor ? Json(*it->first.vendor) : Json(nullptr)},
                         {"vendor_name", nameOf(totals, it->first.vendor)},
                         {"status", status ? Json(*status) : Json(nullptr)},
                         {"status_text", it->second.name},
                         {"count", it->second.count}});
    }
    Json& hosts = object["hosts"] = Json::array();
    for (auto it : byCount(totals.hosts)) hosts.push_back({{"host", it->first}, {"count", it->second}});
    Json& pids = object["pids"] = Json::array();
    for (auto it : byCount(totals.pids)) pids.push_back({{"pid", it->first}, {"count", it->second}});
    return writeOutput(object.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n');
}

int runStats(StatsOptions& options)
{
    if (const auto usage = prepareReading("stats", options.reading)) return *usage;
    CountedRecords counted(options.reading.filter, std::make_shared<SharedTable>());
    const int status = readInputs(options.reading.files, false, counted);
    const Totals& totals = counted.totals;
    const bool written = options.json ? printJson(totals, options.reading.stampZone) : printText(totals);
    return written ? status : 1;
}

}  // namespace

void addStatsCommand(CLI::App& tool, CommandAction& selected)
{
    auto options = std::make_shared<StatsOptions>();
    CLI::App* command = tool.add_subcommand("stats", "Sum logs up: components and codes, hosts, processes, times");
    command->footer(
        "Count the records of logs that pass the filters: by component and code (with\n"
        "the names the records carry, or the error-code table's), by component, by host\n"
        "and by process id, most frequent first (codes of equal count by number), with\n"
        "the first and last time seen. Reads the files as show does (several, gzip, '-',\n"
        "standard input when no FILE is named and it is not a terminal); same exit\n"
        "status, and a reader of the output that goes away ends stats quietly too.\n"
        "\n"
        "Examples:\n"
        "  zelklog stats setup.log\n"
        "  zelklog stats --json --since -1d setup.log.1.gz setup.log | jq '.codes[0]'");
    command->add_flag("--json", options->json,
                      "One JSON object: records, kinds, damaged, unparsed, first, last,\n"
                      "components, codes, hosts, pids (lists, most frequent first)");
    addReadingOptions(*command, options->reading);
    command->callback([options, &selected] { selected = [options] { return runStats(*options); }; });
}

}  // namespace zelklog
