// The program frame: initial jump, start sequences, flat start, end sequences, stop, and the probe
// group loop around the control program.
#include "testsupport.h"

using namespace quorvel;
using namespace qvtest;

namespace {

// What follows the TAP selection in each start sequence below, whatever the start state. The 58x2
// form has one more five-byte load (F6) and the three bytes D6 80 80.
const std::string kTail = kQV5820 ? "80 FA 80 80 80 80 FE 80 80 80 80 FC 80 80 80 80 90"
                                  : "80 FA 80 80 80 80 FE 80 80 80 80 F6 80 80 80 80 FC 80 80 80 80 D6 80 80 90";
const std::string kFive81 = "81 81 81 81 81";
// The bytes checked by Stop followed by five more 80. EndSequences has the same pattern for TLR,
// with the lowest bit set in every byte.
const std::string kEndRti = kQV5820 ? "C6 80 80 80 E8 80 80 80 80 80 80 80 80"
                                    : "C6 80 80 80 DE 80 80 E8 80 80 80 80 80 80 80 80";

// `taps` is a bit mask with TAP 1 in the lowest bit: 1 is TAP 1 alone, 5 is TAPs 1 and 3, 12 is
// TAPs 3 and 4.
BsxRunState used(unsigned taps, int probeGroups = 0, bool flat = false)
{
    BsxRunState run;
    run.used_taps = taps;
    run.probe_groups = probeGroups;
    run.flat = flat;
    return run;
}

TEST_F(SerializerTest, TlrStartProgramBeginsWithTheTms1JumpToItsStartSequence)
{
    // Default start state TLR, TAP 1 only (T = 15), no data: the start sequence lies right after the
    // initial jump.
    const Streams s = capture([] {
        Quorvel_bsx_begin_program();
        EXPECT_EQ(Quorvel_bsx_finish_program(), 0);
    }, used(1));
    // An operand byte is 0x80 plus a six-bit value shifted left by one, with the lowest bit set
    // here for the TLR start. The target is the first byte after the jump: 4 gives 0x89 on the
    // QV5820, and 7 gives 0x8F on the 58x2, where three bank bytes come first.
    const std::string jump = kQV5820 ? "E9 89 81 81" : "DF 81 81 E9 8F 81 81";
    const std::string expected = jump + " DD 9F 9F " + kFive81 + " DD 9F 9F " + kTail + " " + kEndRti;
    EXPECT_EQ(hex(s.tpm1), hexText(expected));
    EXPECT_EQ(hex(s.tpm2), hexText(expected));
}

// The data goes into TPM1 only, so the two streams need different jumps. The three address bytes
// hold 18 bits, and 0x40000 is one above that range: the low part stays 4 or 7 and only the bank
// bytes tell the streams apart, 0x83 (bank 1) against 0x81 (bank 0).
TEST_F(SerializerTest, InitialJumpCarriesEachStreamsStartAddress)
{
    // TPM1 holds 0x40000 bytes of data blocks: its start sequence lies in bank 1.
    for (StartState start : {StartState::TLR, StartState::RTI}) {
        Quorvel_bsx_reset();
        g_options.start_state = start;
        const Streams s = capture([] {
            Quorvel_bsx_begin_program();
            bsx_stream(kTpm1).put_repeated(0x00, 0x40000);
            Quorvel_bsx_finish_program();
        }, used(1));
        // Just the jump is compared: four bytes, or seven with the bank bytes.
        const Bytes head1(s.tpm1.begin(), s.tpm1.begin() + (kQV5820 ? 4 : 7));
        const Bytes head2(s.tpm2.begin(), s.tpm2.begin() + (kQV5820 ? 4 : 7));
        if (start == StartState::TLR) {
            EXPECT_EQ(hex(head1), kQV5820 ? "E9 89 81 81" : "DF 83 83 E9 8F 81 81");
            EXPECT_EQ(hex(head2), kQV5820 ? "E9 89 81 81" : "DF 81 81 E9 8F 81 81");
        } else {
            EXPECT_EQ(hex(head1), kQV5820 ? "E8 88 80 80" : "DE 82 82 E8 8E 80 80");
            EXPECT_EQ(hex(head2), kQV5820 ? "E8 88 80 80" : "DE 80 80 E8 8E 80 80");
        }
    }
}

// The bytes after DD or DC carry a four-bit TAP value in the same operand form: 15 gives 9F or 9E,
// 5 gives 8B. In the TRST case the pulse of 3 is the first 85 with two 81, and the settle of 2 is
// the two 81 after the second 85.
TEST_F(SerializerTest, StartSequences)
{
    struct Case {
        StartState start;
        unsigned taps;
        std::string head;
    };
    // TAPs 1 and 3: MB = M(5) = 0x8A, CB = M(10) = 0x94. TRST pulse 3, settle 2.
    const Case cases[] = {
        {StartState::TLR, 1, "DD 9F 9F " + kFive81 + " DD 9F 9F"},
        {StartState::TLR, 5, "DD 9F 9F " + kFive81 + " DD 8B 8B"},
        {StartState::TLR_TRST, 1, "DD 9F 9F " + kFive81 + " 85 81 81 85 81 81 DD 9F 9F"},
        {StartState::RTI, 1, "DC 9E 9E"},
        {StartState::RTI_NP, 12, "DC 9E 9E"},
        {StartState::RTI, 5, "DC 94 94 " + kFive81 + " DD 8B 8B"},
    };
    for (const Case& c : cases) {
        // The writers keep process-wide state, so every case starts from a reset.
        Quorvel_bsx_reset();
        g_options.start_state = c.start;
        g_options.trst_pulse = 3;
        g_options.trst_settle = 2;
        const Streams s = capture([] { Quorvel_bsx_write_start_sequence(kTpm1); }, used(c.taps));
        EXPECT_EQ(hex(s.tpm1), hexText(c.head + " " + kTail)) << static_cast<int>(c.start) << " taps " << c.taps;
    }
}

TEST_F(SerializerTest, EndSequences)
{
    // The 58x2 sets its bank before the final jump; the QV5820 has no such bytes.
    const std::string bank = kQV5820 ? "" : " DF 81 81";
    const std::string tlrTail = "C7 81 81 81" + bank + " E9 81 81 81 81 81 81 81 81";
    struct Case {
        EndState end;
        bool flat;
        std::string bytes;
    };
    // Flat mode changes the TLR end only by dropping the leading DD 9F 9F; the RTI end is the same
    // in both modes. The TRST pulse is followed directly by the stop bytes, with no settle bytes
    // between.
    const Case cases[] = {
        {EndState::RTI, false, kEndRti},
        {EndState::RTI, true, kEndRti},
        {EndState::TLR, false, "DD 9F 9F " + kFive81 + " " + tlrTail},
        {EndState::TLR, true, kFive81 + " " + tlrTail},
        {EndState::TLR_TRST, false, "DD 9F 9F " + kFive81 + " 85 81 81 85 " + tlrTail},
    };
    for (const Case& c : cases) {
        Quorvel_bsx_reset();
        g_options.end_state = c.end;
        g_options.trst_pulse = 3;
        const Streams s = capture([] { Quorvel_bsx_write_end_sequence(kTpm1); }, used(1, 0, c.flat));
        EXPECT_EQ(hex(s.tpm1), hexText(c.bytes)) << static_cast<int>(c.end) << (c.flat ? " flat" : "");
    }
}

TEST_F(SerializerTest, FlatStartOfTheInfrastructureTests)
{
    // Infrastructure tests always start from Test-Logic-Reset; TLR_TRST adds the TRST pulse.
    g_options.trst_pulse = 3;
    // Set once before the loop: the TLR_TRST round relies on Quorvel_bsx_reset() leaving g_options
    // alone.
    g_options.trst_settle = 2;
    for (StartState start : {StartState::RTI, StartState::TLR_TRST}) {
        Quorvel_bsx_reset();
        g_options.start_state = start;
        const Streams s = capture([] {
            Quorvel_bsx_begin_flat_program();
            Quorvel_bsxd_write_wait(); // a wait count of 1 is loaded: the wait executes
        }, used(5));
        const std::string trst = start == StartState::TLR_TRST ? " 85 81 81 85 81 81" : "";
        const std::string expected = "DD 9F 9F " + kFive81 + trst + " DD 8B 8B " + kTail + " F0 82 80 80 80 B2";
        EXPECT_EQ(hex(s.tpm1), hexText(expected));
        EXPECT_EQ(hex(s.tpm2), hexText(expected));
    }
}

// Only the stream named in the call may receive bytes, so TPM1 must stay empty.
TEST_F(SerializerTest, Stop)
{
    const Streams s = capture([] { Quorvel_bsxd_write_stop(kTpm2); });
    EXPECT_EQ(hex(s.tpm2), kQV5820 ? "C6 80 80 80 E8 80 80 80" : "C6 80 80 80 DE 80 80 E8 80 80 80");
    EXPECT_TRUE(s.tpm1.empty());
}

TEST_F(SerializerTest, ProbeGroupLoopEnclosesTheControlProgram)
{
    // Three probe groups take counter 1: nested REPEATs get counters 2 and 3.
    g_options.start_state = StartState::RTI;
    // The two end-loop calls close the REPEATs; the probe group loop is opened and closed by the
    // begin and finish calls themselves.
    const Streams s = capture([] {
        Quorvel_bsx_begin_program();
        Quorvel_bsxc_begin_repeat(9, 1);
        Quorvel_bsxc_begin_repeat(9, 2);
        Quorvel_bsxc_end_loop();
        Quorvel_bsxc_end_loop();
        Quorvel_bsx_finish_program();
    }, used(1, 3));
    const std::string loads = "FA 80 80 80 80 FE 80 80 80 80";
    // Counts are loaded as passes minus one: three probe groups give 84 (2), while the REPEAT
    // argument 9 gives 92. Each loop end jumps to the byte right after its own count load. On the
    // QV5820 these are offsets 46, 30 and 27, written as DC, BC and B6, innermost loop first. A
    // change in the length of any earlier sequence moves all three.
    std::string expected;
    if (kQV5820)
        expected = "E8 88 80 80 DC 9E 9E " + kTail + " D2 84 80 D4 92 80 80 " + loads + " F8 92 80 80 80 80 " + loads +
                   " E6 DC 80 80 E4 BC 80 80 FA 80 80 80 80 E2 B6 80 80 " + kEndRti;
    else
        expected = "DE 80 80 E8 8E 80 80 DC 9E 9E " + kTail + " D2 84 80 D4 92 80 80 " + loads + " F8 92 80 80 80 80 " +
                   loads + " DE 80 80 E6 F2 80 80 DE 80 80 E4 D2 80 80 FA 80 80 80 80 DE 80 80 E2 CC 80 80 " + kEndRti;
    EXPECT_EQ(hex(s.tpm1), hexText(expected));
}

// A flat program has no initial jump, so the loop body starts earlier. On the QV5820 it follows 3
// + 17 + 3 bytes, and offset 23 is written as AE; on the 58x2 it is 3 + 25 + 3 = 31, written as
// BE. The two 80 after the count load are the idle bytes of the body.
TEST_F(SerializerTest, FlatProbeGroupLoopIsWrittenInPlace)
{
    g_options.start_state = StartState::RTI;
    const Streams s = capture([] {
        Quorvel_bsx_begin_program();
        Quorvel_bsxd_write_idle(2);
        Quorvel_bsx_finish_program();
    }, used(1, 3, true));
    const std::string expected =
        "DC 9E 9E " + kTail + " D2 84 80 80 80 FA 80 80 80 80 " + (kQV5820 ? "E2 AE 80 80 " : "DE 80 80 E2 BE 80 80 ") + kEndRti;
    EXPECT_EQ(hex(s.tpm1), hexText(expected));
}

} // namespace
