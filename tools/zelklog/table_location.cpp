#include "table_location.h"

#include <zelkutil/zelkutil.h>

namespace zelklog {

std::string errorTablePath() { return ZelkUtil::getZelkErrorTablePath().utf8(); }

// mTable is built from mPath, so mPath must stay declared before it.
ResolvedTable::ResolvedTable() : mPath(errorTablePath()), mTable(TStr(mPath.c_str())), mLoaded(false)
{
    mLoaded = mTable.Load();
}

}  // namespace zelklog
