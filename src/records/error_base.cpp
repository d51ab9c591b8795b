#include "zelk/loggers.h"
#include "zelk/records.h"

#include <string_view>
#include <utility>

#include "errortable/table_texts.h"
#include "logfile/decimal.h"
#include "logfile/record_lines.h"

namespace {

using zelk::detail::Decimal;
using zelk::detail::decimalText;
using zelk::detail::lastingPiece;
using zelk::detail::RecordLines;

// The "File" entry keeps only the last backslash-separated component, on
// every platform: it is log content, read by the family's own tools.
constexpr char kSourcePathSeparator = '\\';

// The keys of the lines with what joins them, as the key constants below
// and '=' (and ',' between two entries) make them.
constexpr std::string_view kFileEntry = "File=";
constexpr std::string_view kLineEntry = ",Line=";
constexpr std::string_view kVendorIdEntry = "VendorID=";
constexpr std::string_view kVendorErrorEntry = "VendorError=";

// The last backslash-separated component of a path, or the whole path when
// that component is empty (as popString with a backslash gives it).
std::string_view fileNameOf(std::string_view path)
{
    const std::size_t separator = path.rfind(kSourcePathSeparator);
    if (separator == std::string_view::npos) return path;
    const std::string_view name = path.substr(separator + 1);
    return name.empty() ? path : name;
}

// " [description]", or nothing for an empty description.
struct Description {
    explicit Description(std::string_view text)
        : open(text.empty() ? std::string_view() : std::string_view(" [")),
          body(text),
          close(text.empty() ? std::string_view() : std::string_view("]"))
    {}
    std::string_view open;
    std::string_view body;
    std::string_view close;
};

}  // namespace

const char* const ZelkErrorBase::THROWN_FILE = "File";
const char* const ZelkErrorBase::THROWN_LINE = "Line";
const char* const ZelkErrorBase::REASON_FATAL_ERROR = "Fatal error";
const char* const ZelkErrorBase::VENDOR_ID = "VendorID";
const char* const ZelkErrorBase::VENDOR_ERROR = "VendorError";

ZelkErrorBase::ZelkErrorBase(Zelk::VendorID vendorId, int vendorStatusId, const TStr& thrownFile, int thrownLine,
                             const TStr& vendorVersion, const TStr& description)
    : ZelkLoggable(TStr(REASON_FATAL_ERROR)),
      mThrownFile(thrownFile),
      mThrownLine(thrownLine),
      mVendorID(vendorId),
      mVendorStatusID(vendorStatusId),
      mVendorVersion(vendorVersion),
      mDescription(description)
{}

ZelkErrorBase::ZelkErrorBase(Zelk::VendorID vendorId, int vendorStatusId, TStr&& thrownFile, int thrownLine,
                             TStr&& vendorVersion, TStr&& description)
    : ZelkLoggable(TStr(REASON_FATAL_ERROR)),
      mThrownFile(std::move(thrownFile)),
      mThrownLine(thrownLine),
      mVendorID(vendorId),
      mVendorStatusID(vendorStatusId),
      mVendorVersion(std::move(vendorVersion)),
      mDescription(std::move(description))
{}

ZelkErrorBase::ZelkErrorBase(const ZelkErrorBase& other) = default;

ZelkErrorBase& ZelkErrorBase::operator=(const ZelkErrorBase& other) = default;

ZelkErrorBase::~ZelkErrorBase() = default;

TStr ZelkErrorBase::getThrownFile() const { return mThrownFile; }
int ZelkErrorBase::getThrownLine() const { return mThrownLine; }
Zelk::VendorID ZelkErrorBase::getVendorID() const { return mVendorID; }
int ZelkErrorBase::getVendorStatusID() const { return mVendorStatusID; }
TStr ZelkErrorBase::getVendorVersion() const { return mVendorVersion; }

void ZelkErrorBase::setThrownFile(const TStr& thrownFile) { mThrownFile = thrownFile; }
void ZelkErrorBase::setThrownLine(int thrownLine) { mThrownLine = thrownLine; }
void ZelkErrorBase::setVendorID(Zelk::VendorID vendorId) { mVendorID = vendorId; }
void ZelkErrorBase::setVendorStatusID(int vendorStatusId) { mVendorStatusID = vendorStatusId; }
void ZelkErrorBase::setVendorVersion(const TStr& vendorVersion) { mVendorVersion = vendorVersion; }

TStr ZelkErrorBase::getVendorIDStr() const { return decimalText(static_cast<int>(mVendorID)); }

TStr ZelkErrorBase::getVendorStatusIDStr() const { return decimalText(mVendorStatusID); }

TStr ZelkErrorBase::getVendorStatusStr() const { return getVendorStatusIDStr(); }

TStr ZelkErrorBase::addDescription(const TStr& text, const TStr& description) const
{
    TStr result = text;
    if (!description.isEmpty()) {
        result += ' ';
        result += '[';
        result += description;
        result += ']';
    }
    return result;
}

void ZelkErrorBase::dumpTechSupport(ZelkLogger* logger) const
{
    // The source location comes before the component and error entries.
    dumpHeaderInfo(logger);
    dumpSystemInfo(logger);
    dumpGeneralInfo(logger);
    dumpErrorInfo(logger);
    dumpVendorVersionInfo(logger);
}

void ZelkErrorBase::dumpGeneralInfo(ZelkLogger* logger) const
{
    if (logger == nullptr) return;

    const Decimal line(mThrownLine);
    RecordLines::keyValue(logger->logFile(), {kFileEntry, fileNameOf(mThrownFile.utf8()), kLineEntry, line.text()},
                          lastingPiece(1));
}

void ZelkErrorBase::dumpErrorInfo(ZelkLogger* logger) const
{
    if (logger == nullptr) return;

    using zelk::detail::TableTexts;
    ZelkErrorTable& table = logger->errorTable();
    // One text serves both lookups (GetVendorName, then GetErrorDescription,
    // read in place): the name is written before the description is looked up.
    zelk::detail::TableText fromTable;
    TableTexts::vendorName(table, static_cast<int>(mVendorID), fromTable);
    const Decimal vendorId(static_cast<int>(mVendorID));  // getVendorIDStr()
    const Description name(fromTable.view());
    logger->logFile().writeKeyValueText({kVendorIdEntry, vendorId.text(), name.open, name.body, name.close});

    TableTexts::errorDescription(table, static_cast<int>(mVendorID), mVendorStatusID, fromTable);
    const TStr status = getVendorStatusStr();
    const Description description(fromTable.view());
    const Description fromCaller(mDescription.utf8());
    // The status is the override's text, gone after this call: copied. The
    // record's own texts (lasting) may go to the file from where they are.
    RecordLines::keyValue(logger->logFile(),
                          {kVendorErrorEntry, status.utf8(), description.open, description.body, description.close,
                           fromCaller.open, fromCaller.body, fromCaller.close},
                          lastingPiece(6));
}

void ZelkErrorBase::dumpVendorVersionInfo(ZelkLogger* logger) const
{
    if (logger == nullptr) return;

    zelk::detail::TableText vendorName;  // GetVendorName, read in place
    zelk::detail::TableTexts::vendorName(logger->errorTable(), static_cast<int>(mVendorID), vendorName);
    if (!mVendorVersion.isEmpty() && !vendorName.isEmpty())
        RecordLines::keyValue(logger->logFile(), {vendorName.view(), "=", mVendorVersion.utf8()}, lastingPiece(2));
}

void ZelkErrorBase::clear()
{
    ZelkLoggable::clear();
    mThrownFile.clear();
    mThrownLine = -1;
    mVendorID = static_cast<Zelk::VendorID>(0);
    mVendorStatusID = 0;
    mVendorVersion.clear();
    mDescription.clear();
}
