// Configuration operations over SENTHIK files read by the readers: select, kind, compare, register
// lengths, channel check and vectors, cell positions and the test frequency.
#include "connectiontest.h"

#include "quorvel/configops.h"
#include "quorvel/designmodel.h"
#include "quorvel/messages.h"
#include "quorvel/options.h"
#include "quorvel/senthikmodel.h"

namespace qvtest {
namespace {

using namespace quorvel;

// The class adds nothing of its own; TEST_F takes the suite name from it, and the tests get
// readDesign(), resetRun() and the rest from ConnectionTest.
class ConfigOpsTest : public ConnectionTest {};

// Selecting a configuration by name changes which one the current_...() and
// board_tap_current_...() queries answer for, and a failed selection must leave the earlier one in
// force.
TEST_F(ConfigOpsTest, SelectAndKind)
{
    // board.senthik: cfg1 selects EXTEST (BSREG) and BYPASS; cfg2 selects USERCODE (IDREG).
    readDesign(fixture("board.gen"), fixture("board.senthik"));
    // The lengths are computed before the selection, because the length queries below answer for
    // the selected configuration.
    compute_config_dr_lengths();
    int number = 0;
    Captured r = capture([&] { return select_config("cfg2", &number); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(current_config()->name, "cfg2");
    // The length of a TAP is the sum over its devices: 32 bits for the IDREG and 8 for the other
    // device, 40 in all.
    EXPECT_EQ(board_tap_current_dr_length(1), 32 + 8);
    EXPECT_EQ(board_tap_current_dr_length(3), 1);
    // The next line dereferences this pointer, so a null result has to stop the test here.
    ASSERT_NE(current_selection(1, 1), nullptr);
    EXPECT_EQ(current_selection(1, 1)->instruction->name, "SAMPLE/PRELOAD");

    r = capture([] { return select_config("CFG1"); }); // names are compared exactly
    EXPECT_EQ(r.status, 12);
    EXPECT_EQ(r.console, " Internal Error: cfg CFG1 not found (initip)\n");
    // The failed call above did not disturb the selection made before it.
    EXPECT_EQ(current_config()->name, "cfg2");

    // The return value is only a status; the kind that was worked out is stored in the
    // configuration itself, where find_config() reads it back.
    EXPECT_EQ(capture([] { return set_config_kind("cfg1"); }).status, 0);
    EXPECT_EQ(find_config("cfg1")->kind, 1);
    EXPECT_EQ(capture([] { return set_config_kind("cfg2"); }).status, 0);
    EXPECT_EQ(find_config("cfg2")->kind, 2);
    r = capture([] { return set_config_kind("cfg3"); });
    EXPECT_EQ(r.status, 12);
    EXPECT_EQ(r.console, " Internal Error: instr_ptrs fail for config cfg3\n");
}

// The result is 0 for the same instructions, 1 for a difference and 12 for a name that is not in
// the model. Only the instruction of each device is compared, not its data bits.
TEST_F(ConfigOpsTest, ConfigsDiffer)
{
    const std::string gen = fixture("board.gen");
    // c1 and c3 select the same instructions; c2 differs on U2; c4 another instruction on U3.
    const std::string cfg = "SERIAL_CHANNEL TAP1\nU1 EXTEST ()\nU2 %s ()\nEND_CHANNEL\nSERIAL_CHANNEL TAP3\nU3 %s (%s)\n"
                            "END_CHANNEL\nEND_CONFIG\n";
    // The three %s of cfg are filled in the order U2 instruction, U3 instruction, U3 data.
    // snprintf cuts text that exceeds the 512 bytes without an error, so a longer template needs a
    // larger buffer.
    auto config = [&](const char* name, const char* u2, const char* u3, const char* data) {
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, cfg.c_str(), u2, u3, data);
        return std::string("CONFIG ") + name + " FREQ 100\n" + buffer;
    };
    const std::string senthik = "SYNTAX_VERSION 1.2\nDESIGN board_a\nTEST t\n" + config("c1", "BYPASS", "EXTEST", "") +
                                config("c2", "SAMPLE/PRELOAD", "EXTEST", "") + config("c3", "BYPASS", "EXTEST", "1111") +
                                config("c4", "BYPASS", "BYPASS", "") +
                                "ACCESS_DESCRIPTION\nCONFIG c1\nUSE A\nEND_CONFIG\nCONFIG c2\nUSE A\nEND_CONFIG\nCONFIG c3\n"
                                "USE A\nEND_CONFIG\nCONFIG c4\nUSE A\nEND_CONFIG\nEND_DESCRIPTION\n"
                                "ACCESS_TABLE\nN1 A TAP1 U1 0 W ;\nEND_TABLE\n";
    readDesign(gen, write("differ.senthik", senthik));
    // Two rows show the order of the tests inside the call: "nope" against itself gives 0, so
    // equal names are answered before any lookup fails, and an empty previous name counts as a
    // difference, not as an error.
    const struct {
        const char* next;
        const char* previous;
        int result;
        const char* console;
    } cases[] = {
        {"c1", "c1", 0, ""},
        {"c1", "c3", 0, ""}, // other name, same instructions (the data does not count)
        {"c1", "c2", 1, ""},
        {"c4", "c1", 1, ""},
        {"c1", "", 1, ""},
        {"nope", "nope", 0, ""},
        {"c1", "nope", 12, " Internal Error: cfg not found (cmp)\n"},
        {"nope", "c1", 12, " Internal Error: cfg not found (cmp)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.next) + "/" + c.previous);
        const Captured r = capture([&] { return configs_differ(c.next, c.previous); });
        EXPECT_EQ(r.status, c.result);
        EXPECT_EQ(r.console, c.console);
    }
    // A full table reports the search over all its entries.
    while (senthik_model().configs.size() < kMaxConfigs)
        senthik_model().configs.push_back(std::make_unique<TestConfig>());
    // The text now says "cfgs" where the table above expects "cfg"; this one letter tells a search
    // that ran through all kMaxConfigs entries from one that ended earlier.
    EXPECT_EQ(capture([] { return configs_differ("c1", "nope"); }).console, " Internal Error: cfgs not found (cmp)\n");
}

// The steps build on each other: the lengths per configuration come first, then the maximum per
// TAP, then the vectors sized by that maximum.
TEST_F(ConfigOpsTest, LengthsVectorsAndTheChannelCheck)
{
    readDesign(fixture("board.gen"), fixture("board.senthik"));
    // Clearing the lengths first makes sure that the values expected below come from
    // compute_config_dr_lengths() and were not left by the reader.
    for (const auto& c : senthik_model().configs)
        for (ConfigTap& t : c->taps)
            t.dr_length = 0;
    compute_config_dr_lengths();
    EXPECT_EQ(find_config("cfg1")->tap(1)->dr_length, 6 + 1);
    EXPECT_EQ(find_config("cfg2")->tap(1)->dr_length, 32 + 8);
    EXPECT_EQ(find_config("cfg1")->tap(3)->dr_length, 4);

    ASSERT_EQ(capture([] { return allocate_tap_vectors(); }).status, 0);
    // The maximum runs over the configurations: TAP 1 needs 7 bits in cfg1 and 40 in cfg2, so its
    // vectors get 40.
    EXPECT_EQ(board_tap_max_dr_length(1), 40);
    // Here the first configuration decides: TAP 3 has 4 bits in cfg1 and 1 in cfg2.
    EXPECT_EQ(board_tap_max_dr_length(3), 4);
    for (const std::string& v : board_tap(1)->vectors)
        EXPECT_EQ(v, std::string(40, '0'));
    for (const std::string& v : board_tap(3)->vectors)
        EXPECT_EQ(v, "0000");
    // Entry 0 of the TAP table is expected to hold no bits, unlike the entries that board_tap(1)
    // and board_tap(3) return.
    for (const std::string& v : design_model().taps[0].vectors)
        EXPECT_TRUE(v.empty());

    // A board TAP that the first configuration leaves out: the error names it.
    resetRun();
    // c2 does configure TAP3, so one configuration that covers a TAP is not enough; c1 has to
    // cover it too.
    const std::string senthik = "SYNTAX_VERSION 1.2\nDESIGN board_a\nTEST t\n"
                                "CONFIG c1 FREQ 100\nSERIAL_CHANNEL TAP1\nU1 EXTEST ()\nU2 BYPASS ()\nEND_CHANNEL\nEND_CONFIG\n"
                                "CONFIG c2 FREQ 100\nSERIAL_CHANNEL TAP1\nU1 EXTEST ()\nU2 BYPASS ()\nEND_CHANNEL\n"
                                "SERIAL_CHANNEL TAP3\nU3 EXTEST ()\nEND_CHANNEL\nEND_CONFIG\n"
                                "ACCESS_DESCRIPTION\nCONFIG c1\nUSE A\nEND_CONFIG\nCONFIG c2\nUSE B\nEND_CONFIG\nEND_DESCRIPTION\n"
                                "ACCESS_TABLE\nN1 A TAP1 U1 0 W ;\nEND_TABLE\n";
    readDesign(fixture("board.gen"), write("gap.senthik", senthik));
    const Captured r = capture([] { return allocate_tap_vectors(); });
    // Mistakes in the input files end with 100 and " Error", while a bad name passed by the caller
    // ends with 12 and " Internal Error".
    EXPECT_EQ(r.status, 100);
    EXPECT_EQ(r.console, " Error: channel 3 not configured in config c1\n");
}

// A position is the TAP length minus the cell number, minus the bits of the devices listed before,
// minus 1. In c1, D2A cell 4 gives 6 - 4 - 0 - 1 = 1 and D2B cell 0 gives 6 - 0 - 5 - 1 = 0.
TEST_F(ConfigOpsTest, CellPositions)
{
    // TAP2 of cnn_board.gen: D2A (first, EXTEST 5 cells) and D2B (BYPASS 1 cell): 6 bits, D2A's
    // cells at the end.
    g_options.parallel_pins = true;
    const std::string senthik = "SYNTAX_VERSION 1.2\nDESIGN cnnboard\nTEST t\n"
                                "CONFIG c1 FREQ 100\nSERIAL_CHANNEL TAP2\nD2A EXTEST ()\nD2B BYPASS ()\nEND_CHANNEL\nEND_CONFIG\n"
                                "CONFIG c2 FREQ 100\nSERIAL_CHANNEL TAP2\nD2A BYPASS ()\nD2B EXTEST ()\nEND_CHANNEL\nEND_CONFIG\n"
                                "ACCESS_DESCRIPTION\nCONFIG c1\nUSE A\nEND_CONFIG\nCONFIG c2\nUSE B\nEND_CONFIG\nEND_DESCRIPTION\n"
                                "ACCESS_TABLE\nN1 A TAP2 D2A 0 W\nA TAP2 D2A 4 R\nA TAP2 D2B 0 R\nA PAR P7 7 R ;\n"
                                "N2 B TAP2 D2B 2 W ;\nEND_TABLE\n";
    readDesign(cnnCase("cnn_board.gen"), write("pos.senthik", senthik));
    compute_config_dr_lengths();
    ASSERT_EQ(capture([] { return compute_cell_positions("c1"); }).status, 0);
    // compute_cell_positions() rewrites the points in place, so these references show the new
    // positions after each call. They would dangle if the nets vector were reallocated.
    const std::vector<AccessPoint>& n1 = senthik_model().nets[0].points;
    const std::vector<AccessPoint>& n2 = senthik_model().nets[1].points;
    EXPECT_EQ(n1[0].position, 5);
    EXPECT_EQ(n1[1].position, 1);
    EXPECT_EQ(n1[2].position, 0);
    EXPECT_EQ(n1[3].position, 7); // a parallel pin keeps its pin number
    EXPECT_EQ(n2[0].position, 0); // cell 2 of D2B's one-bit BYPASS: negative, stored as 0

    // D2A now has 1 bit and D2B 3, so the TAP is 4 bits long and every position has to be worked
    // out again.
    ASSERT_EQ(capture([] { return compute_cell_positions("c2"); }).status, 0);
    EXPECT_EQ(n1[0].position, 3);  // 4 - 0 - 0 - 1
    EXPECT_EQ(n2[0].position, 0);  // 4 - 2 - 1 - 1
    EXPECT_EQ(n1[2].position, 2);  // 4 - 0 - 1 - 1

    // A device that is not on the TAP gives 0.
    senthik_model().nets[0].points[0].device_index = 7;
    // The 0 is written by this call: the c2 run had left 3 in this point, and device index 0 would
    // give 5.
    ASSERT_EQ(capture([] { return compute_cell_positions("c1"); }).status, 0);
    EXPECT_EQ(n1[0].position, 0);

    const Captured r = capture([] { return compute_cell_positions("c9"); });
    EXPECT_EQ(r.status, 12);
    EXPECT_EQ(r.console, " Internal Error: cfg c9 not found (initip)\n");
}

// The lowest configured frequency counts, limited by a ceiling that depends on the compiler
// family.
TEST_F(ConfigOpsTest, TestFrequency)
{
    const bool qv5820 = compiler_family() == Family::QV5820;
    // On QV5820 a request of 12345 kHz comes out as 12300; on the other family it is kept as it
    // is.
    const unsigned ceiling = qv5820 ? 25000 : 40000, lowest = qv5820 ? 12300 : 12345;
    readDesign(fixture("board.gen"), fixture("board.senthik"));
    for (const auto& c : senthik_model().configs)
        c->frequency = 0;
    // With every frequency at 0 no configuration sets a limit, so the ceiling itself is the
    // result. The casts are there because capture() hands the value back as an int status.
    Captured r = capture([] { return static_cast<int>(test_frequency_senthik()); });
    EXPECT_EQ(static_cast<unsigned>(r.status), ceiling);
    EXPECT_EQ(r.console, " Actual test frequency for senthik is " + std::to_string(ceiling) + " kHz\n");

    // Without this reset the value stored by the call above would be returned again.
    resetRun();
    readDesign(fixture("board.gen"), fixture("board.senthik"));
    senthik_model().configs[0]->frequency = 20000;
    senthik_model().configs[1]->frequency = 12345;
    r = capture([] { return static_cast<int>(test_frequency_senthik()); });
    EXPECT_EQ(static_cast<unsigned>(r.status), lowest);
    // Computed once per run: a later call gives the stored value and prints nothing.
    senthik_model().configs[1]->frequency = 500;
    // 500 is below both earlier frequencies, so a second computation would show up in the result.
    r = capture([] { return static_cast<int>(test_frequency_senthik()); });
    EXPECT_EQ(static_cast<unsigned>(r.status), lowest);
    EXPECT_EQ(r.console, "");
}

} // namespace
} // namespace qvtest
