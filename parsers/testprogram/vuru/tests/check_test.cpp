// Semantic check: the driver, board checks, shared checks, component checks and the value rules.
#include "vurucheck.h"
#include "vurutest.h"

#include <algorithm>

using namespace vurutest;

namespace {

// The match is on the whole message, not a part of it, so an expected text has to be spelled
// exactly as the check sends it.
bool contains(const std::vector<std::string> &texts, const std::string &text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Parses a text and runs the check; the tree is destroyed afterwards.
struct Checked {
    // Built with verbosity 4, so progress texts arrive too; errors and warnings are filtered out
    // by kind below.
    Context context{4};
    uint32_t result = 0;
    std::vector<std::string> errors, warnings;

    // Writes the text to a file, parses it, checks it and keeps the outcome in the members. The
    // parse is tested with EXPECT because the ASSERT macros return from the function, which a
    // constructor does not allow; a text that does not parse therefore still goes on to the check.
    explicit Checked(const std::string &vuru)
    {
        // Lives until the constructor ends, which covers both the parse and the check of the file
        // written into it.
        Folder folder;
        const std::string path = folder.write("t.vuru", vuru);
        VuruInitialize(&context);
        EXPECT_EQ(VuruParse(&context, path.c_str()), 0) << vuru << (context.errors().empty() ? "" : context.errors()[0]);
        // Messages of the parse are dropped here, so the two lists below hold what came from the
        // check alone.
        context.messages.clear();
        result = VuruCheck(&context);
        // The texts are copied out before the tree goes, so a test can compare them after the
        // constructor has returned.
        errors = context.texts(EngineMessage_Error);
        warnings = context.texts(EngineMessage_Warning);
        VuruDestroy(&context);
    }
};

// These rows take the pin numbers 1 to 4, which is why the tests add their own pins from 5 on. The
// third column is the pin type and the last one the pin family, with a dash for none.
const char *const kTapPins = "    1 TDI TDI -\n    2 TDO TDO -\n    3 TMS TMS -\n    4 TCK TCK -\n";

// Wraps a body in one component named C. With an empty standard the STANDARD line is left out
// altogether, so the checks tied to a standard can be switched on per case. A body has to end with
// a newline or a blank, as END COMPONENT follows it directly.
std::string component(const std::string &body, const std::string &standard = "")
{
    return "VURU\nCOMPONENT C\n" + (standard.empty() ? "" : "  STANDARD " + standard + "\n") + body +
           "END COMPONENT\nEND VURU\n";
}

// The counters start at 3 and 5 rather than zero, so that a check which reset them, or added to
// them on a clean file, would show up.
TEST(VuruCheck, CleanFileKeepsTreeAndCounters)
{
    Context context(4);
    EngineContext_SetErrorCount(&context, 3);
    EngineContext_SetWarningCount(&context, 5);
    VuruInitialize(&context);
    ASSERT_EQ(VuruParse(&context, fixture("valid.vuru").c_str()), 0);
    context.messages.clear();
    EXPECT_EQ(VuruCheck(&context), 0u);
    // The list is compared with the messages of all kinds, so it fixes the order (global, board,
    // then the components in file order) and also proves that nothing else was sent.
    const std::vector<std::string> expected = {"VURU global semantic check", "Checking VURU board: BRD", "Done",
                                               "VURU semantic check on \"DEV1\"", "VURU semantic check on \"DEV2\"",
                                               "VURU semantic check on \"DEV3\""};
    EXPECT_EQ(context.texts(), expected);
    EXPECT_EQ(EngineContext_GetErrorCount(&context), 3);
    EXPECT_EQ(EngineContext_GetWarningCount(&context), 5);
    // A check without findings leaves the tree usable, so the caller still owns it and has to
    // destroy it. A check that returns 4 empties the tree itself, as FullFixtureFailsSoundly
    // shows.
    ASSERT_NE(VuruGetInfo()->components, nullptr);
    EXPECT_EQ(VuruGetInfo()->components->count, 3);
    VuruDestroy(&context);
}

// VuruCheck looks at the syntax error count that the last parse left behind. With a count of 1 it
// sends the status lines, returns 4 and never gets to the global check message.
TEST(VuruCheck, SyntaxErrorsStopBeforeChecking)
{
    Folder folder;
    Context context(4);
    VuruInitialize(&context);
    EXPECT_EQ(VuruParse(&context, folder.write("bad.vuru", "VURU COMPONENT END VURU\n").c_str()), 4);
    ASSERT_EQ(VuruGetSyntaxErrors(), 1);
    context.messages.clear();
    EXPECT_EQ(VuruCheck(&context), 4u);
    const std::vector<std::string> expected = {"", "VURU Status :", "   Sum of syntax errors       : 1"};
    EXPECT_EQ(context.texts(), expected);
    // A missing context gives 8, which differs from the 4 for errors, and it is tested while the
    // syntax error count is still 1.
    EXPECT_EQ(VuruCheck(nullptr), 8u);
    // The count is not part of the context and would outlive this test, so it is put back to zero.
    VuruSetSyntaxErrors(0);
}

// Runs one table of small components through Checked. The results seen here are 0 for no findings,
// 1 for a finding that is not an error and 4 for errors.
TEST(VuruCheck, ComponentFindings)
{
    // A register of 4 bits with its instruction list left open. A case puts its instructions after
    // it and closes both blocks with irEnd, so the register length in the expected messages is 4.
    const std::string ir4 = "  INSTRUCTION_REGISTER IR PURPOSE \"p\" LENGTH 4 CAPTURE 0001\n"
                            "  INSTRUCTION_LIST\n";
    const std::string irEnd = "  END INSTRUCTION_LIST END INSTRUCTION_REGISTER\n";
    // Lengths in the messages read as register length against value length. "0x1F" has two
    // hexadecimal digits of 4 bits, giving "4 vs 8", and 101 is a pattern of three bits, giving "4
    // vs 3". The capture "0x10" consists of nothing but 0, 1 and x, so it counts as a pattern of
    // four characters and gives "8 vs 4".
    const struct {
        const char *name;
        std::string file;
        uint32_t result;
        // Texts that have to be among the errors. Further errors are tolerated, unless this list
        // is empty: then the check must not report a single one.
        std::vector<std::string> errors;
        // Texts that must not be reported. They prove that a check was skipped: after the illegal
        // code "1Q2", neither the missing EXTEST nor the wrong length of BYPASS may be mentioned.
        std::vector<std::string> absent;
    } cases[] = {
        {"unknown standard passes", component("", "UNKNOWN"), 0, {}, {}},
        {"standard needs its parts",
         component("", "IEEE_1149.1-1990"),
         4,
         {"Missing pin list", "Missing Instruction-register list", "Missing cell list",
          "Missing BoundaryScan-register list", "Missing Bypass-register list"},
         {}},
        {"illegal first code stops the instruction checks",
         component(ir4 + "    EXTEST \"1Q2\" - EXTERNAL -\n    BYPASS 12 - SAMPLE -\n" + irEnd, "IEEE_1149.1-1990"),
         4,
         {"Instruction value \"1Q2\" of \"EXTEST\" contains illegal characters"},
         {"Missing mandatory EXTEST instructions", "Instruction length in \"BYPASS\" not equal to register length (4 vs 2)"}},
        {"EXTEST 0x1F on 4 bits", component(ir4 + "    EXTEST \"0x1F\" - EXTERNAL -\n" + irEnd), 4,
         {"Instruction length in \"EXTEST\" not equal to register length (4 vs 8)"}, {}},
        {"EXTEST 101 on 4 bits", component(ir4 + "    EXTEST 101 - EXTERNAL -\n" + irEnd), 4,
         {"Instruction length in \"EXTEST\" not equal to register length (4 vs 3)"}, {}},
        {"capture 0x10 on 8 bits",
         component("  DATA_REGISTER D PURPOSE \"d\" LENGTH 8 CAPTURE \"0x10\" END DATA_REGISTER\n"), 4,
         {"Capture length of \"D\" not equal to register length (8 vs 4)"}, {}},
        {"identification length 31",
         component("  IDENTIFICATION_REGISTER ID PURPOSE \"i\" LENGTH 31 MANUFACTURER_IDCODE 1 "
                   "PARTNUMBER_IDCODE 2 VERSION_IDCODE 3 END IDENTIFICATION_REGISTER\n"),
         1, {}, {}},
        {"undefined pin family",
         "VURU\nPIN_FAMILY G VCC_VOLTAGE 1 2 3 END PIN_FAMILY\nCOMPONENT C PIN_LIST\n" + std::string(kTapPins) +
             "    5 P PWR F\n  END PIN_LIST END COMPONENT\nEND VURU\n",
         4, {"Undefined Pinfamily : \"F\""}, {}},
        {"pin A in two lists",
         component("  PIN_LIST\n" + std::string(kTapPins) + "    5 A PWR -\n  END PIN_LIST\n"
                   "  PIN_LIST\n" + std::string(kTapPins).substr(0, 0) + "    6 A PWR -\n  END PIN_LIST\n"),
         4, {"Pin name \"A\" is multiple defined"}, {}},
        {"bus D 0:3 with three numbers",
         component("  PIN_LIST\n" + std::string(kTapPins) + "    (1, 2, 3) D (0:3) PWR -\n  END PIN_LIST\n"), 4,
         {"Number of pins in bus D not equal to bus size (3 vs 4)"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Checked checked(c.file);
        EXPECT_EQ(checked.result, c.result);
        // A failure prints the whole list of errors, since a slightly different wording is the
        // likeliest reason for a miss.
        for (const std::string &e : c.errors)
            EXPECT_TRUE(contains(checked.errors, e)) << e << " among\n" << ::testing::PrintToString(checked.errors);
        for (const std::string &e : c.absent)
            EXPECT_FALSE(contains(checked.errors, e)) << e;
        // An empty list is a claim of its own; without this step, the loop above would accept
        // anything for such a case.
        if (c.errors.empty()) {
            EXPECT_TRUE(checked.errors.empty()) << (checked.errors.empty() ? "" : checked.errors[0]);
        }
    }
}

// The table above sees this register as result 1 without errors. Here the whole warning list is
// compared, so exactly one warning with this text is allowed.
TEST(VuruCheck, IdentificationLengthWarning)
{
    Checked checked(component("  IDENTIFICATION_REGISTER ID PURPOSE \"i\" LENGTH 31 MANUFACTURER_IDCODE 1 "
                              "PARTNUMBER_IDCODE 2 VERSION_IDCODE 3 END IDENTIFICATION_REGISTER\n"));
    EXPECT_EQ(checked.warnings, std::vector<std::string>{"Identification register \"ID\" with illegal length (31)"});
}

// BYPASS is present with 1110 where the 4-bit register wants 1111. Its presence is enough for the
// mandatory check, so the wrong value costs a warning, while the absent EXTEST is an error.
TEST(VuruCheck, LoneBypassWithoutAllOnes)
{
    Checked checked(component("  INSTRUCTION_REGISTER IR PURPOSE \"p\" LENGTH 4 CAPTURE 0001\n"
                              "  INSTRUCTION_LIST\n    BYPASS 1110 - SAMPLE -\n"
                              "  END INSTRUCTION_LIST END INSTRUCTION_REGISTER\n",
                              "IEEE_1149.1-1990"));
    EXPECT_TRUE(contains(checked.warnings, "No ByPass instructions with the required instruction value {111..1}"));
    EXPECT_TRUE(contains(checked.errors, "Missing mandatory EXTEST instructions"));
    EXPECT_FALSE(contains(checked.errors, "Missing mandatory BYPASS instructions"));
}

// The counterpart of the length errors in ComponentFindings. The integer 5 would fit in three bits
// and "0x5" is one hexadecimal digit, yet neither may be reported as "4 vs 3", unlike the pattern
// 101.
TEST(VuruCheck, PassingInstructionAndCaptureLengths)
{
    for (const char *text : {"5", "\"0x5\""}) {
        Checked checked(component(std::string("  INSTRUCTION_REGISTER IR PURPOSE \"p\" LENGTH 4 CAPTURE 0001\n"
                                              "  INSTRUCTION_LIST\n    EXTEST ") +
                                  text + " - EXTERNAL -\n  END INSTRUCTION_LIST END INSTRUCTION_REGISTER\n"));
        EXPECT_FALSE(contains(checked.errors, "Instruction length in \"EXTEST\" not equal to register length (4 vs 3)"));
    }
    // The F makes this value hexadecimal: two digits of 4 bits match the length of 8. The similar
    // "0x10" fails in the table above because it is read as a pattern of four characters.
    Checked capture(component("  DATA_REGISTER D PURPOSE \"d\" LENGTH 8 CAPTURE \"0x1F\" END DATA_REGISTER\n"));
    EXPECT_EQ(capture.result, 0u);
}

// A component whose chain exercises positions and disable values.
std::string chainComponent(const std::string &cells, int length)
{
    // The length is passed separately from the cells, so a test can make the two disagree. In a
    // cell row the first column is the position and the last one the disable value; the second has
    // to name BC_2, the one cell defined here.
    return component("  PIN_LIST\n" + std::string(kTapPins) +
                     "  END PIN_LIST\n"
                     "  CELL BC_2 DATA_INPUTS PI DATA_OUTPUTS PO END CELL\n"
                     "  BOUNDARY_SCAN_REGISTER BSR PURPOSE \"b\" LENGTH " +
                     std::to_string(length) + "\n  CHAIN_LIST\n" + cells +
                     "  END CHAIN_LIST END BOUNDARY_SCAN_REGISTER\n");
}

TEST(VuruCheck, ChainPositionsAndDisableValues)
{
    {
        // Positions count from 0, so a register of length 3 ends at position 2. Three cells
        // numbered 1 to 3 have the right count but the wrong highest position.
        Checked checked(chainComponent("    1 BC_2 - - - - - -\n    2 BC_2 - - - - - -\n    3 BC_2 - - - - - -\n", 3));
        EXPECT_TRUE(contains(checked.errors, "Highest chain position in BoundaryScan register \"BSR\" is 3: must be 2"));
    }
    {
        // Cells 0 and 1 both refer to cell 2 in the column before the last, but with the disable
        // values 1 and 0. One cell cannot satisfy both, and the message names the two positions
        // that disagree.
        Checked checked(chainComponent("    0 BC_2 - - - - 2 1\n    1 BC_2 - - - - 2 0\n    2 BC_2 - - - - - -\n", 3));
        EXPECT_TRUE(contains(checked.errors, "Mismatch disable value at chain positions 0 and 1"));
    }
    {
        // Checked is no use here, because it destroys the tree and this block has to look at what
        // the check changed in it.
        Context context(4);
        Folder folder;
        VuruInitialize(&context);
        ASSERT_EQ(VuruParse(&context, folder.write("x.vuru", chainComponent("    0 BC_2 - - - - 2 X\n"
                                                                           "    1 BC_2 - - - - 2 0\n"
                                                                           "    2 BC_2 - - - - - -\n",
                                                                           3))
                                          .c_str()),
                  0);
        // X leaves the value open, so it agrees with the 0 of the other cell that refers to
        // position 2.
        EXPECT_EQ(VuruCheck(&context), 0u) << (context.errors().empty() ? "" : context.errors()[0]);
        const VuruComponent *c = item<VuruComponent>(VuruGetInfo()->components, 0);
        ASSERT_NE(c, nullptr);
        const auto *reg = item<VuruBoundaryScanRegister>(c->boundaryScanRegisters, 0);
        const auto *cell = item<VuruChainCell>(reg->chain, 0);
        // The check writes to the tree: the X of cell 0 has become the 0 found at cell 1. Code
        // that reads the tree after a check sees the settled value, not the text of the file.
        EXPECT_STREQ(item<char>(cell->disableValues, 0), "0");
        VuruDestroy(&context);
    }
}

// Builds one board named B. The extra text goes behind END BOARD, where the component blocks
// belong that the part chain refers to.
std::string board(const std::string &body, const std::string &extra = "")
{
    return "VURU\nBOARD B\n" + body + "END BOARD\n" + extra + "END VURU\n";
}

TEST(VuruCheck, BoardFindings)
{
    // The bus has indexes 0 to 3 on the pins 6 to 9, so BUS(7) below is out of range even though 7
    // is one of its pin numbers. K5 is the number of the pin named KPIN.
    const std::string pins = "  PIN_LIST\n" + std::string(kTapPins) + "    5 CONN PWR -\n    K5 KPIN PWR -\n"
                             "    (6, 7, 8, 9) BUS (0:3) PWR -\n  END PIN_LIST\n";
    // U has no pins of its own, so the pin names in the net list can be found only in the pin list
    // of the board.
    const std::string dev = "COMPONENT U END COMPONENT\n";
    const std::string map = "  NETLIST_MAP\n    U TDI N1\n    U TDO N2\n    U TMS N3\n    U TCK N4\n  END NETLIST_MAP\n";
    // TMS and TCK are fixed to N3 and N4, so two chains built here share these pins whatever TDI
    // and TDO they get.
    const auto chain = [](const char *name, const char *tdi, const char *tdo) {
        return std::string("  BOARD_LEVEL_CHAIN ") + name + "\n  BOARD_LEVEL_TAP TDI " + tdi + " TDO " + tdo +
               " TMS N3 TCK N4 END BOARD_LEVEL_TAP\n"
               "  PART_CHAIN 1 U1 U N3 N4 - END PART_CHAIN\n  END BOARD_LEVEL_CHAIN\n";
    };
    {
        // C2 takes N3 as its TDI on top of the fixed TMS, so the list for N3 names C2 twice,
        // whereas N4 is used once per chain. The trailing comma and blank belong to the text.
        Checked checked(board(pins + map + chain("C1", "N1", "N2") + chain("C2", "N3", "CONN"), dev));
        EXPECT_EQ(checked.result, 4u);
        const std::vector<std::string> expected = {"Pins used in several tap definitions :",
                                                   "pin \"N3\" in taps \"C1\", \"C2\", \"C2\", ",
                                                   "pin \"N4\" in taps \"C1\", \"C2\", "};
        EXPECT_EQ(checked.errors, expected);
        EXPECT_EQ(VuruGetInfo()->boards, nullptr);
    }
    {
        // With a single chain no pin is shared. A result of 1 does not imply a warning: both lists
        // are empty here, so a caller has to look at the result as well as the messages.
        Checked checked(board(pins + map + chain("C1", "N1", "CONN"), dev));
        EXPECT_EQ(checked.result, 1u);
        EXPECT_TRUE(checked.errors.empty());
        EXPECT_TRUE(checked.warnings.empty());
    }
    const struct {
        const char *ref;
        const char *reason;
    } refs[] = {
        {"BUS", "Referenced name is a bus, not a single pin"},
        {"NOPE", "Undefined name"},
        {"TDI(1)", "Not a bus reference"},
        {"BUS(7)", "Not a member of bus (can be out of range)"},
        {"K5(1)", "Not a bus name, is a pin name"},
    };
    // The net list line is the one thing that varies, so a different reason can come only from the
    // reference under test.
    for (const auto &r : refs) {
        SCOPED_TRACE(r.ref);
        Checked checked(board(pins + "  NETLIST_MAP\n    U " + r.ref + " N1\n  END NETLIST_MAP\n" +
                                  chain("C1", "N1", "CONN"),
                              dev));
        std::string name = r.ref;
        // The message gives the name without its index, so "BUS(7)" is expected as "BUS". Without
        // a bracket, find returns npos and substr keeps the whole name.
        name = name.substr(0, name.find('('));
        EXPECT_TRUE(contains(checked.errors, "Invalid pin reference (" + name + ") in net, Reason: " + r.reason));
    }
    {
        // The board has no pin list, so neither PPA can be checked. The warning is counted instead
        // of searched for, because two PPA instructions must still give it once.
        Checked checked(board(map + chain("C1", "N1", "N2") +
                                  "  TEST_SEQUENCE S PPA(P, G, 7, TDI) PPA(P, H, 7, TDI) END TEST_SEQUENCE\n",
                              dev));
        EXPECT_EQ(std::count(checked.warnings.begin(), checked.warnings.end(),
                             "There are not defined any pin lists in this device for which reason a PPA consistency "
                             "check is undefined"),
                  1);
    }
}

// Looks for state that survives a run. The same faulty component is checked before and after a
// board that also defines a pin A; a name table that was not cleared in between would change the
// second list of messages.
TEST(VuruCheck, TwoRunsGiveTheSameMessages)
{
    const std::string faulty = component("  PIN_LIST\n    1 A PWR -\n    2 A PWR -\n  END PIN_LIST\n");
    Checked alone(faulty);
    Checked first(board("  PIN_LIST\n    1 A PWR -\n  END PIN_LIST\n"));
    Checked second(faulty);
    EXPECT_EQ(alone.errors, second.errors);
    EXPECT_EQ(alone.warnings, second.warnings);
}

TEST(VuruCheckValue, KindsAndLengths)
{
    // Each text with its kind and its length in bits. In "0x1FD" three digits of 4 bits make 12,
    // in "017" the two digits after the leading zero make 6, and in "0101b" the suffix is not
    // counted. "0x10" and "X01" are patterns with one bit per character. Kind 0 is a text with
    // illegal characters.
    const struct {
        const char *text;
        int32_t kind;
        int32_t bits;
    } cases[] = {
        {"1", 5, 1},    {"X", 5, 1},     {"12D", 1, 4},  {"017", 2, 6}, {"0101b", 5, 4},
        {"0x1FD", 3, 12}, {"0x10", 5, 4}, {"0T12", 4, 1}, {"X01", 5, 3}, {"1A", 0, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(VuruClassifyValue(c.text), c.kind);
        // The expected kind is passed on, not the one just classified, so a wrong kind does not
        // also spoil the test of the length.
        EXPECT_EQ(VuruValueBits(c.text, c.kind, 0), c.bits);
    }
    Context context(4);
    // The two characters of "1A" agree with the register length of 2, so the illegal letter is the
    // one thing left to report. A finding gives 2 here, not the 4 that VuruCheck returns for
    // errors.
    EXPECT_EQ(VuruCheckValue(&context, 2, "R", "1A", VuruUse_Capture), 2u);
    EXPECT_EQ(context.errors().at(0), "Capture value \"1A\" of \"R\" contains illegal characters");
    context.messages.clear();
    // A value of 128 characters is illegal too, but the message leaves it out and names just the
    // register.
    const std::string longValue(128, 'Q');
    EXPECT_EQ(VuruCheckValue(&context, 128, "R", longValue.c_str(), VuruUse_Instruction), 2u);
    EXPECT_EQ(context.errors(), std::vector<std::string>{"Instruction value of \"R\" contains illegal characters"});
    context.messages.clear();
    // The register name is needed for the messages, so a null name is itself reported as an error,
    // even though the value is legal.
    EXPECT_EQ(VuruCheckValue(&context, 4, nullptr, "1", VuruUse_Capture), 2u);
    EXPECT_EQ(context.errors(), std::vector<std::string>{"No register name"});
}

} // namespace

namespace {

// Every construct of the syntax at once: the check reports and destroys the tree without faults.
TEST(VuruCheck, FullFixtureFailsSoundly)
{
    Context context(4);
    VuruInitialize(&context);
    ASSERT_EQ(VuruParse(&context, fixture("full.vuru").c_str()), 0);
    EXPECT_EQ(VuruCheck(&context), 4u);
    EXPECT_FALSE(context.errors().empty());
    // No VuruDestroy follows, as the failed check has already released the tree. The component
    // functions see the same empty list.
    EXPECT_EQ(VuruGetInfo()->components, nullptr);
    EXPECT_EQ(vuru_nr_components(), 0);
}

} // namespace
