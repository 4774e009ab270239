// Damaged input of every kind: random FOLVANE lines and randomly changed IMX-UBoot images must be
// read (or refused) without a crash, a hang or a command list that disagrees with the count.
#include "folvanetestsupport.h"

#include <QtCore/QTextStream>

#include <random>

namespace {

using FolvaneRobustness = FolvaneTest;

// Joins grammar pieces at random, so that many lines are nearly valid and get further into the
// parser than random characters would.
TEST_F(FolvaneRobustness, RandomLinesReadRenderAndWrite)
{
    static const char *const pieces[] = {
        "(", ")", "\"", ",", "#", "!", "=", " ", "\t", "LOOP", "END_LOOP", "WAIT", "SECTION", "END_SECTION",
        "INIT", "FINAL", "TIMEOUT", "STOP", "ERROR", "NOERROR", "S", "MS", "NS", "TA", "TD", "0x", "0b", "0o",
        "-", "7", "99999999999", "ffff", "WriteMemory32", "TestMemory", "RdModWrMemory8", "Init", "LoadMemory",
        "RunProgram", "ReadPC", "BASE", "x"};
    // A fixed seed repeats the same lines on each run with the same standard library, so a failure
    // can be reproduced.
    std::mt19937 random(1234);
    // Both bounds are inclusive, hence the size less 1.
    std::uniform_int_distribution<int> pieceOf(0, int(std::size(pieces)) - 1);
    // Length 0 gives an empty line, which must count as a command for the lower bound below to
    // hold.
    std::uniform_int_distribution<int> lengthOf(0, 12);
    QString text;
    const int lines = 3000;
    for (int i = 0; i < lines; ++i) {
        for (int n = lengthOf(random); n > 0; --n)
            text += QLatin1String(pieces[pieceOf(random)]);
        text += QLatin1Char('\n');
    }
    // The symbol and the settings must be in place before parseStream reads the text that depends
    // on them.
    parser->addSymbol("BASE", "0x10");
    parser->setErrorShowsLine(true);
    parser->setKeepEmptyLines(true);
    QTextStream stream(&text);
    bool error = false;
    const quint32 count = parser->parseStream(&stream, &error);
    EXPECT_GE(count, quint32(lines));
    EXPECT_LE(count, quint32(lines + 2));
    // Shared by the calls in the loop; the check there sees what the last of them left in it.
    qint32 chunk = 0;
    quint32 walked = 0;
    for (QViFolvaneCommand *c = parser->firstCommand(); c; c = parser->nextCommand()) {
        ++walked;
        EXPECT_GE(c->loopDepth(), 0);
        c->text(true, true, 20, -1, -1);
        c->text(false, false, 0, 7, 3);
        c->addressDataBits(-1, 3, 5, &chunk);
        c->dataBits(3, &chunk);
        EXPECT_GE(chunk, 0);
    }
    EXPECT_EQ(walked, count);
    EXPECT_TRUE(parser->writeFolvane(path("out.fv"), false, true, 0, -1, -1));
    EXPECT_TRUE(parser->writeFolvaneAsRead(path("asread.fv")));
    // What was written as read reads again: one command per line written, the "# ---> " lines included.
    quint32 errorLines = 0;
    for (QViFolvaneCommand *c = parser->firstCommand(); c; c = parser->nextCommand())
        errorLines += c->hasErrorText() ? 1 : 0;
    ParserPtr again = makeParser();
    // Empty lines must be kept here as well, or the two counts could not be compared.
    again->setKeepEmptyLines(true);
    const quint32 reread = again->readFolvane(path("asread.fv"), &error);
    // With 3001 commands, 2000 of them with an error text, 5001 to 5003 commands are accepted.
    EXPECT_GE(reread, count + errorLines);
    EXPECT_LE(reread, count + errorLines + 2); // and what is still open at the end
}

TEST_F(FolvaneRobustness, ChangedImagesNeverHang)
{
    // A valid image with every kind of DCD command.
    QByteArray good = QByteArray::fromHex("d1002040") + QByteArray(40, '\0') + QByteArray::fromHex("d2004041")
        + QByteArray::fromHex("cc001404" "00000100" "00000001" "00000104" "00000002")
        + QByteArray::fromHex("cf001018" "00000200" "000000ff" "00000003")
        + QByteArray::fromHex("cf000c08" "00000204" "0000000f")
        + QByteArray::fromHex("c0000400")
        + QByteArray::fromHex("b2000800" "0000abcd");
    // Two 4-byte headers around 40 zero bytes make 48; the commands take 20 + 16 + 12 + 4 + 8 =
    // 60. The 0x40 covers those 60 and the second header, which is already in the 48, so 4 comes
    // off: 108.
    ASSERT_EQ(good.size(), 48 + 0x40 - 4);
    const QString file = path("mutant.imx");
    // Ends the test at once if the unchanged image is not read, since the rounds would then prove
    // little.
    ASSERT_EQ(parser->readImxUBoot(writeFile("good.imx", good), nullptr), 10u);

    std::mt19937 random(99);
    std::uniform_int_distribution<int> at(0, int(good.size()) - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    // Unlike the index above, the cut may equal the size: 0 empties the image and 108 leaves it
    // whole.
    std::uniform_int_distribution<int> cut(0, int(good.size()));
    for (int round = 0; round < 500; ++round) {
        QByteArray bytes = good;
        // Changes one, two or three bytes in turn. A new byte may equal the old one, so a mutant
        // can still be valid.
        for (int n = 1 + round % 3; n > 0; --n)
            bytes[at(random)] = char(byte(random));
        // Cutting comes after the changes because the positions are drawn for the full length.
        if (round % 7 == 0)
            bytes.truncate(cut(random));
        writeFile("mutant.imx", bytes);
        bool error = false;
        const quint32 count = parser->readImxUBoot(file, &error);
        quint32 listed = 0;
        for (QViFolvaneCommand *c = parser->firstCommand(); c; c = parser->nextCommand())
            ++listed;
        // The parser is reused, so commands left over from an earlier round would show here as a
        // surplus.
        ASSERT_EQ(listed, count);
        // A read either fails with an empty list or succeeds with at least one command.
        ASSERT_EQ(error, count == 0);
        if (count > 0) {
            EXPECT_TRUE(parser->firstCommand()->isSection());
        }
    }
}

} // namespace
