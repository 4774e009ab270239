// SLF files: reading (a table of texts with vector widths 4 and 0) and writing (golden texts).
#include "tssitestsupport.h"

namespace {

// One text for the reader. As in the SDF table, a messages list that begins with the missing file
// means that the read failed before it replaced anything.
struct SlfReadCase
{
    const char *title;
    // The number of values the reader collects for a vector. It does not stop at a line end: with
    // width 4, "1 01" followed by "2 X" takes the 2 as a third value and reports it as unexpected.
    int width;
    QByteArray text;
    bool result;
    // In V2:101:1010/1 the first number counts the vectors, refused ones included, and the second
    // is the id from the file. The part after the slash is the flags in hexadecimal: a plain loop
    // has 4, STOP = ERROR makes it c and STOP = NOERROR makes it 14.
    QStringList statements; // see statementsOf
    QStringList messages;
};

QString se(int line, const char *token, const char *missing = nullptr)
{
    if (!missing)
        return QStringLiteral("Syntax Error: (Line %1) Error at \"%2\"").arg(line).arg(QLatin1String(token));
    const QString list = QLatin1String(missing);
    if (list.contains(QLatin1Char(' ')))
        return QStringLiteral("Syntax Error: (Line %1) Error at \"%2\" missing in {%3}").arg(line).arg(QLatin1String(token), list);
    return QStringLiteral("Syntax Error: (Line %1) Error at \"%2\" missing %3").arg(line).arg(QLatin1String(token), list);
}

// The names are separated by blanks, which makes se put the set in braces.
const char *const kUnits = "SLF_TOKEN_NS SLF_TOKEN_US SLF_TOKEN_MS SLF_TOKEN_S SLF_TOKEN_TCK";
const char *const kStatementStart = "@ SLF_TOKEN_WAIT SLF_TOKEN_LOOP UNQUOTED_STRING";

void PrintTo(const SlfReadCase &c, std::ostream *os)
{
    *os << c.title;
}

class SlfRead : public ::testing::TestWithParam<SlfReadCase>
{
};

TEST_P(SlfRead, GivesStatementsMessagesAndResult)
{
    const SlfReadCase &c = GetParam();
    QTemporaryDir dir;
    OwnedData data = newData();
    ASSERT_TRUE(data);
    data->setStatementsAutoDelete(true);
    data->setVectorWidth(c.width);
    // Plants the message that shows whether the read under test replaced the old ones. The vector
    // width is set before, as the reader needs it while it collects values.
    ASSERT_FALSE(data->readSlf(QStringLiteral("no-such-file.slf")));

    testing::internal::CaptureStderr();
    const bool result = data->readSlf(writeFile(dir, QStringLiteral("case.slf"), c.text));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(data->isSlfValid(), c.result);
    EXPECT_EQ(statementsOf(*data), c.statements);
    EXPECT_EQ(messagesOf(*data), c.messages);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlfRead,
    ::testing::Values(
        SlfReadCase{"values in one token", 4, "1 01XZ\n", true, {"V1:1:01XZ/1"}, {}},
        SlfReadCase{"values in two tokens, upper-cased", 4, "2 01 xz\n", true, {"V1:2:01XZ/1"}, {}},
        SlfReadCase{"separators are skipped", 4, "3 (01)(XZ)\n4 [01]{XZ};\n5 '01'\"XZ\":\n", true,
                    {"V1:3:01XZ/1", "V2:4:01XZ/1", "V3:5:01XZ/1"}, {}},
        SlfReadCase{"values beyond the width", 4, "1 01XZ0\n2 0000\n", false, {"V2:2:0000/1"},
                    {"Invalid vector id 1", se(2, "2")}},
        SlfReadCase{"a short vector takes the next line's tokens", 4, "1 01\n2 X\n", false, {},
                    {"Unexpected vector value '2'", se(3, "<eof>")}},
        SlfReadCase{"width 0", 0, "1 0101\n", false, {}, {"Invalid vector id 1", se(2, "<eof>")}},
        SlfReadCase{"vector id 0", 4, "0 0101 1010\n", false, {"V2:101:1010/1"},
                    {"Invalid vector id 0", se(1, "0101")}},
        SlfReadCase{"a first vector shorter than the width sets the length", 4,
                    "1 01\nWAIT 1 NS\n2 10\nWAIT 2 NS\n3 101\nWAIT 3 NS\n", false,
                    {"V1:1:01/1", "W1NS", "V2:2:10/1", "W2NS", "W3NS"},
                    {"Inconsistent number of vector values", se(6, "WAIT")}},
        SlfReadCase{"a vector line without values", 4, "1\nWAIT 1 US\n", false, {"W1US"}, {se(2, "WAIT")}},
        SlfReadCase{"WAIT = 10 MS", 4, "WAIT = 10 MS\n", true, {"W10MS"}, {}},
        SlfReadCase{"WAIT =10 MS loses the 1", 4, "WAIT =10 MS\n", true, {"W0MS"}, {}},
        SlfReadCase{"wait units", 4, "wait 1 ns\nWAIT 2 us\nWAIT 3 S\nWAIT 4 tck\n", true, {"W1NS", "W2US", "W3S", "W4TCK"}, {}},
        SlfReadCase{"WAIT 5S", 4, "WAIT 5S\n", false, {}, {se(2, "<eof>", kUnits)}},
        SlfReadCase{"a loop in one flat list", 4, "loop 3 stop = noerror\n1 0101\nLOOP 2 STOP = ERROR\n2 1010\nend_loop\nEND_LOOP\n",
                    true, {"L3/14", "V1:1:0101/1", "L2/c", "V2:2:1010/1", "E", "E"}, {}},
        SlfReadCase{"LOOP count beyond 32 bits", 4, "LOOP 4294967296\nEND_LOOP\n", true, {"L-1/4", "E"}, {}},
        SlfReadCase{"STOP without ERROR or NOERROR", 4, "LOOP 3 STOP WAIT 1 NS\nEND_LOOP\n", false, {"W1NS"},
                    {se(1, "WAIT", "SLF_TOKEN_ERROR SLF_TOKEN_NO_ERROR"), se(2, "END_LOOP", kStatementStart)}},
        SlfReadCase{"a loop body ended by the end of input", 4, "LOOP 3\n1 0101\n", false, {"L3/4", "V1:1:0101/1"},
                    {se(3, "<eof>", "SLF_TOKEN_END_LOOP")}},
        SlfReadCase{"END_LOOP at the outer level", 4, "1 0101\nEND_LOOP\n2 1010\n", false, {"V1:1:0101/1"},
                    {se(2, "END_LOOP", kStatementStart)}},
        SlfReadCase{"an unexpected value", 4, "1 01A1\n", false, {}, {"Unexpected vector value 'A'", se(2, "<eof>")}},
        SlfReadCase{"comments", 4, "# c\n1 0101 ! d\n# at the end", true, {"V1:1:0101/1"}, {}},
        SlfReadCase{"a control character alone", 4, "1 0101\n\x02\n", false, {}, {"Cannot find SLF file 'no-such-file.slf'", "Internal error"}},
        SlfReadCase{"a control character inside a value token", 4, "1 01\x02Z\n", false, {},
                    {"Unexpected vector value '\x02'", se(2, "<eof>")}},
        SlfReadCase{"an empty file", 4, "", true, {}, {}},
        SlfReadCase{"a vector of 1999 values is one token", 1999, "1 " + QByteArray(1999, '0') + "\n", true,
                    {"V1:1:" + QString(1999, QLatin1Char('0')) + "/1"}, {}},
        SlfReadCase{"a longer token is an error with its line", 2000, "1 " + QByteArray(1999, '0') + "\n2 " + QByteArray(2000, '1') + "\n",
                    false, {}, {"Cannot find SLF file 'no-such-file.slf'", "Lexical Error: (Line 2) Token longer than 1999 characters"}}),
    [](const ::testing::TestParamInfo<SlfReadCase> &info) { return std::to_string(info.index); });

// The failed read still replaces the list: of b.slf the vector before the refused id 0 stays, and
// nothing of a.slf is left. Writing is then refused although a statement is there, so that a
// partly read file is not written out.
TEST(SlfRead, ReplacesTheStatementsAndRefusesWritingUntilAReadSucceeds)
{
    QTemporaryDir dir;
    OwnedData data = newData();
    data->setStatementsAutoDelete(true);
    data->setVectorWidth(2);
    ASSERT_TRUE(data->readSlf(writeFile(dir, QStringLiteral("a.slf"), "1 01\n2 10\n")));
    ASSERT_FALSE(data->readSlf(writeFile(dir, QStringLiteral("b.slf"), "1 01\n0 11\n")));
    EXPECT_EQ(statementsOf(*data), (QStringList{"V1:1:01/1"}));
    const QString out = dir.filePath(QStringLiteral("out.slf"));
    EXPECT_FALSE(data->writeSlf(out));
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(messagesOf(*data).constLast(), QStringLiteral("No successful parse; no SLF data available"));
}

TEST(SlfWrite, Golden)
{
    QTemporaryDir dir;
    OwnedData data = newData();
    data->setStatementsAutoDelete(true);
    // The flags are added with an or, because the constructor that takes a vector may have set
    // some already. The object keeps the pointer it is given, so the callers can fill in waitTime,
    // waitUnit or loopCount after the statement was appended.
    auto add = [&](SlfStatement *s, quint32 flags, const char *comment = "") {
        s->flags |= flags;
        s->comment = QString::fromLatin1(comment);
        data->appendStatement(s);
        return s;
    };
    add(new SlfStatement(new SlfVector(1, 7, QStringLiteral("0C1B"))), 0, "first");
    // Marked as a duplicate, so it must not show up in the output at all.
    add(new SlfStatement(new SlfVector(2, 12345, QStringLiteral("0000"))), SlfStatement::Duplicate);
    SlfStatement *wait = add(new SlfStatement(), SlfStatement::Wait);
    wait->waitTime = 10;
    wait->waitUnit = 3;
    SlfStatement *tck = add(new SlfStatement(), SlfStatement::Wait, "clocks");
    // The writer prints the number as a signed 32-bit value, so 4294967295 appears as -1. In the
    // same way the loop count 4294967296 below keeps just its low 32 bits and appears as 0.
    tck->waitTime = 4294967295u;
    tck->waitUnit = 5;
    add(new SlfStatement(), SlfStatement::Loop | SlfStatement::StopOnError)->loopCount = 4294967296LL;
    add(new SlfStatement(), SlfStatement::Loop | SlfStatement::StopOnNoError)->loopCount = 3;
    add(new SlfStatement(), SlfStatement::Loop)->loopCount = -2;
    add(new SlfStatement(new SlfVector(3, 123456, QStringLiteral("NZ?X"))), 0);
    // One end for three loops: the writer goes through a flat list and does not check that loops
    // are closed.
    add(new SlfStatement(), SlfStatement::EndLoop);
    add(new SlfStatement(), 0, "note");
    add(new SlfStatement(), 0);
    const QString out = dir.filePath(QStringLiteral("out.slf"));
    ASSERT_TRUE(data->writeSlf(out));
    // In the values, C is written as D and B as U, so 0C1B becomes 0D1U, while N, Z, ? and X stay
    // as they are. A short id is padded on the left, a long one is written in full. A statement
    // without flags gives its comment alone, or an empty line if it has none.
    EXPECT_EQ(readFile(out), QByteArray("# Created by Veltrane B.V.\n\n"
                                        "    7   0D1U  # first\n"
                                        "WAIT = 10 MS\n"
                                        "WAIT = -1 TCK  # clocks\n"
                                        "LOOP = 0 STOP = ERROR\n"
                                        "LOOP = 3 STOP = NOERROR\n"
                                        "LOOP = -2\n"
                                        "123456   NZ?X\n"
                                        "END_LOOP\n"
                                        "# note\n"
                                        "\n"));
}

TEST(SlfWrite, ReadWriteRead)
{
    QTemporaryDir dir;
    OwnedData data = newData();
    data->setStatementsAutoDelete(true);
    data->setVectorWidth(3);
    const QByteArray text = "1 01X\nWAIT 5 US\nLOOP 2 STOP NOERROR\n2 HLZ\nEND_LOOP\n";
    ASSERT_TRUE(data->readSlf(writeFile(dir, QStringLiteral("in.slf"), text)));
    // Taken before the file is read back, because the same object is used again and the second
    // read replaces its statements. The input leaves out the equals signs that the writer adds, so
    // both spellings have to give the same list.
    const QStringList before = statementsOf(*data);
    ASSERT_TRUE(data->writeSlf(dir.filePath(QStringLiteral("out.slf"))));
    ASSERT_TRUE(data->readSlf(dir.filePath(QStringLiteral("out.slf"))));
    EXPECT_EQ(statementsOf(*data), before);
}

} // namespace
