// CCSI files: reading the header values, the processor widths from the dalvorn list, writing, and
// keeping the file in step when boards and parts are renamed or removed.
#include "folvanetestsupport.h"

#include <sys/stat.h>

namespace {

using FolvaneCcsi = FolvaneTest;

// Checks how CCSI text turns into header values and how a file changes, or stays untouched, when
// names are renamed or removed. A table test reads small texts with a new parser for each and
// compares all header values through headerOf and expectHeader. The later tests start from one
// small file on disk, call a rename or remove with lists of names and then look at the file
// itself. Parsers keep header values between reads, and several tests depend on that.
struct Header
{
    QString core, board, device, zorl, design, test, tap;
    quint32 boardCount, dataSize, addressSize;
};

// The braces fill Header by position, and its seven strings share one type, so a swapped pair
// would still compile. Keep this order in step with the fields.
Header headerOf(QViFolvaneParser *p)
{
    return {p->core(),   p->board(),      p->device(),   p->zorl(),       p->design(),
            p->test(),   p->tap(),        p->boardCount(), p->dataSize(), p->addressSize()};
}

// Compares field by field so that a failure names the value that differs. A null and an empty
// string count as equal here.
void expectHeader(const Header &got, const Header &want)
{
    EXPECT_EQ(got.core, want.core);
    EXPECT_EQ(got.board, want.board);
    EXPECT_EQ(got.device, want.device);
    EXPECT_EQ(got.zorl, want.zorl);
    EXPECT_EQ(got.design, want.design);
    EXPECT_EQ(got.test, want.test);
    EXPECT_EQ(got.tap, want.tap);
    EXPECT_EQ(got.boardCount, want.boardCount);
    EXPECT_EQ(got.dataSize, want.dataSize);
    EXPECT_EQ(got.addressSize, want.addressSize);
}

// Keys match in any case but core names do not, so "core = ARM7" is read and "CORE = arm7" is
// refused. An assignment without a value leaves the earlier one in place, while a later value
// replaces it, as B2 does Main Board. A known core decides the sizes: C166 gives data 16 and
// address 24 although the file says 8 and 16. With the unknown Z80 the file's own sizes stay, and
// x16, not being a number, gives 0.
TEST_F(FolvaneCcsi, ReadingTable)
{
    struct Row
    {
        QByteArray text;
        bool ok;
        QString error;
        // Checked for failing rows as well, because a read that ends with an unknown core still
        // keeps the values it found.
        Header header;
    } rows[] = {
        {"core = ARM7\n", true, {}, {"ARM7", {}, {}, {}, {}, {}, {}, 0, 32, 32}},
        {"CORE = \"ARM 7\"\n", false, "Incorrect uProc specification 'ARM 7'", {"ARM 7", {}, {}, {}, {}, {}, {}, 0, 64, 64}},
        {"CORE = ARM7 # the core\n", true, {}, {"ARM7", {}, {}, {}, {}, {}, {}, 0, 32, 32}},
        {"CORE = ARM9\nCORE =\nCORE = # none\nCORES = ARM7\n", true, {}, {"ARM9", {}, {}, {}, {}, {}, {}, 0, 32, 32}},
        {"! c\n\n  # c\nCORE==\"C166\"\r\nBOARD=\"Main Board\" # b\nDEVICE U1\nZORL = z1\nDESIGN = \"d\"\n"
         "TEST = t!x\nTAP = 2\nADDRSIZE = 16\nDATASIZE = 8\nBOARDCNT = 3\nBOARD = B2\n",
         true, {}, {"C166", "B2", "U1", "z1", "d", "t", "2", 3, 16, 24}},
        {"core=CORTEXA53\nDESIGN = \"open quote\nTAP = 1\"2\n", true, {},
         {"CORTEXA53", {}, {}, {}, "\"open quote", {}, "1", 0, 64, 64}},
        {"BOARD = B1\nCORE = Z80\nDATASIZE = 8\nADDRSIZE = x16\nBOARDCNT = -1\n", false,
         "Incorrect uProc specification 'Z80'", {"Z80", "B1", {}, {}, {}, {}, {}, 0, 8, 0}},
        {"BOARD = B1\n", false, "Incorrect uProc specification ''", {{}, "B1", {}, {}, {}, {}, {}, 0, 64, 64}},
        {"CORE = arm7\n", false, "Incorrect uProc specification 'arm7'", {"arm7", {}, {}, {}, {}, {}, {}, 0, 64, 64}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        // A new parser for each row, since values from the row before would otherwise fill in for
        // keys that this text lacks.
        ParserPtr p = makeParser();
        EXPECT_EQ(p->readCcsi(writeFile("t.ccsi", row.text)), row.ok);
        EXPECT_EQ(p->errorText(), row.error);
        expectHeader(headerOf(p.get()), row.header);
    }
}

TEST_F(FolvaneCcsi, ReadKeepsWhatTheFileDoesNotName)
{
    // Parsing this line is enough to set all three header values; nothing has to be run.
    LineCommand init(parser.get(), "Init(\"ARM9\", \"B7\", \"U7\")");
    ASSERT_TRUE(init->isFunction());
    ASSERT_TRUE(parser->readCcsi(writeFile("t.ccsi", "CORE = ARM7\n")));
    EXPECT_EQ(parser->core(), "ARM7");
    EXPECT_EQ(parser->board(), "B7");
    EXPECT_EQ(parser->device(), "U7");
    // A failed read after a good one leaves the error; a later good read does not empty it.
    EXPECT_FALSE(parser->readCcsi(path("missing.ccsi")));
    EXPECT_TRUE(parser->readCcsi(path("t.ccsi")));
    EXPECT_TRUE(parser->hasError());
}

TEST_F(FolvaneCcsi, FileErrors)
{
    const QString missing = path("missing.ccsi");
    // The length 13 covers the 12 characters of the text and the zero byte after them. Without it
    // the array would end before the zero byte and the file would pass as text.
    const QString binary = writeFile("b.ccsi", QByteArray("CORE = ARM7\n\0", 13));
    struct Row
    {
        QString file, error;
    } rows[] = {
        {QString(), "No CCSI file name specified"},
        {missing, "Unable to open CCSI file '" + missing + "'"},
        {binary, "File '" + binary + "' is not a CCSI file"},
    };
    for (const Row &row : rows) {
        EXPECT_FALSE(parser->readCcsi(row.file));
        EXPECT_EQ(parser->errorText(), row.error);
        // Holds for the binary file too: its first line names ARM7, yet no value is taken from a
        // file that is refused.
        EXPECT_TRUE(parser->core().isNull());
    }
}

// The output has a fixed set and order of keys, with a missing value written as an empty pair of
// quotes. BOARDCNT is read from the input but does not appear in the output.
TEST_F(FolvaneCcsi, WriteGivesSevenQuotedLines)
{
    ASSERT_TRUE(parser->readCcsi(writeFile("in.ccsi", "CORE = ARM7\nBOARD = B1\nZORL = Z\nTAP = T1\n"
                                                      "DESIGN = \"My Design\"\nTEST = t\nBOARDCNT = 2\n")));
    const QString out = path("out.ccsi");
    ASSERT_TRUE(parser->writeCcsi(out));
    EXPECT_EQ(readFile(out), "CORE   = \"ARM7\"\n"
                             "BOARD  = \"B1\"\n"
                             "DEVICE = \"\"\n"
                             "ZORL   = \"Z\"\n"
                             "TAP    = \"T1\"\n"
                             "DESIGN = \"My Design\"\n"
                             "TEST   = \"t\"\n");
    // Reading the output back shows that the added quotes come off again and that the space inside
    // the design name survives.
    ParserPtr again = makeParser();
    ASSERT_TRUE(again->readCcsi(out));
    EXPECT_EQ(again->design(), "My Design");
    EXPECT_TRUE(again->device().isEmpty());

    // On Linux this device can be opened but refuses the data with a full-disk error, so the
    // writer has to notice a failure that comes after the open.
    EXPECT_FALSE(parser->writeCcsi("/dev/full"));
    EXPECT_FALSE(parser->writeCcsi(QString()));
    EXPECT_FALSE(parser->writeCcsi(path("no/dir/x.ccsi")));
}

class FolvaneCcsiFile : public FolvaneCcsi
{
protected:
    void SetUp() override
    {
        FolvaneCcsi::SetUp();
        file = writeFile("board.ccsi", kText);
    }
    // The values stand without quotes, unlike in the writer's output, so a file that still equals
    // this text was not rewritten.
    static constexpr const char *kText = "CORE = ARM7\nBOARD = B1\nDEVICE = U1\n";
    QString file;
};

TEST_F(FolvaneCcsiFile, RenameBoards)
{
    bool writeFailed = false;
    // Names are compared with case, so b1 does not match B1 and the file is left alone.
    EXPECT_FALSE(parser->renameBoards(file, {"X", "b1"}, {"Y", "B2"}, &writeFailed));
    EXPECT_EQ(readFile(file), kText);
    // The walk stops at the shorter list: B1 at index 1 has no new name.
    EXPECT_FALSE(parser->renameBoards(file, {"X", "B1"}, {"Y"}, &writeFailed));
    EXPECT_EQ(readFile(file), kText);

    // The pair at index 1 matches, and the third new name is ignored because it has no old name
    // beside it.
    EXPECT_TRUE(parser->renameBoards(file, {"X", "B1"}, {"Y", "B2", "extra"}, &writeFailed));
    EXPECT_FALSE(writeFailed);
    // A rename writes the whole file anew in the quoted form, so keys that the input lacked appear
    // as empty ones.
    EXPECT_EQ(readFile(file), "CORE   = \"ARM7\"\nBOARD  = \"B2\"\nDEVICE = \"U1\"\nZORL   = \"\"\n"
                              "TAP    = \"\"\nDESIGN = \"\"\nTEST   = \"\"\n");
    EXPECT_FALSE(parser->renameBoards(path("missing.ccsi"), {"B2"}, {"B3"}, nullptr));
}

TEST_F(FolvaneCcsiFile, RenameParts)
{
    bool writeFailed = false;
    EXPECT_FALSE(parser->renameParts(file, {"B2"}, {"U1"}, {"U2"}, &writeFailed));
    EXPECT_FALSE(parser->renameParts(file, {"B1"}, {"U9"}, {"U2"}, &writeFailed));
    EXPECT_FALSE(parser->renameParts(file, {"B1"}, {"U1"}, {}, &writeFailed));
    EXPECT_EQ(readFile(file), kText);
    // Board, old part and new part belong together by index. Index 0 has the right part but board
    // B0, so index 1 decides and the part becomes U2, not U5.
    EXPECT_TRUE(parser->renameParts(file, {"B0", "B1"}, {"U1", "U1"}, {"U5", "U2"}, &writeFailed));
    EXPECT_FALSE(writeFailed);
    ParserPtr again = makeParser();
    ASSERT_TRUE(again->readCcsi(file));
    EXPECT_EQ(again->board(), "B1");
    EXPECT_EQ(again->device(), "U2");
}

TEST_F(FolvaneCcsiFile, ReadOnlyFileSetsWriteFailed)
{
    // The mode stops a normal user from writing, but not root, so this test needs to run without
    // root rights.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    bool writeFailed = false;
    // True reports the match, and the flag alone reports that the file could not be written.
    EXPECT_TRUE(parser->renameBoards(file, {"B1"}, {"B2"}, &writeFailed));
    EXPECT_TRUE(writeFailed);
    writeFailed = false;
    // Board B1 still matches after the failed rename to B2, because the call reads the file again.
    EXPECT_TRUE(parser->renameParts(file, {"B1"}, {"U1"}, {"U2"}, &writeFailed));
    EXPECT_TRUE(writeFailed);
    EXPECT_EQ(readFile(file), kText);
    EXPECT_TRUE(parser->renameBoards(file, {"B1"}, {"B2"}, nullptr)); // a null flag is allowed
}

TEST_F(FolvaneCcsiFile, RemoveByBoard)
{
    bool removed = false;
    EXPECT_FALSE(parser->removeByBoard(file, {"B2", "b1"}, &removed));
    EXPECT_FALSE(removed);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(parser->removeByBoard(file, {"B2", "B1"}, &removed));
    EXPECT_TRUE(removed);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(parser->removeByBoard(file, {"B1"}, &removed)); // the read fails now
}

TEST_F(FolvaneCcsiFile, RemoveByPart)
{
    bool removed = false;
    EXPECT_FALSE(parser->removeByPart(file, {"B1"}, {"U2"}, &removed));
    EXPECT_FALSE(parser->removeByPart(file, {"B1", "b1"}, {"U9", "U1"}, &removed)); // board compared exactly
    // U1 stands at index 1, where the board list has already ended.
    EXPECT_FALSE(parser->removeByPart(file, {"B1"}, {"U9", "U1"}, &removed));       // no board beside U1
    EXPECT_FALSE(removed);
    EXPECT_TRUE(QFile::exists(file));
    // The pair at index 1 matches and the file goes. The same pair again at index 2 does no harm.
    EXPECT_TRUE(parser->removeByPart(file, {"B0", "B1", "B1"}, {"U9", "U1", "U1"}, &removed));
    EXPECT_TRUE(removed);
    EXPECT_FALSE(QFile::exists(file));

    // Without a board on either side the names match as empty (a fresh parser: reads keep the
    // header values that a file does not name).
    const QString noBoard = writeFile("noboard.ccsi", "CORE = ARM7\nDEVICE = U3\n");
    // The parser still holds board B1 from the calls above and this file names no board, so the
    // empty name does not match.
    EXPECT_FALSE(parser->removeByPart(noBoard, {""}, {"U3"}, nullptr));
    EXPECT_TRUE(makeParser()->removeByPart(noBoard, {""}, {"U3"}, nullptr));
    EXPECT_FALSE(QFile::exists(noBoard));
}

} // namespace
