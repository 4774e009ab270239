// Vector generation on a small board: cell codes, vector memories, the order of the records in each
// scan sequence (against sequences assembled by hand from the data-block primitives), the TAP states
// that the avoid options keep away from, the preload modes, and the internal errors.
#include "vectortest.h"

#include "quorvel/bsxformat.h"
#include "quorvel/configops.h"
#include "quorvel/connectionmodel.h"
#include "quorvel/designmodel.h"
#include "quorvel/keywordreader.h"
#include "quorvel/options.h"
#include "quorvel/senthikmodel.h"
#include "quorvel/vectors.h"

#include <algorithm>
#include <functional>

namespace qvtest {
namespace {

using namespace quorvel;

// c1: both TAPs on EXTEST (ids A and B); c2: U1 on SAMPLE/PRELOAD, U2 on EXTEST (id A). Both kind 1.
const char* const kConfigs = "CONFIG c1 FREQ 1000\n SERIAL_CHANNEL TAP1\n  U1 EXTEST ()\n END_CHANNEL\n"
                             " SERIAL_CHANNEL TAP2\n  U2 EXTEST ()\n END_CHANNEL\nEND_CONFIG\n"
                             "CONFIG c2 FREQ 1000\n SERIAL_CHANNEL TAP1\n  U1 SAMPLE/PRELOAD (101010)\n END_CHANNEL\n"
                             " SERIAL_CHANNEL TAP2\n  U2 EXTEST (1100)\n END_CHANNEL\nEND_CONFIG\n";
const char* const kAccess = "CONFIG c1\n USE A\n USE B\nEND_CONFIG\nCONFIG c2\n USE A\nEND_CONFIG\n";
// Id A: N1 B on U1 cell 0 (position 5) and R on U2 cell 2 (position 1); N2 O on U1 cell 1 (4) and R on
// cell 2 (3); N3 I on U1 cell 3 (2) and W on cell 4 (1). Id B: N4 W on U2 cell 0 (3), R on cell 1 (2).
const char* const kTable = "N1 A TAP1 U1 0 B\n   A TAP2 U2 2 R ;\n"
                           "N2 A TAP1 U1 1 O\n   A TAP1 U1 2 R ;\n"
                           "N3 A TAP1 U1 3 I\n   A TAP1 U1 4 W ;\n"
                           "N4 B TAP2 U2 0 W\n   B TAP2 U2 1 R ;\n";

// One-TAP variant (id A on TAP1 only).
const char* const kConfigs1 = "CONFIG c1 FREQ 1000\n SERIAL_CHANNEL TAP1\n  U1 EXTEST ()\n END_CHANNEL\nEND_CONFIG\n";
const char* const kAccess1 = "CONFIG c1\n USE A\nEND_CONFIG\n";
const char* const kTable1 = "N1 A TAP1 U1 0 B ;\nN2 A TAP1 U1 1 W\n   A TAP1 U1 2 R ;\n";

const char* const kCnnHead = "SYNTAX_VERSION 1.0\nDESIGN vt\nREVISION 1\nTRST_FREE\n";
// Tester TAP 1 a cascade through board TAP 1 with fixed bits, tester TAP 2 direct to board TAP 2.
const std::string kCascadeCnn = std::string(kCnnHead) +
                                "TESTER_CHANNEL TAP1\n INIT_SEQ\n  IR LHLH\n  DR H\n END_INIT_SEQ\n"
                                " TERM_SEQ\n  IR HH\n END_TERM_SEQ\n"
                                " IR_SHIFT HL TAP1 END_IR_SHIFT\n DR_SHIFT H TAP1 END_DR_SHIFT\nEND_TESTER_CHANNEL\n"
                                "TESTER_CHANNEL TAP2 TAP2 END_TESTER_CHANNEL\n";
// Tester TAP 1 direct, tester TAP 2 a one-drop bus to board TAP 2.
std::string multidropCnn(const char* dataShift = "MV PDR VEC TAP2")
{
    return std::string(kCnnHead) + "TESTER_CHANNEL TAP1 TAP1 END_TESTER_CHANNEL\n"
                                   "TESTER_CHANNEL TAP2 MULTIDROP 1\n"
                                   "  INIT_DROP 1 IR 10 END_INIT_DROP\n  TERM_DROP 1 IR 01 END_TERM_DROP\n"
                                   "  SP_SHIFT_PER_DROP 1 SP TAP2 1 END_SP_SHIFT\n"
                                   "  IR_SHIFT_PER_DROP 1 EX TAP2 END_IR_SHIFT\n"
                                   "  DR_SHIFT_PER_DROP 1 " +
           dataShift +
           " END_DR_SHIFT\n"
           "  BROADCAST_PRELOAD_VECTOR IR 1 SYNC_AFTER_UPDATE END_BROADCAST_PRELOAD_VECTOR\n"
           "  BROADCAST_VECTOR DRCYCLE SYNC_AFTER_UPDATE END_BROADCAST_VECTOR\nEND_TESTER_CHANNEL\n";
}

std::string& vec(int tap, int which)
{
    return board_tap(tap)->vectors[static_cast<std::size_t>(which)];
}

// A USE_CONFIG and one vector group of an id, as the DATA compiler runs them.
int runGroup(const char* config, bool scanIr, char id, const std::vector<std::string>& vectors, bool hadGroup = false)
{
    if (config) {
        ++vector_state().use_config_count;
        if (const int rc = init_cfg(config, scanIr, true))
            return rc;
    }
    int nets = 0;
    BlockPosition loop;
    if (const int rc = initacc(id, nets))
        return rc;
    if (const int rc = cpybck())
        return rc;
    if (const int rc = initdrv(nets, hadGroup, true, loop))
        return rc;
    for (std::size_t i = 0; i < vectors.size(); ++i)
        if (const int rc = initvec(vectors[i], i == 0 ? (hadGroup ? 2 : 1) : 3, true))
            return rc;
    return initvec(vectors.back(), 4, true);
}

void both(const std::function<void(Stream)>& f)
{
    f(kTpm1);
    f(kTpm2);
}

// ---- IEEE 1149.1 TAP controller walk over a program stream -----------------------------------------------

enum Tap : int { TLR, RTI, SelDR, CapDR, ShDR, Ex1DR, PDR, Ex2DR, UpdDR, SelIR, CapIR, ShIR, Ex1IR, PIR, Ex2IR, UpdIR };

Tap nextState(Tap s, bool tms)
{
    static const Tap table[16][2] = {
        {RTI, TLR},   {RTI, SelDR},  {CapDR, SelIR}, {ShDR, Ex1DR}, {ShDR, Ex1DR},  {PDR, UpdDR},
        {PDR, Ex2DR}, {ShDR, UpdDR}, {RTI, SelDR},   {CapIR, TLR},  {ShIR, Ex1IR},  {ShIR, Ex1IR},
        {PIR, UpdIR}, {PIR, Ex2IR},  {ShIR, UpdIR},  {RTI, SelDR},
    };
    return table[s][tms ? 1 : 0];
}

struct TmsWalk {
    Tap state[5] = {RTI, RTI, RTI, RTI, RTI};
    bool pauseSeen = false;
    bool updateToIdle = false;  // a TMS-0 clock from Update-DR/IR (the final clock of a scan end)
    bool dataOutsideShift = false;
    std::string unknown;        // opcodes the walk does not know
};

// Walks TPM1 from `from`: 0x80/0x81 clock the selected TAPs with TMS 0/1, data bytes clock them with
// TMS 0 (shift); 0xDC selects the TAPs whose select mask meets its operand; other opcodes are skipped
// with their operands.
TmsWalk walkTms(const Bytes& b, std::size_t from)
{
    TmsWalk w;
    const TapMasks& m = Quorvel_bsx_tap_masks();
    unsigned selected = 15;
    auto clock = [&](bool tms, bool data) {
        for (int k = 1; k <= 4; ++k) {
            if (!(m.select[k] & selected))
                continue;
            Tap& s = w.state[k];
            if (data && s != CapDR && s != ShDR && s != Ex2DR && s != CapIR && s != ShIR && s != Ex2IR)
                w.dataOutsideShift = true;
            if (!tms && (s == UpdDR || s == UpdIR))
                w.updateToIdle = true;
            s = nextState(s, tms);
            if (s == PDR || s == PIR)
                w.pauseSeen = true;
        }
    };
    for (std::size_t i = from; i < b.size(); ++i) {
        const std::uint8_t c = b[i];
        if (c < 0x80) {
            clock(false, true);
        } else if (c == 0x80 || c == 0x81) {
            clock(c == 0x81, false);
        } else if (c == 0xDC || c == 0xDD) {
            selected = static_cast<unsigned>((b[i + 1] - 0x80) / 2);
            i += 2;
        } else if (c == 0xDE || c == 0xDF) {
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEE && c % 2 == 0) {
            i += 3;
        } else if (c == 0x9C || c == 0xAE || c == 0xC2 || c == 0xCE || c == 0xC8 || c == 0xB0 || c == 0xB2) {
        } else {
            w.unknown += hex(Bytes{c}) + " ";
        }
    }
    return w;
}

class VectorGeneration : public VectorTest {};

// ---- Cell codes and vector memories --------------------------------------------------------------------

TEST_F(VectorGeneration, CellCodesOfEveryCellType)
{
    struct Case {
        const char* vector;
        int defX;
        const char* drive;    // TAP1 working drive vector after initvec
        const char* expected; // TAP1 expected vector
    } cases[] = {
        // B drives and senses, O drives inverted, R senses, I senses inverted, W drives.
        {"111", 0, "030023", "  23 3"},
        {"000", 0, "020032", "  32 2"},
        // X: B/W drive 0 (code 2), O drives 1 (code 3), every sensing cell does not compare (4).
        {"XXX", 0, "020032", "  44 4"},
        // -defX=1: the reader has turned every X into 1, so X behaves as 1.
        {"XXX", 1, "030023", "  23 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vector) + " defX " + std::to_string(c.defX));
        resetRun();
        load(boardGen(2), senthikText(kConfigs, kAccess, kTable));
        g_options.dont_care_drive = c.defX;
        open();
        ++vector_state().use_config_count;
        ASSERT_EQ(init_cfg("c1", true, true), 0);
        int nets = 0;
        ASSERT_EQ(initacc('A', nets), 0);
        EXPECT_EQ(nets, 3);
        ASSERT_EQ(cpybck(), 0);
        BlockPosition loop;
        ASSERT_EQ(initdrv(nets, false, true, loop), 0);
        // Driven cells marked W, sensed cells R.
        EXPECT_EQ(vec(1, kVectorDrive), "0W00WW");
        EXPECT_EQ(vec(1, kVectorExpected), "  RR R");
        EXPECT_EQ(vec(2, kVectorExpected), " R  ");
        EXPECT_NE(loop.tpm1, 0);
        set_vector_buffer(c.vector);
        ASSERT_EQ(normalise_vector_values(true), 0);
        ASSERT_EQ(initvec(vector_buffer(), 1, true), 0);
        EXPECT_EQ(vec(1, kVectorDrive), c.drive);
        EXPECT_EQ(vec(1, kVectorExpected), c.expected);
        close();
    }
}

// A net driven by a parallel pin outside the current OPT probe group is expected with codes 5/6
// (compared only by the pass of the group that drives it).
TEST_F(VectorGeneration, NetDrivenOutsideTheCurrentProbeGroup)
{
    struct Case {
        int group;
        const char* vector;
        const char* expected;
    } cases[] = {{0, "10", "    36"}, {0, "01", "    25"}, {1, "10", "    33"}, {1, "01", "    22"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.group) + " " + c.vector);
        resetRun();
        g_options.parallel_pins = true;
        probe_groups().read = true;
        probe_groups().groups = {{7}, {9}};
        // N1: B on cell 0 (position 5) driven by parallel pin 9; N2: I on cell 1 (position 4), no pin.
        load(boardGen(1), senthikText(kConfigs1, kAccess1, "N1 A TAP1 U1 0 B\n   A PAR P9 9 W ;\nN2 A TAP1 U1 1 I ;\n"));
        probe_groups().current = c.group;
        open();
        ASSERT_EQ(runGroup("c1", true, 'A', {c.vector}), 0);
        EXPECT_EQ(vec(1, kVectorExpected), c.expected);
        close();
    }
}

TEST_F(VectorGeneration, AGroupOfNVectorsLeavesNPlusOneDriveVectors)
{
    for (bool flush : {false, true}) {
        SCOPED_TRACE(flush ? "-Xf INTER" : "plain");
        resetRun();
        load(boardGen(2), senthikText(kConfigs, kAccess, kTable));
        senthik_model().kind = ApplicationKind::Inter;
        g_options.extra_switch = flush;
        open();
        ASSERT_EQ(runGroup("c1", true, 'A', {"111", "000", "1X0"}), 0);
        const Streams s = close();
        // DVM per vector: the drive bits of TAP1 from its last cell (B, O, W); TAP2 drives nothing.
        // The fourth vector repeats the last one, or under -Xf carries the background (all 0).
        EXPECT_EQ(hex(s.dvm), flush ? "05 02 03 00" : "05 02 03 03");
        // EVM: TAP1 (B, R, I) then TAP2 (R); XVM marks the X of the third vector.
        EXPECT_EQ(hex(s.evm), "0B 04 0D");
        EXPECT_EQ(hex(s.xvm), "00 00 02");
    }
    // -Xf outside an INTER test changes nothing.
    resetRun();
    load(boardGen(2), senthikText(kConfigs, kAccess, kTable));
    g_options.extra_switch = true;
    open();
    ASSERT_EQ(runGroup("c1", true, 'A', {"111", "1X0"}), 0);
    EXPECT_EQ(hex(close().dvm), "05 03 03");
}

// IR texts of a two-device chain: the first device's opcode ends the text; the preload text takes
// SAMPLE/PRELOAD only where the selected instruction works on BSREG.
TEST_F(VectorGeneration, IrTextsOfAChain)
{
    const std::string gen = "SYNTAX_VERSION 1.2\nDESIGN vt\nREVISION 1\nCHANNEL_DEF SERIAL TAP1 FREQ 1000 END_DEF\n"
                            "SERIAL_CHANNEL TAP1\n"
                            "D1 NOTRST\n IR_LENGTH 3 IR_CAPTURE (001)\n EXTEST 000 BSREG 2 (00)\n"
                            " SAMPLE/PRELOAD 001 BSREG 2 (00)\n BYPASS 111 BPREG 1 (0)\n ;\n"
                            "D2 NOTRST\n IR_LENGTH 2 IR_CAPTURE (01)\n EXTEST 00 BSREG 3 (000)\n"
                            " SAMPLE/PRELOAD 01 BSREG 3 (000)\n BYPASS 10 BPREG 1 (0)\n ;\nEND_CHANNEL\n";
    const std::string configs = "CONFIG c1 FREQ 1000\n SERIAL_CHANNEL TAP1\n  D1 EXTEST (10)\n  D2 BYPASS ()\n"
                                " END_CHANNEL\nEND_CONFIG\n";
    load(gen, senthikText(configs, "CONFIG c1\n USE A\nEND_CONFIG\n", "N1 A TAP1 D1 0 B ;\n"));
    open();
    ASSERT_EQ(init_cfg("c1", true, true), 0);
    const ConfigTap& tap = *find_config("c1")->tap(1);
    ASSERT_EQ(build_sample_ir(tap), 0);
    EXPECT_EQ(ir_text(), "10001");
    ASSERT_EQ(build_test_ir(tap), 0);
    EXPECT_EQ(ir_text(), "10000");
    // Background: D1's data at the end, D2's BYPASS bit before it.
    EXPECT_EQ(vec(1, kVectorBackground), "010");
    close();
}

// Background data whose length is not the register's counts as none: the entry's default data
// takes its place, not a run of zeros.
TEST_F(VectorGeneration, BackgroundOfTheWrongLengthTakesTheDefaultData)
{
    const std::string gen = "SYNTAX_VERSION 1.2\nDESIGN vt\nREVISION 1\nCHANNEL_DEF SERIAL TAP1 FREQ 1000 END_DEF\n"
                            "SERIAL_CHANNEL TAP1\n"
                            "D1 NOTRST\n IR_LENGTH 3 IR_CAPTURE (001)\n EXTEST 000 BSREG 2 (01)\n"
                            " SAMPLE/PRELOAD 001 BSREG 2 (00)\n BYPASS 111 BPREG 1 (0)\n ;\n"
                            "D2 NOTRST\n IR_LENGTH 2 IR_CAPTURE (01)\n EXTEST 00 BSREG 3 (101)\n"
                            " SAMPLE/PRELOAD 01 BSREG 3 (000)\n BYPASS 10 BPREG 1 (1)\n ;\nEND_CHANNEL\n";
    const std::string configs = "CONFIG c1 FREQ 1000\n SERIAL_CHANNEL TAP1\n  D1 EXTEST (10)\n  D2 EXTEST ()\n"
                                " END_CHANNEL\nEND_CONFIG\n";
    load(gen, senthikText(configs, "CONFIG c1\n USE A\nEND_CONFIG\n", "N1 A TAP1 D1 0 B ;\n"));
    ConfigTap& tap = *find_config("c1")->tap(1);
    struct Case {
        std::optional<std::string> d1, d2;
        const char *background; // D2's register first, D1's at the end
    } cases[] = {
        {"10", std::nullopt, "10110"},      // D1's own data, D2's default
        {"1", std::nullopt, "10101"},       // too short: D1's default
        {"101", "1", "10101"},              // too long and too short: both defaults
        {std::nullopt, "011", "01101"},     // D2's own data, D1's default
    };
    for (const Case &c : cases) {
        tap.devices[0].data = c.d1;
        tap.devices[1].data = c.d2;
        open();
        ASSERT_EQ(init_cfg("c1", true, true), 0);
        EXPECT_EQ(vec(1, kVectorBackground), c.background);
        close();
    }
}

// ---- Record order ------------------------------------------------------------------------------------------

// The streams of a USE_CONFIG c1 and a group of id A on two direct tester TAPs, against the records
// assembled by hand; a second group of the same id writes nothing.
TEST_F(VectorGeneration, DirectTapBlocksInTheirOrder)
{
    load(boardGen(2), senthikText(kConfigs, kAccess, kTable));
    open();
    const std::size_t start = tpm1Size();
    ASSERT_EQ(runGroup("c1", true, 'A', {"111"}), 0);
    TestConfig& c1 = *find_config("c1");
    const BlockPosition loopAt = c1.slots[0].vector_loop;
    const std::size_t after = tpm1Size();
    const std::size_t records = Quorvel_bsx_control_record_count();
    ASSERT_EQ(runGroup(nullptr, false, 'A', {"000"}, true), 0);
    EXPECT_EQ(tpm1Size(), after);
    EXPECT_EQ(c1.slots[0].vector_loop.tpm1, loopAt.tpm1);
    EXPECT_GT(Quorvel_bsx_control_record_count(), records); // the blocks are called again
    const Streams got = close();

    resetRun();
    load(boardGen(2), senthikText(kConfigs, kAccess, kTable));
    open();
    ASSERT_EQ(tpm1Size(), start);
    auto exitBoth = [] { both([](Stream s) { Quorvel_bsxd_write_exit_to_pause(s); }); };
    auto here = [] {
        return std::pair<std::uint32_t, std::uint32_t>(Quorvel_bsx_section_size(kSectionTpm1),
                                                        Quorvel_bsx_section_size(kSectionTpm2));
    };
    // Preload IR block: SAMPLE/PRELOAD on both TAPs, TAPs back together, return.
    const auto preload = here();
    Quorvel_bsxd_begin_ir_scan(1);
    Quorvel_bsxd_write_tdi_bits("01", 2);
    exitBoth();
    Quorvel_bsxd_begin_ir_scan(2);
    Quorvel_bsxd_write_tdi_bits("001", 3);
    exitBoth();
    both([](Stream s) { Quorvel_bsxd_write_deselect(s, 0); });
    Quorvel_bsxd_write_return();
    // Instruction IR block.
    const auto instruction = here();
    Quorvel_bsxd_begin_ir_scan(1);
    Quorvel_bsxd_write_tdi_bits("00", 2);
    exitBoth();
    Quorvel_bsxd_begin_ir_scan(2);
    Quorvel_bsxd_write_tdi_bits("000", 3);
    exitBoth();
    Quorvel_bsxd_write_return();
    Quorvel_bsxc_init_config(preload.first, preload.second, instruction.first, instruction.second);
    // First-vector block: the working vectors without compare.
    const auto first = here();
    Quorvel_bsxd_begin_dr_scan(1);
    Quorvel_bsxd_write_scan_bits_w("0W00WW", nullptr, 6);
    exitBoth();
    Quorvel_bsxd_begin_dr_scan(2);
    Quorvel_bsxd_write_scan_bits_w("0000", nullptr, 4);
    exitBoth();
    Quorvel_bsxd_write_return();
    // Vector-loop block.
    Quorvel_bsxd_write_begin_vc_loop();
    Quorvel_bsxd_write_wait();
    Quorvel_bsxd_begin_dr_scan(1);
    Quorvel_bsxd_write_scan_bits_w("0W00WW", "  RR R", 6);
    exitBoth();
    Quorvel_bsxd_begin_dr_scan(2);
    Quorvel_bsxd_write_scan_bits_w("0000", " R  ", 4);
    exitBoth();
    both([](Stream s) { Quorvel_bsxd_write_capture_compare(s); });
    both([](Stream s) { Quorvel_bsxd_write_deselect(s, 0); });
    Quorvel_bsxd_write_end_loop_vector();
    Quorvel_bsxd_write_return();
    Quorvel_bsxc_init_first_vec_non_mdrop_ttaps(first.first, first.second);
    Quorvel_bsxc_call_drive_init();
    EXPECT_EQ(Quorvel_bsx_control_record_count(), records);
    const Streams want = close();
    EXPECT_EQ(hex(got.tpm1), hex(want.tpm1));
    EXPECT_EQ(hex(got.tpm2), hex(want.tpm2));
}

// A cascade: IR and DR paths in shift order with the member's texts; the INIT and TERM sequences as
// one called block, closed by a return only in control-program mode.
TEST_F(VectorGeneration, CascadeBlocksAndConnectionSequences)
{
    load(boardGen(2), senthikText(kConfigs, kAccess, kTable), kCascadeCnn);
    open();
    const std::size_t start = tpm1Size();
    ++vector_state().use_config_count;
    ASSERT_EQ(init_cfg("c1", true, true), 0);
    ASSERT_EQ(Quorvel_bsxd_write_sequences(1, kTesterTapCascade), 0);
    const std::size_t records = Quorvel_bsx_control_record_count();
    const Streams got = close();
    EXPECT_GE(records, 1u);

    auto reference = [&](bool flat) {
        resetRun();
        load(boardGen(2), senthikText(kConfigs, kAccess, kTable), kCascadeCnn);
        if (flat) {
            BsxRunState run = connection_bsx_run_state();
            run.flat = true;
            Quorvel_bsx_set_run_state(run);
            EXPECT_EQ(Quorvel_bsx_open_temp_files(true), 0);
            Quorvel_bsx_begin_program();
        } else {
            open();
        }
    };
    reference(false);
    auto exitBoth = [] { both([](Stream s) { Quorvel_bsxd_write_exit_to_pause(s); }); };
    auto initSequences = [&](bool control) {
        both([](Stream s) { Quorvel_bsxd_write_tap_select(s, bsx::mask_byte(Quorvel_bsx_tap_masks().select[1])); });
        Quorvel_bsxd_write_idle(1);
        Quorvel_bsxd_begin_ir_scan(1);
        Quorvel_bsxd_write_tdi_bits("0101", 4);
        both([](Stream s) { Quorvel_bsxd_write_update_to_idle(s); });
        Quorvel_bsxd_begin_dr_scan_long(1);
        Quorvel_bsxd_write_tdi_bits("1", 1);
        both([](Stream s) { Quorvel_bsxd_write_update_to_idle(s); });
        if (control)
            Quorvel_bsxd_write_return();
    };
    ASSERT_EQ(tpm1Size(), start);
    for (const char* op : {"01", "00"}) { // preload block, then instruction block
        Quorvel_bsxd_begin_ir_scan(1);
        Quorvel_bsxd_write_tdi_bits(op, 2); // the member (board TAP 1) first: it is shifted first
        Quorvel_bsxd_write_tdi_bits("10", 2);
        exitBoth();
        Quorvel_bsxd_begin_ir_scan(2);
        Quorvel_bsxd_write_tdi_bits(op[1] == '1' ? "001" : "000", 3);
        exitBoth();
        if (op[1] == '1')
            both([](Stream s) { Quorvel_bsxd_write_deselect(s, 0); });
        Quorvel_bsxd_write_return();
    }
    initSequences(true);
    const Streams want = close();
    EXPECT_EQ(hex(got.tpm1), hex(want.tpm1));
    EXPECT_EQ(hex(got.tpm2), hex(want.tpm2));

    // Flat memory mode: the sequences in place, no return.
    reference(true);
    const std::size_t flatStart = tpm1Size();
    ASSERT_EQ(Quorvel_bsxd_write_sequences(1, kTesterTapCascade), 0);
    const Streams flatGot = close();
    reference(true);
    initSequences(false);
    const Streams flatWant = close();
    EXPECT_EQ(hex(flatGot.tpm1), hex(flatWant.tpm1));
    EXPECT_EQ(hex(flatGot.tpm2), hex(flatWant.tpm2));
    EXPECT_NE(flatGot.tpm1.back(), 0xC8);
    EXPECT_GT(flatGot.tpm1.size(), flatStart);
}

// A direct tester TAP and a one-drop bus: the preload-per-drop block (drop scans, then the broadcast
// preload with its sync point), the multidrop first-vector block, its form after the preload phase
// and the loop block with the drop compared after the direct TAP.
TEST_F(VectorGeneration, MultidropBlocksInTheirOrder)
{
    load(boardGen(2), senthikText(kConfigs, kAccess, kTable), multidropCnn());
    open();
    const std::size_t start = tpm1Size();
    ASSERT_EQ(runGroup("c1", true, 'A', {"111"}), 0);
    const std::size_t records = Quorvel_bsx_control_record_count();
    const Streams got = close();

    resetRun();
    load(boardGen(2), senthikText(kConfigs, kAccess, kTable), multidropCnn());
    open();
    ASSERT_EQ(tpm1Size(), start);
    const std::uint8_t bus = static_cast<std::uint8_t>(connection_model().tap(2).select_code);
    auto here = [] {
        return std::pair<std::uint32_t, std::uint32_t>(Quorvel_bsx_section_size(kSectionTpm1),
                                                        Quorvel_bsx_section_size(kSectionTpm2));
    };
    auto exitBoth = [] { both([](Stream s) { Quorvel_bsxd_write_exit_to_pause(s); }); };
    auto endBoth = [] { both([](Stream s) { Quorvel_bsxd_write_scan_end(s, 0); }); };
    auto sync = [&] {
        both([](Stream s) { Quorvel_bsxd_write_deselect(s, 0); });
        both([&](Stream s) { Quorvel_bsxd_write_tap_select(s, bus); });
        Quorvel_bsxd_write_idle(1);
        Quorvel_bsxd_write_wait();
    };
    const auto preload = here();
    Quorvel_bsxd_begin_ir_scan(1);
    Quorvel_bsxd_write_tdi_bits("01", 2);
    exitBoth();
    both([](Stream s) { Quorvel_bsxd_write_deselect(s, 0); });
    Quorvel_bsxd_write_return();
    const auto instruction = here();
    Quorvel_bsxd_begin_ir_scan(1);
    Quorvel_bsxd_write_tdi_bits("00", 2);
    exitBoth();
    Quorvel_bsxd_write_return();
    Quorvel_bsxc_init_config(preload.first, preload.second, instruction.first, instruction.second);
    const auto first = here();
    Quorvel_bsxd_begin_dr_scan(1);
    Quorvel_bsxd_write_scan_bits_w("0W00WW", nullptr, 6);
    exitBoth();
    Quorvel_bsxd_write_return();
    // Preload per drop: SP list "TAP2 1" is shifted fixed bit first, then the SAMPLE/PRELOAD text.
    const auto perDrop = here();
    Quorvel_bsxd_select_tap(2);
    Quorvel_bsxd_write_idle(1);
    Quorvel_bsxd_begin_ir_scan(2);
    Quorvel_bsxd_write_tdi_bits("0", 1);
    Quorvel_bsxd_write_tdi_bits("001", 3);
    endBoth();
    Quorvel_bsxd_begin_ir_scan(2); // broadcast preload: IR 1, sync
    Quorvel_bsxd_write_tdi_bits("0", 1);
    endBoth();
    sync();
    Quorvel_bsxd_write_return();
    // Multidrop first-vector block: move to Pause-DR, resume, the drop's data, broadcast vector; then
    // the same for the end of the preload phase, whose broadcast only waits (the direct TAP's
    // first-vector scan is over by then).
    std::pair<std::uint32_t, std::uint32_t> afterPreload;
    for (const bool synced : {true, false}) {
        if (!synced)
            afterPreload = here();
        Quorvel_bsxd_select_tap(2);
        Quorvel_bsxd_write_idle(1);
        Quorvel_bsxd_move_state(kStateRti, kStatePauseDr);
        Quorvel_bsxd_write_tms_high();
        Quorvel_bsxd_write_scan_bits_w("0000", nullptr, 4);
        endBoth();
        both([](Stream s) { Quorvel_bsxd_write_dr_cycle(s); });
        if (synced)
            sync();
        else
            Quorvel_bsxd_write_wait();
        Quorvel_bsxd_write_return();
    }
    // Loop block.
    Quorvel_bsxd_write_begin_vc_loop();
    Quorvel_bsxd_write_wait();
    Quorvel_bsxd_begin_dr_scan(1);
    Quorvel_bsxd_write_scan_bits_w("0W00WW", "  RR R", 6);
    exitBoth();
    both([&](Stream s) { Quorvel_bsxd_write_tap_select(s, bus); });
    Quorvel_bsxd_write_idle(1);
    Quorvel_bsxd_move_state(kStateRti, kStatePauseDr);
    Quorvel_bsxd_write_tms_high();
    Quorvel_bsxd_write_scan_bits_w("0000", " R  ", 4);
    endBoth();
    both([](Stream s) { Quorvel_bsxd_write_capture_compare(s); });
    both([](Stream s) { Quorvel_bsxd_write_dr_cycle(s); });
    sync();
    Quorvel_bsxd_write_end_loop_vector();
    Quorvel_bsxd_write_return();
    Quorvel_bsxc_init_first_vec_non_mdrop_ttaps(first.first, first.second);
    Quorvel_bsxc_call_subr(perDrop.first, perDrop.second); // first group: the preload per drop,
    Quorvel_bsxc_call_subr(afterPreload.first, afterPreload.second); // then the drop's first vector
    Quorvel_bsxc_call_drive_init();
    EXPECT_EQ(Quorvel_bsx_control_record_count(), records);
    const Streams want = close();
    EXPECT_EQ(hex(got.tpm1), hex(want.tpm1));
    EXPECT_EQ(hex(got.tpm2), hex(want.tpm2));
}

// A direct tester TAP whose board TAP carries no access point is not scanned in the loop and stays
// out of the deselect that brings the others back.
TEST_F(VectorGeneration, InactiveDirectTapIsLeftOut)
{
    load(boardGen(2), senthikText(kConfigs, "CONFIG c1\n USE A\nEND_CONFIG\nCONFIG c2\n USE A\nEND_CONFIG\n",
                                  "N1 A TAP1 U1 0 B ;\n"));
    open();
    ASSERT_EQ(runGroup("c1", true, 'A', {"1"}), 0);
    const BlockPosition loop = find_config("c1")->slots[0].vector_loop;
    const Streams s = close();
    const std::string block = hex(Bytes(s.tpm1.begin() + loop.tpm1, s.tpm1.end()));
    // Only tester TAP 1 is scanned (select 0x8A); the deselect leaves out TAP 2's select mask.
    EXPECT_EQ(block.find("DC 94 94"), std::string::npos) << block;
    EXPECT_NE(block.find("AE C2 80 CE DC 8A 8A 80 81 81 80"), std::string::npos) << block;
}

// Flat memory mode: the drive shift of the first group scans every direct tester TAP; that of a later
// group (kind 2) leaves out the TAPs of board TAPs the access id does not reach.
TEST_F(VectorGeneration, FlatLaterGroupLeavesInactiveDirectTapOut)
{
    load(boardGen(2), senthikText(kConfigs, "CONFIG c1\n USE A\nEND_CONFIG\nCONFIG c2\n USE A\nEND_CONFIG\n",
                                  "N1 A TAP1 U1 0 B ;\n"));
    g_options.flat_memory = 2;
    open();
    ++vector_state().use_config_count;
    ASSERT_EQ(init_cfg("c1", true, true), 0);
    int nets = 0;
    BlockPosition loop;
    ASSERT_EQ(initacc('A', nets), 0);
    ASSERT_EQ(cpybck(), 0);
    ASSERT_EQ(initdrv(nets, false, true, loop), 0);
    const std::size_t first = tpm1Size();
    ASSERT_EQ(shift_tester_taps(1), 0);
    const std::size_t later = tpm1Size();
    ASSERT_EQ(shift_tester_taps(2), 0);
    const Streams s = close();
    const std::string kind1 = hex(Bytes(s.tpm1.begin() + static_cast<long>(first), s.tpm1.begin() + static_cast<long>(later)));
    const std::string kind2 = hex(Bytes(s.tpm1.begin() + static_cast<long>(later), s.tpm1.end()));
    // First group: DR scans of TAP1 (6 cells) and TAP2 (4 cells), then the deselect of both (0x9E).
    EXPECT_EQ(kind1.rfind("80 81 80 00 00 00 00 00 00 81 80 80 81 80 00 00 00 00 81 80 DC 9E 9E ", 0), 0u) << kind1;
    // Later group: TAP1's scan only, and the deselect without TAP2's select mask (0x8A).
    EXPECT_EQ(kind2, "80 81 80 00 00 00 00 00 00 81 80 DC 8A 8A 80 81 81 80 80 80 80 80 80 9C");
}

// Synchronized capture (INTER_DOT6): the loop block reselects the active TAPs and enters each scan by
// its own select, one idle clock and a TMS-1 clock; with no active board TAP it is refused.
TEST_F(VectorGeneration, SynchronizedCaptureLoop)
{
    load(boardGen(2), senthikText(kConfigs, kAccess, kTable));
    g_options.synchronized_capture = true;
    open();
    ASSERT_EQ(runGroup("c1", true, 'A', {"111"}), 0);
    const BlockPosition loop = find_config("c1")->slots[0].vector_loop;
    const Streams s = close();
    EXPECT_EQ(hex(Bytes(s.tpm1.begin() + loop.tpm1, s.tpm1.begin() + loop.tpm1 + 15)),
              "B2 DC 9E 9E 80 81 80 81 80 DC 8A 8A 80 81 42");

    resetRun();
    load(boardGen(2), senthikText(kConfigs, kAccess, kTable));
    for (AccessNet& net : senthik_model().nets)
        for (AccessPoint& p : net.points)
            p.board_tap = 0; // no access point on any board TAP
    g_options.synchronized_capture = true;
    open();
    console();
    EXPECT_EQ(runGroup("c1", true, 'A', {"111"}), 100);
    EXPECT_EQ(console(), " Error! Cannot allow inactive board TAPs in dot6 tests\n");
    close();
}

// Connection sequences the block writer cannot express are reported on the console and written as
// far as they go; the compilation goes on.
TEST_F(VectorGeneration, ConnectionSequenceMessages)
{
    const std::string cascade = std::string(kCnnHead) +
                                "TESTER_CHANNEL TAP1\n INIT_SEQ\n  MV RTI\n  DRCYCLE\n END_INIT_SEQ\n"
                                " IR_SHIFT TAP1 END_IR_SHIFT\n DR_SHIFT TAP1 END_DR_SHIFT\nEND_TESTER_CHANNEL\n"
                                "TESTER_CHANNEL TAP2 TAP2 END_TESTER_CHANNEL\n";
    load(boardGen(2), senthikText(kConfigs, kAccess, kTable), cascade);
    open();
    console();
    EXPECT_EQ(Quorvel_bsxd_write_sequences(1, kTesterTapCascade), 0);
    EXPECT_EQ(console(), "Error! Unhandled move-to-state\nError! Unhandled sequence type\n");
    close();

    // A drop sequence that scans from Pause-IR; TERM sequences enter DR scans without the long pad.
    resetRun();
    const std::string bus = std::string(kCnnHead) + "TESTER_CHANNEL TAP1 TAP1 END_TESTER_CHANNEL\n"
                                                    "TESTER_CHANNEL TAP2 MULTIDROP 1\n"
                                                    "  INIT_DROP 1 MV PIR IR HL END_INIT_DROP\n"
                                                    "  TERM_DROP 1 MV PDR DR H END_TERM_DROP\n"
                                                    "  SP_SHIFT_PER_DROP 1 SP TAP2 END_SP_SHIFT\n"
                                                    "  DR_SHIFT_PER_DROP 1 MV PDR VEC TAP2 END_DR_SHIFT\n"
                                                    "  BROADCAST_PRELOAD_VECTOR SYNC_AFTER_UPDATE END_BROADCAST_PRELOAD_VECTOR\n"
                                                    "  BROADCAST_VECTOR SYNC_AFTER_UPDATE END_BROADCAST_VECTOR\n"
                                                    "END_TESTER_CHANNEL\n";
    load(boardGen(2), senthikText(kConfigs, kAccess, kTable), bus);
    open();
    console();
    const std::size_t start = tpm1Size();
    EXPECT_EQ(Quorvel_bsxd_write_sequences(1, kTesterTapMultidrop), 0);
    EXPECT_EQ(console(), "Error! State conflict\n");
    const std::size_t term = tpm1Size();
    EXPECT_EQ(Quorvel_bsxd_write_sequences(2, kTesterTapMultidrop), 0);
    EXPECT_EQ(console(), "");
    const Streams got = close();

    resetRun();
    load(boardGen(2), senthikText(kConfigs, kAccess, kTable), bus);
    open();
    const std::uint8_t sel = bsx::mask_byte(Quorvel_bsx_tap_masks().select[2]);
    auto head = [&] {
        both([&](Stream s) { Quorvel_bsxd_write_tap_select(s, sel); });
        Quorvel_bsxd_write_idle(1);
    };
    auto update = [] { both([](Stream s) { Quorvel_bsxd_write_update_to_idle(s); }); };
    head();
    Quorvel_bsxd_move_state(kStateRti, kStatePauseIr);
    Quorvel_bsxd_begin_ir_scan(2);
    Quorvel_bsxd_write_tdi_bits("10", 2);
    update();
    Quorvel_bsxd_write_return();
    ASSERT_EQ(tpm1Size(), term);
    head();
    Quorvel_bsxd_move_state(kStateRti, kStatePauseDr);
    update(); // from Pause-DR back to Run-Test/Idle before the scan
    Quorvel_bsxd_begin_dr_scan(2);
    Quorvel_bsxd_write_tdi_bits("1", 1);
    update();
    Quorvel_bsxd_write_return();
    const Streams want = close();
    EXPECT_EQ(hex(Bytes(got.tpm1.begin() + static_cast<long>(start), got.tpm1.end())),
              hex(Bytes(want.tpm1.begin() + static_cast<long>(start), want.tpm1.end())));
    EXPECT_EQ(hex(got.tpm2), hex(want.tpm2));
}

// ---- TAP states ---------------------------------------------------------------------------------------------

TEST_F(VectorGeneration, AvoidPauseKeepsEveryTapOutOfPause)
{
    for (bool avoid : {false, true}) {
        SCOPED_TRACE(avoid ? "-avoidstate=PAUSE" : "default");
        resetRun();
        load(boardGen(2), senthikText(kConfigs, kAccess, kTable), kCascadeCnn);
        g_options.avoid_pause = avoid;
        open();
        const std::size_t start = tpm1Size();
        ASSERT_EQ(Quorvel_bsxd_write_sequences(1, kTesterTapCascade), 0);
        ASSERT_EQ(runGroup("c1", true, 'A', {"111", "000"}), 0);
        ASSERT_EQ(runGroup(nullptr, false, 'B', {"1", "0"}, true), 0);
        ASSERT_EQ(runGroup("c2", true, 'A', {"101"}), 0);
        const TmsWalk w = walkTms(close().tpm1, start);
        EXPECT_EQ(w.unknown, "");
        EXPECT_EQ(w.pauseSeen, !avoid);
        // Under avoid-Pause every block starts and ends in Run-Test/Idle, so the blocks can be walked
        // in the order they were written.
        if (avoid) {
            EXPECT_FALSE(w.dataOutsideShift);
        }
    }
}

TEST_F(VectorGeneration, AvoidRtiEndsNoScanWithTheFinalIdleClock)
{
    for (bool avoid : {false, true}) {
        SCOPED_TRACE(avoid ? "-avoidstate=RTI" : "default");
        resetRun();
        load(boardGen(1), senthikText(kConfigs1, kAccess1, kTable1));
        g_options.avoid_rti = avoid;
        g_options.flat_memory = 2;
        open();
        const std::size_t start = tpm1Size();
        ++vector_state().use_config_count;
        ASSERT_EQ(init_cfg("c1", true, true), 0);
        int nets = 0;
        BlockPosition loop;
        ASSERT_EQ(initacc('A', nets), 0);
        ASSERT_EQ(cpybck(), 0);
        ASSERT_EQ(initdrv(nets, false, true, loop), 0);
        EXPECT_EQ(loop.tpm1, 0); // flat mode has no blocks
        for (int kind : {1, 3, 3})
            ASSERT_EQ(initvec("10", kind, true), 0);
        const std::size_t beforeEnd = tpm1Size();
        ASSERT_EQ(initvec("10", 4, true), 0);
        const Streams s = close();
        const TmsWalk w = walkTms(Bytes(s.tpm1.begin(), s.tpm1.begin() + static_cast<long>(beforeEnd)), start);
        EXPECT_EQ(w.unknown, "");
        EXPECT_FALSE(w.dataOutsideShift);
        EXPECT_EQ(w.updateToIdle, !avoid);
        // The end of a group leaves the TAP in Run-Test/Idle with one idle clock.
        if (avoid) {
            EXPECT_EQ(s.tpm1.back(), 0x80);
        }
        EXPECT_EQ(s.dvm.size(), 4u);
        EXPECT_EQ(s.evm.size(), 3u);
    }
}

// ---- Preload modes ---------------------------------------------------------------------------------------------

TEST_F(VectorGeneration, NoPreloadOptions)
{
    // -np: the second USE_CONFIG of a kind-1 configuration writes no preload block, and a return to a
    // configuration that has one does not call it again.
    int preloadCalls[2] = {};
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        resetRun();
        load(boardGen(2), senthikText(kConfigs, kAccess, kTable));
        g_options.preload_mode = mode;
        open();
        ASSERT_EQ(runGroup("c1", true, 'A', {"111"}), 0);
        ASSERT_EQ(runGroup("c2", true, 'A', {"111"}), 0);
        const std::size_t size = tpm1Size();
        ++vector_state().use_config_count;
        ASSERT_EQ(init_cfg("c1", true, true), 0);
        EXPECT_EQ(tpm1Size(), size); // both IR blocks of c1 exist
        ASSERT_EQ(Quorvel_bsx_finish_program(), 0);
        const Streams s = close();
        // Calls of c1's preload block in the control program.
        const long at = find_config("c1")->preload.tpm1;
        const Bytes call = {0xEE, static_cast<std::uint8_t>(0x80 + 2 * (at & 63)),
                            static_cast<std::uint8_t>(0x80 + 2 * ((at >> 6) & 63)),
                            static_cast<std::uint8_t>(0x80 + 2 * ((at >> 12) & 63))};
        for (auto it = s.tpm1.begin(); (it = std::search(it, s.tpm1.end(), call.begin(), call.end())) != s.tpm1.end(); ++it)
            ++preloadCalls[mode];
        EXPECT_NE(find_config("c1")->preload.tpm1, 0);
        EXPECT_NE(find_config("c2")->instruction.tpm1, 0);
        EXPECT_EQ(find_config("c2")->preload.tpm1 != 0, mode == 0);
        EXPECT_EQ(find_config("c2")->kind, 1);
    }
    EXPECT_EQ(preloadCalls[0], 2);
    EXPECT_EQ(preloadCalls[1], 1);
    // -nP with a multidrop tester TAP: only instruction-per-drop blocks, never preload blocks.
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        resetRun();
        load(boardGen(2), senthikText(kConfigs, kAccess, kTable), multidropCnn());
        g_options.preload_mode = mode;
        open();
        const std::size_t start = tpm1Size();
        ASSERT_EQ(runGroup("c1", true, 'A', {"111", "010"}), 0);
        ASSERT_EQ(runGroup("c2", true, 'A', {"111"}), 0);
        const Streams s = close();
        for (const char* name : {"c1", "c2"}) {
            TestConfig& c = *find_config(name);
            EXPECT_EQ(c.preload_per_drop.empty() || c.preload_per_drop[0].tpm1 == 0, mode == 2) << name;
            EXPECT_EQ(!c.instruction_per_drop.empty() && c.instruction_per_drop[0].tpm1 != 0, mode == 2) << name;
            EXPECT_EQ(c.preload.tpm1 == 0, mode == 2) << name;
            EXPECT_NE(c.slots[0].multidrop_first_vector.tpm1, 0) << name;
        }
        EXPECT_GT(s.tpm1.size(), start);
        // One byte per drive vector (TAP1 drives three cells, the drop none): 2 + 1 and 1 + 1.
        EXPECT_EQ(s.dvm.size(), 5u);
    }
}

// ---- Internal errors ---------------------------------------------------------------------------------------------

TEST_F(VectorGeneration, InternalErrorsStopWithTwelve)
{
    struct Case {
        const char* name;
        std::string cnn;
        std::function<int()> prepare; // runs first and succeeds
        std::function<void()> spoil;  // then damages the model
        std::function<int()> run;     // and this fails
        std::string message;
    };
    const auto nothing = [] { return 0; };
    const auto group = [] { return runGroup("c1", true, 'A', {"111"}); };
    const Case cases[] = {
        {"direct TAP missing from the configuration", "", nothing,
         [] {
             auto& taps = find_config("c1")->taps;
             taps.erase(taps.begin() + 1);
         },
         group, " Internal Error: dtap 2 not found (sample)\n"},
        {"cascade member missing", kCascadeCnn, nothing,
         [] {
             auto& taps = find_config("c1")->taps;
             taps.erase(taps.begin());
         },
         group, " Internal Error: ctap 1 not found (sample)\n"},
        {"drive string missing", "", group, [] { vec(2, kVectorDrive).clear(); },
         [] { return initvec("111", 3, true); }, " Internal Error: dtap 2 not found (dvm)\n"},
        {"expected string missing", "", group, [] { vec(2, kVectorExpected).clear(); },
         [] { return initvec("111", 3, true); }, " Internal Error: dtap 2 not found (evm)\n"},
        {"drop string missing", multidropCnn(), group, [] { vec(2, kVectorDrive).clear(); },
         [] { return _bsxd_write_stim_to_dvmem(kVectorDrive); }, " Internal Error: drop-tap 2 not found (dvm)\n"},
        {"bus without drops", multidropCnn(), group, [] { connection_model().tap(2).drop_count = 0; },
         [] { return _bsxd_write_senthik_exp_resp_to_rmem(kVectorExpected); },
         " Internal Error: drop_list == NULL or drop_cnt == 0 on MULTIDROP tap "
         "(_bsxd_write_senthik_exp_resp_to_rmem)\n"},
        // The reader refuses such a sequence in a file (illegal state): a model without the move.
        {"drop data without a move to Pause-DR", multidropCnn(), nothing,
         [] {
             ShiftList& data = connection_model().tap(2).drops[0].data;
             ASSERT_EQ(data.front().type, kShiftMove);
             data.erase(data.begin());
         },
         group,
         " Internal Error: non-PDR begin state for VEC (DR_SHIFT_PER_DROP)\n"},
        {"no configuration", "", nothing, [] {}, [] { return sample(); },
         " Internal Error: cfgp uninitialised (sample)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetRun();
        load(boardGen(2), senthikText(kConfigs, kAccess, kTable), c.cnn);
        open();
        ASSERT_EQ(c.prepare(), 0);
        c.spoil();
        console();
        const std::uint32_t dvmBefore = Quorvel_bsx_section_size(kSectionDvm);
        const std::uint32_t evmBefore = Quorvel_bsx_section_size(kSectionEvm);
        EXPECT_EQ(c.run(), 12);
        EXPECT_EQ(console(), c.message);
        // A failing walk writes nothing of its vector.
        if (c.message.find("(dvm)") != std::string::npos) {
            EXPECT_EQ(Quorvel_bsx_section_size(kSectionDvm), dvmBefore);
        }
        if (c.message.find("(evm)") != std::string::npos || c.message.find("rmem") != std::string::npos) {
            EXPECT_EQ(Quorvel_bsx_section_size(kSectionEvm), evmBefore);
        }
        close();
    }
}

TEST_F(VectorGeneration, UnknownConfigurationAndAccessId)
{
    load(boardGen(2), senthikText(kConfigs, kAccess, kTable));
    open();
    set_current_line(7);
    EXPECT_EQ(init_cfg("c9", true, true), 100);
    EXPECT_EQ(console(), " Error line 7 :  unknown configuration\n");
    ASSERT_EQ(init_cfg("c2", true, true), 0);
    int nets = -1;
    EXPECT_EQ(initacc('B', nets), 100);
    EXPECT_EQ(console(), " Error line 7 :  access unknown in this configuration\n");
    close();
}

} // namespace
} // namespace qvtest
