#include "dalvorn/dalvorn.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

// The list is the one the README documents, null-terminated, and each call hands out its own copy.
TEST(Dalvorn, ListHoldsTheDocumentedCores)
{
    DalvornUProc** list = DALVORN_GetUProcList();
    ASSERT_NE(list, nullptr);
    std::map<std::string, std::pair<int, int>> widths;
    for (DalvornUProc** p = list; *p; ++p) {
        ASSERT_NE((*p)->key, nullptr);
        EXPECT_EQ((*p)->reserved, nullptr);
        EXPECT_NE((*p)->description, nullptr);
        widths[(*p)->key] = {(*p)->dataWidth, (*p)->addressWidth};
    }
    const std::map<std::string, std::pair<int, int>> expected = {
        {"ARM7", {32, 32}}, {"ARM9", {32, 32}}, {"CORTEXM", {32, 32}}, {"C166", {16, 24}}, {"CORTEXA53", {64, 64}}};
    EXPECT_EQ(widths, expected);

    DalvornUProc** second = DALVORN_GetUProcList();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, list);
    DALVORN_FreeUProcList(list);
    EXPECT_STREQ(second[0]->key, "ARM7");
    DALVORN_FreeUProcList(second);
    DALVORN_FreeUProcList(nullptr);
}
