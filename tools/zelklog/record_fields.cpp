#include "record_fields.h"

namespace zelklog {
namespace {

// "text [inner]" → text and inner; inner empty without a bracket.
void splitBracket(const std::string& value, std::string& head, std::string& rest)
{
    const std::size_t open = value.find(" [");
    if (open == std::string::npos) {
        head = value;
        rest.clear();
        return;
    }
    head = value.substr(0, open);
    rest = value.substr(open);   // " [..]" or " [..] [..]"
}

// " [inner]" → inner; false when the text is not one bracket.
bool oneBracket(const std::string& text, std::string& inner)
{
    if (text.size() < 3 || text.compare(0, 2, " [") != 0 || text.back() != ']') return false;
    inner = text.substr(2, text.size() - 3);
    return true;
}

}  // namespace

std::optional<long long> decimalValue(const std::string& text)
{
    std::size_t pos = !text.empty() && text[0] == '-' ? 1 : 0;
    if (pos == text.size() || text.size() - pos > 18) return std::nullopt;
    long long value = 0;
    for (; pos < text.size(); ++pos) {
        if (text[pos] < '0' || text[pos] > '9') return std::nullopt;
        value = value * 10 + (text[pos] - '0');
    }
    return text[0] == '-' ? -value : value;
}

ErrorFields errorFields(const LogRecord& record, const DescriptionLookup& lookup)
{
    ErrorFields fields;
    const LogEntry* error = nullptr;
    for (const LogEntry& entry : record.entries) {
        if (std::string_view(entry.key) == "Reason") {
            fields.reason = entry.value;
        } else if (std::string_view(entry.key) == "OS") {
            fields.os = entry.value;
        } else if (std::string_view(entry.key) == "File") {
            fields.sourceFile = entry.value;
        } else if (std::string_view(entry.key) == "Line") {
            fields.sourceLine = decimalValue(entry.value);
        } else if (std::string_view(entry.key) == "VendorID") {
            std::string head, rest;
            splitBracket(entry.value, head, rest);
            fields.vendorId = decimalValue(head);
            oneBracket(rest, fields.vendorName);
        } else if (std::string_view(entry.key) == "VendorError") {
            error = &entry;
        } else if (!fields.vendorName.empty() && entry.key == fields.vendorName) {
            fields.componentVersion = entry.value;
        }
    }
    if (error == nullptr) return fields;

    std::string rest;
    splitBracket(error->value, fields.status, rest);
    fields.statusCode = decimalValue(fields.status);
    if (rest.empty()) return fields;

    std::optional<std::string> known;
    if (lookup && fields.vendorId && fields.statusCode) known = lookup(*fields.vendorId, *fields.statusCode);
    if (known && !known->empty()) {
        const std::string prefix = " [" + *known + "]";
        if (rest.compare(0, prefix.size(), prefix) == 0) {
            fields.statusText = *known;
            const std::string after = rest.substr(prefix.size());
            if (!oneBracket(after, fields.description)) fields.description = after;
            return fields;
        }
    }
    if (known) {
        // The table has no such description: the bracket is the caller's.
        if (!oneBracket(rest, fields.description)) fields.description = rest;
        return fields;
    }
    const std::size_t between = rest.find("] [");
    if (between != std::string::npos && rest.back() == ']') {
        fields.statusText = rest.substr(2, between - 2);
        fields.description = rest.substr(between + 3, rest.size() - between - 4);
    } else if (!fields.vendorName.empty()) {
        oneBracket(rest, fields.statusText);
    } else {
        oneBracket(rest, fields.description);
    }
    return fields;
}

std::string recordHost(const LogRecord& record)
{
    if (record.form != LineForm::KeyValue && record.form != LineForm::Perf) return {};
    for (const LogEntry& entry : record.entries) {
        if (std::string_view(entry.key) == "ComputerName") return entry.value;
    }
    return {};
}

}  // namespace zelklog
