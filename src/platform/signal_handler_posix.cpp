#include "platform/signal_handler.h"
#include "platform/signal_mask_posix.h"

#include <csignal>
#include <cstring>

namespace zelk::platform {

namespace {

// Plain and trivial, so that a handler may read them at any point.
thread_local sigset_t tWriteMask;
thread_local bool tWriteMaskKnown = false;

}  // namespace

void rememberSignalMask(const sigset_t& mask)
{
    tWriteMask = mask;
    tWriteMaskKnown = true;
}

void knowSignalMask()
{
    if (tWriteMaskKnown) return;
    sigset_t mask;
    if (::pthread_sigmask(SIG_BLOCK, nullptr, &mask) == 0) rememberSignalMask(mask);
}

bool signalHandlerRunning()
{
    if (!tWriteMaskKnown) return false;
    sigset_t now;
    if (::pthread_sigmask(SIG_BLOCK, nullptr, &now) != 0) return false;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&now, signal) == 1 && sigismember(&tWriteMask, signal) != 1) return true;
    }
    return false;
}

}  // namespace zelk::platform
