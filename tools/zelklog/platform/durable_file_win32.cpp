#include "platform/durable_file.h"

#include <windows.h>

#include <zelkutil/zelkutil.h>
#include <zelkutil_internal/wide_text.h>

#include "platform/system.h"

namespace zelklog::platform {
namespace {

std::wstring toWide(const std::string& utf8)
{
    const TStr text(utf8.c_str());
    return zelkutil::detail::wideOf(text);
}

// A handle closed by its destructor.
struct Handle {
    HANDLE handle;
    ~Handle()
    {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

}  // namespace

bool replaceFileDurably(const std::string& utf8Path, const std::string& content, std::string& error)
{
    const std::string temporary = utf8Path + ".tmp";
    const std::wstring wideTemporary = toWide(temporary);
    {
        Handle file{CreateFileW(wideTemporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr)};
        if (file.handle == INVALID_HANDLE_VALUE) {
            error = "cannot write " + temporary + ": " + lastErrorText();
            return false;
        }
        DWORD written = 0;
        if (!content.empty() &&
            (!WriteFile(file.handle, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) ||
             written != content.size())) {
            error = "cannot write " + temporary + ": " + lastErrorText();
            return false;
        }
        if (!FlushFileBuffers(file.handle)) {
            error = "cannot flush " + temporary + ": " + lastErrorText();
            return false;
        }
    }
    if (!MoveFileExW(wideTemporary.c_str(), toWide(utf8Path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = "cannot rename " + temporary + " to " + utf8Path + ": " + lastErrorText();
        return false;
    }
    return true;
}

}  // namespace zelklog::platform
