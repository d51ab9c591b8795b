#include "logger/user_log_path.h"

#include "platform/path_separator.h"

namespace zelk::detail {

TStr userDataLogPath(const char* fileName)
{
    TPath path(ZelkUtil::getZelkLocalUserDataLocation());
    path.mkpath(504);  // 0770; whether it worked, exists() tells
    if (path.exists() && path.right(1) != platform::kNativeSeparator) path += platform::kNativeSeparator;
    path += fileName;
    return path;
}

}  // namespace zelk::detail
