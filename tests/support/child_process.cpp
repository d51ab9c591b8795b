/*
 * Keeps the table of child roles by name and lets a child block until its parent sends an expected
 * line.
 */
#include "support/child_process.h"

#include <map>
#include <string>

#include "support/child_process_internal.h"

namespace zelktest {

namespace detail {

std::map<std::string, ChildRoleFunction>& roles()
{
    // Built on first use, so roles can register during static initialisation whatever the order of
    // the source files.
    static std::map<std::string, ChildRoleFunction> table;
    return table;
}

}  // namespace detail

using detail::roles;

bool awaitParent(const std::string& expected)
{
    std::string line;
    while (readFromParent(line)) {
        if (line == expected) return true;
    }
    return false;
}

bool registerChildRole(const char* name, ChildRoleFunction function)
{
    roles()[name] = function;
    return true;
}

}  // namespace zelktest
