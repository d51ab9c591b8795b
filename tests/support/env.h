#pragma once

#include <optional>
#include <string>

namespace zelktest {

// Sets (value) or removes (nullopt) an environment variable for the lifetime
// of the object, restoring the previous state afterwards.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string mName;
    std::optional<std::string> mPrevious;
};

void setEnv(const std::string& name, const std::optional<std::string>& value);

// False where this process cannot see a variable it set to an empty value
// (the Windows C runtime removes it instead); child processes inherit such a
// variable everywhere.
bool ownEnvironmentKeepsEmptyValues();
std::optional<std::string> getEnv(const std::string& name);

}  // namespace zelktest
