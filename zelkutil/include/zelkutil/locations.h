#pragma once

#include <cstdint>

#include "zelkutil/export.h"
#include "zelkutil/tstr.h"

// A counted UTF-16 string as the system hands it out: no terminator needed.
struct zelkSTRING {
    const char16_t* str;
    std::uint32_t len;
};

namespace ZelkUtil {

enum ZelkFileType {
    ZelkDataFiles = 5,  // the product's shared data (the error-code table lives here)
};

// Directory for files of the given type. For ZelkDataFiles: $ZELK_DATA_DIR when
// set; otherwise the product's data directory (Linux: /etc/zelk when it holds
// a ZelkErrorCodes.xml, a site's own table that package upgrades leave alone,
// else share/zelk beside the installed library's lib folder; Windows: the
// folder of zelkutil.dll). Empty when there is none. The name argument is
// reserved and may be empty.
ZELKUTIL_API TStr getZelkFileLocation(ZelkFileType type, const TStr& name);

// The error-code table a logger loads: "ZelkErrorCodes.xml" in the
// ZelkDataFiles directory, with one native separator between them. Empty when
// there is no data directory.
ZELKUTIL_API TStr getZelkErrorTablePath();

// The user's local data directory: $ZELK_USER_DATA_DIR when set; otherwise
// Linux $XDG_STATE_HOME/zelk (default ~/.local/state/zelk), Windows
// %LOCALAPPDATA%\Zelk. It may not exist. Empty when none can be found.
ZELKUTIL_API TStr getZelkLocalUserDataLocation();

// Converts a counted UTF-16 string into out. False for a null argument.
ZELKUTIL_API bool zelkSTRINGToTStr(const zelkSTRING* in, TStr& out);

}  // namespace ZelkUtil

// The utility library's version text, the project's version (for example
// "1.0.0"). Not to be freed.
ZELKUTIL_API const char* zelkUtilVersionString();
