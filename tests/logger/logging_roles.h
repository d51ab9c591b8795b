#pragma once

// What the logger tests that start child processes share: records that stay
// inside their dump until told, or note whether a marker exists while their
// logger holds its locks, and the child roles that log through them. Each
// test file that includes this registers the roles for its own program.

#include <string>
#include <utility>

#include <zelk/loggers.h>
#include <zelk/records.h>

#include "support/child_process.h"
#include "support/tagged_records.h"
#include "support/temp_dir.h"

namespace zelktest {

// Tells the parent "inside" when it runs, then stays inside the dump (and
// so inside the locks) until the parent says "leave" (or goes away). With a
// marker path, it creates that file as its last act under the locks.
class LingeringRecord : public ZelkDebugLog {
public:
    explicit LingeringRecord(std::string marker)
        : ZelkDebugLog(Zelk::ZelkQuar, TStr("lingering")),
          mMarker(std::move(marker))
    {}
    void dumpTechSupport(ZelkLogger* logger) const override
    {
        ZelkDebugLog::dumpTechSupport(logger);
        tellParent("inside");
        awaitParent("leave");
        if (!mMarker.empty()) writeFile(mMarker, "done");
    }

private:
    std::string mMarker;
};

// Notes, while the logger holds the locks, whether the marker file exists.
class MarkerProbe : public ZelkDebugLog {
public:
    explicit MarkerProbe(std::string marker) : ZelkDebugLog(Zelk::ZelkOrva, TStr("probe")), mMarker(std::move(marker))
    {}
    void dumpTechSupport(ZelkLogger* logger) const override
    {
        markerSeen = fileExists(mMarker);
        ZelkDebugLog::dumpTechSupport(logger);
    }
    mutable bool markerSeen = false;

private:
    std::string mMarker;
};

}  // namespace zelktest

namespace {

// args: log path, writer id, record count. Says "ready", starts on "go";
// records larger than any buffer.
ZELK_CHILD_ROLE(logTaggedRecords)
{
    ZelkLogger logger(TStr(args.at(0).c_str()));
    logger.startLogging();
    const int writer = std::stoi(args.at(1));
    const int count = std::stoi(args.at(2));
    zelktest::tellParent("ready");
    if (!zelktest::awaitParent("go")) return 2;
    for (int s = 0; s < count; ++s) logger.log(zelktest::taggedRecord(writer, s, zelktest::RecordSize::SpansWrites));
    return 0;
}

// args: log path, marker file ("" for none). Stays inside the locks until
// told "leave".
ZELK_CHILD_ROLE(lingerInsideLog)
{
    ZelkLogger logger(TStr(args.at(0).c_str()));
    logger.startLogging();
    logger.log(zelktest::LingeringRecord(args.at(1)));
    return 0;
}

}  // namespace
