#include "platform/signal_handler.h"

namespace zelk::platform {

void knowSignalMask() {}

bool signalHandlerRunning() { return false; }

}  // namespace zelk::platform
