#include "support/zelklog_reading.h"

namespace zelklog::support {

std::vector<LogRecord> readLog(std::istream& in)
{
    RecordAssembler assembler;
    std::vector<LogRecord> records;
    std::string text;
    while (std::getline(in, text)) {
        if (in.eof()) {
            assembler.addUnterminatedLine(text);
        } else {
            assembler.addLine(text);
        }
        while (assembler.hasRecord()) records.push_back(assembler.takeRecord());
    }
    assembler.flush();
    while (assembler.hasRecord()) records.push_back(assembler.takeRecord());
    return records;
}

LogLine parseLogLine(std::string_view line, std::size_t number, std::string_view vendorName)
{
    LogLine parsed;
    parseLogLineInto(line, number, vendorName, parsed);
    return parsed;
}

ErrorFields errorFields(const LogRecord& record, const DescriptionLookup& lookup)
{
    const ErrorFieldViews views = errorFieldViews(record, lookup);
    ErrorFields fields;
    fields.vendorId = views.vendorId;
    fields.vendorName = views.vendorName;
    fields.status = views.status;
    fields.statusCode = views.statusCode;
    fields.statusText = views.statusText;
    fields.description = views.description;
    if (views.reason) fields.reason = std::string(*views.reason);
    fields.sourceFile = views.sourceFile;
    fields.sourceLine = views.sourceLine;
    fields.componentVersion = views.componentVersion;
    fields.os = views.os;
    return fields;
}

}  // namespace zelklog::support
