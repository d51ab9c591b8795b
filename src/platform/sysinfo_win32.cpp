#include "platform/platform.h"

#include <windows.h>

#include <cwchar>
#include <string>

namespace zelk::platform {
namespace {

// Commas, tabs and line ends would shift the fields of the lines the version
// text goes into. Windows does not put them there; this keeps it that way.
TStr withoutFieldBreaks(const wchar_t* text, std::size_t capacity)
{
    std::wstring copy(text, wcsnlen(text, capacity));
    for (wchar_t& c : copy) {
        if (c == L',' || c == L'\t' || c == L'\n' || c == L'\r') c = L' ';
    }
    return TStr(copy.c_str());
}

}  // namespace

bool readComputerName(TStr& name)
{
    wchar_t buffer[16] = {};
    DWORD size = 16;
    if (!GetComputerNameW(buffer, &size)) return false;

    const zelkSTRING counted{reinterpret_cast<const char16_t*>(buffer), static_cast<std::uint32_t>(size)};
    TStr converted;
    ZelkUtil::zelkSTRINGToTStr(&counted, converted);
    name = converted;
    return true;
}

bool readOsVersion(OsVersion& version)
{
    static_assert(sizeof(OSVERSIONINFOEXW) == 284, "extended version record");
    static_assert(sizeof(OSVERSIONINFOW) == 276, "plain version record");

    OSVERSIONINFOEXW info;
    ZeroMemory(&info, sizeof info);
    info.dwOSVersionInfoSize = 284;

    // Deprecated, but it is the call whose answer the log has always carried.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    BOOL ok = GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info));
    if (!ok) {
        info.dwOSVersionInfoSize = 276;
        ok = GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info));
    }
#pragma GCC diagnostic pop
    if (!ok) return false;

    version.major = info.dwMajorVersion;
    version.minor = info.dwMinorVersion;
    version.build = info.dwBuildNumber;
    version.servicePack = withoutFieldBreaks(info.szCSDVersion, sizeof info.szCSDVersion / sizeof info.szCSDVersion[0]);
    return true;
}

}  // namespace zelk::platform
