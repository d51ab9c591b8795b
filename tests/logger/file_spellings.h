#pragma once

// Other names of one file, as the system lets a program reach it: off
// Windows a symbolic link and a hard link; on Windows the same path in other
// letter case and with forward slashes.

#include <string>
#include <vector>

namespace zelktest {

// Makes the file `name` in folder (empty) and returns spellings of it: the
// path itself first, then the others this platform offers. Empty when they
// could not be made.
std::vector<std::string> spellingsOfOneFile(const std::string& folder, const std::string& name);

}  // namespace zelktest
