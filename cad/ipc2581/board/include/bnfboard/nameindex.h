// Name look-ups over the board model's lists without copying a name.
//
// CFlatIndex is an open-addressed table of record pointers, each kept with the hash of its key and
// the record's position in its list: adding a record and finding one cost no heap call per record,
// and a look-up compares against the record's own texts. The caller says what a key is (a name, a
// pair of names) through the hash it gives and the test it passes.
//
// CNameIndex answers the first record of each name in a list, as a walk of the list would. It is
// built from the list as it stands; a list that lost records must be indexed afresh.
#pragma once

#include <xnf/xstring.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Xnf {

// A hash of the bytes of a text, eight at a time; names are short and hashed often.
inline uint64_t HashText(std::string_view text)
{
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    uint64_t hash = text.size() * kMultiplier;
    const char *p = text.data();
    size_t left = text.size();
    for (; left >= 8; left -= 8, p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        hash = ((hash << 5 | hash >> 59) ^ word) * kMultiplier;
    }
    if (left > 0) {
        // The last one to seven bytes in at most two fixed-size loads (no byte loop).
        uint64_t word;
        if (left >= 4) {
            uint32_t low, high;
            std::memcpy(&low, p, 4);
            std::memcpy(&high, p + left - 4, 4);
            word = low | uint64_t{high} << 32;
        } else {
            word = static_cast<unsigned char>(p[0]) | uint64_t{static_cast<unsigned char>(p[left / 2])} << 8 |
                   uint64_t{static_cast<unsigned char>(p[left - 1])} << 16;
        }
        hash = ((hash << 5 | hash >> 59) ^ word) * kMultiplier;
    }
    // The table takes the low bits: fold the high ones in.
    hash ^= hash >> 29;
    hash *= 0xBF58476D1CE4E5B9ull;
    return hash ^ hash >> 32;
}

inline uint64_t HashText(const char *text)
{
    return HashText(std::string_view(text ? text : ""));
}

template <typename T>
class CFlatIndex {
public:
    struct Entry {
        T *record = nullptr;
        int32_t position = -1;
        uint32_t hash = 0;
    };

    size_t Size() const { return m_count; }
    // Empties the table and keeps its room: an index built again over a list that lost some records
    // fills the slots it has instead of taking fresh memory.
    void Clear()
    {
        std::fill(m_slots.begin(), m_slots.end(), Entry{});
        m_count = 0;
    }
    // Room for that many records without growing.
    void Reserve(size_t count)
    {
        size_t wanted = 16;
        while (Full(count, wanted))
            wanted *= 2;
        if (wanted > m_slots.size())
            Rehash(wanted);
    }

    // The entry whose record `same` accepts among those of that hash; null when none.
    template <typename Same>
    const Entry *Find(uint64_t hash, Same same) const
    {
        if (m_slots.empty())
            return nullptr;
        const uint32_t h = static_cast<uint32_t>(hash);
        for (size_t i = h & Mask();; i = (i + 1) & Mask()) {
            const Entry &entry = m_slots[i];
            if (!entry.record)
                return nullptr;
            if (entry.hash == h && same(*entry.record))
                return &entry;
        }
    }

    // Adds the record unless one that `same` accepts is there already (the first one stays); true
    // when it was added.
    template <typename Same>
    bool Add(uint64_t hash, T *record, int32_t position, Same same)
    {
        if (Full(m_count + 1, m_slots.size()))
            Rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
        const uint32_t h = static_cast<uint32_t>(hash);
        size_t i = h & Mask();
        for (; m_slots[i].record; i = (i + 1) & Mask()) {
            if (m_slots[i].hash == h && same(*m_slots[i].record))
                return false;
        }
        m_slots[i] = Entry{record, position, h};
        ++m_count;
        return true;
    }

private:
    // A table is full past seven entries in ten slots: the probes compare stored hashes, so runs of
    // that length cost little, and a big board's tables are half the size they would be at one in two.
    static bool Full(size_t count, size_t slots) { return count * 10 > slots * 7; }
    size_t Mask() const { return m_slots.size() - 1; }
    void Rehash(size_t size)
    {
        std::vector<Entry> old(size);
        old.swap(m_slots);
        for (const Entry &entry : old) {
            if (!entry.record)
                continue;
            size_t i = entry.hash & Mask();
            while (m_slots[i].record)
                i = (i + 1) & Mask();
            m_slots[i] = entry;
        }
    }

    std::vector<Entry> m_slots;
    size_t m_count = 0;
};

// The first record of each name in a list of named records.
//
// An index built from a whole list also keeps its records by position with their hashes: a look-up
// first tries the record after the one it answered last, that one again and the one after the next
// (the check and the writer resolve references mostly in the order the records were made) and goes to
// the table only when none of them is the first record of that name.
template <typename T>
class CNameIndex {
public:
    CNameIndex() = default;
    explicit CNameIndex(CList<T *> &list) { Build(list); }

    void Build(CList<T *> &list)
    {
        const auto count = static_cast<size_t>(list.GetCount());
        m_built = list.GetCount();
        m_table.Clear();
        m_table.Reserve(count);
        m_order.clear();
        m_order.reserve(count);
        m_ordered = true;
        m_last = 0;
        m_empty = Found{};
        for (int32_t i = 0; i < list.GetCount(); ++i)
            Add(list.ElementAt(i), i); // in ascending order: one step each
    }
    // An empty index that will be filled by Add in the list's order keeps its records by position as
    // a built one does, so that look-ups made mostly in that order try the near records first.
    void KeepOrder()
    {
        if (m_table.Size() == 0 && m_order.empty())
            m_ordered = true;
    }
    // Builds the index again when the list's count is not the one it was built from: for a list that
    // only loses records, that is when it lost some.
    void Refresh(CList<T *> &list)
    {
        if (list.GetCount() != m_built)
            Build(list);
    }
    // Takes in a record appended to the list at that position; a name already there keeps its first record.
    void Add(T *record, int32_t position)
    {
        const char *name = record->m_name.c_str();
        const uint64_t hash = HashText(name);
        const bool first = m_table.Add(hash, record, position, Same(name));
        if (first && !*name)
            m_empty = Found{record, position};
        if (!m_ordered)
            return;
        if (static_cast<size_t>(position) == m_order.size())
            m_order.push_back(Ordered{record, static_cast<uint32_t>(hash), first});
        else
            m_ordered = false;
    }
    int32_t IndexOf(const CString &name) const { return IndexOf(name.c_str()); }
    int32_t IndexOf(const char *name) const { return Lookup(name).position; }
    T *Find(const CString &name) const { return Find(name.c_str()); }
    T *Find(const char *name) const { return Lookup(name).record; }
    // The record and, in position, its position (-1 and null when there is none).
    T *Find(const CString &name, int32_t &position) const
    {
        const Found found = Lookup(name.c_str());
        position = found.position;
        return found.record;
    }

private:
    struct Same {
        explicit Same(const char *name) : wanted(name ? name : "") {}
        bool operator()(const T &record) const { return std::strcmp(record.m_name.c_str(), wanted) == 0; }
        const char *wanted;
    };
    struct Ordered {
        T *record;
        uint32_t hash;
        bool first; // the first record of its name
    };
    struct Found {
        T *record = nullptr;
        int32_t position = -1;
    };
    Found Lookup(const char *name) const
    {
        if (!name || !*name)
            return m_empty; // asked for often (an attribute's layer that it is not drawn on)
        const uint64_t hash = HashText(name);
        const Same same(name);
        if (m_ordered) {
            const auto h = static_cast<uint32_t>(hash);
            for (size_t at : {m_last + 1, m_last, m_last + 2}) {
                if (at >= m_order.size())
                    continue;
                const Ordered &near = m_order[at];
                if (near.hash == h && near.first && same(*near.record)) {
                    m_last = at;
                    return Found{near.record, static_cast<int32_t>(at)};
                }
            }
        }
        const auto *entry = m_table.Find(hash, same);
        if (!entry)
            return Found{};
        m_last = static_cast<size_t>(entry->position);
        return Found{entry->record, entry->position};
    }

    CFlatIndex<T> m_table;
    int32_t m_built = -1;
    // The records by position, for an index built from a whole list (and kept while records are added
    // at the next position; any other position turns the near look-ups off). An index filled by Add
    // alone keeps none.
    std::vector<Ordered> m_order;
    bool m_ordered = false;
    mutable size_t m_last = 0;
    Found m_empty; // the first record with an empty name
};

// The position of the first record of a name in lists that are searched often, such as the pins of
// components: a short list is walked as FindIndex walks it, a long one gets an index on its first
// search. The lists must not change while this object is in use.
template <typename T>
class CListPositions {
public:
    static constexpr int32_t kWalked = 16;

    int32_t IndexOf(CList<T *> &list, const char *name)
    {
        if (list.GetCount() <= kWalked) {
            // As FindIndex walks, with the first bytes compared before the rest (pin names are short
            // and mostly differ there).
            const char *wanted = name ? name : "";
            for (int32_t i = 0; i < list.GetCount(); ++i) {
                const char *have = list.ElementAt(i)->m_name.c_str();
                if (have[0] == wanted[0] && (!have[0] || std::strcmp(have + 1, wanted + 1) == 0))
                    return i;
            }
            return -1;
        }
        auto found = m_indexes.find(&list);
        if (found == m_indexes.end())
            found = m_indexes.emplace(&list, CNameIndex<T>(list)).first;
        return found->second.IndexOf(name);
    }

private:
    std::unordered_map<const CList<T *> *, CNameIndex<T>> m_indexes;
};

} // namespace Xnf
