#include "zelk/loggers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "logger/call_gate.h"
#include "logger/call_lock.h"
#include "logger/diagnostics.h"
#include "logger/lock_waits.h"
#include "logger/nested_records.h"
#include "logfile/record_lines.h"
#include "platform/library_pin.h"
#include "platform/platform.h"
#include "platform/path_separator.h"

namespace {

constexpr long kLockTimeoutMs = zelk::detail::LockWaits::kFullMs;
constexpr const char* kMutexSuffix = ".Mutex";
constexpr const char* kErrorTableFileName = "ZelkErrorCodes.xml";

// Guards the creation and the destruction of the logger behind instance().
std::mutex& sharedLoggerLock()
{
    static std::mutex lock;
    return lock;
}

// The logger that mInstance holds, readable without the lock: a signal
// handler may ask for it while its thread is inside instance().
std::atomic<ZelkLogger*> gSharedLogger{nullptr};

}  // namespace

std::unique_ptr<ZelkLogger> ZelkLogger::mInstance;

namespace {

// Built after mInstance, so destroyed before it: at exit the shared logger is
// handed over to close() while it is still whole.
struct CloseSharedLoggerFirst {
    CloseSharedLoggerFirst() = default;
    ~CloseSharedLoggerFirst()
    {
        zelk::detail::closeLogCalls();
        ZelkLogger::close();
    }
    CloseSharedLoggerFirst(const CloseSharedLoggerFirst&) = delete;
    CloseSharedLoggerFirst& operator=(const CloseSharedLoggerFirst&) = delete;
} gCloseSharedLoggerFirst;

}  // namespace

ZelkLogger::ZelkLogger() : ZelkLogger(true) {}

namespace {

static_assert(sizeof(zelk::detail::CallLock*) <= sizeof(std::recursive_mutex) &&
                  alignof(zelk::detail::CallLock*) <= alignof(std::recursive_mutex),
              "the call lock's pointer fits the logger's slot");

void makeCallLock(unsigned char* slot) { new (slot) zelk::detail::CallLock*(new zelk::detail::CallLock); }

zelk::detail::CallLock& callLockIn(unsigned char* slot)
{
    return **std::launder(reinterpret_cast<zelk::detail::CallLock**>(slot));
}

}  // namespace

ZelkLogger::ZelkLogger(bool loadTable) : mLogFile(TStr()), mErrorTable(TStr()), mMutex(nullptr)
{
    makeCallLock(mCallLock);
    if (loadTable) loadErrorTable();
}

ZelkLogger::ZelkLogger(const TStr& logFileName) : mLogFile(logFileName), mErrorTable(TStr()), mMutex(nullptr)
{
    makeCallLock(mCallLock);
    if (!logFileName.isEmpty()) loadErrorTable();
}

ZelkLogger::~ZelkLogger()
{
    delete mMutex;
    mMutex = nullptr;
    delete &callLockIn(mCallLock);
}

ZelkLogger* ZelkLogger::instance()
{
    if (ZelkLogger* shared = gSharedLogger.load(std::memory_order_acquire)) return shared;
    std::lock_guard<std::mutex> guard(sharedLoggerLock());
    if (!mInstance) {
        zelk::platform::keepLibraryLoaded();
        mInstance.reset(new ZelkLogger());
        gSharedLogger.store(mInstance.get(), std::memory_order_release);
    }
    return mInstance.get();
}

ZelkLogger* ZelkLogger::instance_m() { return CZelkUtilSingleton<ZelkLogger>::instance(); }

void ZelkLogger::close()
{
    std::lock_guard<std::mutex> guard(sharedLoggerLock());
    if (zelk::detail::logCallsClosed()) {
        // Torn down: threads may still hold the logger and call it. It stays
        // allocated (and instance() keeps returning it), doing nothing.
        static_cast<void>(mInstance.release());
        return;
    }
    gSharedLogger.store(nullptr, std::memory_order_release);
    mInstance.reset();
}

namespace {

struct CallLock : zelk::detail::CallLockScope {
    explicit CallLock(unsigned char* slot) : CallLockScope(callLockIn(slot)) {}
};

}  // namespace

void ZelkLogger::setLogFileName(const TStr& logFileName)
{
    if (logFileName.isEmpty()) return;
    CallLock serialise(mCallLock);
    mLogFile.setFilename(logFileName);
}

TStr ZelkLogger::getLogFileName() const
{
    CallLock serialise(mCallLock);
    return mLogFile.getFilename();
}

void ZelkLogger::startLogging()
{
    CallLock serialise(mCallLock);
    mLogFile.updateCurrentSection(false);
}

void ZelkLogger::startLoggingWMilliSecs()
{
    CallLock serialise(mCallLock);
    mLogFile.updateCurrentSection(true);
}

TStr ZelkLogger::getHeader() const
{
    CallLock serialise(mCallLock);
    return mLogFile.getCurrentSection(TStr(ZelkDelimitedFile::kSpace));
}

namespace {

// The undo steps of one log call. Each guard does its step when it goes out
// of scope, so the file is closed, the mutex released and the mutex object
// deleted (in this order) also when a record's dump throws.
class MutexObjectGuard {
public:
    explicit MutexObjectGuard(ZelkMutex*& mutex) : mMutex(mutex) {}
    ~MutexObjectGuard()
    {
        delete mMutex;
        mMutex = nullptr;
    }
    MutexObjectGuard(const MutexObjectGuard&) = delete;
    MutexObjectGuard& operator=(const MutexObjectGuard&) = delete;

private:
    ZelkMutex*& mMutex;
};

class MutexReleaseGuard {
public:
    MutexReleaseGuard(ZelkMutex*& mutex, bool locked) : mMutex(mutex), mLocked(locked) {}
    ~MutexReleaseGuard()
    {
        // The pointer is tested as well: a record that wrongly logs through
        // the same logger from its dump has deleted the object already.
        if (mLocked && mMutex != nullptr) mMutex->release();
    }
    MutexReleaseGuard(const MutexReleaseGuard&) = delete;
    MutexReleaseGuard& operator=(const MutexReleaseGuard&) = delete;

private:
    ZelkMutex*& mMutex;
    bool mLocked;
};

// Closes the file, which writes the record's lines in one go; the file
// itself closes when later goes.
class FileCloseGuard {
public:
    FileCloseGuard(ZelkDelimitedFile& file, zelk::platform::LateClose& later) : mFile(file), mLater(later) {}
    ~FileCloseGuard() { zelk::detail::RecordLines::closeRecord(mFile, &mLater); }
    FileCloseGuard(const FileCloseGuard&) = delete;
    FileCloseGuard& operator=(const FileCloseGuard&) = delete;

private:
    ZelkDelimitedFile& mFile;
    zelk::platform::LateClose& mLater;
};

// The bytes of a record built by a nested log call, written as they are.
class KeptBytes : public ZelkLoggable {
public:
    explicit KeptBytes(const std::string& bytes) : ZelkLoggable(TStr()), mBytes(bytes) {}
    void dumpTechSupport(ZelkLogger* logger) const override
    {
        if (logger != nullptr) zelk::detail::RecordLines::addRecordBytes(logger->logFile(), mBytes);
    }

private:
    const std::string& mBytes;
};

}  // namespace

void ZelkLogger::log(ZelkLoggable* const record)
{
    if (record == nullptr) return;
    zelk::detail::LogCallScope call;  // re-entrance, cancellation, teardown
    if (!call.admitted()) {
        if (call.nested()) logNested(record);
        return;
    }
    zelk::detail::NestedRecords nested;
    logAdmitted(record, &nested);
    // Once this record has given back its locks.
    if (!nested.empty()) writeNested(nested);
}

void ZelkLogger::logNested(ZelkLoggable* const record)
{
    using zelk::detail::RecordLines;
    zelk::detail::DumpWindow* const window = zelk::detail::DumpWindow::take(this);
    if (window == nullptr) return;
    struct GiveBack {
        zelk::detail::DumpWindow* window;
        ~GiveBack() { window->giveBack(); }
    } giveBack{window};
    zelk::detail::NestedWait wait(*window, this);
    if (!wait.admitted()) return;
    CallLock serialise(mCallLock);
    wait.done();

    if (zelk::detail::diagnosticsWanted() && !mLogFile.isCurrentSectionSet()) {
        zelk::detail::diagnose(mDiagnosed, zelk::detail::Cause::noSection, mLogFile.mFilename,
                               "no section yet: startLogging() was not called, so records are dropped");
    }
    if (!RecordLines::beginCapture(mLogFile)) return;
    const std::size_t place = window->reserve();  // before what its dump logs
    try {
        zelk::detail::DumpWindow inner(*window, this);
        record->dumpTechSupport(this);
    } catch (...) {
        RecordLines::dropCapture(mLogFile);
        throw;
    }
    std::string bytes = RecordLines::endCapture(mLogFile);
    if (bytes.empty()) return;
    window->keep(place, zelk::detail::NestedRecord{mLogFile.mFilename, RecordLines::sectionHeader(mLogFile),
                                                   std::move(bytes)});
}

void ZelkLogger::writeNested(zelk::detail::NestedRecords& nested)
{
    // A writer of its own: the logger that built a record may be gone (a
    // dump's local logger), and it writes through the same locks.
    ZelkLogger writer(false);
    for (zelk::detail::NestedRecord& kept : nested.records()) {
        if (kept.bytes.empty()) continue;  // its build wrote nothing
        writer.mLogFile.setFilename(kept.path);
        zelk::detail::RecordLines::takeSectionHeader(writer.mLogFile, std::move(kept.header));
        KeptBytes bytes(kept.bytes);
        writer.logAdmitted(&bytes, nullptr);
    }
}

void ZelkLogger::logAdmitted(ZelkLoggable* const record, zelk::detail::NestedRecords* nested)
{
    // Both outlast every lock below: what they do costs no other writer.
    const zelk::platform::RecordWriteScope writes;
    zelk::platform::LateClose closeAfterLocks;
    CallLock serialise(mCallLock);
    if (callLockIn(mCallLock).takeAbandoned()) {
        // A forked child: a thread of the parent was writing a record
        // through this logger. Its file stays locked for the parent.
        mLogFile.discardRecord();
        if (mLogFile.mOpenFile) mLogFile.mOpenFile->abandon();
        mLogFile.mFile = nullptr;
        // Its mutex object may be half made or half destroyed, and a whole
        // one would give back the parent's lock when deleted: left as it is.
        mMutex = nullptr;
    }

    if (mMutex == nullptr) mMutex = new ZelkMutex();
    MutexObjectGuard deleteMutexObject(mMutex);

    using zelk::detail::LockKind;
    using zelk::detail::LockWaits;
    // One budget for both waits.
    const auto waitStart = std::chrono::steady_clock::now();
    const bool named = initSynchronizeObject();
    bool locked = false;  // a time-out still writes
    if (named) {
        locked = mMutex->wait(LockWaits::timeoutFor(LockKind::named, mMutexName));
        LockWaits::note(LockKind::named, mMutexName, locked);
    }
    MutexReleaseGuard releaseMutex(mMutex, locked);
    if (zelk::detail::diagnosticsWanted()) diagnoseLock(named, locked);

    // Then the lock on the open file itself, always after the named one, so
    // that no two writers wait for each other: it keeps the writers of this
    // one file apart whatever name each reached it by, and also where the
    // named mutex is unusable or held by a stuck process.
    zelk::platform::LogOpenOptions fileLock;
    fileLock.lockFile = true;
    const long spentMs = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - waitStart).count());
    fileLock.lockTimeoutMs =
        std::min(LockWaits::timeoutFor(LockKind::file, mLogFile.mFilename), std::max(kLockTimeoutMs - spentMs, 0L));
    fileLock.lockCutShort = &LockWaits::timeOuts(LockKind::file);
    fileLock.lockBriefMs = LockWaits::kBriefMs;
    if (!mLogFile.openForRecord(fileLock)) {
        if (zelk::detail::diagnosticsWanted()) diagnoseRefusal(errno);
        return;
    }
    const bool fileLockTimedOut = mLogFile.mOpenFile->lockTimedOut();
    LockWaits::note(LockKind::file, mLogFile.mFilename, !fileLockTimedOut);
    if (fileLockTimedOut && zelk::detail::diagnosticsWanted()) {
        zelk::detail::diagnose(mDiagnosed, zelk::detail::Cause::fileLockTimedOut, mLogFile.mFilename,
                               "the lock on the log file was not free in time (another process holds it, a reader "
                               "perhaps); records are written without it");
    }
    {
        if (zelk::detail::diagnosticsWanted() && !mLogFile.isCurrentSectionSet()) {
            zelk::detail::diagnose(mDiagnosed, zelk::detail::Cause::noSection, mLogFile.mFilename,
                                   "no section yet: startLogging() was not called, so records are dropped");
        }
        FileCloseGuard closeFile(mLogFile, closeAfterLocks);
        try {
            zelk::detail::DumpWindow window(this, nested);  // records it logs elsewhere are kept
            record->dumpTechSupport(this);
        } catch (...) {
            // A record whose dump throws (or whose thread is cancelled) is
            // dropped rather than left half in the log.
            mLogFile.discardRecord();
            throw;
        }
    }
}

void ZelkLogger::log(const ZelkLoggable& record)
{
    // Through the virtual pointer form, so that a derived logger's override
    // serves both forms.
    log(const_cast<ZelkLoggable*>(&record));
}

ZelkErrorTable& ZelkLogger::errorTable() { return mErrorTable; }

ZelkDelimitedFile& ZelkLogger::logFile() { return mLogFile; }

bool ZelkLogger::loadErrorTable()
{
    TStr location = ZelkUtil::getZelkFileLocation(ZelkUtil::ZelkDataFiles, TStr());
    if (location.isEmpty()) {
        zelk::detail::diagnose(mDiagnosed, zelk::detail::Cause::noTable, mLogFile.mFilename,
                               "no error-code table: no data folder is known (ZELK_DATA_DIR); records carry no "
                               "component names or descriptions");
        return false;
    }

    if (location.right(1) != zelk::platform::kNativeSeparator) location += zelk::platform::kNativeSeparator;
    location += kErrorTableFileName;
    mErrorTable.SetPathName(location);
    errno = 0;
    const bool loaded = mErrorTable.Load();
    if (!loaded) {
        const int error = errno;
        zelk::detail::diagnose(mDiagnosed, zelk::detail::Cause::noTable, mLogFile.mFilename,
                               std::string("no error-code table: ") + std::string(location.utf8()) +
                                   (zelk::detail::outOfFiles(error) ? " cannot be opened (" +
                                                                          zelk::detail::openError(error) + ")"
                                                                    : std::string(" is missing or not valid XML")) +
                                   "; records carry no component names or descriptions");
    }
    return loaded;
}

void ZelkLogger::diagnoseLock(bool named, bool locked)
{
    using zelk::detail::Cause;
    const int error = errno;  // of the failed open of the lock, if that is what failed
    if (!named && !mLogFile.mFilename.isEmpty()) {
        const TStr problem = ZelkUtil::namedMutexProblem(mMutexName.isEmpty() ? mLogFile.mFilename : mMutexName);
        const std::string why = !problem.isEmpty()               ? std::string(problem.utf8())
                                : zelk::detail::outOfFiles(error) ? zelk::detail::openError(error)
                                                                  : std::string();
        zelk::detail::diagnose(mDiagnosed, Cause::namedLockUnusable, mLogFile.mFilename,
                               "the named mutex cannot be used" + (why.empty() ? std::string() : " (" + why + ")") +
                                   "; writers of this one file still take turns through a lock on the file");
    } else if (named && !locked) {
        zelk::detail::diagnose(mDiagnosed, Cause::namedLockTimedOut, mLogFile.mFilename,
                               "the named mutex " + std::string(mMutexName.utf8()) +
                                   " was not free in time (another process holds it); records are written without "
                                   "it, in turn with this file's other writers through a lock on the file");
    }
}

void ZelkLogger::diagnoseRefusal(int error)
{
    std::string why = "no log file name";
    if (!mLogFile.mFilename.isEmpty()) {
        const TStr refusal = zelk::platform::LogFile::refusal(mLogFile.mFilename);
        why = refusal.isEmpty() ? zelk::detail::openError(error) : std::string(refusal.utf8());
    }
    zelk::detail::diagnose(mDiagnosed, zelk::detail::Cause::fileRefused, mLogFile.mFilename,
                           "the log file cannot be opened (" + why + "), so records are dropped");
}

bool ZelkLogger::initSynchronizeObject()
{
    const TStr& path = mLogFile.mFilename;  // getLogFileName() without its copy
    if (path.isEmpty() || mMutex == nullptr) return false;

    if (mMutexName.isEmpty() || path != mMutexNamePath) {
        TStr stem = path;
        TStr name = stem.popString(TStr(zelk::platform::kNativeSeparator));
        if (name.isEmpty()) return false;
        name += kMutexSuffix;
        mMutexName = name;
        mMutexNamePath = path;
    }
    return mMutex->create(mMutexName);
}
