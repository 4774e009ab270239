/*
 * Maps key texts to entries that hold a padstack name and a placement. The slots form an
 * open-addressed hash table probed linearly, each with an entry pointer and a 32-bit hash. Entries
 * and texts are carved from malloc blocks that m_blocks owns. Growth moves the slots alone, so an
 * entry reference from Get stays valid until Clear or the destructor frees everything at once.
 */
#include <ipc2581/pinkeys.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ipc2581 {

void *AllocateTable(size_t bytes)
{
    void *table = std::malloc(bytes ? bytes : 1);
    if (!table)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    const auto start = reinterpret_cast<uintptr_t>(table);
    // The advice covers whole 2 MiB pages inside the allocation: the start is rounded up and the
    // end down. A 5 MiB table at address 1 MiB gets it from 2 MiB to 6 MiB, and one that spans no
    // whole page gets none.
    const uintptr_t first = (start + kHuge - 1) & ~(kHuge - 1), last = (start + bytes) & ~(kHuge - 1);
    if (last > first)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#endif
    return table;
}

CPinKeys::~CPinKeys()
{
    Clear();
}

void CPinKeys::Clear()
{
    for (char *block : m_blocks)
        std::free(block);
    std::vector<char *>().swap(m_blocks);
    decltype(m_slots)().swap(m_slots);
    m_count = 0;
    m_next = m_end = nullptr;
}

void CPinKeys::Reserve(size_t count)
{
    // Room for 1000 keys gives 2048 slots, since 4000 exceeds 3 * 1024 but not 3 * 2048.
    size_t size = m_slots.empty() ? 1024 : m_slots.size();
    while (count * 4 > size * 3)
        size *= 2;
    if (size > m_slots.size())
        Rehash(size);
}

void *CPinKeys::Carve(size_t size)
{
    size = (size + 7) & ~size_t{7};
    if (size > kBlockSize / 4) {
        // A long text gets a block of its own; the current block stays in use.
        auto *block = static_cast<char *>(std::malloc(size));
        if (!block)
            throw std::bad_alloc();
        m_blocks.push_back(block);
        return block;
    }
    if (static_cast<size_t>(m_end - m_next) < size) {
        auto *block = static_cast<char *>(std::malloc(kBlockSize));
        if (!block)
            throw std::bad_alloc();
        m_blocks.push_back(block);
        m_next = block;
        m_end = block + kBlockSize;
    }
    void *carved = m_next;
    m_next += size;
    return carved;
}

PinKeyEntry *CPinKeys::Find(std::string_view key) const
{
    if (m_slots.empty())
        return nullptr;
    const auto hash = static_cast<uint32_t>(Xnf::HashText(key));
    // The walk ends because Get keeps at least a quarter of the slots empty.
    for (size_t i = hash & Mask();; i = (i + 1) & Mask()) {
        const Slot &slot = m_slots[i];
        if (!slot.entry)
            return nullptr;
        if (slot.hash == hash && slot.entry->length == key.size() &&
            std::memcmp(slot.entry->Key(), key.data(), key.size()) == 0)
            return slot.entry;
    }
}

void CPinKeys::Rehash(size_t size)
{
    decltype(m_slots) old(size);
    old.swap(m_slots);
    for (const Slot &slot : old) {
        if (!slot.entry)
            continue;
        // Keys in the old table are distinct, so the stored hash is enough and no text is
        // compared.
        size_t i = slot.hash & Mask();
        while (m_slots[i].entry)
            i = (i + 1) & Mask();
        m_slots[i] = slot;
    }
}

PinKeyEntry &CPinKeys::Get(std::string_view key)
{
    // Growing comes before the probe, as a rehash would make the found index stale; the 769th key
    // takes 1024 slots to 2048.
    if ((m_count + 1) * 4 > m_slots.size() * 3)
        Rehash(m_slots.empty() ? 1024 : m_slots.size() * 2);
    const auto hash = static_cast<uint32_t>(Xnf::HashText(key));
    size_t i = hash & Mask();
    for (; m_slots[i].entry; i = (i + 1) & Mask()) {
        PinKeyEntry *entry = m_slots[i].entry;
        if (m_slots[i].hash == hash && entry->length == key.size() &&
            std::memcmp(entry->Key(), key.data(), key.size()) == 0)
            return *entry;
    }
    auto *entry = new (Carve(sizeof(PinKeyEntry) + key.size() + 1)) PinKeyEntry;
    entry->length = key.size();
    auto *text = reinterpret_cast<char *>(entry + 1);
    std::memcpy(text, key.data(), key.size());
    text[key.size()] = '\0';
    // The slot is filled last, so a bad_alloc from Carve leaves no half-made key behind.
    m_slots[i] = Slot{entry, hash};
    ++m_count;
    return *entry;
}

void CPinKeys::SetPadstack(PinKeyEntry &entry, const char *name)
{
    const std::string_view text(name ? name : "");
    entry.found = nullptr;
    if (text == std::string_view(entry.Key(), entry.length)) {
        entry.padstack = entry.Key(); // the common case: the padstack named by its pin
        return;
    }
    auto *copy = static_cast<char *>(Carve(text.size() + 1));
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    entry.padstack = copy;
}

void CPinKeys::SetPlacement(PinKeyEntry &entry, const PinPlacement &placement)
{
    if (!entry.placement)
        entry.placement = new (Carve(sizeof(PinPlacement))) PinPlacement;
    *entry.placement = placement;
}

} // namespace ipc2581
