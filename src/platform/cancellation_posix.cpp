#include "platform/cancellation.h"

#include <pthread.h>

namespace zelk::platform {

void cancellationPoint() { ::pthread_testcancel(); }

int holdCancellation()
{
    int previous = PTHREAD_CANCEL_ENABLE;
    ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    return previous;
}

// Restoring the state is no cancellation point: a cancellation that arrived
// meanwhile waits for the caller's next one (or the next log call).
void resumeCancellation(int previousState) { ::pthread_setcancelstate(previousState, nullptr); }

}  // namespace zelk::platform
