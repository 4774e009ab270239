// BSDL reader: a tokenizer for the VHDL subset that BSDL uses, a statement parser that collects
// the entity's generics, ports, constants and attributes, and the attribute readers that fill the
// device model. Every step is linear in the size of the text.
#include <bevrik/bsdl.h>

#include "iscread.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include <sys/mman.h>

// Under the address sanitizer every block comes from the heap, where the sanitizer watches it.
#if defined(__SANITIZE_ADDRESS__)
#define BEVRIK_HEAP_IS_INSTRUMENTED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Compilers that announce the sanitizer through __has_feature end up here. The test sits in an #if
// of its own because a preprocessor without __has_feature could not evaluate it. With the macro
// set, the mapping code and the kept blocks drop out, and each request goes to operator new.
#define BEVRIK_HEAP_IS_INSTRUMENTED 1
#endif
#endif

namespace bevrik {

#ifndef BEVRIK_HEAP_IS_INSTRUMENTED
namespace {

// It has to stay a power of two: largeMapping and mapAligned round with the mask kHugePage - 1.
constexpr size_t kHugePage = size_t(2) << 20;
// Requests from this size up get a mapping of their own. A block carries no mark of where it came
// from, so allocateBlock and releaseBlock must both compare the byte count with this same limit.
constexpr size_t kLargeBlock = size_t(1) << 20;

// Rounds up to a multiple of 2 MiB: 3 MiB gives 4 MiB, and 2 MiB stays as it is. The release side
// calls it again with the same byte count to find the true length of the mapping.
size_t largeMapping(size_t bytes)
{
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

// An address range of `size` bytes aligned to 2 MiB, mapped and not yet touched; null when the
// system has no room.
char *mapAligned(size_t size)
{
    // mmap promises page alignment and no more, so one huge page extra is asked for: somewhere in
    // the longer range there is an aligned start with `size` bytes after it.
    void *raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    // For example, with raw at 5 MiB and a size of 4 MiB the range runs from 5 to 11 MiB. The
    // aligned start is 6 MiB, the 1 MiB before it is unmapped, and so is the 1 MiB from 10 to 11
    // MiB.
    const uintptr_t at = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (at > start)
        munmap(raw, at - start);
    // The head and tail cut off add up to one huge page. When raw was aligned already, the head is
    // empty and the whole extra 2 MiB goes here.
    if (const size_t after = start + kHugePage - at)
        munmap(reinterpret_cast<void *>(at + size), after);
    return reinterpret_cast<char *>(at);
}

// Large blocks given back while a description is read are kept for the blocks that follow
// (the file's text goes before the pins come, the reader's scratch lists come and go), rather
// than handed back and mapped anew: memory the process has touched costs nothing more, while
// fresh memory costs a clearing, and on virtual machines the host's backing of every page, each
// time. The blocks kept go back to the system when the reading ends. Each thread keeps its own.
struct KeptBlock {
    char *data;
    size_t size; // a multiple of 2 MiB
};
constexpr int kKeptBlocks = 8;
thread_local KeptBlock t_kept[kKeptBlocks];
thread_local int t_keptCount = 0;
// Counts nested ReadScope objects on this thread: parseFile opens one and readDescription another
// inside it. Blocks are kept while the count is above zero.
thread_local int t_readDepth = 0;

void forgetKept(int i)
{
    // The last entry takes the place of the one removed, so the order of the list is not
    // preserved; reuseKept looks through the whole list and does not depend on it. Forgetting an
    // entry leaves its mapping alone, which then belongs to the caller.
    t_kept[i] = t_kept[--t_keptCount];
}

// A kept block for `size` bytes (a multiple of 2 MiB), or null. The smallest that holds it is
// cut to size, unless it is more than twice as large: that one is left for a larger block. When
// none holds it, the largest is moved to a larger range of its own and grows there, its pages
// going with it (the rest of the range is fresh).
char *reuseKept(size_t size)
{
    int best = -1, largest = -1;
    for (int i = 0; i < t_keptCount; ++i) {
        // One pass finds both candidates: the smallest block that is large enough, and the largest
        // of all, which is needed when none is large enough.
        if (t_kept[i].size >= size && (best < 0 || t_kept[i].size < t_kept[best].size))
            best = i;
        if (largest < 0 || t_kept[i].size > t_kept[largest].size)
            largest = i;
    }
    if (best >= 0) {
        // With a request of 2 MiB and 8 MiB as the best fit, 8 / 2 is more than 2, so the answer
        // is null and the caller maps afresh. For a request of 4 MiB the same block is taken and
        // its last 4 MiB are unmapped.
        if (t_kept[best].size / 2 > size)
            return nullptr;
        KeptBlock b = t_kept[best];
        // The entry leaves the list before the block is handed out; otherwise releaseKept would
        // unmap memory that is in use.
        forgetKept(best);
        if (b.size > size)
            munmap(b.data + size, b.size - size);
        return b.data;
    }
    if (largest < 0)
        return nullptr;
    // The aligned range is reserved first because mremap by itself would pick a place without
    // regard to 2 MiB. Reaching this line means that every kept block is smaller than `size`, so
    // the move is a growth.
    char *target = mapAligned(size);
    if (!target)
        return nullptr;
    const KeptBlock b = t_kept[largest];
    // MREMAP_FIXED puts the old pages over the start of the reserved range, replacing the mapping
    // there. No bytes are copied by the program, and the old address is no longer valid
    // afterwards.
    void *moved = mremap(b.data, b.size, size, MREMAP_MAYMOVE | MREMAP_FIXED, target);
    if (moved == MAP_FAILED) {
        munmap(target, size);
        return nullptr;
    }
    // The entry is dropped once the move has worked. On the failure path above it stays in the
    // list with its old address, to be tried again or released later.
    forgetKept(largest);
    madvise(target, size, MADV_HUGEPAGE);
    return target;
}

// Empties the list of this thread from the end. ReadScope calls it when the outermost scope
// closes.
void releaseKept()
{
    while (t_keptCount > 0) {
        munmap(t_kept[t_keptCount - 1].data, t_kept[t_keptCount - 1].size);
        --t_keptCount;
    }
}

} // namespace
#endif

namespace {

// While one lives on a thread, large blocks given back are kept for reuse (see KeptBlock).
struct ReadScope {
#ifndef BEVRIK_HEAP_IS_INSTRUMENTED
    ReadScope() { ++t_readDepth; }
    ~ReadScope()
    {
        // An inner scope that ends leaves the kept blocks alone, so the block that held the file's
        // text in parseFile can still serve until the outer scope goes.
        if (--t_readDepth == 0)
            releaseKept();
    }
    // A copy would lower the depth a second time without having raised it, so copying is ruled
    // out.
    ReadScope(const ReadScope &) = delete;
    ReadScope &operator=(const ReadScope &) = delete;
#endif
};

} // namespace

// Small requests go to operator new, large ones to an aligned mapping, which may be one kept from
// before. A reused block still holds its old bytes, so a caller must not count on zeros. Failure
// is reported by std::bad_alloc on either path.
void *allocateBlock(size_t bytes)
{
#ifndef BEVRIK_HEAP_IS_INSTRUMENTED
    if (bytes >= kLargeBlock) {
        const size_t size = largeMapping(bytes);
        // The rounded size is asked for, not the byte count, because kept blocks are cut and
        // compared in multiples of 2 MiB.
        if (t_readDepth > 0)
            if (char *kept = reuseKept(size))
                return kept;
        char *at = mapAligned(size);
        if (!at)
            throw std::bad_alloc();
        // Huge pages are a request to the system, not a condition: the result is not looked at,
        // and without them the block works on ordinary pages.
        madvise(at, size, MADV_HUGEPAGE); // before the first touch
        return at;
    }
#endif
    return ::operator new(bytes);
}

// `bytes` must be the count given to allocateBlock. It alone decides between munmap and operator
// delete, and it gives the length to unmap. The block may be released on another thread, whose own
// list and depth then apply.
void releaseBlock(void *data, [[maybe_unused]] size_t bytes)
{
#ifndef BEVRIK_HEAP_IS_INSTRUMENTED
    if (bytes >= kLargeBlock) {
        // Outside a reading, or with eight blocks already kept, the block goes back to the system
        // at once.
        if (t_readDepth > 0 && t_keptCount < kKeptBlocks) {
            t_kept[t_keptCount++] = {static_cast<char *>(data), largeMapping(bytes)};
            return;
        }
        munmap(data, largeMapping(bytes));
        return;
    }
#endif
    ::operator delete(data);
}

namespace {

// The file's text and the texts of string attributes.
using Buffer = std::basic_string<char, std::char_traits<char>, BlockAllocator<char>>;

} // namespace

// A refused character as messages name it: printable ones quoted, others by their value
// ("0x1A"), so that a control byte is never shown as an unreadable glyph.
std::string unexpectedCharacter(char c)
{
    // The cast comes first because std::isprint is undefined for negative values, which a plain
    // char of 0x80 and above may have. The test against 0x80 keeps the locale from calling such a
    // byte printable.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80 && std::isprint(u))
        return std::string("unexpected character '") + c + "'";
    // "0x" with two hexadecimal digits and the closing zero takes five bytes of the eight.
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", u);
    return std::string("unexpected character ") + buf;
}

// Older DOS tools end a text file with the end-of-file byte 0x1A, often followed by CR LF or
// padding. Such a byte ends the text when nothing but blanks, further 0x1A and NUL bytes follow it;
// anywhere else it is an ordinary refused character.
bool isDosEndOfFile(std::string_view src, size_t i)
{
    if (src[i] != '\x1a')
        return false;
    // A text that ends in ";", 0x1A, CR, LF is taken as finished at the 0x1A. A single letter
    // after it makes the byte an ordinary fault, since real text would otherwise be dropped
    // without a word.
    for (size_t k = i + 1; k < src.size(); ++k) {
        const char c = src[k];
        if (c != '\x1a' && c != '\0' && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\v')
            return false;
    }
    return true;
}

namespace {

// Character classes of the reader, for ASCII only: a description is read the same way whatever
// locale the program runs in, and a byte of 0x80 and above is in no class.
enum CharClass : unsigned char {
    kBlank = 0x01,  // ' ', '\t', '\n', '\v', '\f', '\r'
    kLetter = 0x02, // A-Z a-z
    kDigit = 0x04,  // 0-9
    kUnder = 0x08,  // '_'
    kFilePunct = 0x10,   // what the file's tokenizer takes as punctuation: ( ) ; : , & * [ ] . '
    kStringPunct = 0x20, // what a string attribute's tokenizer takes as punctuation: ( ) , : [ ] * ;
};

// One byte of class bits for each of the 256 byte values, worked out by the compiler. A character
// may be in several classes: ':' has both punctuation bits, '&' has the file's alone, since a
// string attribute gives it no meaning.
struct CharTable {
    unsigned char cls[256] = {};
    char upper[256] = {};
    constexpr CharTable()
    {
        // Bytes outside a-z map to themselves, those from 0x80 up included, so folding changes
        // neither the length of a name nor its other characters.
        for (int c = 0; c < 256; ++c)
            upper[c] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'})
            cls[c] |= kBlank;
        for (int c = 'A'; c <= 'Z'; ++c)
            cls[c] |= kLetter;
        for (int c = 'a'; c <= 'z'; ++c)
            cls[c] |= kLetter;
        for (int c = '0'; c <= '9'; ++c)
            cls[c] |= kDigit;
        cls[static_cast<unsigned char>('_')] |= kUnder;
        for (char c : std::string_view("();:,&*[].'"))
            cls[static_cast<unsigned char>(c)] |= kFilePunct;
        for (char c : std::string_view("(),:[]*;"))
            cls[static_cast<unsigned char>(c)] |= kStringPunct;
    }
};

constexpr CharTable kChars;

// Tests several classes in one lookup: the result is true when the character is in at least one of
// the classes whose bits are given. The cast keeps a negative char from indexing before the table.
inline bool is(char c, unsigned classes)
{
    return (kChars.cls[static_cast<unsigned char>(c)] & classes) != 0;
}

inline char upperChar(char c)
{
    return kChars.upper[static_cast<unsigned char>(c)];
}

inline bool isBlank(char c)
{
    return is(c, kBlank);
}

inline bool isDigit(char c)
{
    return is(c, kDigit);
}

// Holds for the file's own identifiers, which must start with a letter. Words inside string
// attributes start with any identifier character, so a pin named "12" is a word there.
inline bool isIdentStart(char c)
{
    return is(c, kLetter);
}

inline bool isIdentChar(char c)
{
    return is(c, kLetter | kDigit | kUnder);
}

} // namespace

// Keys of the maps in this reader are made with this function (generics, constants, ports,
// attribute names), so a lookup has to fold its name the same way first.
std::string upper(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = upperChar(c);
    return out;
}

// The equality that belongs to foldedHash: both fold through upperChar, so names that are equal
// here also get equal hashes, which the tables rely on.
bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upperChar(a[i]) != upperChar(b[i]))
            return false;
    return true;
}

namespace {

// A hash of a name that does not regard case.
uint64_t foldedHash(std::string_view name)
{
    // Each character is folded before it is mixed in, so "tdi" and "TDI" give the same value. An
    // empty name is allowed and hashes to a fixed value.
    uint64_t h = 14695981039346656037ull;
    for (char c : name) {
        h ^= static_cast<unsigned char>(upperChar(c));
        h *= 1099511628211ull;
    }
    // The closing steps spread the bits over the whole word. The tables use the upper half of the
    // hash both as the start of the search and as the stored check, so that half has to depend on
    // the whole name.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    return h ^ (h >> 33);
}

// Open hash tables of numbers by names that do not regard case. A slot holds the upper half of the
// name's hash, which also gives the slot where the search starts, and the number plus one (0: an
// empty slot); the names stay with the user, who gives them by number (`nameOf`), and are only
// compared where the hashes agree. The size is a power of two, and a table is never full.
constexpr uint64_t kHashHalf = 0xffffffff00000000ull;

// The slot of a name: the one that holds it, or else the empty one where it goes.
template <class Slots, class NameOf>
size_t foldedSlot(const Slots &slots, std::string_view name, uint64_t hash, const NameOf &nameOf)
{
    // Works as a remainder because the size is a power of two. The table must have at least one
    // slot: for a size of 0 the mask would be all ones and the first access would lie outside.
    const size_t mask = slots.size() - 1;
    // The search goes on by one slot and wraps at the end. It stops at the name or at an empty
    // slot, which is why the table must keep a free one. Entries are not removed, so an empty slot
    // proves that the name is absent.
    for (size_t i = (hash >> 32) & mask;; i = (i + 1) & mask) {
        const uint64_t slot = slots[i];
        // The halves of the hashes are compared first; names are fetched and compared when those
        // agree. Equal halves do not prove equal names, so the comparison can't be left out.
        if (slot == 0 || ((slot & kHashHalf) == (hash & kHashHalf) &&
                          equalNoCase(nameOf(static_cast<int>((slot & ~kHashHalf) - 1)), name)))
            return i;
    }
}

// With 0x12345678 as the upper half of the hash and number 5 the entry is 0x1234567800000006.
// Adding one keeps number 0 apart from an empty slot even when the upper half happens to be zero.
uint64_t foldedEntry(uint64_t hash, int number)
{
    return (hash & kHashHalf) | (static_cast<uint64_t>(number) + 1);
}

// Undoes foldedEntry for a slot that is in use; an empty slot would give -1.
int foldedNumber(uint64_t entry)
{
    return static_cast<int>((entry & ~kHashHalf) - 1);
}

// A growing table: the pin names of a pin map, hundreds of thousands of them in a large one,
// where a map of strings would take a node and a copy of each name.
class FoldedIndex {
public:
    void reserve(size_t count)
    {
        // Room for twice the count keeps the table at most half full: 1000 names ask for 2000
        // slots and get 2048. A count of 0 leaves an empty table, which the first insert enlarges.
        if (2 * count > slots_.size())
            rehash(std::bit_ceil(2 * count));
    }
    // The number stored under `name`; or -1, after `number` is stored under it.
    template <class NameOf>
    int insert(std::string_view name, int number, const NameOf &nameOf)
    {
        // Grows before the search, so foldedSlot has a table with a free slot even on the first
        // call. From 64 slots the 33rd name brings 128, since 2 * 33 is more than 64.
        if (2 * (count_ + 1) > slots_.size())
            rehash(std::max<size_t>(64, 2 * slots_.size()));
        const uint64_t hash = foldedHash(name);
        const size_t slot = foldedSlot(slots_, name, hash, nameOf);
        // The number stored first stays; the new one is dropped. Callers read that result as "seen
        // before", and -1 as "new".
        if (slots_[slot] != 0)
            return foldedNumber(slots_[slot]);
        slots_[slot] = foldedEntry(hash, number);
        ++count_;
        return -1;
    }

private:
    void rehash(size_t size)
    {
        // The new, empty slots are built first and then swapped in, so `old` holds the former
        // entries and frees them at the end of the function.
        std::vector<uint64_t, BlockAllocator<uint64_t>> old(size, 0);
        old.swap(slots_);
        const size_t mask = size - 1;
        for (uint64_t entry : old)
            if (entry != 0) {
                // The stored upper half is all that is needed to find the new place, so growing
                // calls for neither the names nor their hashes. The entries are known to differ,
                // so a free slot is enough and no name is compared.
                size_t i = (entry >> 32) & mask;
                while (slots_[i] != 0)
                    i = (i + 1) & mask;
                slots_[i] = entry;
            }
    }

    std::vector<uint64_t, BlockAllocator<uint64_t>> slots_;
    size_t count_ = 0;
};


// ---------------------------------------------------------------------------------------------
// Text of a string expression: the concatenated contents and the line each part came from.

struct Text {
    Buffer s;
    std::vector<std::pair<size_t, int>, BlockAllocator<std::pair<size_t, int>>> starts; // (offset, line), ascending
    int firstLine = 0;

    void append(std::string_view part, int line)
    {
        if (starts.empty())
            firstLine = line;
        starts.emplace_back(s.size(), line);
        s += part;
    }
    // For single questions. It starts from part 0 and forgets the part found, so repeated calls
    // over a long text are better served by the form with a cursor.
    int lineAt(size_t pos) const
    {
        size_t part = 0;
        return lineAt(pos, part);
    }
    // The same, for callers that ask in text order: `part` is the part found by the call before,
    // which is tried first, then the next few, before a search; it is left at the part found.
    int lineAt(size_t pos, size_t &part) const
    {
        if (starts.empty())
            return firstLine;
        size_t k = part;
        if (k < starts.size() && starts[k].first <= pos) {
            // Steps over at most seven parts from the remembered one. A position further on, or
            // one before the remembered part, falls through to the binary search, so the cursor
            // affects the speed and not the answer.
            for (const size_t stop = std::min(starts.size(), k + 8); k + 1 < stop && starts[k + 1].first <= pos;)
                ++k;
            if (k + 1 == starts.size() || starts[k + 1].first > pos) {
                part = k;
                return starts[k].second;
            }
        }
        auto it = std::upper_bound(starts.begin(), starts.end(), std::make_pair(pos, INT32_MAX));
        if (it == starts.begin())
            return starts.front().second;
        part = static_cast<size_t>(std::prev(it) - starts.begin());
        return starts[part].second;
    }
};

// ---------------------------------------------------------------------------------------------
// File tokens.

enum class Tk { Ident, Number, String, Punct, End };

// A token views the file's text; only a string that holds "" (one quote) keeps its value in
// `unquoted`, which `text` then views. Tokens live in the parser's small ring and are not copied.
struct Token {
    Tk kind = Tk::End;
    std::string_view text; // identifiers as written, strings without quotes, punctuation
    int line = 0;
    // Since `text` may point into this string, a copied token would still view the buffer of the
    // token it came from. For the same reason the slot must not be refilled while its text is in
    // use.
    std::string unquoted;
};

// The messages of one read. An error of one kind (its text, or the text without the place it names,
// such as the cell) is reported in full kRepeatedErrors times; further ones are only counted, and
// finish() adds one line with the count after the last one reported: one bad declaration can
// otherwise bring an error per boundary cell.
class Context {
public:
    static constexpr int kRepeatedErrors = 10;
    explicit Context(Device &d) : device(d) {}
    // Without a kind of its own the message is its own kind, so only messages with exactly the
    // same text are counted together. A message that names a cell or a position should pass a kind
    // without it to be grouped.
    void error(int line, std::string text) { error(line, text, text); }
    void error(int line, std::string text, const std::string &kind)
    {
        Repeat &repeat = repeats_[kind];
        // The first ten go out, and from the eleventh on only the count rises. The line stays at
        // that of the tenth, where finish() places the line with the count. After 25 equal errors
        // it says "15 more times".
        if (++repeat.count <= kRepeatedErrors) {
            repeat.line = line;
            device.messages.push_back({line, true, std::move(text)});
        }
    }
    void warning(int line, std::string text) { device.messages.push_back({line, false, std::move(text)}); }
    // An error of the file's tokenizer. The tokenizer runs along with the parser; its messages are
    // kept apart and come first, as they did when the whole file was tokenized before parsing.
    void lexError(int line, std::string text)
    {
        // Shares the counters with the parser's errors, but the messages go to a list of their
        // own.
        Repeat &repeat = repeats_[text];
        if (++repeat.count <= kRepeatedErrors) {
            repeat.line = line;
            lexMessages_.push_back({line, true, std::move(text)});
        }
    }
    // To be called once, after the parser and the builder are done and before the messages are
    // sorted: tokenizer messages are put in front, then the count lines are added at the end.
    void finish()
    {
        device.messages.insert(device.messages.begin(), std::make_move_iterator(lexMessages_.begin()),
                               std::make_move_iterator(lexMessages_.end()));
        lexMessages_.clear();
        for (const auto &[kind, repeat] : repeats_)
            if (repeat.count > kRepeatedErrors)
                device.messages.push_back({repeat.line, true,
                                           "the same error " + std::to_string(repeat.count - kRepeatedErrors) +
                                               " more times: " + kind});
        repeats_.clear();
    }
    Device &device;

private:
    struct Repeat {
        int count = 0;
        int line = 0; // of the last one reported in full
    };
    std::map<std::string, Repeat> repeats_; // ordered, so that the count lines come in one order
    std::vector<Message> lexMessages_;
};

// Reads the file's tokens one at a time, so that no token outlives the parser's look at it.
class Lexer {
public:
    // A UTF-8 byte-order mark that an editor put before the text is passed over.
    Lexer(std::string_view src, Context &ctx) : src_(src), ctx_(ctx)
    {
        // The mark takes three bytes; none of them belongs to a token, so they would otherwise be
        // reported as refused characters.
        if (src_.starts_with("\xEF\xBB\xBF"))
            i_ = 3;
    }

    // Fills `out` with the next token; at the end of the text an End token, again on every call.
    void next(Token &out)
    {
        const std::string_view src = src_;
        const size_t n = src.size();
        size_t i = i_;
        // Each round passes over a blank, a comment or a refused character, or returns a token. i_
        // is stored where a token is set or the end is reached, so the member does not change
        // while blanks are skipped.
        while (i < n) {
            const char c = src[i];
            if (c == '\n') {
                ++line_;
                ++i;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++i;
                continue;
            }
            // The comment is skipped up to its line feed but not past it, so that the next round
            // counts the line. A single '-' is no comment and comes out below as a refused
            // character.
            if (c == '-' && i + 1 < n && src[i + 1] == '-') {
                while (i < n && src[i] != '\n')
                    ++i;
                continue;
            }
            // Set once a possible token is reached, so a token carries the line of its first
            // character.
            out.line = line_;
            if (isIdentStart(c)) {
                size_t j = i;
                while (j < n && isIdentChar(src[j]))
                    ++j;
                set(out, Tk::Ident, i, j);
                return;
            }
            if (isDigit(c)) {
                size_t j = i;
                while (j < n && (isDigit(src[j]) || src[j] == '.' || src[j] == '_'))
                    ++j;
                // The exponent is taken when a digit follows: "20.0e6" is one number, while
                // "8else" gives the number "8" and the word "else". Without the look ahead, the
                // 'e' of a following word would be swallowed.
                if (j < n && (src[j] == 'e' || src[j] == 'E')) {
                    size_t k = j + 1;
                    if (k < n && (src[k] == '+' || src[k] == '-'))
                        ++k;
                    if (k < n && isDigit(src[k])) {
                        while (k < n && isDigit(src[k]))
                            ++k;
                        j = k;
                    }
                }
                set(out, Tk::Number, i, j);
                return;
            }
            if (c == '"') {
                // On failure i has been moved to the end of the line, and the loop goes on from
                // there, so an open quote costs one error and the rest of its line.
                if (readString(out, i))
                    return;
                continue;
            }
            // Tested before single punctuation; otherwise ":=" would come out as ':' followed by a
            // refused '='.
            if (c == ':' && i + 1 < n && src[i + 1] == '=') {
                set(out, Tk::Punct, i, i + 2);
                return;
            }
            if (is(c, kFilePunct)) {
                set(out, Tk::Punct, i, i + 1);
                return;
            }
            // Jumping to n makes this the end of the text for later calls too, since i_ is stored
            // below.
            if (isDosEndOfFile(src, i)) {
                i = n;
                break;
            }
            // The character is reported and passed over without producing a token, so the parser
            // does not see it and goes on with its neighbours.
            ctx_.lexError(line_, unexpectedCharacter(c));
            ++i;
        }
        i_ = i;
        out.kind = Tk::End;
        out.text = std::string_view();
        out.line = line_;
    }

    // The characters and the number of the strings that follow the text read so far as further
    // parts of one concatenation (& "..." & "..."), so that the whole can be given its room at once.
    // Only counts: the tokens are read, and their faults reported, as they come.
    std::pair<size_t, size_t> concatenation() const
    {
        // Works on a copy of the position and changes nothing in the lexer. It relies on the
        // current string token having been read already, so that i_ stands behind its closing
        // quote.
        const std::string_view src = src_;
        const size_t n = src.size();
        size_t i = i_, length = 0, parts = 0;
        auto skipBlanks = [&] {
            for (;;) {
                while (i < n && (src[i] == ' ' || src[i] == '\t' || src[i] == '\r' || src[i] == '\n' ||
                                 src[i] == '\f' || src[i] == '\v'))
                    ++i;
                if (i + 1 < n && src[i] == '-' && src[i + 1] == '-') {
                    while (i < n && src[i] != '\n')
                        ++i;
                    continue;
                }
                return;
            }
        };
        for (;;) {
            skipBlanks();
            if (i >= n || src[i] != '&')
                break;
            ++i;
            skipBlanks();
            if (i >= n || src[i] != '"')
                break;
            size_t j = i + 1;
            // A doubled quote ends the count early: the next character is then '"' and not '&'.
            // The sum is used to reserve room, so a count that is too small costs a later growth
            // and nothing else.
            while (j < n && src[j] != '"' && src[j] != '\n')
                ++j;
            if (j >= n || src[j] != '"')
                break;
            length += j - i - 1;
            ++parts;
            i = j + 1;
        }
        return {length, parts};
    }

private:
    // Besides filling the token it moves the lexer past it, so a caller must return right after
    // it. The text is a view of the source, not a copy.
    void set(Token &out, Tk kind, size_t from, size_t to)
    {
        out.kind = kind;
        out.text = src_.substr(from, to - from);
        i_ = to;
    }

    // A string from its opening quote at i; false (with an error, i past what was read) when it is
    // not closed on its line.
    bool readString(Token &out, size_t &i)
    {
        const std::string_view src = src_;
        const size_t n = src.size();
        // Looks for the closing quote on the same line. The value is copied to `unquoted` when a
        // doubled quote was met; otherwise the token views the source directly, which spares a
        // copy for nearly every string of a long attribute.
        size_t j = i + 1;
        bool doubled = false;
        while (j < n && src[j] != '\n') {
            if (src[j] == '"') {
                if (j + 1 < n && src[j + 1] == '"') { // "" stands for one quote
                    doubled = true;
                    j += 2;
                    continue;
                }
                out.kind = Tk::String;
                if (!doubled) {
                    out.text = src.substr(i + 1, j - i - 1);
                } else {
                    out.unquoted.clear();
                    // On a quote the first of the two is kept and the second is skipped: the
                    // characters a""b become a"b. The loop can rely on pairs, because the scan
                    // above stops at the first quote that stands alone.
                    for (size_t k = i + 1; k < j; ++k) {
                        out.unquoted += src[k];
                        if (src[k] == '"')
                            ++k;
                    }
                    out.text = out.unquoted;
                }
                i_ = j + 1;
                return true;
            }
            ++j;
        }
        ctx_.lexError(line_, "string not closed on its line");
        // i is left on the line feed, or at the end of the text, so next() still counts the line.
        i = j;
        return false;
    }

    std::string_view src_;
    Context &ctx_;
    size_t i_ = 0;
    int line_ = 1;
};

// ---------------------------------------------------------------------------------------------
// Statement parser.

struct Value {
    // `kind` tells which of the fields below holds the value; the others keep their defaults. A
    // Tuple holds further values and so may be nested, as in (10.0e6, BOTH), which has a Real and
    // an Ident.
    enum Kind { None, Str, Int, Real, Bool, Ident, Tuple } kind = None;
    Text text;      // Str
    long long integer = 0;
    double real = 0;
    bool boolean = false;
    std::string ident;
    std::vector<Value> items; // Tuple
    int line = 0;
};

// One "attribute NAME of targets : class is value;" statement. Builder reads these after the whole
// file has been parsed, so the order of the statements in the file does not matter to it.
struct Attribute {
    std::string name; // upper case
    std::vector<std::string> targets;
    std::string targetClass; // ENTITY, SIGNAL ...
    Value value;
    int line = 0;
};

// Recursive descent over the lexer with one token of look-ahead. The attributes and constants are
// kept as they are written and judged later by Builder; entity name, generics, ports and used
// packages go straight into the device.
class Parser {
public:
    Parser(std::string_view text, Context &ctx) : lexer_(text, ctx), ctx_(ctx) {}

    void run();
    // Whether the text held an entity: without one it is no BSDL description at all.
    bool sawEntity() const { return sawEntity_; }
    // Reads the tokens that the parse left, so that the tokenizer reports every fault of the file.
    void drain();

    std::vector<Attribute> attributes;
    std::unordered_map<std::string, Text> constants; // upper-case name

private:
    // The current token. A token stays valid until kRing further tokens have been read.
    const Token &peek()
    {
        // p_ and read_ count tokens from the start and are reduced to a slot by the remainder.
        // When they are equal the current token has not been read yet. The 17th token goes into
        // the slot of the first, so a reference must not be held longer than that.
        Token &tok = ring_[p_ % kRing];
        if (p_ == read_) {
            lexer_.next(tok);
            ++read_;
        }
        return tok;
    }
    const Token &next()
    {
        // At the end of the text p_ stays put, so calling next() again is harmless and returns the
        // same End token. The loops of this parser test atEnd() or the kind of token to stop.
        const Token &tok = peek();
        if (tok.kind != Tk::End)
            ++p_;
        return tok;
    }
    bool atEnd() { return peek().kind == Tk::End; }
    bool isWord(const Token &tok, std::string_view word) const
    {
        return tok.kind == Tk::Ident && equalNoCase(tok.text, word);
    }
    bool isPunct(const Token &tok, std::string_view p) const { return tok.kind == Tk::Punct && tok.text == p; }
    bool expectPunct(std::string_view p);
    bool expectWord(std::string_view w);
    std::string expectIdent(const char *what);
    void skipStatement();

    void parseEntity();
    void parseGeneric();
    void parsePort();
    void parseUse();
    void parseAttribute();
    void parseConstant();
    bool parseValue(Value &v);
    bool parseStringExpr(Text &text);

    static constexpr size_t kRing = 16;
    Lexer lexer_;
    std::array<Token, kRing> ring_;
    size_t p_ = 0;    // tokens consumed
    size_t read_ = 0; // tokens read (p_ or p_ + 1)
    Context &ctx_;
    // While it is set, the expect methods stay silent, so one fault gives one message and not a
    // chain of them. The statement loops clear it before each statement.
    bool failed_ = false; // a syntax error was reported in the current statement
    bool sawEntity_ = false;
};

// Takes the token if it matches. Otherwise the token stays in place, so that the caller can return
// and the statement can be skipped from there.
bool Parser::expectPunct(std::string_view p)
{
    if (isPunct(peek(), p)) {
        next();
        return true;
    }
    if (!failed_)
        ctx_.error(peek().line, "'" + std::string(p) + "' expected" +
                                    (peek().kind == Tk::End ? std::string(" before the end of the file")
                                                            : " before '" + std::string(peek().text) + "'"));
    failed_ = true;
    return false;
}

bool Parser::expectWord(std::string_view w)
{
    if (isWord(peek(), w)) {
        next();
        return true;
    }
    if (!failed_)
        ctx_.error(peek().line, "'" + std::string(w) + "' expected" +
                                    (peek().kind == Tk::End ? std::string(" before the end of the file")
                                                            : " before '" + std::string(peek().text) + "'"));
    failed_ = true;
    return false;
}

// Returns the word as written; callers that need it folded call upper() themselves. An empty
// result goes with failed_ being set, which is what callers test, some of them after a further
// expect that then stays silent.
std::string Parser::expectIdent(const char *what)
{
    if (peek().kind == Tk::Ident)
        return std::string(next().text);
    if (!failed_)
        ctx_.error(peek().line, std::string(what) + " expected" +
                                    (peek().kind == Tk::End ? std::string(" before the end of the file")
                                                            : " before '" + std::string(peek().text) + "'"));
    failed_ = true;
    return std::string();
}

// Looks for the ';' that ends the statement; one inside parentheses opened on the way does not
// count. The skip may begin inside a parenthesis, whose ')' has no counted partner: the depth then
// stays 0 instead of going below, so a later ';' can still end the skip.
void Parser::skipStatement()
{
    int depth = 0;
    while (!atEnd()) {
        const Token &tok = next();
        if (isPunct(tok, "("))
            ++depth;
        else if (isPunct(tok, ")"))
            depth = depth > 0 ? depth - 1 : 0;
        else if (isPunct(tok, ";") && depth == 0)
            return;
    }
}

// Handles what stands outside the entity: library and use clauses, then the entity itself.
// Anything else ends the parse with an error at its first token, because in a file of another kind
// every further token would bring one more.
void Parser::run()
{
    bool &sawEntity = sawEntity_;
    while (!atEnd()) {
        failed_ = false;
        const Token &tok = peek();
        if (isWord(tok, "entity")) {
            if (sawEntity) {
                ctx_.error(tok.line, "a second entity is not supported");
                return;
            }
            sawEntity = true;
            parseEntity();
            continue;
        }
        if (isWord(tok, "use")) {
            parseUse();
            continue;
        }
        if (isWord(tok, "library")) {
            skipStatement();
            continue;
        }
        ctx_.error(tok.line, "'entity' expected before '" + std::string(tok.text) + "'");
        return;
    }
}

// Leaves the tokens unused; what counts is that the lexer passes over the rest of the text. It
// must run while the text still exists.
void Parser::drain()
{
    while (!atEnd())
        next();
}

void Parser::parseEntity()
{
    next(); // entity
    std::string name = expectIdent("entity name");
    if (failed_)
        return;
    // Stored before "is" is checked, so the device has its name even if the rest of the header is
    // faulty.
    ctx_.device.entity = name;
    if (!expectWord("is"))
        return;
    while (!atEnd()) {
        failed_ = false;
        const Token &tok = peek();
        if (isWord(tok, "end")) {
            const int line = tok.line;
            next();
            // Both "end NAME;" and "end entity NAME;" are accepted, and the name may be missing.
            if (isWord(peek(), "entity"))
                next();
            if (peek().kind == Tk::Ident) {
                // A wrong closing name is reported, but the entity is closed all the same; its
                // statements have been collected by then.
                if (!equalNoCase(peek().text, name))
                    ctx_.error(peek().line, "'end " + std::string(peek().text) + "' does not close entity '" + name + "'");
                next();
            }
            if (!isPunct(peek(), ";"))
                ctx_.error(line, "';' expected after 'end'");
            else
                next();
            return;
        }
        if (isWord(tok, "generic"))
            parseGeneric();
        else if (isWord(tok, "port"))
            parsePort();
        else if (isWord(tok, "use"))
            parseUse();
        else if (isWord(tok, "attribute"))
            parseAttribute();
        else if (isWord(tok, "constant"))
            parseConstant();
        else {
            ctx_.error(tok.line, "statement expected before '" + std::string(tok.text) + "'");
            next();
            skipStatement();
            continue;
        }
        if (failed_)
            skipStatement();
    }
    // Reached when the text runs out before an "end". What was collected stays, so the attributes
    // are still checked.
    ctx_.error(peek().line, "'end " + name + ";' missing at the end of the file");
}

void Parser::parseGeneric()
{
    next();
    if (!expectPunct("("))
        return;
    while (!atEnd() && !failed_) {
        const int line = peek().line;
        std::string name = expectIdent("generic name");
        if (!expectPunct(":"))
            return;
        expectIdent("generic type");
        // Stays empty for a generic without a default, which is stored too. Strings, numbers and
        // words are all kept as text.
        std::string value;
        if (isPunct(peek(), ":=")) {
            next();
            if (peek().kind == Tk::String || peek().kind == Tk::Number || peek().kind == Tk::Ident)
                value = next().text;
            else {
                ctx_.error(line, "value of generic '" + name + "' expected");
                failed_ = true;
                return;
            }
        }
        // The name is folded since Builder looks the generic up by an upper-case key. A generic
        // given twice keeps the later value.
        if (!failed_)
            ctx_.device.generics[upper(name)] = value;
        if (isPunct(peek(), ";")) {
            next();
            continue;
        }
        break;
    }
    if (!expectPunct(")"))
        return;
    expectPunct(";");
}

void Parser::parsePort()
{
    next();
    if (!expectPunct("("))
        return;
    Device &d = ctx_.device;
    while (!atEnd() && !failed_) {
        // One declaration may name several ports, as in "A, B : in bit". The names wait here with
        // their lines until mode and type are known, and a declaration that fails adds none of
        // them.
        std::vector<std::pair<std::string, int>> names;
        do {
            const int line = peek().line;
            std::string n = expectIdent("port name");
            if (failed_)
                return;
            names.emplace_back(n, line);
        } while (isPunct(peek(), ",") && (next(), true));
        if (!expectPunct(":"))
            return;
        // The reference is kept for the error below, where the mode is named as written. Few
        // enough tokens are read in between for its slot in the ring not to be reused.
        const Token &modeTok = peek();
        std::string mode = upper(expectIdent("port mode"));
        if (failed_)
            return;
        PortMode pm = PortMode::None;
        if (mode == "IN")
            pm = PortMode::In;
        else if (mode == "OUT")
            pm = PortMode::Out;
        else if (mode == "INOUT")
            pm = PortMode::InOut;
        else if (mode == "BUFFER")
            pm = PortMode::Buffer;
        else if (mode == "LINKAGE")
            pm = PortMode::Linkage;
        else {
            ctx_.error(modeTok.line, "unknown port mode '" + std::string(modeTok.text) + "'");
            failed_ = true;
            return;
        }
        const Token &typeTok = peek();
        std::string type = upper(expectIdent("port type"));
        if (failed_)
            return;
        // Built once as a pattern for the names of the declaration. For a plain bit the vector
        // flag and the range keep their defaults.
        Port port;
        port.mode = pm;
        if (type == "BIT_VECTOR") {
            port.vector = true;
            if (!expectPunct("("))
                return;
            if (peek().kind != Tk::Number) {
                ctx_.error(peek().line, "range of bit_vector expected");
                failed_ = true;
                return;
            }
            port.first = std::atoi(std::string(next().text).c_str());
            std::string dir = upper(expectIdent("'to' or 'downto'"));
            if (failed_)
                return;
            if (dir != "TO" && dir != "DOWNTO") {
                ctx_.error(typeTok.line, "'to' or 'downto' expected in the range");
                failed_ = true;
                return;
            }
            if (peek().kind != Tk::Number) {
                ctx_.error(peek().line, "range of bit_vector expected");
                failed_ = true;
                return;
            }
            port.last = std::atoi(std::string(next().text).c_str());
            // "0 to 7" and "7 downto 0" both pass, and so does "3 to 3" with one element. "7 to 0"
            // is refused, so from here on the order of first and last tells the direction, and the
            // word itself is not stored.
            if ((dir == "TO" && port.first > port.last) || (dir == "DOWNTO" && port.first < port.last)) {
                ctx_.error(typeTok.line, "empty range in bit_vector");
                failed_ = true;
                return;
            }
            if (port.width() > 100000) {
                ctx_.error(typeTok.line, "bit_vector range too large");
                failed_ = true;
                return;
            }
            if (!expectPunct(")"))
                return;
        } else if (type != "BIT") {
            ctx_.error(typeTok.line, "port type '" + std::string(typeTok.text) + "' not supported");
            failed_ = true;
            return;
        }
        for (auto &[n, line] : names) {
            // The first declaration stays and the repeated name is left out, while the other names
            // of the same declaration are still added.
            if (d.findPort(n) >= 0) {
                ctx_.error(line, "port '" + n + "' declared twice");
                continue;
            }
            Port copy = port;
            copy.name = n;
            copy.line = line;
            // The index is kept up to date port by port, because the check for double names asks
            // it during the parse. The number is taken before the push, when the size equals the
            // position of the new port.
            d.portIndex.emplace(upper(n), static_cast<int>(d.ports.size()));
            d.ports.push_back(copy);
        }
        if (isPunct(peek(), ";")) {
            next();
            continue;
        }
        break;
    }
    if (!expectPunct(")"))
        return;
    expectPunct(";");
}

void Parser::parseUse()
{
    next();
    std::string name = expectIdent("package name");
    if (failed_) {
        skipStatement();
        return;
    }
    // Passes over the rest of a dotted name without storing it: "STD_1149_1_2001.all" is
    // remembered as STD_1149_1_2001. reportUnsupported compares the stored name with the packages
    // it knows.
    while (isPunct(peek(), ".")) {
        next();
        if (peek().kind == Tk::Ident)
            next();
    }
    if (!expectPunct(";")) {
        skipStatement();
        return;
    }
    ctx_.device.uses.push_back(upper(name));
}

bool Parser::parseStringExpr(Text &text)
{
    if (peek().kind != Tk::String) {
        ctx_.error(peek().line, "string expected");
        failed_ = true;
        return false;
    }
    // Has to be asked while the first string is the current token: the lexer then stands right
    // behind it and can count the parts that follow. Large pin maps and boundary registers are
    // built from thousands of parts, which would otherwise make the text grow again and again.
    const auto [length, parts] = lexer_.concatenation();
    text.s.reserve(text.s.size() + peek().text.size() + length);
    text.starts.reserve(text.starts.size() + 1 + parts);
    for (;;) {
        const Token &s = next();
        // The contents are copied into the Text, so the result does not depend on the ring or on
        // the file's text, which is given up after the parse.
        text.append(s.text, s.line);
        if (!isPunct(peek(), "&"))
            return true;
        next();
        if (peek().kind != Tk::String) {
            ctx_.error(peek().line, "string expected after '&'");
            failed_ = true;
            return false;
        }
    }
}

// Reads one value and calls itself for the items of a tuple. It returns false with failed_ set and
// a message given, so the callers just return.
bool Parser::parseValue(Value &v)
{
    const Token &tok = peek();
    v.line = tok.line;
    if (tok.kind == Tk::String) {
        v.kind = Value::Str;
        return parseStringExpr(v.text);
    }
    if (tok.kind == Tk::Number) {
        std::string num(next().text);
        // VHDL allows underscores between digits for reading ease; the conversion functions do
        // not, so "10_000" becomes "10000" first.
        num.erase(std::remove(num.begin(), num.end(), '_'), num.end());
        // An exponent is enough to make the number a Real: "1E1" is not an Int, and an attribute
        // that insists on an Int, such as INSTRUCTION_LENGTH, refuses it.
        if (num.find_first_of(".eE") != std::string::npos) {
            v.kind = Value::Real;
            v.real = std::strtod(num.c_str(), nullptr);
        } else {
            v.kind = Value::Int;
            // strtoll reports an overflow through errno but does not clear it on success, so an
            // old value would otherwise be mistaken for one.
            errno = 0;
            v.integer = std::strtoll(num.c_str(), nullptr, 10);
            if (errno == ERANGE) {
                ctx_.error(tok.line, "number too large");
                failed_ = true;
                return false;
            }
        }
        return true;
    }
    if (tok.kind == Tk::Ident) {
        if (isWord(tok, "true") || isWord(tok, "false")) {
            v.kind = Value::Bool;
            v.boolean = isWord(tok, "true");
        } else {
            v.kind = Value::Ident;
            v.ident = tok.text;
        }
        next();
        return true;
    }
    if (isPunct(tok, "(")) {
        next();
        v.kind = Value::Tuple;
        // At least one item is needed: in "()" the inner call meets ')' and reports that a value
        // is expected.
        for (;;) {
            Value item;
            if (!parseValue(item))
                return false;
            v.items.push_back(std::move(item));
            if (isPunct(peek(), ",")) {
                next();
                continue;
            }
            break;
        }
        return expectPunct(")");
    }
    ctx_.error(tok.line, "value expected before '" + std::string(tok.text) + "'");
    failed_ = true;
    return false;
}

// The attribute is added in the last line, after its ';' has been found, so a statement with a
// fault in it leaves nothing behind.
void Parser::parseAttribute()
{
    const int line = next().line; // attribute
    Attribute a;
    a.line = line;
    a.name = upper(expectIdent("attribute name"));
    if (failed_)
        return;
    // The type is not recorded, since values are judged by their own form. Leaving here keeps
    // declarations out of the list that reportUnsupported goes through.
    if (isPunct(peek(), ":")) { // a declaration of a user attribute: attribute NAME : TYPE;
        next();
        expectIdent("attribute type");
        if (!failed_)
            expectPunct(";");
        return;
    }
    if (!expectWord("of"))
        return;
    // Reads a list of targets, separated by commas. In the condition, next() takes the comma and
    // the "true" after it keeps the loop going whatever next() returns.
    do {
        std::string target = expectIdent("attribute target");
        if (failed_)
            return;
        a.targets.push_back(target);
    } while (isPunct(peek(), ",") && (next(), true));
    if (!expectPunct(":"))
        return;
    a.targetClass = upper(expectIdent("entity class"));
    if (failed_ || !expectWord("is"))
        return;
    if (!parseValue(a.value))
        return;
    if (!expectPunct(";"))
        return;
    attributes.push_back(std::move(a));
}

void Parser::parseConstant()
{
    next();
    const int line = peek().line;
    std::string name = expectIdent("constant name");
    if (!expectPunct(":"))
        return;
    expectIdent("constant type");
    if (failed_ || !expectPunct(":="))
        return;
    Text text;
    if (!parseStringExpr(text))
        return;
    if (!expectPunct(";"))
        return;
    // emplace leaves an existing entry alone, so the first constant of a name stays in use and the
    // second is reported. The name is folded because stringValue and readPinMap look constants up
    // in upper case.
    if (!constants.emplace(upper(name), std::move(text)).second)
        ctx_.error(line, "constant '" + name + "' declared twice");
}

// ---------------------------------------------------------------------------------------------
// Lexer for the contents of string attributes.

struct STok {
    enum Kind { Word, Punct, End } kind = End;
    std::string_view text; // views the attribute's text
    size_t pos = 0;
};

// Reads the tokens of a string attribute one at a time. A character that no token takes is
// reported, for the whole text, before the first token is read, and the reader is then not ok.
class StringReader {
public:
    // Keeps references to the text and the context, which must outlive the reader. The check for
    // stray characters runs over the whole text first, so faults are listed even if the caller
    // stops at the first one of grammar.
    StringReader(const Text &text, Context &ctx, const std::string &attribute)
        : text_(text), ctx_(ctx), attr_(attribute)
    {
        reportStrayCharacters();
        read(0);
    }

    bool ok() const { return ok_; }
    const STok &peek() const { return cur_; }
    // Moves to the next token; the token returned stays valid until the next call.
    const STok &next()
    {
        // Reading the next token overwrites cur_, so the token to be returned is saved first. At
        // the end nothing is read, and the End token comes back again.
        prev_ = cur_;
        if (cur_.kind != STok::End)
            read(end_);
        return prev_;
    }
    bool atEnd() const { return peek().kind == STok::End; }
    bool isPunct(std::string_view p) const { return peek().kind == STok::Punct && peek().text == p; }
    // On a mismatch the token is left in place, an error is given and the reader stops being ok,
    // which ends the loops that test ok().
    bool expect(std::string_view p)
    {
        if (isPunct(p)) {
            next();
            return true;
        }
        error(peek().pos, "'" + std::string(p) + "' expected" +
                              (atEnd() ? std::string(" at the end") : " before '" + std::string(peek().text) + "'"));
        ok_ = false;
        return false;
    }
    // The next word into `out`, which views the attribute's text; an error when there is none.
    bool word(std::string_view &out, const char *what)
    {
        if (peek().kind == STok::Word) {
            out = next().text;
            return true;
        }
        error(peek().pos, std::string(what) + " expected" +
                              (atEnd() ? std::string(" at the end") : " before '" + std::string(peek().text) + "'"));
        ok_ = false;
        return false;
    }
    // Copies the word, for callers that keep it or pass it on as a string. On failure `out` keeps
    // its value.
    bool word(std::string &out, const char *what)
    {
        std::string_view text;
        if (!word(text, what))
            return false;
        out = text;
        return true;
    }
    // Reporting does not change ok_. A fault of meaning, such as an opcode of the wrong length, is
    // reported and the reading goes on; a fault after which the text can't be followed also calls
    // fail().
    void error(size_t pos, const std::string &msg) { ctx_.error(lineAt(pos), attr_ + ": " + msg); }
    // Positions are asked for mostly in rising order, so the part found last is a good place to
    // begin. A jump back, as for "first on line", still gives the right line by way of the search.
    int lineAt(size_t pos) const { return text_.lineAt(pos, lastPart_); }
    void fail() { ok_ = false; }

private:
    // Reports, in text order, every character that no token takes: one outside the word
    // characters, blanks and punctuation, and a '.' that does not continue a word.
    void reportStrayCharacters()
    {
        const std::string_view s = text_.s;
        bool inWord = false;
        for (size_t i = 0; i < s.size(); ++i) {
            const char c = s[i];
            // '.' belongs to a word once it has begun, as in "A.1", but can't begin one. This must
            // match read(), which would otherwise drop a character that nobody reported.
            if (isIdentChar(c) || (inWord && c == '.')) {
                inWord = true;
                continue;
            }
            inWord = false;
            if (is(c, kBlank | kStringPunct))
                continue;
            error(i, unexpectedCharacter(c));
            ok_ = false;
        }
    }
    // The token that starts at or after `from` into cur_, end_ past it. Characters that no token
    // takes are skipped (reportStrayCharacters names them).
    void read(size_t from)
    {
        // Words are taken whole, punctuation one character at a time. The token views the
        // attribute's text, so it holds as long as that text does, even after the reader has moved
        // on.
        const std::string_view s = text_.s;
        const size_t n = s.size();
        size_t i = from;
        while (i < n) {
            const char c = s[i];
            if (isIdentChar(c)) {
                size_t j = i + 1;
                while (j < n && (isIdentChar(s[j]) || s[j] == '.'))
                    ++j;
                cur_ = {STok::Word, s.substr(i, j - i), i};
                end_ = j;
                return;
            }
            if (is(c, kStringPunct)) {
                cur_ = {STok::Punct, s.substr(i, 1), i};
                end_ = i + 1;
                return;
            }
            ++i;
        }
        cur_ = {STok::End, std::string_view(), n};
        end_ = n;
    }

    const Text &text_;
    Context &ctx_;
    std::string attr_;
    STok cur_;
    STok prev_;
    size_t end_ = 0; // where the text after cur_ starts
    bool ok_ = true;
    mutable size_t lastPart_ = 0; // the part of the text that lineAt found last
};

// With allowX the "don't care" digit is accepted in either case. An empty string is no pattern, so
// callers need no test of their own for it.
bool isPattern(std::string_view w, bool allowX)
{
    if (w.empty())
        return false;
    for (char c : w)
        if (!(c == '0' || c == '1' || (allowX && (c == 'X' || c == 'x'))))
            return false;
    return true;
}

// A number of at most nine digits.
bool parseInt(std::string_view w, int &out)
{
    // Nine digits give at most 999999999, which fits an int of 32 bits, so the loop can't
    // overflow. Signs and blanks are refused, hence the result is not negative. `out` is written
    // on success only.
    if (w.empty() || w.size() > 9)
        return false;
    int value = 0;
    for (char c : w) {
        if (!isDigit(c))
            return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

// The pin of a port element, given the port's index (the name in `id` is not looked at); -1 when
// the port or the element does not exist.
int pinInPort(const Device &d, int port, const PortId &id)
{
    // pinBase is filled by buildIndex, so before its first call no port has a pin. The test covers
    // that state and the -1 of a port that was not found.
    if (port < 0 || static_cast<size_t>(port) >= d.pinBase.size())
        return -1;
    const int base = d.pinBase[port];
    const Port &p = d.ports[port];
    // The form has to agree with the declaration: a plain port takes no index, and a vector needs
    // one.
    if (!p.vector)
        return id.indexed ? -1 : base;
    if (!id.indexed)
        return -1;
    const int lo = std::min(p.first, p.last), hi = std::max(p.first, p.last);
    if (id.index < lo || id.index > hi)
        return -1;
    // Pins follow the order of the range as declared. For "7 downto 0" index 5 is the third pin,
    // base + 2; for "0 to 7" it is base + 5.
    return base + (p.first <= p.last ? id.index - p.first : p.first - id.index);
}

// ---------------------------------------------------------------------------------------------
// Attribute readers.

class Builder {
public:
    Builder(Parser &parser, Context &ctx, const std::string &package, bool readIsc)
        : p_(parser), ctx_(ctx), package_(package), readIsc_(readIsc)
    {
    }
    void run();

private:
    Device &d() { return ctx_.device; }
    // The readers below get their attribute through this, by its upper-case name, and take null as
    // "not given".
    const Attribute *entityAttr(const std::string &name);
    bool stringValue(const Attribute &a, const Text *&text);
    void readPinMap();
    void readTapPins();
    void readInstructions();
    void readRegisterAccess();
    void readIdcodes(const char *name, std::vector<std::string> &out);
    void readBoundary();
    void readPinBehaviors();
    void readPortGrouping();
    void readIsc();
    void reportUnsupported();
    // The pin of a port element; -1, with an error that `what()` introduces, when there is none.
    template <class What>
    int pinOf(const PortId &id, int line, const What &what);
    int portOf(const std::string &name);
    bool portRef(StringReader &r, PortId &id);

    Parser &p_;
    Context &ctx_;
    std::string package_;
    bool readIsc_ = false;
    // Points into the parser's attribute list, so that list must not change while the builder
    // works. The attributes of one name are in the order of the file.
    std::unordered_map<std::string, std::vector<const Attribute *>> byName_;
    // The port that portOf found last, by the name as written: the cells of a register name the
    // same port one after another.
    bool portCached_ = false;
    std::string cachedName_;
    int cachedPort_ = -1;
};

const Attribute *Builder::entityAttr(const std::string &name)
{
    auto it = byName_.find(name);
    if (it == byName_.end())
        return nullptr;
    // The first one counts and a second one is reported at its own line. The reading goes on with
    // the first, so a doubled attribute does not hide other faults.
    const Attribute *a = it->second.front();
    if (it->second.size() > 1)
        ctx_.error(it->second[1]->line, "attribute " + name + " given twice");
    if (!a->targets.empty() && !d().entity.empty() && !equalNoCase(a->targets.front(), d().entity))
        ctx_.error(a->line, "attribute " + name + " names '" + a->targets.front() + "', not the entity '" +
                                d().entity + "'");
    return a;
}

// Accepts a string, or the name of a constant that holds one. `text` then points into the
// attribute or into the parser's constants, and no copy is made. On failure the message has been
// given and `text` is unchanged.
bool Builder::stringValue(const Attribute &a, const Text *&text)
{
    if (a.value.kind == Value::Str) {
        text = &a.value.text;
        return true;
    }
    if (a.value.kind == Value::Ident) {
        auto it = p_.constants.find(upper(a.value.ident));
        if (it != p_.constants.end()) {
            text = &it->second;
            return true;
        }
    }
    ctx_.error(a.line, "attribute " + a.name + ": string expected");
    return false;
}

// The order of the steps matters. Ports become pins first; the pin map needs their index;
// registers and private marks need the instructions; the boundary register needs the register
// names; the pin behaviours need the cells; and the report of what was left out needs to know
// which standards apply.
void Builder::run()
{
    for (const Attribute &a : p_.attributes)
        byName_[a.name].push_back(&a);

    // Pins: one per port element.
    size_t total = 0;
    for (const Port &port : d().ports)
        total += static_cast<size_t>(port.width());
    // Each port is limited during the parse, but many ports together could still ask for far too
    // many pins. Dropping the ports keeps the loop below from building them, while the checks that
    // need no pins go on.
    if (total > 1000000) {
        ctx_.error(0, "the ports declare " + std::to_string(total) + " pins, more than 1,000,000");
        d().ports.clear();
    }
    d().pins.reserve(total <= 1000000 ? total : 0);
    for (size_t i = 0; i < d().ports.size(); ++i) {
        const Port &port = d().ports[i];
        const int w = port.width();
        // For "3 downto 0" the step is -1 and the pins are built as 3, 2, 1, 0, the order that
        // pinInPort and readPinMap count on.
        const int step = port.first <= port.last ? 1 : -1;
        for (int k = 0; k < w; ++k) {
            Pin pin;
            pin.port.name = port.name;
            pin.port.indexed = port.vector ? 1 : 0;
            pin.port.index = port.vector ? port.first + k * step : 0;
            pin.mode = port.mode;
            pin.portIndex = static_cast<int>(i);
            d().pins.push_back(std::move(pin));
        }
    }
    // Gives the ports their pinBase, which the pin map needs to place the names.
    d().buildIndex();

    if (const Attribute *a = entityAttr("COMPONENT_CONFORMANCE")) {
        const Text *t = nullptr;
        if (stringValue(*a, t))
            d().conformance = t->s;
    }
    readPinMap();
    // Called again because the pins have physical names now, and the lookup by physical name is
    // built from them.
    d().buildIndex();
    readTapPins();
    readInstructions();
    readRegisterAccess();
    readIdcodes("IDCODE_REGISTER", d().idcodes);
    readIdcodes("USERCODE_REGISTER", d().usercodes);
    readBoundary();
    if (const Attribute *a = entityAttr("DESIGN_WARNING")) {
        const Text *t = nullptr;
        if (stringValue(*a, t))
            d().designWarning = t->s;
    }
    if (const Attribute *a = entityAttr("COMPLIANCE_PATTERNS")) {
        const Text *t = nullptr;
        if (stringValue(*a, t))
            d().compliancePatterns = t->s;
    }
    readPortGrouping();
    // The attribute only has to be present; its value is not read. The flag also tells
    // reportUnsupported that AIO_PIN_BEHAVIOR has been dealt with.
    if (byName_.count("AIO_COMPONENT_CONFORMANCE")) {
        d().standard1149_6 = true;
        readPinBehaviors();
    }
    if (readIsc_)
        readIsc();
    reportUnsupported();
}

const char *const kIscAttributes[] = {"ISC_PIN_BEHAVIOR", "ISC_FIXED_SYSTEM_PINS", "ISC_STATUS",
                                      "ISC_BLANK_USERCODE", "ISC_SECURITY", "ISC_FLOW",
                                      "ISC_PROCEDURE", "ISC_ACTION", "ISC_ILLEGAL_EXIT"};

// The names are compared as they are, in upper case, which is how parseAttribute stores them.
bool isReadIscAttribute(const std::string &name)
{
    for (const char *n : kIscAttributes)
        if (name == n)
            return true;
    return false;
}

// Collects the attributes that are present, in the order of kIscAttributes, and hands them over in
// one call. Each comes with its text, the places where its lines start and the line of the
// attribute, so that faults can be given a line.
void Builder::readIsc()
{
    std::vector<IscSource> sources;
    for (const char *name : kIscAttributes) {
        const Attribute *a = entityAttr(name);
        const Text *t = nullptr;
        if (!a || !stringValue(*a, t))
            continue;
        sources.push_back({name, std::string(t->s), {t->starts.begin(), t->starts.end()}, a->line});
    }
    readIscAttributes(d(), sources);
}

void Builder::reportUnsupported()
{
    static const std::unordered_set<std::string> known = {
        "COMPONENT_CONFORMANCE", "PIN_MAP",           "TAP_SCAN_IN",        "TAP_SCAN_OUT",
        "TAP_SCAN_MODE",         "TAP_SCAN_RESET",    "TAP_SCAN_CLOCK",     "INSTRUCTION_LENGTH",
        "INSTRUCTION_OPCODE",    "INSTRUCTION_CAPTURE", "INSTRUCTION_PRIVATE", "IDCODE_REGISTER",
        "USERCODE_REGISTER",     "REGISTER_ACCESS",   "BOUNDARY_LENGTH",    "BOUNDARY_REGISTER",
        "DESIGN_WARNING",        "COMPLIANCE_PATTERNS", "BOUNDARY_CELLS",   "AIO_COMPONENT_CONFORMANCE",
        "PORT_GROUPING"};
    for (const Attribute &a : p_.attributes) {
        // An attribute is passed over when a reader has dealt with it in this reading. The rest
        // get a warning and not an error, as the device model is usable without them.
        if (known.count(a.name) || (a.name == "AIO_PIN_BEHAVIOR" && d().standard1149_6) ||
            (readIsc_ && isReadIscAttribute(a.name)))
            continue;
        std::string what = "attribute " + a.name + " is not supported and was left out";
        // The prefix tells which standard an attribute comes from. One with ISC_ that could be
        // read gets a different wording, because it was left out at the caller's wish through
        // readIsc.
        if (a.name.rfind("ISC_", 0) == 0)
            what = isReadIscAttribute(a.name)
                       ? "IEEE 1532 attribute " + a.name + " is left out of an IEEE 1149.1 reading"
                       : "IEEE 1532 attribute " + a.name + " is not supported and was left out";
        else if (a.name.rfind("AIO_", 0) == 0)
            what = "IEEE 1149.6 attribute " + a.name + " is not supported and was left out";
        ctx_.warning(a.line, what);
    }
    for (const std::string &u : d().uses) {
        if (u.rfind("STD_1149_1_", 0) == 0 || u == "STD_1149_6_2003" || u.rfind("STD_1532_", 0) == 0)
            continue;
        ctx_.warning(0, "package " + u + " is not known; its cell definitions are not read");
    }
}

// PORT_GROUPING: "Differential_Voltage ((P, N), ...), Differential_Current ((P, N), ...)": groups
// of twin ports, the representative (positive) port first. A port is in one pair only.
void Builder::readPortGrouping()
{
    const Attribute *a = entityAttr("PORT_GROUPING");
    const Text *text = nullptr;
    if (!a || !stringValue(*a, text))
        return;
    StringReader r(*text, ctx_, "PORT_GROUPING");
    // Holds pin numbers and not port names, so two elements of one vector may be in different
    // pairs, while the same element twice is a fault.
    std::unordered_set<int> seen;
    std::vector<DifferentialPair> pairs;
    while (r.ok() && !r.atEnd()) {
        const size_t at = r.peek().pos;
        std::string_view type;
        if (!r.word(type, "group type"))
            return;
        const bool voltage = equalNoCase(type, "Differential_Voltage");
        if (!voltage && !equalNoCase(type, "Differential_Current")) {
            r.error(at, "group type '" + std::string(type) + "' is not Differential_Voltage or Differential_Current");
            return;
        }
        if (!r.expect("("))
            return;
        do {
            if (!r.expect("("))
                return;
            DifferentialPair pair;
            pair.current = !voltage;
            pair.line = r.lineAt(r.peek().pos);
            // Lets one loop read both legs of the pair; the comma is asked for before the second
            // one.
            int *legs[2] = {&pair.positive, &pair.negative};
            for (int leg = 0; leg < 2; ++leg) {
                if (leg == 1 && !r.expect(","))
                    return;
                const size_t portAt = r.peek().pos;
                PortId id;
                if (!portRef(r, id))
                    return;
                *legs[leg] = pinOf(id, r.lineAt(portAt), [] { return std::string("PORT_GROUPING"); });
                // pinOf has given its message already. The return drops all pairs read so far,
                // because the device gets its list at the very end.
                if (*legs[leg] < 0)
                    return;
                if (!seen.insert(*legs[leg]).second) {
                    r.error(portAt, "port '" + id.name + (id.indexed ? "(" + std::to_string(id.index) + ")" : "") +
                                        "' is in two pairs");
                    return;
                }
            }
            if (!r.expect(")"))
                return;
            pairs.push_back(pair);
        } while (r.isPunct(",") && (r.next(), true));
        if (!r.expect(")"))
            return;
        if (r.isPunct(","))
            r.next();
    }
    // The list is stored as a whole, so the device has either each pair of the attribute or none.
    if (r.ok())
        d().differentialPairs = std::move(pairs);
}

// AIO_PIN_BEHAVIOR: entries "ports : behaviour" separated by ";", the ports (scalar ports or
// elements of vector ports, "RX(0)") separated by blanks or commas. Each port is an AC pin; its
// input cells are the boundary cells on it that read the pin (input, clock, observe_only).
void Builder::readPinBehaviors()
{
    const Attribute *a = entityAttr("AIO_PIN_BEHAVIOR");
    const Text *text = nullptr;
    if (!a || !stringValue(*a, text))
        return;
    const std::string s(text->s); // short; read with the string operations of the messages
    const std::string what = "AIO_PIN_BEHAVIOR";
    std::unordered_set<int> seen;
    // Built in one pass over the cells, so the loop below can look up a pin at once instead of
    // searching a long register for each port.
    std::unordered_map<int, std::vector<int>> readCells; // pin -> cells that read it
    for (size_t c = 0; c < d().cells.size(); ++c) {
        const Cell &cell = d().cells[c];
        if (cell.pin >= 0 && (cell.function == CellFunction::Input || cell.function == CellFunction::Clock ||
                              cell.function == CellFunction::ObserveOnly))
            readCells[cell.pin].push_back(static_cast<int>(c));
    }
    size_t start = 0;
    // Goes from entry to entry. "<=" with start = end + 1 ends the loop after the last one: there
    // end equals s.size(), and start becomes one more. An empty text makes one round and finds an
    // empty entry.
    while (start <= s.size()) {
        size_t end = s.find(';', start);
        if (end == std::string::npos)
            end = s.size();
        const size_t colon = s.find(':', start);
        size_t i = start;
        auto skipSeparators = [&](size_t limit) {
            while (i < limit && (isBlank(s[i]) || s[i] == ','))
                ++i;
        };
        skipSeparators(end);
        if (i == end) { // an empty entry, such as after a last ";"
            start = end + 1;
            continue;
        }
        const int line = text->lineAt(i);
        // The search for ':' may run beyond this entry; a colon behind the ';' belongs to the next
        // one, so this entry has none.
        if (colon == std::string::npos || colon > end) {
            ctx_.error(line, what + ": ':' expected after the ports of '" + s.substr(i, end - i) + "'");
            return;
        }
        PinBehavior behavior;
        behavior.line = line;
        // The separators are skipped before the test, so blanks between the last port and the ':'
        // don't look like one more port.
        while (skipSeparators(colon), i < colon) {
            AcPin ac;
            const size_t nameStart = i;
            while (i < colon && isIdentChar(s[i]))
                ++i;
            ac.port.name = s.substr(nameStart, i - nameStart);
            // Without this stop a character that is neither a separator nor part of a name would
            // keep i in place and the loop would not end.
            if (ac.port.name.empty()) {
                ctx_.error(text->lineAt(i), what + ": port name expected before '" + s.substr(i, colon - i) + "'");
                return;
            }
            size_t j = i;
            while (j < colon && isBlank(s[j]))
                ++j;
            if (j < colon && s[j] == '(') {
                const size_t close = s.find(')', j);
                // A ')' behind the colon, or none at all, leaves the index empty and gives the
                // error below. Blanks around the number are removed first, so "RX( 0 )" names
                // element 0.
                std::string index = close < colon ? s.substr(j + 1, close - j - 1) : std::string();
                index.erase(0, index.find_first_not_of(" \t\r\n"));
                index.erase(index.find_last_not_of(" \t\r\n") + 1);
                if (close >= colon || !parseInt(index, ac.port.index)) {
                    ctx_.error(text->lineAt(j), what + ": index of port '" + ac.port.name + "' expected as (number)");
                    return;
                }
                ac.port.indexed = 1;
                i = close + 1;
            }
            ac.pin = pinOf(ac.port, text->lineAt(nameStart), [&] { return what; });
            if (ac.pin < 0)
                return;
            // The check spans all entries, not just this one: a port has one behaviour, so naming
            // it again in a later entry is a fault too.
            if (!seen.insert(ac.pin).second) {
                ctx_.error(text->lineAt(nameStart), what + ": port '" + s.substr(nameStart, i - nameStart) +
                                                        "' is named twice");
                return;
            }
            // A pin that no cell reads is accepted, and its list of input cells stays empty.
            auto cells = readCells.find(ac.pin);
            if (cells != readCells.end())
                ac.inputCells = cells->second;
            behavior.pins.push_back(std::move(ac));
        }
        if (behavior.pins.empty()) {
            ctx_.error(line, what + ": an entry names no port");
            return;
        }
        size_t b = colon + 1, e = end;
        while (b < e && isBlank(s[b]))
            ++b;
        while (e > b && isBlank(s[e - 1]))
            --e;
        // Stored as written, without the blanks around it; its meaning is not judged here. Entries
        // before a faulty one stay in the device, as each is added when it is complete.
        behavior.behavior = s.substr(b, e - b);
        d().pinBehaviors.push_back(std::move(behavior));
        start = end + 1;
    }
}

// The ports do not change once the pins are built, which is before the first call.
int Builder::portOf(const std::string &name)
{
    // The flag is needed for the first call, since an empty cached name could equal an empty name
    // asked for. A port that was not found is remembered as well, with -1.
    if (!portCached_ || name != cachedName_) {
        cachedPort_ = d().findPort(name);
        cachedName_ = name;
        portCached_ = true;
    }
    return cachedPort_;
}

template <class What>
int Builder::pinOf(const PortId &id, int line, const What &what)
{
    const int port = portOf(id.name);
    if (port < 0) {
        const std::string kind = "port '" + id.name + "' is not declared";
        // The kind leaves out what(), which names the cell, so a missing port that hundreds of
        // cells refer to is reported ten times and then counted.
        ctx_.error(line, what() + ": " + kind, kind);
        return -1;
    }
    const Port &p = d().ports[port];
    if (p.vector != (id.indexed != 0)) {
        ctx_.error(line, what() + ": port '" + id.name + (p.vector ? "' needs an index" : "' has no index"));
        return -1;
    }
    const int pin = pinInPort(d(), port, id);
    if (pin < 0)
        ctx_.error(line, what() + ": index " + std::to_string(id.index) + " is outside port '" + id.name + "'");
    return pin;
}

bool Builder::portRef(StringReader &r, PortId &id)
{
    // Reads NAME or NAME(index). The fields for the index are reset first, so `id` may be used
    // again. Whether the port exists is left to pinOf.
    if (!r.word(id.name, "port name"))
        return false;
    id.indexed = 0;
    id.index = 0;
    if (r.isPunct("(")) {
        r.next();
        std::string_view idx;
        if (!r.word(idx, "index"))
            return false;
        if (!parseInt(idx, id.index)) {
            r.error(r.peek().pos, "index '" + std::string(idx) + "' is not a number");
            r.fail();
            return false;
        }
        id.indexed = 1;
        if (!r.expect(")"))
            return false;
    }
    return true;
}

void Builder::readPinMap()
{
    const Attribute *a = entityAttr("PIN_MAP");
    // A package given by the caller comes before the file's own choice, and then the PIN_MAP
    // attribute may even be missing. Its line, or 0, is used for errors.
    std::string constant = package_;
    int line = a ? a->line : 0;
    if (constant.empty()) {
        if (!a) {
            ctx_.warning(0, "no PIN_MAP attribute: pins have no physical names");
            return;
        }
        // The usual form names a generic whose default is the package: with PHYSICAL_PIN_MAP :
        // string := "DW", the constant looked for is DW. A word that is no generic is taken as the
        // constant's name itself.
        if (a->value.kind == Value::Ident) {
            auto g = d().generics.find(upper(a->value.ident));
            constant = g != d().generics.end() ? g->second : a->value.ident;
        } else if (a->value.kind == Value::Str) {
            constant = a->value.text.s;
        } else {
            ctx_.error(line, "attribute PIN_MAP: the name of a pin map constant expected");
            return;
        }
    }
    auto it = p_.constants.find(upper(constant));
    if (it == p_.constants.end()) {
        ctx_.error(line, "pin map '" + constant + "' is not defined in the file");
        return;
    }
    d().packageName = constant;
    const Text &text = it->second;
    // Refused characters end the reading here, before any pin gets a name, because a dropped
    // character could split or change a pin's name.
    StringReader r(text, ctx_, "PIN_MAP " + constant);
    if (!r.ok())
        return;
    // The pin names of the map in their order, with their places, and the first of each name.
    std::vector<std::pair<std::string_view, size_t>, BlockAllocator<std::pair<std::string_view, size_t>>> names;
    FoldedIndex firstOf;
    names.reserve(d().pins.size());
    firstOf.reserve(d().pins.size());
    // Names are fetched by position each time, so it does no harm that the list may move as it
    // grows. The characters themselves lie in the constant's text and stay in place.
    const auto nameOf = [&](int k) { return names[static_cast<size_t>(k)].first; };
    std::vector<char> portMapped(d().ports.size(), 0);
    while (!r.atEnd()) {
        const size_t pos = r.peek().pos;
        std::string portName;
        if (!r.word(portName, "port name") || !r.expect(":"))
            return;
        // Remembers where this port's pins begin in the common list. "D:(4,5)" after three earlier
        // names gives entry 3 and a count of 2.
        const size_t entry = names.size(); // the entry's pins follow
        if (r.isPunct("(")) {
            r.next();
            for (;;) {
                const size_t ppos = r.peek().pos;
                std::string_view pin;
                if (!r.word(pin, "pin name"))
                    return;
                names.emplace_back(pin, ppos);
                if (r.isPunct(",")) {
                    r.next();
                    continue;
                }
                break;
            }
            if (!r.expect(")"))
                return;
        } else {
            const size_t ppos = r.peek().pos;
            std::string_view pin;
            if (!r.word(pin, "pin name"))
                return;
            names.emplace_back(pin, ppos);
        }
        const size_t count = names.size() - entry;
        const int portIndex = d().findPort(portName);
        if (portIndex < 0) {
            // Vendor files map the odd undeclared port; its pins are still checked for reuse.
            ctx_.warning(r.lineAt(pos), "PIN_MAP " + constant + ": port '" + portName + "' is not declared; its entry is left out");
        } else {
            const Port &port = d().ports[portIndex];
            if (portMapped[portIndex])
                r.error(pos, "port '" + portName + "' is mapped twice");
            // Marked even when the number of pins is wrong, so the port does not get a second
            // error at the end for having no pin.
            portMapped[portIndex] = 1;
            if (static_cast<int>(count) != port.width()) {
                r.error(pos, "port '" + portName + "' has " + std::to_string(port.width()) + " bits but " +
                                 std::to_string(count) + " pins");
            } else if (static_cast<size_t>(portIndex) < d().pinBase.size()) {
                // The pins of a port follow each other in the order of its range as declared.
                const size_t base = static_cast<size_t>(d().pinBase[portIndex]);
                // For D declared "1 downto 0", the entry D:(4,5) gives D(1) the pin 4 and D(0) the
                // pin 5.
                for (size_t k = 0; k < count; ++k)
                    d().pins[base + k].physical = names[entry + k].first;
            }
        }
        // The entry's own pins are checked along with the earlier ones, as each name is inserted
        // right after its test. Pins of undeclared ports take part too.
        for (size_t k = entry; k < names.size(); ++k) {
            const int first = firstOf.insert(names[k].first, static_cast<int>(k), nameOf);
            if (first >= 0)
                r.error(names[k].second, "pin " + std::string(names[k].first) + " is assigned twice (first on line " +
                                             std::to_string(r.lineAt(names[static_cast<size_t>(first)].second)) + ")");
        }
        if (r.isPunct(",")) {
            r.next();
            if (r.atEnd())
                r.error(r.peek().pos, "port name expected after ','");
            continue;
        }
        if (!r.atEnd()) {
            r.expect(",");
            return;
        }
    }
    // Comes after the whole map was read. A break in its grammar returns earlier, since each port
    // behind the break would otherwise be reported as well.
    for (size_t i = 0; i < d().ports.size(); ++i)
        if (!portMapped[i])
            ctx_.error(d().ports[i].line, "port '" + d().ports[i].name + "' has no pin in pin map '" + constant + "'");
}

void Builder::readTapPins()
{
    struct Role {
        const char *attr;
        int function;
    };
    static const Role roles[] = {{"TAP_SCAN_IN", PinTdi},
                                 {"TAP_SCAN_OUT", PinTdo},
                                 {"TAP_SCAN_CLOCK", PinTck},
                                 {"TAP_SCAN_MODE", PinTms},
                                 {"TAP_SCAN_RESET", PinTrst}};
    for (const Role &role : roles) {
        // Read from byName_ and not through entityAttr, because these attributes are given to
        // signals: the target is a port and not the entity, and several of them may occur.
        auto it = byName_.find(role.attr);
        if (it == byName_.end()) {
            // The reset pin is the optional one of the five; a missing attribute for one of the
            // others is an error.
            if (role.function != PinTrst)
                ctx_.error(0, std::string("attribute ") + role.attr + " is missing");
            continue;
        }
        for (const Attribute *a : it->second) {
            if (a->targetClass != "SIGNAL")
                ctx_.error(a->line, std::string("attribute ") + role.attr + " must be of a signal");
            for (const std::string &target : a->targets) {
                const int port = d().findPort(target);
                if (port < 0) {
                    ctx_.error(a->line, std::string(role.attr) + ": port '" + target + "' is not declared");
                    continue;
                }
                if (d().ports[port].vector) {
                    ctx_.error(a->line, std::string(role.attr) + ": port '" + target + "' is a vector");
                    continue;
                }
                // The port exists and is not a vector, so the search gives its single pin. The
                // port's own spelling is passed, without an index.
                d().pins[d().findPin({d().ports[port].name, 0, 0})].function = role.function;
            }
            if (role.function == PinTck) {
                const Value &v = a->value;
                // "(10.0e6, BOTH)" gives 10000000 and "BOTH". A frequency written without a point
                // or exponent arrives as an Int and is converted.
                if (v.kind == Value::Tuple && v.items.size() == 2 &&
                    (v.items[0].kind == Value::Real || v.items[0].kind == Value::Int) && v.items[1].kind == Value::Ident) {
                    d().tckMax = v.items[0].kind == Value::Real ? v.items[0].real : static_cast<double>(v.items[0].integer);
                    d().tckStop = upper(v.items[1].ident);
                    if (d().tckStop != "LOW" && d().tckStop != "BOTH")
                        ctx_.error(a->line, "TAP_SCAN_CLOCK: stop state must be LOW or BOTH");
                } else {
                    ctx_.error(a->line, "TAP_SCAN_CLOCK: (frequency, LOW or BOTH) expected");
                }
            } else if (a->value.kind != Value::Bool || !a->value.boolean) {
                ctx_.error(a->line, std::string(role.attr) + ": 'true' expected");
            }
        }
    }
}

// Fills the list that the later readers search by name, so it has to come before them. The length
// is read first because opcodes and the capture pattern are measured against it.
void Builder::readInstructions()
{
    const Attribute *lenAttr = entityAttr("INSTRUCTION_LENGTH");
    if (!lenAttr) {
        ctx_.error(0, "attribute INSTRUCTION_LENGTH is missing");
    } else if (lenAttr->value.kind != Value::Int || lenAttr->value.integer < 2 || lenAttr->value.integer > 4096) {
        ctx_.error(lenAttr->line, "INSTRUCTION_LENGTH must be a number from 2 to 4096");
    } else {
        d().instructionLength = static_cast<int>(lenAttr->value.integer);
    }
    // When the length is missing or refused the device keeps the value it had. The checks below
    // are made for a length above 0, so one bad attribute does not bring an error for each opcode.
    const int irLen = d().instructionLength;

    const Attribute *opAttr = entityAttr("INSTRUCTION_OPCODE");
    if (!opAttr) {
        ctx_.error(0, "attribute INSTRUCTION_OPCODE is missing");
    } else if (const Text *text = nullptr; stringValue(*opAttr, text)) {
        StringReader r(*text, ctx_, "INSTRUCTION_OPCODE");
        while (r.ok() && !r.atEnd()) {
            const size_t pos = r.peek().pos;
            Instruction ins;
            ins.line = r.lineAt(pos);
            if (!r.word(ins.name, "instruction name") || !r.expect("("))
                break;
            // An instruction may have several opcodes, as in "EXTEST (0000, 1000)". A missing word
            // leaves this inner loop with the reader no longer ok, which the test after the loop
            // catches.
            for (;;) {
                const size_t opos = r.peek().pos;
                std::string op;
                if (!r.word(op, "opcode"))
                    break;
                op = upper(op);
                if (!isPattern(op, true))
                    r.error(opos, "opcode '" + op + "' of " + ins.name + " is not a bit pattern");
                else if (irLen > 0 && static_cast<int>(op.size()) != irLen)
                    r.error(opos, "opcode " + op + " of " + ins.name + " has " + std::to_string(op.size()) +
                                      " bits, INSTRUCTION_LENGTH is " + std::to_string(irLen));
                // Stored even when it was reported as wrong; both faults leave the reader ok, so
                // the opcodes and instructions that follow are still checked.
                ins.opcodes.push_back(op);
                if (r.isPunct(",")) {
                    r.next();
                    continue;
                }
                break;
            }
            if (!r.ok() || !r.expect(")"))
                break;
            // The first entry stays and the repeated one is dropped, so each name occurs once in
            // the list.
            const int existing = d().findInstruction(ins.name);
            if (existing >= 0) {
                r.error(pos, "instruction " + ins.name + " is listed twice");
            } else {
                d().instructions.push_back(std::move(ins));
            }
            if (r.isPunct(",")) {
                r.next();
                continue;
            }
            if (!r.atEnd())
                r.expect(",");
        }
    }
    // Not asked for when the list is empty, since then the missing opcodes have been reported
    // already.
    if (!d().instructions.empty() && d().findInstruction("BYPASS") < 0)
        ctx_.warning(opAttr ? opAttr->line : 0, "the device has no BYPASS instruction");

    if (const Attribute *a = entityAttr("INSTRUCTION_CAPTURE")) {
        const Text *text = nullptr;
        if (stringValue(*a, text)) {
            // Blanks between the digits are removed before the pattern is measured: "xx 01"
            // becomes "XX01" with four digits. The device gets it only if its form and length are
            // right.
            std::string pat = upper(text->s);
            pat.erase(std::remove_if(pat.begin(), pat.end(), [](char c) { return isBlank(c); }),
                      pat.end());
            if (!isPattern(pat, true))
                ctx_.error(a->line, "INSTRUCTION_CAPTURE '" + std::string(text->s) + "' is not a bit pattern");
            else if (irLen > 0 && static_cast<int>(pat.size()) != irLen)
                ctx_.error(a->line, "INSTRUCTION_CAPTURE has " + std::to_string(pat.size()) +
                                        " bits, INSTRUCTION_LENGTH is " + std::to_string(irLen));
            else
                d().instructionCapture = pat;
        }
    } else if (irLen > 0) {
        ctx_.error(0, "attribute INSTRUCTION_CAPTURE is missing");
    }

    if (const Attribute *a = entityAttr("INSTRUCTION_PRIVATE")) {
        const Text *text = nullptr;
        if (stringValue(*a, text)) {
            StringReader r(*text, ctx_, "INSTRUCTION_PRIVATE");
            while (r.ok() && !r.atEnd()) {
                const size_t pos = r.peek().pos;
                std::string name;
                if (!r.word(name, "instruction name"))
                    break;
                const int i = d().findInstruction(name);
                if (i < 0)
                    r.error(pos, "private instruction " + name + " is not in INSTRUCTION_OPCODE");
                else
                    d().instructions[i].isPrivate = true;
                if (r.isPunct(","))
                    r.next();
                else if (!r.atEnd())
                    r.expect(",");
            }
        }
    }
}

// Works in two steps: first the entries of the attribute are put into the instructions, then the
// instructions that have no entry get the register the standard gives them. The second step runs
// without the attribute too.
void Builder::readRegisterAccess()
{
    // A length is written with one entry of a register and may be left out in others. Entries with
    // one are collected here, so the order in which they come does not matter.
    std::unordered_map<std::string, int> lengths; // user registers with their lengths
    if (const Attribute *a = entityAttr("REGISTER_ACCESS")) {
        const Text *text = nullptr;
        if (stringValue(*a, text)) {
            StringReader r(*text, ctx_, "REGISTER_ACCESS");
            while (r.ok() && !r.atEnd()) {
                const size_t pos = r.peek().pos;
                std::string reg;
                if (!r.word(reg, "register name"))
                    break;
                reg = upper(reg);
                int length = 0;
                if (r.isPunct("[")) {
                    r.next();
                    std::string len;
                    if (!r.word(len, "register length"))
                        break;
                    // After a bad length the end of the bracket can't be relied on, so the reader
                    // is told to stop.
                    if (!parseInt(len, length) || length < 1) {
                        r.error(pos, "length of register " + reg + " must be a positive number");
                        r.fail();
                        break;
                    }
                    if (!r.expect("]"))
                        break;
                }
                if (!r.expect("("))
                    break;
                for (;;) {
                    const size_t ipos = r.peek().pos;
                    std::string name;
                    if (!r.word(name, "instruction name"))
                        break;
                    std::string captures;
                    // CAPTURES is an ordinary word to the tokenizer, and is recognised by its
                    // place behind an instruction's name, as in "IDCODE CAPTURES 01".
                    if (r.peek().kind == STok::Word && equalNoCase(r.peek().text, "CAPTURES")) {
                        r.next();
                        if (!r.word(captures, "capture pattern"))
                            break;
                        captures = upper(captures);
                        if (!isPattern(captures, true))
                            r.error(ipos, "CAPTURES pattern of " + name + " is not a bit pattern");
                    }
                    const int i = d().findInstruction(name);
                    if (i < 0) {
                        r.error(ipos, "instruction " + name + " is not in INSTRUCTION_OPCODE");
                    } else {
                        // A length of 0 means that none was written; it is filled in below where
                        // the register is known. An instruction named in two entries keeps the
                        // later one.
                        Instruction &ins = d().instructions[i];
                        ins.registerName = reg;
                        ins.registerLength = length;
                        ins.captures = captures;
                    }
                    if (r.isPunct(",")) {
                        r.next();
                        continue;
                    }
                    break;
                }
                if (!r.ok() || !r.expect(")"))
                    break;
                if (length > 0)
                    lengths[reg] = length;
                if (r.isPunct(","))
                    r.next();
                else if (!r.atEnd())
                    r.expect(",");
            }
        }
    }
    // Standard instructions reach their registers without a REGISTER_ACCESS entry.
    for (Instruction &ins : d().instructions) {
        const std::string name = upper(ins.name);
        if (ins.registerName.empty()) {
            if (name == "BYPASS" || name == "CLAMP" || name == "HIGHZ")
                ins.registerName = "BYPASS";
            else if (name == "EXTEST" || name == "SAMPLE" || name == "PRELOAD" || name == "INTEST" ||
                     name == "SAMPLE/PRELOAD" || name == "EXTEST_PULSE" || name == "EXTEST_TRAIN")
                ins.registerName = "BOUNDARY";
            else if (name == "IDCODE" || name == "USERCODE")
                ins.registerName = "DEVICE_ID";
        }
        // The standard fixes the length of these registers. 0 (not written) and the right number
        // pass without a word; another number is reported and then replaced.
        if (ins.registerName == "BYPASS") {
            if (ins.registerLength != 0 && ins.registerLength != 1)
                ctx_.error(ins.line, "register BYPASS of " + ins.name + " must be 1 bit long");
            ins.registerLength = 1;
        } else if (ins.registerName == "DEVICE_ID") {
            if (ins.registerLength != 0 && ins.registerLength != 32)
                ctx_.error(ins.line, "register DEVICE_ID of " + ins.name + " must be 32 bits long");
            ins.registerLength = 32;
        } else if (ins.registerName == "BOUNDARY") {
            // Not known yet. readBoundary puts the length in for the instructions whose register
            // is BOUNDARY, which is why it has to run after this method.
            ins.registerLength = 0; // set from BOUNDARY_LENGTH
        } else if (!ins.registerName.empty() && ins.registerLength == 0) {
            // For example, after "UREG[8] (LOAD), UREG (STORE)" the instruction STORE gets the
            // length 8 from here. If no entry gave a length it stays 0.
            auto it = lengths.find(ins.registerName);
            if (it != lengths.end())
                ins.registerLength = it->second;
        }
    }
    // Has to be known before the loop: SAMPLE counts as the preloading instruction when the device
    // lists no PRELOAD of its own.
    const bool hasPreload = d().findInstruction("PRELOAD") >= 0;
    for (Instruction &ins : d().instructions) {
        const std::string name = upper(ins.name);
        ins.preload = name == "PRELOAD" || name == "SAMPLE/PRELOAD" || (name == "SAMPLE" && !hasPreload);
    }
}

// Serves both code registers; `name` selects the attribute and the check of the last bit, which
// belongs to IDCODE_REGISTER alone. Patterns with a fault are reported and left out, and the
// others are added to `out`.
void Builder::readIdcodes(const char *name, std::vector<std::string> &out)
{
    const Attribute *a = entityAttr(name);
    if (!a)
        return;
    const Text *text = nullptr;
    if (!stringValue(*a, text))
        return;
    StringReader r(*text, ctx_, name);
    while (r.ok() && !r.atEnd()) {
        const size_t pos = r.peek().pos;
        std::string pat;
        if (!r.word(pat, "bit pattern"))
            break;
        pat = upper(pat);
        if (!isPattern(pat, true))
            r.error(pos, "'" + pat + "' is not a bit pattern");
        else if (pat.size() != 32)
            r.error(pos, "pattern has " + std::to_string(pat.size()) + " bits, 32 expected");
        else if (std::string_view(name) == "IDCODE_REGISTER" && pat.back() != '1')
            r.error(pos, "the last bit of an IDCODE must be 1");
        else
            out.push_back(pat);
        if (r.isPunct(","))
            r.next();
        else if (!r.atEnd())
            r.expect(",");
    }
    if (std::string_view(name) == "IDCODE_REGISTER") {
        for (Instruction &ins : d().instructions)
            if (upper(ins.name) == "IDCODE" && ins.registerName.empty())
                ins.registerName = "DEVICE_ID";
    }
}

void Builder::readBoundary()
{
    const Attribute *lenAttr = entityAttr("BOUNDARY_LENGTH");
    const Attribute *regAttr = entityAttr("BOUNDARY_REGISTER");
    if (lenAttr) {
        // The upper limit also bounds firstLine below, which gets one entry for each cell of this
        // length. A refused value leaves the device's length as it was.
        if (lenAttr->value.kind != Value::Int || lenAttr->value.integer < 1 || lenAttr->value.integer > 10000000)
            ctx_.error(lenAttr->line, "BOUNDARY_LENGTH must be a positive number");
        else
            d().boundaryLength = static_cast<int>(lenAttr->value.integer);
    } else {
        ctx_.error(0, "attribute BOUNDARY_LENGTH is missing");
    }
    // Done before the BOUNDARY_REGISTER attribute is looked for, so the instructions have their
    // length even if the cells can't be read.
    for (Instruction &ins : d().instructions)
        if (ins.registerName == "BOUNDARY")
            ins.registerLength = d().boundaryLength;
    if (!regAttr) {
        ctx_.error(0, "attribute BOUNDARY_REGISTER is missing");
        return;
    }
    const Text *text = nullptr;
    if (!stringValue(*regAttr, text))
        return;
    StringReader r(*text, ctx_, "BOUNDARY_REGISTER");
    const int length = d().boundaryLength;
    // The line on which each cell was first listed. Lines count from 1, so 0 is free to mean "not
    // listed". It stays empty without a valid length, and the tests that use it are then skipped.
    std::vector<int, BlockAllocator<int>> firstLine(length > 0 ? static_cast<size_t>(length) : 0, 0);
    // Room for the cells the register declares, as far as the text can hold them (a cell takes at
    // least "0(A,*,B,C)"), so that the list is not copied as it grows.
    d().cells.reserve(std::min(static_cast<size_t>(std::max(length, 0)), text->s.size() / 10 + 1));
    while (r.ok() && !r.atEnd()) {
        const size_t pos = r.peek().pos;
        Cell cell;
        cell.line = r.lineAt(pos);
        std::string_view numText;
        if (!r.word(numText, "cell number"))
            break;
        const std::string num(numText);
        // A number that can't be read ends the attribute, unlike the faults of function or value
        // further down, since the following checks and messages depend on it.
        if (!parseInt(num, cell.number)) {
            r.error(pos, "cell number '" + num + "' is not a number");
            r.fail();
            break;
        }
        std::string_view type;
        if (!r.expect("(") || !r.word(type, "cell type") || !r.expect(","))
            break;
        cell.cellType = upper(type);
        // '*' stands for a cell without a port, such as a control cell; hasPort then stays false
        // and no pin is looked for.
        if (r.isPunct("*")) {
            r.next();
        } else {
            if (!portRef(r, cell.port))
                break;
            cell.hasPort = true;
        }
        std::string_view function, safe;
        if (!r.expect(",") || !r.word(function, "cell function") || !r.expect(",") || !r.word(safe, "safe value"))
            break;
        static const std::pair<const char *, CellFunction> functions[] = {
            {"INPUT", CellFunction::Input},       {"OUTPUT2", CellFunction::Output2},
            {"OUTPUT3", CellFunction::Output3},   {"CONTROL", CellFunction::Control},
            {"CONTROLR", CellFunction::ControlR}, {"INTERNAL", CellFunction::Internal},
            {"CLOCK", CellFunction::Clock},       {"BIDIR", CellFunction::Bidir},
            {"BIDIR_IN", CellFunction::BidirIn},  {"BIDIR_OUT", CellFunction::BidirOut},
            {"OBSERVE_ONLY", CellFunction::ObserveOnly}};
        // Compared without regard to case. A name that is not in the table leaves the function
        // Unknown, and that gives the error.
        for (auto &[fname, f] : functions)
            if (equalNoCase(function, fname))
                cell.function = f;
        if (cell.function == CellFunction::Unknown)
            r.error(pos, "cell " + num + ": unknown function '" + std::string(function) + "'");
        if (safe.size() != 1 || (safe[0] != '0' && safe[0] != '1' && upperChar(safe[0]) != 'X'))
            r.error(pos, "cell " + num + ": safe value must be 0, 1 or X");
        else
            cell.safe = upperChar(safe[0]);
        // The last three fields come together or not at all: a cell like "5 (BC_1, Q, output3, X,
        // 9, 1, Z)" is switched off by cell 9 holding 1 and then shows Z.
        if (r.isPunct(",")) {
            r.next();
            std::string_view ccell, disval, rslt;
            if (!r.word(ccell, "control cell") || !r.expect(",") || !r.word(disval, "disable value") ||
                !r.expect(",") || !r.word(rslt, "disable result"))
                break;
            if (!parseInt(ccell, cell.controlCell)) {
                r.error(pos, "cell " + num + ": control cell '" + std::string(ccell) + "' is not a number");
                cell.controlCell = -1;
            }
            if (disval != "0" && disval != "1")
                r.error(pos, "cell " + num + ": disable value must be 0 or 1");
            else
                cell.disableValue = disval[0];
            static const std::pair<const char *, DisableResult> results[] = {
                {"Z", DisableResult::Z},         {"WEAK0", DisableResult::Weak0}, {"WEAK1", DisableResult::Weak1},
                {"PULL0", DisableResult::Pull0}, {"PULL1", DisableResult::Pull1}, {"KEEPER", DisableResult::Keeper}};
            for (auto &[rname, res] : results)
                if (equalNoCase(rslt, rname))
                    cell.disableResult = res;
            if (cell.disableResult == DisableResult::None)
                r.error(pos, "cell " + num + ": unknown disable result '" + std::string(rslt) + "'");
        }
        if (!r.expect(")"))
            break;
        if (cell.hasPort)
            cell.pin = pinOf(cell.port, cell.line, [&] { return "cell " + num; });
        // The cell number is not negative, as parseInt takes digits alone, so the test against the
        // length is enough before it is used as an index.
        if (length > 0) {
            if (cell.number >= length) {
                r.error(pos, "cell " + num + " is outside BOUNDARY_LENGTH " + std::to_string(length));
            } else if (firstLine[cell.number] != 0) {
                r.error(pos, "cell " + num + " is listed twice (first on line " +
                                 std::to_string(firstLine[cell.number]) + ")");
            } else {
                firstLine[cell.number] = cell.line;
            }
        }
        // Cells are kept in the order of the text, also those reported as double or outside the
        // register. A cell's place in the list is therefore not its number.
        d().cells.push_back(std::move(cell));
        if (r.isPunct(","))
            r.next();
        else if (!r.atEnd())
            r.expect(",");
    }
    // A reading that broke off has seen part of the cells. The checks below would then report the
    // others as missing or out of place.
    if (!r.ok())
        return;
    // Made after the loop, over the stored cells. Only the range is tested here, not whether the
    // cell named is a control cell.
    for (const Cell &c : d().cells)
        if (c.controlCell >= 0 && length > 0 && c.controlCell >= length)
            ctx_.error(c.line, "cell " + std::to_string(c.number) + ": control cell " + std::to_string(c.controlCell) +
                                   " is outside the register");
    if (length > 0) {
        // One message with the first gap stands for all, so a wrong BOUNDARY_LENGTH does not bring
        // an error for each number that is not listed.
        int missing = 0;
        int firstMissing = -1;
        for (int i = 0; i < length; ++i)
            if (firstLine[i] == 0) {
                if (firstMissing < 0)
                    firstMissing = i;
                ++missing;
            }
        if (missing > 0)
            ctx_.error(regAttr->line, "BOUNDARY_REGISTER lists " + std::to_string(d().cells.size()) +
                                          " cells, BOUNDARY_LENGTH is " + std::to_string(length) + " (cell " +
                                          std::to_string(firstMissing) + " is missing)");
    }
}

} // namespace

int Device::errorCount() const
{
    return static_cast<int>(std::count_if(messages.begin(), messages.end(), [](const Message &m) { return m.error; }));
}

int Device::warningCount() const
{
    // A message is either an error or a warning, so what is not counted as an error is a warning.
    return static_cast<int>(messages.size()) - errorCount();
}

// Rebuilds the three lookups (ports by name, first pin of each port, pins by physical name) from
// the lists. They are not updated by themselves, so it must be called again after ports, pins or
// physical names change.
void Device::buildIndex()
{
    portIndex.clear();
    pinBase.assign(ports.size(), 0);
    int base = 0;
    for (size_t i = 0; i < ports.size(); ++i) {
        portIndex.emplace(upper(ports[i].name), static_cast<int>(i));
        pinBase[i] = base;
        // With ports of 1, 8 and 1 bits the bases are 0, 1 and 9. This holds as long as `pins`
        // lists the elements port by port, as Builder::run makes them.
        base += ports[i].width();
    }
    const size_t named = static_cast<size_t>(
        std::count_if(pins.begin(), pins.end(), [](const Pin &pin) { return !pin.physical.empty(); }));
    // The table does not grow later, so it gets room for twice the names at once: 100 names take
    // 256 slots. At least half stay empty, which a search for an unknown name needs to stop.
    // Without names it has no slots at all.
    physicalIndex.assign(named > 0 ? std::bit_ceil(2 * named) : 0, 0);
    const auto nameOf = [this](int pin) { return std::string_view(pins[static_cast<size_t>(pin)].physical); };
    for (size_t i = 0; i < pins.size(); ++i) {
        if (pins[i].physical.empty())
            continue;
        const uint64_t hash = foldedHash(pins[i].physical);
        const size_t slot = foldedSlot(physicalIndex, pins[i].physical, hash, nameOf);
        if (physicalIndex[slot] == 0) // the first pin of a name is the one found
            physicalIndex[slot] = foldedEntry(hash, static_cast<int>(i));
    }
}

int Device::findPort(std::string_view name) const
{
    auto it = portIndex.find(upper(name));
    return it == portIndex.end() ? -1 : it->second;
}

// `id` may be written in any case. The answer is -1 for an unknown port, an index outside its
// range, a vector without an index and a plain port with one.
int Device::findPin(const PortId &id) const
{
    return pinInPort(*this, findPort(id.name), id);
}

int Device::findPinByPhysical(std::string_view physical) const
{
    // foldedSlot can't work on a table without slots, so this state is answered first.
    if (physicalIndex.empty())
        return -1;
    const uint64_t entry = physicalIndex[foldedSlot(physicalIndex, physical, foldedHash(physical), [this](int pin) {
        return std::string_view(pins[static_cast<size_t>(pin)].physical);
    })];
    return entry != 0 ? foldedNumber(entry) : -1;
}

int Device::findInstruction(std::string_view name) const
{
    // A plain search through the list, which is not expected to be long; there is no index to keep
    // up to date while readInstructions adds to it.
    for (size_t i = 0; i < instructions.size(); ++i)
        if (equalNoCase(instructions[i].name, name))
            return static_cast<int>(i);
    return -1;
}

// The first pin marked as the test reset, or -1 for a device that has none. The marks are set by
// readTapPins.
int Device::trstPin() const
{
    for (size_t i = 0; i < pins.size(); ++i)
        if (pins[i].function == PinTrst)
            return static_cast<int>(i);
    return -1;
}

namespace {

// Reads a description from text. `owner`, when given, holds the text and is emptied once the
// statements are parsed: the checks that follow need only what the parse kept, so a large file's
// text need not stay beside the model they build.
std::unique_ptr<Device> readDescription(std::string_view text, Buffer *owner, const std::string &fileName,
                                        const std::string &package, bool readIsc)
{
    // Declared first and so destroyed last: what the parser and the builder give back while they
    // are taken down still finds the list open, and the list is emptied after that.
    [[maybe_unused]] ReadScope scope;
    auto device = std::make_unique<Device>();
    device->fileName = fileName;
    Context ctx(*device);
    Parser parser(text, ctx);
    parser.run();
    // run() may stop early, at a second entity or at a foreign word. The lexer has to reach the
    // end before the text is given up below, because its views point into it.
    parser.drain();
    // Swapping with an empty buffer frees the memory, where clear() would keep the capacity. The
    // block then goes to the kept ones, to be used for the pins. No token may be read after this.
    if (owner)
        Buffer().swap(*owner);
    // Another kind of file (a JEDEC or STAPL file, a netlist) is said to be one first: the
    // attributes that a description must have are not looked for in it.
    if (!parser.sawEntity()) {
        ctx.error(0, "not a BSDL file: it holds no entity");
    } else {
        Builder builder(parser, ctx, package, readIsc);
        builder.run();
    }
    // Has to come before the sorting, so that the count lines find their place by line number too.
    ctx.finish();
    std::stable_sort(device->messages.begin(), device->messages.end(),
                     [](const Message &a, const Message &b) { return a.line < b.line; });
    return device;
}

} // namespace

// The caller's text is viewed and not copied; it has to last for the call, while the device keeps
// copies of what it needs.
std::unique_ptr<Device> parseText(std::string_view text, const std::string &fileName, const std::string &package,
                                  bool readIsc)
{
    return readDescription(text, nullptr, fileName, package, readIsc);
}

namespace {

// A template since the same reading serves a std::string for other callers and the reader's own
// Buffer. On failure the text is left empty, and `error` may be null.
template <class String>
bool readInto(const std::string &path, String &text, std::string *error)
{
    text.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        if (error)
            *error = "cannot open the file";
        return false;
    }
    // A regular file is read in one piece of its size; what is left (all of a pipe or of anything
    // that tells no size) in blocks. A read that fails (a folder) leaves the stream bad.
    std::error_code sizeError;
    const bool regular = std::filesystem::is_regular_file(path, sizeError) && !sizeError;
    // An empty file, and one that reports a size of 0 although it has content, skips the single
    // read and is taken by the block loop.
    const std::uintmax_t size = regular ? std::filesystem::file_size(path, sizeError) : 0;
    try {
        if (!sizeError && size > 0) {
            text.resize(static_cast<size_t>(size));
            in.read(text.data(), static_cast<std::streamsize>(size));
            // The file may have become shorter since its size was taken; the text is cut to what
            // really arrived.
            text.resize(static_cast<size_t>(in.gcount()));
            // A short read sets the fail and end bits, which would keep the loop below from
            // trying. Clearing them lets it ask once more and pick up what was added to the file
            // meanwhile; normally it gets nothing and ends. A bad stream is left as it is.
            if (!in.bad())
                in.clear(in.rdstate() & ~(std::ios::failbit | std::ios::eofbit));
        }
        char block[65536];
        while (in && !in.bad()) {
            in.read(block, sizeof block);
            // The last read usually fills part of the block and also ends the stream, so the count
            // is what tells how much to add, and it is added before the loop tests the stream.
            text.append(block, static_cast<size_t>(in.gcount()));
        }
    } catch (const std::bad_alloc &) {
        text.clear();
        if (error)
            *error = "cannot read the file";
        return false;
    }
    if (in.bad()) {
        text.clear();
        if (error)
            *error = "cannot read the file";
        return false;
    }
    return true;
}

} // namespace

bool readWholeFile(const std::string &path, std::string &text, std::string *error)
{
    return readInto(path, text, error);
}

std::unique_ptr<Device> parseFile(const std::string &path, const std::string &package, std::string *readError,
                                  bool readIsc)
{
    // Being declared before the text, it is destroyed after it. It also spans the call of
    // readDescription, whose own scope is nested in this one and so does not empty the list of
    // kept blocks.
    [[maybe_unused]] ReadScope scope; // ends after the text has gone
    Buffer text; // the reader's own: on huge pages when it is large
    if (!readInto(path, text, readError))
        return nullptr;
    // The text is passed twice: as the view to parse, and as the owner to be emptied once the
    // statements are read.
    return readDescription(text, &text, path, package, readIsc);
}

} // namespace bevrik
