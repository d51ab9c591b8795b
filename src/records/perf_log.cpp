#include "zelk/loggers.h"
#include "zelk/records.h"

#include "records/system_info_lock.h"

namespace {

constexpr const char* kNotAvailable = "NA";
constexpr const char* kPairJoin = ":";
constexpr const char* kSeparator = ",";

TStr orNotAvailable(const TStr& text) { return text.isEmpty() ? TStr(kNotAvailable) : text; }

}  // namespace

ZelkPerfLogData::ZelkPerfLogData()
    : data1(kNotAvailable),
      data2(kNotAvailable),
      data3(kNotAvailable),
      data4(kNotAvailable),
      data5(kNotAvailable)
{
}

ZelkPerfLog::ZelkPerfLog(Zelk::VendorID componentId, const ZelkPerfLogData& data)
    : ZelkDebugLog(componentId, TStr()), mData()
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

    TStr platformOS;
    TStr hostName;
    {
        std::lock_guard<std::mutex> guard(zelk::detail::systemInformationLock());
        platformOS = msPlatformOS;
        hostName = msHostName;
    }

    ZelkStringList fields{
        orNotAvailable(platformOS),
        orNotAvailable(hostName),
        orNotAvailable(TStr(zelkUtilVersionString())),
        mData.data1 + kPairJoin + mData.data2,
        mData.data3 + kPairJoin + mData.data4,
        orNotAvailable(mComponentIDStr),
        mData.data5,
    };
    logger->logFile().writeDebugLog(fields, TStr(kSeparator));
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
