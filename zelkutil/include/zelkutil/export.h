#pragma once

// One export macro for the utility library. Building the DLL defines
// ZELKUTIL_BUILDING; consumers get dllimport (Windows) or default visibility.
#if defined(_WIN32)
#if defined(ZELKUTIL_BUILDING)
#define ZELKUTIL_API __declspec(dllexport)
#else
#define ZELKUTIL_API __declspec(dllimport)
#endif
#else
#define ZELKUTIL_API __attribute__((visibility("default")))
#endif
