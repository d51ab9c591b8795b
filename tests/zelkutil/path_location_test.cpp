/*
 * Checks folder creation and location lookup through the public API, without relying on one
 * platform's directory layout. The path tests build real trees in a temporary folder and compare
 * what the library reports with what the helpers see on disk. The location test sets environment
 * overrides and expects them back byte for byte.
 */
#include <zelkutil/zelkutil.h>

#include <gtest/gtest.h>

#include <string>

#include "support/env.h"
#include "support/temp_dir.h"

namespace {

using zelktest::isDirectory;

std::string join(const std::string& a, const std::string& b) { return a + zelktest::separator() + b; }

TEST(TPathMkpath, MakesEveryMissingLevel)
{
    zelktest::TempDir temp;
    // Three levels are missing at once, the middle one with a non-ASCII name, so one call must
    // create parents before children.
    const std::string deep = join(join(join(temp.path(), "one"), "tw\xC3\xB6"), "three");
    const TPath path(deep.c_str());
    EXPECT_FALSE(path.exists());
    EXPECT_TRUE(path.mkpath(0750));
    EXPECT_TRUE(isDirectory(deep));
    EXPECT_TRUE(path.exists());
    EXPECT_TRUE(path.mkpath(0750)) << "an existing directory is success";

    TPath withFile(deep.c_str());
    withFile += zelktest::separator();
    withFile += "file.txt";
    EXPECT_FALSE(withFile.exists());
    ASSERT_TRUE(zelktest::writeFile(withFile.utf8(), "x"));
    EXPECT_TRUE(withFile.exists());
}

TEST(TPathMkpath, FailsWhereAFileBlocksTheWay)
{
    zelktest::TempDir temp;
    const std::string file = temp.file("plain");
    ASSERT_TRUE(zelktest::writeFile(file, "x"));
    // The blocking file sits in the middle of this path; in the next check it is the last
    // component. An existing entry counts as success only if it is a directory.
    EXPECT_FALSE(TPath(join(file, "below").c_str()).mkpath(0755));
    EXPECT_FALSE(TPath(file.c_str()).mkpath(0755)) << "a file is not a directory";
    EXPECT_FALSE(TPath().mkpath(0755));
    EXPECT_FALSE(TPath().exists());
}

TEST(Locations, EnvironmentOverridesWin)
{
    const std::string data = "C:\\daten-\xC3\xBC";  // non-ASCII must survive on Windows too
    zelktest::ScopedEnv dataDir("ZELK_DATA_DIR", data);
    zelktest::ScopedEnv userDir("ZELK_USER_DATA_DIR", std::string("/home/\xC3\xA9/state"));
    EXPECT_EQ(ZelkUtil::getZelkFileLocation(ZelkUtil::ZelkDataFiles, "").utf8(), data);
    EXPECT_EQ(ZelkUtil::getZelkLocalUserDataLocation().utf8(), "/home/\xC3\xA9/state");
}

}  // namespace
