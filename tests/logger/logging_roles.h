#pragma once

// What the logger tests that start child processes share: records that stay
// inside their dump until told, or note whether a marker exists while their
// logger holds its locks, and the child roles that log through them. Each
// test file that includes this registers the roles for its own program.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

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

// Starts one logTaggedRecords child per path, writer ids 0, 1, ... in that
// order, and waits until each has said "ready": they start on "go".
inline ::testing::AssertionResult startTaggedWriters(std::vector<std::unique_ptr<ChildProcess>>& children,
                                                     const std::vector<std::string>& paths, int records)
{
    for (std::size_t i = 0; i < paths.size(); ++i) {
        children.push_back(std::make_unique<ChildProcess>());
        if (!children.back()->start("logTaggedRecords", {paths[i], std::to_string(i), std::to_string(records)})) {
            return ::testing::AssertionFailure() << "writer " << i << " did not start";
        }
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        std::string line;
        if (!children[i]->readLine(line, 20000) || line != "ready") {
            return ::testing::AssertionFailure() << "writer " << i << " said '" << line << "', not \"ready\"";
        }
    }
    return ::testing::AssertionSuccess();
}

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
