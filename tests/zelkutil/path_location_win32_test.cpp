// Paths and locations on Windows: both separators, the library's folder and
// the local application data.

#include <zelkutil/zelkutil.h>

#include <gtest/gtest.h>

#include <string>

#include "support/env.h"
#include "support/temp_dir.h"

namespace {

using zelktest::isDirectory;

TEST(TPathMkpath, AcceptsBothSeparatorsOnWindows)
{
    zelktest::TempDir temp;
    // The path mixes separators within one string, while the check below uses backslashes alone,
    // so each separator must have split off a level of its own.
    const std::string mixed = temp.path() + "/a\\b/c";
    EXPECT_TRUE(TPath(mixed.c_str()).mkpath(0));
    EXPECT_TRUE(isDirectory(temp.path() + "\\a\\b\\c"));
}

TEST(Locations, DataDirectoryIsTheLibraryFolder)
{
    zelktest::ScopedEnv dataDir("ZELK_DATA_DIR", std::nullopt);
    const TStr folder = ZelkUtil::getZelkFileLocation(ZelkUtil::ZelkDataFiles, "");
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(TPath(folder + "\\zelkutil.dll").exists()) << folder.utf8();
}

TEST(Locations, UserDataIsBelowLocalAppData)
{
    zelktest::ScopedEnv userDir("ZELK_USER_DATA_DIR", std::nullopt);
    TStr location = ZelkUtil::getZelkLocalUserDataLocation();
    // The suffix check needs more than its own five characters, or there would be no parent left
    // to test.
    ASSERT_GT(location.length(), 5);
    EXPECT_EQ(location.right(5), "\\Zelk");
    // Only the parent must exist: asking for the location is not expected to create the last
    // folder.
    location.popString("\\");
    EXPECT_TRUE(isDirectory(location.utf8())) << location.utf8();
}

}  // namespace
