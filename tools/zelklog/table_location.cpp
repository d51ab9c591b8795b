#include "table_location.h"

#include <zelkutil/zelkutil.h>

#include "system.h"

namespace zelklog {

std::string errorTablePath()
{
    const char* separator = sys::pathSeparator();
    TStr location = ZelkUtil::getZelkFileLocation(ZelkUtil::ZelkDataFiles, TStr());
    if (location.isEmpty()) return {};
    if (location.right(1) != separator) location += separator;
    location += "ZelkErrorCodes.xml";
    return location.utf8();
}

ResolvedTable::ResolvedTable() : mPath(errorTablePath()), mTable(TStr(mPath.c_str())), mLoaded(false)
{
    mLoaded = mTable.Load();
}

}  // namespace zelklog
