#include "write_check.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "system.h"

namespace fs = std::filesystem;

namespace zelklog {

std::uintmax_t fileSizeOrZero(const std::string& utf8Path)
{
    // With an error_code a missing file does not throw. It counts as 0, so a log that does not
    // exist yet is searched from its start.
    std::error_code error;
    const auto size = fs::file_size(fs::u8path(utf8Path), error);
    return error ? 0 : size;
}

std::string explainOpenFailure(const std::string& utf8Path)
{
    if (utf8Path.empty()) return "no log file name";
    const fs::path path = fs::u8path(utf8Path);
    std::error_code error;
    if (fs::is_directory(path, error)) return utf8Path + " is a folder";
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = fs::current_path(error);
    const auto status = fs::status(folder, error);
    const auto folderText = folder.u8string();
    const std::string folderName(folderText.begin(), folderText.end());
    if (!fs::exists(status)) return "the folder " + folderName + " does not exist";
    if (!fs::is_directory(status)) return folderName + " is not a folder";
    if (fs::exists(path, error)) return "cannot open " + utf8Path + " for appending (no permission?)";
    return "cannot create " + utf8Path + " (no permission to write in " + folderName + "?)";
}

int reportOutcome(const std::string& utf8Path, bool reached, std::uintmax_t sizeBefore,
                  const char* what)
{
    if (!reached) {
        std::cerr << "zelklog: " << what << " not written: " << explainOpenFailure(utf8Path) << '\n';
        return 1;
    }
    if (fileSizeOrZero(utf8Path) <= sizeBefore) {
        std::cerr << "zelklog: " << what << " not written: " << utf8Path
                  << " was opened, but the lines did not reach it (disk full?)\n";
        return 1;
    }
    return 0;
}

// An empty result means no obstacle. The switch is tested first, so a log that is off is reported
// as off even when no file name is known either; variable serves only the message.
std::string switchedLogProblem(const ZelkLogger& logger, bool enabled, const char* variable)
{
    if (!enabled) {
        return std::string("the log is off: ") + variable +
               " is not set (set it, or pass --force to write this one record)";
    }
    if (logger.getLogFileName().isEmpty()) {
        return "no user data folder is known (set ZELK_USER_DATA_DIR)";
    }
    return {};
}

std::string encodingProblem(const std::string& utf8)
{
    if (sys::localeCanEncode(utf8)) return {};
    return "the text has characters that the locale " + sys::localeName() + " cannot write";
}

}  // namespace zelklog
