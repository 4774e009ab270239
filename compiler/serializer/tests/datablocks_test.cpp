// Golden bytes of the data-block writers in both modes (control-program and flat memory), with and
// without -avoidstate=RTI, the scan-data writers, the delay line and the vector-memory packing.
#include "testsupport.h"

#include <sstream>

using namespace quorvel;
using namespace qvtest;

namespace {

// The notation of the writer tables: "{ ... }" is written in control-program mode only, "[ ... ]" is
// left out under -avoidstate=RTI.
std::string expand(const std::string& notation, bool flat, bool avoidRti)
{
    // Markers are recognised as whole words, so they need blanks around them. With both modes on,
    // "{ DC 82 82 } [ 80 ] 81 81 80" shrinks to "81 81 80".
    std::istringstream in(notation);
    std::string word, out;
    bool braces = false, brackets = false;
    while (in >> word) {
        if (word == "{") braces = true;
        else if (word == "}") braces = false;
        else if (word == "[") brackets = true;
        else if (word == "]") brackets = false;
        else if (!(braces && flat) && !(brackets && avoidRti))
            out += (out.empty() ? "" : " ") + word;
    }
    return hexText(out);
}

// One writer with its expected bytes. The pad belongs to the layout under test: begin_dr_scan and
// begin_dr_scan_long differ in it alone, 3 against 16 zero bytes.
struct Row {
    const char* name;
    std::function<void()> write;
    std::string notation; // the same bytes on TPM1 and TPM2
    int pad;              // 0x00 bytes appended to TPM2 only
};

// For writers that take a stream argument; the others in the table fill both streams in one call.
void bothStreams(void (*f)(Stream))
{
    f(kTpm1);
    f(kTpm2);
}

// Rows hold functions, not results, so each writer runs later under the options and run state of
// the mode being tested. In these bytes bit 0 is TMS: 81 moves with TMS high, 80 with TMS low. A
// nonzero second argument to write_scan_end adds the pair 81 80, a detour through Pause.
std::vector<Row> writerTable()
{
    // Run state: TAPs 1 and 3 used: S1 = 1 (0x82), S3 = 4 (0x88), A = 5 (0x8A). TRST pulse 3, settle 2.
    return {
        {"write_idle", [] { Quorvel_bsxd_write_idle(3); }, "80 80 80", 0},
        {"write_tap_select", [] { Quorvel_bsxd_write_tap_select(kTpm1, 0x9A); Quorvel_bsxd_write_tap_select(kTpm2, 0x9A); }, "DC 9A 9A", 0},
        {"select_tap", [] { Quorvel_bsxd_select_tap(3); }, "DC 88 88", 0},
        {"write_tms_high", [] { Quorvel_bsxd_write_tms_high(); }, "81", 3},
        {"write_return", [] { Quorvel_bsxd_write_return(); }, "C8", 0},
        {"write_92", [] { Quorvel_bsxd_write_92(); }, "92", 0},
        {"write_ae", [] { Quorvel_bsxd_write_ae(); }, "AE", 0},
        {"write_ce", [] { Quorvel_bsxd_write_ce(); }, "CE", 0},
        {"begin_ir_scan", [] { Quorvel_bsxd_begin_ir_scan(1); }, "{ DC 82 82 } [ 80 ] 81 81 80", 3},
        {"begin_dr_scan", [] { Quorvel_bsxd_begin_dr_scan(3); }, "{ DC 88 88 } [ 80 ] 81 80", 3},
        {"begin_dr_scan_long", [] { Quorvel_bsxd_begin_dr_scan_long(1); }, "{ DC 82 82 } [ 80 ] 81 80", 16},
        {"write_scan_end 0", [] { Quorvel_bsxd_write_scan_end(kTpm1, 0); Quorvel_bsxd_write_scan_end(kTpm2, 0); }, "81 81 [ 80 ]", 0},
        {"write_scan_end 2", [] { Quorvel_bsxd_write_scan_end(kTpm1, 2); Quorvel_bsxd_write_scan_end(kTpm2, 2); }, "81 80 81 81 [ 80 ]", 0},
        {"write_exit_to_pause", [] { bothStreams(Quorvel_bsxd_write_exit_to_pause); }, "81 80", 0},
        {"write_pause_round", [] { bothStreams(Quorvel_bsxd_write_pause_round); }, "81 80 81 80", 0},
        {"write_update_to_idle", [] { bothStreams(Quorvel_bsxd_write_update_to_idle); }, "81 81 [ 80 ]", 0},
        {"write_dr_cycle", [] { bothStreams(Quorvel_bsxd_write_dr_cycle); }, "[ 80 ] 81 80 81 81 [ 80 ]", 0},
        {"write_deselect all", [] { Quorvel_bsxd_write_deselect(kTpm1, 0); Quorvel_bsxd_write_deselect(kTpm2, 0); }, "DC 8A 8A 80 81 81 [ 80 ]", 0},
        {"write_deselect leaving TAP 1", [] { Quorvel_bsxd_write_deselect(kTpm1, 1); Quorvel_bsxd_write_deselect(kTpm2, 1); }, "DC 88 88 80 81 81 [ 80 ]", 0},
        {"write_reselect", [] { bothStreams(Quorvel_bsxd_write_reselect); }, "{ DC 8A 8A 80 } [ 81 ] 80 81 80", 0},
        {"pulse_trst", [] { Quorvel_bsxd_pulse_trst(3); }, "{ DC 88 88 } 80 81 81 80 81 80 84 80 80 84 80 80 80 81 80", 3},
        {"write_drive_group", [] { bothStreams(Quorvel_bsxd_write_drive_group); }, "80 80 80 80 80 9C", 0},
        {"write_c2_group", [] { bothStreams(Quorvel_bsxd_write_c2_group); }, "C2 80", 0},
        {"write_a0_group", [] { bothStreams(Quorvel_bsxd_write_a0_group); }, "A0 80 80 80", 0},
        {"write_capture_group", [] { bothStreams(Quorvel_bsxd_write_capture_group); }, "81 80 80 80 80 80 9C 80 80 80 80 80 81", 0},
        {"write_capture_compare", [] { bothStreams(Quorvel_bsxd_write_capture_compare); }, "80 80 80 80 9C 80 80 80 80 80 80 AE C2 80 CE", 0},
    };
}

struct Mode {
    bool flat;
    bool avoidRti;
};

// GoogleTest finds this overload by its argument's namespace and uses it to print the parameter in
// failure messages instead of raw bytes.
void PrintTo(const Mode& m, std::ostream* os)
{
    *os << (m.flat ? "flat" : "control") << (m.avoidRti ? ", avoid RTI" : "");
}

class WriterTable : public SerializerTest, public ::testing::WithParamInterface<Mode> {};

TEST_P(WriterTable, EveryPrimitiveWritesItsBytes)
{
    const Mode mode = GetParam();
    g_options.avoid_rti = mode.avoidRti;
    // The pulse_trst row is spelled out for exactly these two values; changing either one means
    // rewriting that row.
    g_options.trst_pulse = 3;
    g_options.trst_settle = 2;
    BsxRunState run = defaultRun();
    run.flat = mode.flat;
    for (const Row& row : writerTable()) {
        // Each row starts from a reset, so its bytes do not depend on which writers ran before it.
        Quorvel_bsx_reset();
        const Streams s = capture(row.write, run);
        const std::string bytes = expand(row.notation, mode.flat, mode.avoidRti);
        EXPECT_EQ(hex(s.tpm1), bytes) << row.name;
        std::string tpm2 = bytes;
        // The padding is added after the notation is expanded, because it is the same in all four
        // modes.
        for (int i = 0; i < row.pad; ++i)
            tpm2 += " 00";
        EXPECT_EQ(hex(s.tpm2), hexText(tpm2)) << row.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, WriterTable,
                         ::testing::Values(Mode{false, false}, Mode{false, true}, Mode{true, false}, Mode{true, true}),
                         [](const auto& info) {
                             // GoogleTest requires unique test names made of letters and digits,
                             // so the comma-separated text used for printing cannot serve here.
                             return std::string(info.param.flat ? "Flat" : "Control") +
                                    (info.param.avoidRti ? "AvoidRti" : "");
                         });

TEST_F(SerializerTest, ScanEntriesWithAvoidedIdleAndFlatPrefix)
{
    g_options.avoid_rti = true;
    Streams s = capture([] { Quorvel_bsxd_begin_ir_scan(1); });
    EXPECT_EQ(hex(s.tpm1), "DC 82 82 81 81 80");
    EXPECT_EQ(hex(s.tpm2), "DC 82 82 81 81 80 00 00 00");

    g_options.avoid_rti = false;
    BsxRunState flat = defaultRun();
    flat.flat = true;
    // Flat mode drops the TAP selection that begin_dr_scan would write itself, while an explicit
    // select_tap still writes DC 88 88.
    s = capture([] {
        Quorvel_bsxd_begin_dr_scan(3);
        Quorvel_bsxd_select_tap(3);
    }, flat);
    EXPECT_EQ(hex(s.tpm1), "80 81 80 DC 88 88");
}

TEST_F(SerializerTest, SelectMasksFollowTheUsedTaps)
{
    // TAPs 1 and 2 share the TAP mask 15 and split it 5 / 10; TAP 4 alone takes all four.
    BsxRunState run;
    run.used_taps = 3;
    // TAP 3 is not in used_taps (3 is TAPs 1 and 2), and its selection comes out as an empty mask,
    // 80 80. The masks 5 and 10 read 8A and 94.
    Streams s = capture([] { Quorvel_bsxd_select_tap(1); Quorvel_bsxd_select_tap(2); Quorvel_bsxd_select_tap(3); }, run);
    EXPECT_EQ(hex(s.tpm1), "DC 8A 8A DC 94 94 DC 80 80");
    run.used_taps = 8;
    s = capture([] { Quorvel_bsxd_select_tap(4); }, run);
    EXPECT_EQ(hex(s.tpm1), "DC 9E 9E");
    // A multidrop TAP leaves the active mask: deselect addresses TAP 1 only.
    run.used_taps = 5;
    run.multidrop_taps = 4;
    s = capture([] { Quorvel_bsxd_write_deselect(kTpm1, 0); }, run);
    EXPECT_EQ(hex(s.tpm1), "DC 82 82 80 81 81 80");
    // No active TAP: deselect and reselect write nothing.
    run.used_taps = 4;
    run.multidrop_taps = 4;
    s = capture([] { Quorvel_bsxd_write_deselect(kTpm1, 0); Quorvel_bsxd_write_reselect(kTpm1); }, run);
    EXPECT_TRUE(s.tpm1.empty());
}

TEST_F(SerializerTest, StateMoves)
{
    struct Move {
        int from, to;
        const char* bytes;
    };
    // The bytes are TMS walks through the IEEE 1149.1 state diagram: 0 is Test-Logic-Reset, 1
    // Run-Test/Idle, 6 Pause-DR and 13 Pause-IR. From 6 to 13 the walk is Exit2-DR, Update-DR,
    // Select-DR, Select-IR, Capture-IR, Exit1-IR, Pause-IR, so it does not pass through
    // Run-Test/Idle. The last two rows use states outside this set, for which nothing is written.
    const Move moves[] = {
        {0, 0, "81"},
        {0, 1, "80"},
        {0, 6, "80 81 80 81 80"},
        {0, 13, "80 81 81 80 81 80"},
        {1, 0, "81 81 81"},
        {1, 1, "80"},
        {1, 6, "81 80 81 80"},
        {1, 13, "81 81 80 81 80"},
        {6, 0, "81 81 81 81 81"},
        {13, 0, "81 81 81 81 81"},
        {6, 1, "81 81 80"},
        {13, 1, "81 81 80"},
        {6, 6, "81 81 81 80 81 80"},
        {13, 6, "81 81 81 80 81 80"},
        {6, 13, "81 81 81 81 80 81 80"},
        {13, 13, "81 81 81 81 80 81 80"},
        {2, 1, ""},
        {1, 3, ""},
    };
    for (const Move& m : moves) {
        Quorvel_bsx_reset();
        const Streams s = capture([&m] { Quorvel_bsxd_move_state(m.from, m.to); });
        EXPECT_EQ(hex(s.tpm1), hexText(m.bytes)) << m.from << " -> " << m.to;
        EXPECT_EQ(s.tpm2, s.tpm1);
    }
}

TEST_F(SerializerTest, DataBlockJumpsCarryEachStreamsAddressAndBank)
{
    // The first jump has its streams in different banks, the second sits on the last address of
    // bank 0. Both are written straight into the data with the addresses given, without label
    // resolution.
    const Streams s = capture([] {
        Quorvel_bsxd_write_jump_if_ok(0x40010, 0x10);
        Quorvel_bsxd_write_jump_if_error(0x3FFFF, 0x3FFFF);
    });
    if (kQV5820) {
        EXPECT_EQ(hex(s.tpm1), "EC A0 80 80 EA FE FE FE");
        EXPECT_EQ(hex(s.tpm2), "EC A0 80 80 EA FE FE FE");
    } else {
        EXPECT_EQ(hex(s.tpm1), "DE 82 82 EC A0 80 80 DE 80 80 EA FE FE FE");
        EXPECT_EQ(hex(s.tpm2), "DE 80 80 EC A0 80 80 DE 80 80 EA FE FE FE");
    }
}

TEST_F(SerializerTest, WaitFollowsTheLoadedUnit)
{
    // Control-program mode: the wait executes in the current unit (microseconds after begin).
    Streams s = capture([] {
        Quorvel_bsxd_write_wait();
        Quorvel_bsxc_set_wait(7, kWaitTck);
        Quorvel_bsxd_write_wait();
    });
    EXPECT_EQ(hex(s.tpm1), "B2 B0");

    // Flat mode: nothing while no count is loaded, then the load itself goes into both streams.
    BsxRunState flat = defaultRun();
    flat.flat = true;
    s = capture([] {
        Quorvel_bsx_begin_program();
        // Measured after the program begin, so that whatever it wrote is not mistaken for output
        // of the wait.
        const std::size_t start = bsx_stream(kTpm1).size();
        Quorvel_bsxd_write_wait();
        EXPECT_EQ(bsx_stream(kTpm1).size(), start);
        Quorvel_bsxc_set_wait(0, kWaitTck); // a WAIT of 0 changes nothing
        Quorvel_bsxd_write_wait();
        EXPECT_EQ(bsx_stream(kTpm1).size(), start);
        Quorvel_bsxc_set_wait(5, kWaitTck);
        // A zero wait must leave both count and unit alone: the tail still shows 5 (8A) and ends
        // in B0, the TCK wait, not B2. In control-program mode a zero counts as 1 instead.
        Quorvel_bsxc_set_wait(0, kWaitMicroseconds);
        Quorvel_bsxd_write_wait();
    }, flat);
    // Six bytes are the load, an opcode with four groups, plus the wait itself. The front of the
    // stream is left out because the program begin may write there.
    const std::string tail = hex(Bytes(s.tpm1.end() - 6, s.tpm1.end()));
    EXPECT_EQ(tail, "F0 8A 80 80 80 B0");
    EXPECT_EQ(s.tpm2, s.tpm1);
}

TEST_F(SerializerTest, ScanDataWriters)
{
    // Strings are sent from their last character. Bit 0 is the data and an R in the mask adds
    // 0x40: "1010" with "R..R" starts with 0 and R, giving 40, then 1 without R, giving 01. In the
    // third form an X leaves the data bit 0 and a W sets bit 1, so W with R is 42.
    const Streams s = capture([] {
        Quorvel_bsxd_write_tdi_bits("1100", 4);                     // 00 00 01 01
        Quorvel_bsxd_write_scan_bits("1010", "R..R", 4);            // 40 01 00 41
        Quorvel_bsxd_write_scan_bits("1010", nullptr, 4);           // 00 01 00 01
        Quorvel_bsxd_write_scan_bits_w("W1X0", "RRR.", 4);          // 00 40 41 42
        Quorvel_bsxd_write_scan_bits_coded("0123456", "0123456", 7); // 00 00 40 42 42 01 00
    });
    const std::string expected = "00 00 01 01  40 01 00 41  00 01 00 01  00 40 41 42  00 00 40 42 42 01 00";
    EXPECT_EQ(hex(s.tpm1), hexText(expected));
    EXPECT_EQ(hex(s.tpm2), hexText(expected));
}

TEST_F(SerializerTest, PatternBytesOfTheFamily)
{
    // Again the last character goes first: 1, X, 1, 0. An X gives 00 in both families, while
    // QV5820 also sets bit 1 for a 0 or 1, turning 44 into 46 and 04 into 06.
    const Streams s = capture([] {
        Quorvel_bsxd_write_pattern_bits("01X1", 4);
        Quorvel_bsxd_write_pattern_bits("0011", 2); // only the first two characters
    });
    const std::string expected = kQV5820 ? "46 00 46 06 06 06" : "44 00 44 04 04 04";
    EXPECT_EQ(hex(s.tpm1), expected);
    EXPECT_EQ(hex(s.tpm2), expected);
}

TEST_F(SerializerTest, ShiftedScanBitsRunThreeBitsLaterOnTpm2)
{
    // Positions count from the last character: data 1 0 1 1 0 1, mask R R . . R R.
    struct Case {
        int split;
        const char* tpm2;
    };
    // On TPM2 the mask is shifted by three positions in all cases, while the data gets three zero
    // bits inserted after `split` positions. With split 4 the data runs 1 0 1 1, then 0 0 0, then
    // 0 1, and the mask bits start at the fourth byte. That makes nine bytes against six on TPM1.
    const Case cases[] = {
        {4, "01 00 01 41 40 00 00 40 41"},
        {6, "01 00 01 41 40 01 00 40 40"}, // split at the end: the three bytes without data come last
        {1, "01 00 00 40 40 01 01 40 41"}, // splits below 3 keep the same layout
        {0, "00 00 00 41 40 01 01 40 41"},
    };
    for (const Case& c : cases) {
        Quorvel_bsx_reset();
        const Streams s = capture([&c] { Quorvel_bsxd_write_scan_bits_shifted("101101", "RR..RR", 6, c.split); });
        EXPECT_EQ(hex(s.tpm1), "41 40 01 01 40 41") << c.split;
        EXPECT_EQ(hex(s.tpm2), c.tpm2) << c.split;
    }
}

TEST_F(SerializerTest, MarkerBits)
{
    // Two plain zero positions come first, then six marked ones carrying 0x40; the first of those
    // has data 0 and the other five have data 1.
    const Streams s = capture([] { Quorvel_bsxd_write_marker_bits(2, 6); });
    EXPECT_EQ(hex(s.tpm1), "00 00 40 41 41 41 41 41");
    EXPECT_EQ(hex(s.tpm2), "00 00 40 41 41 41 41 41") << "the same scan positions as TPM1";
}

TEST_F(SerializerTest, DelayLineHoldsTpm2ThreeBitsBack)
{
    const Streams s = capture([] {
        Quorvel_bsxd_delay_push("1", 1, 3); // no line open: nothing
        // A failed open returns 1 and does not block the valid open that follows.
        EXPECT_EQ(Quorvel_bsxd_delay_open(nullptr, 2), 1);
        ASSERT_EQ(Quorvel_bsxd_delay_open("01", 2), 0); // oldest: "1"
        // The last argument selects streams by bit, 2 for TPM2 and 3 for both. These three bits
        // are why TPM2 ends up with seven bytes while TPM1 has four.
        Quorvel_bsxd_delay_push("000", 3, 2);            // TPM2 only
        Quorvel_bsxd_delay_push("11", 2, 3);             // both
        Quorvel_bsxd_delay_flush();
        Quorvel_bsxd_delay_flush(); // closed: nothing
    });
    EXPECT_EQ(hex(s.tpm1), "01 00 41 41");
    EXPECT_EQ(hex(s.tpm2), "01 00 00 00 00 41 41");
}

TEST_F(SerializerTest, VectorMemoriesPackFirstBitIntoBitZero)
{
    const Streams s = capture([] {
        // A 10-bit drive vector: one full byte and two bits of the next; the next vector starts anew.
        BitPacker& dvm = bsx_dvm_bits();
        // Packed from bit 0 up, the first eight bits set bits 0, 3, 4 and 6, which is 0x59. The
        // remaining 0 and 1 make 02.
        for (int bit : {1, 0, 0, 1, 1, 0, 1, 0, 0, 1})
            dvm.push(bit != 0);
        dvm.close_vector();
        // A single bit after closing the vector lands in a new byte as 01. Without the close it
        // would join the two bits already in the previous byte.
        dvm.push(true);
        dvm.close_vector();
        // Expected bits from the last character; other characters are skipped.
        Quorvel_bsxd_write_vector_bits("10X1011001", 10);
        Quorvel_bsxd_write_vector_bits("1-1", 3);
        Quorvel_bsxd_write_blank_vector(5); // two 0 bits, two 1 bits
    });
    EXPECT_EQ(hex(s.dvm), "59 02 01");
    EXPECT_EQ(hex(s.evm), "59 02 03 0C");
    // XVM runs parallel to EVM and marks don't-care positions. The X is the eighth character from
    // the end, so it leaves bit 7 of the EVM byte 0 and sets 0x80 here. The '-' in the second
    // vector takes up no bit in either memory, which is why "1-1" packs to 03.
    EXPECT_EQ(hex(s.xvm), "80 00 00 00");
    EXPECT_TRUE(s.tpm1.empty());
}

TEST_F(SerializerTest, ByteWriters)
{
    const Streams s = capture([] {
        OutputFile& f = bsx_stream(kTpm1);
        // Just the low eight bits are written, so 0x1C5 comes out as C5.
        write_raw_byte(f, 0x1C5);
        write_raw_byte_repeated(f, 0x80, 3);
        write_nibble_pair(f, 0x5A);   // 0x80 + 2*0xA, 0x80 + 2*5
        write_groups(f, 0x40010, 3);  // groups 0x10, 0, 0 of the 18-bit address
        write_groups(f, 0xFFFFFF, 4);
        // The same six-bit groups with bit 0 set, that is with TMS high: 7 becomes 8F instead of
        // 8E, and the empty groups are 81.
        write_groups_tms1(f, 7, 3);
        write_groups_tms1(f, 1, 1); // QV5820: always three groups
    });
    const std::string tms1One = kQV5820 ? "83 81 81" : "83";
    EXPECT_EQ(hex(s.tpm1), hexText("C5 80 80 80 94 8A A0 80 80 FE FE FE FE 8F 81 81 " + tms1One));
}

} // namespace
