#include "zelk/loggers.h"
#include "zelk/records.h"

#include "logfile/record_lines.h"
#include "records/system_info_lock.h"

#include <string>
#include <string_view>

namespace {

constexpr const char* kNotAvailable = "NA";
constexpr const char* kPairJoin = ":";
constexpr const char* kSeparator = ",";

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

    // The cached texts are read under their lock, straight into the line.
    std::unique_lock<std::mutex> cacheLock(zelk::detail::systemInformationLock());
    zelk::detail::RecordLines::fields(logger->logFile(),
                                      {
                                          {orNotAvailable(msPlatformOS.toStringView())},
                                          {orNotAvailable(msHostName.toStringView())},
                                          {orNotAvailable(std::string_view(utilityVersion()))},
                                          {mData.data1.toStringView(), kPairJoin, mData.data2.toStringView()},
                                          {mData.data3.toStringView(), kPairJoin, mData.data4.toStringView()},
                                          {orNotAvailable(mComponentIDStr.toStringView())},
                                          {mData.data5.toStringView()},
                                      },
                                      kSeparator, &cacheLock);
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
