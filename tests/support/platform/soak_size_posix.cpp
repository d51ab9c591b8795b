/*
 * A soak on POSIX runs at one fixed size, whatever the machine.
 */
#include "stress/soak_size.h"

namespace zelktest {

SoakSize soakSize() { return {16, 5000, 3000}; }

}  // namespace zelktest
