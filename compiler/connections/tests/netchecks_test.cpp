// The net, cell and access-id checks as the driver runs them (GEN and SENTHIK files read first), the
// channel checks, and the indexed net-pair check against the pairwise walk on generated models.
#include "connectiontest.h"

#include "quorvel/connectionmodel.h"
#include "quorvel/designmodel.h"
#include "quorvel/messages.h"
#include "quorvel/netchecks.h"
#include "quorvel/options.h"
#include "quorvel/senthikmodel.h"

#include <functional>
#include <random>

namespace qvtest {
namespace {

using namespace quorvel;

// Two board TAPs with one device each (8 boundary-scan cells), and a third TAP that no net uses.
const char* kGen = "SYNTAX_VERSION 1.0\nDESIGN chk\n"
                   "CHANNEL_DEF SERIAL TAP1 FREQ 1000 END_DEF\nCHANNEL_DEF SERIAL TAP2 FREQ 1000 END_DEF\n"
                   "CHANNEL_DEF SERIAL TAP3 FREQ 1000 END_DEF\n"
                   "SERIAL_CHANNEL TAP1\nU1 NOTRST\nIR_LENGTH 2 IR_CAPTURE (01)\nEXTEST 00 BSREG 8 (00000000)\n"
                   "SAMPLE/PRELOAD 01 BSREG 8 (00000000)\nBYPASS 11 BPREG 1 (0)\n;\nEND_CHANNEL\n"
                   "SERIAL_CHANNEL TAP2\nU2 NOTRST\nIR_LENGTH 2 IR_CAPTURE (01)\nEXTEST 00 BSREG 8 (00000000)\n"
                   "SAMPLE/PRELOAD 01 BSREG 8 (00000000)\nBYPASS 11 BPREG 1 (0)\n;\nEND_CHANNEL\n"
                   "SERIAL_CHANNEL TAP3\nU3 NOTRST\nIR_LENGTH 2 IR_CAPTURE (01)\nEXTEST 00 BSREG 8 (00000000)\n"
                   "SAMPLE/PRELOAD 01 BSREG 8 (00000000)\nBYPASS 11 BPREG 1 (0)\n;\nEND_CHANNEL\n";

// A SENTHIK file of one configuration on all three TAPs with the access ids `ids` (one USE each).
std::string senthik(const std::string& table, const std::string& ids = "AB", const std::string& test = "BoardTest",
                    const std::string& moreConfigs = "")
{
    // The test name is free because some checks depend on it: "INTER_DOT6" makes the run an IEEE
    // 1149.6 one.
    std::string s = "SYNTAX_VERSION 1.2\nDESIGN chk\nTEST " + test + "\n";
    s += "CONFIG c1 FREQ 1000\nSERIAL_CHANNEL TAP1\nU1 EXTEST ()\nEND_CHANNEL\nSERIAL_CHANNEL TAP2\nU2 EXTEST ()\n"
         "END_CHANNEL\nSERIAL_CHANNEL TAP3\nU3 EXTEST ()\nEND_CHANNEL\nEND_CONFIG\n";
    // moreConfigs is both the switch for a second configuration and its list of ids: "C" adds c2
    // with the single line USE C, and an empty string leaves c2 out.
    if (!moreConfigs.empty())
        s += "CONFIG c2 FREQ 1000\nSERIAL_CHANNEL TAP1\nU1 EXTEST ()\nEND_CHANNEL\nSERIAL_CHANNEL TAP2\nU2 EXTEST ()\n"
             "END_CHANNEL\nSERIAL_CHANNEL TAP3\nU3 EXTEST ()\nEND_CHANNEL\nEND_CONFIG\n";
    s += "ACCESS_DESCRIPTION\nCONFIG c1\n";
    // Each character is one access id, so "AB" becomes the lines USE A and USE B.
    for (const char id : ids)
        s += std::string("USE ") + id + "\n";
    s += "END_CONFIG\n";
    if (!moreConfigs.empty()) {
        s += "CONFIG c2\n";
        for (const char id : moreConfigs)
            s += std::string("USE ") + id + "\n";
        s += "END_CONFIG\n";
    }
    // The table text goes in unchanged, so the caller has to close each net with " ;" and end each
    // line itself.
    s += "END_DESCRIPTION\nACCESS_TABLE\n" + table + "END_TABLE\nDATA\nEND_DATA\n";
    return s;
}

std::string logWarnings(std::initializer_list<const char*> details)
{
    // The note stands once, ahead of the first warning, however many details follow.
    std::string s = kWarningNote;
    for (const char* d : details)
        s += std::string(" Warning : ") + d + "\n";
    return s;
}

// Each run starts from the same three-TAP design in kGen; a test varies only the access table, the
// ids and the options.
class NetChecksTest : public ConnectionTest {
protected:
    // Options must be set before this call and after resetRun(). readDesign() itself assigns only
    // the file names and the mode, and the check may change options, which the tests then look at.
    Captured check(const std::string& table, const std::string& ids = "AB", const std::string& test = "BoardTest",
                   const std::string& more = "")
    {
        readDesignText(kGen, senthik(table, ids, test, more));
        return capture([] { return check_nets_and_access_ids(); });
    }
};

// Summary texts on the console.
const std::string k78 = " Warning :  found nets connected to same scan cell(s)\n";
// The console gets one summary line for each warning number, however many nets are concerned,
// while the log gets a line for each case.
const std::string k79 = " Warning :  found net(s) not active for one or more access-id(s)\n";
const std::string k80 = " Warning :  found net(s) with no active drive for one or more access-id(s)\n";
const std::string k81 = " Warning :  found net(s) with no active sense for one or more access-id(s)\n";
const std::string k82 = " Warning :  found net(s) with multiple active drives for one or more access-id(s)\n";
const std::string k88 = " Warning :  found accessid(s) with no active sense cells\n";

// Two nets on one cell end in one of three ways: an error when the kinds are comparable and an id
// is common, a conflict with -O when the ids differ, and a plain warning when one net drives and
// the other senses.
TEST_F(NetChecksTest, NetsSharingCells)
{
    // Three nets on one drive cell with the common id A: every pair is reported, then the run ends.
    Captured r = check("N1 A TAP1 U1 3 W\nA TAP2 U2 0 R ;\nN2 A TAP1 U1 3 W ;\nN3 A TAP1 U1 3 O ;\n", "A");
    // Three nets give 3 * 2 / 2 = 3 pairs. N3 uses O where the others use W, and both count as
    // drives.
    EXPECT_EQ(r.status, 100);
    const std::string errors =
        " Error :  nets N1 and N2 connected to same drive or sense scan cell(s) with common access-id(s)\n"
        " Error :  nets N1 and N3 connected to same drive or sense scan cell(s) with common access-id(s)\n"
        " Error :  nets N2 and N3 connected to same drive or sense scan cell(s) with common access-id(s)\n";
    // Errors go to the console and the log in the same words, unlike warnings, which the console
    // only sums up.
    EXPECT_EQ(r.console, errors);
    EXPECT_EQ(r.log, errors);

    // The same sense cell under different ids: warning 78, and -O goes off.
    resetRun();
    g_options.memory_optimisation = true;
    // The drives are on cells 3 and 5, so only the shared sense cell 0 of U2 causes the warning.
    r = check("N1 A TAP1 U1 3 W\nA TAP2 U2 0 R ;\nN2 B TAP1 U1 5 W\nB TAP2 U2 0 R ;\n");
    EXPECT_EQ(r.status, 0);
    const std::string off = " \"-O\" Memory optimization ignored because multiple nets connected to same cell present "
                            "(see cell warnings).\n";
    EXPECT_EQ(r.console, kWarningNote + k78 + off + k79);
    // The ids of the two nets are disjoint, so each net is also inactive under the id of the
    // other. These later warnings come without a second note.
    EXPECT_EQ(r.log, logWarnings({" nets N1 and N2 connected to same drive or sense scan cell(s)",
                                  " -> conflict with \"-O\" option"}) +
                         off +
                         " Warning :  net N2 is not active for access-id A\n"
                         " Warning :  net N1 is not active for access-id B\n");
    EXPECT_TRUE(g_options.nets_share_cells);
    EXPECT_FALSE(g_options.memory_optimisation);

    // A drive and a sense on one cell are not comparable: a plain sharing warning, -O stays.
    resetRun();
    g_options.memory_optimisation = true;
    // Id A is common to both nets, but W on cell 3 against R on cell 3 is not an error, because
    // the kinds are looked at before the ids.
    r = check("N1 A TAP1 U1 3 W\nA TAP2 U2 0 R ;\nN2 A TAP2 U2 1 W\nA TAP1 U1 3 R ;\n", "A");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.log, logWarnings({" nets N1 and N2 connected to same scan cell(s)"}));
    EXPECT_FALSE(g_options.nets_share_cells);
    EXPECT_TRUE(g_options.memory_optimisation);
}

// Within one net a repeated cell is merged when the kind is the same and the ids differ, kept as
// separate points when the drive kinds differ, and refused when an id occurs twice.
TEST_F(NetChecksTest, CellsGivenTwiceInANet)
{
    // One kind twice under different ids: merged into one cell that carries both ids.
    Captured r = check("N1 A TAP1 U1 3 W\nB TAP1 U1 3 W\nAB TAP2 U2 0 R ;\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.log, logWarnings({" net N1 has the same drive or sense scan cell defined multiple times for different "
                                  "access-ids"}));
    const AccessNet& n = senthik_model().nets[0];
    // The merge took out the second point, so the R cell moved from index 2 to index 1. The size
    // has to be right before the points are indexed.
    ASSERT_EQ(n.points.size(), 2u);
    EXPECT_EQ(n.points[0].ids, "AB");
    EXPECT_EQ(n.points[1].cell_type, 'R');

    // Two drive kinds under different ids with -O: the conflict, and -O goes off.
    resetRun();
    g_options.memory_optimisation = true;
    // W and O are both drives on cell 3, but one point can carry only one cell type, so they
    // cannot be merged.
    r = check("N1 A TAP1 U1 3 W\nB TAP1 U1 3 O\nAB TAP2 U2 0 R ;\n");
    EXPECT_EQ(r.status, 0);
    const std::string line = " Memory optimization not possible (see cell warnings). \"-O\" option ignored.\n";
    EXPECT_EQ(r.console, kWarningNote + k78 + line);
    EXPECT_EQ(r.log, logWarnings({" net N1 has the same drive or sense scan cell defined multiple times for different "
                                  "access-ids",
                                  " Conflict with \"-O\" option: Please check cell definitions on net N1"}) +
                         line);
    EXPECT_FALSE(g_options.memory_optimisation);
    // All three points are still there; only the option was given up.
    EXPECT_EQ(senthik_model().nets[0].points.size(), 3u);

    // The same id twice ends the run.
    resetRun();
    // The id lists A and AB differ, but they share A, and one common id is enough for the error.
    r = check("N1 A TAP1 U1 3 W\nAB TAP1 U1 3 W\nB TAP2 U2 0 R ;\n");
    EXPECT_EQ(r.status, 100);
    EXPECT_EQ(r.console, " Error :  net N1 has the same drive or sense scan cell defined multiple times for the same "
                         "access-id(s)\n");
}

TEST_F(NetChecksTest, ActivityWarningsPerAccessId)
{
    // A: N1 drives twice and senses nothing (82, 81), N2 only senses (80), N3 is a *cn net with two
    // drives and no sense (no warning), N4 has a bidirectional cell only (81 "only both").
    // B: no net is active in it (79 for each) and it has no cells: deleted (88).
    Captured r = check("N1 A TAP1 U1 0 W\nA TAP1 U1 1 O ;\n"
                       "N2 A TAP2 U2 0 R ;\n"
                       "*CN_GND A TAP1 U1 2 W\nA TAP1 U1 4 W ;\n"
                       "N4 A TAP2 U2 1 B ;\n");
    EXPECT_EQ(r.status, 0);
    // Each summary appears once, in the order in which its first detail turned up: 82 and 81 from
    // N1, 80 from N2, then 79 and 88 from id B. The second 81, from N4, adds no line.
    EXPECT_EQ(r.console, kWarningNote + k82 + k81 + k80 + k79 + k88);
    // The *CN net escapes the drive and sense warnings, but it is still reported as not active for
    // B.
    EXPECT_EQ(r.log, logWarnings({" net N1 has multiple (2 approx) active drives for access-id A",
                                  " net N1 has no active sense for access-id A",
                                  " net N2 has no active drive for access-id A",
                                  " net N4 has only both cell(s) as active sense for access-id A",
                                  " net N1 is not active for access-id B", " net N2 is not active for access-id B",
                                  " net *CN_GND is not active for access-id B", " net N4 is not active for access-id B",
                                  " access-id B has no drive or sense cells => deleting "}));
    // A blank takes the place of the deleted id, so the ids keep their places in the string.
    EXPECT_EQ(senthik_model().declared_ids, "A ");
    const NetCheckResults& res = net_check_results();
    EXPECT_EQ(res.senses('A'), 2); // N2's R and N4's B
    // N1 gives 2, the *CN net gives 2 and the bidirectional cell of N4 gives 1. That cell counts
    // as a drive as well as a sense.
    EXPECT_EQ(res.drives('A'), 5);
    EXPECT_EQ(res.senses('B'), 0);
}

// An id without any sense cell would rule out single-step execution, so one of its drive cells
// takes over the sensing. The ids served this way are listed in the sense_extensions of that cell.
TEST_F(NetChecksTest, SubstituteSenseCells)
{
    // B drives N2 and senses nothing: N2's drive cell becomes its substitute sense cell.
    const std::string table = "N1 A TAP1 U1 0 W\nA TAP2 U2 0 R ;\nN2 B TAP1 U1 1 W ;\n";
    Captured r = check(table);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(senthik_model().nets[1].points[0].sense_extensions, "B");
    // The substitute was found, so single-step execution remains possible although the log still
    // warns about B.
    EXPECT_FALSE(g_options.single_step_impossible);
    EXPECT_EQ(r.log, logWarnings({" net N2 is not active for access-id A", " net N1 is not active for access-id B",
                                  " net N2 has no active sense for access-id B", " access-id B has no sense cells defined "}));

    // -nd: no substitute, warning 88 and no single-step execution.
    resetRun();
    g_options.substitute_sense_cells = false;
    // The table is the same as before, so the option alone accounts for the different outcome.
    r = check(table);
    EXPECT_EQ(senthik_model().nets[1].points[0].sense_extensions, "");
    EXPECT_TRUE(g_options.single_step_impossible);
    EXPECT_NE(r.log.find(" Warning :  access-id B has no sense cells defined, single step execution not possible \n"),
              std::string::npos);

    // A cell serves at most nine ids; the tenth id finds no other cell.
    resetRun();
    // N2 drives under the ten ids B to K, and its one cell is the only candidate for all of them.
    r = check("N1 A TAP1 U1 0 W\nA TAP2 U2 0 R ;\nN2 BCDEFGHIJK TAP1 U1 1 W ;\n", "ABCDEFGHIJK");
    // The ids are served in order: B to J fill the nine places and K is left over.
    EXPECT_EQ(senthik_model().nets[1].points[0].sense_extensions, "BCDEFGHIJ");
    EXPECT_TRUE(g_options.single_step_impossible);
    EXPECT_NE(r.log.find(" access-id K has no sense cells defined, single step execution not possible "), std::string::npos);
}

// Memory optimisation becomes active only when some configuration has more than one id. The count
// of sense cells is then kept per configuration, and substitutes are not used.
TEST_F(NetChecksTest, MemoryOptimisation)
{
    // -O with a configuration of two ids: optimisation is active, no substitutes; c2 (id C) has no
    // sense cell.
    g_options.memory_optimisation = true;
    // c1 uses the ids A and B, and c2 uses only C.
    Captured r = check("N1 AB TAP1 U1 0 W\nA TAP2 U2 0 R ;\nN2 C TAP1 U1 1 W ;\n", "AB", "BoardTest", "C");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(g_options.memory_optimisation_active);
    // c1 has the R cell of N1, c2 has nothing but a drive. The 0 for c2 is what makes single-step
    // execution impossible.
    EXPECT_EQ(net_check_results().config_sense_count, (std::vector<int>{1, 0}));
    EXPECT_TRUE(g_options.single_step_impossible);
    EXPECT_NE(r.log.find(" Warning :  Optimised access-ids found with no sense cells defined, single step execution not "
                         "possible \n"),
              std::string::npos);
    EXPECT_EQ(senthik_model().nets[1].points[0].sense_extensions, "");

    // One id per configuration: not active, substitutes as usual.
    resetRun();
    g_options.memory_optimisation = true;
    // Now c1 has only A and c2 only C, so there is nothing to combine; the option is still set,
    // but C gets its substitute cell on N2.
    r = check("N1 A TAP1 U1 0 W\nA TAP2 U2 0 R ;\nN2 C TAP1 U1 1 W ;\n", "A", "BoardTest", "C");
    EXPECT_FALSE(g_options.memory_optimisation_active);
    EXPECT_EQ(senthik_model().nets[1].points[0].sense_extensions, "C");
}

// An IEEE 1149.6 test overrides several options, and a board TAP counts as passive only if -k is
// given and no net uses it.
TEST_F(NetChecksTest, Dot6TestsAndPassiveTaps)
{
    // IEEE 1149.6: -O and avoid-RTI go off (and the flat memory that avoid-RTI switched on).
    g_options.memory_optimisation = true;
    g_options.avoid_rti = true;
    g_options.flat_memory = 2;
    const std::string table = "N1 A TAP1 U1 0 W\nA TAP2 U2 0 R ;\n";
    Captured r = check(table, "A", "INTER_DOT6");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.console, " \"-O\" Memory optimization ignored because 1149.6 nets are present.\n");
    EXPECT_FALSE(g_options.memory_optimisation);
    EXPECT_FALSE(g_options.avoid_rti);
    // flat_memory was 2 here and is taken back together with avoid-RTI; the next run shows that a
    // value of 1 is left alone.
    EXPECT_EQ(g_options.flat_memory, 0);
    EXPECT_TRUE(g_options.synchronized_capture);

    resetRun();
    // Avoid-pause and synchronized capture exclude each other, and avoid-pause wins: the run goes
    // on with a message, but without synchronized capture.
    g_options.avoid_pause = true;
    g_options.flat_memory = 1;
    r = check(table, "A", "INTER_DOT6");
    EXPECT_EQ(r.console, " Cannot guarantee simultaneous DR-capture for 1149.6 due to Avoid-Pause-State override\n");
    EXPECT_FALSE(g_options.synchronized_capture);
    EXPECT_EQ(g_options.flat_memory, 1);

    // Board TAP 3 carries no cell: active, unless -k keeps it passive.
    resetRun();
    // The captured result is dropped, as only tap_active matters here. It is indexed by board TAP
    // number.
    check(table, "A");
    EXPECT_TRUE(net_check_results().tap_active[3]);
    resetRun();
    g_options.keep_passive_chains = true;
    check(table, "A");
    EXPECT_TRUE(net_check_results().tap_active[1]);
    EXPECT_TRUE(net_check_results().tap_active[2]);
    EXPECT_FALSE(net_check_results().tap_active[3]);
}

// The design is read once, and the cases then fill the connection model by hand, so each case
// depends only on the tester TAPs and options it sets.
TEST_F(NetChecksTest, ChannelChecks)
{
    readDesignText(kGen, senthik("N1 A TAP1 U1 0 W\nA TAP2 U2 0 R ;\n", "A"));
    // The first four fields are the input of a case; the last three are the options and the
    // console text expected after check_channels().
    struct Case {
        int flat;
        bool avoidPause;
        const char* test;
        bool twoChannels;
        int flatAfter;
        bool avoidAfter;
        std::string console;
    } cases[] = {
        {1, false, "BoardTest", true, 0, false, " \"-flat\" option not possible in multi-tap or multi-drop applications\n"},
        {0, true, "BoardTest", true, 0, false, " \"-avoidstate=PAUSE\" not possible in this application\n"},
        {0, true, "INTER_DOT6", true, 0, false,
         " \"-avoidstate=PAUSE\" not achieveable except for synchronized capture avoidance (dot6)\n"},
        {1, false, "BoardTest", false, 1, false, ""},
        {0, false, "BoardTest", true, 0, false, ""},
    };
    for (const Case& c : cases) {
        // Without this reset the case with one channel would still find tester TAP 3 from the
        // cases before it.
        reset_connection_model();
        ConnectionModel& m = connection_model();
        m.tap(1).kind = kTesterTapDirect;
        m.tap(1).board_tap = 1;
        if (c.twoChannels) {
            m.tap(3).kind = kTesterTapDirect;
            m.tap(3).board_tap = 2;
        }
        g_options.flat_memory = c.flat;
        g_options.avoid_pause = c.avoidPause;
        // The kind is set straight in the model, which saves reading another SENTHIK file for each
        // case. It changes the wording of the avoid-pause message, not the outcome.
        senthik_model().kind = std::string(c.test) == "INTER_DOT6" ? ApplicationKind::InterDot6 : ApplicationKind::Clust;
        const Captured r = capture([] { return check_channels(); });
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.console, c.console);
        EXPECT_EQ(g_options.flat_memory, c.flatAfter);
        EXPECT_EQ(g_options.avoid_pause, c.avoidAfter);
        // Tester TAP n sets bit n - 1, so TAPs 1 and 3 give 1 + 4 = 5. The number of the board TAP
        // plays no part: board TAPs 1 and 2 would have given 3.
        EXPECT_EQ(g_options.channel_mask, c.twoChannels ? 5u : 1u);
    }

    // A multidrop bus alone also rules out -flat.
    reset_connection_model();
    // Only one tester TAP is in use, so it is the multidrop kind and count that rule out -flat,
    // not the number of channels.
    connection_model().tap(2).kind = kTesterTapMultidrop;
    connection_model().multidrop_count = 1;
    g_options.flat_memory = 1;
    EXPECT_EQ(capture([] { return check_channels(); }).console,
              " \"-flat\" option not possible in multi-tap or multi-drop applications\n");
    // Tester TAP 2 alone sets bit 1, which is the value 2.
    EXPECT_EQ(g_options.channel_mask, 2u);
}

// ---- The indexed net-pair check against the pairwise walk -----------------------------------------

bool sameCell(const AccessPoint& a, const AccessPoint& b)
{
    // Once the TAP numbers agree, both points are tester pins or both are scan cells, so the rest
    // needs to look at one side only.
    if (a.board_tap != b.board_tap)
        return false;
    // TAP number 0 marks a parallel tester pin, for which device and cell number have no meaning.
    if (a.board_tap == 0)
        return a.pin_number == b.pin_number;
    return a.device_index == b.device_index && a.cell_number == b.cell_number;
}

bool comparableCells(const AccessPoint& a, const AccessPoint& b)
{
    // A bidirectional cell compares with every kind. Otherwise drives compare with drives and
    // senses with senses, so W and O match but W and R do not.
    auto drive = [](char k) { return k == 'W' || k == 'O'; };
    auto sense = [](char k) { return k == 'R' || k == 'I'; };
    return a.cell_type == 'B' || b.cell_type == 'B' || (drive(a.cell_type) && drive(b.cell_type)) ||
           (sense(a.cell_type) && sense(b.cell_type));
}

bool commonId(const std::string& a, const std::string& b)
{
    // Id lists are strings of single characters, so one shared character is enough: "AB" and "BC"
    // have B in common. An empty list has nothing in common with any other.
    return a.find_first_of(b) != std::string::npos;
}

// The net-pair check as defined: every pair of nets, every pair of their cells (a tester pin on two
// nets is refused whatever the kinds and ids).
int pairwiseReference()
{
    // The inner net starts at i + 1, so each pair is visited once, the earlier net first. Reports
    // are made per pair of cells: two nets that share two cells are reported twice.
    const std::vector<AccessNet>& nets = senthik_model().nets;
    bool failed = false;
    for (std::size_t i = 0; i < nets.size(); ++i)
        for (std::size_t j = i + 1; j < nets.size(); ++j)
            for (const AccessPoint& a : nets[i].points)
                for (const AccessPoint& b : nets[j].points) {
                    if (!sameCell(a, b))
                        continue;
                    const std::string names = nets[i].name + " and " + nets[j].name;
                    // Pins are tested before kinds and ids, since a pin on two nets is an error in
                    // every case.
                    if (a.board_tap == 0) {
                        set_prepared_text(" tester pin %d given to two nets, %s", a.pin_number,
                                          (nets[i].name + " and " + nets[j].name).c_str());
                        report_error(0, 269);
                        // The walk goes on after an error, so that all conflicts are reported in
                        // one run.
                        failed = true;
                    } else if (!comparableCells(a, b)) {
                        // This branch comes before the test for common ids, so a drive and a sense
                        // on one cell give only a warning even when they share an id.
                        report_warning_detail(0, 78, (" nets " + names + " connected to same scan cell(s)").c_str());
                    } else if (commonId(a.ids, b.ids)) {
                        set_prepared_text(" nets %s connected to same drive or sense scan cell(s) with common access-id(s)",
                                          names.c_str());
                        report_error(0, 168);
                        failed = true;
                    } else {
                        // Only this branch raises nets_share_cells; the test compares that flag as
                        // well as the texts.
                        report_warning_detail(0, 78, (" nets " + names + " connected to same drive or sense scan cell(s)").c_str());
                        g_options.nets_share_cells = true;
                        if (g_options.memory_optimisation)
                            report_warning_detail(0, 78, " -> conflict with \"-O\" option");
                    }
                }
    return failed ? 100 : 0;
}

// Both checks run on the same random models and must agree in status, texts and flag. As the whole
// log is compared, the indexed check must also report its findings in the order of the walk.
TEST_F(NetChecksTest, IndexedNetPairCheckMatchesThePairwiseWalk)
{
    // The seed is fixed and the values are taken with %, not with a standard distribution, whose
    // results may differ between libraries. A failing round can therefore be repeated anywhere.
    std::mt19937 random(20261216);
    const char kinds[] = {'W', 'O', 'R', 'I', 'B'};
    bool sawError = false, sawWarning = false; // the models do reach both outcomes
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        resetRun();
        // Rounds with -O also cover the extra line about the conflict with that option.
        g_options.memory_optimisation = round % 2 == 0;
        SenthikModel& m = senthik_model();
        // There are 5 to 44 nets of 1 to 5 cells on few places: 2 TAPs * 2 devices * 4 cells = 16
        // scan cells, and 4 pins. Shared cells are therefore frequent.
        const int nets = 5 + static_cast<int>(random() % 40);
        for (int n = 0; n < nets; ++n) {
            AccessNet net;
            net.name = "N" + std::to_string(n);
            const int cells = 1 + static_cast<int>(random() % 5);
            for (int c = 0; c < cells; ++c) {
                AccessPoint p;
                p.board_tap = static_cast<int>(random() % 3); // 0: a parallel pin
                p.device_index = p.board_tap == 0 ? -1 : static_cast<int>(random() % 2);
                p.cell_number = p.board_tap == 0 ? 0 : static_cast<int>(random() % 4);
                // Scan cells get a pin number too. It must not influence the comparison, so an
                // index that used it would be caught.
                p.pin_number = static_cast<int>(random() % 4);
                p.cell_type = p.board_tap == 0 ? (random() % 2 ? 'W' : 'R') : kinds[random() % 5];
                for (const char id : std::string("ABCD"))
                    if (random() % 3 == 0)
                        p.ids += id;
                // Each id is drawn with a chance of one in three, so a cell can end up with none;
                // it then gets A, and no cell is without an id.
                if (p.ids.empty())
                    p.ids = "A";
                net.points.push_back(p);
            }
            m.nets.push_back(net);
        }
        // The check is called directly on the model built above, without reading files.
        const Captured indexed = capture([] { return check_nets_sharing_cells(); });
        const bool shareIndexed = g_options.nets_share_cells;
        // The flag is saved and cleared, so that the reference has to raise it itself. Otherwise a
        // value left by the indexed check would pass for its result.
        g_options.nets_share_cells = false;
        // The reference reads memory_optimisation too, so in rounds with an -O conflict the logs
        // match only if the indexed check has left that option alone.
        const Captured reference = capture(pairwiseReference);
        EXPECT_EQ(indexed.status, reference.status);
        EXPECT_EQ(indexed.log, reference.log);
        EXPECT_EQ(indexed.console, reference.console);
        EXPECT_EQ(shareIndexed, g_options.nets_share_cells);
        sawError = sawError || indexed.status == 100;
        sawWarning = sawWarning || indexed.log.find(" Warning : ") != std::string::npos;
    }
    // Two checks that both find nothing would agree as well. These flags make sure that the models
    // produced errors and warnings at least once.
    EXPECT_TRUE(sawError);
    EXPECT_TRUE(sawWarning);
}

} // namespace
} // namespace qvtest
