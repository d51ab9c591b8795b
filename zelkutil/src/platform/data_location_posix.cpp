#include "platform/data_location_posix.h"

#include <sys/stat.h>

namespace zelkutil::detail {

const char kSiteDataDir[] = "/etc/zelk";

namespace {

bool hasMode(const std::string& path, mode_t type)
{
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == type;
}

}  // namespace

std::string chooseDataDirectory(const char* environment, const std::string& siteDir, const std::string& packagedDir)
{
    if (environment != nullptr && *environment != '\0') return environment;
    if (!siteDir.empty() && hasMode(siteDir + "/ZelkErrorCodes.xml", S_IFREG)) return siteDir;
    if (hasMode(packagedDir, S_IFDIR)) return packagedDir;
    return {};
}

}  // namespace zelkutil::detail
