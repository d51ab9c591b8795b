#pragma once

// Whether a signal handler interrupted the code that called into the
// library. The kernel blocks a signal while its handler runs (unless the
// handler asked otherwise, SA_NODEFER), so a thread that has more signals
// blocked than it had when it was first seen (its first record) is taken
// to be inside a handler. Windows runs no handler inside the code of a
// thread of the program: there, no mask is kept and no handler is seen.

namespace zelk::platform {

// A thread's blocked signals, kept to compare with later.
struct SignalMask {
    alignas(8) unsigned char bytes[128];
};

// False where threads have no signal masks.
bool readSignalMask(SignalMask& mask);
// True when the calling thread has more signals blocked now than earlier.
bool moreSignalsBlockedThan(const SignalMask& earlier);

}  // namespace zelk::platform
