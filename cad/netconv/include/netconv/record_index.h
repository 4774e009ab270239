/* Finding the records of a netlist by their names in time independent of their number, in little
 * memory: an open-addressed table of record numbers, each slot with the key's hash beside it, so
 * that a slot of another key is passed over without touching its record. The table keeps no copy of
 * the keys: the caller compares a record's own texts with the key. For C++ callers only. */
#ifndef QV_NETCONV_RECORD_INDEX_H
#define QV_NETCONV_RECORD_INDEX_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

namespace netconv {

/* Asks the memory for the line at `p` (any address: nothing is read). An instruction of its own:
 * GCC takes a function whose only effect is __builtin_prefetch for one without effects and drops
 * its calls, so a look-up's prefetch made through a member function would vanish. */
inline void prefetch(const void *p)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 (%0)" : : "r"(p));
#elif defined(__aarch64__)
    asm volatile("prfm pldl1keep, [%0]" : : "r"(p));
#else
    __builtin_prefetch(p);
#endif
}

/* A hash of the text's bytes (and the seed) whose low bits serve a table of a power of two: eight
 * bytes at a time, mixed by multiplication, the short names of a netlist in one or two rounds. */
inline uint32_t hashText(std::string_view text, uint64_t seed = 0)
{
    constexpr uint64_t kMul = 0x9FB21C651E98DF25ull;
    uint64_t h = (seed + 1) * 0x9E3779B97F4A7C15ull ^ text.size();
    const char *p = text.data();
    size_t n = text.size();
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * kMul;
        h ^= h >> 29;
    }
    if (n) {
        uint64_t word = 0;
        for (size_t i = 0; i < n; ++i)
            word |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
        h = (h ^ word) * kMul;
        h ^= h >> 29;
    }
    h *= 0xC2B2AE3D27D4EB4Full;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

class RecordIndex {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    /* Room for `records` records without growing: as many slots as they need at three quarters
     * full, not rounded up to a power of two. */
    void reserve(size_t records)
    {
        size_t capacity = records + records / 3 + 1;
        if (capacity < 16)
            capacity = 16;
        if (capacity > slots_.size())
            rehash(capacity);
    }
    size_t size() const { return used_; }

    /* The number of the record equal to the key (`equal(number)` says whether record `number`
     * holds it), or kNone. */
    template <class Equal> uint32_t find(uint32_t hash, Equal equal) const
    {
        if (slots_.empty())
            return kNone;
        for (size_t i = first(hash);; i = next(i)) {
            const Slot &s = slots_[i];
            if (s.record == 0)
                return kNone;
            if (s.hash == hash && equal(s.record - 1))
                return s.record - 1;
        }
    }

    /* Asks the memory for the key's first slot, which a lookup soon will read. */
    void prefetch(uint32_t hash) const
    {
        if (!slots_.empty())
            netconv::prefetch(&slots_[first(hash)]);
    }
    /* The record in the key's first slot when its hash is the key's (a likely match), else kNone. */
    uint32_t peek(uint32_t hash) const
    {
        if (slots_.empty())
            return kNone;
        const Slot &s = slots_[first(hash)];
        return s.record != 0 && s.hash == hash ? s.record - 1 : kNone;
    }

    /* The record equal to the key, else `number` entered for it: returns the record number found
     * or kNone when `number` was entered. */
    template <class Equal> uint32_t findOrAdd(uint32_t hash, uint32_t number, Equal equal)
    {
        if ((used_ + 1) * 4 > slots_.size() * 3)
            rehash(slots_.empty() ? 16 : slots_.size() * 2);
        for (size_t i = first(hash);; i = next(i)) {
            Slot &s = slots_[i];
            if (s.record == 0) {
                s.hash = hash;
                s.record = number + 1;
                ++used_;
                return kNone;
            }
            if (s.hash == hash && equal(s.record - 1))
                return s.record - 1;
        }
    }

    void clear()
    {
        slots_.clear();
        slots_.shrink_to_fit();
        used_ = 0;
    }

private:
    struct Slot {
        uint32_t hash;
        uint32_t record; // number + 1; 0: free
    };
    // A key's first slot: its hash scaled to the table (the high bits choose), so that a table of
    // any size serves.
    size_t first(uint32_t hash) const { return static_cast<size_t>((uint64_t{hash} * slots_.size()) >> 32); }
    size_t next(size_t i) const { return i + 1 == slots_.size() ? 0 : i + 1; }
    void rehash(size_t capacity)
    {
        std::vector<Slot> old(capacity, Slot{0, 0});
        old.swap(slots_);
        // the new slots, which lie anywhere, are asked for some entries ahead of their filling
        constexpr size_t kAhead = 16;
        for (size_t k = 0; k < old.size(); ++k) {
            if (k + kAhead < old.size() && old[k + kAhead].record != 0)
                netconv::prefetch(&slots_[first(old[k + kAhead].hash)]);
            const Slot &s = old[k];
            if (s.record == 0)
                continue;
            size_t i = first(s.hash);
            while (slots_[i].record != 0)
                i = next(i);
            slots_[i] = s;
        }
    }

    std::vector<Slot> slots_;
    size_t used_ = 0;
};

/* Records of a list found by one of their texts (a device by its reference, a net by its name):
 * `Name` is that text field; a null text counts as empty. */
template <class Record, char *Record::*Name> class NamedRecords {
public:
    /* The first record entered with that name, or null. */
    Record *find(std::string_view name, uint32_t hash) const
    {
        const Entry key = entryOf(nullptr, name);
        const uint32_t n = index_.find(hash, [&](uint32_t r) { return same(entries_[r], key, name); });
        return n == RecordIndex::kNone ? nullptr : entries_[n].record;
    }
    Record *find(std::string_view name) const { return find(name, hashText(name)); }
    /* The number of the first record entered with that name (the records are numbered from 0 in the
     * order they were entered), or RecordIndex::kNone; at(number) is that record. */
    uint32_t numberOf(std::string_view name, uint32_t hash) const
    {
        const Entry key = entryOf(nullptr, name);
        return index_.find(hash, [&](uint32_t r) { return same(entries_[r], key, name); });
    }
    Record *at(uint32_t number) const { return entries_[number].record; }
    /* Ask the memory for what a find of the name's hash will read: the slot first, then (once the
     * slot has come) the record's entry there; a reader does so a little before it looks up. */
    void prefetch(uint32_t hash) const { index_.prefetch(hash); }
    void prefetchEntry(uint32_t hash) const
    {
        const uint32_t n = index_.peek(hash);
        if (n != RecordIndex::kNone && n < entries_.size())
            netconv::prefetch(&entries_[n]);
    }
    /* Enters the record unless one of its name is there already; true when entered. */
    bool add(Record *record)
    {
        const std::string_view name = nameOf(record);
        const Entry entry = entryOf(record, name);
        const uint32_t number = static_cast<uint32_t>(entries_.size());
        if (index_.findOrAdd(hashText(name), number, [&](uint32_t r) { return same(entries_[r], entry, name); }) !=
            RecordIndex::kNone)
            return false;
        entries_.push_back(entry);
        return true;
    }
    /* Forgets every record, its memory freed. */
    void clear()
    {
        std::vector<Entry>().swap(entries_);
        index_.clear();
    }

private:
    // A record with the first eight bytes of its name (the rest zero), which tell most names apart,
    // and a name of fewer than eight bytes whole, without reading the record.
    struct Entry {
        Record *record;
        uint64_t head;
    };
    static std::string_view nameOf(const Record *record)
    {
        const char *text = record->*Name;
        return text ? std::string_view(text) : std::string_view();
    }
    static Entry entryOf(Record *record, std::string_view name)
    {
        Entry e{record, 0};
        std::memcpy(&e.head, name.data(), name.size() < 8 ? name.size() : 8);
        return e;
    }
    static bool same(const Entry &e, const Entry &key, std::string_view name)
    {
        if (e.head != key.head)
            return false;
        if (name.size() < 8)
            return true; // both end within their first eight bytes, where they are alike
        // the record's name may be the shorter one: compared up to its end, then its end read
        const char *text = e.record->*Name;
        return std::strncmp(text + 8, name.data() + 8, name.size() - 8) == 0 && text[name.size()] == '\0';
    }
    std::vector<Entry> entries_;
    RecordIndex index_;
};

} // namespace netconv

#endif
