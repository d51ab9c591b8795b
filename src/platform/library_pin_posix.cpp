#include "platform/library_pin.h"

#include <dlfcn.h>

#include <atomic>

namespace zelk::platform {

void keepLibraryLoaded()
{
    static std::atomic<bool> pinned{false};
    if (pinned.exchange(true, std::memory_order_relaxed)) return;
    Dl_info self{};
    if (::dladdr(reinterpret_cast<void*>(&keepLibraryLoaded), &self) == 0 || self.dli_fname == nullptr) return;
    // RTLD_NOLOAD finds the loaded library without loading anything; the
    // extra reference is never dropped, and RTLD_NODELETE makes every
    // dlclose leave it mapped.
    ::dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace zelk::platform
