#pragma once

#include <mutex>
#include <string>

#include <zelkutil/zelkutil.h>

namespace zelk::detail {

// Guards ZelkLoggable's cached computer name and version text: held while a
// record construction fills them and while the library copies them for a
// dump, so that neither meets a half-written text.
std::mutex& systemInformationLock();

// Copies the cached computer name and version text under that lock into
// buffers of the calling thread, which keep their size from record to record.
struct SystemTexts {
    const std::string& hostName;
    const std::string& platformOS;
};
SystemTexts copySystemTexts(const TStr& hostName, const TStr& platformOS);

}  // namespace zelk::detail
