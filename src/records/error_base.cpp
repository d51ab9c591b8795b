#include "zelk/loggers.h"
#include "zelk/records.h"

namespace {

// The "File" entry keeps only the last backslash-separated component, on
// every platform: it is log content, read by the family's own tools.
constexpr const char* kSourcePathSeparator = "\\";

TStr decimalText(int value) { return TStr("%1").arg(value, 0, 10, ' '); }

}  // namespace

const char* const ZelkErrorBase::THROWN_FILE = "File";
const char* const ZelkErrorBase::THROWN_LINE = "Line";
const char* const ZelkErrorBase::REASON_FATAL_ERROR = "Fatal error";
const char* const ZelkErrorBase::VENDOR_ID = "VendorID";
const char* const ZelkErrorBase::VENDOR_ERROR = "VendorError";

ZelkErrorBase::ZelkErrorBase(Zelk::VendorID vendorId, int vendorStatusId, const TStr& thrownFile,
                             int thrownLine, const TStr& vendorVersion, const TStr& description)
    : ZelkLoggable(TStr(REASON_FATAL_ERROR)),
      mThrownFile(thrownFile),
      mThrownLine(thrownLine),
      mVendorID(vendorId),
      mVendorStatusID(vendorStatusId),
      mVendorVersion(vendorVersion),
      mDescription(description)
{
}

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

    ZelkKeyValueList entries;
    if (!mThrownFile.isEmpty()) {
        TStr path = mThrownFile;
        const TStr fileName = path.popString(TStr(kSourcePathSeparator));
        if (!fileName.isEmpty()) entries.emplace_back(TStr(THROWN_FILE), fileName);
    }
    if (entries.empty()) entries.emplace_back(TStr(THROWN_FILE), mThrownFile);
    entries.emplace_back(TStr(THROWN_LINE), decimalText(mThrownLine));
    logger->logFile().write(entries);
}

void ZelkErrorBase::dumpErrorInfo(ZelkLogger* logger) const
{
    if (logger == nullptr) return;

    ZelkErrorTable& table = logger->errorTable();
    const TStr vendorName = table.GetVendorName(static_cast<int>(mVendorID));
    logger->logFile().write(TStr(VENDOR_ID), addDescription(getVendorIDStr(), vendorName));

    const TStr tableDescription =
        table.GetErrorDescription(static_cast<int>(mVendorID), mVendorStatusID);
    const TStr status = getVendorStatusStr();
    logger->logFile().write(TStr(VENDOR_ERROR),
                            addDescription(addDescription(status, tableDescription), mDescription));
}

void ZelkErrorBase::dumpVendorVersionInfo(ZelkLogger* logger) const
{
    if (logger == nullptr) return;

    const TStr vendorName = logger->errorTable().GetVendorName(static_cast<int>(mVendorID));
    if (!mVendorVersion.isEmpty() && !vendorName.isEmpty())
        logger->logFile().write(vendorName, mVendorVersion);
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
