#include "zelk/loggers.h"
#include "zelk/records.h"

#include <utility>

#include "logfile/record_lines.h"
#include "logger/call_gate.h"
#include "platform/fork_child.h"
#include "platform/platform.h"
#include "records/system_info_lock.h"

namespace {

// The keys of the lines with their '=', as the key constants below make them.
constexpr std::string_view kReasonEntry = "Reason=";
constexpr std::string_view kComputerNameEntry = "ComputerName=";
constexpr std::string_view kOsEntry = "OS=";

}  // namespace

namespace zelk::detail {

namespace {

void lockSystemInformation() { systemInformationLock().lock(); }
void unlockSystemInformation() { systemInformationLock().unlock(); }

}  // namespace

std::mutex& systemInformationLock()
{
    // Taken around a fork, so that a child never finds it held by a thread
    // it does not have, nor the texts half-written.
    static std::mutex lock;
    static const bool forkSafe = (platform::atFork(&lockSystemInformation, &unlockSystemInformation,
                                                   &unlockSystemInformation),
                                  true);
    static_cast<void>(forkSafe);
    return lock;
}

std::atomic<bool> gSystemInformationComplete{false};

}  // namespace zelk::detail

TStr ZelkLoggable::msHostName("");
TStr ZelkLoggable::msPlatformOS("");

namespace {
// Log calls still running at exit read the two texts: they end first.
zelk::detail::CloseLogCallsFirst gCloseLogCallsBeforeSystemTexts;
}  // namespace

const char* const ZelkLoggable::REASON = "Reason";
const char* const ZelkLoggable::OS = "OS";
const char* const ZelkLoggable::COMPUTER_NAME = "ComputerName";

ZelkLoggable::ZelkLoggable(const TStr& reason) : mReason(reason) { setSystemInformation(); }

ZelkLoggable::ZelkLoggable(TStr&& reason) : mReason(std::move(reason)) { setSystemInformation(); }

ZelkLoggable::ZelkLoggable(const ZelkLoggable& other) : mReason(other.mReason) {}

ZelkLoggable& ZelkLoggable::operator=(const ZelkLoggable& other)
{
    mReason = other.mReason;
    return *this;
}

ZelkLoggable::~ZelkLoggable() = default;

void ZelkLoggable::setReason(const TStr& reason) { mReason = reason; }

TStr ZelkLoggable::getReason() const { return mReason; }

void ZelkLoggable::dumpHeaderInfo(ZelkLogger* logger) const
{
    if (logger == nullptr) return;
    if (mReason.isEmpty()) return;
    zelk::detail::RecordLines::keyValue(logger->logFile(), {kReasonEntry, mReason.utf8()},
                                        zelk::detail::lastingPiece(1));
}

void ZelkLoggable::dumpSystemInfo(ZelkLogger* logger) const
{
    if (logger == nullptr) return;

    // Once both texts are final they are read without their lock; while
    // they may still be filled in, under it.
    std::unique_lock<std::mutex> cacheLock(zelk::detail::systemInformationLock(), std::defer_lock);
    if (!zelk::detail::systemInformationComplete()) cacheLock.lock();
    ZelkDelimitedFile& file = logger->logFile();
    file.writeKeyValueText({kComputerNameEntry, msHostName.utf8()});
    file.writeKeyValueText({kOsEntry, msPlatformOS.utf8()});
}

void ZelkLoggable::clear() { mReason.clear(); }

void ZelkLoggable::setSystemInformation()
{
    // Both texts final: nothing to read or fill in (the common case, without
    // a lock).
    if (zelk::detail::systemInformationComplete()) return;
    zelk::detail::SharedStateUse use;  // the texts may be gone at exit
    if (!use.admitted()) return;
    // The lock makes the first fill-in safe against other constructions and
    // against dumps; once both texts are there, it costs one uncontended lock.
    std::lock_guard<std::mutex> guard(zelk::detail::systemInformationLock());
    if (!msHostName.isEmpty() && !msPlatformOS.isEmpty()) return;

    TStr hostName;
    zelk::platform::readComputerName(hostName);
    msHostName = hostName;  // also when empty: the next construction asks again

    zelk::platform::OsVersion version;
    if (!zelk::platform::readOsVersion(version)) return;

    msPlatformOS = TStr("%1.%2.%3.%4")
                       .arg(static_cast<long>(version.major), 0, 10, ' ')
                       .arg(static_cast<long>(version.minor), 0, 10, ' ')
                       .arg(static_cast<long>(version.build), 0, 10, ' ')
                       .arg(version.servicePack, 0, ' ');
    // Both filled: nothing here writes them again.
    if (!msHostName.isEmpty() && !msPlatformOS.isEmpty()) {
        zelk::detail::gSystemInformationComplete.store(true, std::memory_order_release);
    }
}
