// The GEN reader: messages and statuses of bad files, the model it builds, and the family's
// frequency range.
#include "readertest.h"

#include "quorvel/designmodel.h"
#include "quorvel/options.h"

using namespace quorvel;

namespace qvtest {
namespace {

// A valid file in pieces, with the lines each piece takes.
const std::string H = "SYNTAX_VERSION 1.0\nDESIGN D\n";             // 1-2
// One line that defines a single serial channel. The number of channel definitions also sets how
// many channel sections the reader waits for, so adding a second definition to a file makes a
// second section necessary.
const std::string C = "CHANNEL_DEF SERIAL TAP1 FREQ 1000 END_DEF\n"; // 3
// NOTRST marks U1 as having no TRST pin. Cases about the TRST test therefore write their own
// section with "U1 TRST" in place of this piece.
const std::string S = "SERIAL_CHANNEL TAP1\nU1 NOTRST\n";          // 4-5
// The capture value has two bits because IR_LENGTH is 2, and the opcodes in the pieces below have
// two bits for the same reason. Cases 102 and 175 break these two rules one at a time.
const std::string IR = "IR_LENGTH 2 IR_CAPTURE (01)\n";             // 6
// EXTEST and SAMPLE/PRELOAD both name BSREG and so must agree on its length, 4. Changing one alone
// gives the "illegal data register length" of case "167 conflict".
const std::string EX = "EXTEST 00 BSREG 4 (0000)\n";                // 7
const std::string SP = "SAMPLE/PRELOAD 01 BSREG 4 (0000)\n";        // 8
const std::string BY = "BYPASS 11 BPREG 1 (0)\n";                   // 9
const std::string E = ";\nEND_CHANNEL\n";

// A valid device with further instruction lines from line 10 on.
std::string device(const std::string& extra)
{
    return H + C + S + IR + EX + SP + BY + extra + E;
}

// Builds the whole expected line. Most texts passed in begin with a blank of their own, which
// gives two blanks after the colon; the "expected keyword" texts have none, so the blank must be
// kept as the reader prints it.
std::string err(int line, const std::string& text)
{
    return " Error line " + std::to_string(line) + " : " + text + "\n";
}

// Leaves out kWarningNote, because the note comes once ahead of the first warning and not with
// each one. Case 86 shows it: one note followed by two warning lines.
std::string warn(int line, const std::string& text)
{
    return " Warning line " + std::to_string(line) + " : " + text + "\n";
}

// The leading line end is part of the message. The line appears once the file is open, so a file
// that cannot be opened gives its error without it.
std::string progress(const std::string& path)
{
    return "\n Reading GEN file : \"" + path + "\"\n";
}

class GenReaderTest : public ReaderTest {};

// Each row is a complete file read on its own. Errors end with status 100, while files that only
// cause warnings end with 0, and both must give exactly the listed text, so an additional or
// repeated message also fails the row.
TEST_F(GenReaderTest, BadFilesGiveTheirStatusAndExactMessages)
{
    const std::string note = kWarningNote;
    struct Case {
        // Only a label for the failure output; the test does not compare it with anything.
        const char* what;
        std::string text;
        int status;
        // One file can give several messages. In case 109 PRIV gives BSREG 5 bits instead of 4 and
        // PRIV2 gives BPREG 2 instead of 1, while PRIV3 agrees, so two errors follow. Both name
        // the line of the ";", unlike RUNBIST, whose wrong length is refused on its own line.
        std::string messages;
    } cases[] = {
        // header
        {"101", H + "DESIGN E\n", 100, err(3, " already defined")},
        {"213", "SYNTAX_VERSION 2.0\n", 100, err(1, " file has wrong syntax version")},
        {"146", "DESIGN D\n" + C, 100, err(2, "expected keyword SYNTAX_VERSION")},
        {"132", "SYNTAX_VERSION 1.0\nREVISION 1\n" + C, 100, err(3, "expected keyword DESIGN")},
        // channel definitions and sections
        {"182", H + "CHANNEL_DEF PARALLEL TAP1\n", 100, err(3, " not supported")},
        {"129", H + "CHANNEL_DEF BOTH TAP1\n", 100, err(3, " SERIAL or PARALLEL keyword expected")},
        {"156", H + "CHANNEL_DEF SERIAL CHAN1 FREQ 1000 END_DEF\n", 100, err(3, " TAP<n> expected")},
        {"166 TAP0", H + "CHANNEL_DEF SERIAL TAP0 FREQ 1000 END_DEF\n", 100, err(3, " illegal board channel number")},
        {"166 TAP201", H + "CHANNEL_DEF SERIAL TAP201 FREQ 1000 END_DEF\n", 100, err(3, " illegal board channel number")},
        {"105", H + C + C, 100, err(4, " channel already in use")},
        {"136", H + "CHANNEL_DEF SERIAL TAP1 FREQ 1000\nEND\n", 100, err(4, "expected keyword END_DEF")},
        {"180", H + S, 100, err(3, " no channel definitions found")},
        {"144", H + C + "TAP1\n", 100, err(4, "expected keyword SERIAL")},
        {"172", H + C + "SERIAL_CHANNEL TAP2\n", 100, err(4, " illegal channel number")},
        {"172 twice", H + C + "CHANNEL_DEF SERIAL TAP2 FREQ 1000 END_DEF\n" + "SERIAL_CHANNEL TAP1\nEND_CHANNEL\n" + S, 100,
         err(7, " illegal channel number")},
        {"158", H + C + "SERIAL_CHANNEL TAP1\nU1 TRISTATE\n", 100, err(5, " TRST pin definition expected")},
        // instruction register
        {"143", H + C + S + "IR_LEN 2\n", 100, err(6, "expected keyword IR_LENGTH")},
        {"169", H + C + S + "IR_LENGTH 1 IR_CAPTURE (1)\n", 100, err(6, " illegal instruction register length")},
        {"244 IR", H + C + S + "IR_LENGTH 65001 IR_CAPTURE ()\n", 100, err(6, " register too long")},
        {"142", H + C + S + "IR_LENGTH 2 CAPTURE (01)\n", 100, err(6, "expected keyword IR_CAPTURE")},
        {"102", H + C + S + "IR_LENGTH 3 IR_CAPTURE (01)\n", 100, err(6, " IR-capture data incorrect length")},
        // instructions
        {"155", H + C + S + IR + EX + SP + BY + "END_CHANNEL\n", 100, err(10, " semicolon expected")},
        {"173 bracket", H + C + S + IR + "EXTEST (0 BSREG 4 (0000)\n", 100, err(7, " illegal vector value")},
        {"173 value", H + C + S + IR + "EXTEST 0Z BSREG 4 (0000)\n", 100, err(7, " illegal vector value")},
        {"173 user", device("PRIV 1h BSREG 4 (0000)\n"), 100, err(10, " illegal vector value")},
        {"175", H + C + S + IR + "EXTEST 000 BSREG 4 (0000)\n", 100, err(7, " instruction code is incorrect length")},
        {"167 zero", H + C + S + IR + "EXTEST 00 BSREG 0 ()\n", 100, err(7, " illegal data register length")},
        {"167 conflict", H + C + S + IR + EX + "SAMPLE/PRELOAD 01 BSREG 5 (00000)\n", 100,
         err(8, " illegal data register length")},
        {"167 runbist", device("RUNBIST 10 BSREG 5 (00000)\n"), 100, err(10, " illegal data register length")},
        {"171", H + C + S + IR + "EXTEST 00 BPREG 4 (0000)\n", 100, err(7, " illegal register selection")},
        {"163", device("IDCODE 10 IDREG 32 ()\n"), 100, err(10, " idcode incorrect length")},
        {"161", H + C + S + IR + SP + BY + E, 100, err(9, " mandatory EXTEST instruction not defined")},
        {"185", H + C + S + IR + EX + BY + E, 100, err(9, " mandatory SAMPLE/PRELOAD instruction not defined")},
        {"109", device("PRIV 10 BSREG 5 (00000)\nPRIV2 10 BPREG 2 (00)\nPRIV3 10 BSREG 4 (0000)\n"), 100,
         err(13, " conflicting register lengths for this device") +
             err(13, " conflicting register lengths for this device")},
        {"244 EXTEST", H + C + S + IR + "EXTEST 00 BSREG 70000 (0)\n", 100, err(7, " register too long")},
        {"110", H + C + S + IR + "EXTEST 00 BSREG 4 (00000)\n", 100,
         err(7, " closing bracket expected") + err(7, " max data length exceeded before closing bracket found")},
        // warnings
        {"58", "SYNTAX_VERSION 1.0\nDESIGN " + std::string(33, 'd') + "\n" + C + S + IR + EX + SP + BY + E, 0,
         note + warn(2, " design name truncated")},
        {"68", H + "REVISION " + std::string(40, 'r') + "\n" + C + "SERIAL_CHANNEL TAP1\nU1 NOTRST\n" + IR + EX + SP + BY + E,
         0, note + warn(3, " revision nbr truncated")},
        {"51", device("EXTEST 00 BSREG 4 (1111)\n"), 0, note + warn(10, " already defined")},
        {"52", H + C + S + IR + "EXTEST 00 BSREG 4 (00)\n" + SP + BY + E, 0,
         note + warn(7, " background data incorrect length (ignored)")},
        {"52 user", device("PRIV 10 BSREG 4 (01)\n"), 0, note + warn(10, " background data incorrect length (ignored)")},
        {"54", H + C + S + IR + EX + SP + E, 0, note + warn(9, " mandatory BYPASS instruction not defined")},
        {"55", H + "CHANNEL_DEF SERIAL TAP1 FREQ 0 END_DEF\n" + S + IR + EX + SP + BY + E, 0,
         note + warn(3, " channel freq is zero (default will be used)")},
        {"60", H + "CHANNEL_DEF SERIAL TAP1 FREQ 50000 END_DEF\n" + S + IR + EX + SP + BY + E, 0,
         note + warn(3, " frequency value too high (maximum will be used)")},
        {"61", H + "CHANNEL_DEF SERIAL TAP1 FREQ -5 END_DEF\n" + S + IR + EX + SP + BY + E, 0,
         note + warn(3, " frequency value too low (minimum will be used)")},
        {"62", device("IDCODE 10 IDREG 16 (0000000000000000)\n"), 0, note + warn(10, " non-standard idcode register length")},
        {"84", H + C + S + IR + EX + SP + "BYPASS 11 BPREG 2 (00)\n" + E, 0,
         note + warn(9, " non-standard bypass register length")},
        {"86", H + C + "SERIAL_CHANNEL TAP1\nU1 TRST\n" + IR + EX + SP + "BYPASS 11 BPREG 3 (000)\n" + E, 0,
         note + warn(9, " non-standard bypass register length") +
             warn(9, " TRST test not possible when BPREG length > IREG length")},
        {"too long", device("PRIV 10 OTHER 70000 (0 1\n0)\n"), 0,
         " Warning line 10 : register too long, instruction will be skipped\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reading a file can change the options: the text of case 86 switches the TRST test off.
        // The reset keeps one row from affecting the next.
        reset_compiler_options();
        const Captured r = readGenText(c.text);
        EXPECT_EQ(r.status, c.status);
        // readGenText puts the text into case.gen in the test's folder, so that path appears in
        // the progress line ahead of the row's own messages.
        const std::string expected = progress(dir_ + "/case.gen") + c.messages;
        EXPECT_EQ(r.console, expected);
        // The log must carry the same text as the console while information output is on. The test
        // of the -v option below covers the setting where the two differ.
        EXPECT_EQ(r.log, expected);
    }
}

// Separates three failures by status: 4 when the file cannot be opened, 5 when it opens but
// reading fails, and 9 when the text ends too early.
TEST_F(GenReaderTest, FileLevelFailures)
{
    Captured r = readGen(dir_ + "/none.gen");
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.console, " Error opening file \"" + dir_ + "/none.gen\"\n");
    EXPECT_EQ(r.log, r.console);

    // A folder opens but cannot be read.
    r = readGen(dir_);
    EXPECT_EQ(r.status, 5);
    // The progress line is present here, in contrast to the missing file above, because opening
    // succeeded and only the reading failed.
    EXPECT_EQ(r.console, progress(dir_) + " Error reading file \"" + dir_ + "\"\n");

    // Unlike the errors in the text of a file, this message names the file and no line number.
    const std::string eof = " Error : unexpected end of file \"" + dir_ + "/case.gen\"\n";
    struct Case {
        const char* what;
        // The place of the cut decides the result. Once the ";" of the last section's device is
        // read, END_CHANNEL may be missing, but the same cut with a second defined channel still
        // to come is an early end. Text behind the last section is not examined, so even stray
        // brackets there leave the status at 0.
        std::string text;
        int status;
    } cases[] = {
        {"inside the header", "SYNTAX_VERSION", 9},
        {"inside a channel definition", H + "CHANNEL_DEF SERIAL TAP1 FREQ", 9},
        {"inside the first of two sections",
         H + C + "CHANNEL_DEF SERIAL TAP2 FREQ 1000 END_DEF\n" + S + IR + EX + SP + BY + ";\n", 9},
        {"before the last section", H + C + "CHANNEL_DEF SERIAL TAP2 FREQ 1000 END_DEF\n" + S + IR + EX + SP + BY + E, 9},
        {"inside the last device", H + C + S + IR + EX, 9},
        {"after the last device's ;", H + C + S + IR + EX + SP + BY + ";\n", 0},
        {"after the last device's ; without a line end", H + C + S + IR + EX + SP + BY + ";", 0},
        {"text after the last section", H + C + S + IR + EX + SP + BY + E + "garbage ( ;;\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r = readGenText(c.text);
        EXPECT_EQ(r.status, c.status);
        // None of these files reaches a warning, so the console holds the progress line and, for a
        // status other than 0, the end-of-file message.
        EXPECT_EQ(r.console, progress(dir_ + "/case.gen") + (c.status ? eof : ""));
    }
    // A last section cut after a device still has its totals.
    r = readGenText(H + C + S + IR + EX + SP + BY + ";\n");
    // Status 0 alone would not show that the channel was finished. The totals below must be there
    // although END_CHANNEL never came: 2 from the device's IR_LENGTH and 1 from its BYPASS
    // register, as it has no IDCODE.
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(board_tap(1)->device_count, 1);
    EXPECT_EQ(board_tap(1)->total_ir_length, 2);
    EXPECT_EQ(board_tap(1)->identification_length, 1);
}

// The forms of a GEN file on which the compilers' GEN reader and the design-data GEN reader (gemvask)
// differ, each as its own grammar has it (compiler/readers/README.md lists them): the same table is
// in gemvask's tests with that reader's verdicts. The suite's GEN/VDF writer writes none of them.
TEST_F(GenReaderTest, FormsTheGenReadersTakeDifferently)
{
    // Only the device name, the IR_LENGTH form, the EXTEST opcode and the TRST pin name vary. The
    // rest of the text is fixed, so a different verdict comes from the piece that a row changes.
    const auto gen = [](const std::string& device, const std::string& ir, const std::string& extest, const std::string& trst) {
        return "SYNTAX_VERSION 1.3\nDESIGN board\nREVISION A\nCHANNEL_DEF SERIAL\n TAP1 = P1\n TCK1 = P2;\n TMS1 = P3;\n"
               " TDO1 = P4;\n TDI1 = P5;\n " + trst + " = P6;\n FREQ1 = 1000\nEND_DEF\nSERIAL_CHANNEL TAP1\n" + device +
               " NOTRST\n " + ir + " IR_CAPTURE (01)\n EXTEST " + extest +
               " BSREG 4 (0000)\n SAMPLE/PRELOAD 01 BSREG 4 (0000)\n BYPASS 11 BPREG 1 (0)\n;\nEND_CHANNEL\n";
    };
    const struct {
        const char* what;
        std::string text;
        int status;
        // Null stands for a refused file and makes the loop leave out the model checks.
        const char* name; // the device's name in the model
    } cases[] = {
        {"the writer's form", gen("U1", "IR_LENGTH = 2", "00", "TRST1"), 0, "U1"},
        {"a quoted device name, kept with its quotes", gen("\"U1\"", "IR_LENGTH 2", "00", "TRST1"), 0, "\"U1\""},
        {"an opcode in parentheses, refused", gen("U1", "IR_LENGTH 2", "(00)", "TRST1"), 100, nullptr},
        {"IR_LENGTH=2 as one word", gen("U1", "IR_LENGTH=2", "00", "TRST1"), 0, "U1"},
        {"a lower-case trst1", gen("U1", "IR_LENGTH 2", "00", "trst1"), 0, "U1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_compiler_options();
        const Captured r = readGenText(c.text);
        // The messages are not compared in this test, so the console text is added to the failure
        // output to show why a file was refused.
        EXPECT_EQ(r.status, c.status) << r.console;
        if (c.name) {
            // Must stop the test on failure, since the next lines index the first device. The size
            // of 1 on each pass also shows that a new read replaces the devices of the file before
            // it.
            ASSERT_EQ(board_tap(1)->devices.size(), 1u);
            EXPECT_EQ(board_tap(1)->devices[0].name, c.name);
            EXPECT_EQ(board_tap(1)->devices[0].ir_length, 2);
        }
    }
}

// Reads a complete board and follows its data into the model: the design, the channels, the
// devices, and the instructions the reader fills in itself.
TEST_F(GenReaderTest, BoardModel)
{
    const Captured r = readGen(fixture("board.gen"));
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.console, progress(fixture("board.gen")) + kWarningNote +
                             warn(26, " mandatory BYPASS instruction not defined"));

    const DesignModel& m = design_model();
    EXPECT_EQ(m.design_name, "Board_A");
    EXPECT_EQ(m.revision, "3");
    // This is the highest defined channel number, not a count. TAP2 is undefined although TAP3
    // exists, so code that walks the channels has to check the defined flag.
    EXPECT_EQ(highest_board_tap(), 3);
    EXPECT_FALSE(board_tap(2)->defined);
    // Channel numbers run from 1 to 200, the same limits that make the reader refuse TAP0 and
    // TAP201. Outside them the lookup gives null, while an undefined number inside them gives an
    // entry with defined set to false.
    EXPECT_EQ(board_tap(0), nullptr);
    EXPECT_EQ(board_tap(201), nullptr);

    const BoardTap& t1 = *board_tap(1);
    EXPECT_TRUE(t1.defined && t1.configured);
    // Reading the GEN file defines and configures a channel but does not mark it as used.
    EXPECT_FALSE(t1.used);
    EXPECT_EQ(t1.frequency, 10000);
    EXPECT_EQ(t1.device_count, 2);
    // The sum of both instruction registers in the chain: 4 bits for U1 and 3 for U2.
    EXPECT_EQ(t1.total_ir_length, 7);
    EXPECT_EQ(t1.identification_length, 33); // IDREG 32 of U1 + BYPASS 1 of U2
    // Counts devices with more than one IDCODE value. U1 has exactly one and U2 has none, so the
    // result is 0.
    EXPECT_EQ(t1.multi_idcode_devices, 0);
    const BoardTap& t3 = *board_tap(3);
    EXPECT_EQ(t3.frequency, 5000);
    EXPECT_EQ(t3.device_count, 1);
    EXPECT_EQ(t3.identification_length, 1);

    const ScanDevice& u1 = t1.devices[0];
    EXPECT_EQ(u1.name, "U1");
    EXPECT_TRUE(u1.trst);
    EXPECT_EQ(u1.ir_length, 4);
    EXPECT_EQ(u1.ir_capture, "0101");
    EXPECT_EQ(u1.idcode_value_count, 1);
    // The lower-case name finds the slot, so this lookup ignores case. The lookup of user
    // instructions further down does not: "USERCODE" is found and "usercode" is not.
    const InstructionEntry* id = find_instruction_slot(u1, "idcode");
    ASSERT_NE(id, nullptr);
    // A filled slot carries its own number as index and an empty one carries -1, as the CLAMP slot
    // of this device shows.
    EXPECT_EQ(id->index, kSlotIdcode);
    EXPECT_EQ(id->opcode, "0010");
    EXPECT_EQ(id->register_name, "IDREG");
    EXPECT_EQ(id->register_length, 32);
    EXPECT_EQ(id->default_data, "00010100000000000001000001110111"); // joined over two lines
    EXPECT_FALSE(u1.has(kSlotClamp));
    EXPECT_EQ(u1.slot(kSlotClamp).index, -1);
    const UserInstruction* user = find_user_instruction(u1, "USERCODE");
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->opcode, "0011");
    EXPECT_EQ(user->register_length, 32);
    // One "X" for each of the 32 register bits, so the data of a user instruction can hold bits
    // without a fixed value.
    EXPECT_EQ(user->default_data, std::string(32, 'X'));
    EXPECT_EQ(find_user_instruction(u1, "usercode"), nullptr);

    // U2: an empty IR_CAPTURE gives "X"s then "01"; BYPASS is made from HIGHZ.
    const ScanDevice& u2 = t1.devices[1];
    EXPECT_FALSE(u2.trst);
    // The fill-in depends on the register length: the last two bits are "01" and the bits before
    // them are "X". Three bits give "X01", and the four-bit device in the next test gives "XX01".
    EXPECT_EQ(u2.ir_capture, "X01");
    EXPECT_EQ(u2.idcode_value_count, 0);
    const InstructionEntry& bypass = u2.slot(kSlotBypass);
    EXPECT_EQ(bypass.index, kSlotBypass);
    EXPECT_EQ(bypass.name, "BYPASS");
    // The opcode made for BYPASS is all ones over the full instruction register, three bits here.
    EXPECT_EQ(bypass.opcode, "111");
    EXPECT_EQ(bypass.register_name, "BPREG");
    EXPECT_EQ(bypass.register_length, 1);
    EXPECT_EQ(bypass.default_data, "1");
    // The result is the position in the chain counted from 0, with -1 for a name that is not
    // found. Upper and lower case are different names.
    EXPECT_EQ(find_device_index(t1, "U2"), 1);
    EXPECT_EQ(find_device_index(t1, "u2"), -1);
    EXPECT_TRUE(g_options.trst_test_possible);
    EXPECT_FALSE(g_options.multiple_idcodes);
}

// Covers what the reader works out once a device is complete: the count of IDCODE values, a
// missing BYPASS, normalised names and bits, and the TRST test flag.
TEST_F(GenReaderTest, CompletionOfDevices)
{
    const std::string zeros(32, '0');
    const std::string one = std::string(31, '0') + "1";
    // Two IDCODE values: one device with several values on the TAP, and the design-wide flag.
    Captured r = readGenText(device("IDCODE 10 IDREG 32 (" + zeros + ")\nIDCODE 10 IDREG 32 (" + one +
                                    ")\nIDCODE 10 IDREG 32 (" + zeros + ")\nidcode 01 IDREG 32 (" + one + ")\n"));
    ASSERT_EQ(r.status, 0) << r.console;
    const ScanDevice& d = board_tap(1)->devices[0];
    // Counts different values, not lines. The four lines carry zeros, one, zeros, one, which makes
    // two values, and the lower-case idcode line takes part as well.
    EXPECT_EQ(d.idcode_value_count, 2);
    // Three of the four IDCODE lines are kept as user instructions, the repeated values included.
    EXPECT_EQ(d.user_instructions.size(), 3u);
    // The device counts once however many values it has.
    EXPECT_EQ(board_tap(1)->multi_idcode_devices, 1);
    EXPECT_TRUE(g_options.multiple_idcodes);

    // BYPASS made from CLAMP, or length 1 and "0" without HIGHZ and CLAMP; the line of HIGHZ wins.
    reset_compiler_options();
    r = readGenText(H + C + S + "IR_LENGTH 4 IR_CAPTURE ()\nEXTEST 0000 BSREG 4 (0000)\n"
                                "SAMPLE/PRELOAD 0001 BSREG 4 (0000)\nCLAMP 0010 BPREG 1 (1)\n" + E);
    ASSERT_EQ(r.status, 0);
    const ScanDevice& c = board_tap(1)->devices[0];
    EXPECT_EQ(c.ir_capture, "XX01");
    EXPECT_EQ(c.slot(kSlotBypass).opcode, "1111");
    // The "1" is the data of the CLAMP line. Without HIGHZ and CLAMP the file read next gets "0"
    // instead.
    EXPECT_EQ(c.slot(kSlotBypass).default_data, "1");
    r = readGenText(H + C + S + IR + EX + SP + E);
    ASSERT_EQ(r.status, 0);
    // Looks the device up again instead of using c, because the read in between has replaced the
    // model that c refers to.
    EXPECT_EQ(board_tap(1)->devices[0].slot(kSlotBypass).default_data, "0");

    // Register names in any case; opcodes with H and L; a too-long register keeps no data.
    r = readGenText(H + C + S + IR + "EXTEST LL bsreg 4 (hhll)\n" + SP + BY + "RUNBIST HL Bsreg 4 ()\n" +
                    "PRIV 10 OTHER 70000 (0)\n" + E);
    ASSERT_EQ(r.status, 0) << r.console;
    const ScanDevice& x = board_tap(1)->devices[0];
    EXPECT_EQ(x.slot(kSlotExtest).register_name, "BSREG");
    // L is stored as 0 and H as 1, in opcodes as well as in data: "LL" becomes "00", and "hhll"
    // becomes "1100" in the next check.
    EXPECT_EQ(x.slot(kSlotExtest).opcode, "00");
    EXPECT_EQ(x.slot(kSlotExtest).default_data, "1100");
    EXPECT_EQ(x.slot(kSlotRunbist).opcode, "10");
    EXPECT_EQ(x.slot(kSlotRunbist).default_data, "0000"); // "()" is of the wrong length: zeros
    // The instruction stays in the list although its register is too long. Users of the list must
    // therefore test default_data for a value before reading it.
    ASSERT_EQ(x.user_instructions.size(), 1u);
    EXPECT_FALSE(x.user_instructions[0].default_data.has_value());

    // A BYPASS longer than the IR of a TRST device switches the TRST test off.
    reset_compiler_options();
    // Two conditions meet here: U1 has a TRST pin, and its BYPASS register of 3 bits is longer
    // than its instruction register of 2.
    r = readGenText(H + C + "SERIAL_CHANNEL TAP1\nU1 TRST\n" + IR + EX + SP + "BYPASS 11 BPREG 3 (000)\n" + E);
    ASSERT_EQ(r.status, 0);
    EXPECT_FALSE(g_options.trst_test_possible);
}

// A frequency outside the family's range does not fail the file. It is moved to the nearest limit
// with a warning, and 0 selects the maximum.
TEST_F(GenReaderTest, ChannelFrequenciesOfTheFamily)
{
    struct Case {
        const char* freq;
        int stored;
        int warning; // 0: none
    };
    // The range here is 100 to 25000, so 50 is raised to 100. Zero lies below the minimum too but
    // is treated separately: it becomes 25000 and gets its own warning.
    const std::vector<Case> qv5820 = {
        {"50000", 25000, 60}, {"25000", 25000, 0}, {"50", 100, 61}, {"1", 100, 61}, {"100", 100, 0},
        {"0", 25000, 55},     {"-5", 100, 61},
    };
    // The range here is 1 to 40000, so 50 and 1 are stored unchanged and without a warning, and
    // only the negative value is raised.
    const std::vector<Case> qv58x2 = {
        {"50000", 40000, 60}, {"40000", 40000, 0}, {"50", 50, 0}, {"1", 1, 0}, {"0", 40000, 55}, {"-5", 1, 61},
    };
    const std::vector<Case>& cases = compiler_family() == Family::QV5820 ? qv5820 : qv58x2;
    // Relies on the first row of either table being a value above the maximum, since only then is
    // its stored value the limit itself. Keep that row first.
    EXPECT_EQ(frequency_maximum(), cases[0].stored);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freq);
        const Captured r =
            readGenText(H + "CHANNEL_DEF SERIAL TAP1 FREQ " + c.freq + " END_DEF\n" + S + IR + EX + SP + BY + E);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(board_tap(1)->frequency, c.stored);
        // A row without a warning also ends up with the last text here. That does no harm, because
        // the comparison below adds a text only when the warning number is not 0.
        const std::string text = c.warning == 60   ? " frequency value too high (maximum will be used)"
                                 : c.warning == 61 ? " frequency value too low (minimum will be used)"
                                                   : " channel freq is zero (default will be used)";
        EXPECT_EQ(r.console, progress(dir_ + "/case.gen") + (c.warning ? kWarningNote + warn(3, text) : ""));
    }
}

TEST_F(GenReaderTest, WarningsWithoutConsoleStillReachTheLog)
{
    g_options.show_information = false; // -v
    const Captured r = readGenText(H + C + S + IR + EX + SP + E);
    ASSERT_EQ(r.status, 0);
    // With information off the console loses the progress line and the note along with the
    // warning. The log still gets all three.
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(r.log, progress(dir_ + "/case.gen") + kWarningNote + warn(9, " mandatory BYPASS instruction not defined"));
}

} // namespace
} // namespace qvtest

namespace qvtest {
namespace {

// Truncated and damaged GEN files end with a status, never a crash (AddressSanitizer runs these).
TEST_F(GenReaderTest, DamagedBoardFilesEndCleanly)
{
    std::string text;
    {
        // Binary mode keeps the bytes as they are in the file, so the cuts and replacements below
        // work on the real content.
        std::FILE* f = std::fopen(fixture("board.gen").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buffer[4096];
        std::size_t n = 0;
        // The count is passed to append because the last piece is usually shorter than the buffer
        // and the buffer has no terminating zero.
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    // Starts with an empty file and lengthens it by 5 bytes each time, so cuts fall within words
    // as well as between them.
    for (std::size_t cut = 0; cut < text.size(); cut += 5) {
        const Captured r = readGenText(text.substr(0, cut));
        // Three results are allowed. A cut can come after the last device's ";" and give 0, be an
        // early end and give 9, or shorten a word into something the reader refuses with 100.
        EXPECT_TRUE(r.status == 0 || r.status == 9 || r.status == 100) << cut << ": " << r.status;
    }
    // Bytes replaced one at a time by characters that the format gives a meaning.
    const char replacements[] = {'(', ')', ';', '!', '=', ' ', '\n', 'X', '9'};
    for (std::size_t at = 0; at < text.size(); at += 3) {
        // A fresh copy each time, so that each file differs from the good one in at most one byte.
        std::string damaged = text;
        damaged[at] = replacements[at % sizeof replacements];
        const Captured r = readGenText(damaged);
        EXPECT_TRUE(r.status == 0 || r.status == 9 || r.status == 100) << at << ": " << r.status;
    }
}

} // namespace
} // namespace qvtest
