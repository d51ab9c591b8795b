/*
 * Creates one empty file and returns three spellings of its path, which name the same file because
 * Windows ignores letter case by default and takes either slash as a separator.
 */
#include "logger/file_spellings.h"

#include <algorithm>
#include <cctype>

#include "support/temp_dir.h"

namespace zelktest {

std::vector<std::string> spellingsOfOneFile(const std::string& folder, const std::string& name)
{
    const std::string path = folder + "\\" + name;
    if (!writeFile(path, "")) return {};
    std::string upper = folder + "\\" + name;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    std::string slashes = path;
    std::replace(slashes.begin(), slashes.end(), '\\', '/');
    return {path, upper, slashes};
}

}  // namespace zelktest
