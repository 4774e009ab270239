// Failing allocations at every point of a flying-probe decode: each one ends the run with
// " No memory available" and result 1, never a crash, a leak or a silent loss of errors.
#include <gtest/gtest.h>

#include "decoder_support.h"
#include "decoder_testing.h"

using namespace korvidtest;

TEST(Allocation, EveryFailurePointReportsNoMemory)
{
    Scratch dir;
    Info info;
    info.brc = dir.copyFixture("fp_v5.brc", "board.brc");
    info.rvm = dir.writeBytes("board.rvm", {0x0F, 0x01, 0x01});
    info.evm = dir.writeBytes("board.evm", {0x00, 0x00, 0x00});
    info.rpp = dir.write("board.rpp", "VECTOR 1 PAR pinB 1\nVECTOR 2 PAR pinC 1\n");
    info.err = dir.path("board.err");
    info.flags = DecodeFlag_FlyingProbe;

    int failures = 0;
    for (long allowed = 0; allowed < 1000; ++allowed) {
        MessageLog log;
        korvid::testingFailAllocationsAfter(allowed);
        int32_t result = Korvid58x2_Ext_Execute(&log.context, info.get());
        korvid::testingFailAllocationsAfter(-1);
        if (result == 0) {
            EXPECT_TRUE(log.messages.empty()) << log.codes();
            EXPECT_EQ(info.info.errorCount, 7);
            break;
        }
        ++failures;
        EXPECT_EQ(log.codes(), "115") << "after " << allowed << " allocations";
        EXPECT_EQ(info.info.errorCount, 0);
        EXPECT_EQ(dir.read("board.err").find("END_ERRORS"), std::string::npos);
    }
    // The model, every flying-probe entry and the sort array each had their turn.
    EXPECT_GT(failures, 10);
}

TEST(Allocation, StepListThatCannotGrow)
{
    Scratch dir;
    Info info;
    info.brc = dir.copyFixture("test_v5.brc", "board.brc");
    info.rvm = dir.writeBytes("board.rvm", {0x01, 0x02});
    info.evm = dir.writeBytes("board.evm", std::vector<uint8_t>(8, 0));
    MessageLog log;
    DecodeHandle* handle = Korvid58x2_StepInit(&log.context, info.get());
    ASSERT_EQ(log.context.result, 0) << log.codes();
    StepErrorList list{};
    korvid::testingFailAllocationsAfter(0);
    EXPECT_EQ(Korvid58x2_StepExec(&log.context, handle, &list), 1);
    korvid::testingFailAllocationsAfter(-1);
    EXPECT_EQ(log.codes(), "115");
    EXPECT_EQ(Korvid58x2_StepExec(&log.context, handle, &list), 0);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(Korvid58x2_StepExit(&log.context, handle, &list), 0);
}
