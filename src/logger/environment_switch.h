#pragma once

namespace zelk::detail {

// True when the environment variable exists, whatever its value: the debug
// and performance loggers are switched on by presence alone.
bool environmentVariablePresent(const char* name);

}  // namespace zelk::detail
