#include "platform/signal_handler.h"

#include <pthread.h>
#include <signal.h>

#include <cstring>

namespace zelk::platform {

static_assert(sizeof(sigset_t) <= sizeof(SignalMask::bytes), "a signal mask fits the kept bytes");

bool readSignalMask(SignalMask& mask)
{
    sigset_t now;
    if (::pthread_sigmask(SIG_BLOCK, nullptr, &now) != 0) return false;
    std::memcpy(mask.bytes, &now, sizeof now);
    return true;
}

bool moreSignalsBlockedThan(const SignalMask& earlier)
{
    sigset_t before;
    sigset_t now;
    std::memcpy(&before, earlier.bytes, sizeof before);
    if (::pthread_sigmask(SIG_BLOCK, nullptr, &now) != 0) return false;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&now, signal) == 1 && sigismember(&before, signal) != 1) return true;
    }
    return false;
}

}  // namespace zelk::platform
