#include "zelkutil/cleanup.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace {

struct Registration {
    CZelkUtilCleanup* object;
    void* data;
};

// Never destroyed (static storage, no destructor run): registrations may
// still arrive while other statics go away.
struct Registry {
    std::mutex mutex;
    std::vector<Registration> pending;
    bool handlerInstalled = false;
};

Registry& registry()
{
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    static Registry* instance = new (storage) Registry;
    return *instance;
}

// Runs the newest registration first, one at a time and without the lock, so
// that a cleanup may register again (that one runs next) or block briefly.
void runCleanups()
{
    Registry& r = registry();
    for (;;) {
        Registration next{};
        {
            std::lock_guard<std::mutex> lock(r.mutex);
            if (r.pending.empty()) {
                // A registration after this point needs a new exit handler.
                r.handlerInstalled = false;
                return;
            }
            next = r.pending.back();
            r.pending.pop_back();
        }
        next.object->cleanup(next.data);
    }
}

}  // namespace

CZelkUtilCleanup::~CZelkUtilCleanup() = default;

int CZelkUtilObjectManager::at_exit(CZelkUtilCleanup* object, void* data)
{
    if (object == nullptr) return -1;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // std::atexit from this library is tied to it: it runs at process exit, or
    // when the library is unloaded (on Windows at DLL detach, after the DLLs
    // that depend on it, whose code is still mapped then).
    if (!r.handlerInstalled) {
        if (std::atexit(&runCleanups) != 0) return -1;
        r.handlerInstalled = true;
    }
    r.pending.push_back({object, data});
    return 0;
}
