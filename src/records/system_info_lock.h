#pragma once

#include <mutex>

namespace zelk::detail {

// Guards ZelkLoggable's cached computer name and version text: held while a
// record construction fills them and while a dump copies them into its line,
// so that neither meets a half-written text.
std::mutex& systemInformationLock();

}  // namespace zelk::detail
