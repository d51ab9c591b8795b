#pragma once

// A forked child has only the thread that called fork: state that counts
// what the other threads were doing must be set right in the child.

namespace zelk::platform {

// Runs reset in every child this process forks from now on, in the child,
// right after the fork. Does nothing where there is no fork.
void atForkInChild(void (*reset)());

// The three steps of pthread_atfork: prepare in the forking thread before
// the fork, then parent in the parent and child in the child. Does nothing
// where there is no fork.
void atFork(void (*prepare)(), void (*parent)(), void (*child)());

}  // namespace zelk::platform
