// The controller chain end to end on the simulated board (tests/data/boards/x5.*).
#include "e2e_support.h"

#include <algorithm>
#include <map>

using namespace x5;

namespace {

const Family kFamilies[] = {Family::QV5820, Family::QV58x2};

} // namespace

TEST_F(EndToEnd, GoodBoardGivesNoErrors)
{
    controllers();
    for (Family family : kFamilies) {
        SCOPED_TRACE(familyName(family));
        ASSERT_EQ(compile(family, "x5.gen x5.senthik"), 0) << readText(path("compile.log"));
        const RunResult r = run(family, "x5");
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.failTaps, 0u);
        EXPECT_EQ(controller(family).programStats().compares, 48u); // 16 vectors, 3 sensed nets each
        const ErrorFile e = decode(family, "x5");
        EXPECT_EQ(e.errors, 0) << e.text;
        EXPECT_TRUE(e.lines.empty()) << e.text;
    }
}
