// The compiler's SENTHIK reader over the design of board.gen: messages and statuses of bad files, the
// model it builds, the include file, the file left open at DATA, and add_tap_to_all_configs.
#include "readertest.h"

#include "quorvel/designmodel.h"
#include "quorvel/keywordreader.h"
#include "quorvel/options.h"
#include "quorvel/senthikmodel.h"

using namespace quorvel;

namespace qvtest {
namespace {

// board.gen: TAP1 (U1: EXTEST 6, IDCODE, USERCODE on IDREG 32; U2: EXTEST 8, HIGHZ), TAP3 (U3:
// EXTEST 4). A valid file in pieces, with its lines.
const std::string SH = "SYNTAX_VERSION 1.2\nDESIGN Board_A\nREVISION 3\nTEST BoardTest\n"; // 1-4
// Components are listed in the order board.gen gives them, because the reader refuses any other
// order. Empty parentheses supply no data, so a selection falls back to the default data of its
// instruction.
const std::string TAP1 = "SERIAL_CHANNEL TAP1\nU1 EXTEST ()\nU2 BYPASS ()\nEND_CHANNEL\n";
const std::string TAP3 = "SERIAL_CHANNEL TAP3\nU3 EXTEST ()\nEND_CHANNEL\n";
const std::string CF1 = "CONFIG cfg1 FREQ 8000\n" + TAP1 + "END_CONFIG\n";                      // 5-10
const std::string AD = "ACCESS_DESCRIPTION\nCONFIG cfg1\nUSE A\nEND_CONFIG\nEND_DESCRIPTION\n"; // 11-15
const std::string AT = "ACCESS_TABLE\nN1 A TAP1 U1 0 B ;\nEND_TABLE\n";                        // 16-18
const std::string DT = "DATA\nEND_DATA\n";                                                      // 19-20
const std::string C1 = "CONFIG c1 FREQ 1000\n";                                                   // 5

// A file whose access table (from line 17 on) holds `nets`.
std::string table(const std::string& nets)
{
    return SH + CF1 + AD + "ACCESS_TABLE\n" + nets + "END_TABLE\n" + DT;
}

// The text is appended as it stands after the colon and its blank. Most message texts start with a
// blank of their own and so show two, while the "expected keyword" texts start without one. The
// comparisons are exact, so that difference has to be kept in each expected string.
std::string senthikErr(int line, const std::string& text)
{
    return " Error line " + std::to_string(line) + " : " + text + "\n";
}

std::string senthikWarn(int line, const std::string& text)
{
    return " Warning line " + std::to_string(line) + " : " + text + "\n";
}

// Printed once the file has been opened, so a run that cannot open its file shows an error without
// this line.
std::string senthikProgress(const std::string& path)
{
    return "\n Reading SENTHIK file : \"" + path + "\"\n";
}

// Base of the SENTHIK tests. The SENTHIK reader checks names, TAPs, components and register
// lengths against the design model, so a valid GEN file has to be read before each test. The
// design stays in place for all SENTHIK reads of that test, because capture does not clear it.
class SenthikReaderTest : public ReaderTest {
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        const Captured gen = readGen(fixture("board.gen"));
        ASSERT_EQ(gen.status, 0) << gen.console;
    }
};

TEST_F(SenthikReaderTest, BadFilesGiveTheirStatusAndExactMessages)
{
    const std::string note = kWarningNote;
    std::string configs200;
    for (int i = 0; i < 200; ++i)
        configs200 += "CONFIG c" + std::to_string(i) + " FREQ 1000\n" + TAP1 + "END_CONFIG\n";
    // Several cases pin down a rule through a pair of near misses. U1 has 6 cells under EXTEST,
    // numbered 0 to 5, so cell 6 is the first refused. USE A followed by USE Ab is a duplicate
    // because only the first letter is the id. A second configuration that lacks a TAP of the
    // first is refused at its END_CONFIG, but it may add one; a net on the added TAP then fails
    // for the first configuration if an id of that configuration is on it.
    struct Case {
        const char* what;
        std::string text;
        int status;
        std::string messages;
        // Changes which error PAR1 gives. With the option off the reader says that pins are not
        // active; with it on, the same name in a SERIAL_CHANNEL is an illegal channel number, and
        // in the access table it is accepted as far as its own checks on pin number and type.
        bool parallelPins = false;
        // False for a bad INCLUDE line. It is refused before the reader has settled which file
        // holds the definitions, so no progress line has been printed yet.
        bool progressLine = true;
    } cases[] = {
        // header
        {"183", "SYNTAX_VERSION 1.2\nDESIGN Board_A\nTEST INFRA\n", 100,
         senthikErr(3, " test name INFRA not allowed in SENTHIK file!")},
        {"183 capture", "SYNTAX_VERSION 1.2\nDESIGN Board_A\nTESTNAME capture\n", 100,
         senthikErr(3, " test name INFRA not allowed in SENTHIK file!")},
        {"101", SH + "TEST x\n", 100, senthikErr(5, " already defined")},
        {"213", "SYNTAX_VERSION 1.5\n", 100, senthikErr(1, " file has wrong syntax version")},
        {"146", "DESIGN Board_A\nTEST t\n" + CF1, 100, senthikErr(3, "expected keyword SYNTAX_VERSION")},
        {"132", "SYNTAX_VERSION 1.2\nTEST t\n" + CF1, 100, senthikErr(3, "expected keyword DESIGN")},
        {"147", "SYNTAX_VERSION 1.2\nDESIGN Board_A\n" + CF1, 100, senthikErr(3, "expected keyword TEST")},
        {"83", "SYNTAX_VERSION 1.2\nDESIGN Other\nREVISION 3\nTEST BoardTest\n" + CF1 + AD + AT + DT, 0,
         note + senthikWarn(1, " design name does not match general file")},
        {"67", "SYNTAX_VERSION 1.2\nDESIGN board_a\nREVISION 4\nTEST BoardTest\n" + CF1 + AD + AT + DT, 0,
         note + senthikWarn(2, " revision nbr does not match general file")},
        {"58", "SYNTAX_VERSION 1.2\nDESIGN Board_A" + std::string(30, 'x') + "\nREVISION 3\nTEST t\n" + CF1 + AD + AT + DT,
         0, note + senthikWarn(2, " design name truncated") + senthikWarn(1, " design name does not match general file")},
        {"65", SH + "FATAL_TEST\n" + CF1 + AD + AT + DT, 0, note + senthikWarn(5, " not supported")},
        {"70", "SYNTAX_VERSION 1.2\nDESIGN Board_A\nREVISION 3\nTEST " + std::string(40, 't') + "\n" + CF1 + AD + AT + DT,
         0, note + senthikWarn(4, " test name truncated")},
        // configurations
        {"192", SH + configs200 + "CONFIG", 100, senthikErr(1205, " too many configs defined")},
        {"101 config", SH + CF1 + "CONFIG cfg1 FREQ 1\n", 100, senthikErr(11, " already defined")},
        {"140", SH + "CONFIG c1 SPEED 10\n", 100, senthikErr(5, "expected keyword FREQ")},
        {"160", SH + "CONFIG c1 FREQ fast\n", 100, senthikErr(5, " value expected")},
        {"144 empty", SH + C1 + "END_CONFIG\n", 100, senthikErr(6, "expected keyword SERIAL")},
        {"144 word", SH + C1 + "FOO\n", 100, senthikErr(6, "expected keyword SERIAL")},
        {"135", SH + C1 + TAP1 + "FOO\n", 100, senthikErr(10, "expected keyword END_CONFIG")},
        {"182", SH + C1 + "PARALLEL_CHANNEL PAR\n", 100, senthikErr(6, " not supported")},
        {"166", SH + C1 + "SERIAL_CHANNEL TAP4\n", 100, senthikErr(6, " illegal board channel number")},
        {"206", SH + C1 + "SERIAL_CHANNEL TAP2\n", 100, senthikErr(6, " channel not in use")},
        {"156", SH + C1 + "SERIAL_CHANNEL CHAN1\n", 100, senthikErr(6, " TAP<n> expected")},
        {"262", SH + C1 + "SERIAL_CHANNEL PAR1\n", 100,
         senthikErr(6, " Parallel Pin support not currently active (check options)")},
        {"166 parallel pins", SH + C1 + "SERIAL_CHANNEL PAR1\n", 100, senthikErr(6, " illegal board channel number"), true},
        {"104", SH + C1 + TAP1 + "SERIAL_CHANNEL TAP1\n", 100, senthikErr(10, " channel already configured")},
        {"195", SH + C1 + "SERIAL_CHANNEL TAP1\nU2 BYPASS ()\n", 100, senthikErr(7, " unexpected component order")},
        {"195 134", SH + C1 + "SERIAL_CHANNEL TAP1\nU1 EXTEST ()\nU2 BYPASS ()\nU9 BYPASS ()\n", 100,
         senthikErr(9, " unexpected component order") + senthikErr(9, "expected keyword END_CHANNEL")},
        {"199", SH + C1 + "SERIAL_CHANNEL TAP1\nU1 EXTEST ()\nEND_CHANNEL\n", 100,
         senthikErr(8, "unexpected keyword END_CHANNEL")},
        {"209", SH + C1 + "SERIAL_CHANNEL TAP1\nU1 CLAMP ()\n", 100, senthikErr(7, " unknown instruction")},
        {"209 user", SH + C1 + "SERIAL_CHANNEL TAP1\nU1 usercode ()\n", 100, senthikErr(7, " unknown instruction")},
        {"101 TIMING", SH + C1 + "SERIAL_CHANNEL TAP1\nTIMING 0\nTIMING 0\n", 100, senthikErr(8, " already defined")},
        {"211", SH + C1 + "SERIAL_CHANNEL TAP1\nTIMING -1\n", 100, senthikErr(7, " value of out range")},
        {"160 TIMING", SH + C1 + "SERIAL_CHANNEL TAP1\nTIMING x\n", 100, senthikErr(7, " value expected")},
        {"101 TMS_HEADER", SH + C1 + "SERIAL_CHANNEL TAP1\nTMS_HEADER (01)\nTMS_HEADER (01)\n", 100,
         senthikErr(8, " already defined")},
        {"173 TMS", SH + C1 + "SERIAL_CHANNEL TAP1\nTMS_TRAILER (0X1)\n", 100, senthikErr(7, " illegal vector value")},
        {"144 second config",
         SH + "CONFIG cfg1 FREQ 8000\n" + TAP1 + TAP3 + "END_CONFIG\nCONFIG cfg2 FREQ 8000\n" + TAP1 + "END_CONFIG\n",
         100, senthikErr(19, "expected keyword SERIAL")},
        {"52", SH + "CONFIG cfg1 FREQ 8000\nSERIAL_CHANNEL TAP1\nU1 EXTEST (0000)\nU2 BYPASS ()\nEND_CHANNEL\nEND_CONFIG\n" +
                   AD + AT + DT,
         0, note + senthikWarn(7, " background data incorrect length (ignored)")},
        {"65 TIMING",
         SH + "CONFIG cfg1 FREQ 8000\nSERIAL_CHANNEL TAP1\nTIMING 5\nU1 EXTEST ()\nU2 BYPASS ()\nEND_CHANNEL\nEND_CONFIG\n" +
             "ACCESS_DESCRIPTION\nCONFIG cfg1\nUSE A\nEND_CONFIG\nEND_DESCRIPTION\n" + AT + DT,
         0, note + senthikWarn(7, " not supported")},
        // access description
        {"130", SH + AD, 100, senthikErr(5, "expected keyword CONFIG")},
        {"101 description", SH + CF1 + AD + "ACCESS_DESCRIPTION\n", 100, senthikErr(16, " already defined")},
        {"207", SH + CF1 + "ACCESS_DESCRIPTION\nCONFIG cfgX\n", 100, senthikErr(12, " unknown configuration")},
        {"101 ids twice", SH + CF1 + "ACCESS_DESCRIPTION\nCONFIG cfg1\nUSE A\nEND_CONFIG\nCONFIG cfg1\n", 100,
         senthikErr(15, " already defined")},
        {"101 same id", SH + CF1 + "ACCESS_DESCRIPTION\nCONFIG cfg1\nUSE A\nUSE Ab\n", 100, senthikErr(14, " already defined")},
        {"149", SH + CF1 + "ACCESS_DESCRIPTION\nCONFIG cfg1\nEND_CONFIG\n", 100, senthikErr(13, "expected keyword USE")},
        {"135 description", SH + CF1 + "ACCESS_DESCRIPTION\nCONFIG cfg1\nUSE A\nFOO\n", 100,
         senthikErr(14, "expected keyword END_CONFIG")},
        {"198", SH + CF1 + "CONFIG cfg2 FREQ 8000\n" + TAP1 + "END_CONFIG\n" + AD, 100,
         senthikErr(21, "unexpected keyword END_DESCRIPTION")},
        {"137", SH + CF1 + "ACCESS_DESCRIPTION\nFOO\n", 100, senthikErr(12, "expected keyword END_DESCRIPTION")},
        // access table
        {"101 table", SH + CF1 + AD + AT + "ACCESS_TABLE\n", 100, senthikErr(19, " already defined")},
        {"125", SH + CF1 + AT, 100, senthikErr(11, "expected keyword ACCESS_DESCRIPTION")},
        {"152", table(""), 100, senthikErr(17, " net_name expected")},
        {"205", table("N1 Z TAP1 U1 0 B ;\n"), 100, senthikErr(17, " unknown access id")},
        {"108", table("N1 A TAP1 U3 0 B ;\n"), 100, senthikErr(17, " no such component in this channel")},
        {"164 negative", table("N1 A TAP1 U1 -1 B ;\n"), 100, senthikErr(17, " illegal cell number")},
        {"164 no number", table("N1 A TAP1 U1 x B ;\n"), 100, senthikErr(17, " illegal cell number")},
        {"164 beyond BSREG", table("N1 A TAP1 U1 6 B ;\n"), 100, senthikErr(17, " illegal cell number")},
        {"165", table("N1 A TAP1 U1 0 Q ;\n"), 100, senthikErr(17, " illegal cell type")},
        {"106", table("N1 A TAP3 U3 0 B ;\n"), 100, senthikErr(17, " channel not configured")},
        {"106 first configuration reports",
         SH + CF1 + "CONFIG cfg2 FREQ 8000\n" + TAP1 + TAP3 + "END_CONFIG\n" +
             "ACCESS_DESCRIPTION\nCONFIG cfg1\nUSE A\nEND_CONFIG\nCONFIG cfg2\nUSE D\nEND_CONFIG\nEND_DESCRIPTION\n" +
             "ACCESS_TABLE\nN1 DA TAP3 U3 10 B ;\n",
         100, senthikErr(29, " channel not configured")},
        {"166 table", table("N1 A TAP9 U3 0 B ;\n"), 100, senthikErr(17, " illegal board channel number")},
        {"262 table", table("N1 A PAR1 P1 3 R ;\n"), 100,
         senthikErr(17, " Parallel Pin support not currently active (check options)")},
        {"246", table("N1 A PAR1 P1 3 B ;\n"), 100, senthikErr(17, " illegal Parallel Pin definition (R or W allowed only)"), true},
        {"164 pin", table("N1 A PAR1 P1 -3 R ;\n"), 100, senthikErr(17, " illegal cell number"), true},
        {"66", table("N1 A TAP1 U1 0 B ;\nN1 A TAP1 U1 1 B ;\n"), 0, note + senthikWarn(18, " repeated net name (assumed unique)")},
        {"89", table("*vd6_N1 A TAP1 U1 0 B ;\n"), 0,
         note + senthikWarn(17, " 1149.6 testing no longer automatically enabled by \"*VD6_\" netname prefix")},
        {"9 in table", SH + CF1 + AD + "ACCESS_TABLE\nN1 A TAP1 U1 0 B\n", 9,
         " Error : unexpected end of file \"" + dir_ + "/case.senthik\"\n"},
        // definitions
        {"182 map", SH + CF1 + AD + AT + "ADDRESS_MAP\n", 100, senthikErr(19, " not supported")},
        {"100", SH + CF1 + "FOO\n", 100, senthikErr(11, " syntax error")},
        {"end 125", SH + CF1, 100, senthikErr(10, "expected keyword ACCESS_DESCRIPTION")},
        {"end 126", SH + CF1 + AD, 100, senthikErr(15, "expected keyword ACCESS_TABLE")},
        {"end complete", SH + CF1 + AD + AT, 0, ""},
        {"DATA 119", SH + DT, 100, senthikErr(5, " configuration definition(s) expected")},
        {"DATA 126", SH + CF1 + AD + DT, 100, senthikErr(16, "expected keyword ACCESS_TABLE")},
        {"9 in header", SH, 9, " Error : unexpected end of file \"" + dir_ + "/case.senthik\"\n"},
        {"235 line end", "INCLUDE \"a b\nc\"\n", 100, senthikErr(1, " bad include specification"), false, false},
        {"235 long", "INCLUDE \"" + std::string(150, 'a') + " " + std::string(150, 'b') + "\"\n", 100,
         senthikErr(1, " bad include specification"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set for every case, not just those that need it, because the option outlives a run and
        // would otherwise leak into the next case.
        g_options.parallel_pins = c.parallelPins;
        // Each run starts with a fresh message state, which is why the note about warnings is
        // expected again in every case that warns, and only once where a case has two warnings.
        const Captured r = readSenthikText(c.text);
        EXPECT_EQ(r.status, c.status);
        const std::string expected = (c.progressLine ? senthikProgress(dir_ + "/case.senthik") : "") + c.messages;
        EXPECT_EQ(r.console, expected);
        // The same log path is used for all cases, so an exact match also shows that opening the
        // log discards the text of the run before.
        EXPECT_EQ(r.log, expected);
        // The file stays open for the DATA part after success only. As good and bad cases
        // alternate, this also shows that a failed read does not leave the file of an earlier case
        // open.
        EXPECT_EQ(senthik_file() != nullptr, c.status == 0);
    }
}

// Covers three stages at which a file can fail: the main file cannot be opened, the included file
// cannot be opened, and an opened file cannot be read. The first two give status 4 and the last
// gives 5.
TEST_F(SenthikReaderTest, OpenFailures)
{
    Captured r = readSenthik(dir_ + "/none.senthik");
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.console, " Error opening file \"" + dir_ + "/none.senthik\"\n");
    // The name in the INCLUDE line is taken relative to the folder of the including file, and its
    // backslash becomes a slash: sub\none here.senthik turns into sub/none here.senthik below
    // dir_. The blank inside the quotes belongs to the name. The progress line is absent, as it
    // would name the included file.
    r = readSenthikText("INCLUDE \"sub\\none here.senthik\"\nDATA\n");
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.console, " Error opening file \"" + dir_ + "/sub/none here.senthik\"\n");
    EXPECT_EQ(senthik_file(), nullptr);
    // A folder can be opened for reading like a file on the platform used here, but the first read
    // from it fails. The error therefore comes after the progress line, unlike an open error.
    r = readSenthik(dir_);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.console, senthikProgress(dir_) + " Error reading file \"" + dir_ + "\"\n");
}

// Checks the model of the board fixture, shared by the tests that read it directly and through an
// INCLUDE, so both routes must give the same result. It is a void function because the ASSERT
// macros return from the function they are in; a failed one ends these checks but not the calling
// test.
void expectBoardModel()
{
    const SenthikModel& m = senthik_model();
    EXPECT_EQ(m.kind, ApplicationKind::Clust);
    EXPECT_EQ(m.test_name, "BoardTest");
    ASSERT_EQ(m.configs.size(), 2u);

    // cfg1: TAP3 was given before TAP1 and is kept after it.
    const TestConfig& c1 = *m.configs[0];
    EXPECT_EQ(c1.name, "cfg1");
    EXPECT_EQ(c1.frequency, 8000);
    EXPECT_EQ(c1.kind, 0);
    ASSERT_EQ(c1.taps.size(), 2u);
    EXPECT_EQ(c1.taps[0].board_tap, 1);
    EXPECT_EQ(c1.taps[1].board_tap, 3);
    ASSERT_EQ(c1.taps[0].devices.size(), 2u);
    const DeviceSelection& u1 = c1.taps[0].devices[0];
    // Compares addresses, not contents: a selection points at the instruction slot inside the
    // design model. The design must therefore stay in place for as long as the SENTHIK model is
    // used.
    EXPECT_EQ(u1.instruction, &board_tap(1)->devices[0].slot(kSlotExtest));
    EXPECT_FALSE(u1.user);
    // No data was given, so the optional stays empty and effective_data supplies the default, six
    // bits for the six cells of U1. Keeping the two apart lets later code tell given data from
    // default data.
    EXPECT_FALSE(u1.data.has_value());
    EXPECT_EQ(u1.effective_data(), "000000");
    EXPECT_EQ(c1.taps[0].devices[1].instruction->name, "BYPASS");
    EXPECT_EQ(c1.taps[1].devices[0].data, "1010");
    EXPECT_EQ(c1.access_ids, "AC"); // USE AB declares A
    EXPECT_EQ(c1.access_id_count, 2);
    // There are four slots for two ids, so the size of this vector is not the number of ids;
    // access_id_count is.
    ASSERT_EQ(c1.slots.size(), 4u);
    EXPECT_EQ(c1.slots[1].id, 'C');

    // cfg2: FREQ 0 takes the lowest channel frequency of its TAPs (TAP1 10000, TAP3 5000).
    TestConfig& c2 = *m.configs[1];
    EXPECT_EQ(c2.frequency, 5000);
    // USERCODE is reached as a user instruction, hence the flag. It selects the 32-bit IDREG
    // instead of the 6-bit boundary register.
    const DeviceSelection& user = c2.taps[0].devices[0];
    EXPECT_TRUE(user.user);
    EXPECT_EQ(user.instruction->name, "USERCODE");
    EXPECT_EQ(user.instruction->register_length, 32);
    EXPECT_EQ(c2.taps[0].devices[1].data, "11110000");
    EXPECT_EQ(c2.access_ids, "D");

    // The ids of all configurations are merged here: A and C from cfg1, D from cfg2.
    EXPECT_EQ(m.declared_ids, "ACD");
    // Indexed by TAP number, not by position in the configuration, so TAP2 has an entry that stays
    // false.
    EXPECT_TRUE(m.first_config_taps[1] && m.first_config_taps[3]);
    EXPECT_FALSE(m.first_config_taps[2]);
    EXPECT_TRUE(board_tap(1)->used && board_tap(3)->used);

    ASSERT_EQ(m.nets.size(), 3u);
    const AccessNet& n1 = m.nets[0];
    EXPECT_EQ(n1.name, "NET1");
    ASSERT_EQ(n1.point_count(), 2);
    EXPECT_EQ(n1.points[0].ids, "A");
    EXPECT_EQ(n1.points[0].board_tap, 1);
    EXPECT_EQ(n1.points[0].component, "U1");
    EXPECT_EQ(n1.points[0].device_index, 0);
    EXPECT_EQ(n1.points[0].cell_number, 5);
    EXPECT_EQ(n1.points[0].cell_type, 'B');
    // The text after the cell type is optional. It is absent on this point and "pullup" on the
    // next, so an empty optional means that none was written.
    EXPECT_FALSE(n1.points[0].extra.has_value());
    EXPECT_EQ(n1.points[1].board_tap, 3);
    EXPECT_EQ(n1.points[1].cell_type, 'O');
    EXPECT_EQ(n1.points[1].extra, "pullup");
    EXPECT_EQ(m.nets[1].points[0].ids, "AC");
    // Cell 31 lies beyond the EXTEST registers of 6, 8 and 4 bits and is the last cell of the
    // 32-bit IDREG. The limit on cell numbers thus depends on the instruction selected, not on the
    // component alone.
    EXPECT_EQ(m.nets[2].points[0].cell_number, 31);

    // Lookups.
    EXPECT_EQ(find_config("cfg2"), &c2);
    // Configuration and net names are matched with their case, unlike the design name in the
    // header, where board_a is accepted for Board_A.
    EXPECT_EQ(find_config("CFG2"), nullptr);
    ASSERT_NE(find_access_slot(c2, 'D'), nullptr);
    EXPECT_EQ(find_access_slot(c2, 'A'), nullptr);
    EXPECT_TRUE(is_declared_access_id('C'));
    EXPECT_FALSE(is_declared_access_id('B'));
    EXPECT_EQ(find_net("NET3"), &m.nets[2]);
    EXPECT_EQ(find_net("net3"), nullptr);
    // The result points at the configurations owned by the model, so it is valid only until the
    // model is rebuilt.
    EXPECT_EQ(configs_using_id('C'), std::vector<TestConfig*>{m.configs[0].get()});
}

TEST_F(SenthikReaderTest, BoardModelAndTheFileLeftAtData)
{
    const Captured r = readSenthik(fixture("board.senthik"));
    ASSERT_EQ(r.status, 0) << r.console;
    // A frequency of zero is a warning, not an error: the read goes on and cfg2 ends up with the
    // 5000 checked in the model.
    EXPECT_EQ(r.console, senthikProgress(fixture("board.senthik")) + kWarningNote +
                             senthikWarn(18, " test freq is zero (lowest channel-freq will be used)"));
    expectBoardModel();
    ASSERT_NE(senthik_file(), nullptr);
    Keyword k{};
    ASSERT_EQ(read_keyword(senthik_file(), k), 0);
    EXPECT_EQ(k, Keyword::DATA);
    EXPECT_EQ(current_line(), 47);
    ASSERT_EQ(read_keyword(senthik_file(), k), 0);
    EXPECT_EQ(k, Keyword::END_DATA);
}

TEST_F(SenthikReaderTest, IncludeFileHoldsHeaderAndDefinitions)
{
    const Captured r = readSenthik(fixture("board_include.senthik"));
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string included = fixture("incl/board defs.senthik");
    // The two names are kept separately. Messages about definitions belong to the first, while the
    // second still names the file that was asked for and that is open for the DATA part.
    EXPECT_EQ(senthik_definitions_file_name(), included);
    EXPECT_EQ(senthik_file_name(), fixture("board_include.senthik"));
    EXPECT_EQ(r.console,
              senthikProgress(included) + kWarningNote + senthikWarn(18, " test freq is zero (lowest channel-freq will be used)"));
    expectBoardModel();
    // The DATA part comes from the main file, after the INCLUDE line, with its own line numbers.
    Keyword k{};
    ASSERT_EQ(read_keyword(senthik_file(), k), 0);
    EXPECT_EQ(k, Keyword::DATA);
    // The main file holds only the INCLUDE line before DATA. A counter carried over from the
    // included file would give a much higher number.
    EXPECT_EQ(current_line(), 2);
}

// The test name picks the kind of application. It is compared as a whole and without regard to
// case: inter_dot6 is recognised, while INTERCONNECT merely begins with INTER and falls back to
// Clust, as does any ordinary name. The model keeps the name as written. The cases also show that
// TEST, TESTNAME and Testing are all taken as the same keyword.
TEST_F(SenthikReaderTest, ApplicationKinds)
{
    struct Case {
        const char* test;
        ApplicationKind kind;
        const char* name;
    } cases[] = {
        {"TEST BoardTest", ApplicationKind::Clust, "BoardTest"},
        {"TESTNAME INTER", ApplicationKind::Inter, "INTER"},
        {"TEST inter_dot6", ApplicationKind::InterDot6, "inter_dot6"},
        {"Testing FLASH_PROGRAM", ApplicationKind::FlashProgram, "FLASH_PROGRAM"},
        {"TEST INTERCONNECT", ApplicationKind::Clust, "INTERCONNECT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.test);
        const Captured r = readSenthikText("SYNTAX_VERSION 1.2\nDESIGN Board_A\nREVISION 3\n" + std::string(c.test) +
                                           "\n" + CF1 + AD + AT + DT);
        ASSERT_EQ(r.status, 0) << r.console;
        EXPECT_EQ(senthik_model().kind, c.kind);
        EXPECT_EQ(senthik_model().test_name, c.name);
    }
}

// U1 needs 6 bits for EXTEST and gets 4, so the given data is dropped as a whole, not padded, and
// the default of six zeros remains. U2 needs 8; the blank between its two groups of four is
// skipped, which leaves exactly 8 bits, so they are kept.
TEST_F(SenthikReaderTest, ShortDataKeepsTheDefault)
{
    const Captured r = readSenthikText(SH + "CONFIG cfg1 FREQ 8000\nSERIAL_CHANNEL TAP1\nU1 EXTEST (0000)\n"
                                            "U2 SAMPLE/PRELOAD (1010 1010)\nEND_CHANNEL\nEND_CONFIG\n" + AD + AT + DT);
    ASSERT_EQ(r.status, 0);
    const ConfigTap& t = senthik_model().configs[0]->taps[0];
    EXPECT_FALSE(t.devices[0].data.has_value());
    EXPECT_EQ(t.devices[0].effective_data(), "000000");
    EXPECT_EQ(t.devices[1].data, "10101010");
}

TEST_F(SenthikReaderTest, ParallelPins)
{
    g_options.parallel_pins = true;
    // A net runs to its semicolon, not to the end of the line, so N1 has two points: a pin and a
    // cell. N2 shows that PAR may stand without a number and that the type may be in lower case.
    Captured r = readSenthikText(table("N1 A PAR1 PIN_A 7 R\n   A TAP1 U1 2 O ;\nN2 A PAR P_B 3 w ;\n"));
    ASSERT_EQ(r.status, 0) << r.console;
    const SenthikModel& m = senthik_model();
    const AccessPoint& p = m.nets[0].points[0];
    // TAP 0 marks a parallel pin. It has no device, so the index is -1 and must not be used to
    // look one up; the pin name and number stand in for component and cell.
    EXPECT_EQ(p.board_tap, 0);
    EXPECT_EQ(p.device_index, -1);
    EXPECT_EQ(p.pin_name, "PIN_A");
    EXPECT_EQ(p.pin_number, 7);
    EXPECT_EQ(p.cell_type, 'R');
    EXPECT_EQ(m.nets[0].points[1].board_tap, 1);
    EXPECT_EQ(m.nets[1].points[0].cell_type, 'W');
    // The first pin name in the file is kept, here that of N1. The highest pin is the larger of 7
    // and 3, and it is also stored in the options, so it is there for code that does not use the
    // model.
    EXPECT_EQ(m.first_pin_name, "PIN_A");
    EXPECT_EQ(m.highest_pin, 7);
    EXPECT_EQ(g_options.highest_parallel_pin, 7);

    // With OPT probe groups read, a pin must be one of theirs.
    probe_groups().read = true;
    probe_groups().groups = {{1, 2}, {7, 9}};
    r = readSenthikText(table("N1 A PAR1 PIN_A 7 R ;\n"));
    EXPECT_EQ(r.status, 0);
    r = readSenthikText(table("N1 A PAR1 PIN_A 7 R ;\nN2 A PAR1 PIN_B 3 R ;\n"));
    EXPECT_EQ(r.status, 100);
    EXPECT_EQ(r.console, senthikProgress(dir_ + "/case.senthik") + senthikErr(18, " illegal Parallel Pin (not found in OPT)"));
}

// The length of a register is not limited when the design is read, only when an instruction is
// selected. The GEN text with its 70000-bit register must therefore be accepted, and the error
// must come from the SENTHIK line that selects BIG.
TEST_F(SenthikReaderTest, RegisterTooLongCannotBeSelected)
{
    const std::string gen = "SYNTAX_VERSION 1.0\nDESIGN Board_A\nREVISION 3\nCHANNEL_DEF SERIAL TAP1 FREQ 1000 END_DEF\n"
                            "SERIAL_CHANNEL TAP1\nU1 NOTRST IR_LENGTH 2 IR_CAPTURE ()\nEXTEST 00 BSREG 4 (0000)\n"
                            "SAMPLE/PRELOAD 01 BSREG 4 (0000)\nBYPASS 11 BPREG 1 (0)\nBIG 10 LONGREG 70000 (0)\n;\n";
    // Replaces the board.gen design read in SetUp. The new one keeps the design name and revision
    // that SH gives, since a mismatch would add warnings to the expected text, and has a single
    // component, so U1 alone fills the channel.
    ASSERT_EQ(readGenText(gen).status, 0);
    const Captured r =
        readSenthikText(SH + C1 + "SERIAL_CHANNEL TAP1\nU1 BIG ()\nEND_CHANNEL\nEND_CONFIG\n");
    EXPECT_EQ(r.status, 100);
    EXPECT_EQ(r.console, senthikProgress(dir_ + "/case.senthik") + senthikErr(7, " register too long"));
}

TEST_F(SenthikReaderTest, ConfigurationFrequenciesOfTheFamily)
{
    struct Case {
        const char* freq;
        int stored;
        int warning;
    };
    // This family accepts 100 to 25000. Values outside are moved to the nearer limit with a
    // warning, negative ones included, so 50 and -5 both become 100. Zero is a request for the
    // channel frequency, not a value that is too low, and gives the 10000 of TAP1.
    const std::vector<Case> qv5820 = {
        {"50000", 25000, 60}, {"50", 100, 61}, {"-5", 100, 61}, {"0", 10000, 69}, {"200", 200, 0},
    };
    // Here the range is 1 to 40000, so 50 is kept without a warning and only -5 is raised, to 1.
    // The limit itself, 40000, passes silently.
    const std::vector<Case> qv58x2 = {
        {"50000", 40000, 60}, {"50", 50, 0}, {"-5", 1, 61}, {"0", 10000, 69}, {"40000", 40000, 0},
    };
    // The family is fixed for the running compiler, so one run of this test covers one of the two
    // tables.
    const std::vector<Case>& cases = compiler_family() == Family::QV5820 ? qv5820 : qv58x2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freq);
        const Captured r =
            readSenthikText(SH + "CONFIG cfg1 FREQ " + c.freq + "\n" + TAP1 + "END_CONFIG\n" + AD + AT + DT);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(senthik_model().configs[0]->frequency, c.stored);
        // A case without a warning also ends up with the last text, which is harmless because the
        // comparison below uses the text only if warning is not 0.
        const std::string text = c.warning == 60   ? " frequency value too high (maximum will be used)"
                                 : c.warning == 61 ? " frequency value too low (minimum will be used)"
                                                   : " test freq is zero (lowest channel-freq will be used)";
        EXPECT_EQ(r.console, senthikProgress(dir_ + "/case.senthik") + (c.warning ? kWarningNote + senthikWarn(5, text) : ""));
    }
}

// Adds a TAP that no configuration mentions to each of them, after the file has been read. The
// configurations start with TAP1 alone, so TAP3 must turn from unused to used and appear once in
// each, after TAP1.
TEST_F(SenthikReaderTest, AddTapToAllConfigs)
{
    const Captured r = readSenthikText(SH + CF1 + "CONFIG cfg2 FREQ 8000\n" + TAP1 + "END_CONFIG\n" +
                                       "ACCESS_DESCRIPTION\nCONFIG cfg1\nUSE A\nEND_CONFIG\nCONFIG cfg2\nUSE B\n"
                                       "END_CONFIG\nEND_DESCRIPTION\n" + AT + DT);
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_FALSE(board_tap(3)->used);
    ASSERT_EQ(add_tap_to_all_configs(3), 0);
    EXPECT_TRUE(board_tap(3)->used);
    for (const auto& c : senthik_model().configs) {
        ASSERT_EQ(c->taps.size(), 2u);
        const ConfigTap& t = c->taps.back();
        EXPECT_EQ(t.board_tap, 3);
        // The one component of TAP3 is put in BYPASS, whose register is a single bit, so the data
        // path of the added TAP is 1 bit long.
        EXPECT_EQ(t.dr_length, 1);
        ASSERT_EQ(t.devices.size(), 1u);
        EXPECT_EQ(t.devices[0].instruction, &board_tap(3)->devices[0].slot(kSlotBypass));
        EXPECT_FALSE(t.devices[0].data.has_value());
    }
    // TAP2 is not in use on this board, so it has no components to put in BYPASS. A SENTHIK file
    // that names it gets an error with a line number; here no line is being read, so the call
    // reports an internal error and returns 12. The run keeps the model built above, as capture
    // clears only the messages.
    const Captured bad = capture([] { return add_tap_to_all_configs(2); });
    EXPECT_EQ(bad.status, 12);
    EXPECT_EQ(bad.console, " internal error\n");
}

// Truncated and damaged SENTHIK files end with a status, never a crash (AddressSanitizer runs these).
TEST_F(SenthikReaderTest, EveryTruncationOfTheBoardFileEndsCleanly)
{
    std::string text;
    {
        // Read in binary mode so that the cuts below fall on the exact bytes of the fixture.
        std::FILE* f = std::fopen(fixture("board.senthik").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    // Cuts fall at 0, 7, 14 and so on, starting with an empty file. A step of 7 lands at varying
    // places in words and lines while keeping the number of runs low. Status 0 is allowed, since a
    // file that ends after a complete access table is valid even without DATA; otherwise the read
    // must end in a reported error or an unexpected end of file. An open or read failure would
    // fail the test.
    for (std::size_t cut = 0; cut < text.size(); cut += 7) {
        const Captured r = readSenthikText(text.substr(0, cut));
        EXPECT_TRUE(r.status == 0 || r.status == 9 || r.status == 100) << cut << ": " << r.status;
    }
}

} // namespace
} // namespace qvtest
