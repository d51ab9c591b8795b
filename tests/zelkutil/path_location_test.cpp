#include <zelkutil/zelkutil.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/env.h"
#include "support/temp_dir.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

using zelktest::isDirectory;

std::string join(const std::string& a, const std::string& b) { return a + zelktest::separator() + b; }

TEST(TPathMkpath, MakesEveryMissingLevel)
{
    zelktest::TempDir temp;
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
    EXPECT_FALSE(TPath(join(file, "below").c_str()).mkpath(0755));
    EXPECT_FALSE(TPath(file.c_str()).mkpath(0755)) << "a file is not a directory";
    EXPECT_FALSE(TPath().mkpath(0755));
    EXPECT_FALSE(TPath().exists());
}

#if defined(_WIN32)
TEST(TPathMkpath, AcceptsBothSeparatorsOnWindows)
{
    zelktest::TempDir temp;
    const std::string mixed = temp.path() + "/a\\b/c";
    EXPECT_TRUE(TPath(mixed.c_str()).mkpath(0));
    EXPECT_TRUE(isDirectory(temp.path() + "\\a\\b\\c"));
}
#else
TEST(TPathMkpath, UsesTheModeForEveryLevel)
{
    zelktest::TempDir temp;
    const mode_t previous = ::umask(022);
    const std::string parent = temp.file("p");
    const std::string leaf = parent + "/leaf";
    const bool made = TPath(leaf.c_str()).mkpath(0710);
    ::umask(previous);
    ASSERT_TRUE(made);
    struct stat info {};
    ASSERT_EQ(::stat(parent.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0710u);
    ASSERT_EQ(::stat(leaf.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0710u);
}
#endif

TEST(Locations, EnvironmentOverridesWin)
{
    const std::string data = "C:\\daten-\xC3\xBC";  // non-ASCII must survive on Windows too
    zelktest::ScopedEnv dataDir("ZELK_DATA_DIR", data);
    zelktest::ScopedEnv userDir("ZELK_USER_DATA_DIR", std::string("/home/\xC3\xA9/state"));
    EXPECT_EQ(ZelkUtil::getZelkFileLocation(ZelkUtil::ZelkDataFiles, "").utf8(), data);
    EXPECT_EQ(ZelkUtil::getZelkLocalUserDataLocation().utf8(), "/home/\xC3\xA9/state");
}

#if defined(_WIN32)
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
    ASSERT_GT(location.length(), 5);
    EXPECT_EQ(location.right(5), "\\Zelk");
    location.popString("\\");
    EXPECT_TRUE(isDirectory(location.utf8())) << location.utf8();
}
#else
TEST(Locations, UserDataFollowsXdgStateHome)
{
    zelktest::ScopedEnv userDir("ZELK_USER_DATA_DIR", std::nullopt);
    zelktest::ScopedEnv home("HOME", std::string("/home/tester"));
    {
        zelktest::ScopedEnv state("XDG_STATE_HOME", std::string("/var/state"));
        EXPECT_EQ(ZelkUtil::getZelkLocalUserDataLocation(), "/var/state/zelk");
    }
    {
        zelktest::ScopedEnv state("XDG_STATE_HOME", std::string("relative/state"));
        EXPECT_EQ(ZelkUtil::getZelkLocalUserDataLocation(), "/home/tester/.local/state/zelk")
            << "a relative XDG_STATE_HOME is ignored";
    }
    {
        zelktest::ScopedEnv state("XDG_STATE_HOME", std::nullopt);
        EXPECT_EQ(ZelkUtil::getZelkLocalUserDataLocation(), "/home/tester/.local/state/zelk");
        zelktest::ScopedEnv empty("ZELK_USER_DATA_DIR", std::string(""));
        EXPECT_EQ(ZelkUtil::getZelkLocalUserDataLocation(), "/home/tester/.local/state/zelk")
            << "an empty override counts as unset";
    }
}

// An installed tree that is moved keeps finding its data: the folder is
// share/zelk beside the lib folder that holds the loaded library.
TEST(Locations, DataDirectoryIsFoundBesideTheLoadedLibrary)
{
    zelktest::ScopedEnv dataDir("ZELK_DATA_DIR", std::nullopt);
    Dl_info self{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&zelkUtilVersionString), &self), 0);

    zelktest::TempDir temp;
    const fs::path prefix = fs::u8path(temp.path()) / "moved prefix";
    fs::create_directories(prefix / "lib");
    const fs::path library = prefix / "lib" / "libzelkutil.so.1";
    fs::copy_file(self.dli_fname, library);

    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    using Locate = TStr (*)(ZelkUtil::ZelkFileType, const TStr&);
    auto locate = reinterpret_cast<Locate>(
        ::dlsym(handle, "_ZN8ZelkUtil19getZelkFileLocationENS_12ZelkFileTypeERK4TStr"));
    ASSERT_NE(locate, nullptr);

    EXPECT_TRUE(locate(ZelkUtil::ZelkDataFiles, "").isEmpty()) << "no share/zelk yet";
    fs::create_directories(prefix / "share" / "zelk");
    EXPECT_EQ(locate(ZelkUtil::ZelkDataFiles, "").utf8(), fs::canonical(prefix / "share" / "zelk").string());
    ::dlclose(handle);
}
#endif

}  // namespace
