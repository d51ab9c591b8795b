/*
 * Works out the Windows folders for data files and per-user data, returning an empty string when
 * none is found. For both, an environment variable wins and is returned unchecked; otherwise the
 * data folder is the one holding the module this code is linked into, and the user folder lies
 * under local application data. Paths stay in UTF-16 until fromWide converts them.
 */
#include "zelkutil/locations.h"

#include <string>
#include <vector>

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include "native_separator.h"
#include "platform/directory.h"

namespace zelkutil::detail {

const char kNativeSeparator[] = "\\";

}  // namespace zelkutil::detail

namespace {

// GetEnvironmentVariableW sees the process environment in UTF-16, so values
// outside the ANSI code page survive. Empty when unset or empty.
std::wstring environmentValue(const wchar_t* name)
{
    std::vector<wchar_t> buffer(256);
    for (;;) {
        const DWORD size = GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (size == 0) return {};
        if (size < buffer.size()) return std::wstring(buffer.data(), size);
        // When the buffer is too small, size counts the terminator: a 300-character value gives
        // 301, and the next pass returns 300, which fits. Looping covers a value that grows
        // between calls.
        buffer.resize(size);
    }
}

TStr fromWide(const std::wstring& text)
{
    return TStr::fromUtf16(reinterpret_cast<const char16_t*>(text.data()), text.size());
}

// The folder of zelkutil.dll itself, wherever the product was installed.
std::wstring libraryDirectory()
{
    HMODULE module = nullptr;
    // An address inside this code selects its own module, not the host executable; the reference
    // count is untouched, so nothing needs freeing.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&libraryDirectory), &module)) {
        return {};
    }
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD size = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (size == 0) return {};
        // A truncated path returns the full buffer size, so only a smaller result is complete;
        // otherwise 260 doubles to 520 and so on.
        if (size < buffer.size()) {
            std::wstring path(buffer.data(), size);
            const std::size_t separator = path.find_last_of(L"\\/");
            return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
        }
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

namespace ZelkUtil {

TStr getZelkFileLocation(ZelkFileType type, const TStr& /*name*/)
{
    if (type != ZelkDataFiles) return TStr();
    const std::wstring chosen = environmentValue(L"ZELK_DATA_DIR");
    if (!chosen.empty()) return fromWide(chosen);
    const TStr directory = fromWide(libraryDirectory());
    return zelkutil::detail::isDirectory(directory) ? directory : TStr();
}

TStr getZelkLocalUserDataLocation()
{
    const std::wstring chosen = environmentValue(L"ZELK_USER_DATA_DIR");
    if (!chosen.empty()) return fromWide(chosen);
    PWSTR folder = nullptr;
    TStr result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder)) && folder != nullptr) {
        result = TStr(folder) + "\\Zelk";
    }
    // Needed whether or not the call succeeded; a null pointer is ignored.
    CoTaskMemFree(folder);
    return result;
}

}  // namespace ZelkUtil
