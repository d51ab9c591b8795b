#include "support/env.h"

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#include <zelkutil/tstr.h>
#endif

namespace zelktest {

#if defined(_WIN32)
void setEnv(const std::string& name, const std::optional<std::string>& value)
{
    TStr wideName(name.c_str());
    TStr wideValue(value ? value->c_str() : "");
    auto* n = reinterpret_cast<const wchar_t*>(wideName.toUtf16LE());
    auto* v = reinterpret_cast<const wchar_t*>(wideValue.toUtf16LE());
    // _wputenv_s with an empty value removes the variable, which is what the
    // C runtime offers; an empty but present value is set at the system level.
    _wputenv_s(n, v);
    SetEnvironmentVariableW(n, value ? v : nullptr);
}

std::optional<std::string> getEnv(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}
#else
void setEnv(const std::string& name, const std::optional<std::string>& value)
{
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

std::optional<std::string> getEnv(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}
#endif

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value)
    : mName(std::move(name)), mPrevious(getEnv(mName))
{
    setEnv(mName, value);
}

ScopedEnv::~ScopedEnv() { setEnv(mName, mPrevious); }

}  // namespace zelktest
