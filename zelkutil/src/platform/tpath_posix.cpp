#include "zelkutil/tstr.h"

#include "platform/directory.h"

#include <cerrno>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace zelkutil::detail {

bool isDirectory(const TStr& path)
{
    struct stat info {};
    return !path.utf8().empty() && ::stat(path.utf8().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace zelkutil::detail

bool TPath::mkpath(int mode) const
{
    const std::string& path = utf8();
    if (path.empty()) return false;
    // One mkdir per level; a level that exists already (or that another
    // process makes at the same moment) is fine, the final check decides.
    for (std::size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        if (path[pos - 1] == '/') continue;
        ::mkdir(path.substr(0, pos).c_str(), static_cast<mode_t>(mode));
    }
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
    return zelkutil::detail::isDirectory(*this);
}

bool TPath::exists() const
{
    struct stat info {};
    return !utf8().empty() && ::stat(utf8().c_str(), &info) == 0;
}
