#pragma once

// Helpers shared by the record and logger tests: reading a log back as
// lines, the sample error-code table, and the cached system texts.

#include <string>
#include <vector>

#include <zelk/loggers.h>
#include <zelk/records.h>

#include "support/sample_table.h"
#include "support/temp_dir.h"

namespace zelktest {

// The lines of a log file, without their stored line ends. A last line
// without a line end is kept too, so that a torn line shows.
inline std::vector<std::string> readLines(const std::string& path)
{
    const std::string bytes = readFile(path);
    const std::string end = storedLineEnd();
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t at = bytes.find(end, start);
        if (at == std::string::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, at - start));
        start = at + end.size();
    }
    return lines;
}

// Reads the process-wide cache of computer name and version text.
class SystemInfoProbe : public ZelkDebugLog {
public:
    static std::string hostName() { return msHostName.utf8(); }
    static std::string platformOS() { return msPlatformOS.utf8(); }
};

inline std::string utf8(const TStr& text) { return text.utf8(); }

// The header of the logger's current section, as the lines carry it.
inline std::string header(const ZelkLogger& logger) { return logger.getHeader().utf8(); }

}  // namespace zelktest
