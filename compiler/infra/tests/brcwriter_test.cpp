// The test BRC file: header, TAP list, an access-id without sense cells, the tester line, and a
// multidrop bus without drops refused before any file is written.
#include "infratest.h"

#include "quorvel/brcwriter.h"
#include "quorvel/configops.h"
#include "quorvel/connectionmodel.h"
#include "quorvel/designmodel.h"
#include "quorvel/netchecks.h"

namespace {

// Sets up the smallest test the BRC writer can work on: one configuration, C1, with the single
// access id A and no nets added. The models are global, so they are reset before each test; a test
// then fills in just the TAPs it needs.
class BrcTest : public qvtest::InfraTest {
protected:
    void SetUp() override
    {
        InfraTest::SetUp();
        quorvel::reset_design_model();
        quorvel::reset_connection_model();
        quorvel::reset_net_check_results();
        quorvel::reset_config_state();
        quorvel::g_options.senthik_file = quorvel::CommandLineFile{dir_ + "/", "t", false, true};
        // This name and the next are merely quoted in the header; the output path comes from
        // senthik_file above.
        quorvel::g_options.gen_name = "/b/board.gen";
        quorvel::g_options.senthik_name = "/b/t.senthik";
        quorvel::design_model().design_name = "BOARD";
        quorvel::senthik_model().test_name = "T1";
        auto config = std::make_unique<quorvel::TestConfig>();
        config->name = "C1";
        config->access_ids = "A";
        config->access_id_count = 1;
        // The index holds the position in configs, so 0 is right as long as this is the first
        // configuration pushed.
        quorvel::senthik_model().config_index["C1"] = 0;
        quorvel::senthik_model().configs.push_back(std::move(config));
    }
};

TEST_F(BrcTest, HeaderTapListAndDummyRecord)
{
    quorvel::ConnectionModel& cnn = quorvel::connection_model();
    // Two tester TAPs: the direct one gives its board TAP 2, and the cascade gives the TAPs of its
    // path in order, 3 and then 1. The data item between them adds no line, so the list reads 2,
    // 3, 1.
    cnn.highest_tap = 2;
    cnn.tap(1).kind = quorvel::kTesterTapDirect;
    cnn.tap(1).board_tap = 2;
    cnn.tap(2).kind = quorvel::kTesterTapCascade;
    quorvel::ShiftItem a, bits, b;
    a.type = quorvel::kShiftPathTap;
    a.board_tap = 3;
    bits.type = quorvel::kShiftPathData;
    b.type = quorvel::kShiftPathTap;
    b.board_tap = 1;
    cnn.tap(2).dr_path = {a, bits, b};
    std::string console;
    ASSERT_EQ(capture([] { return quorvel::write_brc_header_senthik(); }, console), 0) << console;
    quorvel::write_brc_fptester();
    // The file is closed before it is read back, so that all output has reached it.
    quorvel::close_brc_file();
    EXPECT_EQ(qvtest::slurp(dir_ + "/t.brc"), "__BRC_SYNTAX_VERSION_5\nBOARD\nT1\n\"/b/board.gen\"\n\"/b/t.senthik\"\n"
                                              "NONE\nORD\n2\n3\n1\nEND\n1\nC1 1\nA 1\n0 DUMMYREADASP 0 0 Z 0\n"
                                              "FPTESTER notdefined\n");
}

TEST_F(BrcTest, MultidropWithoutDropsIsInternalError)
{
    quorvel::ConnectionModel& cnn = quorvel::connection_model();
    cnn.highest_tap = 1;
    cnn.tap(1).kind = quorvel::kTesterTapMultidrop;
    std::string console;
    EXPECT_EQ(capture([] { return quorvel::write_brc_header_senthik(); }, console), 12);
    EXPECT_EQ(console, " Internal Error: _brc_init_senthik_file\n");
    // An existing file here would mean that the check came after the open.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/t.brc"));
}

} // namespace
