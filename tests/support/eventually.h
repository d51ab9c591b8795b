#pragma once

#include <chrono>
#include <thread>

namespace zelktest {

// Polls until the condition holds: a handshake with another process or
// thread, with a deadline that only a hung one reaches. False at the deadline.
template <typename Condition>
bool eventually(Condition condition, std::chrono::seconds deadline = std::chrono::seconds(60))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace zelktest
