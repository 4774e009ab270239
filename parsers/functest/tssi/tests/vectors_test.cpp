// Vector values: the character maps and tests, value-class equivalence, and the passes over the
// statements (expansion, duplicate marking, numbering).
#include "tssitestsupport.h"

namespace {

// Each row checks one character against four maps and four tests. Lower case letters share the
// maps of their capitals but pass none of the tests: 'l' gives "DLZL" like 'L', yet only 'L' is an
// expect value. 'A', the blank and the byte 0xE4 all get "ZXZX" and pass no test.
TEST(VectorValues, CharacterMapsAndTests)
{
    OwnedData data = newData();
    struct Row
    {
        char c;
        const char *states; // driveState, expectState, strictDriveState, strictExpectState
        const char *tests;  // d: drive, e: expect, u: undetermined, z: high impedance
    };
    // The strict maps can differ from the plain ones: '0' drives D plainly but Z strictly, and 'D'
    // expects L plainly but X strictly.
    const Row rows[] = {
        {'0', "DLZL", ""},   {'1', "UHZH", ""},   {'?', "NXZX", "u"},  {'B', "NHNX", "du"},
        {'C', "NLNX", "du"}, {'D', "DLDX", "d"},  {'F', "ZTZX", "z"},  {'H', "UHZH", "e"},
        {'L', "DLZL", "e"},  {'N', "NXNX", "du"}, {'T', "ZTZT", "ez"}, {'U', "UHUX", "d"},
        {'X', "NXZX", "eu"}, {'Z', "ZTZX", "dz"}, {'l', "DLZL", ""},   {'b', "NHNX", ""},
        {'d', "DLDX", ""},   {'t', "ZTZT", ""},   {'A', "ZXZX", ""},   {' ', "ZXZX", ""},
        {'\xe4', "ZXZX", ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(1, r.c));
        const std::string states{data->driveState(r.c), data->expectState(r.c), data->strictDriveState(r.c),
                                 data->strictExpectState(r.c)};
        EXPECT_EQ(states, r.states);
        // The letters are added in the fixed order d, e, u, z, so the strings in the table must
        // keep that order, as in "ez" for 'T'.
        std::string tests;
        if (data->isDriveValue(r.c))
            tests += 'd';
        if (data->isExpectValue(r.c))
            tests += 'e';
        if (data->isUndeterminedValue(r.c))
            tests += 'u';
        if (data->isHighImpedanceValue(r.c))
            tests += 'z';
        EXPECT_EQ(tests, r.tests);
    }
}

// Two characters match when they are in the same class. The cases here pair 0 with L, 1 with H, ?
// with X, B with U, C with D and F with Z, so "0HXB" equals "L1?U" place by place. T and N match
// only themselves, and a shorter string never matches "L1?U".
TEST(VectorValues, SameVectorValuesComparesValueClasses)
{
    OwnedData data = newData();
    const SlfVector v(1, 1, QStringLiteral("L1?U"));
    EXPECT_TRUE(data->sameVectorValues(QStringLiteral("0HXB"), &v));
    EXPECT_FALSE(data->sameVectorValues(QStringLiteral("0HXC"), &v));
    EXPECT_FALSE(data->sameVectorValues(QStringLiteral("lHXB"), &v)); // case-sensitive
    EXPECT_FALSE(data->sameVectorValues(QStringLiteral("LH?"), &v));
    const SlfVector cd(1, 1, QStringLiteral("CDFZTN"));
    EXPECT_TRUE(data->sameVectorValues(QStringLiteral("DCZFTN"), &cd));
    EXPECT_FALSE(data->sameVectorValues(QStringLiteral("DCZFNT"), &cd));
    // A null vector equals empty values only.
    EXPECT_TRUE(data->sameVectorValues(QString(), nullptr));
    EXPECT_FALSE(data->sameVectorValues(QStringLiteral("0"), nullptr));
}

// Appends one vector statement. The flags are or-ed in because the constructor has already set the
// Vector bit: with flags 0 a statement still prints as "/1".
SlfStatement *vector(QViTssiData &data, const char *values, quint32 flags = 0, qint32 number = 1, qint32 id = 1,
                     const char *comment = "")
{
    SlfStatement *s = new SlfStatement(new SlfVector(number, id, QString::fromLatin1(values)));
    s->flags |= flags;
    s->comment = QString::fromLatin1(comment);
    data.appendStatement(s);
    return s;
}

// Nets are numbered from 1 while netAt counts from 0, hence the index - 1. A pair sets one
// direction only: {1, 2} makes net 2 the partner of net 1 and leaves net 2 without one.
void addNets(QViTssiData &data, int count, const QList<std::pair<int, int>> &partners = {})
{
    for (int i = 1; i <= count; ++i)
        data.appendNet(new SdfNet(QString(), QStringLiteral("N%1").arg(i), i, true, false));
    for (const auto &[index, partner] : partners)
        data.netAt(unsigned(index - 1))->partner = partner;
}

TEST(VectorExpansion, SplitsNIntoCAndACopyWithB)
{
    QTemporaryDir dir;
    OwnedData data = newData();
    addNets(*data, 3);
    vector(*data, "1N0", 0, 4, 9, "c");
    data->expandVectors();
    // The first half stays in the original statement with C; the added copy has B and the flag
    // 0x4000. Both keep number 4, id 9 and the comment. In the file below, C is written as D and B
    // as U.
    EXPECT_EQ(statementsOf(*data), (QStringList{"V4:9:1C0/1", "V4:9:1B0/4001"}));
    EXPECT_EQ((*std::next(data->statementsBegin()))->comment, QStringLiteral("c"));
    const QString out = dir.filePath(QStringLiteral("x.slf"));
    ASSERT_TRUE(data->writeSlf(out));
    EXPECT_EQ(readFile(out), QByteArray("# Created by Veltrane B.V.\n\n    9   1D0  # c\n    9   1U0  # c\n"));
}

// Covers partners, equivalent vectors, flagged vectors and the width. Vectors with 0x1000, 0x2000
// or 0x4000 pass through unchanged. The first vector without them sets how many places are
// expanded, so after "1N0" the fourth place of "1N0N" keeps its N.
TEST(VectorExpansion, Cases)
{
    struct Case
    {
        const char *title;
        int nets;
        QList<std::pair<int, int>> partners; // net index, partner index
        QList<std::pair<const char *, quint32>> vectors;
        QStringList result;
    };
    // A driven place fixes its partner to the opposite value, so "DN" becomes "DB" without a copy,
    // and "NN" gives "CB" and "BC". Partner 7 lies beyond two values, so both N are treated as
    // unpaired: "CC" and "BB". "1N0" would add "1B0", but "HUL" is the same by value class, so no
    // copy is made. Two equal "1N0" each add their own copy, because copies are not compared.
    const Case cases[] = {
        {"partner of a driven net", 2, {{1, 2}}, {{"DN", 0}}, {"V1:1:DB/1"}},
        {"net of a driven partner", 2, {{1, 2}}, {{"NU", 0}}, {"V1:1:CU/1"}},
        {"a split N sets the partner", 2, {{1, 2}}, {{"NN", 0}}, {"V1:1:CB/1", "V1:1:BC/4001"}},
        {"partner outside the values", 2, {{1, 7}}, {{"NN", 0}}, {"V1:1:CC/1", "V1:1:BB/4001"}},
        {"an equivalent copy is not added", 3, {}, {{"1N0", 0}, {"HUL", 0}}, {"V1:1:1C0/1", "V1:1:HUL/1"}},
        {"copies made in the pass are not compared", 3, {}, {{"1N0", 0}, {"1N0", 0}},
         {"V1:1:1C0/1", "V1:1:1B0/4001", "V1:1:1C0/1", "V1:1:1B0/4001"}},
        {"flagged vectors are left and set no width", 4, {},
         {{"NN", 0x2000}, {"N", 0x1000}, {"NNN", 0x4000}, {"1N0", 0}, {"1N0N", 0}},
         {"V1:1:NN/2001", "V1:1:N/1001", "V1:1:NNN/4001", "V1:1:1C0/1", "V1:1:1B0/4001", "V1:1:1C0N/1",
          "V1:1:1B0N/4001"}},
        {"the width comes from the first vector", 4, {}, {{"10", 0}, {"1N0N", 0}},
         {"V1:1:10/1", "V1:1:1C0N/1", "V1:1:1B0N/4001"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        OwnedData data = newData();
        addNets(*data, c.nets, c.partners);
        for (const auto &[values, flags] : c.vectors)
            vector(*data, values, flags);
        data->expandVectors();
        EXPECT_EQ(statementsOf(*data), c.result);
    }
}

TEST(VectorExpansion, KeepsOtherStatementsInPlace)
{
    OwnedData data = newData();
    addNets(*data, 2);
    SlfStatement *wait = new SlfStatement();
    // Assigned rather than or-ed, so the statement has exactly one kind.
    wait->flags = SlfStatement::Wait;
    wait->waitUnit = 1;
    data->appendStatement(wait);
    vector(*data, "N1");
    SlfStatement *end = new SlfStatement();
    end->flags = SlfStatement::EndLoop;
    data->appendStatement(end);
    data->expandVectors();
    // The copy lands directly after its vector and before the loop end. The wait time was left at
    // its initial 0, hence "W0NS".
    EXPECT_EQ(statementsOf(*data), (QStringList{"W0NS", "V1:1:C1/1", "V1:1:B1/4001", "E"}));
    // Compares pointers: the pass must keep the same wait statement, not put an equal one in its
    // place.
    EXPECT_EQ(*data->statementsBegin(), wait);
}

// "01", "0H" and "LH" are one value class, so the first stays and the other two get 0x1000.
// Numbering then overwrites the initial 5:5, gives marked vectors 0:0, counts the rest from 1 and
// returns that count.
TEST(DuplicateVectors, MarkThenNumber)
{
    OwnedData data = newData();
    for (const char *values : {"01", "0H", "LH", "10"})
        vector(*data, values, 0, 5, 5);
    data->markDuplicateVectors();
    EXPECT_EQ(data->numberVectors(), 2);
    EXPECT_EQ(statementsOf(*data), (QStringList{"V1:1:01/1", "V0:0:0H/1001", "V0:0:LH/1001", "V2:2:10/1"}));
}

// The first two "01" have a flag and do not serve as originals, so "LH" stays unmarked and becomes
// the original for the "0H" after it. The "0H" with 0x2000 is not marked, and neither are vectors
// without values.
TEST(DuplicateVectors, ExcludedAndAlreadyMarkedVectorsMarkNothing)
{
    OwnedData data = newData();
    vector(*data, "01", 0x2000);
    vector(*data, "01", 0x1000);
    vector(*data, "LH");
    vector(*data, "0H");
    vector(*data, "0H", 0x2000);
    vector(*data, "");
    vector(*data, "");
    data->markDuplicateVectors();
    EXPECT_EQ(statementsOf(*data), (QStringList{"V1:1:01/2001", "V1:1:01/1001", "V1:1:LH/1", "V1:1:0H/1001",
                                                "V1:1:0H/2001", "V1:1:/1", "V1:1:/1"}));
}

TEST(DuplicateVectors, ManyVectorsInLinearPasses)
{
    // 20,000 vectors of which every fourth repeats an earlier one by value class.
    OwnedData data = newData();
    for (int i = 0; i < 20000; ++i) {
        // Every fourth value repeats the one three places earlier: i = 7 takes the binary digits
        // of 4. Sixteen digits are enough for 19999, so no two other values coincide.
        QString values = QString::number(i % 4 == 3 ? i - 3 : i, 2).rightJustified(16, QLatin1Char('0'));
        // Writing L for 0 makes the repeat differ as text, so only a comparison by value class
        // finds it. That marks 5000 of the 20,000 and leaves 15000 to number.
        if (i % 4 == 3)
            values.replace(QLatin1Char('0'), QLatin1Char('L'));
        data->appendStatement(new SlfStatement(new SlfVector(i + 1, i + 1, values)));
    }
    data->setStatementsAutoDelete(true);
    data->markDuplicateVectors();
    EXPECT_EQ(data->numberVectors(), 15000);
}

} // namespace
