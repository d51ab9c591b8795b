#pragma once

#include <cstdint>

#include <zelkutil/zelkutil.h>

#include "zelk/export.h"

class ZelkLogger;

namespace Zelk {

// Components of the product family. Three names meet here: the number (what
// records carry and the error log writes, "VendorID=1"), the enumerator's
// label (compiled into the library; the debug and performance logs write it,
// "[ZelkOrva]") and the name that the error-code table gives the number (the
// error log writes it, "VendorID=1 [ZelkOrva]"). Values without an enumerator
// (0, 6, above 10, negative) are labelled None.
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

// Base of every record. Records belong to the caller: a logger only uses one
// during its log() call and keeps nothing of it. A logger calls
// dumpTechSupport while it holds the named mutex and has the log file open:
// a dump must not log through the same logger, and should not block.
class ZELK_API ZelkLoggable {
public:
    // Copy the reason only; the cached system texts are shared, not copied.
    ZelkLoggable(const ZelkLoggable& other);
    ZelkLoggable& operator=(const ZelkLoggable& other);

    // Writes the record's lines through logger->logFile(). A null logger
    // writes nothing. Called by ZelkLogger::log, not by callers.
    virtual void dumpTechSupport(ZelkLogger* logger) const = 0;
    virtual void setReason(const TStr& reason);
    virtual TStr getReason() const;

protected:
    // Fills the process-wide computer name and operating-system texts on the
    // first construction (safe against other threads doing the same).
    explicit ZelkLoggable(const TStr& reason);
    // The same, taking over a reason the caller hands over.
    explicit ZelkLoggable(TStr&& reason);
    virtual ~ZelkLoggable();
    // "Reason=..." when the reason is not empty.
    virtual void dumpHeaderInfo(ZelkLogger* logger) const;
    // "ComputerName=..." and "OS=...", from the cache.
    virtual void dumpSystemInfo(ZelkLogger* logger) const;
    // Empties the reason.
    virtual void clear();

    // Reads the computer name and operating-system version into the cache
    // once per process; later calls do nothing.
    void setSystemInformation();

    // The cache: empty until the first record is built, then kept until the
    // library unloads.
    static TStr msHostName;
    static TStr msPlatformOS;

    // The keys of the entries above: "Reason", "OS", "ComputerName".
    static const char* const REASON;
    static const char* const OS;
    static const char* const COMPUTER_NAME;

private:
    TStr mReason;
};

// An error raised in a component: source location, status code, version and
// descriptions from the logger's error-code table. Seven key/value lines:
// Reason, ComputerName, OS, File and Line, VendorID, VendorError, and
// "<table name>=<version>" when the table names the component.
// ZELK_LOG_ERROR (zelk/macros.h) fills in the caller's file and line.
class ZELK_API ZelkErrorBase : public ZelkLoggable {
public:
    // The reason is "Fatal error". thrownFile is logged behind its last
    // backslash (a path with forward slashes whole); description follows
    // the table's description of the code in brackets.
    ZelkErrorBase(Zelk::VendorID vendorId, int vendorStatusId, const TStr& thrownFile, int thrownLine,
                  const TStr& vendorVersion, const TStr& description);
    // The same, taking over texts that the caller hands over (literals,
    // std::string values, temporaries): they are moved in, not copied, so
    // a record built per call costs no copy of its texts.
    ZelkErrorBase(Zelk::VendorID vendorId, int vendorStatusId, TStr&& thrownFile, int thrownLine,
                  TStr&& vendorVersion, TStr&& description);
    ZelkErrorBase(const ZelkErrorBase& other);
    ZelkErrorBase& operator=(const ZelkErrorBase& other);

    // The seven lines, in order, through dumpHeaderInfo, dumpSystemInfo,
    // dumpGeneralInfo, dumpErrorInfo and dumpVendorVersionInfo.
    void dumpTechSupport(ZelkLogger* logger) const override;
    ~ZelkErrorBase() override;

    // Plain accessors; the description has none.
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
    // The component number and the status code in plain decimal.
    TStr getVendorIDStr() const;
    TStr getVendorStatusIDStr() const;

    // The status as the VendorError entry shows it; here the decimal code.
    // Override it to show a code another way (hexadecimal, a name).
    virtual TStr getVendorStatusStr() const;

    // Keys and the reason: "File", "Line", "Fatal error", "VendorID", "VendorError".
    static const char* const THROWN_FILE;
    static const char* const THROWN_LINE;
    static const char* const REASON_FATAL_ERROR;
    static const char* const VENDOR_ID;
    static const char* const VENDOR_ERROR;

protected:
    // Empties every field (the line becomes -1, the component 0).
    void clear() override;
    // "VendorID=<n> [<table name>]" and "VendorError=<status> [<table
    // description>] [<description>]"; an empty lookup leaves its brackets out.
    virtual void dumpErrorInfo(ZelkLogger* logger) const;
    // "File=<file>,Line=<line>".
    virtual void dumpGeneralInfo(ZelkLogger* logger) const;
    // "<table name>=<version>", only when both are known.
    virtual void dumpVendorVersionInfo(ZelkLogger* logger) const;

    // text, a blank and "[description]"; text alone when description is empty.
    TStr addDescription(const TStr& text, const TStr& description) const;

private:
    TStr mThrownFile;
    int mThrownLine;
    Zelk::VendorID mVendorID;
    int mVendorStatusID;
    TStr mVendorVersion;
    TStr mDescription;
};

// One debug message of one component: "[Label] message " on the debug log,
// the label being the component's enumerator (Zelk::Tavrin gives [Tavrin]).
class ZELK_API ZelkDebugLog : public ZelkLoggable {
public:
    // Component 0, label [None], empty message.
    ZelkDebugLog();
    // The label is computed here, once. A std::string message works too.
    ZelkDebugLog(Zelk::VendorID componentId, TStr debugLogInfo);
    // Copies keep the source's label as it is.
    ZelkDebugLog(const ZelkDebugLog& other);
    ZelkDebugLog& operator=(const ZelkDebugLog& other);

    // One field line: header, label, message, each followed by a blank.
    void dumpTechSupport(ZelkLogger* logger) const override;
    ~ZelkDebugLog() override;

    // Changes the number only: the label stays the one computed at
    // construction.
    void setComponentID(Zelk::VendorID componentId);
    Zelk::VendorID getComponentID() const;
    void setDebugLogInfo(const TStr& debugLogInfo);
    TStr getDebugLogInfo() const;

protected:
    // Empties the message and the label (not [None]) and sets component 0.
    void clear() override;
    // Computes the bracketed label from the component number.
    void setComponentIDStr();

private:
    TStr mDebugLogInfo;
    Zelk::VendorID mComponentID;
    TStr mComponentIDStr;

    friend class ZelkPerfLog;
};

// Five caller-defined texts of a performance record; "NA" by default.
// They are written as given: a comma inside one splits the column.
struct ZELK_API ZelkPerfLogData {
    ZelkPerfLogData();

    TStr data1;  // written as "data1:data2"
    TStr data2;
    TStr data3;  // written as "data3:data4"
    TStr data4;
    TStr data5;  // the last column, behind the label
};

// One comma-separated line of performance figures: header, operating
// system, computer, utility library version, data1:data2, data3:data4,
// [label], data5, each followed by a comma.
class ZELK_API ZelkPerfLog : public ZelkDebugLog {
public:
    // Copies the figures; an empty one becomes "NA".
    ZelkPerfLog(Zelk::VendorID componentId, const ZelkPerfLogData& data);
    // Copies keep the figures as they are (no "NA" replacement).
    ZelkPerfLog(const ZelkPerfLog& other);
    ZelkPerfLog& operator=(const ZelkPerfLog& other);

    void dumpTechSupport(ZelkLogger* logger) const override;
    ~ZelkPerfLog() override;
    // Empties the figures (not "NA") and sets component 0; the label stays.
    void clear() override;

private:
    ZelkPerfLogData mData;
};
