#pragma once

#include <string>

namespace zelkutil::detail {

// The site's own folder for the error-code table. A package upgrade replaces
// the packaged table but never touches this folder.
extern const char kSiteDataDir[];

// The data folder that holds the error-code table, the first that applies:
// `environment` when set and not empty ($ZELK_DATA_DIR); `siteDir` when it
// holds a ZelkErrorCodes.xml file (or a link to one); `packagedDir` when it
// is a folder; otherwise empty.
std::string chooseDataDirectory(const char* environment, const std::string& siteDir, const std::string& packagedDir);

}  // namespace zelkutil::detail
