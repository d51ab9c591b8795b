#pragma once

#include "zelkutil/export.h"

// An object that wants to be told once, at the latest at process end.
class ZELKUTIL_API CZelkUtilCleanup {
public:
    CZelkUtilCleanup() = default;
    CZelkUtilCleanup(const CZelkUtilCleanup&) = default;
    CZelkUtilCleanup& operator=(const CZelkUtilCleanup&) = default;
    virtual ~CZelkUtilCleanup();
    virtual void cleanup(void* data) = 0;
};

class ZELKUTIL_API CZelkUtilObjectManager {
public:
    // Registers object; its cleanup(data) runs once, in reverse order of
    // registration, when the process exits (or the utility library unloads).
    // The manager does not touch the object afterwards. Returns 0 on success,
    // -1 for a null object.
    static int at_exit(CZelkUtilCleanup* object, void* data);
};
