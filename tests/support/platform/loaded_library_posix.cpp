/*
 * Wraps the dynamic loader's calls and tells whether the error-log library is already in the
 * process.
 */
#include "logger/loaded_library.h"

#include <dlfcn.h>

namespace zelktest {

void* loadLibrary(const std::string& utf8Path) { return ::dlopen(utf8Path.c_str(), RTLD_NOW | RTLD_LOCAL); }

void* librarySymbol(void* library, const char* name) { return ::dlsym(library, name); }

void unloadLibrary(void* library) { ::dlclose(library); }

bool errorLogLibraryLoaded()
{
    // RTLD_NOLOAD loads nothing, but a handle it finds adds a reference, which dlclose must give
    // back.
    void* found = ::dlopen("libzelkerrorLog.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (found == nullptr) return false;
    ::dlclose(found);
    return true;
}

}  // namespace zelktest
