// What the IPC-2581 reader records per pin key (the component name, "_" and the pin name): the
// padstack name that a component placement or a pad gave and the placement a pad gave. Two pins
// may share a key ("A_B" pin "C" and "A" pin "B_C"): they share what is recorded under it.
#ifndef IPC2581_PINKEYS_H
#define IPC2581_PINKEYS_H

#include <bnfboard/bnffile.h>
#include <bnfboard/nameindex.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace ipc2581 {

struct PinPlacement {
    double rotation = 0.0;
    int32_t mirror = 0;
    double scale = -1.0; // -1: no placement
    double x = 0.0;
    double y = 0.0;
};

struct PinKeyEntry {
    const char *padstack = nullptr;     // the padstack name recorded; null: none
    Xnf::CBnfPadstack *found = nullptr; // the first padstack of that name, once looked up
    PinPlacement *placement = nullptr;  // the placement recorded (few pins have one); null: none
    uint64_t length = 0;                // of the key
    const char *Key() const { return reinterpret_cast<const char *>(this + 1); }
};

// Memory for a table that is looked up at random places: a table of megabytes asks for its whole
// 2 MiB pages to be huge pages, so that filling it takes a few page faults and its look-ups few TLB
// misses instead of one fault and one miss per 4 KiB page. The memory comes from the heap and goes
// back to it.
void *AllocateTable(size_t bytes);

template <typename T>
struct TableAllocator {
    using value_type = T;
    TableAllocator() = default;
    template <typename U>
    TableAllocator(const TableAllocator<U> &) noexcept
    {
    }
    T *allocate(size_t count) { return static_cast<T *>(AllocateTable(count * sizeof(T))); }
    void deallocate(T *pointer, size_t) noexcept { std::free(pointer); }
    template <typename U>
    bool operator==(const TableAllocator<U> &) const noexcept
    {
        return true;
    }
};

// An open-addressed table (at most three quarters full) of the entries, which are carved with their
// keys (and the padstack names that are not the key, and the placements) out of blocks that live as
// long as the table: a key costs no heap call, no node and no text of its own. An entry stays where
// it was made.
class CPinKeys {
public:
    CPinKeys() = default;
    CPinKeys(const CPinKeys &) = delete;
    CPinKeys &operator=(const CPinKeys &) = delete;
    ~CPinKeys();

    // The entry of that key; null when there is none.
    PinKeyEntry *Find(std::string_view key) const;
    // The entry of that key, made (with nothing recorded) when there is none.
    PinKeyEntry &Get(std::string_view key);
    // Records the padstack name under the entry (a null name reads as "").
    void SetPadstack(PinKeyEntry &entry, const char *name);
    // Records the placement under the entry.
    void SetPlacement(PinKeyEntry &entry, const PinPlacement &placement);
    // Room for that many keys in all without growing the table.
    void Reserve(size_t count);
    size_t Count() const { return m_count; }
    // Forgets every key and frees the memory.
    void Clear();

private:
    struct Slot {
        PinKeyEntry *entry = nullptr;
        uint32_t hash = 0;
    };
    static constexpr size_t kBlockSize = size_t{256} << 10;
    // size bytes aligned to 8, from the current block or a new one.
    void *Carve(size_t size);
    void Rehash(size_t size);
    size_t Mask() const { return m_slots.size() - 1; }

    std::vector<Slot, TableAllocator<Slot>> m_slots;
    size_t m_count = 0;
    std::vector<char *> m_blocks;
    char *m_next = nullptr;
    char *m_end = nullptr;
};

} // namespace ipc2581

#endif
