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
        uint64_t word = 0;
        std::memcpy(&word, p, left);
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
    void Clear()
    {
        m_slots.clear();
        m_count = 0;
    }
    // Room for that many records without growing.
    void Reserve(size_t count)
    {
        size_t wanted = 16;
        while (wanted < count * 2)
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
        if ((m_count + 1) * 2 > m_slots.size())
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
template <typename T>
class CNameIndex {
public:
    CNameIndex() = default;
    explicit CNameIndex(CList<T *> &list) { Build(list); }

    void Build(CList<T *> &list)
    {
        m_built = list.GetCount();
        m_table.Clear();
        m_table.Reserve(static_cast<size_t>(list.GetCount()));
        for (int32_t i = 0; i < list.GetCount(); ++i)
            Add(list.ElementAt(i), i); // in ascending order: one step each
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
        m_table.Add(HashText(name), record, position, Same(name));
    }
    int32_t IndexOf(const CString &name) const { return IndexOf(name.c_str()); }
    int32_t IndexOf(const char *name) const
    {
        const auto *entry = Lookup(name);
        return entry ? entry->position : -1;
    }
    T *Find(const CString &name) const { return Find(name.c_str()); }
    T *Find(const char *name) const
    {
        const auto *entry = Lookup(name);
        return entry ? entry->record : nullptr;
    }

private:
    struct Same {
        explicit Same(const char *name) : wanted(name ? name : "") {}
        bool operator()(const T &record) const { return std::strcmp(record.m_name.c_str(), wanted) == 0; }
        const char *wanted;
    };
    const typename CFlatIndex<T>::Entry *Lookup(const char *name) const
    {
        return m_table.Find(HashText(name), Same(name));
    }

    CFlatIndex<T> m_table;
    int32_t m_built = -1;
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
        if (list.GetCount() <= kWalked)
            return list.FindIndex(name);
        auto found = m_indexes.find(&list);
        if (found == m_indexes.end())
            found = m_indexes.emplace(&list, CNameIndex<T>(list)).first;
        return found->second.IndexOf(name);
    }

private:
    std::unordered_map<const CList<T *> *, CNameIndex<T>> m_indexes;
};

} // namespace Xnf
