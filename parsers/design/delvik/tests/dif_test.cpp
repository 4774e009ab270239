// DIF files and the grammar shared with BIL and MIF: items, names, resistor packs and their pin
// pairs, syntax errors, resynchronisation and the checks.
#include "delviktestsupport.h"

namespace {

class DifParse : public DelvikFiles
{
protected:
    bool parse(const QByteArray &content)
    {
        m_parser = newDif();
        return m_parser->parse(write(content, "board.dif"));
    }
    QViDifParser &parser() { return *m_parser; }
    std::vector<qviDifItem *> items() { return walk(m_parser->itemsBegin(), m_parser->itemsEnd()); }
    std::vector<qviDifPackage *> packages() { return walk(m_parser->packagesBegin(), m_parser->packagesEnd()); }
    QStringList messages() { return messagesOf(*m_parser); }

    static QList<QPair<QString, QString>> pairsOf(const qviDifPackage *package)
    {
        QList<QPair<QString, QString>> pairs;
        for (const qviDifPinPair *pair : walk(package->pinPairsBegin(), package->pinPairsEnd())) {
            EXPECT_EQ(pair->kind(), 1);
            pairs.append({pair->firstPin(), pair->secondPin()});
        }
        return pairs;
    }

private:
    Owned<QViDifParser> m_parser;
};

using Pairs = QList<QPair<QString, QString>>;

TEST_F(DifParse, ItemsWithAndWithoutVersionLine)
{
    struct { const char *file; int type; int kind; const char *first; const char *name; } cases[] = {
        {"R CELL r1;", 2, 1, "", "r1"},
        {"P INSTANCE u1;", 1, 2, "", "u1"},
        {"t cell x;", 3, 1, "", "x"},
        {"X CELL a;", 4, 1, "", "a"},
        {"B CELL a;", 5, 1, "", "a"},
        {"c cell a;", 6, 1, "", "a"},
        {"CELL R;", 0, 1, "", "R"},  // keywords can be names and keep their letters
        {"INSTANCE \"U 1\";", 0, 2, "", "U 1"},
        {"CELL \"U1\"x;", 0, 1, "", "\"U1\"x"},
        {"CELL \"\";", -1, 0, "", ""}, // checked below: no name
        {"DIFVERSION 2\nR CELL b1 r1;", 2, 1, "b1", "r1"},
        {"DIFVERSION \"\"\nCELL a b;", 0, 1, "a", "b"},
        {"CELL ab!cd;\n;", 0, 1, "", "ab"},
        {"CELL a;b", -2, 0, "", ""},
        {"CELL \xe9t\xe9;", 0, 1, "", "\xc3\xa9t\xc3\xa9"}, // bytes 0x80 to 0xFF are Latin-1 letters
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const bool ok = parse(c.file);
        if (c.type == -1) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(messages(), QStringList{"Error : Component name is not specified"});
            continue;
        }
        if (c.type == -2) { // ";" ends an unquoted string: "b" is a stray name
            EXPECT_FALSE(ok);
            continue;
        }
        ASSERT_TRUE(ok) << messages().join('|').toStdString();
        ASSERT_EQ(items().size(), 1u);
        const qviDifItem *item = items().front();
        EXPECT_EQ(item->type(), c.type);
        EXPECT_TRUE(item->isType(c.type));
        EXPECT_EQ(item->isCell(), c.kind == 1);
        EXPECT_EQ(item->isInstance(), c.kind == 2);
        EXPECT_EQ(item->firstName(), c.first);
        EXPECT_EQ(item->name(), c.name);
    }
}

TEST_F(DifParse, VersionLineMakesTheFirstNameRequired)
{
    EXPECT_TRUE(parse("DIFVERSION \"2\""));
    EXPECT_TRUE(parser().hasVersion());
    EXPECT_EQ(items().size(), 0u);

    EXPECT_TRUE(parse("DIFVERSION \"\"\nCELL a b;"));
    EXPECT_FALSE(parser().hasVersion());

    // The name after the first name is missing: an error at ";", but the item is built.
    EXPECT_FALSE(parse("DIFVERSION 2\nR CELL r1;"));
    EXPECT_EQ(messages(), (QStringList{"DIF File (Line 2): Syntax Error at ';'", "Total Errors 1"}));
    ASSERT_EQ(items().size(), 1u);
    EXPECT_EQ(items().front()->firstName(), "r1");
    EXPECT_TRUE(items().front()->name().isEmpty());
    EXPECT_FALSE(items().front()->hasName());

    EXPECT_FALSE(parse("DIFVERSION 2\nR CELL ;"));
    EXPECT_TRUE(items().empty());
}

TEST_F(DifParse, ResistorPacksInTheThreePinPairShapes)
{
    ASSERT_TRUE(parse("R_PACK rp1 1-8 2-7 END_R_PACK\n"
                      "R_PACK rp2 1- 8 2- 7 END_R_PACK\n"
                      "R_PACK rp3 1 -8 2 -7 END_R_PACK\n"
                      "r_pack rp4 1 - 8 end_r_pack\n"
                      "R_PACK rp5 1-8 9 END_R_PACK\n"
                      "CELL after;"))
        << messages().join('|').toStdString();
    const auto all = packages();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(parser().packageCount(), 5);
    EXPECT_EQ(parser().itemCount(), 1);
    const Pairs twoPairs = {{"1", "8"}, {"2", "7"}};
    EXPECT_EQ(pairsOf(all[0]), twoPairs);
    EXPECT_EQ(pairsOf(all[1]), twoPairs);
    EXPECT_EQ(pairsOf(all[2]), twoPairs);
    EXPECT_EQ(pairsOf(all[3]), (Pairs{{"1", "8"}}));
    // Later pairs keep the shape of the first: a text without separator has no second pin.
    EXPECT_EQ(pairsOf(all[4]), (Pairs{{"1", "8"}, {"9", ""}}));
    EXPECT_EQ(all[0]->name(), "rp1");
    EXPECT_FALSE(all[0]->hasFirstName());
    EXPECT_FALSE(all[0]->hasGroup());
    EXPECT_EQ(all[0]->pinPairCount(), 2);

    ASSERT_TRUE(parse("DIFVERSION 1\nR_PACK b rp 1-2 END_R_PACK"));
    EXPECT_EQ(packages().front()->firstName(), "b");
    EXPECT_EQ(packages().front()->name(), "rp");
}

TEST_F(DifParse, PinPairShapeErrorsEndTheParseWithOneMessage)
{
    struct { const char *file; const char *message; } cases[] = {
        {"R_PACK rp1 1-2-3 END_R_PACK", "DIF File (Line 1): Syntax Error at '1-2-3'"},
        {"R_PACK rp1 -1 END_R_PACK", "DIF File (Line 1): Syntax Error at '-1'"},
        {"R_PACK rp1\n1-\n-8 END_R_PACK", "DIF File (Line 3): Syntax Error at '-8'"},
        {"R_PACK rp1 1 2-3-4 END_R_PACK", "DIF File (Line 1): Syntax Error at 'END_R_PACK'"},
        {"R_PACK rp1 1 2 3 END_R_PACK", "DIF File (Line 1): Syntax Error at '3'"},
        {"R_PACK rp1 1 2-3 END_R_PACK", "DIF File (Line 1): Syntax Error at '2-3'"},
        {"R_PACK rp1 1 - -8 END_R_PACK", "DIF File (Line 1): Syntax Error at '-8'"},
        {"R_PACK rp1 END_R_PACK", "DIF File (Line 1): Syntax Error at 'END_OF_FILE'"},
        {"CELL x y;\nR_PACK rp1 1 2", "DIF File (Line 2): Syntax Error at 'END_OF_FILE'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_FALSE(parse(c.file));
        EXPECT_EQ(messages(), QStringList{c.message});
    }
}

TEST_F(DifParse, RepeatedPackNamesAreReportedAndTheFirstIsFound)
{
    EXPECT_FALSE(parse("R_PACK rp1 1-2 END_R_PACK\nR_PACK rp1 3-4 END_R_PACK\nR_PACK rp2 1-2 END_R_PACK\n"
                       "R_PACK rp1 5-6 END_R_PACK\nR_PACK \"\" 1-2 END_R_PACK\n"));
    EXPECT_EQ(messages(), (QStringList{"Error : RPack name 'rp1' must be unique", "Error : RPack name 'rp1' must be unique",
                                       "Error : RPack name is not specified"}));
    qviDifPackage *found = parser().findPackage("rp1");
    ASSERT_TRUE(found);
    EXPECT_EQ(pairsOf(found), (Pairs{{"1", "2"}}));
    EXPECT_EQ(parser().findPackage("", "rp1"), found);
    EXPECT_EQ(parser().findPackage("rp2"), packages()[2]);
    EXPECT_EQ(parser().findPackage("RP1"), nullptr);
    EXPECT_EQ(parser().findPackage("x", "rp1"), nullptr);
    EXPECT_EQ(parser().packageCount(), 5);
}

TEST_F(DifParse, SyntaxErrorsResynchroniseAndKeepTheGoodItems)
{
    // "q" stands where ";" belongs: difItem skips to the next item keyword.
    EXPECT_FALSE(parse("CELL a;\nCELL b q ;\nCELL d;\n"));
    EXPECT_EQ(messages(), (QStringList{"DIF File (Line 2): Syntax Error at 'q'", "Total Errors 1"}));
    ASSERT_EQ(items().size(), 2u);
    EXPECT_EQ(items()[0]->name(), "a");
    EXPECT_EQ(items()[1]->name(), "d");

    // A bad token where an item should start stops the reading of the file.
    EXPECT_FALSE(parse("CELL a;\nBB CELL b;\nCELL d;\n"));
    EXPECT_EQ(messages(), (QStringList{"DIF File (Line 2): Syntax Error at 'BB'", "Total Errors 1"}));
    EXPECT_EQ(items().size(), 1u);

    // A second version line is such a token too.
    EXPECT_FALSE(parse("DIFVERSION 1\nCELL a b;\nDIFVERSION 2\nCELL c d;\n"));
    EXPECT_EQ(messages(), (QStringList{"DIF File (Line 3): Syntax Error at 'DIFVERSION'", "Total Errors 1"}));
    EXPECT_EQ(items().size(), 1u);

    EXPECT_FALSE(parse("CELL a;\nCELL"));
    EXPECT_TRUE(messages().first().endsWith("Syntax Error at 'END_OF_FILE'"));
}

TEST_F(DifParse, LexicalErrorsCountWithoutAMessage)
{
    // A form feed is dropped with the character after it.
    EXPECT_FALSE(parse("CELL a;\n\f\nCELL b;\n"));
    EXPECT_EQ(messages(), QStringList{"Total Errors 1"});
    EXPECT_EQ(items().size(), 2u);

    // An unterminated quoted string holding a blank is one invalid run, dropped with the line
    // feed that ends it (which does not count):
    // the lexer does not go back to a shorter string.
    EXPECT_FALSE(parse("CELL a;\n\"x y\nCELL b;\nCELL c d;"));
    EXPECT_EQ(messages(), (QStringList{"DIF File (Line 3): Syntax Error at 'd'", "Total Errors 2"}));
    EXPECT_EQ(items().size(), 2u);

    // Without a blank the run is an unquoted string that keeps its double quote.
    EXPECT_TRUE(parse("CELL \"ab\n;"));
    EXPECT_EQ(items().front()->name(), "\"ab");
}

TEST_F(DifParse, CommentsAndLineEnds)
{
    EXPECT_TRUE(parse("! header\r\nCELL a; ! trailing\r\nCELL b;! last without line feed"));
    EXPECT_EQ(items().size(), 2u);
    EXPECT_TRUE(parse(""));
    EXPECT_TRUE(items().empty());
    EXPECT_FALSE(parser().hasVersion());
    EXPECT_TRUE(parse("CELL \"a!b;c\";"));
    EXPECT_EQ(items().front()->name(), "a!b;c");
}

TEST_F(DifParse, LongTokensAreCutAt1999Characters)
{
    const QByteArray name(5000, 'n');
    ASSERT_TRUE(parse("CELL " + name + ";"));
    EXPECT_EQ(items().front()->name(), QString(1999, 'n'));
}

} // namespace
