// The block pool behind the tree and the token values, and the lists whose first slots share the
// list's own block.
#include "vurutest.h"

#include "vurutree.h"

#include <cstring>

using namespace vurutest;

namespace {

void fill(void *block, size_t size, int seed)
{
    for (size_t i = 0; i < size; ++i)
        static_cast<unsigned char *>(block)[i] = static_cast<unsigned char>(seed + i);
}

bool holds(const void *block, size_t size, int seed)
{
    for (size_t i = 0; i < size; ++i)
        if (static_cast<const unsigned char *>(block)[i] != static_cast<unsigned char>(seed + i))
            return false;
    return true;
}

bool zero(const void *block, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        if (static_cast<const unsigned char *>(block)[i] != 0)
            return false;
    return true;
}

TEST(VuruPool, BlocksKeepTheirBytesAreZeroedWhenReusedAndResizeInPlaceOrByMoving)
{
    Context context;
    const int64_t live = VuruPool_LiveBlocks();
    // Sizes across the small classes and past them (heap blocks).
    std::vector<std::pair<void *, size_t>> blocks;
    for (size_t size = 0; size < 1300; size += 7) {
        void *block = VuruPool_Alloc(&context, static_cast<int32_t>(size));
        ASSERT_TRUE(block);
        EXPECT_TRUE(zero(block, size)) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
        fill(block, size, static_cast<int>(size));
        blocks.push_back({block, size});
    }
    // Every other block freed and taken again: the new blocks are zero-filled, the others intact.
    for (size_t i = 0; i < blocks.size(); i += 2)
        VuruPool_Free(&context, blocks[i].first);
    for (size_t i = 0; i < blocks.size(); i += 2) {
        blocks[i].first = VuruPool_Alloc(&context, static_cast<int32_t>(blocks[i].second));
        ASSERT_TRUE(blocks[i].first);
        EXPECT_TRUE(zero(blocks[i].first, blocks[i].second)) << blocks[i].second;
        fill(blocks[i].first, blocks[i].second, static_cast<int>(blocks[i].second));
    }
    for (const auto &[block, size] : blocks)
        EXPECT_TRUE(holds(block, size, static_cast<int>(size))) << size;

    // Growing keeps the bytes, from a small block to a heap block and on; shrinking too.
    for (auto &[block, size] : blocks) {
        const size_t grown = size * 2 + 100;
        block = VuruPool_Realloc(&context, block, static_cast<int32_t>(grown));
        ASSERT_TRUE(block);
        EXPECT_TRUE(holds(block, size, static_cast<int>(size))) << size;
        fill(block, grown, 3);
        block = VuruPool_Realloc(&context, block, static_cast<int32_t>(size / 2));
        ASSERT_TRUE(block);
        EXPECT_TRUE(holds(block, size / 2, 3)) << size;
    }
    char *copy = VuruPool_StrNDup(&context, "abcdef", 3);
    EXPECT_STREQ(copy, "abc");
    VuruPool_Free(&context, copy);
    EXPECT_EQ(VuruPool_StrDup(&context, nullptr), nullptr);
    VuruPool_Free(&context, nullptr);

    for (const auto &[block, size] : blocks)
        VuruPool_Free(&context, block);
    EXPECT_EQ(VuruPool_LiveBlocks(), live);
    EXPECT_TRUE(context.messages.empty());
    // A negative size is refused with the allocation report.
    EXPECT_EQ(VuruPool_Alloc(&context, -1), nullptr);
    EXPECT_EQ(context.errors(), std::vector<std::string>{"Memory allocation error"});
}

TEST(VuruList, ItemsStayInOrderWhileTheListGrowsOutOfItsBlockAndShrinksAgain)
{
    Context context;
    const int64_t live = VuruPool_LiveBlocks();
    for (uint32_t step : {1u, 3u, 100u}) {
        VuruList *list = mklist(&context, nullptr, step);
        ASSERT_TRUE(list);
        std::vector<int *> expected;
        for (int i = 0; i < 300; ++i) {
            int *value = static_cast<int *>(VuruPool_Alloc(&context, sizeof(int)));
            *value = i;
            ASSERT_EQ(addtolist(&context, list, value), list);
            expected.push_back(value);
        }
        EXPECT_EQ(list->step, step);
        // Items removed from the front, the middle and the end, down to none.
        for (int round = 0; !expected.empty(); ++round) {
            const size_t at = round % 3 == 0 ? 0 : round % 3 == 1 ? expected.size() / 2 : expected.size() - 1;
            void *gone = removefromlist(&context, list, static_cast<int32_t>(at + 1));
            ASSERT_EQ(gone, expected[at]);
            VuruPool_Free(&context, gone);
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
            ASSERT_EQ(list->count, static_cast<int32_t>(expected.size()));
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(list->items[i], expected[i]) << step << " " << round;
        }
        // Emptied, it takes items again.
        int *last = static_cast<int *>(VuruPool_Alloc(&context, sizeof(int)));
        ASSERT_EQ(addtolist(&context, list, last), list);
        EXPECT_EQ(list->items[0], last);
        freelist(&context, list);
    }
    EXPECT_EQ(VuruPool_LiveBlocks(), live);
}

} // namespace
