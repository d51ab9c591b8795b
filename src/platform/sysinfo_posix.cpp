#include "platform/platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <limits.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace zelk::platform {
namespace {

// The version text's last piece sits in comma-separated and key/value lines:
// commas, tabs and line ends would shift their fields.
std::string withoutFieldBreaks(std::string text)
{
    for (char& c : text) {
        if (c == ',' || c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

// One value of an os-release file: unquoted, with its backslash escapes undone.
std::string osReleaseValue(const std::string& raw)
{
    std::string value = raw;
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r' || value.back() == ' ')) value.pop_back();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        const char quote = value.front();
        std::string inner;
        for (std::size_t i = 1; i + 1 < value.size(); ++i) {
            if (quote == '"' && value[i] == '\\' && i + 2 < value.size()) ++i;
            inner += value[i];
        }
        return inner;
    }
    return value;
}

// PRETTY_NAME of the distribution, or empty.
std::string distributionName()
{
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        FILE* file = std::fopen(path, "re");
        if (file == nullptr) continue;
        std::string name;
        char line[512];
        while (std::fgets(line, sizeof line, file) != nullptr) {
            static const char kKey[] = "PRETTY_NAME=";
            if (std::strncmp(line, kKey, sizeof kKey - 1) == 0) {
                name = osReleaseValue(line + sizeof kKey - 1);
                break;
            }
        }
        std::fclose(file);
        if (!name.empty()) return name;
    }
    return {};
}

// Reads the leading decimal number at text and moves behind it and one '.'.
unsigned long takeNumber(const char*& text)
{
    if (*text < '0' || *text > '9') return 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0) return 0;
    text = end;
    if (*text == '.') ++text;
    return value;
}

}  // namespace

bool readComputerName(TStr& name)
{
    // The whole name: host names may be longer than a NetBIOS name.
    char buffer[HOST_NAME_MAX + 2] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return false;
    buffer[sizeof buffer - 1] = '\0';
    if (buffer[0] == '\0') return false;
    name = TStr(buffer);
    return true;
}

bool readOsVersion(OsVersion& version)
{
    struct utsname system {};
    if (::uname(&system) != 0) return false;

    // The kernel's release, such as 6.1.0-18-amd64: major, minor and patch.
    const char* release = system.release;
    version.major = takeNumber(release);
    version.minor = takeNumber(release);
    version.build = takeNumber(release);

    std::string build = distributionName();
    if (build.empty()) build = system.version;
    version.servicePack = TStr(withoutFieldBreaks(build).c_str());
    return true;
}

}  // namespace zelk::platform
