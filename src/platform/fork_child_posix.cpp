#include "platform/fork_child.h"

#include <pthread.h>

namespace zelk::platform {

void atForkInChild(void (*reset)()) { ::pthread_atfork(nullptr, nullptr, reset); }

void atFork(void (*prepare)(), void (*parent)(), void (*child)()) { ::pthread_atfork(prepare, parent, child); }

}  // namespace zelk::platform
