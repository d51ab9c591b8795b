// The named mutex off Windows: an flock on a lock file in a directory that all
// users share. The kernel drops an flock at once when its holder dies, so a
// crashed writer never makes the next one wait out its time-out.
//
// flock locks belong to the open file description, so every ZelkMutex has its
// own open(). Threads of one process meet in a per-process table of lock
// files instead of in the kernel: one thread per file polls flock while the
// others sleep on a condition variable, and a thread that takes a name again
// (through any object) just counts one level more, as on Windows.
//
// Ownership is recorded by thread id. A thread that ends while it owns the
// name keeps it owned until its objects are destroyed (there is no
// "abandoned" state as on Windows).
//
// Starts no thread and uses no signal.

#include "zelkutil/mutex.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "lock_name.h"
#include "zelkutil_internal/flock_poll.h"

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC

namespace {

using LockKey = std::pair<dev_t, ino_t>;

// What this process knows about one lock file.
struct NameState {
    LockKey key;
    std::condition_variable released;
    int waiters = 0;        // threads waiting on released
    std::thread::id owner;  // owns the name, or is still acquiring the file lock
    bool acquiring = false;
    // Waits of this process for the name that ran out of time: one in
    // progress that sees the count move only tries briefly from then on.
    std::atomic<unsigned> timeOuts{0};
    long depth = 0;           // levels owned, summed over the owner's objects
    int lockFd = -1;          // the descriptor whose flock is held
    bool ownsLockFd = false;  // lockFd was handed over by an object that went away
    int users = 0;            // objects open on this file
};

}  // namespace

struct ZelkMutex::Impl {
    // cachedPath names the file last opened (kept to reopen it in a forked
    // child or after release); false once a name could not name one.
    bool hasPath = false;
    bool mayCreate = false;
    int fd = -1;
    NameState* state = nullptr;
    long owned = 0;  // levels taken through this object

    // Links in the table's list of objects with an open descriptor.
    Impl* previousOpen = nullptr;
    Impl* nextOpen = nullptr;
    bool isListed = false;

    // The lock file path last derived from a name in a lock directory: a
    // logger names a new object the same way for every record. Kept when the
    // object goes back to the table's pool of unused ones.
    std::string cachedName;
    std::string cachedDirectory;
    std::string cachedPath;
    Impl* nextFree = nullptr;
    // The table's kept-descriptor slot for cachedPath, found once (valid
    // while parkedTable is the current table).
    void* parkedSlot = nullptr;
    const void* parkedTable = nullptr;
};

namespace {

struct Table {
    std::mutex mutex;
    std::map<LockKey, NameState*> names;
    ZelkMutex::Impl* openObjects = nullptr;  // every object with an open descriptor
    // Objects of destroyed mutexes, for the next ones: a logger makes a mutex
    // for every record.
    ZelkMutex::Impl* freeObjects = nullptr;
    std::size_t freeCount = 0;
    // Lock file descriptors kept open, unlocked, by path, for the next wait
    // of the same name: a logger waits for a name for every record, and an
    // open and a close cost more than the lock itself. An entry stays when
    // its descriptor is taken (fd -1), so that keeping one again allocates
    // nothing.
    struct Parked {
        int fd = -1;
        NameState* state = nullptr;  // counts the kept descriptor among its users
    };
    std::map<std::string, Parked, std::less<>> parked;
    Table* abandoned = nullptr;  // the parent's table, kept reachable after fork
};

constexpr std::size_t kParkedKept = 16;

constexpr std::size_t kFreeObjectsKept = 8;

// One more unused object, taken and given back without the table lock: a
// logger makes and deletes a mutex for every record. It holds no descriptor
// and no name state, so a fork leaves it usable as it is.
std::atomic<ZelkMutex::Impl*> gSpareObject{nullptr};
// Name states of lock files that no object has open are kept while there
// are few: an unused state is the same as a new one.
constexpr std::size_t kIdleNamesKept = 16;

void listOpen(Table& table, ZelkMutex::Impl& object)
{
    if (object.isListed) return;
    object.previousOpen = nullptr;
    object.nextOpen = table.openObjects;
    if (table.openObjects != nullptr) table.openObjects->previousOpen = &object;
    table.openObjects = &object;
    object.isListed = true;
}

void unlistOpen(Table& table, ZelkMutex::Impl& object)
{
    if (!object.isListed) return;
    if (object.previousOpen != nullptr) {
        object.previousOpen->nextOpen = object.nextOpen;
    } else {
        table.openObjects = object.nextOpen;
    }
    if (object.nextOpen != nullptr) object.nextOpen->previousOpen = object.previousOpen;
    object.previousOpen = object.nextOpen = nullptr;
    object.isListed = false;
}

Table* gTable = nullptr;

void lockTableForFork() { gTable->mutex.lock(); }
void unlockTableAfterFork() { gTable->mutex.unlock(); }

// In a forked child nothing the parent held or cached may be used: its
// descriptors share the parent's open file descriptions (and so its flocks),
// and its condition variables may count waiters that do not exist here. Close
// the descriptors, forget all ownership and start a fresh table; objects
// reopen their files when next used. The old table stays unused.
// No LOCK_UN here: on a shared open file description it would unlock the
// parent's lock; close() only drops this process's reference. The old
// table's lock, taken by this thread before the fork, is given back: no one
// uses that table again.
void resetTableInChild()
{
    Table* old = gTable;
    auto* fresh = new Table;
    fresh->abandoned = old;
    for (auto& entry : old->names) {
        if (entry.second->lockFd >= 0 && entry.second->ownsLockFd) ::close(entry.second->lockFd);
    }
    // The child's copies of kept descriptors share the parent's open files,
    // and so its locks: the child opens its own.
    for (auto& entry : old->parked) {
        if (entry.second.fd >= 0) ::close(entry.second.fd);
        entry.second.fd = -1;
    }
    for (ZelkMutex::Impl* object = old->openObjects; object != nullptr;) {
        ZelkMutex::Impl* next = object->nextOpen;
        ::close(object->fd);
        object->fd = -1;
        object->state = nullptr;
        object->owned = 0;
        object->previousOpen = object->nextOpen = nullptr;
        object->isListed = false;
        object = next;
    }
    gTable = fresh;
    old->mutex.unlock();
}

// The first table lives in static storage and is never destroyed: mutexes may
// still be used by other static objects' destructors at exit.
alignas(Table) unsigned char gFirstTable[sizeof(Table)];

struct TableSetup {
    TableSetup()
    {
        gTable = new (gFirstTable) Table;
        ::pthread_atfork(&lockTableForFork, &unlockTableAfterFork, &resetTableInChild);
    }
} gTableSetup;

bool isUsableDirectory(const char* path, int access = W_OK | X_OK)
{
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode) && ::access(path, access) == 0;
}

// getenv("ZELK_LOCK_DIR"), without walking the whole environment each time
// while the variable is set: the entry found last time is looked at first,
// and is taken when the environment is the same array, that slot holds the
// same entry and the entry still names the variable (so a setenv, putenv or
// unsetenv since is seen; the value is read from the entry as it is now). An
// unset variable is looked up in full every time: nothing cheap shows that
// it was not added since.
const char* lockDirectoryVariable()
{
    static constexpr std::string_view kPrefix = "ZELK_LOCK_DIR=";
    struct Found {
        char** environment = nullptr;
        std::size_t slot = 0;
        const char* entry = nullptr;
    };
    thread_local Found found;
    // Whether any thread has found the variable set: until then, the
    // thread's cache (a look-up of its own in a shared library) is not asked.
    static std::atomic<bool> everSet{false};
    char** const environment = environ;
    if (environment == nullptr) return nullptr;
    if (everSet.load(std::memory_order_relaxed)) {
        if (environment == found.environment && found.entry != nullptr && environment[found.slot] == found.entry &&
            std::strncmp(found.entry, kPrefix.data(), kPrefix.size()) == 0) {
            return found.entry + kPrefix.size();
        }
        found.entry = nullptr;
    }
    for (std::size_t slot = 0; environment[slot] != nullptr; ++slot) {
        const char* const entry = environment[slot];
        // Most entries differ in their first letters: no call for them.
        if (entry[0] != 'Z' || entry[1] != 'E' || std::strncmp(entry, kPrefix.data(), kPrefix.size()) != 0) continue;
        everSet.store(true, std::memory_order_relaxed);
        found.environment = environment;
        found.slot = slot;
        found.entry = entry;
        return entry + kPrefix.size();
    }
    return nullptr;
}

// $ZELK_LOCK_DIR when set (and then only that: an unusable one makes the open
// fail), else /run/lock, else /tmp. The default is chosen once per process,
// saving two system calls for every mutex a logger creates.
std::string_view lockDirectory()
{
    const char* chosen = lockDirectoryVariable();
    if (chosen != nullptr && *chosen != '\0') return chosen;
    static const std::string fallback = [] {
        for (const char* candidate : {"/run/lock", "/tmp"}) {
            if (isUsableDirectory(candidate)) return std::string(candidate);
        }
        return std::string();
    }();
    return fallback;
}

int openNoFollow(const std::string& path, int extraFlags)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | extraFlags, 0444);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A lock file that another user owns and this one may not write, in a
// folder where every user may create files: anyone can make one and hold
// it, so it is not waited for (writers still take turns through the lock on
// the log file, which needs write access to the log).
bool isForeignLockFile(const std::string& path, const struct stat& info)
{
    if (info.st_uid == ::geteuid() || ::access(path.c_str(), W_OK) == 0) return false;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat place {};
    return ::stat(folder.c_str(), &place) == 0 && (place.st_mode & S_IWOTH) != 0;
}

// The directory is shared with every user, so trust nothing found there:
// never follow a link, never block on a FIFO, accept only a plain file.
// Open first without O_CREAT: with fs.protected_regular, O_CREAT on another
// user's file in a sticky directory fails even though the file exists.
int openLockFile(const std::string& path, bool mayCreate, struct stat& info)
{
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        fd = openNoFollow(path, 0);
        if (fd >= 0 || errno != ENOENT || !mayCreate) break;
        fd = openNoFollow(path, O_CREAT | O_EXCL);
        if (fd >= 0) {
            ::fchmod(fd, 0444);  // readable, hence lockable, by anyone, whatever the umask
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) return -1;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 ||
        isForeignLockFile(path, info)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Wakes the threads of this process waiting for the name, if there are any.
void notifyReleased(NameState& state)
{
    if (state.waiters > 0) state.released.notify_all();
}

void dropFileLock(NameState& state)
{
    ::flock(state.lockFd, LOCK_UN);
    if (state.ownsLockFd) ::close(state.lockFd);
    state.lockFd = -1;
    state.ownsLockFd = false;
}

// Gives up levels owned through object; the caller holds the table lock.
void releaseLevels(ZelkMutex::Impl& object, long levels)
{
    NameState& state = *object.state;
    object.owned -= levels;
    state.depth -= levels;
    if (state.depth == 0) {
        dropFileLock(state);
        state.owner = std::thread::id();
        notifyReleased(state);
    }
}

// Releases what the object owns and closes its descriptor; the caller holds
// the table lock.
void closeObject(Table& table, ZelkMutex::Impl& object)
{
    if (object.state != nullptr) {
        NameState& state = *object.state;
        if (object.owned > 0) releaseLevels(object, object.owned);
        if (state.depth > 0 && state.lockFd == object.fd) {
            // Another object of the owning thread still holds levels: the
            // lock must outlive this descriptor, so the table keeps it.
            state.ownsLockFd = true;
            object.fd = -1;
        }
        if (--state.users == 0 && table.names.size() > kIdleNamesKept) {
            table.names.erase(state.key);
            delete &state;
        }
        object.state = nullptr;
    }
    if (object.fd >= 0) ::close(object.fd);
    object.fd = -1;
    unlistOpen(table, object);
}

bool isOpen(const ZelkMutex::Impl& object) { return object.state != nullptr || object.fd >= 0 || object.isListed; }

// Opens the lock file at the object's cachedPath. Done under the table lock
// so that a fork never sees a descriptor the table does not know about.
// The slot that keeps the descriptor of the object's lock file between
// waits, made when there is room; the caller holds the table lock.
Table::Parked* parkedSlotOf(Table& table, ZelkMutex::Impl& object)
{
    if (object.parkedTable == &table && object.parkedSlot != nullptr) {
        return static_cast<Table::Parked*>(object.parkedSlot);
    }
    auto slot = table.parked.find(object.cachedPath);
    if (slot == table.parked.end()) {
        if (table.parked.size() >= kParkedKept) return nullptr;
        slot = table.parked.emplace(object.cachedPath, Table::Parked{}).first;
    }
    object.parkedSlot = &slot->second;
    object.parkedTable = &table;
    return &slot->second;
}

bool openObject(ZelkMutex::Impl& object, bool mayCreate)
{
    Table& table = *gTable;
    std::lock_guard<std::mutex> lock(table.mutex);
    if (isOpen(object)) closeObject(table, object);
    object.hasPath = true;
    object.mayCreate = mayCreate;
    int fd = -1;
    NameState* state = nullptr;
    Table::Parked* parked = parkedSlotOf(table, object);
    if (parked != nullptr && parked->fd >= 0) {
        // The kept descriptor and its place among the name's users pass to
        // the object.
        fd = parked->fd;
        state = parked->state;
        parked->fd = -1;
        parked->state = nullptr;
    } else {
        struct stat info;  // filled by the fstat
        fd = openLockFile(object.cachedPath, mayCreate, info);
        if (fd < 0) return false;
        const LockKey key(info.st_dev, info.st_ino);
        NameState*& named = table.names[key];
        if (named == nullptr) {
            named = new NameState;
            named->key = key;
        }
        state = named;
        ++state->users;
    }
    object.fd = fd;
    object.state = state;
    listOpen(table, object);
    return true;
}

// The lock file of this name; empty when the name cannot name one or there
// is no lock directory.
std::string lockFilePath(const TStr& name)
{
    const std::string fileName = zelkutil::detail::lockFileName(name.utf8(), NAME_MAX);
    const std::string directory(lockDirectory());
    if (fileName.empty() || directory.empty()) return {};
    std::string path;
    path.reserve(directory.size() + 1 + fileName.size());
    path += directory;
    path += '/';
    path += fileName;
    return path;
}

bool openByName(ZelkMutex::Impl& object, const TStr& name, bool mayCreate)
{
    const std::string_view directory = lockDirectory();
    if (object.cachedPath.empty() || name.utf8() != object.cachedName || directory != object.cachedDirectory) {
        const std::string fileName = zelkutil::detail::lockFileName(name.utf8(), NAME_MAX);
        if (fileName.empty() || directory.empty()) {
            std::lock_guard<std::mutex> lock(gTable->mutex);
            closeObject(*gTable, object);
            object.hasPath = false;
            return false;
        }
        object.parkedSlot = nullptr;
        object.cachedPath.clear();
        object.cachedPath.reserve(directory.size() + 1 + fileName.size());
        object.cachedPath += directory;
        object.cachedPath += '/';
        object.cachedPath += fileName;
        object.cachedName = name.utf8();
        object.cachedDirectory = directory;
    }
    return openObject(object, mayCreate);
}

}  // namespace

ZelkMutex::ZelkMutex() : mImpl(gSpareObject.exchange(nullptr, std::memory_order_acquire))
{
    if (mImpl != nullptr) return;
    {
        std::lock_guard<std::mutex> lock(gTable->mutex);
        Table& table = *gTable;
        if (table.freeObjects != nullptr) {
            mImpl = table.freeObjects;
            table.freeObjects = mImpl->nextFree;
            mImpl->nextFree = nullptr;
            --table.freeCount;
        }
    }
    if (mImpl == nullptr) mImpl = new Impl;
}

ZelkMutex::~ZelkMutex()
{
    Impl* object = mImpl;
    if (!isOpen(*object)) {
        // Nothing of it is in the table (release closed it, as a logger's
        // record does): it goes to the spare slot without the table lock,
        // and the one it displaces to the pool.
        object->hasPath = false;
        object->mayCreate = false;
        object = gSpareObject.exchange(object, std::memory_order_acq_rel);
        if (object == nullptr) return;
    }
    {
        std::lock_guard<std::mutex> lock(gTable->mutex);
        Table& table = *gTable;
        closeObject(table, *object);
        if (table.freeCount < kFreeObjectsKept) {
            // As a new object, but with its path cache and its buffers.
            object->hasPath = false;
            object->mayCreate = false;
            object->nextFree = table.freeObjects;
            table.freeObjects = object;
            ++table.freeCount;
            return;
        }
    }
    delete object;
}

bool ZelkMutex::create(const TStr& name) { return openByName(*mImpl, name, true); }

bool ZelkMutex::open(const TStr& name) { return openByName(*mImpl, name, false); }

namespace {

enum class Acquired { no, again, locked };

// Takes the name for this thread: a level more when it owns it already,
// else the lock file's flock (waiting until timeoutMs).
Acquired acquire(ZelkMutex::Impl& object, long timeoutMs)
{
    const bool forever = timeoutMs < 0;
    // The longest finite wait Windows offers; also keeps the deadline from overflowing.
    const long longest = 0xFFFFFFFE;
    const auto timeout = std::chrono::milliseconds(forever ? 0 : std::min(timeoutMs, longest));
    // The clock is read only once the call has to wait.
    Clock::time_point deadline;
    bool hasDeadline = false;
    const auto waitUntil = [&] {
        if (!hasDeadline) deadline = Clock::now() + timeout;
        hasDeadline = true;
        return deadline;
    };
    // A descriptor dropped in a forked child or closed by release is reopened here.
    if (object.state == nullptr && (!object.hasPath || !openObject(object, object.mayCreate))) {
        return Acquired::no;
    }

    Table& table = *gTable;
    std::unique_lock<std::mutex> lock(table.mutex);
    NameState& state = *object.state;
    const auto self = std::this_thread::get_id();
    if (state.owner == self) {
        ++state.depth;
        ++object.owned;
        return Acquired::again;
    }
    bool busy = false;
    if (state.owner == std::thread::id()) {
        // No thread of this process has it: one try for the file's lock
        // right here (it does not block) settles the common case.
        switch (zelkutil::detail::tryFlock(object.fd)) {
            case zelkutil::detail::FlockTry::Locked:
                state.owner = self;
                state.lockFd = object.fd;
                state.depth = 1;
                object.owned = 1;
                return Acquired::locked;
            case zelkutil::detail::FlockTry::Failed:
                return Acquired::no;
            case zelkutil::detail::FlockTry::Busy:
                busy = true;
                break;
        }
    }
    // A holder that outlasted another thread's whole wait is stuck: this
    // wait then ends after a brief try too, instead of running its own
    // time-out in full behind the other's.
    const unsigned timeOutsAtStart = state.timeOuts.load(std::memory_order_relaxed);
    const auto cutShortIfStuck = [&] {
        if (forever || state.timeOuts.load(std::memory_order_relaxed) == timeOutsAtStart) return;
        deadline = std::min(waitUntil(), Clock::now() + zelkutil::detail::kBriefWaitWhenStuck);
    };
    while (state.owner != std::thread::id()) {
        busy = false;  // the try above is stale once another thread had the name
        ++state.waiters;
        if (forever) {
            state.released.wait(lock);
        } else if (state.released.wait_until(lock, waitUntil()) == std::cv_status::timeout &&
                   state.owner != std::thread::id()) {
            --state.waiters;
            if (zelkutil::detail::outlastsBriefWait(timeout)) {
                state.timeOuts.fetch_add(1, std::memory_order_relaxed);
                notifyReleased(state);  // not released: the others cut their waits short
            }
            return Acquired::no;
        }
        --state.waiters;
        cutShortIfStuck();
    }
    state.owner = self;
    state.acquiring = true;
    const int fd = object.fd;
    lock.unlock();

    const bool locked = zelkutil::detail::pollFlock(fd, forever, waitUntil(), busy,
                                                    zelkutil::detail::WaitCut{&state.timeOuts, timeOutsAtStart});

    lock.lock();
    state.acquiring = false;
    if (!locked) {
        state.owner = std::thread::id();
        if (!forever && zelkutil::detail::outlastsBriefWait(timeout)) {
            state.timeOuts.fetch_add(1, std::memory_order_relaxed);
        }
        notifyReleased(state);
        return Acquired::no;
    }
    state.lockFd = fd;
    state.depth = 1;
    object.owned = 1;
    return Acquired::locked;
}

// Whether the lock file just locked is still the one its path names: a
// file removed or renamed over (by a cleaner or another user of the shared
// folder) has no link left, and a lock on it keeps no one else out.
bool stillNamed(int fd)
{
    struct stat info;
    return ::fstat(fd, &info) != 0 || info.st_nlink > 0;
}

// Gives back the level just taken on a file that lost its name, and closes
// the descriptor, so that the next try opens the path anew.
void dropStale(ZelkMutex::Impl& object)
{
    std::lock_guard<std::mutex> lock(gTable->mutex);
    if (object.state != nullptr && object.owned > 0) releaseLevels(object, object.owned);
    closeObject(*gTable, object);
}

}  // namespace

bool ZelkMutex::wait(long timeoutMs)
{
    for (int attempt = 0;; ++attempt) {
        const Acquired acquired = acquire(*mImpl, timeoutMs);
        if (acquired != Acquired::locked) return acquired == Acquired::again;
        if (attempt == 2 || stillNamed(mImpl->fd)) return true;
        dropStale(*mImpl);
    }
}

bool ZelkMutex::release()
{
    Impl& object = *mImpl;
    std::lock_guard<std::mutex> lock(gTable->mutex);
    if (object.state == nullptr || object.owned == 0 || object.state->owner != std::this_thread::get_id()) {
        return false;
    }
    NameState& state = *object.state;
    if (state.depth == 1 && state.lockFd == object.fd && !state.ownsLockFd) {
        // The last level, locked through this object's own descriptor: the
        // lock goes, and the descriptor is kept for the next wait of this
        // name (also through another object), which then need not open the
        // file again.
        ::flock(object.fd, LOCK_UN);
        object.owned = 0;
        state.depth = 0;
        state.lockFd = -1;
        state.owner = std::thread::id();
        notifyReleased(state);
        Table& table = *gTable;
        Table::Parked* parked = parkedSlotOf(table, object);
        if (parked != nullptr && parked->fd < 0) {
            parked->fd = object.fd;
            parked->state = &state;
            ++state.users;
            object.fd = -1;
        }
        closeObject(table, object);
        return true;
    }
    releaseLevels(object, 1);
    return true;
}

namespace ZelkUtil {

TStr namedMutexProblem(const TStr& name)
{
    const std::string fileName = zelkutil::detail::lockFileName(name.utf8(), NAME_MAX);
    if (fileName.empty()) return TStr("the name cannot name a lock file");
    const char* chosen = std::getenv("ZELK_LOCK_DIR");
    const std::string directory(lockDirectory());
    if (directory.empty()) return TStr("no usable lock folder: neither /run/lock nor /tmp is a writable folder");
    const std::string path = directory + "/" + fileName;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) return TStr((path + ": " + std::strerror(errno)).c_str());
        if (isUsableDirectory(directory.c_str())) return TStr();
        return TStr(((chosen != nullptr && *chosen != '\0' ? "the lock folder ZELK_LOCK_DIR=" : "the lock folder ") +
                     directory + " is missing or not writable")
                        .c_str());
    }
    const char* kind = nullptr;
    if (S_ISLNK(info.st_mode))
        kind = "a symbolic link";
    else if (S_ISFIFO(info.st_mode))
        kind = "a FIFO";
    else if (S_ISDIR(info.st_mode))
        kind = "a folder";
    else if (!S_ISREG(info.st_mode))
        kind = "not a regular file";
    if (kind != nullptr) return TStr((path + " is " + kind + " instead of a lock file").c_str());
    if (info.st_nlink != 1) return TStr((path + " has more than one hard link").c_str());
    if (isForeignLockFile(path, info)) {
        return TStr((path + " belongs to another user and cannot be written by this one, in a folder every user "
                            "may write: it is not waited for")
                        .c_str());
    }
    const int fd = openNoFollow(path, 0);
    if (fd < 0) return TStr((path + " cannot be opened: " + std::strerror(errno)).c_str());
    ::close(fd);
    return TStr();
}

TStr namedMutexLocation(TStr* whyNone)
{
    const auto none = [whyNone](const std::string& reason) {
        if (whyNone != nullptr) *whyNone = TStr::fromUtf8(reason.data(), reason.size());
        return TStr();
    };
    // A lock folder named by ZELK_LOCK_DIR is the only one tried; the opens
    // fail when it cannot be searched.
    const char* chosen = std::getenv("ZELK_LOCK_DIR");
    if (chosen != nullptr && *chosen != '\0') {
        if (!isUsableDirectory(chosen, X_OK)) {
            return none(std::string("ZELK_LOCK_DIR (") + chosen + ") is not a usable folder");
        }
        return TStr(chosen);
    }
    const std::string directory(lockDirectory());
    if (directory.empty()) return none("neither /run/lock nor /tmp is usable");
    return TStr::fromUtf8(directory.data(), directory.size());
}

TStr namedMutexHolder(const TStr& name)
{
    // /proc/locks lists each flock with its holder and the locked file's
    // device and inode: "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF".
    const std::string path = lockFilePath(name);
    struct stat info;
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return TStr();
    const int locks = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
    if (locks < 0) return TStr();
    std::string text;
    char chunk[4096];
    for (ssize_t got; (got = ::read(locks, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(got));
    ::close(locks);
    const std::string inode = ":" + std::to_string(static_cast<unsigned long long>(info.st_ino)) + " ";
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.find("FLOCK") == std::string::npos || line.find(inode) == std::string::npos) continue;
        char kind[16] = "";
        char mode[16] = "";
        char access[16] = "";
        unsigned long pid = 0;
        unsigned devMajor = 0;
        unsigned devMinor = 0;
        unsigned long long ino = 0;
        const char* fields = std::strchr(line.c_str(), ':');
        if (fields == nullptr ||
            std::sscanf(fields + 1, "%15s %15s %15s %lu %x:%x:%llu", kind, mode, access, &pid, &devMajor, &devMinor,
                        &ino) != 7 ||
            ino != static_cast<unsigned long long>(info.st_ino) || devMajor != major(info.st_dev) ||
            devMinor != minor(info.st_dev)) {
            continue;
        }
        return TStr(("process " + std::to_string(pid)).c_str());
    }
    return TStr();
}

void closeKeptMutexFiles()
{
    std::lock_guard<std::mutex> lock(gTable->mutex);
    for (auto& entry : gTable->parked) {
        Table::Parked& parked = entry.second;
        if (parked.fd < 0) continue;
        ::close(parked.fd);
        --parked.state->users;
        parked.fd = -1;
        parked.state = nullptr;
    }
}

TStr namedMutexObjectName(const TStr& name)
{
    const std::string path = lockFilePath(name);
    return TStr::fromUtf8(path.data(), path.size());
}

}  // namespace ZelkUtil
