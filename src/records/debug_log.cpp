#include "zelk/loggers.h"
#include "zelk/records.h"

#include "logfile/record_lines.h"

namespace {

// Labels of the components, indexed by Zelk::VendorID; 0 and 6 have none.
constexpr const char* kComponentLabels[] = {
    "None", "ZelkOrva", "ZelkBimo", "Tavrin",   "Tavrup",    "ZelkNesh",
    "None", "ZelkQuar", "ZelkDrem", "ZelkFiln", "ZelkUmber",
};
constexpr unsigned kLabelCount = sizeof(kComponentLabels) / sizeof(kComponentLabels[0]);

const char* componentLabel(Zelk::VendorID componentId)
{
    // As an unsigned number, every negative value lies above the table too.
    const auto index = static_cast<std::uint32_t>(componentId);
    // ID 10 is the last one inside the table and gives ZelkUmber; 11 gives None, and so does -1,
    // which has become 4294967295.
    return index < kLabelCount ? kComponentLabels[index] : "None";
}

}  // namespace

ZelkDebugLog::ZelkDebugLog()
    : ZelkLoggable(TStr()),
      mDebugLogInfo(),
      mComponentID(static_cast<Zelk::VendorID>(0)),
      mComponentIDStr()
{
    // Runs in the body because the label is computed from mComponentID, which must be set first;
    // ID 0 yields [None].
    setComponentIDStr();
}

ZelkDebugLog::ZelkDebugLog(Zelk::VendorID componentId, TStr debugLogInfo)
    : ZelkLoggable(TStr()),
      mDebugLogInfo(std::move(debugLogInfo)),
      mComponentID(componentId),
      mComponentIDStr()
{
    setComponentIDStr();
}

ZelkDebugLog::ZelkDebugLog(const ZelkDebugLog& other) = default;

ZelkDebugLog& ZelkDebugLog::operator=(const ZelkDebugLog& other) = default;

ZelkDebugLog::~ZelkDebugLog() = default;

void ZelkDebugLog::setComponentID(Zelk::VendorID componentId) { mComponentID = componentId; }

Zelk::VendorID ZelkDebugLog::getComponentID() const { return mComponentID; }

void ZelkDebugLog::setDebugLogInfo(const TStr& debugLogInfo) { mDebugLogInfo = debugLogInfo; }

TStr ZelkDebugLog::getDebugLogInfo() const { return mDebugLogInfo; }

void ZelkDebugLog::setComponentIDStr() { mComponentIDStr = TStr("[") + componentLabel(mComponentID) + "]"; }

void ZelkDebugLog::dumpTechSupport(ZelkLogger* logger) const
{
    if (logger == nullptr) return;

    using zelk::detail::lastingPiece;
    zelk::detail::RecordLines::fields(logger->logFile(), {{mComponentIDStr.utf8()}, {mDebugLogInfo.utf8()}},
                                      ZelkDelimitedFile::kSpace, lastingPiece(0) | lastingPiece(1));
}

void ZelkDebugLog::clear()
{
    // Empties the reason; the computer name and version text are shared by all records and stay.
    ZelkLoggable::clear();
    mDebugLogInfo.clear();
    mComponentID = static_cast<Zelk::VendorID>(0);
    mComponentIDStr.clear();  // not computed again: empty, not [None]
}
