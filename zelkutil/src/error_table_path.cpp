/*
 * Appends the table's file name to the data directory; a directory of "/" already ends in the
 * separator and gains no second one.
 */
#include "zelkutil/locations.h"

#include "native_separator.h"

namespace ZelkUtil {

TStr getZelkErrorTablePath()
{
    TStr path = getZelkFileLocation(ZelkDataFiles, TStr());
    if (path.isEmpty()) return path;
    if (path.right(1) != zelkutil::detail::kNativeSeparator) path += zelkutil::detail::kNativeSeparator;
    path += "ZelkErrorCodes.xml";
    return path;
}

}  // namespace ZelkUtil
