// The per-thread lists of released token objects behind qvpccts::PooledToken.
enum ANTLRTokenType { TER_HATES_CPP = 0, ITS_UTTER_GARBAGE, WITH_SOME_GOOD_IDEAS = 9999 };

#include "AToken.h"

#include "qvpccts/pooledtoken.h"

#include <cstdlib>

namespace qvpccts {

namespace {

constexpr int kMaxKept = 256;

struct Released {
    Released *next;
};

// Released objects of the one size in use. Trivially destructible, so that reaching it costs a
// single thread-local access and no initialisation check; the objects are freed when the thread
// ends by a second object, made the first time a list keeps one.
struct ReleasedList {
    Released *head;
    std::size_t size;
    int count;
    bool cleanupRegistered;
};

thread_local ReleasedList t_released = {nullptr, 0, 0, false};

struct ReleasedListCleanup {
    ~ReleasedListCleanup()
    {
        ReleasedList &list = t_released;
        while (list.head) {
            Released *next = list.head->next;
            ::operator delete(list.head);
            list.head = next;
        }
        list.count = kMaxKept; // a token released later in the thread's end goes to the heap
    }
};

[[gnu::noinline]] void registerCleanup(ReleasedList &list)
{
    static thread_local ReleasedListCleanup cleanup;
    (void)cleanup;
    list.cleanupRegistered = true;
}

} // namespace

void *takeTokenMemory(std::size_t size)
{
    ReleasedList &list = t_released;
    if (list.head && list.size == size) {
        Released *memory = list.head;
        list.head = memory->next;
        --list.count;
        return memory;
    }
    return ::operator new(size);
}

void releaseTokenMemory(void *memory, std::size_t size) noexcept
{
    if (!memory)
        return;
    ReleasedList &list = t_released;
    if (list.count && list.size != size) {
        ::operator delete(memory);
        return;
    }
    if (list.count >= kMaxKept || size < sizeof(Released)) {
        ::operator delete(memory);
        return;
    }
    if (!list.cleanupRegistered)
        registerCleanup(list);
    list.size = size;
    auto *released = static_cast<Released *>(memory);
    released->next = list.head;
    list.head = released;
    ++list.count;
}

} // namespace qvpccts
