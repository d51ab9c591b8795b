#include <windows.h>

// The library keeps no per-thread state, so it asks not to be told about
// thread starts and ends. Nothing else happens at load.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/)
{
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}
