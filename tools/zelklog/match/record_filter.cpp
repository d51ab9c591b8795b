#include "match/record_filter.h"

#include <iterator>

#include "read/record_fields.h"

namespace zelklog {
namespace {

// The labels of the debug record's table (the library keeps its copy
// private; see records.h): index is the VendorID, 0 and 6 have none.
const char* const kLabels[] = {"None", "ZelkOrva", "ZelkBimo", "Tavrin",   "Tavrup",   "ZelkNesh",
                               "None", "ZelkQuar", "ZelkDrem", "ZelkFiln", "ZelkUmber"};

}  // namespace

std::string componentLabel(int vendor)
{
    const auto index = static_cast<unsigned>(vendor);
    return index < std::size(kLabels) ? kLabels[index] : "None";
}

bool RecordFilter::prepare(std::string& error) { return mMatcher.compile(grep, grepIsRegex, grepIgnoresCase, error); }

bool RecordFilter::matches(const LogRecord& record) const
{
    if (record.form == LineForm::Unparsed) return true;
    if (kind && record.form != *kind) return false;
    if (pid && decimalValue(record.header.pid) != *pid) return false;
    if ((since || until) && !inTimeRange(record)) return false;
    if ((vendor || status) && !ofComponentAndCode(record)) return false;
    return grep.empty() || holdsGrepText(record);
}

bool RecordFilter::inTimeRange(const LogRecord& record) const
{
    Timestamp stamp;
    if (!recordTimestamp(record, stamp)) return false;
    if (since && stamp < *since) return false;
    return !(until && *until < stamp);
}

bool RecordFilter::ofComponentAndCode(const LogRecord& record) const
{
    if (record.form == LineForm::KeyValue) {
        const ErrorFieldViews fields = errorFieldViews(record);
        return (!vendor || fields.vendorId == *vendor) && (!status || fields.statusCode == *status);
    }
    if (status) return false;
    std::string label;
    for (const LogEntry& entry : record.entries) {
        if (std::string_view(entry.key) == "Component") label = entry.value;
    }
    return label == componentLabel(*vendor);
}

bool RecordFilter::holdsGrepText(const LogRecord& record) const
{
    for (const LogEntry& entry : record.entries) {
        if (mMatcher.find(entry.key) || mMatcher.find(entry.value)) return true;
    }
    return false;
}

}  // namespace zelklog
