/*
 * Registers reset as the child handler alone, so the parent never runs it.
 */
#include "platform/fork_child.h"

#include <pthread.h>

namespace zelk::platform {

void atForkInChild(void (*reset)()) { ::pthread_atfork(nullptr, nullptr, reset); }

}  // namespace zelk::platform
