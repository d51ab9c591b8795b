#include "platform/fork_child.h"

namespace zelk::platform {

void atForkInChild(void (*)()) {}

void atFork(void (*)(), void (*)(), void (*)()) {}

}  // namespace zelk::platform
