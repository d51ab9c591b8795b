#pragma once

// Whether a signal handler interrupted the code that called into the
// library. The kernel blocks a signal while its handler runs (unless the
// handler asked otherwise, SA_NODEFER), so a thread that has more signals
// blocked than it had at its last log file write is taken to be inside a
// handler. The write keeps that mask at no cost (it blocks SIGXFSZ around
// itself anyway); before a thread's first write, the mask is read once.
// Windows runs no handler inside another thread's code: always false.

namespace zelk::platform {

// Makes sure this thread's mask to compare with is known.
void knowSignalMask();
// True when more signals are blocked now than that mask holds.
bool signalHandlerRunning();

}  // namespace zelk::platform
