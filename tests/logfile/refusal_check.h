#pragma once

// The check that a log file writer refused its file: every call fails and
// nothing is created, changed or left open.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "logfile/testable_file.h"

namespace zelktest {

// Every entry below the folder with its size, to show that nothing was
// created or changed.
inline std::map<std::string, std::uintmax_t> listing(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::uintmax_t> entries;
    for (const auto& entry : fs::recursive_directory_iterator(fs::u8path(folder))) {
        const auto name = entry.path().u8string();
        entries[std::string(name.begin(), name.end())] = entry.is_regular_file() ? entry.file_size() : 0;
    }
    return entries;
}

// Everything fails, nothing is created or changed anywhere, nothing stays open.
inline void expectRefused(TestableFile& file, const std::string& folder)
{
    const auto before = listing(folder);
    const auto T = [](const char* text) { return TStr(text); };
    ZelkKeyValueList pairs{{T("k"), T("v")}};
    ZelkStringList fields{T("f")};
    file.updateCurrentSection(false);
    EXPECT_FALSE(file.open(false));
    EXPECT_FALSE(file.open(true));
    EXPECT_FALSE(file.write(T("k"), T("v")));
    EXPECT_FALSE(file.write(T("k"), 3));
    EXPECT_FALSE(file.write(pairs));
    EXPECT_FALSE(file.append(T("k"), T("v"), true));
    EXPECT_FALSE(file.append(pairs, false));
    EXPECT_FALSE(file.writeDebugLog(fields, T(" ")));
    file.clearContents();
    EXPECT_FALSE(file.probeOpen());
    EXPECT_EQ(listing(folder), before);
}

}  // namespace zelktest
