// Paths and locations off Windows: the modes of made folders, the XDG state
// folder and the data folder of a moved installation.

#include <zelkutil/zelkutil.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <dlfcn.h>
#include <sys/stat.h>

#include "support/env.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Both the leaf and the parent made on the way must carry the requested mode, so a parent created
// with default permissions fails here.
TEST(TPathMkpath, UsesTheModeForEveryLevel)
{
    zelktest::TempDir temp;
    // The umask belongs to the whole process, so it is fixed for the call and put back before an
    // assertion can leave the test. 022 clears only the write bits of group and others, which 0710
    // lacks, so 0710 must arrive unchanged; a parent made with 0777 would show 0755.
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

TEST(Locations, UserDataFollowsXdgStateHome)
{
    zelktest::ScopedEnv userDir("ZELK_USER_DATA_DIR", std::nullopt);
    zelktest::ScopedEnv home("HOME", std::string("/home/tester"));
    {
        zelktest::ScopedEnv state("XDG_STATE_HOME", std::string("/var/state"));
        EXPECT_EQ(ZelkUtil::getZelkLocalUserDataLocation(), "/var/state/zelk");
    }
    {
        // The base directory rules accept only absolute paths, so this value must lead to the
        // folder below HOME.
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
    // The address of a library function yields the path of the file it was loaded from.
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&zelkUtilVersionString), &self), 0);

    zelktest::TempDir temp;
    const fs::path prefix = fs::u8path(temp.path()) / "moved prefix";
    fs::create_directories(prefix / "lib");
    const fs::path library = prefix / "lib" / "libzelkutil.so.1";
    // A real copy is needed: the loader recognises a file it has already loaded and would hand
    // back the first image for a link to it.
    fs::copy_file(self.dli_fname, library);

    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    using Locate = TStr (*)(ZelkUtil::ZelkFileType, const TStr&);
    // A direct call would reach the library already loaded, so the function is looked up in the
    // copy by its mangled name. A change to its namespace, name or parameter types changes that
    // string.
    auto locate =
        reinterpret_cast<Locate>(::dlsym(handle, "_ZN8ZelkUtil19getZelkFileLocationENS_12ZelkFileTypeERK4TStr"));
    ASSERT_NE(locate, nullptr);

    EXPECT_TRUE(locate(ZelkUtil::ZelkDataFiles, "").isEmpty()) << "no share/zelk yet";
    fs::create_directories(prefix / "share" / "zelk");
    // The expected path is made canonical because the temporary folder may itself lie behind a
    // symbolic link.
    EXPECT_EQ(locate(ZelkUtil::ZelkDataFiles, "").utf8(), fs::canonical(prefix / "share" / "zelk").string());
    ::dlclose(handle);
}

}  // namespace
