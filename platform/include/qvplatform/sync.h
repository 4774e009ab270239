// Named events, mutexes and shared memory shared between processes by name.
//
// All three kinds live in one name space, as on the platform the tools come from: a name held by an
// event cannot be opened as a mutex. A name becomes the POSIX shared memory object
// posixObjectName(name) ("/qv_<name>"). An object lives while a handle to it is open in some
// process: once the last handle is closed, or the last process holding one has ended in any way,
// the object is gone and the next create() makes a fresh one.
//
// A handle belongs to the process that opened it: after fork() the child opens its own handles by
// name (handles it inherited are left alone when it closes them).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qvp {

inline constexpr int kWaitForever = -1;

// The POSIX object name for a name: "/qv_" followed by the name, where every character other than
// letters, digits, '.', '_' and '-' is replaced by '_' (and then a hash of the name is appended so
// that names differing only there stay apart); long names are shortened with a hash.
std::string posixObjectName(std::string_view name);

// The user id of the account that owns the object of a name, or -1 when no object has that name.
long namedObjectOwner(std::string_view name);

// Forgets the object of a name at once, so the next create() starts afresh; handles still open
// keep working on the old one.
bool removeNamedObject(std::string_view name);

namespace detail {
struct SegmentHandle;

// What every handle holds: the object's segment, whether create() found the object existing, and
// the text of the last error. A handle moves but is not copied, and closes when it ends.
class NamedHandle {
public:
    NamedHandle(const NamedHandle&) = delete;
    NamedHandle& operator=(const NamedHandle&) = delete;

    void close();

    bool isValid() const { return segment_ != nullptr; }
    bool alreadyExisted() const { return existed_; }

    std::string errorText() const { return error_; }

protected:
    NamedHandle() = default;
    ~NamedHandle();
    NamedHandle(NamedHandle&& other) noexcept;
    NamedHandle& operator=(NamedHandle&& other) noexcept;

    SegmentHandle* segment_ = nullptr;
    bool existed_ = false;
    std::string error_;
};
} // namespace detail

// An event: set, reset and waited for. A manual-reset event stays set until reset; an auto-reset
// event lets one waiter through and resets itself.
class NamedEvent : public detail::NamedHandle {
public:
    NamedEvent() = default;

    // Creates the event, or opens it when it exists (then manualReset and initialState are those
    // of its creator, and alreadyExisted() is true).
    bool create(std::string_view name, bool manualReset, bool initialState = false);
    // Opens an existing event; false when there is none.
    bool open(std::string_view name);

    bool set();
    bool reset();
    // True when the event was (or became) set within timeoutMs (kWaitForever: no limit).
    bool wait(int timeoutMs = kWaitForever);
};

// A mutex owned by one thread at a time and recursive for that thread. A mutex whose owner ended
// without unlocking is handed to the next locker as Abandoned (it then owns it). Closing a handle
// does not unlock: the lock stays with its thread until that thread unlocks it or ends.
class NamedMutex : public detail::NamedHandle {
public:
    enum class LockResult { Locked, Abandoned, TimedOut, Failed };

    NamedMutex() = default;

    // Creates the mutex or opens it when it exists; initiallyOwned locks it when it was created.
    bool create(std::string_view name, bool initiallyOwned = false);
    bool open(std::string_view name);

    LockResult lock(int timeoutMs = kWaitForever);
    bool unlock();
};

// A block of memory shared by name, zero-filled when created.
class SharedMemory : public detail::NamedHandle {
public:
    SharedMemory() = default;

    // Creates the block, or opens it when it exists (then size() is the size its creator gave).
    bool create(std::string_view name, std::size_t size);
    bool open(std::string_view name);

    void* data() const;
    std::size_t size() const;
};

} // namespace qvp
