// Syntax errors: the report, its detail line, the count, and the tree destroyed.
#include "vurutest.h"

using namespace vurutest;

namespace {

// One faulty text with the report it has to cause.
struct ErrorCase {
    const char *what;
    // The content to be written to a file, not a path.
    const char *file;
    const char *error;
    // Without the indent of 12 blanks, which the test adds before it compares.
    const char *detail;
};

const ErrorCase errorCases[] = {
    {"board first", "BOARD B\nPIN_LIST 1 A IN - END PIN_LIST END BOARD\n", "syntax error >> line 1 near \"BOARD\"",
     "File must start with VURU and end with END VURU"},
    {"no block", "VURU\nEND VURU\n", "syntax error >> line 2 near \"END\"",
     "Board, component, technology, header or END VURU expected"},
    {"no END VURU", "VURU COMPONENT C END COMPONENT\n", "syntax error >> line 2 near \"COMPONENT\"",
     "Board, component, technology, header or END VURU expected"},
    {"token after END VURU", "VURU COMPONENT C END COMPONENT END VURU\nEXTRA\n",
     "syntax error >> line 2 near \"EXTRA\"", "File must start with VURU and end with END VURU"},
    {"board without statement", "VURU BOARD B END BOARD END VURU", "syntax error >> line 1 near \"END\"",
     "Board section or END BOARD expected"},
    {"board named END", "VURU BOARD END END BOARD END VURU", "syntax error >> line 1 near \"END\"",
     "Board, component, technology, header or END VURU expected"},
    {"pin type IN_OUT", "VURU COMPONENT C PIN_LIST\n1 A IN_OUT -\nEND PIN_LIST END COMPONENT END VURU",
     "syntax error >> line 2 near \"IN_OUT\"", "Unknown pin type"},
    {"LENGTH with a string", "VURU COMPONENT C BYPASS_REGISTER B LENGTH \"1\" END BYPASS_REGISTER END COMPONENT END VURU",
     "syntax error >> line 1 near \"1\"", "Register section expected"},
    {"RST with R4", "VURU COMPONENT C TEST_SEQUENCE S RST(T1, R4) END TEST_SEQUENCE END COMPONENT END VURU",
     "syntax error >> line 1 near \"R4\"", "Only R0,R1,R2,R3 allowed in RST instruction"},
    {"TPLH with two values", "VURU PIN_FAMILY F TPLH 1 2 END PIN_FAMILY END VURU",
     "syntax error >> line 1 near \"END\"", "Float or integer or dash expected"},
    {"SETUP_TIME dash", "VURU PIN_FAMILY F SETUP_TIME - END PIN_FAMILY END VURU",
     "syntax error >> line 1 near \"SETUP_TIME\"", "Float or integer expected"},
    {"bits piece Z", "VURU COMPONENT C TEST_SEQUENCE S DRS(T1, 4, 01 Z) END TEST_SEQUENCE END COMPONENT END VURU",
     "syntax error >> line 1 near \"Z\"", "BITL instruction expected"},
    {"comma in bracketed outputs",
     "VURU COMPONENT C CELL BC MODE_LIST\nINTERNAL 1 UPD [UPD, Z]\nEND MODE_LIST END CELL END COMPONENT END VURU",
     "syntax error >> line 2 near \"UPD\"", "Only an integer value or a double-quoted string is allowed"},
    {"unknown standard", "VURU COMPONENT C STANDARD IEEE_1149.1-2001 END COMPONENT END VURU",
     "syntax error >> line 1 near \"IEEE_1149.1-2001\"", "Standard name expected"},
    {"header without creation log", "VURU VURU_HEADER CHANGE_LOG \"a\" \"b\" \"c\" \"d\" END VURU_HEADER END VURU",
     "syntax error >> line 1 near \"CHANGE_LOG\"", "CREATIONLOG expected"},
    {"real as bits", "VURU COMPONENT C TEST_SEQUENCE S DRS(T1, 4, 1.5) END TEST_SEQUENCE END COMPONENT END VURU",
     "syntax error >> line 1 near \"1.5\"", "BITL instruction expected"},
    {"comma in chain cell list",
     "VURU COMPONENT C BOUNDARY_SCAN_REGISTER B CHAIN_LIST 0 BC P [A, B] O F C D END CHAIN_LIST "
     "END BOUNDARY_SCAN_REGISTER END COMPONENT END VURU",
     "syntax error >> line 1 near \"A\"", "Pin name list expected"},
    {"word in the part chain", "VURU BOARD B BOARD_LEVEL_CHAIN C BOARD_LEVEL_TAP TDI N END BOARD_LEVEL_TAP\n"
     "PART_CHAIN U1 END PART_CHAIN END BOARD_LEVEL_CHAIN END BOARD END VURU",
     "syntax error >> line 2 near \"U1\"", "Chain element or END PART_CHAIN expected"},
    {"empty index list", "VURU BOARD B NETLIST_MAP U1 D() N END NETLIST_MAP END BOARD END VURU",
     "syntax error >> line 1 near \"D\"", "Netlist map error - name expected"},
    {"a missing pin reference", "VURU BOARD B TEST_SEQUENCE S PPA(P, G, 0, A, ) END TEST_SEQUENCE END BOARD END VURU",
     "syntax error >> line 1 near \"A\"", "Pin reference expected"},
    {"unterminated input", "VURU COMPONENT C PIN_LIST 1 A IN -", "syntax error >> line 1 near \"IN\"",
     "Pin definition or END PIN_LIST expected"},
};

// Each case expects exactly one error, so the parser must give up at the first one and not try to
// go on.
TEST(VuruSyntaxErrors, ReportDetailCountAndDestroyedTree)
{
    Folder folder;
    for (const ErrorCase &c : errorCases) {
        SCOPED_TRACE(c.what);
        // The detail line is sent from verbosity 3 on, so a lower value would leave the Info list
        // empty.
        Context context(3);
        // A good file first: a failed parse destroys the whole tree, earlier blocks included.
        ASSERT_EQ(VuruParse(&context, fixture("full.vuru").c_str()), 0);
        // Clears the messages but not the counters. The errorCount of 1 below therefore also shows
        // that the good parse counted no error.
        context.messages.clear();
        EXPECT_EQ(VuruParse(&context, folder.write("bad.vuru", c.file).c_str()), 4);
        EXPECT_EQ(VuruGetSyntaxErrors(), 1);
        EXPECT_EQ(context.errors(), std::vector<std::string>{c.error});
        // The detail is a message of its own with the kind Info, so it does not raise the error
        // counter.
        EXPECT_EQ(context.texts(EngineMessage_Info), std::vector<std::string>{std::string(12, ' ') + c.detail});
        EXPECT_EQ(context.counters.errorCount, 1);
        EXPECT_TRUE(treeEmpty(VuruGetInfo()));
    }
}

TEST(VuruSyntaxErrors, DetailLineOnlyFromVerbosityThree)
{
    Folder folder;
    const std::string path = folder.write("bad.vuru", "BOARD\n");
    // One step below the level of the detail line: the comparison covers all kinds, so the error
    // must stand alone.
    Context quiet(2);
    EXPECT_EQ(VuruParse(&quiet, path.c_str()), 4);
    EXPECT_EQ(quiet.texts(), std::vector<std::string>{"syntax error >> line 1 near \"BOARD\""});
    // With verbosity 0 nothing is sent, so a caller has to rely on the result and the count to
    // notice the failure.
    Context silent(0);
    EXPECT_EQ(VuruParse(&silent, path.c_str()), 4);
    EXPECT_TRUE(silent.messages.empty());
    EXPECT_EQ(VuruGetSyntaxErrors(), 1); // counted whether or not it was sent
}

// A program name is put in front of the error with a colon. It serves one failed parse and has to
// be set again for the next.
TEST(VuruSyntaxErrors, ProgramNameAndPercentSigns)
{
    Folder folder;
    Context context(2);
    ASSERT_EQ(VuruSetProgName(&context, "first"), 0);
    ASSERT_EQ(VuruSetProgName(&context, "prog"), 0); // replaces (and frees) the first name
    EXPECT_EQ(VuruParse(&context, folder.write("a.vuru", "BOARD\n").c_str()), 4);
    EXPECT_EQ(context.errors(), std::vector<std::string>{"prog: syntax error >> line 1 near \"BOARD\""});

    // The failed parse dropped the name; a token text with "%" arrives as it stands.
    Context other(2);
    EXPECT_EQ(VuruParse(&other, folder.write("b.vuru", "VURU\n  x%s%n%d\n").c_str()), 4);
    // Words are turned to upper case by the lexer, hence the capitals. The percent signs would be
    // read as conversions if the text were ever used as a format string.
    EXPECT_EQ(other.errors(), std::vector<std::string>{"syntax error >> line 2 near \"X%S%N%D\""});
    // A null name is refused with the same 8 as a missing context.
    EXPECT_EQ(VuruSetProgName(&other, nullptr), 8);
    EXPECT_EQ(VuruSetProgName(nullptr, "x"), 8);
}

TEST(VuruSyntaxErrors, LongTokenTextGivesLineOnlyAndLongNameIsCut)
{
    Folder folder;
    Context context(2);
    // In full, the report with this word would take 1040 characters. The word is then left out as
    // a whole, along with "near", instead of being cut.
    const std::string word(1010, 'W');
    EXPECT_EQ(VuruParse(&context, folder.write("a.vuru", "VURU\n" + word + "\n").c_str()), 4);
    EXPECT_EQ(context.errors(), std::vector<std::string>{"syntax error >> line 2"});

    Context named(2);
    // The temporary string is gone at the end of this statement, while the name is used in the
    // parse below, so the call has to keep a copy of it.
    ASSERT_EQ(VuruSetProgName(&named, std::string(3000, 'p').c_str()), 0);
    EXPECT_EQ(VuruParse(&named, folder.write("b.vuru", "BOARD\n").c_str()), 4);
    ASSERT_EQ(named.errors().size(), 1u);
    // Here the report is cut, not dropped: 1023 characters remain, and they start with the name
    // because it stands in front.
    EXPECT_EQ(named.errors()[0].size(), 1023u);
    EXPECT_EQ(named.errors()[0].substr(0, 4), "pppp");
}

// The lexer ignores the directive and the parse goes on, so the result is 0 and the count stays 0,
// even though an error with the words "syntax error" is sent. The count and not the wording tells
// whether a parse failed.
TEST(VuruSyntaxErrors, LexerReportsAreNotSyntaxErrors)
{
    Folder folder;
    Context context(3);
    EXPECT_EQ(VuruParse(&context, folder.write("a.vuru", "VURU COMPONENT C\n#pragma once\nEND COMPONENT END VURU\n").c_str()),
              0);
    EXPECT_EQ(VuruGetSyntaxErrors(), 0);
    // Report and detail are one message here, joined by a newline, unlike the two messages of a
    // real syntax error.
    EXPECT_EQ(context.errors(),
              std::vector<std::string>{"syntax error >> line 2\n            Illegal directive #pragma - Ignoring"});
    VuruDestroy(&context);
}

TEST(VuruSyntaxErrors, ManyLinesParseWithoutGrowingTheStack)
{
    // Long lists are left-recursive: the parser stack does not grow with them.
    Folder folder;
    std::string content = "VURU BOARD B NETLIST_MAP\n";
    // Each round adds one net list line with a pin name of its own, all within a single
    // NETLIST_MAP.
    for (int i = 0; i < 20000; ++i)
        content += "U1 P" + std::to_string(i) + " [A B C]\n";
    content += "END NETLIST_MAP END BOARD END VURU\n";
    Context context(2);
    ASSERT_EQ(VuruParse(&context, folder.write("big.vuru", content).c_str()), 0);
    // All lines end up as entries of the first map, so the count also shows that none was lost on
    // the way.
    EXPECT_EQ(item<VuruList>(item<VuruBoard>(VuruGetInfo()->boards, 0)->netlistMaps, 0)->count, 20000);
    VuruDestroy(&context);
}

} // namespace

namespace {

// Every prefix of the full fixture and changed bytes in it: the parse either succeeds or fails
// with one syntax error and an empty tree, and never touches memory it does not own (AddressSanitizer
// and its leak check run over this in CI).
TEST(VuruMalformedInput, PrefixesAndChangedBytes)
{
    // The starting point is a file that parses, so a failure below comes from the cut or the
    // changed byte.
    const std::string good = readFile(fixture("full.vuru"));
    Folder folder;
    const std::string path = (folder.path() / "cut.vuru").string();
    // An ASSERT in here leaves just the lambda, so after a failure the loops carry on with the
    // next input.
    auto check = [&](const std::string &content) {
        // The same file is written anew each time, which keeps the path valid for all rounds.
        folder.write("cut.vuru", content);
        Context context(1);
        const int32_t result = VuruParse(&context, path.c_str());
        ASSERT_TRUE(result == 0 || result == 4);
        if (result == 4) {
            EXPECT_TRUE(treeEmpty(VuruGetInfo()));
            // Not an exact 1, because the empty prefix also gives 4: it is refused as not being a
            // VURU file, without a syntax error.
            EXPECT_LE(VuruGetSyntaxErrors(), 1);
        }
        // Needed after a success to release the tree; after a failure it meets an empty one, which
        // is allowed.
        VuruDestroy(&context);
    };
    // The lengths are 0, 3, 6 and so on, to limit the number of parses, and stay below the full
    // length.
    for (size_t length = 0; length < good.size(); length += 3)
        check(good.substr(0, length));
    const char replacements[] = {'(', ')', '-', ';', ',', '"', '\0', '#', '[', ']', 'Z', '0', '\n', '*', '\xff'};
    // A fixed start value gives the same 600 inputs in each run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (int i = 0; i < 600; ++i) {
        // The product wraps at 32 bits, which is defined for unsigned numbers. The first round
        // turns 12345 into 3554416254.
        seed = seed * 1103515245u + 12345u;
        std::string changed = good;
        // One byte is overwritten, so the length stays the same. With 3554416254, the shift by 4
        // gives 222151015, and its remainder by the 15 replacements is 10, which picks 'Z'.
        changed[(seed >> 8) % changed.size()] = replacements[(seed >> 4) % sizeof replacements];
        check(changed);
    }
}

} // namespace

namespace {

// Covers statements that fit the syntax but not the block they stand in. They are reported as
// errors and left out, while the parse goes on and succeeds.
TEST(VuruBuilders, StatementsARegisterDoesNotKeepAreReportedAndDropped)
{
    Folder folder;
    Context context(3);
    // The two statements that do not belong to an instruction register stand between LENGTH 2 and
    // LENGTH 4, so the 4 found below also shows that the rest of the block was still read.
    const std::string path = folder.write(
        "a.vuru", "VURU COMPONENT C\n"
                  "INSTRUCTION_REGISTER IR LENGTH 2 MANUFACTURER_IDCODE 1 COVERAGE 3 LENGTH 4 END INSTRUCTION_REGISTER\n"
                  "CELL BC INIT_UPDATE 0 INIT_UPDATE 1 END CELL\n"
                  "END COMPONENT END VURU\n");
    ASSERT_EQ(VuruParse(&context, path.c_str()), 0);
    // The outer parentheses are needed because the commas inside the braces would otherwise split
    // the macro's arguments. The two reports come in the order of the statements.
    EXPECT_EQ(context.errors(), (std::vector<std::string>{"Illegal statement (Type 27) in Instructionregister IR",
                                                          "Illegal statement (Type 32) in Instructionregister IR"}));
    EXPECT_EQ(VuruGetSyntaxErrors(), 0);
    auto *component = item<VuruComponent>(VuruGetInfo()->components, 0);
    // A repeated single-valued statement replaces the earlier value (which is freed).
    EXPECT_EQ(item<VuruInstructionRegister>(component->instructionRegisters, 0)->length, 4);
    EXPECT_EQ(text(item<VuruCell>(component->cells, 0)->initUpdate), "1");
    VuruDestroy(&context);
}

} // namespace
