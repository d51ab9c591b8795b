#include "read/record_fields.h"

namespace zelklog {
namespace {

// "text [inner]" → text and inner; inner empty without a bracket.
void splitBracket(std::string_view value, std::string_view& head, std::string_view& rest)
{
    const std::size_t open = value.find(" [");
    if (open == std::string_view::npos) {
        head = value;
        rest = {};
        return;
    }
    head = value.substr(0, open);
    rest = value.substr(open);  // " [..]" or " [..] [..]"
}

// " [inner]" → inner; false when the text is not one bracket.
bool oneBracket(std::string_view text, std::string_view& inner)
{
    if (text.size() < 3 || text.compare(0, 2, " [") != 0 || text.back() != ']') return false;
    inner = text.substr(2, text.size() - 3);
    return true;
}

std::optional<long long> decimalOf(std::string_view text)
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

}  // namespace

std::optional<long long> decimalValue(std::string_view text) { return decimalOf(text); }

namespace {

// One entry's meaning, other than the error's.
void takeEntry(ErrorFieldViews& fields, const LogEntry& entry)
{
    const std::string_view key = entry.key;
    if (key == "Reason") {
        fields.reason = entry.value;
    } else if (key == "OS") {
        fields.os = entry.value;
    } else if (key == "File") {
        fields.sourceFile = entry.value;
    } else if (key == "Line") {
        fields.sourceLine = decimalOf(entry.value);
    } else if (key == "VendorID") {
        std::string_view head, rest;
        splitBracket(entry.value, head, rest);
        fields.vendorId = decimalOf(head);
        oneBracket(rest, fields.vendorName);
    } else if (!fields.vendorName.empty() && key == fields.vendorName) {
        fields.componentVersion = entry.value;
    }
}

// The brackets behind the error's code, rest: the table's description of
// the code and the caller's, told apart by the lookup.
void takeDescriptions(ErrorFieldViews& fields, std::string_view rest, const DescriptionLookup& lookup)
{
    std::optional<std::string> known;
    if (lookup && fields.vendorId && fields.statusCode) known = lookup(*fields.vendorId, *fields.statusCode);
    if (known && !known->empty()) {
        // " [" + known + "]" at the start of rest.
        const std::size_t prefix = known->size() + 3;
        if (rest.size() >= prefix && rest.compare(0, 2, " [") == 0 && rest.compare(2, known->size(), *known) == 0 &&
            rest[prefix - 1] == ']') {
            fields.statusText = rest.substr(2, known->size());
            const std::string_view after = rest.substr(prefix);
            if (!oneBracket(after, fields.description)) fields.description = after;
            return;
        }
    }
    if (known) {
        // The table has no such description: the bracket is the caller's.
        if (!oneBracket(rest, fields.description)) fields.description = rest;
        return;
    }
    const std::size_t between = rest.find("] [");
    if (between != std::string_view::npos && rest.back() == ']') {
        fields.statusText = rest.substr(2, between - 2);
        fields.description = rest.substr(between + 3, rest.size() - between - 4);
    } else if (!fields.vendorName.empty()) {
        oneBracket(rest, fields.statusText);
    } else {
        oneBracket(rest, fields.description);
    }
}

}  // namespace

ErrorFieldViews errorFieldViews(const LogRecord& record, const DescriptionLookup& lookup)
{
    ErrorFieldViews fields;
    const LogEntry* error = nullptr;
    for (const LogEntry& entry : record.entries) {
        if (std::string_view(entry.key) == "VendorError") {
            error = &entry;
        } else {
            takeEntry(fields, entry);
        }
    }
    if (error == nullptr) return fields;

    std::string_view rest;
    splitBracket(error->value, fields.status, rest);
    fields.statusCode = decimalOf(fields.status);
    if (!rest.empty()) takeDescriptions(fields, rest, lookup);
    return fields;
}

std::string_view recordHostView(const LogRecord& record)
{
    if (record.form != LineForm::KeyValue && record.form != LineForm::Perf) return {};
    for (const LogEntry& entry : record.entries) {
        if (std::string_view(entry.key) == "ComputerName") return entry.value;
    }
    return {};
}

}  // namespace zelklog
