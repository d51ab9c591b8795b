#include "platform/signal_handler.h"

namespace zelk::platform {

bool readSignalMask(SignalMask& /*mask*/) { return false; }

bool moreSignalsBlockedThan(const SignalMask& /*earlier*/) { return false; }

}  // namespace zelk::platform
