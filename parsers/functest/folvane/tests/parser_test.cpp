// The parser object: interface query, file-level errors, the command list, symbols, options and
// the FOLVANE writers.
#include "folvanetestsupport.h"

#include <QtCore/QTextStream>

#include <qvplatform/filesizelimit.h>

#include <sys/stat.h>

namespace {

using FolvaneParser = FolvaneTest;

TEST_F(FolvaneParser, QueryAnswersOnlyItsOwnInterfaceName)
{
    // The answer is a plain void pointer, so it is compared with the parser cast the same way. The
    // lower-case name further down shows that the match is case-sensitive.
    EXPECT_EQ(parser->queryInterface("QViFolvaneParser"), static_cast<void *>(parser.get()));
    EXPECT_EQ(parser->queryInterface("QViAuxParser"), nullptr);
    EXPECT_EQ(parser->queryInterface("qvifolvaneparser"), nullptr);
    EXPECT_EQ(parser->queryInterface(QString()), nullptr);
}

TEST_F(FolvaneParser, NewParserHoldsTheInitialValues)
{
    EXPECT_EQ(parser->firstCommand(), nullptr);
    EXPECT_EQ(parser->currentCommand(), nullptr);
    EXPECT_FALSE(parser->hasError());
    // isNull() is asked instead of comparing with "", which would also accept an empty string that
    // had been set.
    EXPECT_TRUE(parser->core().isNull());
    EXPECT_TRUE(parser->board().isNull());
    EXPECT_TRUE(parser->fileName().isNull());
    EXPECT_EQ(parser->boardCount(), 0u);
    // Both sizes start at 64 bits, before any file has been read.
    EXPECT_EQ(parser->dataSize(), 64u);
    EXPECT_EQ(parser->addressSize(), 64u);
    EXPECT_EQ(parser->maxDisplayNameLength(), 0u);
    EXPECT_FALSE(parser->hasSections());
}

TEST_F(FolvaneParser, FileLevelErrorsKeepWhatWasReadBefore)
{
    bool error = false;
    // Gives the parser two commands, so that the loop below can show that a failed parseFile
    // leaves them in place. readFolvane behaves differently and empties the list first.
    ASSERT_EQ(parser->readFolvane(writeFile("good.fv", "ReadPC()\nClose()\n"), &error), 2u);
    EXPECT_FALSE(error);
    const QString missing = path("missing.fv");
    // The length is passed because the text contains a zero byte: 9 bytes for the first line, the
    // zero and a line feed make 11. Without it the array would end at the zero and the file would
    // be plain text.
    const QString binary = writeFile("nul.fv", QByteArray("ReadPC()\n\0\n", 11));
    // 0xE9 followed by a line feed is not valid UTF-8, so the file is refused although it holds no
    // control bytes, and although the byte stands in a comment.
    const QString latin = writeFile("latin.fv", "ReadPC() # caf\xe9\n");
    // The file name goes into the message as passed. A folder is reported like a file that cannot
    // be opened, not as an unknown type.
    struct Row
    {
        QString file;
        QString text;
    } rows[] = {
        {QString(), "No file name specified"},
        {missing, "Unable to open file '" + missing + "'"},
        {binary, "Cannot parse file '" + binary + "': unknown type"},
        {latin, "Cannot parse file '" + latin + "': unknown type"},
        {dir.path(), "Unable to open file '" + dir.path() + "'"},
    };
    for (const Row &row : rows) {
        // Reset in each pass, so that a true flag can only come from this call.
        error = false;
        EXPECT_EQ(parser->parseFile(row.file, &error), 0u);
        EXPECT_TRUE(error);
        EXPECT_EQ(parser->errorText(), row.text);
        EXPECT_EQ(commands().size(), 2); // the list read before stays
    }
    EXPECT_EQ(parser->parseFile(missing, nullptr), 0u); // a null error flag is allowed
    EXPECT_FALSE(parser->isTextFile(binary));
    EXPECT_TRUE(parser->isTextFile(path("good.fv")));
}

// Unlike parseFile, readFolvane empties the list before it looks at the file, and it has its own
// wording for each error.
TEST_F(FolvaneParser, ReadFolvaneClearsAndNamesItsErrors)
{
    const QString binary = writeFile("nul.fv", QByteArray("\x01", 1));
    const QString missing = path("missing.fv");
    struct Row
    {
        QString file;
        QString text;
    } rows[] = {
        {QString(), "No FOLVANE file name specified"},
        {missing, "Unable to open FOLVANE file '" + missing + "'"},
        {binary, "File '" + binary + "' is not a FOLVANE file"},
    };
    for (const Row &row : rows) {
        bool error = false;
        // Every pass starts from one command that was read successfully; otherwise the empty list
        // checked below would prove nothing.
        ASSERT_EQ(parser->readFolvane(writeFile("good.fv", "ReadPC()\n"), &error), 1u);
        EXPECT_EQ(parser->readFolvane(row.file, &error), 0u);
        EXPECT_TRUE(error);
        EXPECT_TRUE(parser->hasError());
        EXPECT_EQ(parser->errorText(), row.text);
        EXPECT_EQ(parser->firstCommand(), nullptr);
        // The name is taken over even when the read fails, so fileName() goes with errorText() and
        // not with the last good file.
        EXPECT_EQ(parser->fileName(), row.file);
    }
    // An empty file reads no command and no error: the caller refuses a count below 1.
    bool error = true;
    // The flag starts as true to show that the read sets it to false itself. The error kept from
    // the last failing row has to be gone too.
    EXPECT_EQ(parser->readFolvane(writeFile("empty.fv", ""), &error), 0u);
    EXPECT_FALSE(error);
    EXPECT_FALSE(parser->hasError());
}

TEST_F(FolvaneParser, CarriageReturnLineEndsReadLikeLineFeeds)
{
    bool error = true;
    ASSERT_EQ(parser->readFolvane(writeFile("crlf.fv", "ReadPC()\r\n\r\nWAIT 1 S # x\r\n"), &error), 2u);
    EXPECT_FALSE(error);
    const auto list = commands();
    EXPECT_EQ(list[1]->lineNumber(), 3u);
    // The carriage return must not stay at the end of the comment, where it would be written out
    // again with the text.
    EXPECT_EQ(list[1]->comment(), "# x");
}

TEST_F(FolvaneParser, ListWalkAndFind)
{
    bool error = false;
    // Four lines with one blank give three commands.
    ASSERT_EQ(parser->readFolvane(writeFile("t.fv", "ReadPC()\n\nClose()\nGetDebugID()\n"), &error), 3u);
    QViFolvaneCommand *first = parser->firstCommand();
    ASSERT_NE(first, nullptr);
    // firstCommand() also moves the current position, which nextCommand() then advances. The
    // parser has this one position only, so two walks over the same parser disturb each other.
    EXPECT_EQ(parser->currentCommand(), first);
    QViFolvaneCommand *second = parser->nextCommand();
    QViFolvaneCommand *third = parser->nextCommand();
    EXPECT_EQ(third->displayName(), "GetDebugID");
    EXPECT_EQ(parser->nextCommand(), nullptr);
    EXPECT_EQ(parser->currentCommand(), nullptr);
    // Past the end the walk stays at null; it does not start again from the first command.
    EXPECT_EQ(parser->nextCommand(), nullptr);

    // findCommand answers the index from 0 and moves the current position to the command found, so
    // nextCommand() goes on from there to the third.
    EXPECT_EQ(parser->findCommand(second), 1);
    EXPECT_EQ(parser->currentCommand(), second);
    EXPECT_EQ(parser->nextCommand(), third);

    LineCommand loose(parser.get(), "ReadPC()");
    EXPECT_EQ(parser->findCommand(loose.command), -1);
    // A failed search loses the position: it is null afterwards, not the place it had before.
    EXPECT_EQ(parser->currentCommand(), nullptr);

    // deleteCommand takes the pointer by reference and sets it to null. A pointer that is null
    // already is accepted and stays null.
    QViFolvaneCommand *none = nullptr;
    parser->deleteCommand(none);
    EXPECT_EQ(none, nullptr);
    // A command from parseLine is not in the parser's list, so the caller has to hand it back
    // through deleteCommand.
    QViFolvaneCommand *own = parser->parseLine("Close()");
    parser->deleteCommand(own);
    EXPECT_EQ(own, nullptr);

    // parseStream appends to the list.
    QString more = "WAIT 1 MS\n";
    QTextStream stream(&more);
    // The return value counts only the commands of this call, while the list grows from 3 to 4.
    // Line numbers start again at 1 for each stream, so they are not unique within the list.
    EXPECT_EQ(parser->parseStream(&stream, &error), 1u);
    EXPECT_EQ(commands().size(), 4);
    EXPECT_EQ(commands().last()->lineNumber(), 1u);
}

TEST_F(FolvaneParser, KeptEmptyLinesAndSections)
{
    parser->setKeepEmptyLines(true);
    bool error = false;
    // With the option on, the two blank lines count as commands: 6 for 6 lines.
    ASSERT_EQ(parser->readFolvane(writeFile("t.fv", "SECTION INIT\n\nLOOP\n\nEND_LOOP\nEND_SECTION\n"), &error), 6u);
    const auto list = commands();
    // A kept empty line is a comment with the section and loop depth of its place, just like a
    // written one.
    EXPECT_TRUE(list[1]->isComment());
    EXPECT_TRUE(list[1]->inInitSection());
    EXPECT_EQ(list[3]->loopDepth(), 1);
    EXPECT_TRUE(parser->hasSections());
    parser->setKeepEmptyLines(false);
    // The same file without its two blank lines gives 4.
    ASSERT_EQ(parser->readFolvane(path("t.fv"), &error), 4u);
}

// Symbols live longer than a read: clear() resets the list and the options but keeps them, and
// clearValueList() is the call that removes them.
TEST_F(FolvaneParser, ClearKeepsSymbolsAndClearValueListRemovesThem)
{
    parser->addSymbol("BASE", "0x4000");
    parser->setErrorShowsLine(true);
    parser->clear();
    {
        LineCommand c(parser.get(), "WriteMemory(BASE, 1)");
        EXPECT_EQ(c->address(), 0x4000u);
    }
    {
        LineCommand c(parser.get(), "FOO");
        EXPECT_EQ(c->errorText(), "Error: invalid command 'FOO'"); // clear() reset the options
    }
    parser->clearValueList();
    LineCommand c(parser.get(), "WriteMemory(BASE, 1)");
    // Once the symbols are gone, BASE is neither a number nor a known name. The message has the
    // same form as for a misspelt number.
    EXPECT_EQ(c->errorText(), "Error: invalid parameter value (Address = 'BASE')");
    // A symbol whose value is no number is found and then refused, with the text as written.
    parser->addSymbol("BAD", "0X1");
    LineCommand bad(parser.get(), "WriteMemory(BAD, 1)");
    // The upper-case prefix of "0X1" is not accepted as hexadecimal. The message names BAD, as in
    // the line, and not the value behind it.
    EXPECT_EQ(bad->errorText(), "Error: invalid parameter value (Address = 'BAD')");
}

TEST_F(FolvaneParser, MaxDisplayNameLength)
{
    bool error = false;
    // The display names have 4, 13 and 14 characters. The longest is a private function, which
    // counts like the built-in ones.
    ASSERT_EQ(parser->readFolvane(writeFile("t.fv", "Init(\"a\", \"b\", \"c\")\nWriteMemory32(1, 2)\nAbcdefghijklmn()\n"),
                                  &error),
              3u);
    EXPECT_EQ(parser->maxDisplayNameLength(), 14u);
    // The command count was read without a walk, so the position is still null, and asking for the
    // maximum has not changed that.
    EXPECT_EQ(parser->currentCommand(), nullptr); // the position did not move
    EXPECT_FALSE(parser->hasSections());
}

// Rendering one command as FOLVANE text.
TEST_F(FolvaneParser, TextOfSingleCommands)
{
    // The rows cover one option at a time where they can. Error lines have no text of their own:
    // "FOO BAR" gives null, and "ReadPC(1) # c" gives just its comment, even with withComment
    // false. A comment line with withComment false gives null.
    struct Row
    {
        const char *line;
        // hex chooses between 0x and 0b numbers. Whole texts such as file names are not affected.
        bool hex, withComment;
        // nameWidth pads the name with blanks and does not cut it. The other two are in bits, and
        // -1 stands for the command's own width: WriteMemory64 then shows 16 hex digits. Register
        // numbers, lengths, start and stop addresses follow addressWidth, and masks follow
        // dataWidth. A width that is too small acts differently in the two forms: 0x1ff at 4 bits
        // stays 0x1ff in hexadecimal, but in binary only the low four bits remain, 0b1111. Width 0
        // leaves a bare "0b".
        int nameWidth, addressWidth, dataWidth;
        QString text;
    } rows[] = {
        {"LOOP TIMEOUT = 5 MS STOP = NOERROR", false, true, 0, -1, -1, "LOOP TIMEOUT = 5 MS STOP = NOERROR"},
        {"LOOP 3", false, true, 0, -1, -1, "LOOP = 3"},
        {"loop", false, true, 0, -1, -1, "LOOP"},
        {"LOOP=2 STOP=ERROR # again", false, true, 0, -1, -1, "LOOP = 2 STOP = ERROR # again"},
        {"LOOP=2 STOP=ERROR # again", false, false, 0, -1, -1, "LOOP = 2 STOP = ERROR"},
        {"WAIT=100MS # x", false, true, 0, -1, -1, "WAIT = 100 MS # x"},
        {"end_loop", false, true, 0, -1, -1, "END_LOOP"},
        {"end_section", false, true, 0, -1, -1, "END_SECTION"},
        {"FOO BAR", false, true, 0, -1, -1, QString()},
        {"ReadPC(1) # c", false, false, 0, -1, -1, "# c"},
        {"# note", false, true, 0, -1, -1, "# note"},
        {"# note", false, false, 0, -1, -1, QString()},
        {"WriteMemory32(0x1000, 0xabcd)", true, false, 0, 32, 32, "WriteMemory32(0x00001000, 0x0000abcd)"},
        {"WriteMemory64(0x10, 0xfedcba9876543210)", true, false, 0, -1, -1,
         "WriteMemory64(0x0000000000000010, 0xfedcba9876543210)"},
        {"WriteMemory8(0x10, 0xff)", false, false, 0, 8, 8, "WriteMemory8(0b00010000, 0b11111111)"},
        {"WriteMemory8(0x1ff, 0x3)", true, false, 0, 4, 4, "WriteMemory8(0x1ff, 0x3)"},
        {"WriteMemory8(0x1ff, 0x3)", false, false, 0, 4, 0, "WriteMemory8(0b1111, 0b)"},
        {"ReadPC()", false, false, 16, -1, -1, "ReadPC          ()"},
        {"RdModWrMemory(0x20, 0x3, 0xf0) # m", true, true, 3, 8, 8, "RdModWrMemory(0x20, 0x03, 0xf0) # m"},
        {"TestMemory(0x20, 0x3, 0xf0)", true, false, 0, 8, 4, "TestMemory(0x20, 0x3, 0xf0)"},
        {"WriteRegister(15, 0x8000)", true, false, 0, 8, 16, "WriteRegister(0x0f, 0x8000)"},
        {"SaveMemory(0x1000, 16, \"d u.bin\")", true, false, 0, 16, 8, "SaveMemory(0x1000, 0x0010, \"d u.bin\")"},
        {"RunProgram(0x8000, \"p.elf\", 0x8000, 0x8100)", true, false, 0, 16, 8,
         "RunProgram(0x8000, \"p.elf\", 0x8000, 0x8100)"},
        {"MyInit()", false, true, 0, -1, -1, "MyInit()"},
        {"Init(\"x\", \"y\", \"z\")", false, true, 0, -1, -1, "Init(\"x\", \"y\", \"z\")"},
    };
    for (const Row &row : rows) {
        LineCommand c(parser.get(), QString::fromLatin1(row.line));
        ASSERT_NE(c.command, nullptr);
        const QString text = c->text(row.hex, row.withComment, row.nameWidth, row.addressWidth, row.dataWidth);
        EXPECT_EQ(text, row.text) << row.line;
        // Asked separately, because == does not tell null from empty and the rows with QString()
        // expect null.
        EXPECT_EQ(text.isNull(), row.text.isNull()) << row.line;
    }
    LineCommand init(parser.get(), "Init(\"ARM7\", \"B1\", \"\")");
    // An empty third text is still written as "", so that the call keeps its three parameters when
    // read back.
    EXPECT_EQ(init->text(false, true, 0, -1, -1), "Init(\"ARM7\", \"B1\", \"\")");
    LineCommand mine(parser.get(), "MyInit()");
    EXPECT_EQ(mine->displayNameLength(), 6u);
    EXPECT_TRUE(mine->isDisplayName("MyInit"));
    // Display names are compared with case, although keywords such as "loop" may be written in
    // either.
    EXPECT_FALSE(mine->isDisplayName("myinit"));
}

// The time operations convert from the unit in the line to the unit in their name, while
// loopTimeout() answers the number as written.
TEST_F(FolvaneParser, TimesAndFunctionClasses)
{
    LineCommand wait(parser.get(), "WAIT 2 S");
    EXPECT_EQ(wait->waitMilliseconds(), 2000.0);
    EXPECT_EQ(wait->waitSeconds(), 2.0);
    EXPECT_EQ(wait->waitMicroseconds(), 2000000.0);
    // Wait and timeout units are two names for the same answer, so a WAIT in seconds also says yes
    // to isTimeoutUnitS().
    EXPECT_EQ(wait->isWaitUnitS(), wait->isTimeoutUnitS());
    LineCommand loop(parser.get(), "LOOP TIMEOUT = 1500 US");
    // 1500 US divided by 1000 is 1.5, which a double holds exactly, so EXPECT_EQ will do.
    EXPECT_EQ(loop->loopTimeoutMilliseconds(), 1.5);
    EXPECT_EQ(loop->loopTimeout(), 1500u);
    EXPECT_TRUE(loop->isTimeoutUnitUS());
    LineCommand ns(parser.get(), "WAIT 3000 NS");
    // 3000 NS is 3 microseconds, but the conversion may go through a factor that a double cannot
    // hold exactly. This comparison allows for the last few bits.
    EXPECT_DOUBLE_EQ(ns->waitMicroseconds(), 3.0);
    LineCommand counted(parser.get(), "LOOP 3");
    // The count 3 must not turn up as a time: a loop without a timeout answers 0.
    EXPECT_EQ(counted->loopTimeoutSeconds(), 0.0);
    EXPECT_EQ(counted->loopCount(), 3u);

    // The classes exclude each other, and a function may belong to none of them: SetBreakpoint
    // answers no to all five.
    struct Row
    {
        const char *line;
        bool write, read, test, rmw, control;
    } rows[] = {
        {"WriteRegister(1, 2)", true, false, false, false, false},
        {"WritePC(1)", true, false, false, false, false},
        {"GetDebugID()", false, true, false, false, false},
        {"ReadMemory64(1)", false, true, false, false, false},
        {"TestMemory8(1, 2)", false, false, true, false, false},
        {"RdModWrMemory(1, 2)", false, false, false, true, false},
        {"ExitDebug()", false, false, false, false, true},
        {"SetBreakpoint(1)", false, false, false, false, false},
    };
    for (const Row &row : rows) {
        LineCommand c(parser.get(), QString::fromLatin1(row.line));
        EXPECT_EQ(c->isWriteFunction(), row.write) << row.line;
        EXPECT_EQ(c->isReadFunction(), row.read) << row.line;
        EXPECT_EQ(c->isTestFunction(), row.test) << row.line;
        EXPECT_EQ(c->isRdModWrFunction(), row.rmw) << row.line;
        EXPECT_EQ(c->isControlFunction(), row.control) << row.line;
        EXPECT_TRUE(c->isFunctionId(c->functionId()));
    }
}

using FolvaneWriting = FolvaneTest;

// Checks the writer in two ways: against a stored text, and by reading the output back and
// comparing the commands. The second would notice a golden file that was stored with a value lost.
TEST_F(FolvaneWriting, NormalisedTextIsGoldenAndReadsBackTheSame)
{
    bool error = true;
    const quint32 count = parser->readFolvane(fixture("clean.fv"), &error);
    // The fixture must be free of errors. Error lines are not written back as they were, so the
    // comparison below could not hold for them.
    ASSERT_FALSE(error);
    const QString out = path("out.fv");
    ASSERT_TRUE(parser->writeFolvane(out, false, true, 0, -1, -1));
    EXPECT_EQ(parser->currentCommand(), nullptr); // walked past the last command
    EXPECT_EQ(readFile(out), readFile(fixture("clean.golden")));

    // A second parser, because reading the output with the first would replace the commands it is
    // to be compared with.
    ParserPtr again = makeParser();
    bool againError = true;
    ASSERT_EQ(again->readFolvane(out, &againError), count);
    EXPECT_FALSE(againError);
    QList<QViFolvaneCommand *> first = commands();
    QList<QViFolvaneCommand *> second;
    for (QViFolvaneCommand *c = again->firstCommand(); c; c = again->nextCommand())
        second.append(c);
    ASSERT_EQ(first.size(), second.size());
    // The lists have equal size at this point. line() and lineNumber() are left out of the
    // comparison, since normalising may change the spelling of a line and the place where it
    // stands.
    for (qsizetype i = 0; i < first.size(); ++i) {
        QViFolvaneCommand *a = first[i];
        QViFolvaneCommand *b = second[i];
        SCOPED_TRACE(a->line().toStdString());
        // Hexadecimal here, while the file was written in binary, so both sides are rendered from
        // their values and not copied from the file.
        EXPECT_EQ(a->text(true, true, 0, -1, -1), b->text(true, true, 0, -1, -1));
        EXPECT_EQ(a->functionId(), b->functionId());
        EXPECT_EQ(a->functionNumber(), b->functionNumber());
        EXPECT_EQ(a->loopDepth(), b->loopDepth());
        EXPECT_EQ(a->address(), b->address());
        EXPECT_EQ(a->data(), b->data());
        EXPECT_EQ(a->dontCareMask(), b->dontCareMask());
        EXPECT_EQ(a->registerNumber(), b->registerNumber());
        EXPECT_EQ(a->inInitSection(), b->inInitSection());
        EXPECT_EQ(a->inFinalSection(), b->inFinalSection());
        EXPECT_EQ(a->comment(), b->comment());
    }
    // The header values come from the Init call in the written file, which shows that its texts
    // survived the quoting.
    EXPECT_EQ(again->core(), "ARM7");
    EXPECT_EQ(again->board(), "BOARD1");
    EXPECT_EQ(again->device(), "U7");
}

TEST_F(FolvaneWriting, HexadecimalFormWithWidths)
{
    bool error = true;
    ASSERT_EQ(parser->readFolvane(writeFile("t.fv", "SECTION INIT\nWriteMemory32(0x40, 0xbeef) # w\n"
                                                    "LOOP 2\nTestMemory16(0x44, 0x12, 0xff)\nEND_LOOP\nEND_SECTION\n"),
                                  &error),
              6u);
    const QString out = path("hex.fv");
    // Name width 14 puts one blank after the 13 characters of WriteMemory32 and two after the 12
    // of TestMemory16, so the brackets line up. 16 address bits give four digits. With -1 the data
    // follows each function: eight digits for 32 bits, four for 16, the mask included. The comment
    // "# w" is dropped.
    ASSERT_TRUE(parser->writeFolvane(out, true, false, 14, 16, -1));
    EXPECT_EQ(readFile(out), "SECTION = INIT\n"
                             "WriteMemory32 (0x0040, 0x0000beef)\n"
                             "LOOP = 2\n"
                             "TestMemory16  (0x0044, 0x0012, 0x00ff)\n"
                             "END_LOOP\n"
                             "END_SECTION\n");
}

TEST_F(FolvaneWriting, ErrorCommandsAreFollowedByTheirErrorText)
{
    parser->setErrorShowsLine(true);
    bool error = false;
    ASSERT_EQ(parser->readFolvane(writeFile("t.fv", "  ReadPC()  \nFOO\nClose(1) # c\n"), &error), 3u);
    const QString out = path("out.fv");
    ASSERT_TRUE(parser->writeFolvane(out, false, false, 0, -1, -1));
    // FOO has no text, which leaves an empty line ahead of its error. Close(1) leaves its comment,
    // though comments are switched off. The error lines begin with '#', so a later read takes them
    // as comments.
    EXPECT_EQ(readFile(out), "ReadPC()\n"
                             "\n"
                             "# ---> Error line 2: invalid command 'FOO'\n"
                             "# c\n"
                             "# ---> Error line 3: function 'Close' takes 0 parameters (1 given)\n");
    // This form writes the lines as they were read, less the outer blanks, so FOO and Close(1)
    // appear in full. The second write replaces the first file instead of adding to it.
    ASSERT_TRUE(parser->writeFolvaneAsRead(out));
    EXPECT_EQ(readFile(out), "ReadPC()\n"
                             "FOO\n"
                             "# ---> Error line 2: invalid command 'FOO'\n"
                             "Close(1) # c\n"
                             "# ---> Error line 3: function 'Close' takes 0 parameters (1 given)\n");
}

TEST_F(FolvaneWriting, FailedWritesReportFalse)
{
    bool error = false;
    ASSERT_EQ(parser->readFolvane(writeFile("t.fv", "ReadPC()\n"), &error), 1u);
    // On Linux /dev/full can be opened, but every write to it fails for lack of space. The failure
    // therefore comes only while writing or closing, and a writer that checks just the opening
    // would report success.
    EXPECT_FALSE(parser->writeFolvane("/dev/full", false, true, 0, -1, -1));
    EXPECT_FALSE(parser->writeFolvaneAsRead("/dev/full"));
    EXPECT_FALSE(parser->writeFolvane(path("no/such/dir/x.fv"), false, true, 0, -1, -1));
    EXPECT_FALSE(parser->writeFolvane(QString(), false, true, 0, -1, -1));
    // A read-only file stays as it is, even for a user who could write it.
    const QString readOnly = writeFile("ro.fv", "old\n");
    // Permission bits do not stop the root user, so under root the refusal has to come from the
    // writer looking at them. The content is compared as well, to show that nothing was cut off
    // before the refusal.
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    EXPECT_FALSE(parser->writeFolvane(readOnly, false, true, 0, -1, -1));
    EXPECT_EQ(readFile(readOnly), "old\n");
    // A save the disk cuts short (a file-size limit) keeps the earlier file whole.
    const QString earlier = writeFile("earlier.fv", "old\n");
    {
        // "ReadPC()\n" needs nine bytes, more than the limit of 4, so the save breaks off partway.
        // The block keeps the limit to this one write, and the earlier text is checked after it.
        const qvp::FileSizeLimit limit(4);
        ASSERT_TRUE(limit.set());
        EXPECT_FALSE(parser->writeFolvaneAsRead(earlier));
    }
    EXPECT_EQ(readFile(earlier), "old\n");
}

} // namespace
