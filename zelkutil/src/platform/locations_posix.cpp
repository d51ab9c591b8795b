#include "zelkutil/locations.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "native_separator.h"
#include "platform/data_location_posix.h"

namespace zelkutil::detail {

const char kNativeSeparator[] = "/";

}  // namespace zelkutil::detail

namespace {

const char* nonEmptyEnv(const char* name)
{
    const char* value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? value : nullptr;
}

// The folder holding this library, so that an installed tree can be moved.
std::string libraryDirectory()
{
    // The address of a function of this file: an exported one could be
    // interposed by another copy of the library.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&libraryDirectory), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    // Links are resolved first, so a link to the library from another folder still leads to the
    // folder of the real file.
    char* resolved = ::realpath(info.dli_fname, nullptr);
    if (resolved == nullptr) return {};
    std::string path(resolved);
    std::free(resolved);
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string homeDirectory()
{
    if (const char* home = nonEmptyEnv("HOME")) return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no limit to report, hence the fallback size. The entry's
    // strings live in this buffer, so the folder is copied into the returned string before the
    // buffer goes.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
        return found->pw_dir;
    }
    return {};
}

}  // namespace

namespace ZelkUtil {

TStr getZelkFileLocation(ZelkFileType type, const TStr& /*name*/)
{
    if (type != ZelkDataFiles) return TStr();
    // The packaged folder: share/zelk beside the library's lib folder.
    std::string packaged;
    const std::string lib = libraryDirectory();
    if (!lib.empty()) {
        const std::string data = lib + "/" ZELKUTIL_LIB_TO_DATA_DIR;
        if (char* resolved = ::realpath(data.c_str(), nullptr)) {
            packaged = resolved;
            std::free(resolved);
        }
    }
    const std::string dir =
        zelkutil::detail::chooseDataDirectory(nonEmptyEnv("ZELK_DATA_DIR"), zelkutil::detail::kSiteDataDir, packaged);
    return TStr::fromUtf8(dir.data(), dir.size());
}

TStr getZelkLocalUserDataLocation()
{
    if (const char* dir = nonEmptyEnv("ZELK_USER_DATA_DIR")) return TStr(dir);
    const char* state = nonEmptyEnv("XDG_STATE_HOME");
    // A relative value is ignored, as the XDG base directory specification requires, and the home
    // folder is used instead.
    if (state != nullptr && state[0] == '/') return TStr(state) + "/zelk";
    const std::string home = homeDirectory();
    if (home.empty()) return TStr();
    return TStr::fromUtf8(home.data(), home.size()) + "/.local/state/zelk";
}

}  // namespace ZelkUtil
