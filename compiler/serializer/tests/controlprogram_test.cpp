// The control program: counter loads and loops, loop exits, vector-count loops, block calls with
// their banks, configuration calls with the shared subroutines, waits, label resolution, and the
// flat-mode refusals.
#include "testsupport.h"

using namespace quorvel;
using namespace qvtest;

namespace {

// Fixture whose helper frames a test body with the program begin, label resolution and write-out.
// Labels are offset by start1/start2, while block addresses handed to the call functions are used
// as given. Operand bytes in the expected text carry six bits each as 0x80 + 2 * value, lowest
// group first, so address 0x100 (groups 0, 4, 0) reads 80 88 80.
class ControlProgramTest : public SerializerTest {
protected:
    // Runs body after Quorvel_bsx_begin_program and gives what the write-out of the control program
    // appends to each stream, with labels resolved from start1/start2. `data` receives what body
    // wrote into the streams itself (after the initial-jump placeholder).
    Streams program(const std::function<void()>& body, std::uint32_t start1 = 0, std::uint32_t start2 = 0,
                    Streams* data = nullptr, const BsxRunState& run = defaultRun())
    {
        // Two marks cut each stream into placeholder, bytes written by body, and control program.
        // begin is taken after the program begin, so the placeholder, whose length depends on the
        // family, stays out of `data`.
        std::uint64_t begin[2] = {}, end[2] = {};
        Streams s = capture([&] {
            Quorvel_bsx_begin_program();
            begin[0] = bsx_stream(kTpm1).size();
            begin[1] = bsx_stream(kTpm2).size();
            // A failing ASSERT inside body returns from that lambda alone; labels are still
            // resolved and the program is still written out, so later expectations may fail as a
            // consequence.
            body();
            end[0] = bsx_stream(kTpm1).size();
            end[1] = bsx_stream(kTpm2).size();
            // Labels have to be final before the write-out, because the jump instructions carry
            // the resolved addresses as bytes.
            Quorvel_bsx_transpose_labels(start1, start2);
            Quorvel_bsx_write_out_tscp();
        }, run);
        // The copy must come before the erases below, which remove this part of the streams.
        if (data) {
            data->tpm1 = Bytes(s.tpm1.begin() + static_cast<long>(begin[0]), s.tpm1.begin() + static_cast<long>(end[0]));
            data->tpm2 = Bytes(s.tpm2.begin() + static_cast<long>(begin[1]), s.tpm2.begin() + static_cast<long>(end[1]));
        }
        // After this, index 0 is the first control-program byte. With start1 = 0 a label's address
        // therefore equals its index in the returned bytes, which is how the expected jump targets
        // are counted.
        s.tpm1.erase(s.tpm1.begin(), s.tpm1.begin() + static_cast<long>(end[0]));
        s.tpm2.erase(s.tpm2.begin(), s.tpm2.begin() + static_cast<long>(end[1]));
        return s;
    }
};

// Address loads for empty DVM and EVM sections: one opcode each, then four zero groups. A loop's
// label is the 80 in front of them, so the jump back runs them again on each pass.
const char* const kAddressLoads = "FA 80 80 80 80 FE 80 80 80 80";

TEST_F(ControlProgramTest, RepeatLoadsItsCounterAndJumpsBackToItsLabel)
{
    // REPEAT 4 around a call; the DVM and EVM addresses are the sizes of the sections so far. The
    // label lands at start + 3: 0x40001 in TPM1 (bank 1), 3 in TPM2.
    const Streams s = program([] {
        // Three bytes here and one in the EVM section make the loads read FA 86 and FE 82 instead
        // of zero addresses.
        bsx_section(kSectionDvm).write("\x01\x02\x03", 3);
        bsx_section(kSectionEvm).put(0x01);
        ASSERT_EQ(Quorvel_bsxc_begin_repeat(3, 1), 0);
        Quorvel_bsxc_call_subr(0x100, 0x200);
        Quorvel_bsxc_end_loop();
    }, 0x3FFFE, 0);
    // The count operand is the repetitions less one: 3 gives 86 80. Opcode plus two groups fill
    // offsets 0 to 2, which puts the label at offset 3.
    const std::string head = "D4 86 80 80 FA 86 80 80 80 FE 82 80 80 80 ";
    if (kQV5820) {
        EXPECT_EQ(hex(s.tpm1), hexText(head + "EE 80 88 80 E4 82 80 80"));
        EXPECT_EQ(hex(s.tpm2), hexText(head + "EE 80 90 80 E4 86 80 80"));
    } else {
        // The bank instruction comes before each call and jump. Start 0x3FFFE moves the loop label
        // into bank 1 (DE 82 82, low bits 1), yet the call to 0x100 stays in bank 0, since start1
        // is not added to block addresses.
        EXPECT_EQ(hex(s.tpm1), hexText(head + "DE 80 80 EE 80 88 80 DE 82 82 E4 82 80 80"));
        EXPECT_EQ(hex(s.tpm2), hexText(head + "DE 80 80 EE 80 90 80 DE 80 80 E4 86 80 80"));
    }
    EXPECT_TRUE(Quorvel_bsx_findings().uses_loops);
    EXPECT_FALSE(Quorvel_bsx_findings().loop_ends_on_error);
}

TEST_F(ControlProgramTest, RepeatCountsAboveAFullCounterUseCounterThree)
{
    const Streams s = program([] {
        // 4095 fills two groups (FE FE). One more needs a third group, 4096 = 1 * 64 * 64, so the
        // next loop switches to the four-group load 80 80 82 80.
        ASSERT_EQ(Quorvel_bsxc_begin_repeat(4095, 1), 0); // REPEAT 4096: counter 2, 12 bits
        Quorvel_bsxc_end_loop();
        ASSERT_EQ(Quorvel_bsxc_begin_repeat(4096, 2), 0); // REPEAT 4097: counter 3, 24 bits
        Quorvel_bsxc_end_loop();
        ASSERT_EQ(Quorvel_bsxc_begin_repeat(16777215, 3), 0); // REPEAT 16777216
        Quorvel_bsxc_end_loop();
    });
    // The first loop takes 3 + 1 + 10 bytes plus a 7-byte end, 21 in all; the 5-byte counter load
    // then puts the second label at 26 (B4). Without the 3-byte bank instruction it is 18 + 5 = 23
    // (AE).
    const std::string bank = kQV5820 ? "" : "DE 80 80 ";
    // Labels at 3, then 26 and 49 (QV5820: 23 and 43, without the bank instructions).
    const std::string expected = std::string("D4 FE FE 80 ") + kAddressLoads + " " + bank + "E4 86 80 80 " +
                                 "F8 80 80 82 80 80 " + kAddressLoads + " " + bank +
                                 (kQV5820 ? "E6 AE 80 80 " : "E6 B4 80 80 ") + "F8 FE FE FE FE 80 " + kAddressLoads +
                                 " " + bank + (kQV5820 ? "E6 D6 80 80" : "E6 E2 80 80");
    EXPECT_EQ(hex(s.tpm1), hexText(expected));
}

// Open loops each hold their own counter. Counter 3 is the last choice for a short count and still
// gets its four-group load, so 9 is written as 92 80 80 80.
TEST_F(ControlProgramTest, NestedRepeatsTakeCountersTwoOneThreeThenFail)
{
    const Streams s = program([] {
        EXPECT_EQ(Quorvel_bsxc_begin_repeat(9, 1), 0);
        EXPECT_EQ(Quorvel_bsxc_begin_repeat(9, 2), 0);
        EXPECT_EQ(Quorvel_bsxc_begin_repeat(9, 3), 0);
        // The refused begin returns 100 and adds no bytes: the expected text below ends with the
        // third loop. Its second argument is the line number shown in the error message.
        EXPECT_EQ(Quorvel_bsxc_begin_repeat(9, 7), 100);
    });
    const std::string body = std::string(" 80 ") + kAddressLoads + " ";
    EXPECT_EQ(hex(s.tpm1), hexText("D4 92 80" + body + "D2 92 80" + body + "F8 92 80 80 80" + body));
    EXPECT_EQ(console(), " Error line 7 :  too many nested loops\n");
}

// A count above 4096 fits counter 3 alone, so a second one nested inside the first fails even
// though counter 1 is still free. The message differs from the one for too many nested loops.
TEST_F(ControlProgramTest, SecondLongRepeatHasNoCounter)
{
    program([] {
        EXPECT_EQ(Quorvel_bsxc_begin_repeat(5000, 4), 0);
        EXPECT_EQ(Quorvel_bsxc_begin_repeat(9, 5), 0); // short counts still find counter 2
        EXPECT_EQ(Quorvel_bsxc_begin_repeat(5000, 12), 100);
        // Two ends suffice for three begins, because the refused begin opened no level. If it had,
        // counter 3 would still be taken at the last begin.
        Quorvel_bsxc_end_loop();
        Quorvel_bsxc_end_loop();
        EXPECT_EQ(Quorvel_bsxc_begin_repeat(5000, 13), 0); // counter 3 is free again
    });
    EXPECT_EQ(console(), " Error line 12 :  no loop counter available for this value\n");
}

TEST_F(ControlProgramTest, LoopExitsByKind)
{
    // LOOP at address 0 with each exit kind; the exit label follows the loop end.
    struct Case {
        int exit;
        const char* qv58x2;
        const char* qv5820;
        bool onError;
    };
    // The exit jump targets the final 80. For kExitStopError that is 11 bytes of loop head, 7 for
    // the exit jump, 7 for the loop end and one for 8E, so 26 (B4). On QV5820 it is 11 + 4 + 4 + 1
    // = 20 (A8). Break kinds have no 8E, so their target is one lower. EA is the jump on error, EC
    // the jump if ok.
    const Case cases[] = {
        {kExitNone, "DE 80 80 E8 80 80 80", "E8 80 80 80", false},
        {kExitStopError, "DE 80 80 EA B4 80 80 DE 80 80 E8 80 80 80 8E 80", "EA A8 80 80 E8 80 80 80 8E 80", true},
        {kExitStopNoError, "92 A0 DE 80 80 EC BC 80 80 A0 DE 80 80 E8 80 80 80 8E A0 80 A0",
         "92 A0 EC B0 80 80 A0 E8 80 80 80 8E A0 80 A0", false},
        {kExitBreakError, "DE 80 80 EA B2 80 80 DE 80 80 E8 80 80 80 80", "EA A6 80 80 E8 80 80 80 80", true},
        {kExitBreakNoError, "92 A0 DE 80 80 EC BA 80 80 A0 DE 80 80 E8 80 80 80 A0 80 A0",
         "92 A0 EC AE 80 80 A0 E8 80 80 80 A0 80 A0", false},
    };
    for (const Case& c : cases) {
        // The findings are shared state, and the third case expects loop_ends_on_error to be false
        // right after a case that set it, so each case has to start afresh.
        Quorvel_bsx_reset();
        const Streams s = program([&c] {
            ASSERT_EQ(Quorvel_bsxc_begin_loop(), 0);
            Quorvel_bsxc_set_loop_exit(c.exit);
            Quorvel_bsxc_end_loop();
        });
        const std::string expected = std::string("80 ") + kAddressLoads + " " + (kQV5820 ? c.qv5820 : c.qv58x2);
        EXPECT_EQ(hex(s.tpm1), hexText(expected)) << "exit kind " << c.exit;
        EXPECT_EQ(Quorvel_bsx_findings().loop_ends_on_error, c.onError) << "exit kind " << c.exit;
        EXPECT_TRUE(Quorvel_bsx_findings().uses_loops);
    }
}

// LOOP has no counter load, so its label is the start address itself and not start + 3. 0x3FFFF is
// the last address of bank 0: all 18 low bits are set while the bank is still 0.
TEST_F(ControlProgramTest, JumpTargetsAtTheEndOfABank)
{
    // A LOOP whose label lies at 0x3FFFF: the loop end is 0xE8 FE FE FE (QV58x2 with bank 0 before it).
    const Streams s = program([] {
        Quorvel_bsxc_begin_loop();
        Quorvel_bsxc_end_loop();
    }, 0x3FFFF, 0x3FFFF);
    const std::string end = kQV5820 ? "E8 FE FE FE" : "DE 80 80 E8 FE FE FE";
    EXPECT_EQ(hex(s.tpm1), hexText(std::string("80 ") + kAddressLoads + " " + end));
}

TEST_F(ControlProgramTest, BlockCallsCarryTheBankOfTheirAddress)
{
    // A TPM1 address of 0 means there is no block. The second call adds nothing to either stream,
    // even though its TPM2 address is not zero.
    const Streams s = program([] { Quorvel_bsxc_call_subr(0x40010, 0x10); Quorvel_bsxc_call_subr(0, 0x99); });
    // The first call crosses banks between the streams: 0x40010 is bank 1 with low bits 0x10, and
    // TPM2's 0x10 is bank 0. QV5820 has no bank instruction, so both come out as the same four
    // bytes.
    EXPECT_EQ(hex(s.tpm1), kQV5820 ? "EE A0 80 80" : "DE 82 82 EE A0 80 80");
    EXPECT_EQ(hex(s.tpm2), kQV5820 ? "EE A0 80 80" : "DE 80 80 EE A0 80 80");
}

TEST_F(ControlProgramTest, VectorBlocksAreCalledInRunsOf4096)
{
    const std::string call = kQV5820 ? " EE 80 88 80" : " DE 80 80 EE 80 88 80";
    struct Case {
        std::uint32_t vectors;
        std::string bytes;
    };
    // The two-group run counter holds the vectors less one, at most 4095, so longer blocks are
    // split into full runs plus a rest. 8195 gives 4096 + 4096 + 3, and the last run loads 2 (84
    // 80). Each run repeats the call to the same address.
    const Case cases[] = {
        {1, "D0 80 80" + call},
        {4096, "D0 FE FE" + call},
        {4097, "D0 FE FE" + call + " D0 80 80" + call},
        {8192, "D0 FE FE" + call + " D0 FE FE" + call},
        {8195, "D0 FE FE" + call + " D0 FE FE" + call + " D0 84 80" + call},
    };
    for (const Case& c : cases) {
        Quorvel_bsx_reset();
        // The function takes the vector count less one, so 4096 vectors arrive as 4095 and still
        // need a single run.
        const Streams s = program([&c] { Quorvel_bsxc_init_vecloop(c.vectors - 1, 0x100, 0x100); });
        EXPECT_EQ(hex(s.tpm1), hexText(c.bytes)) << c.vectors << " vectors";
    }
}

TEST_F(ControlProgramTest, ConfigurationCallWithDeselectSubroutine)
{
    // TAPs 1 and 3: the deselect subroutine addresses A = 5 and is written once, where the data
    // streams end (after the 7-byte placeholder; QV5820 4 bytes), and called twice.
    Streams data;
    const Streams s = program([] {
        // The first address pair is 0, so there is no first-vector block to wait for and the
        // configuration block is called at once, with a deselect after it. The explicit call below
        // accounts for the second deselect call.
        Quorvel_bsxc_init_config(0, 0, 0x20, 0x30);
        Quorvel_bsxc_call_deselect();
    }, 0, 0, &data);
    EXPECT_EQ(hex(data.tpm1), "DC 8A 8A 80 81 81 80 C8");
    EXPECT_EQ(data.tpm2, data.tpm1);
    // Setting up the configuration also loads a wait count of 1, ahead of the calls.
    const std::string wait = "F0 82 80 80 80 ";
    if (kQV5820) {
        EXPECT_EQ(hex(s.tpm1), hexText(wait + "EE C0 80 80 EE 88 80 80 EE 88 80 80"));
        EXPECT_EQ(hex(s.tpm2), hexText(wait + "EE E0 80 80 EE 88 80 80 EE 88 80 80"));
    } else {
        EXPECT_EQ(hex(s.tpm1), hexText(wait + "DE 80 80 EE C0 80 80 DE 80 80 EE 8E 80 80 DE 80 80 EE 8E 80 80"));
        EXPECT_EQ(hex(s.tpm2), hexText(wait + "DE 80 80 EE E0 80 80 DE 80 80 EE 8E 80 80 DE 80 80 EE 8E 80 80"));
    }
}

TEST_F(ControlProgramTest, PendingConfigurationCallFollowsTheFirstVector)
{
    // Builds the expected bytes for calls in bank 0. It writes the lowest group and leaves the
    // upper two at zero, so it holds for addresses below 64.
    auto calls = [](std::initializer_list<int> addresses) {
        std::string s;
        for (int a : addresses)
            s += (kQV5820 ? " EE " : " DE 80 80 EE ") + hex(Bytes{bsx::group_byte(a, 0), 0x80, 0x80});
        return s;
    };
    // The shared deselect subroutine is the first thing in the data stream here, so it sits right
    // behind the placeholder.
    const int deselect = kQV5820 ? 4 : 7;
    // Not avoiding Pause: first-vector block, deselect, configuration block, deselect.
    Streams s = program([] {
        // A nonzero first pair is called immediately, but the configuration call to 0x20 is held
        // back until the first-vector function runs.
        Quorvel_bsxc_init_config(0x10, 0x10, 0x20, 0x20);
        Quorvel_bsxc_init_first_vec_non_mdrop_ttaps(0x30, 0x30);
    });
    EXPECT_EQ(hex(s.tpm1), hexText("F0 82 80 80 80" + calls({0x10, 0x30, deselect, 0x20, deselect})));

    // Avoiding Pause: no deselect at all; a further first vector calls only its block.
    Quorvel_bsx_reset();
    g_options.avoid_pause = true;
    s = program([] {
        Quorvel_bsxc_init_config(0x10, 0x10, 0x20, 0x20);
        Quorvel_bsxc_init_first_vec_non_mdrop_ttaps(0x30, 0x30);
        // The pending configuration call was used up by the call before, so 0x20 must not appear
        // again after 0x34. The zero pair that follows adds no call.
        Quorvel_bsxc_init_first_vec_non_mdrop_ttaps(0x34, 0x34);
        Quorvel_bsxc_init_first_vec_non_mdrop_ttaps(0, 0);
    });
    EXPECT_EQ(hex(s.tpm1), hexText("F0 82 80 80 80" + calls({0x10, 0x30, 0x20, 0x34})));

    // A multidrop TAP (no preload, -nP): the direct configuration call is followed by a deselect
    // too, since the direct TAPs' first vector scans begin from Run-Test/Idle and the bus's sync
    // points come after them. With a preload the first vector's deselect is left to the bus.
    Quorvel_bsx_reset();
    // Turned off again because the multidrop expectations below include deselect calls, which
    // avoiding Pause would suppress.
    g_options.avoid_pause = false;
    BsxRunState multidrop = defaultRun();
    // A bit mask: 4 is TAP 3, one of the two used TAPs, which leaves TAP 1 as the directly driven
    // one.
    multidrop.multidrop_taps = 4;
    s = program([] { Quorvel_bsxc_init_config(0, 0, 0x20, 0x20); }, 0, 0, nullptr, multidrop);
    EXPECT_EQ(hex(s.tpm1), hexText("F0 82 80 80 80" + calls({0x20, deselect})));
    Quorvel_bsx_reset();
    s = program([] {
        Quorvel_bsxc_init_config(0x10, 0x10, 0x20, 0x20);
        Quorvel_bsxc_init_first_vec_non_mdrop_ttaps(0x30, 0x30);
    }, 0, 0, nullptr, multidrop);
    EXPECT_EQ(hex(s.tpm1), hexText("F0 82 80 80 80" + calls({0x10, 0x30, deselect, 0x20})));
}

TEST_F(ControlProgramTest, SharedSubroutinesAreWrittenOnce)
{
    Streams data;
    const Streams s = program([] {
        Quorvel_bsxc_call_drive_init();
        Quorvel_bsxc_call_c2_block();
        Quorvel_bsxc_call_drive_init();
        Quorvel_bsxc_call_c2_block();
    }, 0, 0, &data);
    EXPECT_EQ(hex(data.tpm1), "80 80 80 80 80 9C C8 C2 80 C8");
    // The drive subroutine is six bytes plus its return C8, so the second subroutine starts 7
    // bytes later. The repeated calls must reuse these two addresses.
    const int drive = kQV5820 ? 4 : 7;
    const int c2 = drive + 7;
    std::string expected;
    for (int a : {drive, c2, drive, c2})
        expected += (kQV5820 ? " EE " : " DE 80 80 EE ") + hex(Bytes{bsx::group_byte(a, 0), 0x80, 0x80});
    EXPECT_EQ(hex(s.tpm1), hexText(expected));
}

TEST_F(ControlProgramTest, WaitLoadsOnlyChangedCounts)
{
    const Streams s = program([] {
        // The count alone decides whether a load is written: the next line asks for 1 in another
        // unit and adds nothing. 100 is 36 + 1 * 64, hence C8 82, and 16777215 fills all four
        // groups.
        Quorvel_bsxc_set_wait(0, kWaitMicroseconds); // 0 counts as 1
        Quorvel_bsxc_set_wait(1, kWaitTck);
        Quorvel_bsxc_set_wait(100, kWaitTck);
        Quorvel_bsxc_set_wait(16777215, kWaitTck);
    });
    EXPECT_EQ(hex(s.tpm1), "F0 82 80 80 80 F0 C8 82 80 80 F0 FE FE FE FE");
}

TEST_F(ControlProgramTest, VectorCountLoopJumpsBackToItsBegin)
{
    Streams data;
    program([] {
        // Padding TPM1 alone puts the two loop begins in different banks, so each stream has to
        // remember its own begin address.
        bsx_stream(kTpm1).put_repeated(0x00, 0x40010 - 7); // TPM1 begin at 0x40010 (QV5820: 0x4000D)
        EXPECT_EQ(Quorvel_bsxd_write_begin_vc_loop(), 0);
        Quorvel_bsxd_write_idle(1);
        // One byte was written since the first begin. Had this call moved the begin, the jump
        // would go to 0x40011 and read A2 instead of A0.
        EXPECT_EQ(Quorvel_bsxd_write_begin_vc_loop(), 0); // the first begin is kept
        Quorvel_bsxd_write_end_loop_vector();
    }, 0, 0, &data);
    // The loop end is the last thing body writes, so its jump, with the bank instruction where
    // there is one, is the tail of the data.
    const Bytes tail1(data.tpm1.end() - (kQV5820 ? 4 : 7), data.tpm1.end());
    const Bytes tail2(data.tpm2.end() - (kQV5820 ? 4 : 7), data.tpm2.end());
    EXPECT_EQ(hex(tail1), kQV5820 ? "E0 9A 80 80" : "DE 82 82 E0 A0 80 80");
    EXPECT_EQ(hex(tail2), kQV5820 ? "E0 88 80 80" : "DE 80 80 E0 8E 80 80");
}

TEST_F(ControlProgramTest, FlatModeRefusesControlOperations)
{
    BsxRunState flat = defaultRun();
    flat.flat = true;
    Streams data;
    program([] {
        Quorvel_bsxc_init_config(0x10, 0x10, 0x20, 0x20);
        Quorvel_bsxc_init_first_vec_non_mdrop_ttaps(0x10, 0x10);
        Quorvel_bsxc_call_subr(0x10, 0x10);
        Quorvel_bsxc_init_vecloop(3, 0x10, 0x10);
        Quorvel_bsxd_write_begin_vc_loop();
        Quorvel_bsxd_write_end_loop_vector();
        // This call is refused silently: it writes no bytes, and the expected console text has no
        // line for it. The last two messages there come from the helper's own label and write-out
        // calls.
        Quorvel_bsxc_call_deselect();
    }, 0, 0, &data, flat);
    EXPECT_EQ(Quorvel_bsx_control_record_count(), 0u);
    EXPECT_TRUE(data.tpm1.empty());
    EXPECT_EQ(console(), "DEBUG> unexpected Quorvel_bsxc_init_config() call\n"
                         "DEBUG> unexpected Quorvel_bsxc_init_first_vec_non_mdrop_ttaps() call\n"
                         "DEBUG> unexpected Quorvel_bsxc_call_subr() call\n"
                         "DEBUG> unexpected Quorvel_bsxc_init_vecloop() call\n"
                         "DEBUG> unexpected Quorvel_bsxd_write_begin_vc_loop() call\n"
                         "DEBUG> unexpected Quorvel_bsxd_write_end_loop_vector() call\n"
                         "DEBUG> unexpected Quorvel_bsx_transpose_labels() call\n"
                         "DEBUG> unexpected Quorvel_bsx_write_out_tscp() call\n");
}

TEST_F(ControlProgramTest, FlatModeWritesDriveAndC2GroupsInPlace)
{
    BsxRunState flat = defaultRun();
    flat.flat = true;
    Streams data;
    program([] {
        Quorvel_bsxc_call_drive_init();
        Quorvel_bsxc_call_c2_block();
        Quorvel_bsxc_call_drive_init();
    }, 0, 0, &data, flat);
    // The groups are repeated in full for each call and lack the C8 return, since there is no
    // control program to call them from.
    EXPECT_EQ(hex(data.tpm1), "80 80 80 80 80 9C C2 80 80 80 80 80 80 9C");
    EXPECT_EQ(hex(data.tpm2), hex(data.tpm1));
}

} // namespace
