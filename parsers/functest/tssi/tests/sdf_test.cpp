// SDF files: reading (a table of lines and the nets, messages and result they give) and writing
// (golden texts of the layouts).
#include "tssitestsupport.h"

#include <QtCore/QDir>

namespace {

const QString kMissing = QStringLiteral("no-such-file.sdf");

struct SdfReadCase
{
    const char *title;
    QByteArray text;
    bool result;
    QStringList nets;     // "board|name|index|partner|flags"
    QStringList messages; // after the read
    const char *version = nullptr; // the version after the read (null: none)
};

// Before each case the object holds the net KEEP and the message of a missing file, so that a
// case shows whether the read replaced them.
const QString kKeptNet = QStringLiteral("|KEEP|9|0|5");
const QString kKeptMessage = QStringLiteral("Cannot find SDF file 'no-such-file.sdf'");

QString se(int line, const char *token, const char *missing = nullptr)
{
    if (!missing)
        return QStringLiteral("Syntax Error: (Line %1) Error at \"%2\"").arg(line).arg(QLatin1String(token));
    const QString list = QLatin1String(missing);
    if (list.contains(QLatin1Char(' ')))
        return QStringLiteral("Syntax Error: (Line %1) Error at \"%2\" missing in {%3}").arg(line).arg(QLatin1String(token), list);
    return QStringLiteral("Syntax Error: (Line %1) Error at \"%2\" missing %3").arg(line).arg(QLatin1String(token), list);
}

const char *const kNetStart = "@ QUOTED_STRING UNQUOTED_STRING";

void PrintTo(const SdfReadCase &c, std::ostream *os)
{
    *os << c.title;
}

class SdfRead : public ::testing::TestWithParam<SdfReadCase>
{
};

TEST_P(SdfRead, GivesNetsMessagesAndResult)
{
    const SdfReadCase &c = GetParam();
    QTemporaryDir dir;
    OwnedData data = newData();
    ASSERT_TRUE(data);
    ASSERT_TRUE(data->readSdf(writeFile(dir, QStringLiteral("keep.sdf"), "KEEP 9 I\n")));
    ASSERT_FALSE(data->readSdf(kMissing));
    ASSERT_EQ(messagesOf(*data), QStringList{kKeptMessage});

    testing::internal::CaptureStderr();
    const bool result = data->readSdf(writeFile(dir, QStringLiteral("case.sdf"), c.text));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(data->isSdfValid(), c.result);
    EXPECT_EQ(netsOf(*data), c.nets);
    EXPECT_EQ(messagesOf(*data), c.messages);
    if (c.version)
        EXPECT_TRUE(data->isSdfVersion101() ? QLatin1String(c.version) == QLatin1String("1.0.1")
                                            : data->isSdfVersion20() && QLatin1String(c.version) == QLatin1String("2.0"));
    else
        EXPECT_TRUE(data->hasNoSdfVersion());
}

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
        SdfReadCase{"a token keeps its first 1999 characters", QByteArray::fromStdString(longName) + " 1 I\n", true,
                    {QStringLiteral("|%1|1|0|5").arg(QString(1999, QLatin1Char('N')))}, {}}),
    [](const ::testing::TestParamInfo<SdfReadCase> &info) { return std::to_string(info.index); });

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

TEST(SdfRead, EmptyNameAndMissingFile)
{
    OwnedData data = newData();
    EXPECT_FALSE(data->readSdf(QString()));
    EXPECT_TRUE(data->isSdfRead());
    EXPECT_FALSE(data->isSdfValid());
    EXPECT_TRUE(messagesOf(*data).isEmpty());
    EXPECT_FALSE(data->readSdf(kMissing));
    EXPECT_FALSE(data->readSdf(QDir::tempPath())); // a folder is no SDF file
    EXPECT_EQ(messagesOf(*data), (QStringList{kKeptMessage, QStringLiteral("Cannot find SDF file '%1'").arg(QDir::tempPath())}));
}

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

// ---- writing -------------------------------------------------------------------------------------

SdfNet *net(const char *board, const char *name, int index, bool input, bool output, const char *comment = "")
{
    SdfNet *n = new SdfNet(board ? QString::fromLatin1(board) : QString(), QString::fromLatin1(name), index, input, output);
    n->comment = QString::fromLatin1(comment);
    return n;
}

QByteArray written(QViTssiData &data, const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("w.sdf"));
    EXPECT_TRUE(data.writeSdf(path));
    return readFile(path);
}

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
        ASSERT_TRUE(data->writeSlf(slf));
        EXPECT_EQ(readFile(slf), "# Created by Veltrane B.V.\n\n" + c.lines);
    }
}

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

TEST(SdfWrite, StandardOutput)
{
    OwnedData data = newData();
    data->appendNet(net(nullptr, "A", 1, true, false));
    testing::internal::CaptureStdout();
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
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup);
    EXPECT_FALSE(data->writeSdf(readOnly));
    EXPECT_EQ(readFile(readOnly), QByteArray("old\n"));
    EXPECT_FALSE(data->writeSdf(dir.filePath(QStringLiteral("no/such/folder.sdf"))));
    EXPECT_EQ(messagesOf(*data), (QStringList{QStringLiteral("Impossible to write file '%1'").arg(readOnly),
                                              QStringLiteral("Impossible to write file '%1'")
                                                  .arg(dir.filePath(QStringLiteral("no/such/folder.sdf")))}));
}

} // namespace
