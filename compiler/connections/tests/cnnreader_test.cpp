// The CNN reader over the cases of tests/data/cnn (their README lists the same outcomes), the model
// it fills, the identity test, the default map and the dropping of unused board TAPs.
#include "connectiontest.h"

#include "quorvel/configops.h"
#include "quorvel/connectionmodel.h"
#include "quorvel/designmodel.h"
#include "quorvel/messages.h"
#include "quorvel/options.h"
#include "quorvel/senthikmodel.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <sys/mman.h>
#include <unistd.h>

namespace qvtest {
namespace {

using namespace quorvel;

std::string err(int line, int code)
{
    return " Error line " + std::to_string(line) + " : " + compile_error_text(code) + "\n";
}

const char* typeName(int type)
{
    switch (type) {
    case kShiftIr: return "IR";
    case kShiftDr: return "DR";
    case kShiftPathTap: return "PT";
    case kShiftPathData: return "PD";
    case kShiftTdio: return "TDIO";
    case kShiftMove: return "MV";
    case kShiftDrCycle: return "DRC";
    case kShiftSync: return "SYNC";
    case kShiftCpTap: return "CPT";
    case kShiftCpBits: return "CPB";
    case kShiftIdTap: return "IDT";
    case kShiftIdBits: return "IDB";
    case kShiftSpTap: return "SPT";
    case kShiftSpBits: return "SPB";
    case kShiftExTap: return "EXT";
    case kShiftExBits: return "EXB";
    case kShiftVecTap: return "VECT";
    case kShiftVecBits: return "VECB";
    default: return "?";
    }
}

// One item: type, "^end" when not 0, then ":TAPn", ":state", ":text" or ":drive[/expected]".
std::string item(const ShiftItem& i)
{
    std::string s = typeName(i.type);
    if (i.end_state != 0)
        s += "^" + std::to_string(i.end_state);
    if (is_tap_item(i.type))
        return s + ":TAP" + std::to_string(i.board_tap);
    if (i.type == kShiftMove)
        return s + ":" + std::to_string(i.length);
    if (i.type == kShiftDrCycle)
        return s + ":" + i.text;
    if (i.type == kShiftSync)
        return s;
    EXPECT_EQ(i.length, i.bits.length());
    if (i.bits.has_expected()) {
        EXPECT_EQ(i.bits.mask, std::string(i.bits.drive.size(), 'R'));
        EXPECT_EQ(i.bits.expected.size(), i.bits.drive.size());
    } else {
        EXPECT_TRUE(i.bits.mask.empty());
    }
    EXPECT_EQ(i.bits.drives_one, i.bits.drive.find('1') != std::string::npos);
    s += ":" + i.bits.drive;
    if (i.bits.has_expected())
        s += "/" + i.bits.expected;
    return s;
}

std::string list(const ShiftList& l)
{
    std::string s = "[";
    for (std::size_t k = 0; k < l.size(); ++k)
        s += (k ? " " : "") + item(l[k]);
    return s + "]";
}

// The tester TAPs in use and the flags: "1:direct>2 2:cascade 3:multidrop*2 trst wp".
std::string summary()
{
    const ConnectionModel& m = connection_model();
    std::string s;
    for (int n = 1; n <= kMaxTesterTaps; ++n) {
        const Tester_channel_def& ch = m.tap(n);
        if (ch.kind == kTesterTapUnused)
            continue;
        if (!s.empty())
            s += " ";
        s += std::to_string(n) + ":";
        if (ch.kind == kTesterTapDirect)
            s += "direct>" + std::to_string(ch.board_tap);
        else if (ch.kind == kTesterTapCascade)
            s += "cascade";
        else
            s += "multidrop*" + std::to_string(ch.drop_count);
    }
    if (m.trst_possible)
        s += " trst";
    if (m.write_protected)
        s += " wp";
    return s;
}

class CnnReaderTest : public ConnectionTest {
protected:
    // Reads cnn_board.gen (and cnn_board.senthik for a test compile), then the CNN case.
    Captured readCase(const std::string& name, bool test)
    {
        readDesign(cnnCase("cnn_board.gen"), test ? cnnCase("cnn_board.senthik") : "");
        return capture([&] { return cnn_read_file(cnnCase(name)); });
    }
};

TEST_F(CnnReaderTest, CasesOfTheFormat)
{
    struct Case {
        const char* file;
        bool test;
        int status;
        std::string console; // errors; for accepted files the summary of the model
    } cases[] = {
        // Header.
        {"hdr_write_protected.cnn", false, 0, " trst wp"},
        {"hdr_trst_restricted.cnn", false, 0, "1:direct>1"},
        {"hdr_trst_none.cnn", false, 0, "1:direct>1"},
        {"hdr_no_syntax.cnn", false, 100, err(2, 146)},
        {"hdr_no_design.cnn", false, 100, err(3, 132)},
        {"hdr_no_revision.cnn", false, 100, err(4, 184)},
        {"eof_header.cnn", false, 9, ""},
        {"eof_block_head.cnn", false, 9, ""},
        // Channel blocks.
        {"identity.cnn", false, 0, "1:direct>1 2:direct>2 trst"},
        {"direct_swapped.cnn", true, 0, "1:direct>2 2:direct>1 trst"},
        {"bang_slash_line.cnn", false, 0, "1:direct>3 trst"},
        {"tester_tap5.cnn", false, 100, err(6, 223)},
        {"tester_tap_twice.cnn", false, 100, err(7, 105)},
        {"board_tap_illegal.cnn", false, 100, err(6, 166)},
        {"top_level_token.cnn", false, 100, err(7, 231)},
        // Cascades and their sequences.
        {"cascade_infra.cnn", false, 0, "1:cascade trst"},
        {"cascade_test.cnn", true, 0, "1:cascade trst"},
        {"cascade_one_line.cnn", false, 0, "1:cascade 2:direct>2 trst"},
        {"cascade_section_twice.cnn", false, 100, err(8, 101)},
        {"cascade_stray.cnn", false, 100, err(8, 229)},
        {"cascade_eof.cnn", false, 100, err(7, 230)},
        {"end_term_in_init.cnn", false, 100, err(9, 224)},
        {"end_init_in_term.cnn", false, 100, err(9, 225)},
        {"end_dr_in_ir_shift.cnn", false, 100, err(8, 228)},
        {"end_ir_in_dr_shift.cnn", false, 100, err(8, 227)},
        {"eof_in_init_seq.cnn", false, 100, err(8, 225)},
        {"eof_in_term_seq.cnn", false, 100, err(8, 224)},
        {"tap_in_tdio.cnn", false, 100, err(8, 100)},
        {"data_no_record.cnn", false, 100, err(8, 226)},
        {"drp.cnn", false, 100, err(8, 182)},
        {"ir_stop_tlr.cnn", true, 100, err(8, 182)},
        {"mv_illegal.cnn", true, 100, err(8, 190)},
        {"cp_in_test.cnn", true, 100, err(8, 236)},
        {"mv_in_infra.cnn", false, 100, err(8, 236)},
        // Multidrop buses.
        {"multidrop_test.cnn", true, 0, "1:direct>1 2:multidrop*2 trst"},
        {"multidrop_infra.cnn", false, 0, "1:multidrop*1 trst"},
        {"multidrop_0.cnn", false, 100, err(6, 211)},
        {"multidrop_101.cnn", false, 100, err(6, 211)},
        {"multidrop_drop_number.cnn", false, 100, err(7, 211)},
        {"multidrop_drop_twice.cnn", false, 100, err(8, 101)},
        {"multidrop_incomplete_infra.cnn", false, 100, err(9, 237)},
        {"multidrop_incomplete_test.cnn", true, 100, err(11, 237)},
        {"broadcast_no_sync.cnn", true, 100, err(8, 245)},
        {"sp_in_infra.cnn", false, 100, err(7, 236)},
        {"end_init_drop_wrong.cnn", true, 100, err(8, 238)},
        {"end_term_drop_wrong.cnn", true, 100, err(8, 239)},
        {"end_infra_shift_wrong.cnn", false, 100, err(8, 240)},
        {"end_sp_shift_wrong.cnn", true, 100, err(8, 241)},
        {"end_bcast_preload_wrong.cnn", true, 100, err(8, 242)},
        {"end_bcast_wrong.cnn", true, 100, err(8, 243)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        resetRun();
        const Captured r = readCase(c.file, c.test);
        EXPECT_EQ(r.status, c.status);
        if (c.status == 0) {
            EXPECT_EQ(summary(), c.console);
            EXPECT_EQ(r.console, "");
            EXPECT_TRUE(connection_model().read);
        } else {
            EXPECT_EQ(r.console, c.console);
            EXPECT_EQ(r.log, c.console);
        }
    }
}

TEST_F(CnnReaderTest, HeaderSetsTheRunSettings)
{
    Captured r = readCase("hdr_write_protected.cnn", false);
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(g_options.cnn_write_protected);
    EXPECT_TRUE(g_options.trst_test_possible);
    EXPECT_TRUE(cnn_is_identity()); // no channel block: the default map is used

    resetRun();
    r = readCase("hdr_trst_none.cnn", false);
    ASSERT_EQ(r.status, 0);
    EXPECT_FALSE(g_options.cnn_write_protected);
    EXPECT_FALSE(g_options.trst_test_possible);

    // TRST_FREE does not bring back what the GEN file ruled out.
    resetRun();
    readDesign(cnnCase("cnn_board.gen"));
    g_options.trst_test_possible = false;
    r = capture([] { return cnn_read_file(cnnCase("identity.cnn")); });
    ASSERT_EQ(r.status, 0);
    EXPECT_FALSE(g_options.trst_test_possible);
}

TEST_F(CnnReaderTest, MissingFileIsAnOpenError)
{
    readDesign(cnnCase("cnn_board.gen"));
    const std::string name = dir_ + "/none.cnn";
    const Captured r = capture([&] { return cnn_read_file(name); });
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.console, " Error opening file \"" + name + "\"\n");
}

// Bit strings: drive, expected and mask texts by compile kind; TAP references as placeholder bits of
// the IR length or the current DR length; lists stored last-read first.
TEST_F(CnnReaderTest, CascadeModelInAnInfrastructureCompile)
{
    ASSERT_EQ(readCase("cascade_infra.cnn", false).status, 0);
    const Tester_channel_def& ch = connection_model().tap(1);
    // IR 0168 TAP2 (IR length 5); DR 0,1,X TAP2 (BYPASS lengths 1 + 1); TDIO never expects.
    EXPECT_EQ(list(ch.init_seq), "[IR:000111111/0100XXXXX DR:00011/01XXX TDIO:00]");
    EXPECT_EQ(list(ch.ir_path), "[PD:01/0X PT:TAP2 PD:00/11]");
    EXPECT_EQ(list(ch.dr_path), "[PT:TAP2 PD:0/1]");
    // Only H, so no expected text; IRP stops with 1.
    EXPECT_EQ(list(ch.term_seq), "[IR^1:111111111]");
    EXPECT_TRUE(ch.has_init_seq && ch.has_term_seq && ch.has_ir_path && ch.has_dr_path);
    const ConnectionModel& m = connection_model();
    EXPECT_EQ(m.highest_tap, 1);
    EXPECT_EQ(m.cascade_count, 1);
    EXPECT_TRUE(m.cascade_present);
    EXPECT_FALSE(m.direct_present);
    EXPECT_EQ(m.used_taps, 1u);
    EXPECT_EQ(ch.select_code, 0x9E); // the only TAP: all four select bits
}

TEST_F(CnnReaderTest, CascadeModelInATestCompileAndDontCareDrive)
{
    g_options.dont_care_drive = 1;
    ASSERT_EQ(readCase("cascade_test.cnn", true).status, 0);
    const Tester_channel_def& ch = connection_model().tap(1);
    // No expected texts in a test compile; X drives the -defX value.
    EXPECT_EQ(list(ch.init_seq), "[IR:00011111 DR:0011]");
    EXPECT_EQ(list(ch.ir_path), "[PD:01 PT:TAP3 PD:00]");
    // Board TAP 3 is used by no configuration: the file activates it.
    EXPECT_TRUE(board_tap(3)->used);
    ASSERT_NE(find_config("c1")->tap(3), nullptr);
    EXPECT_EQ(find_config("c1")->tap(3)->dr_length, 1);
    EXPECT_FALSE(board_tap(4)->used);
}

TEST_F(CnnReaderTest, StopStatesMovesAndWarning77)
{
    const Captured r = readCase("stop_states.cnn", true);
    ASSERT_EQ(r.status, 0);
    const Tester_channel_def& ch = connection_model().tap(1);
    EXPECT_EQ(list(ch.init_seq), "[DR:011 IR^2:0 DR^2:011 MV:1 DRC:3 cycles IR^1:0]");
    EXPECT_EQ(list(ch.ir_path), "[PT:TAP2]");
    EXPECT_EQ(r.console, kWarningNote + " Warning line 8 :  ambiguous CNN sequences: DR-shift occurs before IR-shift\n");
    EXPECT_EQ(r.log, kWarningNote + " Warning line 8 :  ambiguous CNN sequences: DR-shift occurs before IR-shift\n" +
                         " Warning line 12 :  ambiguous CNN sequences: DR-shift occurs before IR-shift\n");
}

TEST_F(CnnReaderTest, MultidropModel)
{
    ASSERT_EQ(readCase("multidrop_test.cnn", true).status, 0);
    const ConnectionModel& m = connection_model();
    const Tester_channel_def& ch = m.tap(2);
    ASSERT_EQ(ch.drops.size(), 2u);
    EXPECT_EQ(list(ch.drops[0].init), "[IR:00]");
    EXPECT_EQ(list(ch.drops[0].instruction), "[EXT:TAP3 EXB:00]");
    EXPECT_EQ(list(ch.drops[0].data), "[MV:6 VECB:0 VECT:TAP3]");
    EXPECT_EQ(list(ch.drops[1].preload), "[SPB:0 SPB:0 SPT:TAP4]");
    EXPECT_EQ(list(ch.drops[1].data), "[MV:6 VECT^1:TAP4]");
    EXPECT_FALSE(ch.drops[1].has_instruction);
    EXPECT_EQ(list(ch.broadcast_preload), "[IR:0 SYNC]");
    EXPECT_EQ(list(ch.broadcast), "[DRC: SYNC]");
    EXPECT_EQ(m.multidrop_count, 1);
    EXPECT_EQ(m.multidrop_taps, 2u);
    EXPECT_EQ(m.used_taps, 3u);
    EXPECT_TRUE(m.direct_present);
    EXPECT_EQ(m.tap(1).select_code, 0x80 + 2 * 5);
    EXPECT_EQ(m.tap(2).select_code, 0x80 + 2 * 10);
    EXPECT_TRUE(board_tap(3)->used && board_tap(4)->used);

    resetRun();
    ASSERT_EQ(readCase("multidrop_infra.cnn", false).status, 0);
    EXPECT_EQ(list(connection_model().tap(1).drops[0].infra), "[CPT:TAP3 CPB:0/1 CPB:0/0 IDT:TAP3]");
}

TEST_F(CnnReaderTest, SecondMultidropBus)
{
    Captured r = readCase("multidrop_two.cnn", true);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.console,
              kWarningNote + " Warning line 13 :  Single Step execution not possible when more than one multidrop tester tap\n");
    EXPECT_TRUE(g_options.single_step_impossible);
    EXPECT_EQ(connection_model().multidrop_count, 2);

    // With parallel pins in use on a design that has them, the second bus is an error.
    resetRun();
    g_options.parallel_pins = true;
    const std::string gen = cnnCase("cnn_board.gen");
    std::string senthik = write("par.senthik", "SYNTAX_VERSION 1.2\nDESIGN cnnboard\nTEST par\n"
                                               "CONFIG c1 FREQ 5000\nSERIAL_CHANNEL TAP1\nD1 EXTEST ()\nEND_CHANNEL\nEND_CONFIG\n"
                                               "ACCESS_DESCRIPTION\nCONFIG c1\nUSE A\nEND_CONFIG\nEND_DESCRIPTION\n"
                                               "ACCESS_TABLE\nN1 A TAP1 D1 0 W\nA PAR P1 7 R ;\nEND_TABLE\nDATA\n");
    readDesign(gen, senthik);
    r = capture([] { return cnn_read_file(cnnCase("multidrop_two.cnn")); });
    EXPECT_EQ(r.status, 100);
    EXPECT_EQ(r.console, " Error :  only one multidrop tester channel can be synchronized with parallel pins\n");
}

// The sequences of a bus run one after another on its tester TAP, each from and back to
// Run-Test/Idle; a drop's data scan resumes from Pause-DR and ends through Update-DR. A sequence
// that leaves a scan in a pause state (a drop's data scan stopped in Pause-DR, the Pause-DR move
// left out or left at the end, a per-drop IR left in Pause-IR) is the file's error 190 at its line,
// never an internal error of the vector generation later.
TEST_F(CnnReaderTest, BusSequencesStartAndEndInRunTestIdle)
{
    const struct {
        const char* name;
        const char* data; // DR_SHIFT_PER_DROP of the drop
        const char* ir;   // IR_SHIFT_PER_DROP of the drop
        const char* broadcast;
        int status;
    } cases[] = {
        {"the usual data scan", "MV PDR VEC TAP3", "EX 11 TAP3", "SYNC_AFTER_UPDATE", 0},
        {"an address scan before it", "IR 10 MV PDR VECP TAP3", "IR_STOP_STATE PIR EX 11 TAP3 MV RTI",
         "IR 1 SYNC_AFTER_UPDATE", 0},
        {"the data scan stopped in Pause-DR", "MV PDR DR_STOP_STATE PDR VEC TAP3", "EX 11 TAP3", "SYNC_AFTER_UPDATE", 100},
        {"stopped in Pause-DR, then a move", "MV PDR DR_STOP_STATE PDR VEC TAP3 MV RTI", "EX 11 TAP3",
         "SYNC_AFTER_UPDATE", 100},
        {"no move to Pause-DR", "VEC TAP3", "EX 11 TAP3", "SYNC_AFTER_UPDATE", 100},
        {"left in Pause-DR at the end", "MV PDR VEC TAP3 MV PDR", "EX 11 TAP3", "SYNC_AFTER_UPDATE", 100},
        {"an address scan from Pause-DR", "MV PDR IR 10 VEC TAP3", "EX 11 TAP3", "SYNC_AFTER_UPDATE", 100},
        {"an address scan stopped in Pause-IR", "IR_STOP_STATE PIR IR 10 MV PDR VEC TAP3", "EX 11 TAP3",
         "SYNC_AFTER_UPDATE", 100},
        {"the instruction left in Pause-IR", "MV PDR VEC TAP3", "IR_STOP_STATE PIR EX 11 TAP3", "SYNC_AFTER_UPDATE", 100},
        {"a broadcast from Pause-DR", "MV PDR VEC TAP3", "EX 11 TAP3", "MV PDR IR 1 SYNC_AFTER_UPDATE", 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetRun();
        readDesign(cnnCase("cnn_board.gen"), cnnCase("cnn_board.senthik"));
        const std::string text = std::string("SYNTAX_VERSION 1.0\nDESIGN cnnboard\nREVISION 1\nTRST_FREE\n"
                                             "TESTER_CHANNEL TAP2 MULTIDROP 1\n"
                                             "  INIT_DROP 1 IR 10 END_INIT_DROP\n  TERM_DROP 1 IR 01 END_TERM_DROP\n"
                                             "  IR_SHIFT_PER_DROP 1 ") +
                                 c.ir + " END_IR_SHIFT\n  DR_SHIFT_PER_DROP 1 " + c.data +
                                 " END_DR_SHIFT\n  BROADCAST_VECTOR " + c.broadcast +
                                 " END_BROADCAST_VECTOR\nEND_TESTER_CHANNEL\nTESTER_CHANNEL TAP1 TAP1 END_TESTER_CHANNEL\n";
        const std::string file = write("bus.cnn", text);
        const Captured r = capture([&] { return cnn_read_file(file); });
        EXPECT_EQ(r.status, c.status) << r.console;
        if (c.status != 0) {
            const int line = std::string(c.ir).find("PIR EX") != std::string::npos ? 8
                             : std::string(c.broadcast).find("PDR") != std::string::npos ? 10
                                                                                          : 9;
            EXPECT_EQ(r.console, err(line, 190));
            EXPECT_EQ(r.console.find("Internal"), std::string::npos);
        }
    }
}

TEST_F(CnnReaderTest, LinesTokensAndComments)
{
    readDesign(cnnCase("cnn_board.gen"));
    // CR LF line ends, tabs, commas, a comment after a word, parentheses and ";" as words of their
    // own, and a comment line longer than one read (its continuation is part of the comment).
    const std::string longLine = "! " + std::string(1100, 'c');
    const std::string text = "SYNTAX_VERSION\t1.0\r\nDESIGN my(board);x\r\nREVISION 1 // rev\r\n" + longLine +
                             "\r\nTESTER_CHANNEL TAP1\r\nINIT_SEQ IR 1,0;(1) END_INIT_SEQ\r\nEND_TESTER_CHANNEL\r\n"
                             "TESTER_CHANNEL TAP2 TAP" +
                             "\n";
    const Captured r = capture([&] { return cnn_read_file(write("tokens.cnn", text)); });
    EXPECT_EQ(r.status, 100);
    // The bare word TAP is no board TAP reference.
    EXPECT_EQ(r.console, err(8, 156));
    const Tester_channel_def& ch = connection_model().tap(1);
    // "1,0;(1)" is the words 1 0 ; ( 1 ): six data words of one record.
    EXPECT_EQ(list(ch.init_seq), "[IR:000000/10XX1X]");
}

TEST_F(CnnReaderTest, BoardTapReferencesMustBeOnTheBoard)
{
    readDesign(cnnCase("cnn_board.gen"));
    const std::string h = "SYNTAX_VERSION 1\nDESIGN d\nREVISION 1\n";
    const struct {
        const char* body;
        int line;
        int code;
    } cases[] = {
        {"TESTER_CHANNEL TAP1 INIT_SEQ IR TAP9 END_INIT_SEQ END_TESTER_CHANNEL\n", 4, 166},
        {"TESTER_CHANNEL TAP1 IR_SHIFT TAP0 END_IR_SHIFT END_TESTER_CHANNEL\n", 4, 166},
        {"TESTER_CHANNEL TAP1 TAPX END_TESTER_CHANNEL\n", 4, 166},
        {"TESTER_CHANNEL TAP0 TAP1 END_TESTER_CHANNEL\n", 4, 223},
        {"TESTER_CHANNEL NOTATAP TAP1 END_TESTER_CHANNEL\n", 4, 156},
        {"TESTER_CHANNEL TAP1 TAP1 TAP2\n", 4, 230},
        {"TESTER_CHANNEL TAP1 END_TESTER_CHANNEL\n", 4, 229},
        {"TESTER_CHANNEL TAP1 INIT_SEQ SYNC_AFTER_UPDATE END_INIT_SEQ END_TESTER_CHANNEL\n", 4, 236},
        {"TESTER_CHANNEL TAP1 INIT_SEQ IR 1 TESTER_CHANNEL\n", 4, 225},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const Captured r = capture([&] { return cnn_read_file(write("ref.cnn", h + c.body)); });
        EXPECT_EQ(r.status, 100);
        EXPECT_EQ(r.console, err(c.line, c.code));
    }
}

// The identity test decides whether the driver keeps the file's map.
TEST_F(CnnReaderTest, IdentityTest)
{
    const struct {
        const char* file;
        bool identity;
    } cases[] = {
        {"hdr_write_protected.cnn", true}, {"identity.cnn", true},      {"hdr_trst_none.cnn", true},
        {"direct_swapped.cnn", false},     {"bang_slash_line.cnn", false}, {"cascade_infra.cnn", false},
        {"multidrop_infra.cnn", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        resetRun();
        ASSERT_EQ(readCase(c.file, false).status, 0);
        EXPECT_EQ(cnn_is_identity(), c.identity);
    }
}

std::string genOfTaps(int taps)
{
    std::string gen = "SYNTAX_VERSION 1.0\nDESIGN many\n";
    for (int n = 1; n <= taps; ++n)
        gen += "CHANNEL_DEF SERIAL TAP" + std::to_string(n) + " FREQ 1000 END_DEF\n";
    for (int n = 1; n <= taps; ++n)
        gen += "SERIAL_CHANNEL TAP" + std::to_string(n) + "\nU" + std::to_string(n) +
               " NOTRST\nIR_LENGTH 2 IR_CAPTURE (01)\nEXTEST 00 BSREG 4 (0000)\nSAMPLE/PRELOAD 01 BSREG 4 (0000)\n"
               "BYPASS 11 BPREG 1 (0)\n;\nEND_CHANNEL\n";
    return gen;
}

TEST_F(CnnReaderTest, DefaultMap)
{
    // Board TAPs 1 and 3: tester TAP n drives board TAP n; channel 2 stays unused.
    readDesign(fixture("board.gen"));
    Captured r = capture([] { return apply_default_channel_map(); });
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(summary(), "1:direct>1 3:direct>3");
    EXPECT_EQ(connection_model().used_taps, 5u);
    EXPECT_EQ(connection_model().tap(1).select_code, 0x82);
    EXPECT_EQ(connection_model().tap(3).select_code, 0x88);
    EXPECT_TRUE(cnn_is_identity());

    resetRun();
    readDesignText(genOfTaps(4));
    ASSERT_EQ(capture([] { return apply_default_channel_map(); }).status, 0);
    EXPECT_EQ(summary(), "1:direct>1 2:direct>2 3:direct>3 4:direct>4");

    resetRun();
    readDesignText(genOfTaps(5));
    r = capture([] { return apply_default_channel_map(); });
    EXPECT_EQ(r.status, 100);
    EXPECT_EQ(r.console, " Error :  no tester tap for board tap 5\n");
}

TEST_F(CnnReaderTest, UnusedBoardTapsAreDropped)
{
    // cnn_board.senthik uses board TAPs 1 and 2; a CNN file that names TAP3 activates it.
    readDesign(cnnCase("cnn_board.gen"), cnnCase("cnn_board.senthik"));
    ASSERT_EQ(capture([] { return cnn_read_file(cnnCase("cascade_test.cnn")); }).status, 0);
    drop_unused_board_taps();
    EXPECT_EQ(highest_board_tap(), 3);
    EXPECT_TRUE(board_tap(3)->defined);
    EXPECT_FALSE(board_tap(4)->defined);

    // Without the file the count falls to 2, and the default map follows it.
    resetRun();
    readDesign(cnnCase("cnn_board.gen"), cnnCase("cnn_board.senthik"));
    drop_unused_board_taps();
    EXPECT_EQ(highest_board_tap(), 2);
    ASSERT_EQ(capture([] { return apply_default_channel_map(); }).status, 0);
    EXPECT_EQ(summary(), "1:direct>1 2:direct>2");
}

// Every prefix of every case file, and changed bytes in them, read to a status of the reader's
// table (the sanitizers watch the reads).
TEST_F(CnnReaderTest, DamagedFilesEndWithAStatus)
{
    readDesign(cnnCase("cnn_board.gen"));
    std::FILE* quiet = std::tmpfile();
    set_console_stream(quiet);
    std::mt19937 random(7);
    int reads = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QV_CNN_DIR)) {
        if (entry.path().extension() != ".cnn")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> variants;
        for (std::size_t n = 0; n <= text.size(); n += 3)
            variants.push_back(text.substr(0, n));
        for (int k = 0; k < 20 && !text.empty(); ++k) {
            std::string changed = text;
            changed[random() % changed.size()] = static_cast<char>(random() % 256);
            changed.insert(random() % changed.size(), std::string(1, "TAP0 ,!/(\r\n"[random() % 12]));
            variants.push_back(changed);
        }
        for (const std::string& v : variants) {
            // An in-memory file: thousands of small files on disk would only measure the disk.
            const int fd = memfd_create("damaged.cnn", 0);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, v.data(), v.size()), static_cast<ssize_t>(v.size()));
            const int rc = cnn_read_file("/proc/self/fd/" + std::to_string(fd));
            ::close(fd);
            EXPECT_TRUE(rc == 0 || rc == 9 || rc == 100) << entry.path() << " status " << rc;
            ++reads;
        }
    }
    set_console_stream(nullptr);
    std::fclose(quiet);
    EXPECT_GT(reads, 1000);
}

} // namespace
} // namespace qvtest
