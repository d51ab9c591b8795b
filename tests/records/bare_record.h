#pragma once

#include <zelk/records.h>

namespace zelktest {

// A record that runs its base's steps on their own.
class BareRecord : public ZelkLoggable {
public:
    explicit BareRecord(const char* reason) : ZelkLoggable(TStr(reason)) {}
    void dumpTechSupport(ZelkLogger* logger) const override
    {
        dumpHeaderInfo(logger);
        dumpSystemInfo(logger);
    }
    using ZelkLoggable::clear;
    using ZelkLoggable::dumpHeaderInfo;
    using ZelkLoggable::dumpSystemInfo;
};

}  // namespace zelktest
