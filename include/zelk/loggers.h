#pragma once

#include <memory>
#include <mutex>

#include <zelkutil/zelkutil.h>

#include "zelk/errortable.h"
#include "zelk/export.h"
#include "zelk/logfile.h"
#include "zelk/records.h"

// Writes records into one log file. For each record it takes the system-wide
// mutex named after the file's name, opens the file for appending, lets the
// record write itself, closes the file and gives the mutex back. Where the
// named mutex cannot be used, it locks the open log file itself instead.
// Calls on one logger from several threads take turns inside it.
class ZELK_API ZelkLogger {
public:
    ZelkLogger();
    explicit ZelkLogger(bool loadTable);
    explicit ZelkLogger(const TStr& logFileName);
    // Without this, a string literal would pick the bool constructor.
    explicit ZelkLogger(const char* logFileName);

    virtual ~ZelkLogger();
    virtual void log(ZelkLoggable* const record);
    virtual void log(const ZelkLoggable& record);

    static ZelkLogger* instance();
    static ZelkLogger* instance_m();
    static void close();

    void setLogFileName(const TStr& logFileName);
    TStr getLogFileName() const;
    void startLogging();
    void startLoggingWMilliSecs();
    TStr getHeader() const;

    ZelkErrorTable& errorTable();
    ZelkDelimitedFile& logFile();

    ZelkLogger(const ZelkLogger&) = delete;
    ZelkLogger& operator=(const ZelkLogger&) = delete;

protected:
    bool loadErrorTable();

private:
    bool initSynchronizeObject();

    ZelkDelimitedFile mLogFile;
    ZelkErrorTable mErrorTable;
    ZelkMutex* mMutex;
    // Serialises this object's calls between threads; recursive, so that a
    // record may still log through its logger from inside its dump.
    mutable std::recursive_mutex mCallLock;

    static std::unique_ptr<ZelkLogger> mInstance;
};

// A process-wide object that the utility library's at-exit manager destroys.
template <class T>
class CZelkUtilSingleton : public CZelkUtilCleanup {
public:
    virtual ~CZelkUtilSingleton();
    void cleanup(void* data) override;

    static T* instance();

protected:
    CZelkUtilSingleton();
    static CZelkUtilSingleton*& instance_i();

    static CZelkUtilSingleton* singleton_;

private:
    T object_;
};

extern template class ZELK_API CZelkUtilSingleton<ZelkLogger>;

// The debug log "ZelkDebug.log" in the user's data directory. Writes only
// while the environment variable ZELK_DEBUG_MODE is (or was, when the switch
// was read) present.
class ZELK_API ZelkDebugLogger : public ZelkLogger {
public:
    ZelkDebugLogger();
    ~ZelkDebugLogger() override;
    void log(ZelkLoggable* const record) override;
    void log(const ZelkLoggable& record) override;

    void initDebugLogFilePath();
    void checkIfDebugLogIsEnabled();
    bool isDebugLogEnabled() const;

    static const char* const ZELK_DEBUG_MODE;

private:
    bool mDebugLogEnabled;
    TStr mDebugLogFilePath;
};

// The performance log "ZelkPerfLog.csv" in the user's data directory. Writes
// only while the environment variable ZELK_PERF_LOG is (or was) present.
class ZELK_API ZelkPerfLogger : public ZelkLogger {
public:
    ZelkPerfLogger();
    ~ZelkPerfLogger() override;
    void log(ZelkLoggable* const record) override;
    void log(const ZelkLoggable& record) override;

    void initPerfLogFilePath();
    void checkIfPerfLogIsEnabled();
    bool isPerfLogEnabled() const;

    static const char* const ZELK_PERF_LOG;

private:
    bool mPerfLogEnabled;
    TStr mPerfLogFilePath;
};
