// The KXL reader: errors of malformed files, what a file puts into the database, warnings for nets
// without terminals, robustness under damaged files and failing allocations.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "kxl_model_dump.h"
#include "kxl_test_support.h"

namespace {

const std::string kParts10 = "DESIGN X\nPART_LIST\nU1 IC\nEND_PART_LIST\n";         // lines 1-4
const std::string kHead20 = "KXL_SYNTAX_VERSION 2.0;\nDESIGN X\nPART_LIST\nU1 IC;\nEND_PART_LIST\n"; // 1-5

// One malformed file: title only labels a failure in the test output, content is the whole file,
// and error is the complete text of the message, compared character by character.
struct ErrorCase {
    const char *title;
    std::string content;
    std::string error;
};

TEST(KxlReaderErrors, EachFileGivesResult4AndExactlyOneErrorWithItsLine)
{
    // Common start of the messages; a case continues it with the line number, the closing "): "
    // and the message text.
    const std::string P = "KXL file (line ";
    const std::vector<ErrorCase> cases = {
        {"1.0 statement with ;", "KXL_SYNTAX_VERSION 1.0;\nDESIGN X\nEND_DESIGN\n",
         P + "1): Unexpected ';' encountered"},
        {"2.0 statement without ;", "KXL_SYNTAX_VERSION 2.0\nDESIGN X\nEND_DESIGN\n",
         P + "2): Mandatory delimiter ';' is missing"},
        {"1.0 and 2.0", "KXL_SYNTAX_VERSION 1.0\nKXL_SYNTAX_VERSION 2.0;\nDESIGN X\nEND_DESIGN\n",
         P + "1): Both syntax versions '1.0' and '2.0' have been specified"},
        {"2.0 and 1.0", "KXL_SYNTAX_VERSION 2.0;\nKXL_SYNTAX_VERSION 1.0\n",
         P + "1): Both syntax versions '1.0' and '2.0' have been specified"},
        {"illegal version", "KXL_SYNTAX_VERSION 3.0\n", P + "1): Illegal syntax version"},
        {"version after DESIGN", "DESIGN X\n  kxl_syntax_version 1.0\nEND_DESIGN\n",
         P + "2): Incorrect use of 'kxl_syntax_version': end-of-file expected"},
        {"DESIGN without END_DESIGN", kParts10, P + "4): Unexpected end-of-file"},
        {"end-of-file after DESIGN", "DESIGN\n", P + "1): Unexpected end-of-file"},
        {"second DESIGN", "DESIGN X\nEND_DESIGN\nDESIGN Y\n", P + "3): Incorrect use of 'DESIGN': end-of-file expected"},
        {"END_DESIGN without DESIGN", "END_DESIGN\n", P + "1): Incorrect use of 'END_DESIGN': 'DESIGN' expected"},
        {"PART_LIST after END_DESIGN", "DESIGN X\nEND_DESIGN\nPART_LIST\n",
         P + "3): Incorrect use of 'PART_LIST': 'DESIGN' expected"},
        {"2.0 design form in 1.0", "DESIGN_ADAPTER X\n", P + "1): Unexpected 'DESIGN_ADAPTER' encountered"},
        {"stray word", "DESIGN X\nHELLO\n", P + "2): Unexpected 'HELLO' encountered"},
        {"NETLIST before PART_LIST", "DESIGN X\nNETLIST\n", P + "2): PART_LISTs must be given prior to NETLIST"},
        {"NET_LIST before PART_LIST", "KXL_SYNTAX_VERSION 2.0;\nDESIGN X\nNET_LIST\n",
         P + "3): PART_LISTs must be given prior to NET_LIST"},
        {"NETLIST in 2.0", kHead20 + "NETLIST\n",
         P + "6): Incorrect use of 'NETLIST': 'PART_LIST', 'NET_LIST' or 'END_DESIGN' expected"},
        {"NET_LIST in 1.0", kParts10 + "NET_LIST\n",
         P + "5): Incorrect use of 'NET_LIST': 'PART_LIST', 'NETLIST' or 'END_DESIGN' expected"},
        {"DESIGN_REVISION in 1.0", "DESIGN X\nDESIGN_REVISION A\n",
         P + "2): Incorrect use of 'DESIGN_REVISION': 'PART_LIST', 'NETLIST' or 'END_DESIGN' expected"},
        {"revision without ;", "KXL_SYNTAX_VERSION 2.0;\nDESIGN X\nDESIGN_REVISION A\nPART_LIST\n",
         P + "4): Mandatory delimiter ';' is missing"},
        {"keyword in part list", "DESIGN X\nPART_LIST\nNETLIST\n",
         P + "3): Incorrect use of keyword 'NETLIST': device specification or 'END_PART_LIST' expected"},
        {"part entry without ; in 2.0", "KXL_SYNTAX_VERSION 2.0;\nDESIGN X\nPART_LIST\nU1 IC\nEND_PART_LIST\n",
         P + "5): Mandatory delimiter ';' is missing"},
        {"terminator as component", "DESIGN X\nPART_LIST\nU1\nEND_PART_LIST\n",
         P + "4): Unexpected 'END_PART_LIST' encountered"},
        {"break character as component", "KXL_SYNTAX_VERSION 2.0;\nDESIGN X\nPART_LIST\nU1 ;\n",
         P + "4): Incorrect use of ';': identifier expected"},
        {"duplicate part", "DESIGN X\nPART_LIST\nU1 IC\nU1 RES\nU2 IC\nEND_PART_LIST\nEND_DESIGN\n",
         P + "4): Part 'U1' already has been specified"},
        {"keyword as net name", kParts10 + "NETLIST\nPART_LIST\n",
         P + "6): Incorrect use of keyword 'PART_LIST': net/pin specification or 'END_NET_LIST' expected"},
        {"keyword as net name 2.0", kHead20 + "NET_LIST\n;\n",
         P + "7): Incorrect use of keyword ';': net/pin specification or 'END_NETLIST' expected"},
        {"duplicate net", kParts10 + "NETLIST\nN1 U1 1;\nN1 U1 2;\nEND_NETLIST\nEND_DESIGN\n",
         P + "7): Net 'N1' already has been specified"},
        {"duplicate net 2.0", kHead20 + "NET_LIST\nN1: U1 A 1;\nN1: U1 B 2;\nEND_NET_LIST\nEND_DESIGN\n",
         P + "8): Net 'N1' already has been specified"},
        {"net header without :", kHead20 + "NET_LIST\n\"N1\" \"U1\" \"A\" \"1\";\n",
         P + "7): Mandatory delimiter ':' is missing"},
        {"kind without :", kHead20 + "NET_LIST\nN1 GROUND U1 A 1;\n", P + "7): Mandatory delimiter ':' is missing"},
        {"end-of-file after a 2.0 net name", kHead20 + "NET_LIST\nN1\n", P + "7): Unexpected end-of-file"},
        {"end-of-file after a 2.0 net kind", kHead20 + "NET_LIST\nN1 GROUND\n", P + "7): Unexpected end-of-file"},
        {"net without ;", kParts10 + "NETLIST\nN1 U1 1\n", P + "6): Unexpected end-of-file"},
        {"keyword as terminal", kParts10 + "NETLIST\nN1 INPUT;\n",
         P + "6): Incorrect use of keyword 'INPUT': terminal specification or semicolon expected"},
        {"unknown part", kParts10 + "NETLIST\nN1 U2 1;\n", P + "6): Part 'U2' has not been specified in PART_LIST"},
        {"pin in two nets", kParts10 + "NETLIST\nN1 U1 1;\nN2\n U1 1;\nEND_NETLIST\nEND_DESIGN\n",
         P + "8): Port '1' (part 'U1') has been connected more than once"},
        {"named port in two nets", kHead20 + "NET_LIST\nN1: U1 A -;\nN2: U1 A -;\nEND_NET_LIST\nEND_DESIGN\n",
         P + "8): Port 'A' (part 'U1') has been connected more than once"},
        {"board port in two nets", kParts10 + "NETLIST\nN1 - J;\nN2 - J;\nEND_NETLIST\nEND_DESIGN\n",
         P + "7): Board port 'J' has been connected more than once"},
        {"empty pin number in 1.1", "KXL_SYNTAX_VERSION 1.1\n" + kParts10 + "NETLIST\nN1 U1 \"\";\n",
         P + "7): Port number must be specified"},
        {"empty port name and number in 2.0", kHead20 + "NET_LIST\nN1: U1 \"\" \"\";\n",
         P + "7): Port number or port identifier must be specified"},
        {"nameless board port", kHead20 + "NET_LIST\nN1: - - -;\n",
         P + "7): Port number or port identifier must be specified"},
        {"2.0 U1,A is three words", kHead20 + "NET_LIST\nN1: U1,A 1;\n",
         P + "7): Incorrect use of ',': identifier expected"},
        {"2.0 terminals without ,", kHead20 + "NET_LIST\nN1: U1 A 1 U1 B 2;\n",
         P + "7): Mandatory delimiter ',' or ';' is missing"},
        {"comma between 1.0 terminals", kParts10 + "NETLIST\nN1 U1 1 , U1 2;\n",
         P + "6): Incorrect use of keyword ',': terminal specification or semicolon expected"},
        {"terminator as pin", kParts10 + "NETLIST\nN1 U1 END_NETLIST\n",
         P + "6): Unexpected 'END_NETLIST' encountered"},
        {"format characters in a word", kParts10 + "NETLIST\nN1 %s%n%d 1;\n",
         P + "6): Part '%s%n%d' has not been specified in PART_LIST"},
        {"end-of-file after direction", kParts10 + "NETLIST\nN1 U1 1 INPUT", P + "5): Unexpected end-of-file"},
    };
    // One directory serves the whole table, and case.kxl is overwritten for each case. The session
    // is created inside the loop, because messages, error count and boards of an earlier case
    // would otherwise add to those checked here.
    ScratchDir dir;
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.title);
        const std::string path = dir.file("case.kxl");
        writeFile(path, c.content);
        KxlSession s;
        // 4 is the result of a read that failed and reported why. A missing context or database
        // gives 8 instead, as FileNameAndContextProblems checks.
        EXPECT_EQ(4, s.parse(path));
        // Comparing the whole list, not just its first entry, also fails when one mistake sets off
        // a second message.
        EXPECT_EQ(std::vector<std::string>{c.error}, s.errors());
        // The counter in the context is kept apart from the recorded messages, so it is checked on
        // its own.
        EXPECT_EQ(1, s.tc.ctx.errorCount);
        // The board stays in the database and current, whatever was read before the error.
        EXPECT_EQ(1u, s.db->boardCount);
        EXPECT_EQ(s.db->firstBoard, s.db->curBoard);
        // The read stopped partway, so this looks at a board that may hold only some of its parts
        // and nets.
        EXPECT_TRUE(invariantsHold(s.db));
    }
}

// A repeated part does not end the read at once: the entries behind it are still taken in, and the
// result is 4 all the same. The duplicate net in the next test behaves differently and ends the
// read after its own list.
TEST(KxlReaderErrors, DuplicatePartStillReadsTheListToItsEnd)
{
    ScratchDir dir;
    writeFile(dir.file("d.kxl"), "DESIGN X\nPART_LIST\nU1 IC\nU1 RES\nU2 IC\nEND_PART_LIST\nEND_DESIGN\n");
    KxlSession s;
    EXPECT_EQ(4, s.parse(dir.file("d.kxl")));
    // U2 stands behind the duplicate, so finding it proves that the list was read on. ASSERT stops
    // the test here if it is missing.
    ASSERT_NE(nullptr, nldb::findPart(s.db->curBoard, "U2", false));
    // The second entry wins: U1 was first given IC and then RES, and the existing part now points
    // to RES. No second U1 is added, which leaves U1 and U2, a count of 2.
    EXPECT_STREQ("RES", nldb::findPart(s.db->curBoard, "U1", false)->component->ID);
    EXPECT_EQ(2u, s.db->curBoard->partCount);
}

// The second N1 is reported, but its terminals go to the net that already exists instead of to a
// new one.
TEST(KxlReaderErrors, DuplicateNetReceivesTheTerminalsOfItsSecondList)
{
    ScratchDir dir;
    writeFile(dir.file("d.kxl"), kParts10 + "NETLIST\nN1 U1 1;\nN1 U1 2;\nN2 U1 3;\nEND_NETLIST\nEND_DESIGN\n");
    KxlSession s;
    EXPECT_EQ(4, s.parse(dir.file("d.kxl")));
    EXPECT_EQ(1u, s.db->curBoard->netCount); // the parse ended after the duplicate
    EXPECT_EQ(2u, s.db->curBoard->firstNet->terminalCount);
}

TEST(KxlReaderErrors, FileNameAndContextProblems)
{
    {
        KxlSession s;
        // A null file name is reported without a line number, since nothing was opened, and it
        // leaves no board behind.
        EXPECT_EQ(4, NLDB_KxlParse(&s.tc.ctx, s.db, nullptr, 0));
        EXPECT_EQ(std::vector<std::string>{"Unspecified KXL file name"}, s.errors());
        EXPECT_EQ(0u, s.db->boardCount);
    }
    {
        ScratchDir dir;
        const std::string missing = dir.file("missing.kxl");
        KxlSession s;
        EXPECT_EQ(4, s.parse(missing));
        // Two messages are expected in this order: one about opening the file, then the reader's
        // own. An error inside a file gives just one.
        EXPECT_EQ((std::vector<std::string>{"Cannot open file " + missing, "Unable to open KXL file '" + missing + "'"}),
                  s.errors());
        // Unlike an error within the file, a failure to open it leaves the database without a
        // board.
        EXPECT_EQ(0u, s.db->boardCount);
        KxlSession folder;
        EXPECT_EQ(4, folder.parse(dir.path)); // a folder is not a file
        EXPECT_EQ(2u, folder.errors().size());
    }
    {
        KxlSession s;
        const std::string path = kxlData("board10.kxl");
        // Without a context there is nowhere to report to, so the result code alone tells the
        // caller. The next call has a context but no database, and it must stay just as silent.
        EXPECT_EQ(8, NLDB_KxlParse(nullptr, s.db, path.c_str(), 0));
        EXPECT_EQ(8, NLDB_KxlParse(&s.tc.ctx, nullptr, path.c_str(), 0));
        EXPECT_TRUE(s.tc.log.messages.empty());
        EXPECT_EQ(0u, s.db->boardCount);
    }
}

// ---- content ----------------------------------------------------------------------------------

struct Terminal {
    // In part, "-" stands for a port that belongs to no part, which is a board port. In id and nr,
    // "~" stands for a null string in the database, so a name that was not given differs from an
    // empty one.
    std::string part, id, nr;
    uint32_t direction;
    // The defaulted comparison goes member by member and lets EXPECT_EQ compare whole vectors. The
    // order of the terminals in a net is therefore part of what the tests check.
    bool operator==(const Terminal &) const = default;
};

// Follows the net's terminal list in its stored order and turns each entry into plain strings. The
// net must not be null, and each terminal must have a port, since both are dereferenced directly.
std::vector<Terminal> terminalsOf(const NldbNet *net)
{
    std::vector<Terminal> out;
    auto s = [](const char *t) { return std::string(t ? t : "~"); };
    for (const NldbTerminal *t = net->firstTerminal; t; t = t->next)
        out.push_back({t->port->part ? s(t->port->part->ID) : "-", s(t->port->ID), s(t->port->NR), t->port->direction});
    return out;
}

// Looks the net up on the current board and logs the name if it is absent. EXPECT is used because
// ASSERT returns from the function without a value and so cannot stand in one that returns a
// pointer. After such a failure the result is null.
const NldbNet *net(KxlSession &s, const char *id)
{
    const NldbNet *n = nldb::findNet(s.db->curBoard, id, false);
    EXPECT_NE(nullptr, n) << id;
    return n;
}

TEST(KxlReaderContent, EmptyFilesAndCommentsGiveAnEmptyBoardOfType21)
{
    ScratchDir dir;
    // The three contents are no bytes at all, comments whose last line has no line end, and
    // nothing but white space. None of them has a DESIGN statement, and still the read succeeds.
    for (const char *content : {"", "! only a comment\n\n   ! and another", "  \n\t\n"}) {
        writeFile(dir.file("e.kxl"), content);
        KxlSession s;
        EXPECT_EQ(0, s.parse(dir.file("e.kxl")));
        // The checks below dereference the board, so the test must stop here if there is none.
        ASSERT_NE(nullptr, s.db->curBoard);
        EXPECT_EQ(0x21u, s.db->curBoard->netlistType);
        // Without a DESIGN statement the name stays null; it does not become an empty string.
        EXPECT_EQ(nullptr, s.db->curBoard->ID);
        EXPECT_STREQ(dir.file("e.kxl").c_str(), s.db->curBoard->sourceFile);
        EXPECT_EQ(0u, s.db->curBoard->partCount + s.db->curBoard->netCount);
        EXPECT_TRUE(s.errors().empty());
    }
}

TEST(KxlReaderContent, Syntax10File)
{
    KxlSession s;
    ASSERT_EQ(0, s.parse(kxlData("board10.kxl")));
    EXPECT_TRUE(s.errors().empty());
    const NldbBoard *b = s.db->curBoard;
    // The low byte of the type tells the syntax: 0x21 for 1.0, 0x22 for 1.1 and 0x24 for 2.0. The
    // digit above it depends on the form of the DESIGN statement, as DesignKindsAndClosingForms
    // shows.
    EXPECT_EQ(0x21u, b->netlistType);
    EXPECT_STREQ("BOARD10", b->ID);
    // Five parts against four components: parts naming the same component share one record. U1 and
    // U2 do so, which the pointer comparison at the end of this test confirms.
    EXPECT_EQ(5u, b->partCount);
    EXPECT_EQ(4u, b->componentCount);
    // "J1,A" is one name in 1.0; a part named GROUND and a net named 1.0 are names.
    ASSERT_NE(nullptr, nldb::findPart(b, "J1,A", false));
    EXPECT_STREQ("TESTPOINT", nldb::findPart(b, "GROUND", false)->component->ID);
    EXPECT_EQ((std::vector<Terminal>{{"U1", "~", "7", 0}, {"U2", "~", "7", 0}, {"R1", "~", "2", 0}, {"GROUND", "~", "1", 0}}),
              terminalsOf(net(s, "GND")));
    // The same pin twice in one net is one terminal; its directions add up, in the port and in the
    // component port.
    EXPECT_EQ((std::vector<Terminal>{{"U1", "~", "1", 3}, {"J1,A", "~", "1", 0}}), terminalsOf(net(s, "1.0")));
    const NldbPPort *u1pin1 = nldb::findPortByNR(nldb::findPart(b, "U1", false), "1", false);
    ASSERT_NE(nullptr, u1pin1->cport);
    EXPECT_EQ(3u, u1pin1->cport->direction);
    // In 1.x a pin named INPUT is a pin; the direction keyword follows it.
    EXPECT_EQ((std::vector<Terminal>{{"U1", "~", "2", 1}, {"U2", "~", "INPUT", 1}, {"-", "CLK_IN", "~", 1}}),
              terminalsOf(net(s, "CLK")));
    // A net without terminals is still entered in the database; it only has an empty list.
    EXPECT_EQ(0u, net(s, "NC1")->terminalCount);
    // Parts of one component share its component ports; a later part's port leaves the direction
    // that an earlier part gave the component port.
    const NldbComponent *hc00 = nldb::findComponent(b, "74HC00", false);
    EXPECT_EQ(1u, nldb::findCPortByNR(hc00, "14", false)->direction);
    // The direction is held separately in the part's port and in the component port. U2's own pin
    // 14 shows 0 while the shared component port keeps the 1 it had before.
    EXPECT_EQ(0u, nldb::findPortByNR(nldb::findPart(b, "U2", false), "14", false)->direction);
    // This compares pointers: both parts must refer to the very same component port, not to two
    // with equal contents.
    EXPECT_EQ(nldb::findPortByNR(nldb::findPart(b, "U2", false), "7", false)->cport,
              nldb::findPortByNR(nldb::findPart(b, "U1", false), "7", false)->cport);
    EXPECT_TRUE(invariantsHold(s.db));
}

TEST(KxlReaderContent, Syntax11QuotedWords)
{
    KxlSession s;
    ASSERT_EQ(0, s.parse(kxlData("board11.kxl")));
    const NldbBoard *b = s.db->curBoard;
    EXPECT_EQ(0x22u, b->netlistType);
    EXPECT_STREQ("Board 11", b->ID);
    EXPECT_STREQ("IC;A", nldb::findPart(b, "U 1", false)->component->ID);
    // Inside quotes the ';' in "1;2" does not end the net and the '!' in "NET !1" does not begin a
    // comment; both are kept as part of the word.
    EXPECT_EQ((std::vector<Terminal>{{"U 1", "~", "1;2", 0}, {"U2", "~", "3", 2}}), terminalsOf(net(s, "NET !1")));
    // An unclosed quote ends at the end of its line, comment character and all.
    EXPECT_EQ((std::vector<Terminal>{{"U2", "~", "a b   ! the quote runs to the end of the line", 0}}),
              terminalsOf(net(s, "N2")));
    EXPECT_EQ(1u, b->componentCount);
}

TEST(KxlReaderContent, Syntax20Adapter)
{
    KxlSession s;
    ASSERT_EQ(0, s.parse(kxlData("board20.kxl")));
    EXPECT_TRUE(s.errors().empty());
    const NldbBoard *b = s.db->curBoard;
    // 0x24 is what a plain 2.0 DESIGN gives; the additional 0x100 comes from the form of the
    // design statement.
    EXPECT_EQ(0x124u, b->netlistType);
    EXPECT_STREQ("ADAPTER 20", b->ID);
    EXPECT_STREQ("Rev B;2", b->designRevision);
    EXPECT_STREQ("CONN !x", nldb::findPart(b, "J 1", false)->component->ID);
    EXPECT_EQ(NLDB_NET_GROUND, net(s, "GND")->type);
    EXPECT_EQ(NLDB_NET_POWER, net(s, "VCC")->type);
    // VNEG has no terminals, as the warning tests show, yet it keeps the kind given in its header.
    EXPECT_EQ(NLDB_NET_POWER_NEG, net(s, "VNEG")->type);
    EXPECT_EQ(NLDB_NET_POWER_REF, net(s, "VREF")->type);
    EXPECT_EQ((std::vector<Terminal>{{"U1", "GND", "7", 0}, {"R1", "~", "2", 0}, {"-", "SHIELD", "~", 0}}),
              terminalsOf(net(s, "GND")));
    // "-" for both the name and the number: a new port with neither.
    EXPECT_EQ((std::vector<Terminal>{{"R1", "REF", "1", 0}, {"R1", "~", "~", 0}}), terminalsOf(net(s, "VREF")));
    // A trailing "," before ";" is accepted; a board port's second word is its number.
    EXPECT_EQ((std::vector<Terminal>{{"U1", "A", "1", 2}, {"J 1", "P 1", "1", 3}, {"-", "CLK", "~", 1}}),
              terminalsOf(net(s, "SIG")));
    // The two board ports are SHIELD, used in net GND, and CLK, used in net SIG.
    EXPECT_EQ(2u, b->ports.pportCount);
    // A named and numbered port is new even though the part has a port without name and number.
    EXPECT_EQ((std::vector<Terminal>{{"R1", "B", "3", 0}}), terminalsOf(net(s, "EXTRA")));
    // Counted over the nets, R1 has pin 2 in GND, REF with number 1 and the port without name and
    // number in VREF, and B with number 3 in EXTRA: 1 + 2 + 1 = 4.
    EXPECT_EQ(4u, nldb::findPart(b, "R1", false)->pportCount);
    EXPECT_TRUE(invariantsHold(s.db));
}

TEST(KxlReaderContent, DesignKindsAndClosingForms)
{
    // The type follows the opening word alone. DESIGN closed by END_DESIGN_ADAPTER still gives
    // 0x24, so the closing word need not match the opening one. The third case also shows that
    // keywords are accepted in lower case.
    struct Case {
        const char *open, *close;
        uint32_t type;
    };
    ScratchDir dir;
    for (const Case &c : {Case{"DESIGN_COMPONENT", "END_DESIGN", 0x224}, Case{"DESIGN", "END_DESIGN_ADAPTER", 0x24},
                          Case{"design_parallel_io", "end_design_component", 0x424}}) {
        writeFile(dir.file("k.kxl"), std::string("KXL_SYNTAX_VERSION 2.0;\n") + c.open + " D\n" + c.close + "\n");
        KxlSession s;
        EXPECT_EQ(0, s.parse(dir.file("k.kxl"))) << c.open;
        EXPECT_EQ(c.type, s.db->curBoard->netlistType) << c.open;
    }
}

// Repeating the same version is accepted, also in lower case, in quotes and with a space before
// the ';'. Two different versions are an error, which the table of malformed files covers.
TEST(KxlReaderContent, VersionStatementsMayRepeatAndDefaultTo10)
{
    ScratchDir dir;
    writeFile(dir.file("v.kxl"), "KXL_SYNTAX_VERSION 2.0;\nkxl_syntax_version \"2.0\" ;\nDESIGN D\nEND_DESIGN\n");
    KxlSession s;
    EXPECT_EQ(0, s.parse(dir.file("v.kxl")));
    EXPECT_EQ(0x24u, s.db->curBoard->netlistType);
    // Without a statement the file is 1.0: quotes are ordinary characters and "," is not a break.
    writeFile(dir.file("w.kxl"), "DESIGN \"A\nPART_LIST\nU1,\"x IC\nEND_PART_LIST\nEND_DESIGN\n");
    // A second session keeps the 1.0 file apart from the 2.0 board read above.
    KxlSession t;
    EXPECT_EQ(0, t.parse(dir.file("w.kxl")));
    EXPECT_EQ(0x21u, t.db->curBoard->netlistType);
    EXPECT_STREQ("\"A", t.db->curBoard->ID);
    ASSERT_NE(nullptr, t.db->curBoard->firstPart);
    EXPECT_STREQ("U1,\"x", t.db->curBoard->firstPart->ID);
}

TEST(KxlReaderContent, LongWordsAreCutAfter1024Characters)
{
    ScratchDir dir;
    const std::string longName(1024, 'x');
    // The name and "IC" are written without a space, as one word of 1026 characters. The first
    // 1024 become the part name and the remaining two are read as the next word, the component.
    // Were the word not cut, END_PART_LIST would be taken as the component and the read would
    // fail.
    writeFile(dir.file("l.kxl"), "DESIGN D\nPART_LIST\n" + longName + "IC\nEND_PART_LIST\nEND_DESIGN\n");
    KxlSession s;
    EXPECT_EQ(0, s.parse(dir.file("l.kxl")));
    const NldbPart *p = s.db->curBoard->firstPart;
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(longName, p->ID);
    EXPECT_STREQ("IC", p->component->ID);
}

TEST(KxlReaderContent, CrLfFilesReadLikeLfFiles)
{
    ScratchDir dir;
    for (const char *name : {"board10.kxl", "board11.kxl", "board20.kxl"}) {
        std::string text = readFile(kxlData(name)), crlf;
        // Builds the CR LF copy character by character, so the two files differ in nothing but
        // their line ends.
        for (char c : text)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        writeFile(dir.file("crlf.kxl"), crlf);
        // Mode 2 gives a warning with a line number for each net without terminals, which makes
        // the comparison of warnings a check of line counting too. In mode 1 the summary comes
        // once per process, so the two sessions could not agree on it.
        KxlSession lf(2), cr(2);
        ASSERT_EQ(0, lf.parse(kxlData(name)));
        ASSERT_EQ(0, cr.parse(dir.file("crlf.kxl")));
        EXPECT_EQ(describe(lf.db), describe(cr.db)) << name;
        EXPECT_EQ(lf.warnings(), cr.warnings()) << name; // same lines
    }
    // The line numbers of errors count CR LF as one line end.
    writeFile(dir.file("e.kxl"), "DESIGN X\r\nPART_LIST\r\nU1 IC\r\nEND_PART_LIST\r\nNETLIST\r\nN1 U2 1;\r\n");
    KxlSession e;
    EXPECT_EQ(4, e.parse(dir.file("e.kxl")));
    EXPECT_EQ(std::vector<std::string>{"KXL file (line 6): Part 'U2' has not been specified in PART_LIST"}, e.errors());
}

// ---- warnings for nets without terminals ------------------------------------------------------

// The summary warning is due once per process: each case starts as a fresh process would.
class KxlReaderWarnings : public ::testing::Test {
protected:
    // Runs before each test of this fixture. The flag belongs to the process and not to a session,
    // so a mode 1 read in an earlier test would otherwise use up the one summary.
    void SetUp() override { KxlReader_ResetEmptyNetSummary(); }
};

TEST_F(KxlReaderWarnings, SummaryWarningOncePerProcess)
{
    const std::string summary = "KXL file: Some nets without a terminal list have been specified";
    // Two independent sessions, each with its own context and database, show that the flag is
    // shared beyond both.
    KxlSession first(1), second(1);
    ASSERT_EQ(0, first.parse(kxlData("board10.kxl")));
    // board20 has a net without terminals as well, so the missing warning in the second session is
    // due to the flag and not to the file.
    ASSERT_EQ(0, second.parse(kxlData("board20.kxl")));
    EXPECT_EQ(std::vector<std::string>{summary}, first.warnings());
    EXPECT_EQ(1, first.tc.ctx.warningCount);
    EXPECT_TRUE(second.warnings().empty());
    EXPECT_EQ(0, second.tc.ctx.warningCount);
}

TEST_F(KxlReaderWarnings, SummaryFlagIsSetEvenWhenTheVerbositySuppressesIt)
{
    KxlSession quiet(1);
    // Low enough to keep the warning out of the log; the second session leaves the verbosity as it
    // was set up.
    quiet.tc.engine.verbosity = 1;
    ASSERT_EQ(0, quiet.parse(kxlData("board10.kxl")));
    EXPECT_TRUE(quiet.warnings().empty());
    KxlSession loud(1);
    ASSERT_EQ(0, loud.parse(kxlData("board10.kxl")));
    // The second read could show the summary but does not: the first one used it up although
    // nobody saw it.
    EXPECT_TRUE(loud.warnings().empty());
}

TEST_F(KxlReaderWarnings, ModeTwoNamesEachNetWithItsLineAndModeZeroIsSilent)
{
    KxlSession s(2);
    ASSERT_EQ(0, s.parse(kxlData("board20.kxl")));
    // Both files go through one session, so the warnings gather in reading order, while the line
    // numbers start afresh with the second file.
    ASSERT_EQ(0, s.parse(kxlData("board10.kxl")));
    EXPECT_EQ((std::vector<std::string>{"KXL file (line 13): Net 'VNEG' without any terminals has been specified",
                                        "KXL file (line 16): Net 'NC1' without any terminals has been specified"}),
              s.warnings());
    KxlSession silent(0);
    ASSERT_EQ(0, silent.parse(kxlData("board10.kxl")));
    EXPECT_TRUE(silent.warnings().empty());
    // Mode 0 leaves the once-flag alone.
    KxlSession later(1);
    ASSERT_EQ(0, later.parse(kxlData("board10.kxl")));
    // The summary still appears here, so neither the mode 2 reads nor the mode 0 read before it
    // set the flag.
    EXPECT_EQ(1u, later.warnings().size());
}

// ---- robustness -------------------------------------------------------------------------------

TEST(KxlReaderRobustness, DamagedFilesNeverBreakTheDatabase)
{
    ScratchDir dir;
    // The seed is fixed and the output of mt19937 is laid down by the C++ standard, so each run
    // damages the files in the same way and a failure can be repeated.
    std::mt19937 random(20240611);
    for (const char *name : {"board10.kxl", "board11.kxl", "board20.kxl"}) {
        const std::string text = readFile(kxlData(name));
        // every cut of the file
        for (size_t n = 0; n < text.size(); ++n) {
            // Takes the first n bytes, from none up to all but the last one, so words, quotes and
            // line ends are also cut in the middle.
            writeFile(dir.file("cut.kxl"), text.substr(0, n));
            KxlSession s(2);
            const int32_t rc = s.parse(dir.file("cut.kxl"));
            // Both results are possible: the cut at 0 is an empty file and reads well, while a cut
            // inside a list fails.
            ASSERT_TRUE(rc == 0 || rc == 4) << name << " cut at " << n;
            // Result and counter must agree in both directions: no failure without a counted
            // error, and no success with one.
            ASSERT_EQ(rc == 4, s.tc.ctx.errorCount > 0) << name << " cut at " << n;
            ASSERT_TRUE(invariantsHold(s.db)) << name << " cut at " << n;
        }
        // random damage: bytes replaced by delimiters, quotes, line ends, NUL and 8-bit bytes
        const char alphabet[] = {';', ',', ':', '"', '!', '-', '\n', '\r', ' ', '\0', '\xff', 'x', '1'};
        for (int round = 0; round < 300; ++round) {
            std::string damaged = text;
            // Up to three bytes change per round, as the same position may be drawn twice. The
            // array is built from single characters and has no terminator of its own, so its
            // sizeof is the number of choices, with the NUL as one of them.
            for (int k = 0; k < 3; ++k)
                damaged[random() % damaged.size()] = alphabet[random() % sizeof alphabet];
            writeFile(dir.file("bad.kxl"), damaged);
            KxlSession s(2);
            const int32_t rc = s.parse(dir.file("bad.kxl"));
            ASSERT_TRUE(rc == 0 || rc == 4);
            ASSERT_TRUE(invariantsHold(s.db)) << damaged;
        }
    }
}

TEST(KxlReaderRobustness, AllocationFailuresStopTheParseCleanly)
{
    // Count the allocations of a whole parse, then fail each one in turn.
    long total;
    {
        KxlSession s;
        // Taken after the session exists, so that only allocations of the parse are counted. The
        // loop below arms the failure at the same point, which makes nth run from 1 to total over
        // the same allocations.
        const long before = NldbTest_AllocationCount();
        ASSERT_EQ(0, s.parse(kxlData("board20.kxl")));
        total = NldbTest_AllocationCount() - before;
    }
    // Guards against a loop that tests nothing: if the counter stood still, total would be 0 and
    // the loop would pass without a single round.
    ASSERT_GT(total, 20);
    for (long nth = 1; nth <= total; ++nth) {
        // Taken before the session is created and compared after the inner block has destroyed it,
        // so any block left over from the broken-off parse shows up as a difference.
        const long live = NldbTest_LiveBlocks();
        {
            KxlSession s;
            NldbTest_FailAllocation(nth);
            const int32_t rc = s.parse(kxlData("board20.kxl"));
            // Disarmed before anything is checked, so that neither the checks nor the end of the
            // session can run into the planned failure.
            NldbTest_FailAllocation(0);
            ASSERT_EQ(4, rc) << nth;
            // The message carries no file line, and no follow-up error may join it.
            ASSERT_EQ(std::vector<std::string>{"Memory allocation error"}, s.errors()) << nth;
            ASSERT_TRUE(invariantsHold(s.db)) << nth;
        }
        ASSERT_EQ(live, NldbTest_LiveBlocks()) << nth;
    }
}

// From a megabyte on, the reader sizes the part and net key tables from the file's size before it
// reads a word (and its records take whole chunks of memory at once).
std::string paddedToAMegabyte(const std::string &kxl)
{
    std::string padded = kxl;
    // Stops only when the size exceeds 1048576 bytes. The added lines are comments behind the
    // netlist, so they change neither its contents nor the line numbers in its warnings. The text
    // passed in should end with a line end, or the first comment would join its last line.
    while (padded.size() <= (size_t(1) << 20))
        padded += "! padding padding padding padding padding padding padding padding padding\n";
    return padded;
}

TEST(KxlReaderLargeFiles, ANetlistPaddedPastAMegabyteReadsAsItDoesUnpadded)
{
    ScratchDir dir;
    // Made once and written twice, so the two files differ only in the padding. Without the clash
    // the netlist is well formed and both reads must return 0.
    const std::string netlist = kxldump::generatedKxl20(1000, 6000, false, 11);
    writeFile(dir.file("small.kxl"), netlist);
    writeFile(dir.file("large.kxl"), paddedToAMegabyte(netlist));
    std::string dumps[2];
    for (int i = 0; i < 2; ++i) {
        const std::string path = dir.file(i ? "large.kxl" : "small.kxl");
        KxlReader_ResetEmptyNetSummary();
        KxlSession s(2);
        const int32_t rc = s.parse(path);
        dumps[i] = kxldump::resultLine(rc, s.tc.ctx);
        for (const RecordedMessage &m : s.tc.log.messages)
            dumps[i] += kxldump::messageLine(m.kind, m.level, m.text.c_str());
        dumps[i] += kxldump::dumpDatabase(s.db);
        // The dump includes the name of the source file, which is different for the two reads;
        // without this step they could never be equal.
        dumps[i] = kxldump::withoutPath(dumps[i], path);
        EXPECT_EQ(0, rc) << path;
        EXPECT_TRUE(invariantsHold(s.db)) << path;
    }
    EXPECT_EQ(dumps[0], dumps[1]);
}

TEST(KxlReaderLargeFiles, AllocationFailuresBeforeAndAfterTheTablesAreSizedStopTheParseCleanly)
{
    // The board, its two sized tables and the first records.
    ScratchDir dir;
    writeFile(dir.file("large.kxl"), paddedToAMegabyte(kxldump::generatedKxl20(300, 2000, false, 7)));
    // Only the first eight allocations are failed in turn, as the interest here is in the start of
    // a large read. The test above goes through a whole parse, but with a small file.
    for (long nth = 1; nth <= 8; ++nth) {
        // As in the test above, the count is taken outside the block that holds the session, so
        // its destruction is part of what is compared.
        const long live = NldbTest_LiveBlocks();
        {
            KxlSession s;
            NldbTest_FailAllocation(nth);
            const int32_t rc = s.parse(dir.file("large.kxl"));
            NldbTest_FailAllocation(0);
            ASSERT_EQ(4, rc) << nth;
            ASSERT_EQ(std::vector<std::string>{"Memory allocation error"}, s.errors()) << nth;
            ASSERT_TRUE(invariantsHold(s.db)) << nth;
        }
        ASSERT_EQ(live, NldbTest_LiveBlocks()) << nth;
    }
}

// Reads must not change when the database's search structures do: the digests below are of the
// dumps (result, messages, every field, list order, link and cursor) that the reader gave before
// its key index moved from one database-wide hash table to one table per list owner. The generated
// files hold a part and a component of 5,000 ports and a board of 7,000 keys.
TEST(KxlReaderStability, ReadsOfFixturesAndLargeGeneratedFilesAreUnchanged)
{
    struct Case {
        // The first letter matters: a name beginning with 'g' is looked up in the scratch
        // directory, any other among the fixtures.
        const char *file;
        int32_t warningMode;
        uint64_t digest;
    };
    ScratchDir dir;
    writeFile(dir.file("g1.kxl"), kxldump::generatedKxl20(300, 2000, false, 7));
    // With the clash set, the last nets use a pin that is already taken, so this digest covers a
    // failing read: its result, its error and what was in the database when it stopped.
    writeFile(dir.file("g2.kxl"), kxldump::generatedKxl20(1000, 6000, true, 11));
    // CR LF line ends, tabs and comments change nothing, also where words cross read buffers
    writeFile(dir.file("g1x.kxl"), kxldump::withCrLfAndComments(kxldump::generatedKxl20(300, 2000, false, 7)));
    const Case cases[] = {
        {"g1.kxl", 1, 0x0402e4305db72b91ull},       {"g1.kxl", 2, 0xbe551d7e4dbb4671ull},
        {"g1x.kxl", 2, 0xbe551d7e4dbb4671ull},      {"g2.kxl", 1, 0x5630208b8e62e6c6ull},
        {"g2.kxl", 2, 0x273e9f41911dd07dull},
        {"board10.kxl", 1, 0xc5d502b3855beeb1ull}, {"board10.kxl", 2, 0x480f5de179fcc278ull},
        {"board11.kxl", 2, 0x2dec09c8256bc511ull}, {"board20.kxl", 1, 0xc09e42f49e09c1d0ull},
        {"board20.kxl", 2, 0xbcfe1b56119a3efaull},
    };
    for (const Case &c : cases) {
        const std::string path = c.file[0] == 'g' ? dir.file(c.file) : kxlData(c.file);
        // Needed for the mode 1 cases. Without it only the first of them would have the summary in
        // its dump, and the digest would depend on which tests had run before.
        KxlReader_ResetEmptyNetSummary();
        KxlSession s(c.warningMode);
        const int32_t rc = s.parse(path);
        // Result, messages and database are joined in this fixed order. The digest covers every
        // character, so a change to the wording or order of the dump alters the expected values
        // even when the reader behaves the same.
        std::string dump = kxldump::resultLine(rc, s.tc.ctx);
        for (const RecordedMessage &m : s.tc.log.messages)
            dump += kxldump::messageLine(m.kind, m.level, m.text.c_str());
        dump += kxldump::dumpDatabase(s.db);
        // The path is replaced first, because the scratch directory and the data folder may differ
        // from run to run. A digest cannot show what changed, so the start of the dump is printed
        // with the failure.
        EXPECT_EQ(c.digest, kxldump::digest(kxldump::withoutPath(dump, path)))
            << c.file << " mode " << c.warningMode << "; dump begins:\n"
            << dump.substr(0, 400);
        EXPECT_TRUE(invariantsHold(s.db)) << c.file;
    }
}

} // namespace
