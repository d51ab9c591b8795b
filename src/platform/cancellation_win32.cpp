#include "platform/cancellation.h"

namespace zelk::platform {

// Windows threads are not cancelled; TerminateThread runs no destructors and
// cannot be guarded against.
void cancellationPoint() {}

int holdCancellation() { return 0; }

void resumeCancellation(int /*previousState*/) {}

}  // namespace zelk::platform
