#pragma once

// Loading and unloading a shared library at run time, as a program with
// plug-ins does: dlopen and dlclose, LoadLibraryW and FreeLibrary.

#include <string>

namespace zelktest {

// Null when the library cannot be loaded.
void* loadLibrary(const std::string& utf8Path);
void* librarySymbol(void* library, const char* name);
// Drops this program's hold on the library; the system unloads it (and the
// libraries only it kept) unless something else keeps it.
void unloadLibrary(void* library);
// Whether the error-log library is mapped in this process now.
bool errorLogLibraryLoaded();

}  // namespace zelktest
