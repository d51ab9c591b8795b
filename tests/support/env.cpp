/*
 * Reads environment variables and restores a changed one when its ScopedEnv ends.
 */
#include "support/env.h"

#include <cstdlib>

namespace zelktest {

std::optional<std::string> getEnv(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// mPrevious is read through mName, so mName must stay declared first.
ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value)
    : mName(std::move(name)),
      mPrevious(getEnv(mName))
{
    setEnv(mName, value);
}

ScopedEnv::~ScopedEnv() { setEnv(mName, mPrevious); }

}  // namespace zelktest
