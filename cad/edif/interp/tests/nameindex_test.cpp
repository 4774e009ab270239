// The open-addressed name index that the interpretation and netlist generation key their records by.
#include <dxedif/nameindex.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

using dxedif::NameIndex;

// The first value of a text stays; texts that differ in length only, in their last bytes, or that
// are empty, are told apart (the last one to seven bytes are hashed from partial reads).
TEST(DxNameIndex, FirstValueOfEachTextStaysAndNearTextsAreApart)
{
    const std::string base = "NET_0123456789ABCDEF";
    std::deque<std::string> texts{""};
    for (size_t length = 1; length <= base.size(); ++length) {
        texts.push_back(base.substr(0, length));
        texts.push_back(base.substr(0, length - 1) + "#");
    }
    NameIndex<int> index;
    for (size_t i = 0; i < texts.size(); ++i) {
        bool added = false;
        index.Insert(texts[i], static_cast<int>(i), &added);
        EXPECT_TRUE(added) << '"' << texts[i] << '"';
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        bool added = true;
        EXPECT_EQ(index.Insert(texts[i], -1, &added), static_cast<int>(i)) << '"' << texts[i] << '"';
        EXPECT_FALSE(added);
        // Looked up through another copy of the text, not the one indexed.
        const std::string copy = texts[i];
        ASSERT_NE(index.Find(copy), nullptr) << '"' << copy << '"';
        EXPECT_EQ(*index.Find(copy), static_cast<int>(i));
    }
    EXPECT_EQ(index.Size(), texts.size());
    EXPECT_EQ(index.Find("NET_0123456789ABCDEF_"), nullptr);
    EXPECT_FALSE(index.Erase("not there"));
}

// Inserts, erasures and look-ups of many texts against an ordered map, through regrowth from the
// smallest table and from a reserved one: an erasure must move back the entries that probed past
// the freed slot, round the end of the table too, or a later look-up misses them.
TEST(DxNameIndex, AgreesWithAMapThroughInsertsErasuresAndRegrowth)
{
    for (size_t reserved : {size_t{0}, size_t{500}}) {
        std::deque<std::string> texts;
        for (int i = 0; i < 1500; ++i)
            texts.push_back("U" + std::to_string(i * 7919 % 100003));
        NameIndex<uint32_t> index;
        index.Reserve(reserved);
        std::map<std::string_view, uint32_t> expected;
        uint64_t state = 12345;
        for (int step = 0; step < 30000; ++step) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            const std::string &text = texts[(state >> 33) % texts.size()];
            const auto value = static_cast<uint32_t>(step);
            if ((state >> 20) % 3 == 0) {
                EXPECT_EQ(index.Erase(text), expected.erase(text) == 1) << text;
            } else {
                index.Insert(text, value);
                expected.emplace(text, value);
            }
            if (step % 1000 == 999) {
                ASSERT_EQ(index.Size(), expected.size());
                for (const std::string &probe : texts) {
                    const auto found = expected.find(probe);
                    const uint32_t *held = index.Find(probe);
                    ASSERT_EQ(held != nullptr, found != expected.end()) << probe << " at step " << step;
                    if (held) {
                        EXPECT_EQ(*held, found->second) << probe;
                    }
                }
            }
        }
        index.Clear();
        EXPECT_TRUE(index.Empty());
        EXPECT_EQ(index.Find(texts.front()), nullptr);
    }
}
