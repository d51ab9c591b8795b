#pragma once

#include <memory>
#include <mutex>
#include <type_traits>

#include <zelkutil/zelkutil.h>

#include "zelk/errortable.h"
#include "zelk/export.h"
#include "zelk/logfile.h"
#include "zelk/records.h"

namespace zelk::detail {
class NestedRecords;
}  // namespace zelk::detail

// Writes records into one log file. For each record it takes the system-wide
// mutex named after the file's name (the text behind the path's last
// separator, plus ".Mutex"), opens the file for appending, lets the record
// write itself, closes the file and gives the mutex back: nothing stays open
// between records. Where the named mutex cannot be used, it locks the open
// log file itself instead. Nothing is written before startLogging() or
// startLoggingWMilliSecs(). No member throws or reports a failure; a record
// that cannot be written is dropped.
//
// Calls on one logger object from several threads take turns inside it, so
// one logger may be shared. Threads that log a lot at the same moment do
// better with loggers of their own; the named mutex keeps their records apart.
class ZELK_API ZelkLogger {
public:
    // No log file yet (setLogFileName gives one); loads the error-code table
    // from ZelkUtil::getZelkFileLocation. A missing or broken table is not
    // an error: lookups then give empty texts.
    ZelkLogger();
    // As ZelkLogger(), but loads the table only when loadTable is true.
    // ZelkLogger(0) and ZelkLogger(NULL) choose this form.
    explicit ZelkLogger(bool loadTable);
    // Logs to logFileName (copied). Loads the table unless the name is empty.
    explicit ZelkLogger(const TStr& logFileName);
    // The same for a UTF-8 C string or literal; null reads as empty. A
    // template, so that 0 and NULL, which are not char pointers, keep choosing
    // the bool form instead of being ambiguous.
    template <class CharPointer, typename std::enable_if<std::is_same<CharPointer, const char*>::value ||
                                                             std::is_same<CharPointer, char*>::value,
                                                         int>::type = 0>
    explicit ZelkLogger(CharPointer logFileName) : ZelkLogger(TStr(logFileName))
    {}

    // Closes the log file if it is open and deletes a leftover mutex object.
    virtual ~ZelkLogger();
    // Writes one record under the named mutex: waits for it at most ten
    // seconds and writes anyway after that. A null record, an empty or
    // unopenable file name, or no section yet: nothing is written. The
    // record is only used during the call; it stays the caller's, and its
    // texts must not change until the call returns. A record that another
    // record's dump logs to another logger (of another file, or of the same
    // one) is written after that record, whole. Dropped when this thread is
    // inside this logger's log already (a record logging through its own
    // logger), when a signal handler logs while its thread is inside log,
    // and once the library's clean-up at exit has begun. Thread
    // cancellation is held off during the call; a pending one acts before
    // the call takes anything. errno is left as it was.
    virtual void log(ZelkLoggable* const record);
    // Calls the pointer form, so a derived logger overriding that form serves
    // both.
    virtual void log(const ZelkLoggable& record);

    // A process-wide logger, made with ZelkLogger() on first use and owned by
    // the library: it lives until close(). At process exit it is retired,
    // not freed: threads that still hold it may call it, and their calls do
    // nothing once the library's clean-up has begun. Never null; safe to
    // call from a signal handler once the logger exists. Its first use must
    // not race with another first use.
    static ZelkLogger* instance();
    // A second process-wide logger, distinct from instance(): the one held by
    // CZelkUtilSingleton<ZelkLogger>, which the utility library's at-exit
    // manager retires at process exit, as instance() is (close() does not
    // touch it).
    static ZelkLogger* instance_m();
    // Destroys the instance() logger; the next instance() makes a fresh one
    // (no log file name, table loaded again). Pointers taken before dangle.
    static void close();

    // Switches to another log file for the next record. An empty name is
    // ignored and the current one stays.
    void setLogFileName(const TStr& logFileName);
    // The log file's path as given; empty when none was set.
    TStr getLogFileName() const;
    // Begins a new section: every later line starts with this moment's local
    // date, time to the second and the process id, until the next call.
    void startLogging();
    // The same with the time to the millisecond ("HH:MM:SS:ms", ms unpadded).
    void startLoggingWMilliSecs();
    // "date time pid" of the current section; empty before the first one.
    TStr getHeader() const;

    // The logger's own table and file, for records and derived loggers. They
    // live as long as the logger; a caller may Load() the table again.
    ZelkErrorTable& errorTable();
    ZelkDelimitedFile& logFile();

    ZelkLogger(const ZelkLogger&) = delete;
    ZelkLogger& operator=(const ZelkLogger&) = delete;

protected:
    // Finds "ZelkErrorCodes.xml" in the data folder and loads it. False when
    // there is no data folder or the file is missing or not valid XML.
    bool loadErrorTable();

private:
    // Names mMutex after the log file. False for an empty name or when the
    // system refuses; the record is then written under a lock on the log
    // file itself.
    bool initSynchronizeObject();
    // A record let through the call gate: written under the locks. Records
    // that its dump logs to other loggers are kept in nested (if given).
    void logAdmitted(ZelkLoggable* const record, zelk::detail::NestedRecords* nested);
    // A record logged from inside another logger's dump: built now, kept
    // for the outermost log call to write.
    void logNested(ZelkLoggable* const record);
    // Writes the kept records, each under its own file's locks.
    static void writeNested(zelk::detail::NestedRecords& nested);

    ZelkDelimitedFile mLogFile;
    ZelkErrorTable mErrorTable;
    ZelkMutex* mMutex;  // owned; exists only during log()
    // Serialises this object's calls between threads, first come, first
    // served: holds a pointer to the library's own lock, in the room (size
    // and alignment) this field has always had. (A record that logs
    // through the same logger from inside its dump is dropped before it
    // reaches this lock.)
    alignas(std::recursive_mutex) mutable unsigned char mCallLock[sizeof(std::recursive_mutex)];
    // The mutex name last derived, and the log file path it came from: a
    // logger names its mutex for every record, and the path rarely changes.
    TStr mMutexNamePath;
    TStr mMutexName;
    // With ZELK_DIAGNOSTICS set: the causes of dropped or degraded records
    // this logger has told of on standard error already, and the telling.
    unsigned mDiagnosed = 0;
    void diagnoseLock(bool named, bool locked);
    void diagnoseRefusal(int error);

    static std::unique_ptr<ZelkLogger> mInstance;
};

namespace ZelkSingletonDetail {

// Guards the first use and the clean-up of one singleton type.
template <class T>
std::mutex& lockFor()
{
    static std::mutex lock;
    return lock;
}

// Whether the at-exit clean-up keeps the T instead of deleting it. The
// library's ZelkLogger is kept: as the process ends, other threads may still
// be inside it or hold its address. Its calls do nothing once the library is
// torn down. A T of the caller's is deleted.
template <class T>
bool keptAtExit(const T*)
{
    return false;
}
ZELK_API bool keptAtExit(const ZelkLogger*);

}  // namespace ZelkSingletonDetail

// One process-wide T, made on first use and destroyed by the utility
// library's at-exit manager (CZelkUtilObjectManager) at process exit. T must
// be default-constructible; a caller may use it for a logger class of its
// own (CZelkUtilSingleton<MyLogger>::instance()). The library exports the
// instance for ZelkLogger, which ZelkLogger::instance_m() returns.
template <class T>
class CZelkUtilSingleton : public CZelkUtilCleanup {
public:
    // Destroys the T.
    virtual ~CZelkUtilSingleton();
    // Called once by the at-exit manager: deletes this singleton and its T
    // (for ZelkLogger, keeps them: see keptAtExit); a later instance() makes
    // and registers a new one, or returns the kept one. data is not used.
    void cleanup(void* data) override;

    // The T, made and registered on first use. Never null; valid until the
    // at-exit clean-up. Safe to call from several threads.
    static T* instance();

protected:
    CZelkUtilSingleton();
    // The singleton pointer itself (null before the first instance()).
    static CZelkUtilSingleton*& instance_i();

    static CZelkUtilSingleton* singleton_;

private:
    T object_;
};

// The definitions are here so that CZelkUtilSingleton works for a caller's
// own T; CZelkUtilSingleton<ZelkLogger> is not instantiated by callers but
// taken from the library (the extern declaration below).
template <class T>
CZelkUtilSingleton<T>* CZelkUtilSingleton<T>::singleton_ = nullptr;

template <class T>
CZelkUtilSingleton<T>::CZelkUtilSingleton() : CZelkUtilCleanup(),
                                              object_()
{}

template <class T>
CZelkUtilSingleton<T>::~CZelkUtilSingleton() = default;

namespace ZelkSingletonDetail {

// The singleton that the clean-up kept, or null.
template <class T>
CZelkUtilSingleton<T>*& keptSingleton()
{
    static CZelkUtilSingleton<T>* kept = nullptr;
    return kept;
}

}  // namespace ZelkSingletonDetail

template <class T>
void CZelkUtilSingleton<T>::cleanup(void* /*data*/)
{
    std::lock_guard<std::mutex> guard(ZelkSingletonDetail::lockFor<T>());
    instance_i() = nullptr;
    if (ZelkSingletonDetail::keptAtExit(static_cast<const T*>(nullptr))) {
        ZelkSingletonDetail::keptSingleton<T>() = this;
        return;
    }
    delete this;
}

template <class T>
T* CZelkUtilSingleton<T>::instance()
{
    std::lock_guard<std::mutex> guard(ZelkSingletonDetail::lockFor<T>());
    CZelkUtilSingleton*& singleton = instance_i();
    if (singleton == nullptr) {
        // After the clean-up the process is ending: a kept singleton serves,
        // a new one would only be kept again.
        if (CZelkUtilSingleton* kept = ZelkSingletonDetail::keptSingleton<T>()) return &kept->object_;
        singleton = new CZelkUtilSingleton();
        CZelkUtilObjectManager::at_exit(singleton, nullptr);
    }
    return &singleton->object_;
}

template <class T>
CZelkUtilSingleton<T>*& CZelkUtilSingleton<T>::instance_i()
{
    return singleton_;
}

extern template class ZELK_API CZelkUtilSingleton<ZelkLogger>;

// The debug log "ZelkDebug.log" in the user's data folder
// (ZelkUtil::getZelkLocalUserDataLocation, made when missing). Writes only
// while the environment variable ZELK_DEBUG_MODE was present, with any value,
// when the logger was built. Loads no error-code table.
class ZELK_API ZelkDebugLogger : public ZelkLogger {
public:
    ZelkDebugLogger();
    ~ZelkDebugLogger() override;
    // As ZelkLogger::log, but does nothing while the switch is off.
    void log(ZelkLoggable* const record) override;
    void log(const ZelkLoggable& record) override;

    // Sets the log file to ZelkDebug.log in the user's data folder, making
    // the folder. The constructor calls it; call it again after changing
    // ZELK_USER_DATA_DIR.
    void initDebugLogFilePath();
    // Reads ZELK_DEBUG_MODE again; it can switch the log on, never off.
    void checkIfDebugLogIsEnabled();
    bool isDebugLogEnabled() const;

    static const char* const ZELK_DEBUG_MODE;  // "ZELK_DEBUG_MODE"

private:
    bool mDebugLogEnabled;
    TStr mDebugLogFilePath;
};

// The performance log "ZelkPerfLog.csv" in the user's data folder. Writes
// only while the environment variable ZELK_PERF_LOG was present when the
// logger was built. Loads no error-code table.
class ZELK_API ZelkPerfLogger : public ZelkLogger {
public:
    ZelkPerfLogger();
    ~ZelkPerfLogger() override;
    // As ZelkLogger::log, but does nothing while the switch is off.
    void log(ZelkLoggable* const record) override;
    void log(const ZelkLoggable& record) override;

    // Sets the log file to ZelkPerfLog.csv in the user's data folder, making
    // the folder. The constructor calls it.
    void initPerfLogFilePath();
    // Reads ZELK_PERF_LOG again; it can switch the log on, never off.
    void checkIfPerfLogIsEnabled();
    bool isPerfLogEnabled() const;

    static const char* const ZELK_PERF_LOG;  // "ZELK_PERF_LOG"

private:
    bool mPerfLogEnabled;
    TStr mPerfLogFilePath;
};
