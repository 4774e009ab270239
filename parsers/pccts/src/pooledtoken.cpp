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

// Released objects of the one size in use; freed when the thread ends.
struct ReleasedList {
    Released *head = nullptr;
    std::size_t size = 0;
    int count = 0;
    ~ReleasedList()
    {
        while (head) {
            Released *next = head->next;
            ::operator delete(head);
            head = next;
        }
    }
};

thread_local ReleasedList t_released;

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
    list.size = size;
    auto *released = static_cast<Released *>(memory);
    released->next = list.head;
    list.head = released;
    ++list.count;
}

} // namespace qvpccts
