// Reading FOLVANE lines: the line kinds, statements, calls and their checks, one table over a
// fixture file and one over single lines; the error prefixes; the structure of sections and loops.
#include "folvanetestsupport.h"

#include <QtCore/QTextStream>

namespace {

// The kind and parameter bits as the command answers them through its operations.
quint32 kindOf(QViFolvaneCommand *c)
{
    // Each operation adds its own bit, so comparing the whole value also checks that the other
    // kinds answer no. A command that called itself both a function and an error would give 0x6
    // and match neither 0x4 nor 0x2. No row of the two tables expects 0x10000 or 0x20000, so the
    // template bits are checked to be off throughout.
    return (c->isComment() ? 0x1u : 0u) | (c->isError() ? 0x2u : 0u) | (c->isFunction() ? 0x4u : 0u)
        | (c->isSection() ? 0x10u : 0u) | (c->isEndSection() ? 0x20u : 0u) | (c->isLoop() ? 0x100u : 0u)
        | (c->isEndLoop() ? 0x200u : 0u) | (c->isWait() ? 0x1000u : 0u) | (c->hasTemplateAddress() ? 0x10000u : 0u)
        | (c->hasTemplateData() ? 0x20000u : 0u);
}

// Every paramFlags bit that has an operation (the wait-time bit has none).
quint32 flagsOf(QViFolvaneCommand *c)
{
    // The bits add up in the same way as the kinds. The TestMemory32 call inside the INIT loop
    // expects 0x2098: 0x2000 for the section, 0x80 for the mask, 0x10 for the address and 0x8 for
    // the data. The loop line with 0x3400 is 0x2000 for INIT, 0x1000 for stopping on no error and
    // 0x400 for the timeout.
    return (c->hasFileName() ? 0x1u : 0u) | (c->hasLength() ? 0x2u : 0u) | (c->hasRegister() ? 0x4u : 0u)
        | (c->hasData() ? 0x8u : 0u) | (c->hasAddress() ? 0x10u : 0u) | (c->hasStartAddress() ? 0x20u : 0u)
        | (c->hasStopAddress() ? 0x40u : 0u) | (c->hasDontCareMask() ? 0x80u : 0u) | (c->isEndlessLoop() ? 0x100u : 0u)
        | (c->isCountedLoop() ? 0x200u : 0u) | (c->isTimeoutLoop() ? 0x400u : 0u) | (c->stopsOnError() ? 0x800u : 0u)
        | (c->stopsOnNoError() ? 0x1000u : 0u) | (c->inInitSection() ? 0x2000u : 0u)
        | (c->inFinalSection() ? 0x4000u : 0u) | (c->inWrCycleSection() ? 0x8000u : 0u)
        | (c->inRdCycleSection() ? 0x10000u : 0u) | (c->inWrEnableSection() ? 0x20000u : 0u)
        | (c->inRdEnableSection() ? 0x40000u : 0u) | (c->hasModifyMask() ? 0x100000u : 0u);
}

// The units are numbered 1 for S, 2 for MS, 3 for US and 4 for NS, with 0 when none answers. The
// first yes wins, so a command claiming two units would not be noticed here. Loop timeouts go
// through the same wait operations: "LOOP TIMEOUT = 5 MS" expects unit 2.
quint32 unitOf(QViFolvaneCommand *c)
{
    return c->isWaitUnitS() ? 1 : c->isWaitUnitMS() ? 2 : c->isWaitUnitUS() ? 3 : c->isWaitUnitNS() ? 4 : 0;
}

// One expected command. check() compares every member, so a member left out of a row is still an
// expectation: its default must be what the command answers. The rows use designated initializers,
// which C++ accepts only in declaration order, so a new member has to be placed where existing
// rows still compile.
struct Expect
{
    quint32 line;
    quint32 kind;
    quint32 flags = 0;
    // Stays 0 for lines that are no call, for rejected calls and for the private function
    // MyPrivate, which is accepted as a function all the same.
    quint32 id = 0;       // functionId
    quint32 fnNo = 0;     // functionNumber
    qint32 depth = 0;
    // All four values are read through registerNumber(), so which one it is follows from the kind
    // and flags of the row.
    quint32 number = 0;   // register, count, timeout or wait time
    quint32 unit = 0;
    // The three wide values change meaning with the function. SaveMemory answers its length 64
    // through data(), and RunProgram answers its start address 0x100 through data() and its stop
    // address 0x200 through dontCareMask(). The flags tell them apart: 0x71 for RunProgram is file
    // name, address, start and stop address.
    quint64 address = 0;
    quint64 data = 0;
    // Also holds the modify mask of the RdModWr calls, which sets flag 0x100000 instead of 0x80.
    quint64 mask = 0;
    // The text includes its leading '#' or '!'.
    const char *comment = "";
    const char *error = "";
    const char *file = "";
    const char *name = "";  // displayName
    // 64 is the answer when the function name carries no width, and also for a rejected call: the
    // refused TestMemory32 expects width 64 although its widthText is "32".
    quint32 width = 64;     // dataWidth
    const char *widthText = "";
};

// Uses EXPECT throughout, so one run shows every member that differs in a row rather than the
// first one only. The command must not be null, because the trace line already reads from it.
void check(QViFolvaneCommand *c, const Expect &e)
{
    SCOPED_TRACE(testing::Message() << "line " << e.line << ": " << c->line().toStdString());
    EXPECT_EQ(c->lineNumber(), e.line);
    EXPECT_EQ(kindOf(c), e.kind);
    EXPECT_EQ(flagsOf(c), e.flags);
    EXPECT_EQ(c->functionId(), e.id);
    EXPECT_EQ(c->functionNumber(), e.fnNo);
    EXPECT_EQ(c->loopDepth(), e.depth);
    EXPECT_EQ(c->registerNumber(), e.number);
    EXPECT_EQ(unitOf(c), e.unit);
    EXPECT_EQ(c->address(), e.address);
    EXPECT_EQ(c->data(), e.data);
    EXPECT_EQ(c->dontCareMask(), e.mask);
    // QString's == treats a null and an empty string as equal, so the default "" accepts both. A
    // test that cares about the difference has to ask isNull() itself.
    EXPECT_EQ(c->comment(), QString::fromLatin1(e.comment));
    EXPECT_EQ(c->errorText(), QString::fromLatin1(e.error));
    EXPECT_EQ(c->fileName(), QString::fromLatin1(e.file));
    EXPECT_EQ(c->displayName(), QString::fromLatin1(e.name));
    EXPECT_EQ(c->dataWidth(), e.width);
    EXPECT_EQ(c->dataWidthText(), QString::fromLatin1(e.widthText));
    // The same for every row, hence no member in Expect. A width in the function name changes
    // dataWidth() only: TestMemory32 answers 32 there and still 64 here.
    EXPECT_EQ(c->addressWidth(), 64u);
}

using FolvaneLines = FolvaneTest;

// Reads one file from top to bottom, so sections, loops and call numbers carry over from row to
// row. A change to a fixture line can therefore shift the expectations of the rows after it.
TEST_F(FolvaneLines, FixtureReadsLineByLine)
{
    // The symbols have to be there before the read, because parameter values are resolved while
    // the lines are parsed. Row 22 expects address 0x4000, not 0x5000, and row 23 refuses the
    // lower-case 'base', so symbol names are case-sensitive.
    parser->addSymbol("BASE", "0x4000");
    parser->addSymbol("BASE", "0x5000"); // the first definition wins
    bool error = false;
    // Line errors do not stop the read: the flag comes back true, yet the commands after a bad
    // line are still delivered and counted.
    const quint32 count = parser->readFolvane(fixture("lines.fv"), &error);
    EXPECT_TRUE(error);

    const QList<Expect> table = {
        {.line = 1, .kind = 0x1, .comment = "# header comment"},
        {.line = 3, .kind = 0x10, .flags = 0x2000},
        {.line = 4, .kind = 0x1000, .flags = 0x2000, .number = 100, .unit = 2},
        {.line = 5, .kind = 0x1000, .flags = 0x2000, .number = 100, .unit = 2, .comment = "# short"},
        {.line = 6, .kind = 0x1000, .flags = 0x2000, .number = 100, .unit = 2},
        {.line = 7, .kind = 0x2, .flags = 0x2000, .error = "Error: invalid command 'WAIT = 100'"},
        {.line = 8, .kind = 0x100, .flags = 0x2200, .depth = 1, .number = 3},
        {.line = 9, .kind = 0x4, .flags = 0x2098, .id = 21, .fnNo = 1, .depth = 1, .address = 0x10, .data = 0xff,
         .mask = 0xffff00ff, .name = "TestMemory32", .width = 32, .widthText = "32"},
        {.line = 10, .kind = 0x200, .flags = 0x2200, .depth = 1},
        {.line = 11, .kind = 0x2, .fnNo = 2, .error = "Error: function 'TestMemory32' not allowed in INIT section",
         .widthText = "32"},
        {.line = 12, .kind = 0x100, .flags = 0x3400, .depth = 1, .number = 5, .unit = 1},
        {.line = 13, .kind = 0x200, .flags = 0x3400, .depth = 1, .comment = "! done"},
        {.line = 14, .kind = 0x20, .flags = 0x2000},
        {.line = 15, .kind = 0x10, .flags = 0x4000},
        {.line = 16, .kind = 0x2, .flags = 0x4000, .error = "Error: invalid command 'LOOP STOP = MAYBE'"},
        {.line = 17, .kind = 0x20, .flags = 0x4000},
        {.line = 18, .kind = 0x4, .flags = 0x18, .id = 19, .fnNo = 3, .address = 0x1000, .data = 0xff,
         .comment = "# set", .name = "WriteMemory32", .width = 32, .widthText = "32"},
        {.line = 19, .kind = 0x2, .fnNo = 4, .error = "Error: invalid comment done, '#' or '!' expected"},
        {.line = 20, .kind = 0x4, .flags = 0x18, .id = 19, .fnNo = 5, .address = 16, .data = 10,
         .name = "WriteMemory32", .width = 32, .widthText = "32"},
        {.line = 21, .kind = 0x2, .fnNo = 6, .error = "Error: invalid parameter value (Address = '0X10')",
         .widthText = "32"},
        {.line = 22, .kind = 0x4, .flags = 0x18, .id = 19, .fnNo = 7, .address = 0x4000, .data = 1,
         .name = "WriteMemory32", .width = 32, .widthText = "32"},
        {.line = 23, .kind = 0x2, .fnNo = 8, .error = "Error: invalid parameter value (Address = 'base')",
         .widthText = "32"},
        {.line = 24, .kind = 0x4, .flags = 0x11, .id = 31, .fnNo = 9, .address = 0x2000, .file = "dir/a,b.bin",
         .name = "LoadMemory"},
        {.line = 25, .kind = 0x2, .fnNo = 10, .error = "Error: function 'Init' takes 3 parameters (2 given)"},
        {.line = 26, .kind = 0x2, .fnNo = 11, .error = "Error: function 'ReadPC' takes 0 parameters (1 given)"},
        {.line = 27, .kind = 0x4, .fnNo = 12, .name = "MyPrivate"},
        {.line = 28, .kind = 0x2, .fnNo = 13,
         .error = "Error: private function 'MyPrivate' with parameters is not supported"},
        {.line = 29, .kind = 0x2, .fnNo = 14, .error = "Error: illegal function 'Loop'"},
        {.line = 30, .kind = 0x2, .fnNo = 15,
         .error = "Error: function 'ReadMemory' has template parameter TA that is not allowed in  section"},
        {.line = 31, .kind = 0x2, .error = "Error: invalid command 'FOO'"},
        {.line = 32, .kind = 0x2, .error = "Error: invalid command 'F(a # b)'"},
        {.line = 33, .kind = 0x2, .error = "Error: invalid command 'SECTION = WRCYCLE'"},
        {.line = 34, .kind = 0x4, .flags = 0x18, .id = 18, .fnNo = 16, .address = 0x20, .data = 1,
         .name = "RdModWrMemory16", .width = 16, .widthText = "16"},
        {.line = 35, .kind = 0x2, .fnNo = 17,
         .error = "Error: function 'RdModWrMemory16' takes 2 or 3 parameters (4 given)", .widthText = "16"},
        {.line = 36, .kind = 0x4, .flags = 0x18, .id = 21, .fnNo = 18, .address = 0x10, .data = 0xff,
         .name = "TestMemory32", .width = 32, .widthText = "32"},
        {.line = 37, .kind = 0x4, .flags = 0x13, .id = 32, .fnNo = 19, .address = 0x100, .data = 64,
         .file = "out.bin", .name = "SaveMemory"},
        {.line = 38, .kind = 0x4, .flags = 0x71, .id = 34, .fnNo = 20, .address = 0, .data = 0x100, .mask = 0x200,
         .file = "prog.elf", .name = "RunProgram"},
        {.line = 39, .kind = 0x4, .flags = 0xC, .id = 7, .fnNo = 21, .number = 0xFFFFFFFF, .data = 15,
         .name = "WriteRegister"},
        {.line = 40, .kind = 0x4, .id = 2, .fnNo = 22, .name = "Init"},
        {.line = 41, .kind = 0x10, .flags = 0x2000},
        {.line = 42, .kind = 0x2, .fnNo = 23,
         .error = "Error: function 'ReadMemory' has template parameter TA that is not allowed in INIT section"},
        {.line = 43, .kind = 0x20, .flags = 0x2000},
    };
    const QList<QViFolvaneCommand *> list = commands();
    // Must stop the test on a mismatch, since the loop below uses one index for both lists and
    // would run past the end of the shorter one.
    ASSERT_EQ(list.size(), table.size());
    // The return value counts commands of every kind, error and comment lines included, and not
    // the lines of the file.
    EXPECT_EQ(count, quint32(table.size()));
    for (qsizetype i = 0; i < table.size(); ++i)
        check(list.at(i), table.at(i));

    // The last Init call names the core, board and device; the one with two texts named nothing.
    EXPECT_EQ(parser->core(), "ARM7");
    EXPECT_EQ(parser->board(), "B1");
    EXPECT_EQ(parser->device(), "U1");
    // The parser answers the name exactly as it was passed in, with the folder.
    EXPECT_EQ(parser->fileName(), fixture("lines.fv"));
    EXPECT_FALSE(parser->hasError()); // line errors stay in their commands
}

TEST_F(FolvaneLines, SingleLinesWithoutStructure)
{
    const QList<std::pair<const char *, Expect>> table = {
        {"LOOP", {.line = 1, .kind = 0x100, .flags = 0x100}},
        {"LOOP 3", {.line = 1, .kind = 0x100, .flags = 0x200, .number = 3}},
        {"LOOP = 2 STOP = ERROR", {.line = 1, .kind = 0x100, .flags = 0xA00, .number = 2}},
        {"loop stop=noerror", {.line = 1, .kind = 0x100, .flags = 0x1100}},
        {"LOOP TIMEOUT = 5 MS", {.line = 1, .kind = 0x100, .flags = 0x400, .number = 5, .unit = 2}},
        {"LOOP TIMEOUT = 5",
         {.line = 1, .kind = 0x2, .error = "Error: invalid comment TIMEOUT = 5, '#' or '!' expected"}},
        {"LOOPS", {.line = 1, .kind = 0x2, .error = "Error: invalid command 'LOOPS'"}},
        {"END_LOOP", {.line = 1, .kind = 0x200}},
        {"END_LOOP done", {.line = 1, .kind = 0x2, .error = "Error: invalid comment done, '#' or '!' expected"}},
        {"SECTION INIT", {.line = 1, .kind = 0x10}},
        {"  END_SECTION  # end", {.line = 1, .kind = 0x20, .comment = "# end"}},
        {"WAIT 2 S", {.line = 1, .kind = 0x1000, .number = 2, .unit = 1}},
        {"WAIT=7ns", {.line = 1, .kind = 0x1000, .number = 7, .unit = 4}},
        {"WAIT 5 SEC", {.line = 1, .kind = 0x2, .error = "Error: invalid command 'WAIT 5 SEC'"}},
        {"TestMemory32(0x10,0xff)", {.line = 1, .kind = 0x4, .flags = 0x18, .id = 21, .fnNo = 1, .address = 0x10,
                                     .data = 0xff, .name = "TestMemory32", .width = 32, .widthText = "32"}},
        {"WriteMemory(0x10,,0x20)", {.line = 1, .kind = 0x4, .flags = 0x18, .id = 27, .fnNo = 1, .address = 0x10,
                                     .data = 0x20, .name = "WriteMemory"}},
        {"WriteMemory(0x10)",
         {.line = 1, .kind = 0x2, .fnNo = 1, .error = "Error: function 'WriteMemory' takes 2 parameters (1 given)"}},
        {"RdModWrMemory8(0x1, 0xF0, 0x0F)", {.line = 1, .kind = 0x4, .flags = 0x100018, .id = 14, .fnNo = 1,
                                             .address = 1, .data = 0xF0, .mask = 0x0F, .name = "RdModWrMemory8",
                                             .width = 8, .widthText = "8"}},
        {"WriteMemory8(0x10, 0xFFFFFFFFFFFFFFFFF)",
         {.line = 1, .kind = 0x2, .fnNo = 1,
          .error = "Error: invalid parameter value (Data = '0xFFFFFFFFFFFFFFFFF')", .widthText = "8"}},
        {"WriteMemory64(18446744073709551615, \"0o17\")",
         {.line = 1, .kind = 0x4, .flags = 0x18, .id = 23, .fnNo = 1, .address = ~quint64(0), .data = 15,
          .name = "WriteMemory64", .widthText = "64"}},
        {"ReadRegister(0x)", {.line = 1, .kind = 0x2, .fnNo = 1, .error = "Error: invalid parameter value (Register = '0x')"}},
        {"TestMemory(0x1, 0x2, 0x3, 0x4)",
         {.line = 1, .kind = 0x2, .fnNo = 1, .error = "Error: function 'TestMemory' takes 2 or 3 parameters (4 given)"}},
        {"GetDebugID ( ) # id", {.line = 1, .kind = 0x4, .id = 6, .fnNo = 1, .comment = "# id", .name = "GetDebugID"}},
        {"ReadPC(1) # c", {.line = 1, .kind = 0x2, .fnNo = 1, .error = "Error: function 'ReadPC' takes 0 parameters (1 given)"}},
        {"Init(\"ARM 7\", \"a(b\", \"\")", {.line = 1, .kind = 0x4, .id = 2, .fnNo = 1, .name = "Init"}},
        {"! note", {.line = 1, .kind = 0x1, .comment = "! note"}},
    };
    for (const auto &[text, expect] : table) {
        LineCommand c(parser.get(), QString::fromLatin1(text));
        // Ends the test on a null command, which check() would dereference. The text is added to
        // the message because no trace is set yet.
        ASSERT_NE(c.command, nullptr) << text;
        check(c.command, expect);
        // Only the outer blanks go: "  END_SECTION  # end" is answered as "END_SECTION  # end",
        // with the inner spacing as written.
        EXPECT_EQ(c->line(), QString::fromLatin1(text).trimmed());
    }
    // The Init call above gave the header values, quotes removed and the bracket inside kept.
    EXPECT_EQ(parser->core(), "ARM 7");
    EXPECT_EQ(parser->board(), "a(b");
    EXPECT_EQ(parser->device(), "");
    // An empty line is no command unless empty lines are kept; commands from parseLine are not listed.
    EXPECT_EQ(parser->parseLine("   "), nullptr);
    // The option takes effect for the next line parsed. The call above returned null for blanks
    // only, and the same kind of line now gives a command.
    parser->setKeepEmptyLines(true);
    LineCommand empty(parser.get(), "");
    ASSERT_NE(empty.command, nullptr);
    EXPECT_TRUE(empty->isComment());
    // A kept empty line counts as a comment, and the null text is what tells it from a written
    // one. Comparing with "" would not show this.
    EXPECT_TRUE(empty->comment().isNull());
    EXPECT_EQ(parser->firstCommand(), nullptr);
    // The position is -1 because the list is empty, even though the command itself is valid.
    EXPECT_EQ(parser->findCommand(empty.command), -1);
}

TEST_F(FolvaneLines, ErrorPrefixFollowsTheOptions)
{
    // A file name written with either separator shows its base name.
    const QString file = writeFile("C:\\data\\t1.txt", "# one\nWAIT 1 S\nFOO\n");
    struct Row
    {
        bool showFile, showLine;
        const char *text;
    } rows[] = {
        {false, false, "Error: invalid command 'FOO'"},
        {false, true, "Error line 3: invalid command 'FOO'"},
        {true, false, "Error file 't1.txt': invalid command 'FOO'"},
        {true, true, "Error file 't1.txt' line 3: invalid command 'FOO'"},
    };
    for (const Row &row : rows) {
        // Set before the read because the text is built with the options in force at that time.
        // readFolvane leaves them alone, whereas clear() puts them back to their defaults.
        parser->setErrorShowsFile(row.showFile);
        parser->setErrorShowsLine(row.showLine);
        bool error = false;
        // Three commands: the comment, the wait and the bad line. The file is read again in each
        // pass, and the size check below shows that the new list replaces the old one instead of
        // growing it.
        EXPECT_EQ(parser->readFolvane(file, &error), 3u);
        EXPECT_TRUE(error);
        const QList<QViFolvaneCommand *> list = commands();
        ASSERT_EQ(list.size(), 3);
        EXPECT_TRUE(list[2]->isError());
        EXPECT_EQ(list[2]->errorText(), QString::fromLatin1(row.text));
    }
}

// Reads text and returns the commands.
QList<QViFolvaneCommand *> readText(QViFolvaneParser *parser, const QByteArray &text, bool *error)
{
    // The stream reads through a pointer to this string, so the string has to outlive the stream.
    QString content = QString::fromLatin1(text);
    QTextStream stream(&content);
    // Needed because parseStream appends to the list. Without it a second call in the same test
    // would also return the commands of the first. It resets the parser's options as well, so an
    // option set before readText has no effect.
    parser->clear();
    parser->parseStream(&stream, error);
    QList<QViFolvaneCommand *> list;
    // The list holds plain pointers into the parser's own list, which the next readText empties.
    // Finish with one result before asking for another.
    for (QViFolvaneCommand *c = parser->firstCommand(); c; c = parser->nextCommand())
        list.append(c);
    return list;
}

TEST_F(FolvaneLines, FileEndingInsideASectionAndALoopGetsTwoClosingErrors)
{
    bool error = false;
    const auto list = readText(parser.get(), "SECTION = INIT\nLOOP\nWriteMemory(1, 2)\n\n", &error);
    EXPECT_TRUE(error);
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list[2]->loopDepth(), 1);
    EXPECT_EQ(list[3]->lineNumber(), 5u);
    EXPECT_EQ(list[3]->errorText(), "Error: each SECTION must be closed by an END_SECTION specification");
    EXPECT_EQ(list[4]->lineNumber(), 6u);
    EXPECT_EQ(list[4]->errorText(), "Error: each LOOP must be closed by an END_LOOP specification");

    // Only a loop open: its error is the first past the last line.
    const auto loopOnly = readText(parser.get(), "LOOP\nWAIT 1 S\n", &error);
    ASSERT_EQ(loopOnly.size(), 3);
    EXPECT_EQ(loopOnly[2]->lineNumber(), 3u);
    EXPECT_EQ(loopOnly[2]->errorText(), "Error: each LOOP must be closed by an END_LOOP specification");
}

TEST_F(FolvaneLines, RejectedLoopKeepsItsEndLoopApartFromTheOuterLoop)
{
    bool error = false;
    // The second LOOP is refused because its timeout has no unit. It is still counted as an open
    // loop; otherwise the first END_LOOP would close the outer loop and the second would be left
    // without a partner.
    const auto list = readText(parser.get(),
                               "LOOP STOP = ERROR\nLOOP TIMEOUT = 5\nEND_LOOP\nEND_LOOP\nWAIT 1 MS\n", &error);
    EXPECT_TRUE(error);
    ASSERT_EQ(list.size(), 5);
    EXPECT_TRUE(list[1]->isError());
    EXPECT_EQ(list[1]->loopDepth(), 2);
    EXPECT_TRUE(list[2]->isEndLoop());
    EXPECT_EQ(list[2]->loopDepth(), 2);
    // The END_LOOP of a refused loop answers no loop condition at all. Were it to take over the
    // outer loop's, it would claim to stop on errors and to be endless.
    EXPECT_FALSE(list[2]->hasStopCondition());
    EXPECT_FALSE(list[2]->isEndlessLoop());
    EXPECT_TRUE(list[3]->isEndLoop());
    EXPECT_EQ(list[3]->loopDepth(), 1);
    // The second END_LOOP belongs to the outer "LOOP STOP = ERROR", so it repeats that loop's stop
    // condition and, as no count or timeout was given, its endless form.
    EXPECT_TRUE(list[3]->stopsOnError());
    EXPECT_TRUE(list[3]->isEndlessLoop());
    // Both levels are closed, so the WAIT is back at depth 0 and no closing error follows it.
    EXPECT_EQ(list[4]->loopDepth(), 0);
}

TEST_F(FolvaneLines, EndLoopWithoutLoopIsAnErrorAndChangesNothingElse)
{
    bool error = false;
    // The stray END_LOOP comes first inside the section, so a depth lowered by mistake would show
    // in the loop after it: that LOOP would answer 0 instead of 1.
    const auto list = readText(parser.get(),
                               "SECTION INIT\nEND_LOOP\nLOOP = 4\nEND_LOOP\nEND_SECTION\n", &error);
    EXPECT_TRUE(error);
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list[1]->errorText(), "Error: END_LOOP encountered without a previous LOOP specification");
    EXPECT_EQ(list[2]->loopDepth(), 1);
    EXPECT_TRUE(list[3]->isEndLoop());
    // END_LOOP takes the form of the loop it closes, here the counted "LOOP = 4".
    EXPECT_TRUE(list[3]->isCountedLoop());
    EXPECT_TRUE(list[3]->inInitSection());
    EXPECT_EQ(list[3]->loopDepth(), 1);
    EXPECT_TRUE(list[4]->isEndSection());
    // The section ends only after its END_SECTION line, which still counts as inside.
    EXPECT_TRUE(list[4]->inInitSection());
}

TEST_F(FolvaneLines, SectionStructureErrors)
{
    // errorIndex is the position in the command list, from 0. Each text has one command per line
    // and no blank lines, so it is also the line number less one.
    struct Row
    {
        const char *text;
        int errorIndex;
        const char *error;
    } rows[] = {
        {"END_SECTION\n", 0, "Error: END_SECTION encountered without a previous SECTION specification"},
        {"SECTION INIT\nSECTION FINAL\nEND_SECTION\n", 1, "Error: SECTION encountered within another SECTION"},
        {"LOOP\nSECTION FINAL\nEND_LOOP\nEND_SECTION\n", 1, "Error: SECTION encountered within a LOOP"},
        {"SECTION INIT\nLOOP\nEND_SECTION\nEND_LOOP\n", 2, "Error: END_SECTION encountered within a LOOP"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        bool error = false;
        const auto list = readText(parser.get(), row.text, &error);
        EXPECT_TRUE(error);
        // The section became current (or was closed) all the same: no closing errors follow.
        ASSERT_EQ(list.size(), QByteArray(row.text).count('\n'));
        // Checks the whole list, so the marked command has exactly this error and the others have
        // none. In "SECTION INIT\nLOOP\nEND_SECTION\nEND_LOOP\n" only index 2 is refused, and the
        // END_LOOP after it still finds its loop.
        for (qsizetype i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i]->errorText(), i == row.errorIndex ? QString::fromLatin1(row.error) : QString()) << i;
    }
}

} // namespace
