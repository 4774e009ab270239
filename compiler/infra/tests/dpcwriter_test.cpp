// The DPC parallel-pin program (header forms, probe positions, vector blocks) and the UPL list.
#include "infratest.h"

#include "quorvel/parallelpins.h"

#include <qvplatform/filesizelimit.h>

#include <unistd.h>

namespace {

using qvtest::InfraTest;
using qvtest::slurp;

// The first line expected in each program. It depends on the compiler family the tests are built
// for, so the same expectations serve every family.
const std::string kVersion = quorvel::compiler_family() == quorvel::Family::QV5820
                                 ? "!QUORVEL5820 2.1.3.10 - 20210709 Win32/QX\n"
                                 : "!QUORVEL58x2 2.1.3.10 - 20210709 Win32/QX\n";

// The tests add nets, open the program, write vectors, close it and compare the whole file. The
// order of addNet() calls matters: a vector's values are handed out in that order to the nets that
// belong to its access id, and entries within a group follow it too.
class DpcTest : public InfraTest {
protected:
    void SetUp() override
    {
        InfraTest::SetUp();
        quorvel::CompilerOptions& o = quorvel::g_options;
        o.senthik_file = quorvel::CommandLineFile{dir_ + "/", "t", false, true};
        o.gen_name = "/b/board.gen";
        o.senthik_name = dir_ + "/t.senthik";
        o.parallel_pins = true;
        // Built here and not in an initializer because it contains dir_.
        header = makeHeader();
    }
    static void addNet(const std::string& name, std::vector<quorvel::AccessPoint> points)
    {
        quorvel::senthik_model().nets.push_back(quorvel::AccessNet{name, std::move(points)});
    }
    // Board TAP 0 makes the point a tester pin. In the expected texts 'W' pins are driven (IH, IL)
    // and 'R' pins are sensed (OH, OL). Each letter of ids is one access id, so "ab" puts the pin
    // in both a and b.
    static quorvel::AccessPoint pin(char kind, int number, const std::string& ids = "A")
    {
        quorvel::AccessPoint p;
        p.ids = ids;
        p.cell_type = kind;
        p.board_tap = 0;
        p.pin_number = number;
        return p;
    }
    // A boundary-scan cell, with a board TAP other than 0. It puts the net in the access id
    // without adding any tester pin to the output.
    static quorvel::AccessPoint cell(char kind, int tap, const std::string& ids = "A")
    {
        quorvel::AccessPoint p;
        p.ids = ids;
        p.cell_type = kind;
        p.board_tap = tap;
        p.cell_number = 4;
        return p;
    }
    // Call it after close_parallel_pin_program(), when the file is complete.
    std::string dpc() const { return slurp(dir_ + "/t.dpc"); }
    std::string header;
    std::string makeHeader() const
    {
        return kVersion + "!BSX execution\n!GEN_FILE  \"/b/board.gen\"\n!SENTHIK_FILE \"" + dir_ +
                               "/t.senthik\"\n";
    }
};

// Covers the connection-file line, a preload step, a vector without one, and a vector whose access
// id has no nets.
TEST_F(DpcTest, InCircuitHeaderAndVectorBlocks)
{
    quorvel::g_options.use_connection_file = true;
    quorvel::g_options.con_name = "/b/board.con";
    addNet("N1", {pin('W', 1), cell('B', 1)});
    addNet("N2", {pin('W', 2)});
    addNet("N3", {pin('R', 3)});
    addNet("OTHER", {pin('W', 9, "B")}); // not in access id A: takes no value
    addNet("N4", {pin('R', 4), pin('W', 5)});
    ASSERT_EQ(quorvel::open_parallel_pin_program(), 0);
    // The values go to N1, N2, N3 and N4 as 1, 0, 1, 0; OTHER is passed over. Pins 1 is driven
    // high, 2 and 5 low, then 3 is sensed high and 4 low. The second argument, 1 here, brings the
    // preload step; 3 in the next calls does not.
    quorvel::write_parallel_pin_vector(1, 1, 'A', "1010");
    quorvel::write_parallel_pin_vector(2, 3, 'A', "1111");
    // No net belongs to access id C, so the values are empty and both the drive and the sense part
    // become !NOP.
    quorvel::write_parallel_pin_vector(3, 3, 'C', "");
    quorvel::close_parallel_pin_program();
    // The last drive or tristate group ends in a comma and the last sense group in a full stop;
    // groups before them have neither. Pin 9 of OTHER is released with the sense pins because
    // access id A does not drive it.
    EXPECT_EQ(dpc(), header + "!CON_FILE  \"/b/board.con\"\n"
                              "SYNTAX_VERSION 1.2\nPARALLEL_PIN_TESTER_TYPE IN-CIRCUIT\n"
                              "0:\n!preload drive:\n"
                              "IH\"(1 N1)\"\nIL\"(2 N2,5 N4),\"\n"
                              "!tristate switched pins:\n"
                              "IZ\"(3 N3,9 OTHER,4 N4),\"\n"
                              "1:\n"
                              "OH\"(3 N3)\"\nOL\"(4 N4).\"\n"
                              "END_VECTOR 1\n"
                              "IH\"(1 N1,2 N2,5 N4),\"\n"
                              "2:\n"
                              "OH\"(3 N3,4 N4).\"\n"
                              "END_VECTOR 2\n"
                              "!NOP\n3:\n!NOP\nEND_VECTOR 3\n");
}

// Each access id's preload step releases every tester pin it does not drive: pin 3 drives N1 in
// access id a and must let go before U1 drives N1 in b (pin 4 senses it there); pin 6 drives and
// senses N3 in a and keeps driving through a's vectors.
TEST_F(DpcTest, PreloadReleasesEveryPinTheNewAccessIdDoesNotDrive)
{
    addNet("N1", {pin('W', 3, "a"), pin('R', 4, "b"), cell('W', 1, "b")});
    addNet("N2", {pin('W', 5, "ab")});
    addNet("N3", {pin('W', 6, "a"), pin('R', 6, "a")});
    ASSERT_EQ(quorvel::open_parallel_pin_program(), 0);
    // N1, N2 and N3 take 1, 0, 1: pins 3 and 6 go high and 5 low. Pin 4 belongs to b and is
    // released.
    quorvel::write_parallel_pin_vector(1, 1, 'a', "101");
    // In b just N1 and N2 take values, 0 and 1. Pin 5 is driven on, now high, while 3 and 6 are
    // released along with 4, which senses N1 low.
    quorvel::write_parallel_pin_vector(2, 2, 'b', "01");
    // The same access id goes on, so nothing is released again: 5 goes low and 4 senses high.
    quorvel::write_parallel_pin_vector(3, 3, 'b', "10");
    quorvel::close_parallel_pin_program();
    // Skips the header; 11 is the length of "IN-CIRCUIT\n".
    const std::string body = dpc().substr(dpc().find("IN-CIRCUIT\n") + 11);
    EXPECT_EQ(body, "0:\n!preload drive:\nIH\"(3 N1,6 N3)\"\nIL\"(5 N2),\"\n"
                    "!tristate switched pins:\nIZ\"(4 N1),\"\n"
                    "1:\nOH\"(6 N3).\"\nEND_VECTOR 1\n"
                    "0:\n!preload drive:\nIH\"(5 N2),\"\n"
                    "!tristate switched pins:\nIZ\"(3 N1,4 N1,6 N3),\"\n"
                    "2:\nOL\"(4 N1).\"\nEND_VECTOR 2\n"
                    "IL\"(5 N2),\"\n3:\nOH\"(4 N1).\"\nEND_VECTOR 3\n");
}

TEST_F(DpcTest, LongGroupsSplitBeforeEightyCharacters)
{
    std::string values;
    for (int i = 1; i <= 8; ++i) {
        addNet("NET_NAME_" + std::to_string(i), {pin('W', i)}); // 10 + 8 = 18 per entry
        // One value per net, so the string grows in step with the nets.
        values += '0';
    }
    ASSERT_EQ(quorvel::open_parallel_pin_program(), 0);
    quorvel::write_parallel_pin_vector(7, 3, 'A', values);
    quorvel::close_parallel_pin_program();
    // All eight pins are driven low, which would make one IL group. It is split in two, and just
    // the second part carries the closing comma. No pin senses, hence the !NOP.
    const std::string body = dpc().substr(dpc().find("IN-CIRCUIT\n") + 11);
    // Four entries make 72; a fifth would reach 90.
    EXPECT_EQ(body, "IL\"(1 NET_NAME_1,2 NET_NAME_2,3 NET_NAME_3,4 NET_NAME_4)\"\n"
                    "IL\"(5 NET_NAME_5,6 NET_NAME_6,7 NET_NAME_7,8 NET_NAME_8),\"\n"
                    "7:\n!NOP\nEND_VECTOR 7\n");
}

TEST_F(DpcTest, FlyingProbeWithoutWiringListPadsPositions)
{
    quorvel::CompilerOptions& o = quorvel::g_options;
    o.flying_probe_tester = quorvel::FlyingProbeTester::Spea4040;
    // The position line still has eight places for this tester: the first group has three entries,
    // one of them unused, and five more PRB_NOT_USED fill the line.
    o.probe_count = 6;
    const std::string opt = write("t.opt", "<PROBE_GROUP_LIST>\n"
                                           "<PROBE_NET_GROUP> g <N>N1</N><R>1</R> <N>N2</N><R>2</R> "
                                           "<N>N9</N><R>PRB_NOT_USED</R> </PROBE_NET_GROUP>\n"
                                           "<PROBE_NET_GROUP> h <N>N3</N><R>3</R> </PROBE_NET_GROUP>\n"
                                           "</PROBE_GROUP_LIST>\n");
    std::string console;
    ASSERT_EQ(capture([&] { return quorvel::opt_read_file(opt); }, console), 0) << console;
    addNet("N1", {pin('W', 1)});
    addNet("N2", {pin('R', 2)});
    addNet("N3", {pin('W', 3)}); // a probe of the second group only
    ASSERT_EQ(quorvel::open_parallel_pin_program(), 0);
    EXPECT_EQ(quorvel::parallel_pin_probe_group_count(), 2);
    // Opening the program selects no group; next_probe_group() must be called first.
    EXPECT_EQ(quorvel::write_probe_position(true), 1); // no current group yet
    ASSERT_EQ(quorvel::next_probe_group(), 0);
    ASSERT_EQ(quorvel::write_probe_position(true), 0);
    // The string has a value for each of the three nets, but just pins with a probe in the current
    // group are written: 1 drives N1 and 2 senses N2. N3 has to wait for the second group.
    quorvel::write_parallel_pin_vector(1, 3, 'A', "111");
    ASSERT_EQ(quorvel::next_probe_group(), 0);
    ASSERT_EQ(quorvel::write_probe_position(false), 0);
    quorvel::write_parallel_pin_vector(1, 3, 'A', "111");
    // Both groups have been used, so asking for a third returns 1.
    EXPECT_EQ(quorvel::next_probe_group(), 1);
    quorvel::close_parallel_pin_program();
    EXPECT_EQ(dpc(), header + "SYNTAX_VERSION 1.2\nPARALLEL_PIN_TESTER_TYPE FLYING_PROBE\n"
                              "FLYING_PROBE_TYPE SPEA_4040\nFLYING_PROBE_COUNT 6\n"
                              "SET_PROBE_POSITION \"(1,2,PRB_NOT_USED,PRB_NOT_USED,PRB_NOT_USED,"
                              "PRB_NOT_USED,PRB_NOT_USED,PRB_NOT_USED)\"\n"
                              "IH\"(1 N1),\"\n1:\nOH\"(2 N2).\"\nEND_VECTOR 1\n"
                              "SET_PROBE_POSITION \"(3,PRB_NOT_USED,PRB_NOT_USED,PRB_NOT_USED,"
                              "PRB_NOT_USED,PRB_NOT_USED,PRB_NOT_USED,PRB_NOT_USED)\"\n"
                              "IH\"(3 N3),\"\n1:\n!NOP\nEND_VECTOR 1\n");
}

// The wiring list maps probes 5 and 6 to tester pins 105 and 106, and these replace the probe
// numbers in the position line and in the vectors. The generic tester gets no padding: two probes
// give two places.
TEST_F(DpcTest, GenericWithWiringListCopiesItAndPrintsTesterPins)
{
    quorvel::CompilerOptions& o = quorvel::g_options;
    o.flying_probe_tester = quorvel::FlyingProbeTester::Generic;
    o.probe_count = 2;
    // Kept apart from the group list because the program must repeat exactly this part, each line
    // behind a '!'.
    const std::string wiring = "<WIRING_LIST>\n<PROBE_NET_GROUP> g <R>5</R><P>105</P> <R>6</R><P>106</P>\n"
                               "</PROBE_NET_GROUP>\n</WIRING_LIST>\n";
    const std::string opt = write("t.opt", "<PROBE_GROUP_LIST>\n<PROBE_NET_GROUP> g <N>N1</N><R>5</R> "
                                           "<N>N2</N><R>6</R> </PROBE_NET_GROUP>\n</PROBE_GROUP_LIST>\n" +
                                               wiring);
    std::string console;
    ASSERT_EQ(capture([&] { return quorvel::opt_read_file(opt); }, console), 0) << console;
    addNet("N1", {pin('W', 5)});
    addNet("N2", {pin('R', 6)});
    ASSERT_EQ(quorvel::open_parallel_pin_program(), 0);
    ASSERT_EQ(quorvel::next_probe_group(), 0);
    ASSERT_EQ(quorvel::write_probe_position(true), 0);
    // N1 takes 0 and N2 takes 1, so 105 is driven low in the preload step and 106 is sensed high
    // in vector 4.
    quorvel::write_parallel_pin_vector(4, 2, 'A', "01");
    quorvel::close_parallel_pin_program();
    EXPECT_EQ(dpc(), header + "SYNTAX_VERSION 1.2\nPARALLEL_PIN_TESTER_TYPE FLYING_PROBE\n"
                              "FLYING_PROBE_TYPE FP_GENERIC_CONVERTED\nFLYING_PROBE_COUNT 2\n"
                              "\n\n!==[adaption]==================\n!WIRING LIST copied for reference purposes\n"
                              "!<WIRING_LIST>\n!<PROBE_NET_GROUP> g <R>5</R><P>105</P> <R>6</R><P>106</P>\n"
                              "!</PROBE_NET_GROUP>\n!</WIRING_LIST>\n"
                              "\n!==[end adaption]==================\n\n"
                              "!init probe move\nSET_PROBE_POSITION \"(105,106)\"\n"
                              "0:\n!preload drive:\nIL\"(105 N1),\"\n"
                              "!tristate switched pins:\nIZ\"(106 N2),\"\n"
                              "4:\nOH\"(106 N2).\"\nEND_VECTOR 4\n");
}

TEST_F(DpcTest, NameTooLongAndOpenFailure)
{
    std::string console;
    // 260 characters exceed the limit of 255 before the directory and extension are added, so the
    // call returns 1 for the name itself.
    quorvel::g_options.senthik_file = quorvel::CommandLineFile{dir_ + "/", std::string(260, 'n'), false, true};
    EXPECT_EQ(capture([] { return quorvel::open_parallel_pin_program(); }, console), 1);
    EXPECT_NE(console.find("Error : maximum filename length is 255 characters\n"), std::string::npos) << console;
    // The name is short enough now, but its directory does not exist, so opening fails with 4.
    quorvel::g_options.senthik_file = quorvel::CommandLineFile{dir_ + "/missing/", "t", false, true};
    EXPECT_EQ(capture([] { return quorvel::open_parallel_pin_program(); }, console), 4);
    EXPECT_NE(console.find(" Error opening file \""), std::string::npos) << console;
}

TEST_F(DpcTest, FailedWriteEndsWithDiskFull)
{
    addNet("N1", {pin('W', 1)});
    // The limit and the exit stay in the child process that EXPECT_EXIT starts, so other tests are
    // not touched. Ten thousand vectors go far past 1000 bytes. Exit code 9 means the set-up
    // failed, 0 that the failed write went unnoticed, and 2 is the expected end.
    EXPECT_EXIT(
        {
            qvp::FileSizeLimit full(1000);
            if (!full.set() || quorvel::open_parallel_pin_program() != 0)
                std::exit(9);
            for (int i = 0; i < 10000; ++i)
                quorvel::write_parallel_pin_vector(i, 3, 'A', "1");
            quorvel::close_parallel_pin_program();
            std::exit(0);
        },
        ::testing::ExitedWithCode(2), "");
}

// A net is listed when it has a tester pin under any access id. N1 appears once in spite of its
// two pins, N3 counts although it belongs to C, and SCAN has just a cell and is left out.
TEST_F(DpcTest, UsedNetList)
{
    addNet("N1", {cell('B', 1), pin('W', 1), pin('R', 2)});
    addNet("SCAN", {cell('R', 1)});
    addNet("N3", {pin('R', 3, "C")});
    const std::string name = dir_ + "/t.upl";
    ASSERT_EQ(quorvel::write_upl_file(name), 0);
    EXPECT_EQ(slurp(name), "<USED_NET_LIST>\n<N>N1</N>\n<N>N3</N>\n</USED_NET_LIST>\n");
    // With no net to list, the file is still written with both of its tags.
    quorvel::senthik_model().nets.clear();
    addNet("SCAN", {cell('R', 1)});
    ASSERT_EQ(quorvel::write_upl_file(name), 0);
    EXPECT_EQ(slurp(name), "<USED_NET_LIST>\n</USED_NET_LIST>\n");
    std::string console;
    EXPECT_EQ(capture([&] { return quorvel::write_upl_file(dir_ + "/no/t.upl"); }, console), 4);
}

} // namespace
