#include "zelk/loggers.h"

namespace ZelkSingletonDetail {

// The at-exit manager runs the clean-up as the process ends, while threads
// may still be logging through this logger: deleting it would pull it from
// under them. Kept, it stays reachable until the process is gone, and the
// library's teardown turns its later calls away.
bool keptAtExit(const ZelkLogger*) { return true; }

}  // namespace ZelkSingletonDetail

// The template's members are defined in loggers.h. This instantiates them for
// ZelkLogger inside the library, exported through the extern declaration
// there, which carries the export attribute (repeating it here only earns a
// warning).
template class CZelkUtilSingleton<ZelkLogger>;
