/*
 * Neither stores nor calls the callback, as Windows processes do not fork.
 */
#include "platform/fork_child.h"

namespace zelk::platform {

void atForkInChild(void (*)()) {}

}  // namespace zelk::platform
