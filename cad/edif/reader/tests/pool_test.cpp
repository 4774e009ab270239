// The tree pool, the error report and the text routines.
#include "edif_test_support.h"

#include <sys/mman.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>

using namespace ediftest;

namespace {

Message internal(const char *name)
{
    return {EngineMessage_Error, 1, std::string("Internal error ") + name};
}

// A piece of which four fill a block.
constexpr size_t kQuarterBlock = 25584 / 4 / 8 * 8;

// Takes blocks * 4 quarter-block pieces from the pool, in order.
std::vector<char *> FillBlocks(Context &c, int blocks)
{
    std::vector<char *> pieces;
    for (int i = 0; i < 4 * blocks; ++i)
        pieces.push_back(static_cast<char *>(edif_malloc(&c, kQuarterBlock)));
    return pieces;
}

bool zeroed(const void *piece, size_t size)
{
    const unsigned char *p = static_cast<const unsigned char *>(piece);
    for (size_t i = 0; i < size; ++i)
        if (p[i])
            return false;
    return true;
}

TEST(EdifPool, BlocksOfTheNativeLayout)
{
    Context c;
    EXPECT_EQ(edif_pool_payload, 25584u);

    // The whole payload fits a fresh block.
    char *whole = static_cast<char *>(edif_malloc(&c, 25584));
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(zeroed(whole, 25584));
    EdifPoolInfo info = edif_pool_info();
    EXPECT_EQ(info.blocks, 1);
    EXPECT_EQ(info.headCapacity, 25584u);
    EXPECT_EQ(info.headUsed, 25584u);

    // One byte more: rounded up and given an oversized block of its own.
    char *big = static_cast<char *>(edif_malloc(&c, 25585));
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(zeroed(big, 25592));
    info = edif_pool_info();
    EXPECT_EQ(info.blocks, 2);
    EXPECT_EQ(info.headCapacity, 25592u);
    EXPECT_EQ(info.headUsed, 25592u);

    // The next small request opens a new standard block.
    void *small = edif_malloc(&c, 4);
    ASSERT_NE(small, nullptr);
    info = edif_pool_info();
    EXPECT_EQ(info.blocks, 3);
    EXPECT_EQ(info.headCapacity, 25584u);
    EXPECT_EQ(info.headUsed, 8u);

    // A request that does not fit the newest block opens another; the room left in the older one
    // is not used again, even by a request that would fit it.
    ASSERT_NE(edif_malloc(&c, 25580), nullptr);
    EXPECT_EQ(edif_pool_info().blocks, 4);
    ASSERT_NE(edif_malloc(&c, 8), nullptr);
    EXPECT_EQ(edif_pool_info().blocks, 5);
    EXPECT_TRUE(c.messages.empty());

    edif_free_all(&c);
    info = edif_pool_info();
    EXPECT_EQ(info.blocks, 0);
    EXPECT_EQ(info.headUsed, 0u);
}

TEST(EdifPool, PiecesAreAlignedZeroFilledAndApart)
{
    Context c;
    std::vector<char *> pieces;
    for (size_t size : {1u, 3u, 13u, 8u, 17u}) {
        char *p = static_cast<char *>(edif_malloc(&c, size));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        EXPECT_TRUE(zeroed(p, size));
        std::memset(p, 0xAB, size);
        pieces.push_back(p);
    }
    EXPECT_EQ(pieces[1] - pieces[0], 8);
    EXPECT_EQ(pieces[3] - pieces[2], 16);
    EXPECT_EQ(edif_pool_info().headUsed, 8u + 8 + 16 + 8 + 24);
    edif_free_all(&c);
}

// Texts take their exact size from the back of the newest block's room, records stay aligned at its
// front; mixed, they fill blocks without overlapping.
TEST(EdifPool, TextsAndRecordsShareABlockWithoutOverlap)
{
    Context c;
    char *record = static_cast<char *>(edif_malloc(&c, 5)); // opens the block
    char *ab = strsave(&c, "ab");
    char *abcde = strsave(&c, "abcde");
    char *next = static_cast<char *>(edif_malloc(&c, 1));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(next - record, 8);
    EXPECT_EQ(edif_pool_info().headUsed, 8u + 3 + 6 + 8);
    EXPECT_EQ(ab - abcde, 6);
    EXPECT_STREQ(ab, "ab");
    EXPECT_STREQ(abcde, "abcde");
    edif_free_all(&c);

    struct Piece {
        char *at;
        size_t size;
        char fill;
    };
    std::vector<Piece> pieces;
    for (int i = 0; i < 20000; ++i) {
        const size_t size = 1 + static_cast<size_t>(i * 7919 % 61);
        const char fill = static_cast<char>('a' + i % 26);
        char *at = nullptr;
        if (i % 3 == 0) {
            at = static_cast<char *>(edif_malloc(&c, size));
            ASSERT_NE(at, nullptr);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(at) % 8, 0u) << i;
            ASSERT_TRUE(zeroed(at, size)) << i;
            std::memset(at, fill, size);
        } else {
            const std::string text(size - 1, fill);
            at = edif_save_text(&c, text.c_str(), text.size());
            ASSERT_NE(at, nullptr);
        }
        pieces.push_back({at, size, fill});
    }
    EXPECT_GT(edif_pool_info().blocks, 1);
    for (const Piece &p : pieces) {
        const size_t body = p.at[p.size - 1] == '\0' ? p.size - 1 : p.size;
        ASSERT_EQ(std::string(p.at, body), std::string(body, p.fill));
    }
    EXPECT_TRUE(c.messages.empty());
    edif_free_all(&c);
}

// A large read takes many blocks (past the first slabs, from memory of another kind in optimised
// builds): each comes zero-filled, apart from the others, also when the pool is filled a second
// time after being freed.
TEST(EdifPool, ManyBlocksStayZeroFilledAndApartAcrossReads)
{
    Context c;
    const size_t piece = kQuarterBlock;
    for (int read = 0; read < 2; ++read) {
        std::vector<char *> pieces;
        for (int i = 0; i < 4 * 300; ++i) {
            char *p = static_cast<char *>(edif_malloc(&c, piece));
            ASSERT_NE(p, nullptr);
            ASSERT_TRUE(zeroed(p, piece)) << "read " << read << " piece " << i;
            std::memset(p, 0x5A, piece);
            pieces.push_back(p);
        }
        EXPECT_EQ(edif_pool_info().blocks, 300);
        std::sort(pieces.begin(), pieces.end());
        for (size_t i = 1; i < pieces.size(); ++i)
            ASSERT_GE(pieces[i] - pieces[i - 1], static_cast<std::ptrdiff_t>(piece));
        EXPECT_TRUE(c.messages.empty());
        edif_free_all(&c);
        EXPECT_EQ(edif_pool_info().blocks, 0);
    }
}

// With a keeper set, freeing a large read hands over its mapped slabs (whole, on their size
// boundary, holding the pieces past the first slabs) instead of unmapping them; builds with
// AddressSanitizer map none.
TEST(EdifPool, FreedMappedSlabsGoToTheKeeper)
{
    static std::vector<void *> kept;
    kept.clear();
    Context c;
    [[maybe_unused]] const size_t piece = kQuarterBlock; // read only where slabs are mapped
    const std::vector<char *> pieces = FillBlocks(c, 300);
    edif_pool_keep_slabs([](void *slab) { kept.push_back(slab); });
    edif_free_all(&c);
    edif_pool_keep_slabs(nullptr);
    EXPECT_EQ(edif_pool_info().blocks, 0);
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_TRUE(kept.empty());
#else
    ASSERT_FALSE(kept.empty());
    const auto inKept = [&](const char *p) {
        return std::any_of(kept.begin(), kept.end(), [&](void *slab) {
            return p >= static_cast<char *>(slab) && p + piece <= static_cast<char *>(slab) + EDIF_POOL_MAPPED_SLAB_SIZE;
        });
    };
    for (void *slab : kept)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(slab) % EDIF_POOL_MAPPED_SLAB_SIZE, 0u);
    EXPECT_FALSE(inKept(pieces.front())); // the first slabs are the heap's
    EXPECT_TRUE(inKept(pieces.back()));
    for (void *slab : kept)
        munmap(slab, EDIF_POOL_MAPPED_SLAB_SIZE);
#endif
}

// Giving back: the slabs made after the given one and before the one preceding the reached
// record's go back once (to the keeper, or poisoned under the sanitizer, whose slabs are one block
// each), the heap's first slabs and the rest stay until the pool is freed, which hands on only the
// slabs it still has.
TEST(EdifPool, GivenBackSlabsLieWhollyBetween)
{
    static std::vector<void *> kept;
    kept.clear();
    Context c;
    [[maybe_unused]] const size_t piece = kQuarterBlock; // read only where slabs are mapped
    const std::vector<char *> pieces = FillBlocks(c, 700);
    const uint32_t last = edif_pool_slab_number(pieces.back());
    EXPECT_EQ(edif_pool_slab_number(pieces.front()), 1u);
    EXPECT_EQ(edif_pool_slab_number(&c), 0u);
    const auto numberOf = [](const char *p) { return edif_pool_slab_number(p); };
    // From the first mapped slab, or the tenth block; the reached piece in the last slab.
    const char *from = pieces[4 * 70];
    const uint32_t after = numberOf(from);
    ASSERT_LT(after + 3, last);
    edif_pool_keep_slabs([](void *slab) { kept.push_back(slab); });
    edif_pool_give_back(&c, after, pieces.back());
    const int given = static_cast<int>(last - after - 2);
    EXPECT_EQ(edif_pool_info().slabsGivenBack, given);
    edif_pool_give_back(&c, after, pieces.back());
    EXPECT_EQ(edif_pool_info().slabsGivenBack, given);
    std::vector<char *> back, stay;
    for (char *p : pieces)
        (numberOf(p) > after && numberOf(p) + 1 < last ? back : stay).push_back(p);
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_TRUE(kept.empty());
    for (char *p : back)
        ASSERT_TRUE(__asan_address_is_poisoned(p));
    for (char *p : stay)
        ASSERT_FALSE(__asan_address_is_poisoned(p));
#else
    // The given-back slabs are no longer numbered; those left are.
    const auto inKept = [&](const char *p) {
        return std::any_of(kept.begin(), kept.end(), [&](void *slab) {
            return p >= static_cast<char *>(slab) && p + piece <= static_cast<char *>(slab) + EDIF_POOL_MAPPED_SLAB_SIZE;
        });
    };
    ASSERT_EQ(kept.size(), static_cast<size_t>(given));
    size_t gone = 0;
    for (char *p : pieces) {
        if (inKept(p)) {
            ++gone;
            ASSERT_EQ(numberOf(p), 0u);
        } else {
            ASSERT_NE(numberOf(p), 0u);
            ASSERT_TRUE(numberOf(p) <= after || numberOf(p) + 1 >= last);
        }
    }
    EXPECT_GT(gone, 0u);
    EXPECT_EQ(numberOf(from), after);
#endif
    const size_t handed = kept.size();
    edif_free_all(&c);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_GT(kept.size(), handed);
#else
    EXPECT_EQ(kept.size(), handed);
#endif
    edif_pool_keep_slabs(nullptr);
    EXPECT_EQ(edif_pool_info().slabsGivenBack, 0);
    // Freeing hands on the remaining mapped slabs only.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(std::adjacent_find(kept.begin(), kept.end()), kept.end());
    for (void *slab : kept)
        munmap(slab, EDIF_POOL_MAPPED_SLAB_SIZE);
}

// The first slabs of a read come from the engine context's heap; a walk that starts in the first of
// them gives the others back to that heap as it passes them (poisoned under the sanitizer), none to
// the keeper, and what lies from the slab before the reached one on stays.
TEST(EdifPool, HeapSlabsBehindTheWalkGoBackToTheHeap)
{
    static int keeps;
    keeps = 0;
    Context c;
    const std::vector<char *> pieces = FillBlocks(c, 70); // the heap's 64 blocks and a few more
    const auto numberOf = [](const char *p) { return edif_pool_slab_number(p); };
    const uint32_t last = numberOf(pieces.back());
    ASSERT_EQ(numberOf(pieces.front()), 1u);
    ASSERT_GT(last, 4u);
    std::vector<uint32_t> before;
    size_t between = 0;
    for (char *p : pieces) {
        before.push_back(numberOf(p));
        between += before.back() > 1 && before.back() + 1 < last;
    }
    edif_pool_keep_slabs([](void *) { ++keeps; });
    edif_pool_give_back(&c, 1, pieces.back());
    edif_pool_keep_slabs(nullptr);
    EXPECT_EQ(edif_pool_info().slabsGivenBack, static_cast<int>(last - 3));
    EXPECT_EQ(keeps, 0);
    size_t back = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
#if defined(__SANITIZE_ADDRESS__)
        const bool given = __asan_address_is_poisoned(pieces[i]);
#else
        const bool given = numberOf(pieces[i]) == 0;
#endif
        EXPECT_EQ(given, before[i] > 1 && before[i] + 1 < last) << before[i];
        back += given;
    }
    EXPECT_EQ(back, between);
    EXPECT_GT(between, 0u);
    // A piece of the slab the walk started in, and of the last two, reads as it was written.
    std::memset(pieces.front(), 0x5A, kQuarterBlock);
    std::memset(pieces.back(), 0x5A, kQuarterBlock);
    edif_free_all(&c);
    EXPECT_EQ(edif_pool_info().slabsGivenBack, 0);
}

TEST(EdifPool, FailedBlockLeavesThePoolAsItWas)
{
    Context c;
    ASSERT_NE(edif_malloc(&c, 25584 - 16), nullptr);
    edif_pool_fail_next_block();
    EXPECT_EQ(edif_malloc(&c, 32), nullptr);
    EXPECT_EQ(c.messages, (std::vector<Message>{kNoMemory, internal("EDIF_CANNOT_ALLOCATE")}));
    EXPECT_EQ(c.counters.errorCount, 2);
    // The head block still serves what fits it.
    EXPECT_NE(edif_malloc(&c, 16), nullptr);
    EXPECT_EQ(edif_pool_info().blocks, 1);
    edif_free_all(&c);
}

TEST(EdifErrorReport, CodeNames)
{
    const std::pair<int, const char *> names[] = {
        {1, "EDIF_EISROOT_ALREADY_ALLOCATED"}, {2, "EDIF_NULL_POINTER_SPECIFIED"},
        {3, "EDIF_EISROOT_NOT_ALLOCATED"},     {4, "EDIF_CELL_NOT_FOUND"},
        {5, "EDIF_LIBRARY_NOT_FOUND"},         {6, "EDIF_VIEW_NOT_FOUND"},
        {7, "EDIF_INSTANCE_NOT_FOUND"},        {8, "EDIF_EDIF_NOT_FOUND"},
        {9, "EDIF_STRING_OVERFLOW"},           {10, "EDIF_SUBSTRING_NOT_FOUND"},
        {11, "EDIF_EXTERNAL_NOT_FOUND"},       {1000, "EDIF_NO_ERROR"},
        {1001, "EDIF_STORE_FAILED"},           {1002, "EDIF_CANNOT_ALLOCATE"},
        {1003, "EDIF_PROPERTY_NOT_FOUND"},     {1004, "EDIF_DESIGN_NOT_FOUND"},
        {1005, "EDIF_NET_NOT_FOUND"},          {1006, "EDIF_ILLEGAL_ERROR_CODE"},
        {1007, "EDIF_ILLEGAL_SEVERITY_CODE"},  {1008, "EDIF_PORT_NOT_FOUND"},
        {1009, "EDIF_CONSTRUCT_SKIPPED"}};
    Context c;
    for (const auto &[code, name] : names)
        EXPECT_STREQ(convert_error_code(&c, code), name) << code;
    EXPECT_TRUE(c.messages.empty());
}

TEST(EdifErrorReport, InternalErrors)
{
    Context c;
    edif_report_error(&c, 1, EDIF_VIEW_NOT_FOUND);
    EXPECT_EQ(c.messages, std::vector<Message>{internal("EDIF_VIEW_NOT_FOUND")});

    // An unknown code: its own report comes first, then the outer one with an empty name.
    c.clear();
    edif_report_error(&c, 1, 12);
    EXPECT_EQ(c.messages, (std::vector<Message>{internal("EDIF_ILLEGAL_ERROR_CODE"), internal("")}));

    // An unknown severity: only the report of the severity, as an error.
    c.clear();
    edif_report_error(&c, 6, EDIF_VIEW_NOT_FOUND);
    EXPECT_EQ(c.messages, std::vector<Message>{internal("EDIF_ILLEGAL_SEVERITY_CODE")});
    EXPECT_EQ(c.counters.errorCount, 1);
}

TEST(EdifErrorReport, SeveritiesAgainstVerbosity)
{
    struct Row {
        int severity;
        int kind;
        int level;
        int shownFrom; // lowest verbosity that delivers it
        int errors;    // counted per delivery
        int warnings;
    };
    const Row rows[] = {{1, EngineMessage_Error, 1, 1, 1, 0},   {2, EngineMessage_Error, 1, 1, 1, 0},
                        {3, EngineMessage_Warning, 2, 2, 0, 1}, {4, EngineMessage_Progress, 4, 4, 0, 0},
                        {5, EngineMessage_Info, 3, 3, 0, 0}};
    for (const Row &row : rows) {
        for (int verbosity = 0; verbosity <= 4; ++verbosity) {
            Context c(verbosity);
            convert_severity_code(&c, row.severity, "text");
            const bool shown = verbosity >= row.shownFrom;
            SCOPED_TRACE(testing::Message() << "severity " << row.severity << " verbosity " << verbosity);
            if (shown)
                EXPECT_EQ(c.messages, (std::vector<Message>{{row.kind, row.level, "text"}}));
            else
                EXPECT_TRUE(c.messages.empty());
            EXPECT_EQ(c.counters.errorCount, shown ? row.errors : 0);
            EXPECT_EQ(c.counters.warningCount, shown ? row.warnings : 0);
        }
    }
}

TEST(EdifErrorReport, TextsArriveAsGiven)
{
    Context c;
    convert_severity_code(&c, 2, "value %d and %s");
    const std::string longText(1500, 'x');
    convert_severity_code(&c, 3, longText.c_str());
    ASSERT_EQ(c.messages.size(), 2u);
    EXPECT_EQ(c.messages[0].text, "value %d and %s");
    EXPECT_EQ(c.messages[1].text, std::string(1023, 'x'));
}

TEST(EdifText, SameText)
{
    const struct {
        const char *first;
        const char *second;
        int same;
    } rows[] = {{"abc", "ABC", 1}, {"", "", 1},        {"abc", "abcd", 0}, {"abcd", "abc", 0},
                {"abc", nullptr, 0}, {nullptr, "abc", 0}, {nullptr, nullptr, 0}, {"a_1", "A_1", 1}};
    Context c;
    for (const auto &row : rows)
        EXPECT_EQ(edif_same_text(&c, row.first, row.second), row.same)
            << (row.first ? row.first : "<none>") << " / " << (row.second ? row.second : "<none>");
}

TEST(EdifText, StrsaveCopiesIntoThePool)
{
    Context c;
    char original[] = "Graphic";
    char *copy = strsave(&c, original);
    ASSERT_NE(copy, nullptr);
    original[0] = 'X';
    EXPECT_STREQ(copy, "Graphic");
    EXPECT_EQ(edif_pool_info().headUsed, 8u);

    edif_free_all(&c);
    edif_pool_fail_next_block();
    EXPECT_EQ(strsave(&c, "abc"), nullptr);
    EXPECT_EQ(c.messages, (std::vector<Message>{kNoMemory, internal("EDIF_CANNOT_ALLOCATE"),
                                                internal("EDIF_CANNOT_ALLOCATE")}));
}

TEST(EdifText, NameDefText)
{
    Context c;
    auto word = [](const void *p) {
        EdifWord w;
        w.ref = const_cast<void *>(p);
        return w;
    };
    EdifWord id;
    id.text = const_cast<char *>("AND2");
    EIS_nameDef *byIdentifier = store_nameDef(&c, EDIF_TYPE_IDENTIFIER, id);
    EXPECT_STREQ(edif_nameDef_text(&c, byIdentifier), "AND2");

    EIS_name *name = store_name(&c, "OR2", nullptr);
    EIS_nameDef *byName = store_nameDef(&c, EDIF_TYPE_name, word(name));
    EXPECT_STREQ(edif_nameDef_text(&c, byName), "OR2");

    // A rename is known by its first part, never by its string.
    EdifWord str;
    str.text = const_cast<char *>("A<0>");
    EIS_rename_ASS2 *second = store_rename_ASS2(&c, EDIF_TYPE_STRING, str);
    id.text = const_cast<char *>("A_0");
    EIS_rename *renameId = store_rename(&c, store_rename_ASS(&c, EDIF_TYPE_IDENTIFIER, id), second);
    EXPECT_STREQ(edif_nameDef_text(&c, store_nameDef(&c, EDIF_TYPE_rename, word(renameId))), "A_0");
    EIS_rename *renameName = store_rename(&c, store_rename_ASS(&c, EDIF_TYPE_name, word(name)), second);
    EXPECT_STREQ(edif_nameDef_text(&c, store_nameDef(&c, EDIF_TYPE_rename, word(renameName))), "OR2");

    EXPECT_EQ(edif_nameDef_text(&c, nullptr), nullptr);
    EXPECT_EQ(edif_nameDef_text(&c, store_nameDef(&c, EDIF_TYPE_cell, word(name))), nullptr);
    EXPECT_TRUE(c.messages.empty());

    // A name choice without its name record is reported; the quiet walk stays silent.
    EIS_nameDef *broken = store_nameDef(&c, EDIF_TYPE_name, word(nullptr));
    EXPECT_EQ(edif_nameDef_text_quiet(broken), nullptr);
    EXPECT_TRUE(c.messages.empty());
    EXPECT_EQ(edif_nameDef_text(&c, broken), nullptr);
    EXPECT_EQ(c.messages, std::vector<Message>{internal("EDIF_NULL_POINTER_SPECIFIED")});
    edif_free_all(&c);
}

} // namespace
