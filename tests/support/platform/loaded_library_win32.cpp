/*
 * Wraps the Windows library calls, widening the UTF-8 path first, and tells whether the error-log
 * library is already in the process.
 */
#include "logger/loaded_library.h"

#include <windows.h>

#include "zelkutil_internal/wide_text.h"

namespace zelktest {

void* loadLibrary(const std::string& utf8Path)
{
    const TStr path(utf8Path.c_str());
    return ::LoadLibraryW(zelkutil::detail::wideOf(path));
}

void* librarySymbol(void* library, const char* name)
{
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

void unloadLibrary(void* library) { ::FreeLibrary(static_cast<HMODULE>(library)); }

// GetModuleHandleW adds no reference, so there is nothing to free here.
bool errorLogLibraryLoaded() { return ::GetModuleHandleW(L"zelkerrorLog.dll") != nullptr; }

}  // namespace zelktest
