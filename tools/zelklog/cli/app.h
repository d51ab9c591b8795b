#pragma once

#include <string>
#include <vector>

namespace zelklog {

// Runs the tool on a UTF-8 command line (program name first) and returns the
// exit status: 0 done, 1 not done (the reason is on standard error), 2 usage.
int runTool(const std::vector<std::string>& arguments);

}  // namespace zelklog
