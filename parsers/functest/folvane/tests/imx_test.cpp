// IMX-UBoot images: the DCD of an image made by mkimage, hand-made images for the edge cases, and
// damaged images that must be refused without hanging.
#include "folvanetestsupport.h"

#include <QtCore/QProcess>

#include <initializer_list>

namespace {

// Builds boot images byte by byte, reads them and compares the resulting commands with a list of
// expected ones. The byte helpers feed dcdCommand, whose output image wraps in the two headers,
// with layout fields that a test can set to wrong values. expectCommands then walks the parser's
// list and checks each entry according to its kind. One test uses an image from the real mkimage
// tool, so the reader is not measured against these helpers alone.
void appendBe16(QByteArray &bytes, quint16 v)
{
    bytes.append(char(v >> 8));
    bytes.append(char(v));
}

// The high half goes first, so 0x12345678 is stored as 12 34 56 78.
void appendBe32(QByteArray &bytes, quint32 v)
{
    appendBe16(bytes, quint16(v >> 16));
    appendBe16(bytes, quint16(v));
}

// One DCD command: tag, length (the header and the words, unless given), parameter, words.
QByteArray dcdCommand(quint8 tag, quint8 param, std::initializer_list<quint32> words, int length = -1)
{
    QByteArray bytes;
    bytes.append(char(tag));
    // Two words give a length of 12: 4 bytes of header and 8 of body. A given length changes this
    // field alone, not the words that follow, which lets a test make the two disagree.
    appendBe16(bytes, quint16(length < 0 ? 4 + 4 * int(words.size()) : length));
    bytes.append(char(param));
    for (quint32 w : words)
        appendBe32(bytes, w);
    return bytes;
}

// The defaults describe a valid image, so a test names just the field it wants to vary.
struct ImageLayout
{
    quint16 ivtLength = 0x20;
    quint8 ivtVersion = 0x40;
    int dcdLength = -1;  // -1: the header and the commands
    quint8 dcdVersion = 0x41;
    quint8 ivtTag = 0xD1;
};

QByteArray image(const QByteArray &commands, const ImageLayout &layout = {})
{
    QByteArray bytes;
    bytes.append(char(layout.ivtTag));
    appendBe16(bytes, layout.ivtLength);
    bytes.append(char(layout.ivtVersion));
    // With the 4 bytes before them these zeros put the DCD tag at offset 44, and its 4-byte header
    // ends at 48. The offset does not move when ivtLength is set to another value.
    bytes.append(QByteArray(40, '\0'));
    bytes.append(char(0xD2));
    // The length counts its own 4-byte header, so a DCD without commands has length 4.
    appendBe16(bytes, quint16(layout.dcdLength < 0 ? 4 + commands.size() : layout.dcdLength));
    bytes.append(char(layout.dcdVersion));
    bytes.append(commands);
    return bytes;
}

struct Cmd
{
    quint32 kind; // 0x10 section, 0x20 end, 0x100 loop, 0x200 end loop, else the function id
    quint64 address = 0;
    quint64 data = 0;
    quint64 mask = 0;
    quint32 loopFlags = 0; // 0x100 endless, 0x200 counted, 0x800 stop on error, 0x1000 on no error
    quint32 count = 0;
};

// Expects the parser to have just read an image. It moves the parser's current position to the end
// of the list.
void expectCommands(QViFolvaneParser *parser, const QList<Cmd> &want)
{
    QList<QViFolvaneCommand *> got;
    for (QViFolvaneCommand *c = parser->firstCommand(); c; c = parser->nextCommand())
        got.append(c);
    // Ends the function on a mismatch, so the loop below cannot index past the shorter list.
    ASSERT_EQ(got.size(), want.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        QViFolvaneCommand *c = got[i];
        const Cmd &w = want[i];
        SCOPED_TRACE(testing::Message() << "command " << i);
        EXPECT_TRUE(c->inInitSection());
        EXPECT_FALSE(c->inFinalSection());
        // Commands from an image have no source text, hence a null line and line and function
        // numbers of 0.
        EXPECT_TRUE(c->line().isNull());
        EXPECT_EQ(c->lineNumber(), 0u);
        EXPECT_EQ(c->functionNumber(), 0u);
        EXPECT_FALSE(c->isError());
        EXPECT_EQ(c->dataWidth(), 64u);
        // The reader wraps each check (29) in its own loop, so a check, its loop start and its
        // loop end all have depth 1. Sections and plain writes stay at 0.
        const bool inGroup = w.kind == 0x100 || w.kind == 0x200 || w.kind == 29;
        EXPECT_EQ(c->loopDepth(), inGroup ? 1 : 0);
        switch (w.kind) {
        case 0x10: EXPECT_TRUE(c->isSection()); break;
        case 0x20: EXPECT_TRUE(c->isEndSection()); break;
        case 0x100:
        case 0x200:
            EXPECT_EQ(c->isLoop(), w.kind == 0x100);
            EXPECT_EQ(c->isEndLoop(), w.kind == 0x200);
            EXPECT_EQ(c->isEndlessLoop(), bool(w.loopFlags & 0x100));
            EXPECT_EQ(c->isCountedLoop(), bool(w.loopFlags & 0x200));
            EXPECT_EQ(c->stopsOnError(), bool(w.loopFlags & 0x800));
            EXPECT_EQ(c->stopsOnNoError(), bool(w.loopFlags & 0x1000));
            // The count is compared at the loop start and not at the loop end.
            if (w.kind == 0x100) {
                EXPECT_EQ(c->loopCount(), w.count);
            }
            break;
        default:
            EXPECT_TRUE(c->isFunction());
            EXPECT_EQ(c->functionId(), w.kind);
            EXPECT_TRUE(c->hasAddress());
            EXPECT_TRUE(c->hasData());
            // Kind 30 changes the mask bits and kind 29 ignores them. Both hand out their mask
            // through dontCareMask, which is why one comparison below serves both, and a plain
            // write (27) gives 0.
            EXPECT_EQ(c->hasModifyMask(), w.kind == 30);
            EXPECT_EQ(c->hasDontCareMask(), w.kind == 29);
            EXPECT_EQ(c->address(), w.address);
            EXPECT_EQ(c->data(), w.data);
            EXPECT_EQ(c->dontCareMask(), w.mask);
            break;
        }
    }
}

using FolvaneImx = FolvaneTest;

TEST_F(FolvaneImx, ImageMadeByMkimage)
{
    // CMake's find_program leaves this text when it finds no such program, so the test fails here
    // with a clear reason and not at the process start.
    ASSERT_STRNE(QV_MKIMAGE, "QV_MKIMAGE-NOTFOUND") << "mkimage (u-boot-tools) is needed; scripts/setup installs it";
    // DATA becomes a plain write. SET_BIT and CLR_BIT become masked writes with data of all ones
    // or 0 and the given bits as mask. A check ignores every bit outside its own: for 0x10 the
    // don't-care mask is 0xffffffef.
    const QString config = writeFile("imx.cfg", "IMAGE_VERSION 2\n"
                                                "BOOT_FROM sd\n"
                                                "DATA 4 0x020c4068 0xffffffff\n"
                                                "DATA 4 0x020c406c 0x12345678\n"
                                                "SET_BIT 4 0x021b0000 0x80000000\n"
                                                "CLR_BIT 4 0x021b0004 0x00000001\n"
                                                "CHECK_BITS_SET 4 0x021b0008 0x00000010\n"
                                                "CHECK_BITS_CLR 4 0x021b000c 0x00000020\n");
    // mkimage needs a payload to build the image, but the parser's result does not depend on its
    // content.
    const QString payload = writeFile("payload.bin", QByteArray(64, '\x5a'));
    const QString out = path("u-boot.imx");
    QProcess mkimage;
    mkimage.start(QStringLiteral(QV_MKIMAGE),
                  {"-n", config, "-T", "imximage", "-e", "0x17800000", "-d", payload, out});
    ASSERT_TRUE(mkimage.waitForFinished(60000));
    ASSERT_EQ(mkimage.exitCode(), 0) << mkimage.readAllStandardError().toStdString();

    ASSERT_TRUE(parser->isImxUBootFile(out));
    // Starts as true, so the check below shows that a good read resets the flag.
    bool error = true;
    // The 12 are one section start, four writes, two checks of three commands each and one section
    // end.
    EXPECT_EQ(parser->parseFile(out, &error), 12u);
    EXPECT_FALSE(error);
    EXPECT_FALSE(parser->hasError());
    EXPECT_EQ(parser->fileName(), out);
    const quint32 endlessOnNoError = 0x100 | 0x1000;
    expectCommands(parser.get(), {
        {0x10},
        {27, 0x020c4068, 0xffffffff},
        {27, 0x020c406c, 0x12345678},
        {30, 0x021b0000, 0xffffffff, 0x80000000},
        {30, 0x021b0004, 0, 0x00000001},
        {0x100, 0, 0, 0, endlessOnNoError},
        {29, 0x021b0008, 0x10, 0xffffffef},
        {0x200, 0, 0, 0, endlessOnNoError},
        {0x100, 0, 0, 0, endlessOnNoError},
        {29, 0x021b000c, 0, 0xffffffdf},
        {0x200, 0, 0, 0, endlessOnNoError},
        {0x20},
    });
}

TEST_F(FolvaneImx, HandMadeImages)
{
    // One DCD command may hold several address and value pairs. These four words give two separate
    // writes.
    const QByteArray writes = dcdCommand(0xCC, 0x04, {0x100, 1, 0x104, 2});
    const QList<Cmd> writeCommands = {{0x10}, {27, 0x100, 1}, {27, 0x104, 2}, {0x20}};
    struct Row
    {
        const char *name;
        QByteArray bytes;
        // The loop flags are sums: 0xA00 is counted (0x200) plus stop on error (0x800), and 0x900
        // is endless (0x100) plus stop on error. A check with a third word takes it as its count,
        // one without is endless, and a count of 0 yields no commands at all.
        QList<Cmd> commands;
    } rows[] = {
        {"ivt length 0x20", image(writes), writeCommands},
        {"ivt length 0x40", image(writes, {.ivtLength = 0x40, .ivtVersion = 0x41, .dcdVersion = 0x40}), writeCommands},
        {"empty dcd", image({}), {{0x10}, {0x20}}},
        {"check count 0", image(dcdCommand(0xCF, 0x18, {0x200, 0xff, 0})), {{0x10}, {0x20}}},
        {"check count 3",
         image(dcdCommand(0xCF, 0x18, {0x200, 0xff, 3})),
         {{0x10}, {0x100, 0, 0, 0, 0xA00, 3}, {29, 0x200, 0xff, 0xffffff00}, {0x200, 0, 0, 0, 0xA00}, {0x20}}},
        {"check endless, any bit clear",
         image(dcdCommand(0xCF, 0x08, {0x200, 0x0f})),
         {{0x10}, {0x100, 0, 0, 0, 0x900}, {29, 0x200, 0, 0xfffffff0}, {0x200, 0, 0, 0, 0x900}, {0x20}}},
        {"nop and unlock pass over",
         image(dcdCommand(0xC0, 0, {}) + dcdCommand(0xB2, 0, {0xabcd}) + dcdCommand(0xCC, 0x1c, {0x300, 0x80})),
         {{0x10}, {30, 0x300, 0xffffffff, 0x80}, {0x20}}},
        {"trailing bytes after the dcd", image(writes) + QByteArray(100, '\xff'), writeCommands},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The same file and parser serve all rows, so each read has to replace the commands of the
        // row before.
        const QString file = writeFile("image.imx", row.bytes);
        EXPECT_TRUE(parser->isImxUBootFile(file));
        bool error = true;
        EXPECT_EQ(parser->readImxUBoot(file, &error), quint32(row.commands.size()));
        EXPECT_FALSE(error);
        expectCommands(parser.get(), row.commands);
    }
}

TEST_F(FolvaneImx, DamagedImagesAreRefused)
{
    const QByteArray write = dcdCommand(0xCC, 0x04, {0x100, 1});
    QByteArray cutShort = image(write + write);
    // The whole image has 72 bytes and keeps 66, while its DCD length still promises all of them.
    cutShort.chop(6);
    struct Row
    {
        const char *name;
        // Each row spoils one thing, and several put a good write in front, so a reader that kept
        // the commands found before the damage would fail. In the row with length 20 the command
        // really has 12 bytes and claims 8 more than the DCD holds.
        QByteArray bytes;
    } rows[] = {
        {"dcd length 1769", image(write + QByteArray(1769, '\0'), {.dcdLength = 1769})},
        {"dcd length below the header", image({}, {.dcdLength = 2})},
        {"dcd version 0x42", image(write, {.dcdVersion = 0x42})},
        {"ivt version 0x42", image(write, {.ivtVersion = 0x42})},
        {"ivt length 0x30", image(write, {.ivtLength = 0x30})},
        {"ivt tag", image(write, {.ivtTag = 0xD0})},
        {"unknown tag", image(write + dcdCommand(0xAA, 0, {1}))},
        {"command length 0", image(write + dcdCommand(0xCC, 0x04, {0x100, 1}, 0))},
        {"command length 3", image(dcdCommand(0xC0, 0, {0}, 3))},
        {"command past the dcd", image(write + dcdCommand(0xCC, 0x04, {0x100, 1}, 20))},
        {"header past the dcd", image(write + QByteArray(2, '\0'))},
        {"write body of one word", image(dcdCommand(0xCC, 0x04, {0x100}))},
        {"check of one word", image(dcdCommand(0xCF, 0x04, {0x100}))},
        {"check of four words", image(dcdCommand(0xCF, 0x04, {0x100, 1, 2, 3}))},
        {"file cut short", cutShort},
        {"47 bytes", image({}).left(47)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Fills the list first, so the null firstCommand below proves that a refused image also
        // drops the commands of an earlier read.
        ASSERT_EQ(parser->readFolvane(writeFile("good.fv", "ReadPC()\n"), nullptr), 1u);
        // Starts as false, so the read itself has to set it.
        bool error = false;
        EXPECT_EQ(parser->readImxUBoot(writeFile("bad.imx", row.bytes), &error), 0u);
        EXPECT_TRUE(error);
        EXPECT_EQ(parser->errorText(), "Not a valid IMX-UBoot file");
        EXPECT_EQ(parser->firstCommand(), nullptr);
    }
}

TEST_F(FolvaneImx, RecognitionAndFileErrors)
{
    // Both tags, at offsets 0 and 44, are present in these 47 bytes. The image is turned down
    // because the DCD header is one byte short.
    EXPECT_FALSE(parser->isImxUBootFile(writeFile("47.imx", image({}).left(47))));
    EXPECT_TRUE(parser->isImxUBootFile(writeFile("48.imx", image({}))));
    EXPECT_FALSE(parser->isImxUBootFile(path("missing.imx")));
    EXPECT_FALSE(parser->isImxUBootFile(QString()));
    // Only the two tags are looked at: a bad version still counts as an image, and is then refused.
    const QString badVersion = writeFile("v.imx", image({}, {.ivtVersion = 0x50}));
    EXPECT_TRUE(parser->isImxUBootFile(badVersion));
    bool error = false;
    EXPECT_EQ(parser->parseFile(badVersion, &error), 0u);
    EXPECT_EQ(parser->errorText(), "Not a valid IMX-UBoot file");

    error = false;
    EXPECT_EQ(parser->readImxUBoot(QString(), &error), 0u);
    EXPECT_TRUE(error);
    EXPECT_EQ(parser->errorText(), "No file name specified");
    error = false;
    // A file that cannot be opened gives the same text as a damaged image, whereas an empty name
    // has a message of its own.
    EXPECT_EQ(parser->readImxUBoot(path("missing.imx"), &error), 0u);
    EXPECT_TRUE(error);
    EXPECT_EQ(parser->errorText(), "Not a valid IMX-UBoot file");

    // A read clears the header values too.
    LineCommand init(parser.get(), "Init(\"ARM7\", \"B\", \"D\")");
    // An image without DCD commands still gives 2, the section start and the section end. The null
    // error pointer is allowed.
    EXPECT_EQ(parser->readImxUBoot(writeFile("48.imx", image({})), nullptr), 2u);
    EXPECT_TRUE(parser->core().isNull());
    EXPECT_FALSE(parser->hasError());
}

} // namespace
