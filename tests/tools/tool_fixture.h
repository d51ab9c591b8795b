#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/env.h"
#include "support/temp_dir.h"
#include "tool_runner.h"

// Every end-to-end test gets folders of its own for the error-code table, the
// user's logs and the lock files, and starts with both switches off.
class ToolTest : public ::testing::Test {
protected:
    ToolTest();

    std::string path(const std::string& name) const { return mDir.file(name); }
    std::string dataDir() const { return path("data"); }
    std::string userDir() const { return path("user"); }
    std::string debugLog() const { return userDir() + zelktest::separator() + "ZelkDebug.log"; }
    std::string perfLog() const { return userDir() + zelktest::separator() + "ZelkPerfLog.csv"; }

private:
    zelktest::TempDir mDir;
    zelktest::ScopedEnv mData;
    zelktest::ScopedEnv mUser;
    zelktest::ScopedEnv mLocks;
    zelktest::ScopedEnv mDebug;
    zelktest::ScopedEnv mPerf;
};

// The lines of a log file as the tool (through the library) stored them.
std::vector<std::string> logLines(const std::string& utf8Path);

// The part of a key/value line behind its header and tab; fails the test when
// the header is not "YYYY/MM/DD HH:MM:SS[:ms] pid".
std::string keyValueBody(const std::string& line);

// bytes as one gzip member, as gzip and logrotate's compress write them.
std::string gzipped(const std::string& bytes);
// gzip data inflated (every member); fails the test when it is damaged.
std::string gunzipped(const std::string& data);
