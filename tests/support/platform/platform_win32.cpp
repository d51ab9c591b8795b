// The test support's operating-system calls on Windows.

#include <cstdlib>

#include <io.h>
#include <windows.h>

#include <zelkutil/tstr.h>
#include <zelkutil_internal/wide_text.h>

#include "support/env.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace zelktest {

void setEnv(const std::string& name, const std::optional<std::string>& value)
{
    TStr wideName(name.c_str());
    TStr wideValue(value ? value->c_str() : "");
    const wchar_t* n = zelkutil::detail::wideOf(wideName);
    const wchar_t* v = zelkutil::detail::wideOf(wideValue);
    // _wputenv_s with an empty value removes the variable, which is what the
    // C runtime offers; an empty but present value is set at the system level.
    _wputenv_s(n, v);
    // This must follow _wputenv_s, which would remove an empty variable from the system
    // environment again. A null pointer deletes the variable, while an empty string keeps it
    // present.
    SetEnvironmentVariableW(n, value ? v : nullptr);
}

bool ownEnvironmentKeepsEmptyValues() { return false; }

const char* separator() { return "\\"; }

const char* storedLineEnd() { return "\r\n"; }

std::string programFolder()
{
    std::wstring self(MAX_PATH, L'\0');
    DWORD length = 0;
    // A return equal to the buffer size means the path was cut short, so the buffer doubles from
    // 260 to 520 and on. A path that fits returns a smaller length, without the terminator, and a
    // failure returns 0, which also ends the loop.
    while ((length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()))) == self.size()) {
        self.resize(self.size() * 2);
    }
    self.resize(length);
    const std::string path = TStr(self.c_str()).utf8();
    return path.substr(0, path.find_last_of("\\/"));
}

std::string programBeside(const std::string& name) { return programFolder() + "\\" + name + ".exe"; }

unsigned long processId() { return static_cast<unsigned long>(GetCurrentProcessId()); }

std::tm localTime(std::time_t when)
{
    std::tm local{};
    // Microsoft's localtime_s takes the destination first, the reverse of the C standard's order.
    localtime_s(&local, &when);
    return local;
}

// The stream leads straight to its handle here, so the path is not needed.
std::optional<bool> inheritedByChildren(FILE* stream, const std::string&)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD flags = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetHandleInformation(handle, &flags)) return std::nullopt;
    return (flags & HANDLE_FLAG_INHERIT) != 0;
}

// Windows has no counterpart of /dev/full, so callers must expect null.
const char* alwaysFullFile() { return nullptr; }

bool exitStopsOtherThreadsFirst() { return true; }

}  // namespace zelktest
