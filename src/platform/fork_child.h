#pragma once

// A forked child has only the thread that called fork: state that counts
// what the other threads were doing must be set right in the child.

namespace zelk::platform {

// Runs reset in every child this process forks from now on, in the child,
// right after the fork. Does nothing where there is no fork.
void atForkInChild(void (*reset)());

}  // namespace zelk::platform
