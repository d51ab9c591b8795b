#pragma once

// Thread cancellation around a log call. A cancelled thread unwinds through
// C++ destructors; one that is noexcept (a lock guard, a file closer) then
// ends the process. So a log call holds cancellation off while it runs and
// hands the caller's state back after. Windows has no thread cancellation:
// the calls there do nothing.

namespace zelk::platform {

// Acts on a cancellation that is pending for the calling thread, if its
// state allows one, as any cancellation point would. May not return.
void cancellationPoint();

// Keeps the calling thread from being cancelled until resumeCancellation is
// given the returned state.
int holdCancellation();
void resumeCancellation(int previousState);

}  // namespace zelk::platform
