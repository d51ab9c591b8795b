#pragma once

#include <signal.h>

namespace zelk::platform {

// The caller's signal mask as a log file write found it (signal_handler.h).
void rememberSignalMask(const sigset_t& mask);

}  // namespace zelk::platform
