#include "ship/syslog_message.h"

#include <algorithm>

#include "render/json_output.h"
#include "render/local_time.h"

namespace zelklog {
namespace {

// Facility user (1), severity by kind: error 3, debug 7, perf 6, other 5.
int priorityOf(LineForm form)
{
    const int severity = form == LineForm::KeyValue ? 3 : form == LineForm::Debug ? 7 : form == LineForm::Perf ? 6 : 5;
    return 1 * 8 + severity;
}

// A header field: printable ASCII without spaces, at most limit characters;
// "-" (none) when empty.
void appendHeaderField(std::string& out, std::string_view text, std::size_t limit)
{
    if (text.empty()) {
        out += '-';
        return;
    }
    for (char c : text.substr(0, limit)) out += c > ' ' && c < 0x7F ? c : '_';
}

// A PARAM-VALUE: '"', '\' and ']' are escaped by a backslash.
void appendParamValue(std::string& out, std::string_view text)
{
    for (char c : text) {
        if (c == '"' || c == '\\' || c == ']') out += '\\';
        out += c;
    }
}

}  // namespace

std::string recordId(const std::string& host, const RecordPlace& place)
{
    return host + ':' + std::to_string(place.volume) + ':' + std::to_string(place.file) + ':' +
           std::to_string(place.start);
}

bool validSdId(const std::string& text)
{
    const std::size_t at = text.find('@');
    if (at == 0 || at == std::string::npos || at + 1 == text.size() || text.size() > 32) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c <= ' ' || c >= 0x7F || c == '=' || c == ']' || c == '"') return false;
        if (i > at && (c < '0' || c > '9')) return false;
    }
    return true;
}

void appendSyslogMessage(std::string& out, const LogRecord& record, const RecordContext& context,
                         const MessageSettings& settings)
{
    out += '<';
    out += std::to_string(priorityOf(record.form));
    out += ">1 ";
    Timestamp stamp;
    std::string time;
    if (record.hasHeader && headerTimestamp(record.header, stamp)) {
        time = isoTimestamp(stamp, std::count(record.header.time.begin(), record.header.time.end(), ':') == 3);
    }
    appendHeaderField(out, time, 32);
    out += ' ';
    appendHeaderField(out, settings.host, 255);
    out += ' ';
    appendHeaderField(out, settings.appName, 48);
    out += ' ';
    appendHeaderField(out, record.hasHeader ? record.header.pid : std::string_view(), 128);
    out += ' ';
    out += jsonKindName(record.form);
    out += " [";
    out += settings.sdId;
    out += " id=\"";
    appendParamValue(out, recordId(settings.host, record.place));
    out += "\" host=\"";
    appendParamValue(out, settings.host);
    out += "\" file=\"";
    out += std::to_string(record.place.volume) + ':' + std::to_string(record.place.file);
    out += "\" offset=\"";
    out += std::to_string(record.place.start);
    out += "\"] ";
    appendRecordJson(out, record, context);
}

}  // namespace zelklog
