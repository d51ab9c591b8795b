#include <windows.h>

#include "logger/call_gate.h"

// The library keeps no per-thread state, so it asks not to be told about
// thread starts and ends.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    // A non-null argument: the process ends, and Windows has stopped its other
    // threads already, some perhaps inside a log call that will never end.
    // The static objects' clean-up that follows must not wait for them.
    if (reason == DLL_PROCESS_DETACH && reserved != nullptr) zelk::detail::noteOtherThreadsEnded();
    return TRUE;
}
