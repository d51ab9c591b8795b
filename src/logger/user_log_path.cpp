#include "logger/user_log_path.h"

#include "platform/path_separator.h"

namespace zelk::detail {

TStr userDataLogPath(const char* fileName)
{
    const TStr location = ZelkUtil::getZelkLocalUserDataLocation();
    if (location.isEmpty()) return TStr();

    TPath path(location);
    path.mkpath(504);  // 0770; when it fails, the open of the log file fails too
    if (path.right(1) != platform::kNativeSeparator) path += platform::kNativeSeparator;
    path += fileName;
    return path;
}

}  // namespace zelk::detail
