/*
 * Creates one empty file and returns three paths that reach it, its own, a symbolic link and a
 * hard link, or an empty list when any step fails.
 */
#include "logger/file_spellings.h"

#include <unistd.h>

#include "support/temp_dir.h"

namespace zelktest {

std::vector<std::string> spellingsOfOneFile(const std::string& folder, const std::string& name)
{
    const std::string path = folder + "/" + name;
    const std::string symbolic = folder + "/current-" + name;
    const std::string hard = folder + "/hard-" + name;
    if (!writeFile(path, "") || ::symlink(path.c_str(), symbolic.c_str()) != 0 ||
        ::link(path.c_str(), hard.c_str()) != 0) {
        return {};
    }
    return {path, symbolic, hard};
}

}  // namespace zelktest
