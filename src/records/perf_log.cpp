#include "zelk/loggers.h"
#include "zelk/records.h"

#include "logfile/record_lines.h"
#include "records/system_info_lock.h"

#include <string>
#include <string_view>

namespace {

constexpr std::string_view kNotAvailable = "NA";
constexpr std::string_view kPairJoin = ":";
constexpr std::string_view kSeparator = ",";

std::string_view orNotAvailable(std::string_view text) { return text.empty() ? kNotAvailable : text; }

// The utility library's version as a text would hold it (a constant).
const std::string& utilityVersion()
{
    static const std::string version = TStr(zelkUtilVersionString()).utf8();
    return version;
}

}  // namespace

ZelkPerfLogData::ZelkPerfLogData()
    : data1(kNotAvailable),
      data2(kNotAvailable),
      data3(kNotAvailable),
      data4(kNotAvailable),
      data5(kNotAvailable)
{}

ZelkPerfLog::ZelkPerfLog(Zelk::VendorID componentId, const ZelkPerfLogData& data)
    : ZelkDebugLog(componentId, TStr()),
      mData()
{
    mData = data;
    for (TStr* text : {&mData.data1, &mData.data2, &mData.data3, &mData.data4, &mData.data5}) {
        if (text->isEmpty()) *text = TStr(kNotAvailable);
    }
}

ZelkPerfLog::ZelkPerfLog(const ZelkPerfLog& other) = default;

ZelkPerfLog& ZelkPerfLog::operator=(const ZelkPerfLog& other) = default;

ZelkPerfLog::~ZelkPerfLog() = default;

void ZelkPerfLog::dumpTechSupport(ZelkLogger* logger) const
{
    if (logger == nullptr) return;

    // The cached texts are read straight into the line: under their lock
    // while they may still be filled in, without it once they are final.
    std::unique_lock<std::mutex> cacheLock(zelk::detail::systemInformationLock(), std::defer_lock);
    if (!zelk::detail::systemInformationComplete()) cacheLock.lock();
    using zelk::detail::lastingPiece;
    zelk::detail::RecordLines::fields(
        logger->logFile(),
        {
            {orNotAvailable(msPlatformOS.utf8())},
            {orNotAvailable(msHostName.utf8())},
            {orNotAvailable(std::string_view(utilityVersion()))},
            {mData.data1.utf8(), kPairJoin, mData.data2.utf8()},
            {mData.data3.utf8(), kPairJoin, mData.data4.utf8()},
            {orNotAvailable(mComponentIDStr.utf8())},
            {mData.data5.utf8()},
        },
        // The figures, counted over the pieces of all fields.
        kSeparator, lastingPiece(3) | lastingPiece(5) | lastingPiece(6) | lastingPiece(8) | lastingPiece(10));
}

void ZelkPerfLog::clear()
{
    // Only the record base: the label and the debug message stay.
    ZelkLoggable::clear();
    mData.data1.clear();
    mData.data2.clear();
    mData.data3.clear();
    mData.data4.clear();
    mData.data5.clear();
    mComponentID = static_cast<Zelk::VendorID>(0);
}
