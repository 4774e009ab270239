// SDF files: reading (a table of lines and the nets, messages and result they give) and writing
// (golden texts of the layouts).
#include "tssitestsupport.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>

#include <qvplatform/filesizelimit.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// A relative name, so it must not exist in the working directory of the test run. Reading it fails
// without touching the nets already held and adds one message, which is how the table test plants
// its old message.
const QString kMissing = QStringLiteral("no-such-file.sdf");

struct SdfReadCase
{
    // Printed by PrintTo when a case fails. The test's own name is made from the index of the row,
    // because GoogleTest allows only letters, digits and underscores in a parameter name and these
    // titles hold blanks and commas.
    const char *title;
    QByteArray text;
    // Expected both as the return value of readSdf and as the state isSdfValid reports afterwards.
    bool result;
    // The flags of the rows add up from 4 in every net, 1 for an input and 2 for an output: "A 1
    // I" gives 5, "B 2 O" gives 6, "C 3 IO" gives 7, and a net whose direction is missing is kept
    // with 4.
    QStringList nets;     // "board|name|index|partner|flags"
    // A list that starts with kKeptMessage means that the read failed before it replaced the
    // object's contents, so old nets and old messages are still there. In the other rows the list
    // holds the new messages alone.
    QStringList messages; // after the read
    const char *version = nullptr; // the version after the read (null: none)
};

// Before each case the object holds the net KEEP and the message of a missing file, so that a
// case shows whether the read replaced them.
const QString kKeptNet = QStringLiteral("|KEEP|9|0|5");
// The text spells out the name in kMissing, so both have to change together.
const QString kKeptMessage = QStringLiteral("Cannot find SDF file 'no-such-file.sdf'");

// Builds the syntax error the reader is expected to report, in one of three forms: without a set
// of missing tokens, with a single one, or with several in braces. For example se(2, "NET2",
// "INTEGER") ends in: Error at "NET2" missing INTEGER. The line is that of the token at which the
// reader noticed the error, which is often the one after the faulty net line.
QString se(int line, const char *token, const char *missing = nullptr)
{
    if (!missing)
        return QStringLiteral("Syntax Error: (Line %1) Error at \"%2\"").arg(line).arg(QLatin1String(token));
    const QString list = QLatin1String(missing);
    // Token names hold no blanks, so a blank in the list shows that it names more than one token
    // and needs the braces.
    if (list.contains(QLatin1Char(' ')))
        return QStringLiteral("Syntax Error: (Line %1) Error at \"%2\" missing in {%3}").arg(line).arg(QLatin1String(token), list);
    // The token and the list go into one arg call, which fills both places in a single pass.
    // Chained calls would search the inserted token again for place markers.
    return QStringLiteral("Syntax Error: (Line %1) Error at \"%2\" missing %3").arg(line).arg(QLatin1String(token), list);
}

const char *const kNetStart = "@ QUOTED_STRING UNQUOTED_STRING";

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of SdfReadCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const SdfReadCase &c, std::ostream *os)
{
    *os << c.title;
}

class SdfRead : public ::testing::TestWithParam<SdfReadCase>
{
};

// Runs one row of the table against an object that has already been used, and compares everything
// the read leaves behind: result, validity, nets, messages and version. The helpers netsOf and
// messagesOf turn the contents into string lists, so order counts as well.
TEST_P(SdfRead, GivesNetsMessagesAndResult)
{
    const SdfReadCase &c = GetParam();
    QTemporaryDir dir;
    OwnedData data = newData();
    ASSERT_TRUE(data);
    // The successful read has to come first. A successful read drops the messages of earlier ones,
    // so in the other order the message of the missing file would be gone before the case starts.
    ASSERT_TRUE(data->readSdf(writeFile(dir, QStringLiteral("keep.sdf"), "KEEP 9 I\n")));
    ASSERT_FALSE(data->readSdf(kMissing));
    ASSERT_EQ(messagesOf(*data), QStringList{kKeptMessage});

    // Some rows make the scanner print to standard error. The text is captured and dropped here to
    // keep the test log readable; LexicalErrorGoesToStandardErrorOnly checks its wording.
    // GoogleTest allows one capture of a stream at a time, so the capture has to end before the
    // next case begins.
    testing::internal::CaptureStderr();
    const bool result = data->readSdf(writeFile(dir, QStringLiteral("case.sdf"), c.text));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(data->isSdfValid(), c.result);
    EXPECT_EQ(netsOf(*data), c.nets);
    EXPECT_EQ(messagesOf(*data), c.messages);
    // If the object reports 1.0.1, the row must name 1.0.1; otherwise the object must report 2.0
    // and the row must name it too. The strings are wrapped in QLatin1String because comparing the
    // bare pointers would compare addresses.
    if (c.version)
        EXPECT_TRUE(data->isSdfVersion101() ? QLatin1String(c.version) == QLatin1String("1.0.1")
                                            : data->isSdfVersion20() && QLatin1String(c.version) == QLatin1String("2.0"));
    else
        EXPECT_TRUE(data->hasNoSdfVersion());
}

// Longer than the limit of 1999 characters. The row that uses it appends 1 and 2, giving two names
// that differ in their last character only, far behind the limit.
const std::string longName(3000, 'N');

INSTANTIATE_TEST_SUITE_P(
    Cases, SdfRead,
    ::testing::Values(
        SdfReadCase{"input lower case", "net1 7 i\n", true, {"|net1|7|0|5"}, {}},
        SdfReadCase{"directions", "A 1 I\nB 2 O\nC 3 IO\nD 4 OI\nE 5 I O\nF 6 o i\n", true,
                    {"|A|1|0|5", "|B|2|0|6", "|C|3|0|7", "|D|4|0|7", "|E|5|0|7", "|F|6|0|7"}, {}},
        SdfReadCase{"version 1.0.1, keyword in lower case", "sdfversion \"1.0.1\"\nA 1 I\n", true, {"|A|1|0|5"}, {}, "1.0.1"},
        SdfReadCase{"version 2.0 unquoted fails the file rule", "SDFVERSION 2.0\nA 1 I\n", false, {kKeptNet},
                    {kKeptMessage}},
        SdfReadCase{"first token an integer fails the file rule", "5 A 1 I\n", false, {kKeptNet}, {kKeptMessage}},
        SdfReadCase{"quoted name without version", "\"my net\" 3 O\n", true, {"|my net|3|0|6"}, {}},
        SdfReadCase{"quoted name in 1.0.1 keeps its quotes", "SDFVERSION \"1.0.1\"\n\"my net\" 3 O\n", true,
                    {"|\"my net\"|3|0|6"}, {}, "1.0.1"},
        SdfReadCase{"quoted names in 2.0", "SDFVERSION \"2.0\"\nB1 \"my net\" 3 O\n\"board 2\" N 4 I\n", true,
                    {"B1|my net|3|0|6", "board 2|N|4|0|5"}, {}, "2.0"},
        SdfReadCase{"2.0: same name on two boards", "SDFVERSION \"2.0\"\nB1 N 1 I\nB2 N 2 I\n", true,
                    {"B1|N|1|0|5", "B2|N|2|0|5"}, {}, "2.0"},
        SdfReadCase{"2.0: same name on one board", "SDFVERSION \"2.0\"\nB1 N 1 I\nB1 N 2 I\nB2 M 3 O\n", false,
                    {"B1|N|1|0|5", "B2|M|3|0|6"}, {"Net 'N' ('B1') already defined", se(4, "B2")}, "2.0"},
        SdfReadCase{"duplicate name", "A 1 I\nA 2 I\nB 3 I\n", false, {"|A|1|0|5", "|B|3|0|5"},
                    {"Net 'A' already defined", se(3, "B")}},
        SdfReadCase{"a refused net's index stays free", "A 1 I\nA 2 I\nB 2 I\n", false, {"|A|1|0|5", "|B|2|0|5"},
                    {"Net 'A' already defined", se(3, "B")}},
        SdfReadCase{"a refused net's name stays free", "A 1 I\nB 1 I\nB 2 I\n", false, {"|A|1|0|5", "|B|2|0|5"},
                    {"Net index '1' already used", se(3, "B")}},
        SdfReadCase{"duplicate index at the end", "A 1 I\nB 1 I\n", false, {"|A|1|0|5"},
                    {"Net index '1' already used", se(3, "<eof>")}},
        SdfReadCase{"the earlier of name and index decides", "A 1 I\nB 2 I\nB 1 O\n", false,
                    {"|A|1|0|5", "|B|2|0|5"}, {"Net index '1' already used", se(4, "<eof>")}},
        SdfReadCase{"index 0", "A 0 I\n", false, {},
                    {"Invalid net index 0", se(1, "I"), se(1, "I", kNetStart)}},
        SdfReadCase{"index beyond 2^31 is below 1", "A 4294967296 I\n", false, {},
                    {"Invalid net index -1", se(1, "I"), se(1, "I", kNetStart)}},
        SdfReadCase{"missing index", "NET1\nNET2 2 I\n", false, {"|NET2|2|0|5"},
                    {se(2, "NET2", "INTEGER"), "Invalid net index 0", se(2, "NET2")}},
        SdfReadCase{"missing direction", "NET1 1\nNET2 2 I\n", false, {"|NET1|1|0|4", "|NET2|2|0|5"},
                    {se(2, "NET2", "SDF_TOKEN_I SDF_TOKEN_O SDF_TOKEN_IO SDF_TOKEN_OI")}},
        SdfReadCase{"a lone I followed by an integer", "A 1 I 7\n", false, {"|A|1|0|4"},
                    {se(1, "7", "@ SDF_TOKEN_O QUOTED_STRING UNQUOTED_STRING"), se(1, "7", kNetStart)}},
        SdfReadCase{"a character that starts no token is dropped with the next", "A;B 1 I\n", true, {"|A|1|0|5"}, {}},
        SdfReadCase{"an unterminated quote with a blank is dropped with its line end",
                    "\"a b\nA 1 I\nB 2 I\n", true, {"|A|1|0|5", "|B|2|0|5"}, {}},
        SdfReadCase{"a token that cannot start a net line", "A 1 IO\n5\n", false, {"|A|1|0|7"},
                    {se(2, "5", kNetStart)}},
        SdfReadCase{"a second version line", "SDFVERSION \"1.0.1\"\nA 1 IO\nSDFVERSION \"2.0\"\n", false,
                    {"|A|1|0|7"}, {se(3, "SDFVERSION", kNetStart)}, "1.0.1"},
        SdfReadCase{"a control character", "A 1 I\n\x01\n", false, {kKeptNet}, {kKeptMessage, "Internal error"}},
        SdfReadCase{"an empty file", "", true, {}, {}},
        SdfReadCase{"comments and blank lines", "# one\n\n! two\r\n  \t\f# three", true, {}, {}},
        SdfReadCase{"CR LF, CR and form feed end lines", "A 1 I\r\nB 2 O\rC 3 I\fD 4 O\n", true,
                    {"|A|1|0|5", "|B|2|0|6", "|C|3|0|5", "|D|4|0|6"}, {}},
        SdfReadCase{"a comment after a net", "A 1 I # input\nB 2 O ! output\n", true, {"|A|1|0|5", "|B|2|0|6"}, {}},
        SdfReadCase{"control characters and 8-bit bytes in a comment, blanks and tabs between columns",
                    "A \t 1\t\tI # \x01\x7f\xe9\x80 ! #\n \tB  2   O\t\n", true, {"|A|1|0|5", "|B|2|0|6"}, {}},
        SdfReadCase{"a token of 1999 characters is taken whole", QByteArray(1999, 'N') + " 1 I\n", true,
                    {QStringLiteral("|%1|1|0|5").arg(QString(1999, QLatin1Char('N')))}, {}},
        // a longer one would be cut there, and two long names that differ only after it would merge
        SdfReadCase{"a longer token is an error with its line",
                    "A 1 I\n" + QByteArray::fromStdString(longName) + "1 2 I\n" + QByteArray::fromStdString(longName) + "2 3 I\n",
                    false, {kKeptNet},
                    {kKeptMessage, QStringLiteral("Lexical Error: (Line 2) Token longer than 1999 characters")}},
        SdfReadCase{"a longer quoted name or number too",
                    "SDFVERSION \"2.0\"\nB \"" + QByteArray(2000, 'q') + "\" 1 I\nB A " + QByteArray(2000, '1') + " I\n",
                    false, {kKeptNet},
                    {kKeptMessage, QStringLiteral("Lexical Error: (Line 2) Token longer than 1999 characters")}, "2.0"}),
    [](const ::testing::TestParamInfo<SdfReadCase> &info) { return std::to_string(info.index); });

// An illegal control character is reported in two places: the line and the reason go to standard
// error, while the object gets just "Internal error". A token that is too long differs, as its
// line and reason are in the object's messages.
TEST(SdfRead, LexicalErrorGoesToStandardErrorOnly)
{
    QTemporaryDir dir;
    OwnedData data = newData();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(data->readSdf(writeFile(dir, QStringLiteral("c.sdf"), "A 1 I\nB\x7f 2 I\n")));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Lexical Error: (Line 2) Illegal control character encountered"), std::string::npos) << err;
    EXPECT_EQ(messagesOf(*data), QStringList{"Internal error"});
    EXPECT_EQ(data->netCount(), 0u);
}

// An empty name makes the read fail without a message, but the object still counts as read, so
// isSdfRead and isSdfValid have to be told apart.
TEST(SdfRead, EmptyNameAndMissingFile)
{
    OwnedData data = newData();
    EXPECT_FALSE(data->readSdf(QString()));
    EXPECT_TRUE(data->isSdfRead());
    EXPECT_FALSE(data->isSdfValid());
    EXPECT_TRUE(messagesOf(*data).isEmpty());
    EXPECT_FALSE(data->readSdf(kMissing));
    EXPECT_FALSE(data->readSdf(QDir::tempPath())); // a folder is no SDF file
    // Failed attempts to find a file add up: the second message stands behind the first and does
    // not replace it.
    EXPECT_EQ(messagesOf(*data), (QStringList{kKeptMessage, QStringLiteral("Cannot find SDF file '%1'").arg(QDir::tempPath())}));
}

// The version is state of the object, not of the last file. Reading a file without a version line
// leaves it alone, and the next write puts it into the output, so an object used for several files
// carries it along.
TEST(SdfRead, FileWithoutVersionKeepsTheVersionSetBefore)
{
    QTemporaryDir dir;
    OwnedData data = newData();
    data->setSdfVersion101();
    ASSERT_TRUE(data->readSdf(writeFile(dir, QStringLiteral("a.sdf"), "A 1 I\n")));
    EXPECT_TRUE(data->isSdfVersion101());
    const QString out = dir.filePath(QStringLiteral("out.sdf"));
    ASSERT_TRUE(data->writeSdf(out));
    EXPECT_TRUE(readFile(out).contains("SDFVERSION \"1.0.1\"\n"));
}

// ---- large generated files ---------------------------------------------------------------------

// A file of the given layout (0 no version line, 1 version 1.0.1, 2 version 2.0) whose lines mix
// new and repeated names, boards and indices (sequential, scattered, far beyond the line count),
// quoted and unquoted names, all directions, missing directions, runs of blanks and tabs,
// comments on their own lines and after nets, blank lines and CR LF ends; an odd seed ends the
// file in a comment without a line end. No line stops the reading early, so every line reaches
// the duplicate checks.
QByteArray generatedSdf(int layout, unsigned seed, int lines)
{
    // The recorded hashes depend on the exact sequence of draws. One call of next more or less, or
    // a changed limit, shifts what all later lines get, and the hashes have to be recorded anew.
    unsigned state = seed;
    const auto next = [&state](unsigned below) {
        state = state * 1103515245u + 12345u;
        return ((state >> 8) & 0xffffffu) % below;
    };
    const auto gap = [&next] {
        if (next(100) < 60)
            return QByteArray(" ");
        QByteArray blanks;
        // The start value is drawn once, giving a run of 1 to 12 characters, about a quarter of
        // them tabs.
        for (unsigned k = 1 + next(12); k > 0; --k)
            blanks += next(4) == 0 ? '\t' : ' ';
        return blanks;
    };
    // The limits of next(7) and next(5) below are the lengths of these two arrays and have to
    // follow them.
    const char *const directions[] = {"I", "O", "IO", "OI", "I O", "o i", "i"};
    // B1 stands here twice, so that repeated names meet on the same board more often. B10 begins
    // with B1, so a comparison of prefixes would mix the two up.
    const char *const boards[] = {"B1", "B2", "\"board 3\"", "B1", "B10"};
    QByteArray text = layout == 1 ? "SDFVERSION \"1.0.1\"\n" : layout == 2 ? "SDFVERSION \"2.0\"\n" : "";
    // Counting starts at 1: i is the usual index of the net, and index 0 is refused; i is also a
    // limit for next, which must not be 0.
    for (int i = 1; i <= lines; ++i) {
        const unsigned kind = next(100);
        // Lines without a net still use up their i, so the numbers of the nets have gaps.
        if (kind < 2) {
            text += "# comment ";
            text += QByteArray::number(i);
            text += '\n';
            continue;
        }
        if (kind < 3) {
            text += "\n";
            continue;
        }
        if (layout == 2) {
            text += boards[next(5)];
            text += gap();
        }
        // In 8 of 100 lines the number is drawn from 0 to i - 1 and so usually repeats an earlier
        // one. It is a duplicate only if the form agrees too: N7 and "n 7" are different names,
        // and in layout 2 the board has to match as well.
        const int nameNumber = next(100) < 8 ? int(next(unsigned(i))) : i;
        if (next(100) < 20)
            text += "\"n " + QByteArray::number(nameNumber) + "\"";
        else
            text += "N" + QByteArray::number(nameNumber);
        text += gap();
        // About 80 of 100 nets take i as index. The others draw from 1 to 3 * i + 20000, from a
        // scattered range or from 1 to i. The scattered value is at most 16777214 * 127 + 1 =
        // 2130706179, so all indices stay from 1 to below 2^31 and none is refused as invalid,
        // only as already used.
        const unsigned indexKind = next(100);
        qint64 index = i;
        if (indexKind < 10)
            index = 1 + next(unsigned(3 * i + 20000));
        else if (indexKind < 15)
            index = 1 + qint64(next(0xffffffu)) * 127 % 0x7fffffff;
        else if (indexKind < 20)
            index = 1 + next(unsigned(i));
        text += QByteArray::number(index);
        // In 2 of 100 lines the direction is missing. The reader reports that at the first token
        // of the next net line, keeps the net and reads on.
        if (next(100) >= 2) {
            text += gap();
            text += directions[next(7)];
        }
        if (next(100) < 4)
            text += gap() + (next(2) ? "# after" : "! after\t") + gap() + "the net";
        text += next(100) < 10 ? "\r\n" : "\n";
    }
    if (seed % 2)
        text += "# the end";
    return text;
}

// Everything a read leaves in the object: result, version, nets (with the null-ness of the board)
// and messages.
QByteArray modelDump(const QViTssiData &data, bool result)
{
    // This text is what gets hashed, so each separator, field and the order of the parts belong to
    // the recorded values.
    QByteArray dump = result ? "ok\n" : "failed\n";
    dump += data.hasNoSdfVersion() ? "no version\n" : data.isSdfVersion101() ? "1.0.1\n" : "2.0\n";
    for (auto it = data.netsBegin(); it != data.netsEnd(); ++it) {
        const SdfNet *net = *it;
        // A null board and an empty one both turn into an empty QByteArray, so the prefix has to
        // tell them apart: net A with index 1 starts as null||A|1 in the first case and as ||A|1
        // in the second.
        dump += (net->board.isNull() ? "null|" : "|") + net->board.toUtf8() + '|' + net->name.toUtf8() + '|' +
                QByteArray::number(net->index) + '|' + QByteArray::number(net->partner) + '|' +
                QByteArray::number(net->flags) + '|' + net->comment.toUtf8() + '\n';
    }
    for (auto it = data.messagesBegin(); it != data.messagesEnd(); ++it)
        dump += it->toUtf8() + '\n';
    return dump;
}

// The models of generated files, as SHA-1 of their dumps recorded with the first reader (one
// QHash per key, a string per token, one skipped token per blank and per comment character): a
// change in how the reader scans, builds its tables and strings must give the same nets,
// messages and result, line for line.
TEST(SdfRead, GeneratedFilesGiveTheRecordedModels)
{
    struct Case
    {
        int layout;
        unsigned seed;
        int lines;
        // In lower case, as toHex gives it; the comparison is one of plain strings.
        const char *sha1;
    };
    const Case cases[] = {
        {0, 1u, 30000, "95d10637109546078999efc3bca72b888a16f8c2"},
        {1, 2u, 30000, "175636b709b4aae2f43c16c8746b41e7544a6874"},
        {2, 3u, 30000, "f5a373a2700ca711541d30af13cf08c227728227"},
        {2, 4u, 300, "7c4942ac8eb3209ad313e64a8144e52d1b3282f2"},
    };
    for (const Case &c : cases) {
        // Each case gets a new object, because version and messages of an earlier read can outlast
        // it and would end up in the next dump.
        QTemporaryDir dir;
        OwnedData data = newData();
        // The result is not checked by itself. It is the first line of the dump and so part of the
        // hash.
        const bool result = data->readSdf(writeFile(dir, QStringLiteral("gen.sdf"), generatedSdf(c.layout, c.seed, c.lines)));
        const QByteArray dump = modelDump(*data, result);
        // A differing hash says nothing about the cause, so the start of the dump is printed with
        // it.
        EXPECT_EQ(QCryptographicHash::hash(dump, QCryptographicHash::Sha1).toHex().toStdString(), std::string(c.sha1))
            << "layout " << c.layout << ", seed " << c.seed << "; the dump begins:\n"
            << dump.left(600).constData();
    }
}

// ---- writing -------------------------------------------------------------------------------------

SdfNet *net(const char *board, const char *name, int index, bool input, bool output, const char *comment = "")
{
    // A null board stays a null QString, which is not the same as an empty one; the 2.0 layout
    // writes it as a dash. The callers pass the new net straight to appendNet.
    SdfNet *n = new SdfNet(board ? QString::fromLatin1(board) : QString(), QString::fromLatin1(name), index, input, output);
    n->comment = QString::fromLatin1(comment);
    return n;
}

// Uses EXPECT_TRUE since the ASSERT macros return without a value and cannot stand in a function
// that returns one. The file name is fixed: a second call in the same folder replaces the first
// output, and tests may read w.sdf again afterwards.
QByteArray written(QViTssiData &data, const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("w.sdf"));
    EXPECT_TRUE(data.writeSdf(path));
    return readFile(path);
}

// Names are padded to the widest one, here BB, and two blanks follow the column. A line without a
// comment ends right after its direction, without trailing blanks.
TEST(SdfWrite, WithoutVersion)
{
    QTemporaryDir dir;
    OwnedData data = newData();
    data->appendNet(net(nullptr, "A", 1, true, false, "x"));
    data->appendNet(net(nullptr, "BB", 2, false, true));
    EXPECT_EQ(written(*data, dir), QByteArray("# Created by Veltrane B.V.\n\n"
                                             "A   1  I  # x\n"
                                             "BB  2  O\n"));
}

// The board is written in the 2.0 layout only, where names are quoted too and the quotes count
// towards the column width. Net C is neither input nor output and is written as O, just like a
// plain output.
TEST(SdfWrite, Layouts101And20)
{
    QTemporaryDir dir;
    OwnedData data = newData();
    data->appendNet(net("B1", "A", 1, true, true, "both"));
    data->appendNet(net(nullptr, "LONG", 10, true, false));
    data->appendNet(net("B22", "C", 3, false, false));
    data->setSdfVersion101();
    EXPECT_EQ(written(*data, dir), QByteArray("# Created by Veltrane B.V.\n\n"
                                             "SDFVERSION \"1.0.1\"\n\n"
                                             "A     1  I O  # both\n"
                                             "LONG  10  I\n"
                                             "C     3  O\n"));
    // The same nets are written again under another version: the layout is chosen when writing and
    // is no property of the nets.
    data->setSdfVersion20();
    EXPECT_EQ(written(*data, dir), QByteArray("# Created by Veltrane B.V.\n\n"
                                             "SDFVERSION \"2.0\"\n\n"
                                             "\"B1\"   \"A\"     1  I O  # both\n"
                                             "-      \"LONG\"  10  I\n"
                                             "\"B22\"  \"C\"     3  O\n"));
}

TEST(SdfWrite, DevicesUnderTest)
{
    struct Case
    {
        QList<std::pair<const char *, const char *>> devices; // board, device
        QByteArray lines;
    };
    // Two devices change the heading to the plural and put the second on a line of its own. The
    // part about the board depends on each device alone: with an empty board it is left out for
    // that device and stays for the other.
    const Case cases[] = {
        {{}, ""},
        {{{"B1", "U1"}}, "# Device Under Test 'U1' on board 'B1'\n\n"},
        {{{"", "U1"}}, "# Device Under Test 'U1'\n\n"},
        {{{"B1", "U1"}, {"", "U2"}}, "# Devices Under Test 'U1' on board 'B1'\n#                and 'U2'\n\n"},
        {{{"", "U1"}, {"B2", "U2"}}, "# Devices Under Test 'U1'\n#                and 'U2' on board 'B2'\n\n"},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        OwnedData data = newData();
        for (const auto &[board, device] : c.devices)
            data->addDeviceUnderTest(QString::fromLatin1(board), QString::fromLatin1(device));
        data->appendNet(net(nullptr, "A", 1, true, false));
        EXPECT_EQ(written(*data, dir), "# Created by Veltrane B.V.\n\n" + c.lines + "A  1  I\n");
        const QString slf = dir.filePath(QStringLiteral("w.slf"));
        // Writing needs no read before it. An object without statements gives just the heading and
        // the device lines.
        ASSERT_TRUE(data->writeSlf(slf));
        EXPECT_EQ(readFile(slf), "# Created by Veltrane B.V.\n\n" + c.lines);
    }
}

// Written bare, a;b would come back as a, because the reader drops the semicolon together with the
// character behind it. The quotes count towards the width: "my net" takes 8 characters, so P is
// followed by 7 blanks of padding and the 2 between columns.
TEST(SdfWrite, NamesThatEndAnUnquotedNameAreQuotedAndReadBack)
{
    QTemporaryDir dir;
    OwnedData data = newData();
    data->appendNet(net(nullptr, "my net", 1, true, false));
    data->appendNet(net(nullptr, "a;b", 2, false, true));
    data->appendNet(net(nullptr, "P", 3, false, true));
    EXPECT_EQ(written(*data, dir), QByteArray("# Created by Veltrane B.V.\n\n"
                                             "\"my net\"  1  I\n"
                                             "\"a;b\"     2  O\n"
                                             "P         3  O\n"));
    OwnedData again = newData();
    ASSERT_TRUE(again->readSdf(dir.filePath(QStringLiteral("w.sdf"))));
    EXPECT_EQ(netsOf(*again), (QStringList{"|my net|1|0|5", "|a;b|2|0|6", "|P|3|0|6"}));
}

TEST(SdfWrite, ReadWriteReadKeepsTheNets)
{
    QTemporaryDir dir;
    OwnedData data = newData();
    ASSERT_TRUE(data->readSdf(writeFile(dir, QStringLiteral("in.sdf"),
                                        "SDFVERSION \"2.0\"\nB1 A 1 I\n\"board 2\" \"n 2\" 2 IO\nB1 C 3 O\n")));
    const QStringList before = netsOf(*data);
    ASSERT_TRUE(data->writeSdf(dir.filePath(QStringLiteral("out.sdf"))));
    OwnedData again = newData();
    ASSERT_TRUE(again->readSdf(dir.filePath(QStringLiteral("out.sdf"))));
    EXPECT_EQ(netsOf(*again), before);
    EXPECT_TRUE(again->isSdfVersion20());
}

// Every layout reads back what it wrote, and writes it again byte for byte: quoted names holding
// blanks (which a 1.0.1 file reads with their quotes) and unquoted names holding a double quote.
TEST(SdfWrite, EveryLayoutRoundTrips)
{
    // In a 1.0.1 file the quotes belong to the name, so the writer must put out "D 0" as it is;
    // another pair around it would change the name at the next read. In the other two layouts the
    // reader strips the quotes and the writer has to add them again.
    const struct {
        const char *layout;
        QByteArray text;
        QStringList nets; // after each read
    } cases[] = {
        {"no version", "\"D 0\" 1 I\na\"b 2 O\n\"x y\" 3 I O\nplain 4 I\n",
         {"|D 0|1|0|5", "|a\"b|2|0|6", "|x y|3|0|7", "|plain|4|0|5"}},
        {"1.0.1", "SDFVERSION \"1.0.1\"\n\"D 0\" 1 I O\na\"b 2 O\nplain 3 I\n\"q\" 4 I\n",
         {"|\"D 0\"|1|0|7", "|a\"b|2|0|6", "|plain|3|0|5", "|\"q\"|4|0|5"}},
        {"2.0", "SDFVERSION \"2.0\"\n\"board 1\" \"D 0\" 1 I\nB2 a\"b 2 O\nb\"c \"n 3\" 3 I O\n",
         {"board 1|D 0|1|0|5", "B2|a\"b|2|0|6", "b\"c|n 3|3|0|7"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.layout);
        QTemporaryDir dir;
        OwnedData first = newData();
        ASSERT_TRUE(first->readSdf(writeFile(dir, QStringLiteral("in.sdf"), c.text)));
        EXPECT_EQ(netsOf(*first), c.nets);
        const QString out1 = dir.filePath(QStringLiteral("out1.sdf"));
        ASSERT_TRUE(first->writeSdf(out1));
        OwnedData second = newData();
        ASSERT_TRUE(second->readSdf(out1)) << readFile(out1).toStdString();
        EXPECT_EQ(netsOf(*second), c.nets) << readFile(out1).toStdString();
        EXPECT_TRUE(messagesOf(*second).isEmpty()) << messagesOf(*second).join(u'\n').toStdString();
        const QString out2 = dir.filePath(QStringLiteral("out2.sdf"));
        ASSERT_TRUE(second->writeSdf(out2));
        // The first output is compared with the second, not with the input, since the writer adds
        // its heading and its own column widths. From the first output on, nothing may change any
        // more.
        EXPECT_EQ(readFile(out2), readFile(out1));
    }
}

TEST(SdfWrite, StandardOutput)
{
    OwnedData data = newData();
    data->appendNet(net(nullptr, "A", 1, true, false));
    testing::internal::CaptureStdout();
    // For writeSdf an empty name means standard output, whereas readSdf fails on one.
    EXPECT_TRUE(data->writeSdf(QString()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "# Created by Veltrane B.V.\n\nA  1  I\n");
    // Standard output stays open.
    EXPECT_NE(std::fputs("", stdout), EOF);
}

TEST(SdfWrite, RefusedAfterAFailedReadUntilAReadSucceeds)
{
    QTemporaryDir dir;
    OwnedData data = newData();
    const QString out = dir.filePath(QStringLiteral("out.sdf"));
    // Index 0 is refused, which makes the read fail. From then on the object refuses to write,
    // even to a new file, and does not create it.
    ASSERT_FALSE(data->readSdf(writeFile(dir, QStringLiteral("bad.sdf"), "A 0 I\n")));
    EXPECT_FALSE(data->writeSdf(out));
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(messagesOf(*data).constLast(), QStringLiteral("No successful parse; no SDF data available"));
    ASSERT_TRUE(data->readSdf(writeFile(dir, QStringLiteral("good.sdf"), "A 1 I\n")));
    EXPECT_TRUE(data->writeSdf(out));
}

TEST(SdfWrite, UnwritableTargets)
{
    QTemporaryDir dir;
    OwnedData data = newData();
    data->appendNet(net(nullptr, "A", 1, true, false));
    const QString readOnly = writeFile(dir, QStringLiteral("ro.sdf"), "old\n");
    // The folder stays writable, so replacing the file by a rename would still be possible. The
    // writer has to respect the permissions of the file itself.
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup);
    EXPECT_FALSE(data->writeSdf(readOnly));
    EXPECT_EQ(readFile(readOnly), QByteArray("old\n"));
    EXPECT_FALSE(data->writeSdf(dir.filePath(QStringLiteral("no/such/folder.sdf"))));
    EXPECT_EQ(messagesOf(*data), (QStringList{QStringLiteral("Impossible to write file '%1'").arg(readOnly),
                                              QStringLiteral("Impossible to write file '%1'")
                                                  .arg(dir.filePath(QStringLiteral("no/such/folder.sdf")))}));
}

// A full disk (a file-size limit, its signal ignored: the write comes up short) and outputs that
// are no regular files: both writers fail with their message and leave what was there.
TEST(SdfSlfWrite, ShortWritesAndOutputsThatAreNoRegularFilesFail)
{
    QTemporaryDir dir;
    OwnedData data = newData();
    QByteArray sdf, slf;
    // 300 entries make both outputs several times larger than the limit of 512 bytes set below:
    // even the shortest SLF line, such as "1 01" with its line end, takes 5 bytes or more.
    for (int i = 1; i <= 300; ++i) {
        sdf += "NET" + QByteArray::number(i) + " " + QByteArray::number(i) + " I\n";
        slf += QByteArray::number(i) + " 01\n";
    }
    // Has to come before readSlf, because with a vector width of 0 each vector would be refused.
    data->setVectorWidth(2);
    ASSERT_TRUE(data->readSdf(writeFile(dir, QStringLiteral("in.sdf"), sdf)));
    ASSERT_TRUE(data->readSlf(writeFile(dir, QStringLiteral("in.slf"), slf)));
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString node = dir.filePath(QStringLiteral("node"));
    // Creating a device node needs privileges that a test run may lack, so a failure here skips
    // that target instead of failing the test.
    const bool haveNode = ::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;

    struct Writer {
        const char *name;
        bool (QViTssiData::*write)(const QString &);
    } const writers[] = {{"SDF", &QViTssiData::writeSdf}, {"SLF", &QViTssiData::writeSlf}};
    for (const Writer &w : writers) {
        SCOPED_TRACE(w.name);
        // Written anew for each writer, since the last step of the loop replaces its contents.
        const QString old = writeFile(dir, QStringLiteral("old.out"), "previous\n");
        {
            // Lives in a block of its own so that the limit ends before the file is checked and
            // before the later write that has to succeed.
            const qvp::FileSizeLimit limit(512);
            ASSERT_TRUE(limit.set());
            EXPECT_FALSE((data.get()->*w.write)(old));
        }
        EXPECT_EQ(readFile(old), QByteArray("previous\n"));
        EXPECT_EQ(messagesOf(*data).constLast(), QStringLiteral("Impossible to write file '%1'").arg(old));

        // Nobody reads from the fifo. A plain blocking open for writing would wait for a reader
        // forever, so a writer that does not check the kind of its target would hang here.
        for (const QString &target : {fifo, node}) {
            if (target == node && !haveNode)
                continue;
            EXPECT_FALSE((data.get()->*w.write)(target));
            EXPECT_EQ(messagesOf(*data).constLast(), QStringLiteral("Impossible to write file '%1'").arg(target));
            // Shows that the target was not replaced by a regular file, as a rename over it would
            // do. lstat looks at the entry itself and follows no link.
            struct stat info{};
            ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &info), 0);
            EXPECT_FALSE(S_ISREG(info.st_mode));
        }
        EXPECT_TRUE((data.get()->*w.write)(old)); // without the limit the file is replaced
        EXPECT_NE(readFile(old), QByteArray("previous\n"));
    }
    // The entries are in.sdf, in.slf, old.out and fifo, plus node where it could be created.
    // QDir::System is needed to list the fifo and the node, which are no regular files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), haveNode ? 5 : 4); // no leftovers
}

} // namespace
