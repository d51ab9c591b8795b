/*
 * Asks getenv afresh on each call; no result is cached.
 */
#include "logger/environment_switch.h"

#include <cstdlib>

namespace zelk::detail {

bool environmentVariablePresent(const char* name) { return std::getenv(name) != nullptr; }

}  // namespace zelk::detail
