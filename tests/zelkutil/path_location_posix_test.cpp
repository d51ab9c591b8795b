// Paths and locations off Windows: the modes of made folders, the XDG state
// folder, the data folder of a moved installation and the order in which the
// data folder is chosen (environment, site, package).

#include <zelkutil/zelkutil.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <dlfcn.h>
#include <sys/stat.h>

#include "platform/data_location_posix.h"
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

// The data folder, first match wins: $ZELK_DATA_DIR, then the site's folder
// when it holds a table file, then the packaged folder when it exists.
TEST(Locations, DataDirectoryPrefersEnvironmentThenSiteTableThenPackage)
{
    enum class Site { None, EmptyFolder, Table, TableLink, DanglingLink, FolderNamedLikeTheTable };
    enum class Want { Environment, Site, Packaged, Nothing };
    struct Case {
        const char* what;
        const char* environment;  // nullptr: not set
        Site site;
        bool packaged;
        Want want;
    };
    const Case cases[] = {
        {"the environment wins over a site table", "/from/env", Site::Table, true, Want::Environment},
        {"an empty environment counts as unset", "", Site::Table, true, Want::Site},
        {"a site table wins over the package", nullptr, Site::Table, true, Want::Site},
        {"a site table without a package", nullptr, Site::Table, false, Want::Site},
        {"a link to a table counts as a table", nullptr, Site::TableLink, true, Want::Site},
        {"a site folder without a table", nullptr, Site::EmptyFolder, true, Want::Packaged},
        {"no site folder", nullptr, Site::None, true, Want::Packaged},
        {"a dangling link is no table", nullptr, Site::DanglingLink, true, Want::Packaged},
        {"a folder is no table", nullptr, Site::FolderNamedLikeTheTable, true, Want::Packaged},
        {"neither site table nor package", nullptr, Site::EmptyFolder, false, Want::Nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zelktest::TempDir temp;
        const fs::path root = fs::u8path(temp.path());
        const fs::path site = root / "etc" / "zelk";
        const fs::path packaged = root / "usr" / "share" / "zelk";
        const fs::path table = site / "ZelkErrorCodes.xml";
        if (c.site != Site::None) fs::create_directories(site);
        if (c.packaged) fs::create_directories(packaged);
        switch (c.site) {
        case Site::Table:
            ASSERT_TRUE(zelktest::writeFile(table.string(), "<ZelkErrorCodes/>"));
            break;
        case Site::TableLink:
            ASSERT_TRUE(zelktest::writeFile((root / "site-table.xml").string(), "<ZelkErrorCodes/>"));
            fs::create_symlink(root / "site-table.xml", table);
            break;
        case Site::DanglingLink:
            fs::create_symlink(root / "gone.xml", table);
            break;
        case Site::FolderNamedLikeTheTable:
            fs::create_directories(table);
            break;
        case Site::None:
        case Site::EmptyFolder:
            break;
        }
        const std::string expected = c.want == Want::Environment ? std::string(c.environment)
                                     : c.want == Want::Site      ? site.string()
                                     : c.want == Want::Packaged  ? packaged.string()
                                                                 : std::string();
        EXPECT_EQ(zelkutil::detail::chooseDataDirectory(c.environment, site.string(), packaged.string()), expected);
    }
}

}  // namespace
