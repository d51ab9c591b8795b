#pragma once

#include <cstdint>

#include <zelkutil/zelkutil.h>

#include "zelk/export.h"

class ZelkLogger;

namespace Zelk {

// Components of the product family. Values without an enumerator are labelled None.
enum VendorID : std::int32_t {
    ZelkOrva = 1,
    ZelkBimo = 2,
    Tavrin = 3,
    Tavrup = 4,
    ZelkNesh = 5,
    ZelkQuar = 7,
    ZelkDrem = 8,
    ZelkFiln = 9,
    ZelkUmber = 10,
};

}  // namespace Zelk

// Base of every record. A logger calls dumpTechSupport while it holds the
// named mutex and has the log file open: a dump must not log through the same
// logger, and should not block.
class ZELK_API ZelkLoggable {
public:
    ZelkLoggable(const ZelkLoggable& other);
    ZelkLoggable& operator=(const ZelkLoggable& other);

    virtual void dumpTechSupport(ZelkLogger* logger) const = 0;
    virtual void setReason(const TStr& reason);
    virtual TStr getReason() const;

protected:
    explicit ZelkLoggable(const TStr& reason);
    virtual ~ZelkLoggable();
    virtual void dumpHeaderInfo(ZelkLogger* logger) const;
    virtual void dumpSystemInfo(ZelkLogger* logger) const;
    virtual void clear();

    void setSystemInformation();

    static TStr msHostName;
    static TStr msPlatformOS;

    static const char* const REASON;
    static const char* const OS;
    static const char* const COMPUTER_NAME;

private:
    TStr mReason;
};

// An error raised in a component: source location, status code, version and
// descriptions from the logger's error-code table.
class ZELK_API ZelkErrorBase : public ZelkLoggable {
public:
    ZelkErrorBase(Zelk::VendorID vendorId, int vendorStatusId, const TStr& thrownFile,
                  int thrownLine, const TStr& vendorVersion, const TStr& description);
    ZelkErrorBase(const ZelkErrorBase& other);
    ZelkErrorBase& operator=(const ZelkErrorBase& other);

    void dumpTechSupport(ZelkLogger* logger) const override;
    ~ZelkErrorBase() override;

    TStr getThrownFile() const;
    int getThrownLine() const;
    Zelk::VendorID getVendorID() const;
    int getVendorStatusID() const;
    TStr getVendorVersion() const;
    void setThrownFile(const TStr& thrownFile);
    void setThrownLine(int thrownLine);
    void setVendorID(Zelk::VendorID vendorId);
    void setVendorStatusID(int vendorStatusId);
    void setVendorVersion(const TStr& vendorVersion);
    TStr getVendorIDStr() const;
    TStr getVendorStatusIDStr() const;

    virtual TStr getVendorStatusStr() const;

    static const char* const THROWN_FILE;
    static const char* const THROWN_LINE;
    static const char* const REASON_FATAL_ERROR;
    static const char* const VENDOR_ID;
    static const char* const VENDOR_ERROR;

protected:
    void clear() override;
    virtual void dumpErrorInfo(ZelkLogger* logger) const;
    virtual void dumpGeneralInfo(ZelkLogger* logger) const;
    virtual void dumpVendorVersionInfo(ZelkLogger* logger) const;

    TStr addDescription(const TStr& text, const TStr& description) const;

private:
    TStr mThrownFile;
    int mThrownLine;
    Zelk::VendorID mVendorID;
    int mVendorStatusID;
    TStr mVendorVersion;
    TStr mDescription;
};

// One debug message of one component: "[Label] message" on the debug log.
class ZELK_API ZelkDebugLog : public ZelkLoggable {
public:
    ZelkDebugLog();
    ZelkDebugLog(Zelk::VendorID componentId, TStr debugLogInfo);
    ZelkDebugLog(const ZelkDebugLog& other);
    ZelkDebugLog& operator=(const ZelkDebugLog& other);

    void dumpTechSupport(ZelkLogger* logger) const override;
    ~ZelkDebugLog() override;

    void setComponentID(Zelk::VendorID componentId);
    Zelk::VendorID getComponentID() const;
    void setDebugLogInfo(const TStr& debugLogInfo);
    TStr getDebugLogInfo() const;

protected:
    void clear() override;
    void setComponentIDStr();

private:
    TStr mDebugLogInfo;
    Zelk::VendorID mComponentID;
    TStr mComponentIDStr;

    friend class ZelkPerfLog;
};

// Five caller-defined texts of a performance record; "NA" by default.
struct ZELK_API ZelkPerfLogData {
    ZelkPerfLogData();

    TStr data1;
    TStr data2;
    TStr data3;
    TStr data4;
    TStr data5;
};

// One comma-separated line of performance figures.
class ZELK_API ZelkPerfLog : public ZelkDebugLog {
public:
    ZelkPerfLog(Zelk::VendorID componentId, const ZelkPerfLogData& data);
    ZelkPerfLog(const ZelkPerfLog& other);
    ZelkPerfLog& operator=(const ZelkPerfLog& other);

    void dumpTechSupport(ZelkLogger* logger) const override;
    ~ZelkPerfLog() override;
    void clear() override;

private:
    ZelkPerfLogData mData;
};
