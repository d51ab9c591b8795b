#pragma once

#include <atomic>
#include <mutex>

namespace zelk::detail {

// Guards ZelkLoggable's cached computer name and version text: held while a
// record construction fills them and while a dump copies them into its line,
// so that neither meets a half-written text.
std::mutex& systemInformationLock();

// Set once both texts are filled in. They are never written after that, so a
// dump that sees it reads them without the lock.
extern std::atomic<bool> gSystemInformationComplete;

inline bool systemInformationComplete() { return gSystemInformationComplete.load(std::memory_order_acquire); }

}  // namespace zelk::detail
