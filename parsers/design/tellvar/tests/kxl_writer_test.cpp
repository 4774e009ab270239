// The KXL writer: golden bytes, design lines, component-port numbers, validation, backups and
// output-file failures, and round trips through the reader.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "kxl_test_support.h"

namespace {

using namespace nldb;

// A part port with its terminal in `net` (no component port).
void attach(NldbContext *ctx, NldbNet *net, NldbPPort *port, uint32_t direction)
{
    port->direction = direction;
    NldbTerminal *t = createTerminal(ctx, net, false);
    // ASSERT_NE leaves only the function it stands in, and needs that function to return void. On
    // a failure the caller goes on with a port that has no terminal.
    ASSERT_NE(nullptr, t);
    linkTerminalPort(t, port);
    linkPortTerminal(port, t);
}

// Adds a port to a part (and a component port with the same keys to its component, if any) and
// connects it to `net`.
NldbPPort *pin(NldbContext *ctx, NldbNet *net, NldbPart *part, const char *id, const char *nr, uint32_t direction)
{
    NldbPPort *p = createPort(ctx, part, id, nr, false);
    linkPortPart(p, part);
    // The component has to be linked to the part before its pins are added, as part() does. A part
    // without one, such as X1 in buildSmall, gets part ports only.
    if (part->component) {
        NldbCPort *c = createCPort(ctx, part->component, id, nr, false);
        linkCPortComponent(c, part->component);
        linkPortCPort(p, c);
        c->direction = direction;
    }
    attach(ctx, net, p, direction);
    return p;
}

// Board ports hang on the board's own `ports` member, reached through the net's owner, where pin()
// would use a part. They have no number, and a null id makes a port without a name.
NldbPPort *boardPort(NldbContext *ctx, NldbNet *net, const char *id, uint32_t direction)
{
    NldbPPort *p = createPort(ctx, &net->owner->ports, id, nullptr, false);
    attach(ctx, net, p, direction);
    return p;
}

// Looks the component up before creating it, so parts that name the same component share one
// object. A null component name leaves the part without one, and pin() then makes no component
// port for it.
NldbPart *part(NldbContext *ctx, NldbBoard *b, const char *id, const char *component)
{
    NldbPart *p = createPart(ctx, b, id, false);
    if (component) {
        NldbComponent *c = findComponent(b, component, false);
        if (!c)
            c = createComponent(ctx, b, component, false);
        linkPartComponent(p, c);
    }
    return p;
}

// Returns the database's current board, so it counts on NLDB_CreateBoard having made the new board
// current. The check is an EXPECT because ASSERT macros cannot be used in a function that returns
// a value.
NldbBoard *board(NldbContext *ctx, NldbDatabase *db, const char *id, uint32_t type)
{
    EXPECT_EQ(1, NLDB_CreateBoard(ctx, db, id, "source.kxl", type));
    NLDB_SetCurrentBoardNetlistType(db, type);
    return db->curBoard;
}

// Parts with and without component, board ports, a GROUND and a POWER net, a net without terminals,
// directions, ports without names, no revision.
void buildSmall(NldbContext *ctx, NldbDatabase *db)
{
    NldbBoard *b = board(ctx, db, "SMALL", 0x24);
    NldbPart *u1 = part(ctx, b, "U1", "IC");
    NldbPart *r10 = part(ctx, b, "R10", "RES");
    NldbPart *j1 = part(ctx, b, "J1", "CONN");
    NldbPart *x1 = part(ctx, b, "X1", nullptr);
    NldbNet *gnd = createNet(ctx, b, "GND", false);
    gnd->type = NLDB_NET_GROUND;
    NldbNet *vcc = createNet(ctx, b, "VCC", false);
    vcc->type = NLDB_NET_POWER;
    NldbNet *a = createNet(ctx, b, "SIG_A", false);
    NldbNet *bb = createNet(ctx, b, "SIG_B", false);
    createNet(ctx, b, "EMPTY", false);
    pin(ctx, gnd, u1, "GND", "3", 0);
    // Both pins of R10 have a number but no name. They are the cause of the missing-name warning
    // in the 2.0 golden test, while a check of the numbers finds nothing to report on this board.
    pin(ctx, gnd, r10, nullptr, "2", 0);
    pin(ctx, vcc, u1, "VCC", "4", 0);
    pin(ctx, a, u1, "A", "1", NLDB_DIR_INPUT);
    pin(ctx, a, j1, "P1", "1", NLDB_DIR_INOUT);
    boardPort(ctx, a, "CLK", NLDB_DIR_INPUT);
    pin(ctx, bb, u1, "B", "2", NLDB_DIR_OUTPUT);
    pin(ctx, bb, r10, nullptr, "1", 0);
    pin(ctx, bb, x1, "Q", "7", 0);
    boardPort(ctx, bb, "RST", 0);
}

TEST(KxlWriterGolden, SmallBoardIn20And10)
{
    ScratchDir dir;
    {
        // Each syntax gets its own session, because front() must be the progress message of this
        // very write and the warning lists must not mix. Options with 0x8 give syntax 2.0, those
        // without it 1.0.
        KxlSession s;
        buildSmall(&s.tc.ctx, s.db);
        ASSERT_EQ(0, s.write(dir.file("small20.kxl"), 0x8 | 0x2 | 0x4));
        EXPECT_EQ(readFile(kxlData("small20_golden.kxl")), readFile(dir.file("small20.kxl")));
        EXPECT_EQ(std::vector<std::string>{"Not all ports have port names specified"}, s.warnings());
        EXPECT_EQ("Creating KXL 2.0 netlist file '" + dir.file("small20.kxl") + "'", s.tc.log.messages.front().text);
        EXPECT_EQ(EngineMessage_Progress, s.tc.log.messages.front().kind);
        EXPECT_EQ(4, s.tc.log.messages.front().level);
        EXPECT_TRUE(s.errors().empty());
    }
    {
        KxlSession s;
        buildSmall(&s.tc.ctx, s.db);
        ASSERT_EQ(0, s.write(dir.file("small10.kxl"), 0x1 | 0x2 | 0x4));
        EXPECT_EQ(readFile(kxlData("small10_golden.kxl")), readFile(dir.file("small10.kxl")));
        EXPECT_EQ("Creating KXL 1.0 netlist file '" + dir.file("small10.kxl") + "'", s.tc.log.messages.front().text);
        EXPECT_TRUE(s.errors().empty());
        // Option 0x1 has the writer check port numbers in place of names. All part pins of the
        // small board have a number, so the nameless pins of R10 cause no warning here.
        EXPECT_TRUE(s.warnings().empty());
    }
}

TEST(KxlWriterGolden, WithoutBoardPortsAndDirections)
{
    ScratchDir dir;
    KxlSession s;
    buildSmall(&s.tc.ctx, s.db);
    // buildSmall sets no revision, so the line looked for below comes from this call alone.
    NLDB_SetCurrentBoardDesignRevision(&s.tc.ctx, s.db, "R 2");
    ASSERT_EQ(0, s.write(dir.file("plain.kxl"), 0x8));
    const std::string text = readFile(dir.file("plain.kxl"));
    EXPECT_NE(std::string::npos, text.find("DESIGN_REVISION     \"R 2\";\n"));
    // Columns are as wide as the longest quoted entry of the whole board plus two blanks, not of
    // this net. The longest part name is "R10", 5 characters with quotes, so "U1" with 4 gets 3
    // blanks. The longest pin names are "GND" and "VCC", so "A" gets 4 blanks and "P1" gets 3. A
    // comma separates terminals and a semicolon ends the net.
    EXPECT_NE(std::string::npos, text.find("    \"SIG_A\":\n        \"U1\"   \"A\"    \"1\",\n"
                                           "        \"J1\"   \"P1\"   \"1\";\n"));
    // CLK is a board port on SIG_A and an input, as is pin A of U1. With 0x2 and 0x4 both left
    // out, neither the port nor the direction word may appear.
    EXPECT_EQ(std::string::npos, text.find("CLK"));
    EXPECT_EQ(std::string::npos, text.find("INPUT"));
}

TEST(KxlWriterDesignLine, ByOptionBitsAndByNetlistType)
{
    struct Case {
        uint32_t options, type;
        const char *open, *close;
    };
    // Option bits go before the netlist type: 0x100 asks for DESIGN, 0x200 for the adapter, 0x400
    // for the component and 0x800 for parallel I/O, and the lowest bit set wins. Without them the
    // type decides by its bits 0x100, 0x200 and 0x400, again lowest first, so 0x324 is an adapter.
    // The last row shows that without 0x8 both are ignored and the name has no quotes.
    const Case cases[] = {
        {0x8, 0x24, "DESIGN              \"D\"\n", "END_DESIGN\n"},
        {0x8, 0x124, "DESIGN_ADAPTER      \"D\"\n", "END_DESIGN_ADAPTER\n"},
        {0x8, 0x224, "DESIGN_COMPONENT  \"D\"\n", "END_DESIGN_COMPONENT\n"},
        {0x8, 0x424, "DESIGN_PARALLEL_IO  \"D\"\n", "END_DESIGN_PARALLEL_IO\n"},
        {0x8, 0x324, "DESIGN_ADAPTER      \"D\"\n", "END_DESIGN_ADAPTER\n"},
        {0x8 | 0x100 | 0x200, 0x224, "DESIGN              \"D\"\n", "END_DESIGN\n"},
        {0x8 | 0x200, 0x24, "DESIGN_ADAPTER      \"D\"\n", "END_DESIGN_ADAPTER\n"},
        {0x8 | 0x400 | 0x800, 0x124, "DESIGN_COMPONENT  \"D\"\n", "END_DESIGN_COMPONENT\n"},
        {0x8 | 0x800, 0x24, "DESIGN_PARALLEL_IO  \"D\"\n", "END_DESIGN_PARALLEL_IO\n"},
        {0x200, 0x124, "DESIGN   D\n", "END_DESIGN\n"},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        KxlSession s;
        board(&s.tc.ctx, s.db, "D", c.type);
        ASSERT_EQ(0, s.write(dir.file("d.kxl"), c.options));
        const std::string text = readFile(dir.file("d.kxl"));
        // The version line and the blank line after it belong to syntax 2.0 only, so the expected
        // start of the file depends on 0x8. The opening line is compared with its padding and line
        // end, which keeps DESIGN from matching one of the longer keywords.
        const std::string head = c.options & 0x8 ? "KXL_SYNTAX_VERSION  \"2.0\";\n\n" : "";
        EXPECT_EQ(head + c.open, text.substr(0, head.size() + std::strlen(c.open))) << c.options << " " << c.type;
        EXPECT_EQ(std::string(c.close), text.substr(text.size() - std::strlen(c.close))) << c.options << " " << c.type;
        // An empty design reads back with the same kind.
        KxlSession back;
        ASSERT_EQ(0, back.parse(dir.file("d.kxl")));
    }
}

TEST(KxlWriterNumbers, ComponentPortNumbersFromPartPortsUnlessOption10)
{
    ScratchDir dir;
    // A fresh database is built for each value, since the write without 0x10 changes the component
    // ports and would spoil the other case.
    for (uint32_t extra : {0u, 0x10u}) {
        KxlSession s;
        NldbContext *ctx = &s.tc.ctx;
        NldbBoard *b = board(ctx, s.db, "D", 0x24);
        NldbPart *u1 = part(ctx, b, "U1", "IC");
        NldbNet *n = createNet(ctx, b, "N", false);
        NldbPPort *p1 = pin(ctx, n, u1, "A", "5", 0);
        NldbPPort *p2 = pin(ctx, n, u1, "B", "6", 0);
        // pin() gave both component ports the numbers of their part ports, 5 and 6. These two
        // calls make them differ, so the output shows which side a number came from.
        setCPortText(ctx, p1->cport, true, nullptr); // no number
        setCPortText(ctx, p2->cport, true, "66");    // a number of its own
        ASSERT_EQ(0, s.write(dir.file("n.kxl"), 0x8 | extra));
        const std::string text = readFile(dir.file("n.kxl"));
        // With 0x10 the database stays as it was and the part port numbers 5 and 6 are written.
        // Without it the missing component number is filled in from the part port and stays in the
        // database as 5, and B is written with its component's 66 instead of its own 6.
        if (extra) {
            EXPECT_EQ(nullptr, p1->cport->NR);
            EXPECT_STREQ("66", p2->cport->NR);
            EXPECT_NE(std::string::npos, text.find("\"A\"  \"5\",")) << text;
            EXPECT_NE(std::string::npos, text.find("\"B\"  \"6\";")) << text;
        } else {
            EXPECT_STREQ("5", p1->cport->NR);
            EXPECT_STREQ("66", p2->cport->NR);
            EXPECT_NE(std::string::npos, text.find("\"A\"  \"5\",")) << text;
            EXPECT_NE(std::string::npos, text.find("\"B\"  \"66\";")) << text;
        }
        EXPECT_TRUE(invariantsHold(s.db));
    }
}

TEST(KxlWriterNames, LongNamesAreWrittenWholeAndWritersRunSideBySide)
{
    ScratchDir dir;
    // Lengths far beyond usual names, so that a fixed-size line buffer or a cut-off name would
    // show in the text comparison.
    const std::string longPart(3000, 'p'), longNet(2000, 'n');
    auto build = [&](KxlSession &s) {
        NldbContext *ctx = &s.tc.ctx;
        NldbBoard *b = board(ctx, s.db, "D", 0x24);
        NldbPart *u = part(ctx, b, longPart.c_str(), "IC");
        NldbNet *n = createNet(ctx, b, longNet.c_str(), false);
        pin(ctx, n, u, "A", "1", 0);
    };
    KxlSession a, b;
    build(a);
    build(b);
    ASSERT_EQ(0, a.write(dir.file("a.kxl"), 0x8));
    const std::string expected = readFile(dir.file("a.kxl"));
    EXPECT_NE(std::string::npos, expected.find("    \"" + longPart + "\"  \"IC\";\n"));
    EXPECT_NE(std::string::npos, expected.find("    \"" + longNet + "\":\n        \"" + longPart + "\"  \"A\"  \"1\";\n"));
    // Two writers on two databases at the same time write what each writes alone.
    for (int round = 0; round < 20; ++round) {
        // Starting at -1 keeps a write that never stored its result from passing as 0. Each thread
        // sets its own variable, and both are read only after the joins, so the threads share
        // neither results, databases nor output files.
        int32_t ra = -1, rb = -1;
        std::thread ta([&] { ra = a.write(dir.file("ta.kxl"), 0x8); });
        std::thread tb([&] { rb = b.write(dir.file("tb.kxl"), 0x8); });
        ta.join();
        tb.join();
        ASSERT_EQ(0, ra);
        ASSERT_EQ(0, rb);
        ASSERT_EQ(expected, readFile(dir.file("ta.kxl")));
        ASSERT_EQ(expected, readFile(dir.file("tb.kxl")));
    }
}

// ---- validation -------------------------------------------------------------------------------

TEST(KxlWriterValidation, Syntax20WarnsOnceForAllMissingNames)
{
    ScratchDir dir;
    KxlSession s;
    NldbContext *ctx = &s.tc.ctx;
    NldbBoard *b = board(ctx, s.db, "D", 0x24);
    NldbPart *u1 = part(ctx, b, "U1", "IC");
    NldbNet *n = createNet(ctx, b, "N", false);
    // Two nameless part pins and two nameless board ports would give four messages if each were
    // reported. The test wants one warning in total, and the file is still written with result 0.
    pin(ctx, n, u1, nullptr, "1", 0);
    pin(ctx, n, u1, nullptr, "2", 0);
    boardPort(ctx, n, nullptr, 0);
    boardPort(ctx, n, nullptr, 0);
    ASSERT_EQ(0, s.write(dir.file("w.kxl"), 0x8 | 0x2));
    EXPECT_EQ(std::vector<std::string>{"Not all ports have port names specified"}, s.warnings());
    EXPECT_EQ(1, s.tc.ctx.warningCount);
    // With option 0x1 the numbers are checked instead: one warning and the remark of severity 1.
    KxlSession t;
    // The variables are pointed at the second session, as otherwise the new board would be built
    // in the database of s.
    ctx = &t.tc.ctx;
    b = board(ctx, t.db, "D", 0x24);
    u1 = part(ctx, b, "U1", "IC");
    n = createNet(ctx, b, "N", false);
    pin(ctx, n, u1, "A", nullptr, 0);
    pin(ctx, n, u1, "B", nullptr, 0);
    ASSERT_EQ(0, t.write(dir.file("w.kxl"), 0x8 | 0x1));
    EXPECT_EQ(std::vector<std::string>{"Not all ports have port numbers specified"}, t.warnings());
    const auto remarks = textsOfKind(t.tc.log, EngineMessage_Remark);
    ASSERT_EQ(1u, remarks.size());
    EXPECT_EQ("If port names must be interpreted as pin numbers, regenerate with 'Use pin names as pin numbers' option",
              remarks[0]);
    EXPECT_EQ(3, t.tc.log.messages.back().level); // severity 1
    // A missing number is written as a bare dash without quotes.
    EXPECT_NE(std::string::npos, readFile(dir.file("w.kxl")).find("\"U1\"  \"A\"  -,\n"));
}

TEST(KxlWriterValidation, Syntax10StopsAtTheFirstMissingKey)
{
    struct Case {
        uint32_t options;
        const char *portName, *portNumber, *boardPortName;
        const char *error;
        bool remark;
    };
    // Each row leaves out just one key, so the error can come only from that check. Option 0x1
    // demands part port numbers, 0x0 demands part port names, and 0x2 adds the check of board port
    // names. Only the missing numbers bring the extra remark.
    const Case cases[] = {
        {0x1, "A", nullptr, "J", "Not all ports have port numbers specified", true},
        {0x0, nullptr, "1", "J", "Not all ports have port names specified", false},
        {0x2, "A", "1", nullptr, "Not all board ports have port names specified", false},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        const std::string path = dir.file("board.kxl");
        // The old contents are written anew in each round. Otherwise the backup would hold the
        // output of the round before and the last check would fail.
        writeFile(path, "old contents\n");
        KxlSession s;
        NldbContext *ctx = &s.tc.ctx;
        NldbBoard *b = board(ctx, s.db, "D", 0x21);
        NldbPart *u1 = part(ctx, b, "U1", "IC");
        NldbNet *n = createNet(ctx, b, "N", false);
        pin(ctx, n, u1, c.portName, c.portNumber, 0);
        boardPort(ctx, n, c.boardPortName, 0);
        // In syntax 1.0 a missing key is an error with result 4, where syntax 2.0 only warns and
        // returns 0.
        EXPECT_EQ(4, s.write(path, c.options));
        EXPECT_EQ(std::vector<std::string>{c.error}, s.errors());
        const auto &last = s.tc.log.messages.back();
        if (c.remark) {
            EXPECT_EQ(EngineMessage_Remark, last.kind);
            EXPECT_EQ(1, last.level); // severity 0
        } else {
            EXPECT_EQ(EngineMessage_Error, last.kind);
        }
        // The header and the part list stay in the file, and the old file in its backup.
        EXPECT_EQ("DESIGN   D\n\nPART_LIST\n    U1  IC\nEND_PART_LIST\n\n", readFile(path));
        EXPECT_EQ("old contents\n", readFile(dir.file("board.!xl")));
    }
}

// ---- output file ------------------------------------------------------------------------------

TEST(KxlWriterFiles, BackupNames)
{
    ScratchDir dir;
    // A folder with a dot in its name shows that the search for the extension stays within the
    // file name.
    ASSERT_EQ(0, mkdir(dir.file("a.b").c_str(), 0755));
    struct Case {
        const char *name, *backup;
    };
    // The first character after the last dot of the file name becomes "!", as in x.tar.gz to
    // x.tar.!z. Without a dot, ".!" is added, and a name that ends in a dot just gets the "!". So
    // "board" and "board." share the backup name board.!.
    for (const Case &c : {Case{"board.kxl", "board.!xl"}, Case{"board", "board.!"}, Case{"a.b/board", "a.b/board.!"},
                          Case{"board.", "board.!"}, Case{"x.tar.gz", "x.tar.!z"}}) {
        const std::string path = dir.file(c.name), backup = dir.file(c.backup);
        writeFile(path, "previous\n");
        // An older backup must be replaced without an error; the contents check below would still
        // find this text if it were kept.
        writeFile(backup, "older backup\n");
        KxlSession s;
        board(&s.tc.ctx, s.db, "D", 0x21);
        ASSERT_EQ(0, s.write(path, 0)) << c.name;
        EXPECT_EQ("previous\n", readFile(backup)) << c.name;
        EXPECT_EQ("DESIGN   D\n", readFile(path).substr(0, 11)) << c.name;
        std::remove(backup.c_str());
    }
    // Without an existing file nothing is backed up.
    KxlSession s;
    board(&s.tc.ctx, s.db, "D", 0x21);
    ASSERT_EQ(0, s.write(dir.file("new.kxl"), 0));
    EXPECT_NE(0, access(dir.file("new.!xl").c_str(), F_OK));
}

TEST(KxlWriterFiles, ReadOnlyFileMissingFolderAndNoBoard)
{
    ScratchDir dir;
    const std::string path = dir.file("ro.kxl");
    writeFile(path, "keep me\n");
    ASSERT_EQ(0, chmod(path.c_str(), 0444));
    {
        KxlSession s;
        board(&s.tc.ctx, s.db, "D", 0x21);
        // Renaming a file depends on the rights of its folder, so a read-only file could still be
        // moved to a backup and replaced. The writer has to refuse before that step, which is why
        // the missing backup is checked along with the contents.
        EXPECT_EQ(4, s.write(path, 0));
        EXPECT_EQ(std::vector<std::string>{"File already exists and cannot be overwritten"}, s.errors());
        EXPECT_EQ("keep me\n", readFile(path));
        EXPECT_NE(0, access(dir.file("ro.!xl").c_str(), F_OK));
    }
    {
        KxlSession s;
        board(&s.tc.ctx, s.db, "D", 0x21);
        EXPECT_EQ(4, s.write(dir.file("no/such/folder.kxl"), 0));
        EXPECT_EQ(std::vector<std::string>{"Unable to open output file"}, s.errors());
        EXPECT_EQ(4, s.write(dir.path, 0)); // a folder is not replaced
        // The log keeps the messages of both failed writes in this session, one each.
        EXPECT_EQ(2u, s.errors().size());
    }
    {
        // No current board: result 4, no message, no file, no backup.
        const std::string existing = dir.file("existing.kxl");
        writeFile(existing, "untouched\n");
        KxlSession s;
        EXPECT_EQ(4, s.write(existing, 0x8));
        EXPECT_EQ(4, s.write(dir.file("none.kxl"), 0x8));
        EXPECT_TRUE(s.tc.log.messages.empty());
        EXPECT_EQ("untouched\n", readFile(existing));
        EXPECT_NE(0, access(dir.file("existing.!xl").c_str(), F_OK));
        EXPECT_NE(0, access(dir.file("none.kxl").c_str(), F_OK));
    }
    {
        KxlSession s;
        board(&s.tc.ctx, s.db, "D", 0x21);
        // These calls go past KxlSession::write, which passes its own context and database. A null
        // for either gives result 8, apart from the 4 of the other failures, and leaves no
        // message.
        EXPECT_EQ(8, NLDB_KxlCreateFile(nullptr, s.db, dir.file("x.kxl").c_str(), 0));
        EXPECT_EQ(8, NLDB_KxlCreateFile(&s.tc.ctx, nullptr, dir.file("x.kxl").c_str(), 0));
        EXPECT_TRUE(s.tc.log.messages.empty());
    }
}

TEST(KxlWriterFiles, AllocationFailureAndWriteFailure)
{
    ScratchDir dir;
    KxlSession s;
    board(&s.tc.ctx, s.db, "D", 0x21);
    // Set only after the board exists, so that the failure strikes inside the writer. It is reset
    // with 0 right after the write, before later code such as the session f needs memory again.
    NldbTest_FailAllocation(1);
    EXPECT_EQ(4, s.write(dir.file("m.kxl"), 0));
    NldbTest_FailAllocation(0);
    EXPECT_EQ(std::vector<std::string>{"File Create: Memory allocation problem"}, s.errors());
    // No file may be left behind, so the allocation has to fail before the output file is created.
    EXPECT_NE(0, access(dir.file("m.kxl").c_str(), F_OK));
    struct stat st {};
    // On Linux, opening /dev/full works but writing to it fails for lack of space, so the error
    // appears only when data is really sent out. Systems without this character device skip the
    // block.
    if (stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode)) {
        KxlSession f;
        board(&f.tc.ctx, f.db, "D", 0x21);
        EXPECT_EQ(4, f.write("/dev/full", 0)); // a device is written in place, never moved to a backup
        EXPECT_EQ(std::vector<std::string>{"Unable to write output file '/dev/full'"}, f.errors());
        EXPECT_EQ(0, stat("/dev/full", &st));
    }
}

// ---- round trips ------------------------------------------------------------------------------

// Names with blanks, ";" and "!", kinds, directions, board ports, ports without name or number.
void buildAwkward(NldbContext *ctx, NldbDatabase *db)
{
    NldbBoard *b = board(ctx, db, "Board; !1", 0x24);
    NLDB_SetCurrentBoardDesignRevision(ctx, db, "rev ;!");
    NldbPart *u1 = part(ctx, b, "U 1;", "IC !x");
    NldbPart *r1 = part(ctx, b, "!R1", "RES");
    NldbPart *j1 = part(ctx, b, "J,1:", "CONN 40");
    NldbNet *gnd = createNet(ctx, b, "GND !", false);
    gnd->type = NLDB_NET_GROUND;
    NldbNet *vcc = createNet(ctx, b, "+3.3V", false);
    vcc->type = NLDB_NET_POWER;
    // A bare dash marks a missing key in the file, so names that begin with or contain a dash
    // check that quoted text is not taken for that mark.
    NldbNet *neg = createNet(ctx, b, "-5V", false);
    neg->type = NLDB_NET_POWER_NEG;
    NldbNet *ref = createNet(ctx, b, "VREF", false);
    ref->type = NLDB_NET_POWER_REF;
    NldbNet *sig = createNet(ctx, b, "DATA ;0", false);
    createNet(ctx, b, "NC", false);
    pin(ctx, gnd, u1, "GND A", "7;1", 0);
    pin(ctx, gnd, r1, nullptr, "2", 0);
    boardPort(ctx, gnd, "SHIELD !", 0);
    pin(ctx, vcc, u1, "VCC", "14", NLDB_DIR_INPUT);
    pin(ctx, neg, j1, "P-5", nullptr, NLDB_DIR_OUTPUT);
    // Neither name nor number: such a port can be told from others only by its part and net, and
    // it must still come back from the file.
    pin(ctx, ref, r1, nullptr, nullptr, 0);
    pin(ctx, ref, j1, nullptr, nullptr, NLDB_DIR_INPUT);
    pin(ctx, sig, u1, "D0 out", "1", NLDB_DIR_INOUT);
    pin(ctx, sig, j1, "P1", "1", NLDB_DIR_OUTPUT);
    pin(ctx, sig, r1, "R", "1", 0);
    boardPort(ctx, sig, "J 9", NLDB_DIR_INPUT);
}

TEST(KxlRoundTrip, Syntax20)
{
    ScratchDir dir;
    KxlSession source;
    buildAwkward(&source.tc.ctx, source.db);
    const uint32_t options = 0x8 | 0x2 | 0x4;
    ASSERT_EQ(0, source.write(dir.file("one.kxl"), options));
    KxlSession back(2);
    // The text after << is evaluated only when the assertion fails, so front() is not called on
    // the empty list of a successful parse.
    ASSERT_EQ(0, back.parse(dir.file("one.kxl"))) << back.errors().front();
    EXPECT_TRUE(back.errors().empty());
    // Compares the two databases themselves. The second write further down then compares bytes,
    // which also covers details of the output that the description may leave out.
    EXPECT_EQ(describe(source.db), describe(back.db));
    EXPECT_STREQ("rev ;!", back.db->curBoard->designRevision);
    EXPECT_TRUE(invariantsHold(back.db));
    ASSERT_EQ(0, back.write(dir.file("two.kxl"), options));
    EXPECT_EQ(readFile(dir.file("one.kxl")), readFile(dir.file("two.kxl")));
}

TEST(KxlRoundTrip, Syntax10WithPinNumbers)
{
    ScratchDir dir;
    KxlSession source;
    // The source is read from a data file here, so the first written file already depends on the
    // reader. Options without 0x8 keep the output in syntax 1.0, with 0x1 for the number check.
    ASSERT_EQ(0, source.parse(kxlData("board10.kxl")));
    const uint32_t options = 0x1 | 0x2 | 0x4;
    ASSERT_EQ(0, source.write(dir.file("one.kxl"), options));
    KxlSession back;
    ASSERT_EQ(0, back.parse(dir.file("one.kxl")));
    EXPECT_EQ(describe(source.db), describe(back.db));
    ASSERT_EQ(0, back.write(dir.file("two.kxl"), options));
    EXPECT_EQ(readFile(dir.file("one.kxl")), readFile(dir.file("two.kxl")));
}

TEST(KxlRoundTrip, ReadFilesWrittenAgainIn20)
{
    ScratchDir dir;
    for (const char *name : {"board11.kxl", "board20.kxl"}) {
        KxlSession source;
        ASSERT_EQ(0, source.parse(kxlData(name)));
        // Option 0x10 keeps the writer from filling in component port numbers, so writing does not
        // alter the database just read. Only the two written files are compared, not the
        // databases: the first output must be reproduced byte for byte after being read back.
        ASSERT_EQ(0, source.write(dir.file("one.kxl"), 0x8 | 0x2 | 0x4 | 0x10));
        KxlSession back;
        ASSERT_EQ(0, back.parse(dir.file("one.kxl"))) << name;
        ASSERT_EQ(0, back.write(dir.file("two.kxl"), 0x8 | 0x2 | 0x4 | 0x10));
        EXPECT_EQ(readFile(dir.file("one.kxl")), readFile(dir.file("two.kxl"))) << name;
    }
}

} // namespace
