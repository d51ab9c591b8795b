#include "platform/library_pin.h"

#include <windows.h>

#include <atomic>

namespace zelk::platform {

void keepLibraryLoaded()
{
    static std::atomic<bool> pinned{false};
    if (pinned.exchange(true, std::memory_order_relaxed)) return;
    // A pinned module stays loaded until the process ends, whatever
    // FreeLibrary calls follow.
    HMODULE self = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                         reinterpret_cast<LPCWSTR>(&keepLibraryLoaded), &self);
}

}  // namespace zelk::platform
