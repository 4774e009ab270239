// The execution run: controller set-up, the scan layer on the scan-function library stand-in's
// call log, the flows of the devices and the report, on the simulated fixture board.
#include <zolvane/zolvane.h>

#include "instance.h"
#include "messages.h"
#include "scanlayer.h"
#include "zolvane_test_support.h"

#include <pirrel/pirrelsim.h>
#include <qvplatform/clock.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace zolvane {
namespace {

using test::Collector;
using test::Creation;

// The scan-function table of the stand-in, opened on a board file of the fixtures.
struct Controller {
    SflHandle table = nullptr;
    explicit Controller(const std::string &board = "z2board.board", const char *kind = "boardsim")
    {
        table = SflInit(kind, 0);
        EXPECT_NE(table, nullptr);
        const std::string text = "board=" + test::iscFixture(board);
        EXPECT_EQ(SFL_OP(table, open_sfl)(text.c_str()), 0) << PirrelSim_BoardError();
        PirrelSim_SetCallLog(1);
        PirrelSim_ClearCallLog();
    }
    ~Controller()
    {
        SFL_OP(table, close_sfl)();
        SflExit(table);
    }
    std::vector<std::string> calls() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < PirrelSim_CallLogCount(); ++i)
            out.push_back(PirrelSim_CallLogLine(i));
        return out;
    }
    // The calls whose text starts with prefix.
    std::vector<std::string> calls(const std::string &prefix) const
    {
        std::vector<std::string> out;
        for (const std::string &c : calls())
            if (c.compare(0, prefix.size(), prefix) == 0)
                out.push_back(c);
        return out;
    }
};

bool has(const std::vector<std::string> &lines, const std::string &line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(ZolvaneRun, TestRunCallsNoTableOperation)
{
    qvp::clock::useVirtualClock();
    Creation c;
    c.flags = ZolvaneFlag_TestRun;
    ASSERT_GT(c.create(), 0) << c.messages.all();
    Controller sfl;
    EXPECT_EQ(Zolvane_Execute(c.handle, sfl.table, nullptr, nullptr), 0) << c.messages.all();
    EXPECT_EQ(sfl.calls(), std::vector<std::string>{});
    EXPECT_TRUE(has(c.messages.texts(EngineMessage_Info), "Test run finished: OK")) << c.messages.all();
    EXPECT_EQ(c.messages.ctx.busy, 0);
}

TEST(ZolvaneRun, ProgramsTheFixtureBoard)
{
    qvp::clock::useVirtualClock();
    Creation c(1);
    ASSERT_GT(c.create(), 0) << c.messages.all();
    Controller sfl;
    const int32_t r = Zolvane_Execute(c.handle, sfl.table, nullptr, nullptr);
    EXPECT_EQ(r, 0) << c.messages.all();
    const auto lines = c.messages.texts(EngineMessage_Info);
    EXPECT_TRUE(has(lines, "Device results:")) << c.messages.all();
    EXPECT_TRUE(has(lines, "  Tester TAP 1:"));
    EXPECT_TRUE(has(lines, "   - U1                  : PASSED"));
    EXPECT_TRUE(has(lines, "   - U2                  : PASSED"));
}

} // namespace
} // namespace zolvane
