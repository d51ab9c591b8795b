#include "stress/soak_size.h"

namespace zelktest {

// Every writer is a Windows program started under the emulator: fewer,
// shorter writers.
SoakSize soakSize() { return {8, 1000, 500}; }

}  // namespace zelktest
