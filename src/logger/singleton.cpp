#include "zelk/loggers.h"

// The template's members are defined in loggers.h. This instantiates them for
// ZelkLogger inside the library, exported through the extern declaration
// there, which carries the export attribute (repeating it here only earns a
// warning).
template class CZelkUtilSingleton<ZelkLogger>;
