// NIF files: statements of every version, ranges, targets, syntax errors and the lexical classes.
#include "delviktestsupport.h"

namespace {

class NifParse : public DelvikFiles
{
protected:
    bool parse(const QByteArray &content)
    {
        m_parser = newNif();
        return m_parser->parse(write(content, "board.nif"));
    }
    QViNifParser &parser() { return *m_parser; }
    std::vector<qviNifItem *> items() { return walk(m_parser->itemsBegin(), m_parser->itemsEnd()); }
    QStringList messages() { return messagesOf(*m_parser); }

private:
    Owned<QViNifParser> m_parser;
};

struct StatementCase
{
    const char *file;
    int kind;            // 0: the file has a syntax error
    const char *device;
    const char *name;
};

TEST_F(NifParse, StatementsOfEachVersionGiveTheirKindAndName)
{
    const StatementCase cases[] = {
        {"NET1 PWR;", 8, "", "NET1"},
        {"net1 pwr;", 8, "", "net1"},
        {"NET1 PWR2;", 0, "", ""},  // PWR2 is a string, not the keyword
        {"PWR GND;", 7, "", "PWR"}, // a keyword may name a net
        {"NIFVERSION 1.1\nVCC A 1;", 2, "", "VCC"},
        {"VCC A 1;", 0, "", ""},                    // A is a string in 1.0
        {"NIFVERSION 1.0\nVCC A1;", 0, "", ""},
        {"NIFVERSION 1.1\nVCC a0;", 1, "", "VCC"},
        {"N D0;", 3, "", "N"},
        {"N D 1;", 4, "", "N"},
        {"N d 2;", 0, "", ""},
        {"N S 0;", 5, "", "N"},
        {"N S1;", 6, "", "N"},
        {"NIFVERSION 1.1\nN PWRNEG;", 9, "", "N"},
        {"NIFVERSION 1.1\nN PwrRef;", 10, "", "N"},
        {"NIFVERSION 1.0\nN PWRNEG;", 0, "", ""},
        {"N REM;", 11, "", "N"},
        {"N R;", 11, "", "N"},
        {"NIFVERSION 2.1\nU N DISC;", 12, "U", "N"},
        {"NIFVERSION 2.0\nU N DISC;", 0, "", ""},
        {"NIFVERSION 2.0\nU1 PIN5 D0;", 3, "U1", "PIN5"},
        {"NIFVERSION 2.0\n\"U 1\" PIN5 D0;", 3, "U 1", "PIN5"},
        {"NIFVERSION 2.0\nU1 \"P;1 !=:\" D0;", 3, "U1", "P;1 !=:"},
        {"NIFVERSION 2.0\nU1 5 D0;", 0, "", ""},   // a number is not a word
        {"NIFVERSION 2.0\nPIN5 D0;", 0, "", ""},   // the device word is missing
        {"NIFVERSION 2.0\nPWR U1 D0;", 0, "", ""}, // a keyword is no device word
        {"\"AB\" PWR;", 8, "", "AB"},                 // quotes of a 1.x string are dropped
        {"NIFVERSION 3.0\nU1 N GND;", 7, "U1", "N"},  // an unknown version reads 2.x statements
        {"NET1 PWR; ! a comment\n", 8, "", "NET1"},
        {"NIFVERSION 2.1 ! c\nU N GND; ! c", 7, "U", "N"},
        {"PRIMARY_IO YES;\nN GND;", 7, "", "N"},
        {"NIFVERSION 1.1\nPRIMARY_IO YES;", 0, "", ""}, // no YES in 1.1
        {"NIFVERSION 2.1\nPRIMARY_IO n;\nU N GND;", 7, "U", "N"},
        {"N\xe9T PWR;", 8, "", "N\xc3\xa9T"},
    };
    for (const StatementCase &c : cases) {
        SCOPED_TRACE(c.file);
        const bool ok = parse(c.file);
        if (c.kind == 0) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(messages().last().startsWith("Total Errors "));
            continue;
        }
        ASSERT_TRUE(ok) << messages().join('|').toStdString();
        ASSERT_EQ(items().size(), 1u);
        const qviNifItem *item = items().front();
        EXPECT_EQ(item->kind(), c.kind);
        EXPECT_TRUE(item->isKind(c.kind));
        EXPECT_EQ(item->sourceDevice(), QString::fromUtf8(c.device));
        EXPECT_EQ(item->sourceName(), QString::fromUtf8(c.name));
        EXPECT_EQ(item->sourceText(), QString::fromUtf8(c.name));
        EXPECT_EQ(item->sourceForm(), 2);
        EXPECT_TRUE(item->sourceIsName());
        EXPECT_FALSE(item->sourceIsRange());
        EXPECT_EQ(item->sourceCount(), 0);
        EXPECT_TRUE(item->sourceMember(0).isNull());
        EXPECT_EQ(item->targetForm(), 0);
        EXPECT_FALSE(item->hasTargetName());
    }
}

TEST_F(NifParse, SyntaxErrorNamesTheLineAndTokenAndTheTotal)
{
    EXPECT_FALSE(parse("NET1 PWR;\nNET2 GND;\nNET3 D x;\nNET4 GND;\n"));
    EXPECT_EQ(messages(), (QStringList{"NIF File (Line 3): Syntax Error at 'x'", "Total Errors 1"}));
    // The statements around the error are kept.
    ASSERT_EQ(items().size(), 3u);
    EXPECT_EQ(items()[2]->sourceName(), "NET4");

    EXPECT_FALSE(parse("NET1 PWR;\nNET2 GND"));
    EXPECT_EQ(messages(), (QStringList{"NIF File (Line 2): Syntax Error at 'END_OF_FILE'", "Total Errors 1"}));

    EXPECT_FALSE(parse("N D 2;"));
    EXPECT_EQ(messages(), (QStringList{"NIF File (Line 1): Syntax Error at '2'", "Total Errors 1"}));
    EXPECT_TRUE(items().empty());

    EXPECT_FALSE(parse("NIFVERSION 2.0\nU1 5 D0;"));
    EXPECT_EQ(messages().first(), "NIF File (Line 2): Syntax Error at '5'");
}

TEST_F(NifParse, RangesCountAndEnumerateTheirMembers)
{
    ASSERT_TRUE(parse("DATA 0:7 - GND;\nBUS 3:1 _N PWR;\nA 5 - GND;\nB - X GND;\nC - - GND;\nD 2 Y GND;"));
    const auto all = items();
    ASSERT_EQ(all.size(), 6u);

    const qviNifItem *data = all[0];
    EXPECT_EQ(data->kind(), 7);
    EXPECT_TRUE(data->sourceIsRange());
    EXPECT_EQ(data->sourceForm(), 1);
    EXPECT_TRUE(data->sourceName().isEmpty());
    EXPECT_EQ(data->sourceCount(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(data->sourceMember(i), QStringLiteral("DATA%1").arg(i));
    EXPECT_TRUE(data->sourceMember(8).isNull());
    EXPECT_TRUE(data->sourceMember(-1).isNull());
    EXPECT_EQ(data->sourceText(), "DATA 0:7 -");

    struct { int count; QStringList members; QString text; } expected[] = {
        {3, {"BUS1_N", "BUS2_N", "BUS3_N"}, "BUS 3:1 _N"},
        {1, {"A5"}, "A 5 -"}, // one number: one member
        {1, {"BX"}, "B - X"}, // no numbers: prefix and suffix
        {1, {"C"}, "C - -"},
        {1, {"D2Y"}, "D 2 Y"},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const qviNifItem *item = all[i + 1];
        ASSERT_EQ(item->sourceCount(), expected[i].count);
        for (int m = 0; m < expected[i].count; ++m)
            EXPECT_EQ(item->sourceMember(m), expected[i].members.at(m));
        EXPECT_EQ(item->sourceText(), expected[i].text);
    }
}

TEST_F(NifParse, RangeNumbersThatDoNotFit32BitsAreSyntaxErrors)
{
    EXPECT_TRUE(parse("D 0:2147483647 - GND;"));
    EXPECT_EQ(items().front()->sourceCount(), 2147483647);
    EXPECT_EQ(items().front()->sourceMember(2147483646), "D2147483646");

    EXPECT_FALSE(parse("D 0:2147483648 - GND;"));
    EXPECT_EQ(messages(), (QStringList{"NIF File (Line 1): Syntax Error at '2147483648'", "Total Errors 1"}));
    EXPECT_TRUE(items().empty());
    EXPECT_FALSE(parse("D 99999999999999999999 - GND;"));
    EXPECT_EQ(messages().first(), "NIF File (Line 1): Syntax Error at '99999999999999999999'");
}

TEST_F(NifParse, EqualAndInverseStatementsBuildTargets)
{
    ASSERT_TRUE(parse("NIFVERSION 1.1\nA = B;\nC = NOT D;\nE EQ F;\nG = NOT;\nBUS 0:3 - = DATA 4:7 -;\nX 0:1 - = Y;\n"
                      "P = Q 0:3 -;"))
        << messages().join('|').toStdString();
    const auto all = items();
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[0]->kind(), 13);
    EXPECT_EQ(all[0]->targetName(), "B");
    EXPECT_EQ(all[0]->targetForm(), 2);
    EXPECT_EQ(all[1]->kind(), 15);
    EXPECT_EQ(all[1]->targetName(), "D");
    EXPECT_EQ(all[2]->kind(), 14);
    EXPECT_EQ(all[2]->targetText(), "F");
    // In the 1.x form NOT is the keyword only when a word follows it.
    EXPECT_EQ(all[3]->kind(), 13);
    EXPECT_EQ(all[3]->targetName(), "NOT");
    // After a range source the target's own range is used.
    EXPECT_EQ(all[4]->targetForm(), 1);
    EXPECT_EQ(all[4]->targetText(), "DATA 4:7 -");
    EXPECT_EQ(all[4]->targetMember(3), "DATA7");
    // ... and none when it has none; after a single name the target is its word.
    EXPECT_EQ(all[5]->targetForm(), 1);
    EXPECT_TRUE(all[5]->targetMember(0).isNull());
    EXPECT_EQ(all[6]->targetForm(), 2);
    EXPECT_EQ(all[6]->targetName(), "Q");

    ASSERT_TRUE(parse("NIFVERSION 2.0\nU1 A = NOT U2 B;\nU3 C = \"U 4\" D;\n")) << messages().join('|').toStdString();
    ASSERT_EQ(items().size(), 2u);
    EXPECT_EQ(items()[0]->kind(), 15);
    EXPECT_EQ(items()[0]->targetDevice(), "U2");
    EXPECT_EQ(items()[0]->targetName(), "B");
    EXPECT_TRUE(items()[0]->hasTargetDevice());
    EXPECT_EQ(items()[1]->kind(), 13);
    EXPECT_EQ(items()[1]->targetDevice(), "U 4");
    ASSERT_FALSE(parse("NIFVERSION 2.0\nU5 E = NOT;\n")); // in 2.x NOT after "=" is always the keyword
}

TEST_F(NifParse, VersionSelectsStatementFormAndKeywords)
{
    struct { const char *header; bool version2; bool extended; } cases[] = {
        {"", false, false},
        {"NIFVERSION 1.0\n", false, false},
        {"NIFVERSION 1.1\n", false, true},
        {"NIFVERSION 2.0\n", true, false},
        {"NIFVERSION 2.1\n", true, true},
        {"NIFVERSION V7\n", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_TRUE(parse(c.header)) << messages().join('|').toStdString();
        EXPECT_EQ(parser().isVersion2(), c.version2);
        EXPECT_EQ(parser().hasExtendedKeywords(), c.extended);
    }
    // NIFVERSION 7 is a number, no word: a syntax error.
    EXPECT_FALSE(parse("NIFVERSION 7\n"));
}

TEST_F(NifParse, StatementFormFollowsTheHeaderOfTheFileBeingRead)
{
    auto nif = newNif();
    ASSERT_TRUE(nif->parse(write("NIFVERSION 2.0\nU1 N GND;\n", "a.nif")));
    // The version stays, but a file without header is read as 1.0.
    EXPECT_TRUE(nif->parse(write("NET1 PWR;\n", "b.nif"))) << messagesOf(*nif).join('|').toStdString();
    EXPECT_TRUE(nif->isVersion2());
    EXPECT_EQ(nif->itemCount(), 2);
}

TEST_F(NifParse, CommentsEndAtLineFeedCarriageReturnOrFormFeed)
{
    // Each of the three ends a comment and counts a line: CR LF after a comment counts two.
    EXPECT_FALSE(parse("A PWR; ! one\r\nB PWR; ! two\fC D x;"));
    ASSERT_FALSE(messages().isEmpty());
    EXPECT_EQ(messages().first(), "NIF File (Line 4): Syntax Error at 'x'");
    EXPECT_TRUE(parse("A PWR; !"));
    EXPECT_TRUE(parse("A PWR;\r\nB GND;\r\n"));
    EXPECT_EQ(items().size(), 2u);
}

TEST_F(NifParse, AStrayCharacterIsALexicalErrorAndSkippedAlone)
{
    // A form feed outside a comment starts no token; the character after it is kept.
    EXPECT_FALSE(parse("A PWR;\fB GND;\n"));
    EXPECT_EQ(messages(), QStringList{"Total Errors 1"});
    ASSERT_EQ(items().size(), 2u);
    EXPECT_EQ(items()[1]->sourceName(), "B");

    // An unterminated quoted string in 2.x is one invalid run; the line feed after it still counts.
    EXPECT_FALSE(parse("NIFVERSION 2.0\nU \"A B\nC GND;\nX Y D x;\n"));
    EXPECT_EQ(messages(), (QStringList{"NIF File (Line 4): Syntax Error at 'x'", "Total Errors 2"}));
}

} // namespace
