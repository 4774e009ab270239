// An index of records by a text: one open-addressed table of (text, value) slots, probed in a
// row, with part of each text's hash kept beside it. A lookup reads one slot (most often) and the
// text it names, where a node-based hash map reads its bucket, the node before, the node and the
// text, each somewhere else in memory; and it makes no node per entry, nor frees one. The texts are
// the records' own: an entry views them and copies nothing, so a text must stay where it is, and
// keep its contents, as long as it is indexed.
#ifndef DXEDIF_NAMEINDEX_H
#define DXEDIF_NAMEINDEX_H

#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>

namespace dxedif {

// A hash of the bytes of a text, eight at a time.
inline uint64_t TextHash(std::string_view text)
{
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    const char *bytes = text.data();
    size_t length = text.size();
    uint64_t hash = 0x243F6A8885A308D3ull ^ (length * kMultiplier);
    while (length >= 8) {
        uint64_t word;
        std::memcpy(&word, bytes, 8);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
        bytes += 8;
        length -= 8;
    }
    if (length > 0) {
        // The last one to seven bytes, read without a call: two four-byte reads that may overlap,
        // or the first, middle and last byte.
        uint64_t word;
        if (length >= 4) {
            uint32_t low, high;
            std::memcpy(&low, bytes, 4);
            std::memcpy(&high, bytes + length - 4, 4);
            word = (static_cast<uint64_t>(high) << 32) | low;
        } else {
            word = static_cast<uint64_t>(static_cast<unsigned char>(bytes[0])) |
                   static_cast<uint64_t>(static_cast<unsigned char>(bytes[length / 2])) << 8 |
                   static_cast<uint64_t>(static_cast<unsigned char>(bytes[length - 1])) << 16;
        }
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    }
    hash *= 0xBF58476D1CE4E5B9ull;
    return hash ^ (hash >> 32);
}

// Zeroed room for a table, and its release (nameindex.cpp): a large one is a mapping of its own
// that may be backed by huge pages, as its slots are read in no order (one page-table walk per
// lookup otherwise), a small one comes from the general heap. Null when there is no memory.
void *AllocateTable(size_t bytes);
void FreeTable(void *room, size_t bytes);

template <typename Value>
class NameIndex {
    static_assert(std::is_trivially_copyable_v<Value>, "slots are moved as bytes and made zero");

public:
    NameIndex() = default;
    ~NameIndex() { FreeTable(m_slots, Bytes()); }
    NameIndex(const NameIndex &) = delete;
    NameIndex &operator=(const NameIndex &) = delete;
    NameIndex(NameIndex &&other) noexcept
        : m_slots(other.m_slots), m_capacity(other.m_capacity), m_count(other.m_count)
    {
        other.m_slots = nullptr;
        other.m_capacity = 0;
        other.m_count = 0;
    }
    NameIndex &operator=(NameIndex &&other) noexcept
    {
        if (this != &other) {
            FreeTable(m_slots, Bytes());
            m_slots = other.m_slots;
            m_capacity = other.m_capacity;
            m_count = other.m_count;
            other.m_slots = nullptr;
            other.m_capacity = 0;
            other.m_count = 0;
        }
        return *this;
    }

    size_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }

    // Room for that many entries without a regrowth (the table is then no larger than it needs).
    void Reserve(size_t entries)
    {
        const size_t capacity = entries / 3 * 4 + 16;
        if (capacity > m_capacity)
            Rehash(capacity);
    }

    void Clear()
    {
        FreeTable(m_slots, Bytes());
        m_slots = nullptr;
        m_capacity = 0;
        m_count = 0;
    }

    // The value of the text, or null.
    const Value *Find(std::string_view text) const
    {
        if (!m_count)
            return nullptr;
        const uint32_t check = Check(text);
        for (size_t at = Home(check, m_capacity);; at = Next(at)) {
            const Slot &slot = m_slots[at];
            if (!slot.text)
                return nullptr;
            if (Same(slot, text, check))
                return &slot.value;
        }
    }
    Value *Find(std::string_view text)
    {
        return const_cast<Value *>(static_cast<const NameIndex *>(this)->Find(text));
    }
    bool Contains(std::string_view text) const { return Find(text) != nullptr; }

    // Adds the text with the value unless the text is there; the value held for it either way, and
    // whether it was added.
    Value &Insert(std::string_view text, const Value &value, bool *added = nullptr)
    {
        if ((m_count + 1) * 4 > m_capacity * 3)
            Rehash(m_capacity ? m_capacity * 2 : 16);
        const uint32_t check = Check(text);
        for (size_t at = Home(check, m_capacity);; at = Next(at)) {
            Slot &slot = m_slots[at];
            if (!slot.text) {
                slot.text = text.data() ? text.data() : "";
                slot.length = static_cast<uint32_t>(text.size());
                slot.check = check;
                slot.value = value;
                ++m_count;
                if (added)
                    *added = true;
                return slot.value;
            }
            if (Same(slot, text, check)) {
                if (added)
                    *added = false;
                return slot.value;
            }
        }
    }

    // Takes the text out; false when it was not there.
    bool Erase(std::string_view text)
    {
        if (!m_count)
            return false;
        const uint32_t check = Check(text);
        size_t at = Home(check, m_capacity);
        for (;; at = Next(at)) {
            const Slot &slot = m_slots[at];
            if (!slot.text)
                return false;
            if (Same(slot, text, check))
                break;
        }
        // Moves back the entries of the run behind the hole that may stand there.
        for (size_t next = Next(at);; next = Next(next)) {
            Slot &slot = m_slots[next];
            if (!slot.text)
                break;
            const size_t home = Home(slot.check, m_capacity);
            if (Distance(home, next) >= Distance(at, next)) {
                m_slots[at] = slot;
                at = next;
            }
        }
        m_slots[at] = Slot{};
        --m_count;
        return true;
    }

private:
    struct Slot {
        const char *text = nullptr;
        uint32_t length = 0;
        uint32_t check = 0;
        Value value{};
    };

    // The 32 bits of the hash that a slot keeps: they place the entry and, compared first, tell most
    // other texts apart without reading them (so that a regrowth reads no text).
    static uint32_t Check(std::string_view text) { return static_cast<uint32_t>(TextHash(text)); }
    static size_t Home(uint32_t check, size_t capacity)
    {
        return static_cast<size_t>((static_cast<uint64_t>(check) * capacity) >> 32);
    }
    size_t Next(size_t at) const { return at + 1 == m_capacity ? 0 : at + 1; }
    // Steps from one slot forward to another, round the end of the table.
    size_t Distance(size_t from, size_t to) const { return to >= from ? to - from : to + m_capacity - from; }
    static bool Same(const Slot &slot, std::string_view text, uint32_t check)
    {
        return slot.check == check && slot.length == text.size() &&
               (text.empty() || std::memcmp(slot.text, text.data(), text.size()) == 0);
    }

    void Rehash(size_t capacity)
    {
        auto *slots = static_cast<Slot *>(AllocateTable(capacity * sizeof(Slot)));
        if (!slots)
            throw std::bad_alloc();
        for (size_t i = 0; i < m_capacity; ++i) {
            const Slot &slot = m_slots[i];
            if (!slot.text)
                continue;
            size_t at = Home(slot.check, capacity);
            while (slots[at].text)
                at = at + 1 == capacity ? 0 : at + 1;
            slots[at] = slot;
        }
        FreeTable(m_slots, Bytes());
        m_slots = slots;
        m_capacity = capacity;
    }

    size_t Bytes() const { return m_capacity * sizeof(Slot); }

    Slot *m_slots = nullptr;
    size_t m_capacity = 0;
    size_t m_count = 0;
};

} // namespace dxedif

#endif
