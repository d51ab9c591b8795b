#include "zelkutil/tstr.h"

#include <string>

#include <windows.h>

#include <zelkutil_internal/wide_text.h>

#include "platform/directory.h"

namespace {

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

DWORD attributesOf(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

// Where the first directory that may be created begins: behind a drive
// ("C:\"), a share ("\\server\share\"), a device prefix ("\\?\C:\",
// "\\?\UNC\server\share\") or a leading separator.
std::size_t firstCreatableLevel(const std::wstring& path)
{
    std::size_t pos = 0;
    auto skipComponents = [&](int count) {
        for (int i = 0; i < count; ++i) {
            while (pos < path.size() && !isSeparator(path[pos])) ++pos;
            while (pos < path.size() && isSeparator(path[pos])) ++pos;
        }
    };
    if (path.compare(0, 4, L"\\\\?\\") == 0 || path.compare(0, 4, L"\\\\.\\") == 0) {
        pos = 4;
        if (path.compare(pos, 4, L"UNC\\") == 0) {
            skipComponents(3);  // UNC, server, share
        } else {
            skipComponents(1);  // the volume
        }
    } else if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        pos = 2;
        skipComponents(2);  // server, share
    } else if (path.size() >= 2 && path[1] == L':') {
        pos = 2;
        while (pos < path.size() && isSeparator(path[pos])) ++pos;
    } else {
        while (pos < path.size() && isSeparator(path[pos])) ++pos;
    }
    return pos;
}

std::wstring widePath(const TStr& path) { return std::wstring(zelkutil::detail::wideOf(path)); }

}  // namespace

bool TPath::mkpath(int /*mode*/) const
{
    const std::wstring path = widePath(*this);
    if (path.empty()) return false;
    // One CreateDirectoryW per level; a level that exists already (or that
    // another process makes at the same moment) is fine, the final check decides.
    for (std::size_t pos = firstCreatableLevel(path); pos < path.size(); ++pos) {
        if (isSeparator(path[pos]) && !isSeparator(path[pos - 1])) {
            CreateDirectoryW(path.substr(0, pos).c_str(), nullptr);
        }
    }
    CreateDirectoryW(path.c_str(), nullptr);
    return zelkutil::detail::isDirectory(*this);
}

bool TPath::exists() const
{
    const std::wstring path = widePath(*this);
    return !path.empty() && attributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

namespace zelkutil::detail {

bool isDirectory(const TStr& path)
{
    const std::wstring wide = widePath(path);
    if (wide.empty()) return false;
    const DWORD attributes = attributesOf(wide);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace zelkutil::detail
