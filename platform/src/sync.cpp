#include <qvplatform/sync.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <utility>

namespace qvp {
namespace detail {

enum class Kind : std::uint32_t { Event = 1, Mutex = 2, Memory = 3 };

constexpr std::uint32_t kMagic = 0x51565359; // "QVSY"

// How the segments live and die, with two kinds of lock on the segment's file:
//  - every open handle holds a shared flock() on its own open file; the kernel drops it when the
//    handle is closed or its process ends, however it ends. A segment on which nobody holds one
//    is left over from processes that have gone: it counts as not existing and is made afresh;
//  - opening and closing are done one at a time under an exclusive open-file-description lock
//    (fcntl F_OFD_SETLKW, independent of flock()), so nobody sees a half-made segment and the
//    last closer's unlink does not hit one that is being opened.
struct Header {
    std::uint32_t magic;
    std::uint32_t kind;
    std::uint64_t payloadSize;
};
constexpr std::size_t kHeaderSize = 64;
static_assert(sizeof(Header) <= kHeaderSize);

struct SegmentHandle {
    std::string posixName;
    int fd = -1;
    void* base = nullptr;
    std::size_t mapSize = 0;
    pid_t owner = 0;
    std::atomic<int> locks{0}; // mutex: locks taken through this handle and not yet given back
    Header* header() const { return static_cast<Header*>(base); }
    void* payload() const { return static_cast<char*>(base) + kHeaderSize; }
};

namespace {

const char* kindName(std::uint32_t kind)
{
    switch (static_cast<Kind>(kind)) {
    case Kind::Event:
        return "event";
    case Kind::Mutex:
        return "mutex";
    case Kind::Memory:
        return "shared memory";
    }
    return "object";
}

bool setTurnLock(int fd, short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    while (::fcntl(fd, F_OFD_SETLKW, &lock) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// Takes the turn to open or close (blocking).
bool takeTurn(int fd) { return setTurnLock(fd, F_WRLCK); }
void endTurn(int fd) { setTurnLock(fd, F_UNLCK); }

// True when no handle other than this one holds the segment (taken under the turn).
bool nobodyElseHolds(int fd)
{
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

// Marks this handle as holding the segment (turns an exclusive probe into a shared hold).
void hold(int fd)
{
    while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {
    }
}

SegmentHandle* openSegment(std::string_view name, Kind kind, bool create, std::size_t payloadSize,
                           const std::function<bool(void*)>& init, bool& existed, std::string& error)
{
    const std::string what = std::string(kindName(static_cast<std::uint32_t>(kind))) + " '" + std::string(name) + "'";
    if (name.empty()) {
        error = "A named " + std::string(kindName(static_cast<std::uint32_t>(kind))) + " needs a name";
        return nullptr;
    }
    const std::string posixName = posixObjectName(name);
    // A segment that its last user removed while we opened it is opened again (a few times at most).
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::shm_open(posixName.c_str(), O_RDWR | (create ? O_CREAT : 0), 0600);
        if (fd < 0) {
            error = errno == ENOENT ? "There is no " + what : "Cannot open " + what + ": " + std::strerror(errno);
            return nullptr;
        }
        if (!takeTurn(fd)) {
            error = "Cannot open " + what + ": " + std::strerror(errno);
            ::close(fd);
            return nullptr;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            error = "Cannot open " + what + ": " + std::strerror(errno);
            ::close(fd);
            return nullptr;
        }
        if (st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        auto fail = [&](std::string message, void* base, std::size_t size) -> SegmentHandle* {
            error = std::move(message);
            if (base != nullptr)
                ::munmap(base, size);
            endTurn(fd);
            ::close(fd);
            return nullptr;
        };
        if (nobodyElseHolds(fd)) {
            // New, or left over from processes that have ended: it does not exist any more.
            if (!create) {
                ::shm_unlink(posixName.c_str());
                return fail("There is no " + what, nullptr, 0);
            }
            // A segment that cannot be made is removed again; anyone waiting for it starts afresh.
            const std::size_t size = kHeaderSize + payloadSize;
            if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
                const int code = errno;
                ::shm_unlink(posixName.c_str());
                return fail("Cannot create " + what + ": " + std::strerror(code), nullptr, 0);
            }
            void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (base == MAP_FAILED) {
                const int code = errno;
                ::shm_unlink(posixName.c_str());
                return fail("Cannot create " + what + ": " + std::strerror(code), nullptr, 0);
            }
            if (init && !init(static_cast<char*>(base) + kHeaderSize)) {
                ::shm_unlink(posixName.c_str());
                return fail("Cannot create " + what, base, size);
            }
            Header* header = static_cast<Header*>(base);
            header->kind = static_cast<std::uint32_t>(kind);
            header->payloadSize = payloadSize;
            header->magic = kMagic;
            existed = false;
            hold(fd);
            endTurn(fd);
            return new SegmentHandle{posixName, fd, base, size, ::getpid(), {}};
        }
        const std::size_t size = static_cast<std::size_t>(st.st_size);
        if (size < kHeaderSize)
            return fail("Cannot open " + what + ": the object is damaged", nullptr, 0);
        void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (base == MAP_FAILED)
            return fail("Cannot open " + what + ": " + std::strerror(errno), nullptr, 0);
        const Header* header = static_cast<const Header*>(base);
        if (header->magic != kMagic || header->payloadSize > size - kHeaderSize)
            return fail("Cannot open " + what + ": the object is damaged", base, size);
        if (header->kind != static_cast<std::uint32_t>(kind))
            return fail("Cannot open " + what + ": the name is in use by a " + kindName(header->kind), base, size);
        existed = true;
        hold(fd);
        endTurn(fd);
        return new SegmentHandle{posixName, fd, base, size, ::getpid(), {}};
    }
    error = "Cannot open " + what + ": it keeps vanishing";
    return nullptr;
}

// True when a thread of this process owns the mutex.
bool ownedHere(const pthread_mutex_t* mutex)
{
    const pid_t owner = mutex->__data.__owner;
    if (owner <= 0)
        return false;
    if (owner == ::gettid())
        return true;
    struct stat st {};
    return ::stat(("/proc/self/task/" + std::to_string(owner)).c_str(), &st) == 0;
}

void closeSegment(SegmentHandle*& segment)
{
    if (segment == nullptr)
        return;
    SegmentHandle* s = std::exchange(segment, nullptr);
    if (s->owner != ::getpid()) {
        // Inherited through fork(): the hold belongs to the parent's handle; leave it alone.
        ::munmap(s->base, s->mapSize);
        ::close(s->fd);
        delete s;
        return;
    }
    // The kernel marks a mutex abandoned when its owner ends, through the address the owner locked
    // it at. A mutex closed while a thread of ours holds it through this handle stays mapped and
    // held until this process ends, or the owner's end would go unnoticed (and its list of held
    // mutexes would point nowhere).
    if (s->header()->kind == static_cast<std::uint32_t>(Kind::Mutex) && s->locks.load() > 0
        && ownedHere(static_cast<const pthread_mutex_t*>(s->payload()))) {
        delete s;
        return;
    }
    if (takeTurn(s->fd)) {
        struct stat st {};
        // The last handle removes the name, unless removeNamedObject() took it away already (it
        // may name a newer object then).
        if (nobodyElseHolds(s->fd) && ::fstat(s->fd, &st) == 0 && st.st_nlink > 0)
            ::shm_unlink(s->posixName.c_str());
        endTurn(s->fd);
    }
    ::munmap(s->base, s->mapSize);
    ::close(s->fd);
    delete s;
}

// Locks a shared robust mutex, taking over one that a dead process left locked.
bool lockShared(pthread_mutex_t* mutex)
{
    const int rc = ::pthread_mutex_lock(mutex);
    if (rc == EOWNERDEAD)
        return ::pthread_mutex_consistent(mutex) == 0;
    return rc == 0;
}

bool initSharedMutex(pthread_mutex_t* mutex, bool recursive)
{
    pthread_mutexattr_t attr;
    if (::pthread_mutexattr_init(&attr) != 0)
        return false;
    bool ok = ::pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0
              && ::pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0
              && (!recursive || ::pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0)
              && ::pthread_mutex_init(mutex, &attr) == 0;
    ::pthread_mutexattr_destroy(&attr);
    return ok;
}

struct timespec monotonicDeadline(int timeoutMs)
{
    struct timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += timeoutMs / 1000;
    t.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

struct EventBlock {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    std::uint32_t signaled;
    std::uint32_t manualReset;
};

EventBlock* eventBlock(SegmentHandle* s) { return static_cast<EventBlock*>(s->payload()); }
pthread_mutex_t* mutexBlock(SegmentHandle* s) { return static_cast<pthread_mutex_t*>(s->payload()); }

} // namespace
} // namespace detail

using detail::closeSegment;
using detail::Kind;
using detail::openSegment;

std::string posixObjectName(std::string_view name)
{
    std::string clean;
    bool replaced = false;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
                           || c == '_' || c == '-';
        clean.push_back(plain ? c : '_');
        replaced = replaced || !plain;
    }
    constexpr std::size_t kLongest = 200; // well inside NAME_MAX
    if (replaced || clean.size() > kLongest) {
        std::uint64_t hash = 1469598103934665603ull; // FNV-1a
        for (unsigned char c : name) {
            hash ^= c;
            hash *= 1099511628211ull;
        }
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "_%016llx", static_cast<unsigned long long>(hash));
        if (clean.size() > kLongest)
            clean.resize(kLongest);
        clean += suffix;
    }
    return "/qv_" + clean;
}

bool removeNamedObject(std::string_view name) { return ::shm_unlink(posixObjectName(name).c_str()) == 0; }

long namedObjectOwner(std::string_view name)
{
    // POSIX shared memory objects are the files of /dev/shm on this platform.
    struct stat st {};
    if (::lstat(("/dev/shm" + posixObjectName(name)).c_str(), &st) != 0)
        return -1;
    return static_cast<long>(st.st_uid);
}

// ---- what every handle shares ----

namespace detail {

NamedHandle::~NamedHandle() { close(); }

NamedHandle::NamedHandle(NamedHandle&& other) noexcept
    : segment_(std::exchange(other.segment_, nullptr)), existed_(other.existed_), error_(std::move(other.error_))
{
}

NamedHandle& NamedHandle::operator=(NamedHandle&& other) noexcept
{
    if (this != &other) {
        close();
        segment_ = std::exchange(other.segment_, nullptr);
        existed_ = other.existed_;
        error_ = std::move(other.error_);
    }
    return *this;
}

void NamedHandle::close()
{
    closeSegment(segment_);
    existed_ = false;
}

} // namespace detail

// ---- NamedEvent ----

bool NamedEvent::create(std::string_view name, bool manualReset, bool initialState)
{
    close();
    auto init = [&](void* payload) {
        auto* block = new (payload) detail::EventBlock{};
        pthread_condattr_t attr;
        if (!detail::initSharedMutex(&block->mutex, false) || ::pthread_condattr_init(&attr) != 0)
            return false;
        const bool ok = ::pthread_condattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0
                        && ::pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0
                        && ::pthread_cond_init(&block->cond, &attr) == 0;
        ::pthread_condattr_destroy(&attr);
        block->signaled = initialState ? 1 : 0;
        block->manualReset = manualReset ? 1 : 0;
        return ok;
    };
    segment_ = openSegment(name, Kind::Event, true, sizeof(detail::EventBlock), init, existed_, error_);
    return segment_ != nullptr;
}

bool NamedEvent::open(std::string_view name)
{
    close();
    segment_ = openSegment(name, Kind::Event, false, 0, {}, existed_, error_);
    return segment_ != nullptr;
}

bool NamedEvent::set()
{
    if (segment_ == nullptr)
        return false;
    detail::EventBlock* block = detail::eventBlock(segment_);
    if (!detail::lockShared(&block->mutex))
        return false;
    block->signaled = 1;
    if (block->manualReset)
        ::pthread_cond_broadcast(&block->cond);
    else
        ::pthread_cond_signal(&block->cond);
    ::pthread_mutex_unlock(&block->mutex);
    return true;
}

bool NamedEvent::reset()
{
    if (segment_ == nullptr)
        return false;
    detail::EventBlock* block = detail::eventBlock(segment_);
    if (!detail::lockShared(&block->mutex))
        return false;
    block->signaled = 0;
    ::pthread_mutex_unlock(&block->mutex);
    return true;
}

bool NamedEvent::wait(int timeoutMs)
{
    if (segment_ == nullptr)
        return false;
    detail::EventBlock* block = detail::eventBlock(segment_);
    if (!detail::lockShared(&block->mutex))
        return false;
    const struct timespec deadline = detail::monotonicDeadline(timeoutMs < 0 ? 0 : timeoutMs);
    while (block->signaled == 0 && timeoutMs != 0) {
        const int rc = timeoutMs < 0 ? ::pthread_cond_wait(&block->cond, &block->mutex)
                                     : ::pthread_cond_timedwait(&block->cond, &block->mutex, &deadline);
        if (rc == EOWNERDEAD)
            ::pthread_mutex_consistent(&block->mutex);
        else if (rc == ETIMEDOUT)
            break;
    }
    const bool signaled = block->signaled != 0;
    if (signaled && !block->manualReset)
        block->signaled = 0;
    ::pthread_mutex_unlock(&block->mutex);
    return signaled;
}

// ---- NamedMutex ----

bool NamedMutex::create(std::string_view name, bool initiallyOwned)
{
    close();
    auto init = [](void* payload) {
        return detail::initSharedMutex(new (payload) pthread_mutex_t{}, true);
    };
    segment_ = openSegment(name, Kind::Mutex, true, sizeof(pthread_mutex_t), init, existed_, error_);
    if (segment_ != nullptr && initiallyOwned && !existed_)
        lock();
    return segment_ != nullptr;
}

bool NamedMutex::open(std::string_view name)
{
    close();
    segment_ = openSegment(name, Kind::Mutex, false, 0, {}, existed_, error_);
    return segment_ != nullptr;
}

NamedMutex::LockResult NamedMutex::lock(int timeoutMs)
{
    if (segment_ == nullptr)
        return LockResult::Failed;
    pthread_mutex_t* mutex = detail::mutexBlock(segment_);
    int rc;
    if (timeoutMs < 0) {
        rc = ::pthread_mutex_lock(mutex);
    } else if (timeoutMs == 0) {
        rc = ::pthread_mutex_trylock(mutex);
    } else {
        const struct timespec deadline = detail::monotonicDeadline(timeoutMs);
        rc = ::pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
    }
    switch (rc) {
    case 0:
        ++segment_->locks;
        return LockResult::Locked;
    case EOWNERDEAD:
        ::pthread_mutex_consistent(mutex);
        ++segment_->locks;
        return LockResult::Abandoned;
    case EBUSY:
    case ETIMEDOUT:
        return LockResult::TimedOut;
    default:
        error_ = std::string("Cannot lock the mutex: ") + std::strerror(rc);
        return LockResult::Failed;
    }
}

bool NamedMutex::unlock()
{
    if (segment_ == nullptr || ::pthread_mutex_unlock(detail::mutexBlock(segment_)) != 0)
        return false;
    for (int locks = segment_->locks.load(); locks > 0 && !segment_->locks.compare_exchange_weak(locks, locks - 1);) {
    }
    return true;
}

// ---- SharedMemory ----

bool SharedMemory::create(std::string_view name, std::size_t size)
{
    close();
    if (size == 0) {
        error_ = "Cannot create shared memory '" + std::string(name) + "' of size 0";
        return false;
    }
    segment_ = openSegment(name, Kind::Memory, true, size, {}, existed_, error_);
    return segment_ != nullptr;
}

bool SharedMemory::open(std::string_view name)
{
    close();
    segment_ = openSegment(name, Kind::Memory, false, 0, {}, existed_, error_);
    return segment_ != nullptr;
}

void* SharedMemory::data() const { return segment_ ? segment_->payload() : nullptr; }

std::size_t SharedMemory::size() const { return segment_ ? segment_->header()->payloadSize : 0; }

} // namespace qvp
