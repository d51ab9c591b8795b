#pragma once

// One export macro for zelkerrorLog. Building the DLL defines ZELK_BUILDING;
// consumers get dllimport (Windows) or default visibility.
#if defined(_WIN32)
#if defined(ZELK_BUILDING)
#define ZELK_API __declspec(dllexport)
#else
#define ZELK_API __declspec(dllimport)
#endif
#else
#define ZELK_API __attribute__((visibility("default")))
#endif
