// MIF ("Live Models") files: models in groups, the four separators, the checks, the current
// position and deep copies.
#include "delviktestsupport.h"

namespace {

using Pairs = QList<std::tuple<QString, QString, int>>;

// The kind tells which separator joined the pins: 1 for "-", 2 for "=", 3 for ">" and 4 for "~".
// So "1=2" gives {"1", "2", 2}.
Pairs pairsOf(const qviDifPackage *model)
{
    Pairs pairs;
    for (const qviDifPinPair *pair : walk(model->pinPairsBegin(), model->pinPairsEnd()))
        pairs.append({pair->firstPin(), pair->secondPin(), pair->kind()});
    return pairs;
}

class MifParse : public DelvikFiles
{
protected:
    bool parse(const QByteArray &content)
    {
        // A new parser for every call, so nothing is left from an earlier parse. The old one is
        // destroyed here, and with it the models that earlier calls of models() pointed to.
        m_parser = newMif();
        return m_parser->parse(write(content, "live.mif"));
    }
    QViMifParser &parser() { return *m_parser; }
    std::vector<qviDifPackage *> models() { return walk(m_parser->itemsBegin(), m_parser->itemsEnd()); }
    QStringList messages() { return messagesOf(*m_parser); }
    // Leaves the fixture without a parser: parser(), models() and messages() must not be called
    // again before the next parse().
    Owned<QViMifParser> take() { return std::move(m_parser); }

private:
    Owned<QViMifParser> m_parser;
};

TEST_F(MifParse, FourSeparatorsInThreeShapes)
{
    // The separator stands inside the text (1=2), at the end of the first pin (a> b), at the start
    // of the second (a ~b) or alone (a ~ b). The last two must give the same pair. The second
    // group also shows that keywords are read in either case.
    ASSERT_TRUE(parse("MODEL_GROUP g\n"
                      "  MODEL m1 1=2 3=4 END_MODEL\n"
                      "  MODEL m2 a> b END_MODEL\n"
                      "  MODEL m3 a ~b END_MODEL\n"
                      "  MODEL m4 a ~ b END_MODEL\n"
                      "END_MODEL_GROUP\n"
                      "model_group h MODEL m6 a-b c=d END_MODEL MODEL m7 a= b c= d>e END_MODEL END_MODEL_GROUP\n"))
        << messages().join('|').toStdString();
    const auto all = models();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(pairsOf(all[0]), (Pairs{{"1", "2", 2}, {"3", "4", 2}}));
    EXPECT_EQ(pairsOf(all[1]), (Pairs{{"a", "b", 3}}));
    EXPECT_EQ(pairsOf(all[2]), (Pairs{{"a", "b", 4}}));
    EXPECT_EQ(pairsOf(all[3]), (Pairs{{"a", "b", 4}}));
    // Only the model's own separator cuts or is removed.
    EXPECT_EQ(pairsOf(all[4]), (Pairs{{"a", "b", 1}, {"c=d", "", 1}}));
    // The first text "a=" makes "=" the separator of m7. In "c= d>e" the "=" is taken off the
    // first pin, while "d>e" stays whole as the second.
    EXPECT_EQ(pairsOf(all[5]), (Pairs{{"a", "b", 2}, {"c", "d>e", 2}}));
    EXPECT_EQ(all[0]->group(), "g");
    EXPECT_EQ(all[4]->group(), "h");
    EXPECT_TRUE(all[0]->hasGroup());
    EXPECT_FALSE(all[0]->hasFirstName());
    EXPECT_FALSE(parser().hasVersion());
}

TEST_F(MifParse, TwoSeparatorsInTheFirstTextEndTheParse)
{
    // The text holds both "-" and "=", so it does not settle on one separator. The parse ends with
    // this single message, without the "Total Errors" line that other syntax errors bring.
    EXPECT_FALSE(parse("MODEL_GROUP g\nMODEL m5 a-b=c END_MODEL\nEND_MODEL_GROUP\n"));
    EXPECT_EQ(messages(), QStringList{"Live Models (Line 2): Syntax Error at 'a-b=c'"});
}

TEST_F(MifParse, ChecksOfNamesAndGroups)
{
    // Model names must be unique across the whole file, not just within a group: m1 in g2 clashes
    // with m1 in g1.
    EXPECT_FALSE(parse("MODEL_GROUP g1 MODEL m1 1-2 END_MODEL END_MODEL_GROUP\n"
                       "MODEL_GROUP g2 MODEL m1 1-2 END_MODEL MODEL m2 1-2 END_MODEL END_MODEL_GROUP\n"));
    EXPECT_EQ(messages(), QStringList{"Error : Model name 'm1' must be unique"});

    // The group name is checked once per model, so an unnamed group with two models is reported
    // twice.
    EXPECT_FALSE(parse("MODEL_GROUP \"\" MODEL m1 1-2 END_MODEL MODEL m2 1-2 END_MODEL END_MODEL_GROUP\n"));
    EXPECT_EQ(messages(), (QStringList{"Error : Model group name is not specified",
                                       "Error : Model group name is not specified"}));

    EXPECT_FALSE(parse("MODEL_GROUP g MODEL \"\" 1-2 END_MODEL END_MODEL_GROUP\n"));
    EXPECT_EQ(messages(), QStringList{"Error : Model name is not specified"});
}

TEST_F(MifParse, FindsModelsByNameOnly)
{
    ASSERT_TRUE(parse("MODEL_GROUP g MODEL m1 1-2 END_MODEL MODEL m2 3-4 END_MODEL END_MODEL_GROUP"));
    const auto all = models();
    EXPECT_EQ(parser().findModel("m2"), all[1]);
    EXPECT_EQ(parser().findModelByName("m2"), all[1]);
    // With two arguments the first is the first name. Models have none, so an empty text matches
    // and "x" does not.
    EXPECT_EQ(parser().findModel("", "m1"), all[0]);
    EXPECT_EQ(parser().findModel("x", "m1"), nullptr);
    EXPECT_EQ(parser().findModel("M1"), nullptr);
}

TEST_F(MifParse, FirstAndNextModelVisitAllWhileItemsBeginLeavesThePosition)
{
    ASSERT_TRUE(parse("MODEL_GROUP g MODEL m1 1-2 END_MODEL MODEL m2 1-2 END_MODEL END_MODEL_GROUP\n"
                      "MODEL_GROUP h MODEL m3 1-2 END_MODEL END_MODEL_GROUP"));
    QStringList visited;
    for (qviDifPackage *model = parser().firstModel(); model; model = parser().nextModel()) {
        visited.append(model->name());
        // Done while the position is on m1: if the walk or the lookup moved it, the next
        // nextModel() would not return m2.
        if (visited.size() == 1) {
            // Walking the items and finding do not move the position.
            EXPECT_EQ(walk(parser().itemsBegin(), parser().itemsEnd()).size(), 3u);
            EXPECT_TRUE(parser().findModel("m3"));
        }
    }
    EXPECT_EQ(visited, (QStringList{"m1", "m2", "m3"}));
    // Past the end nextModel() keeps answering null, until firstModel() starts again from m1.
    EXPECT_EQ(parser().nextModel(), nullptr);
    EXPECT_EQ(parser().firstModel()->name(), "m1");

    // A parser that has read nothing has no position either, and both calls must cope with that.
    auto empty = newMif();
    EXPECT_EQ(empty->firstModel(), nullptr);
    EXPECT_EQ(empty->nextModel(), nullptr);
}

TEST_F(MifParse, CloneStaysWholeAfterTheSourceIsDestroyed)
{
    // The repeated m1 makes the parse fail on purpose, so that the clone has a message to copy
    // along with its models.
    EXPECT_FALSE(parse("MODEL_GROUP g MODEL m1 1-2 3-4 END_MODEL MODEL m2 a>b END_MODEL END_MODEL_GROUP\n"
                       "MODEL_GROUP h MODEL m1 x~y END_MODEL END_MODEL_GROUP"));
    Owned<QViMifParser> source = take();
    Owned<QViMifParser> copy(source->clone());
    ASSERT_TRUE(copy);
    ASSERT_NE(copy.get(), source.get());
    const QStringList sourceMessages = messagesOf(*source);
    // The expected values are copied out before the source goes, since its models and pin pairs
    // are destroyed with it. Anything the clone still shared with the source would show up in the
    // comparisons after the reset.
    std::vector<std::tuple<QString, QString, Pairs>> expected;
    for (const qviDifPackage *model : walk(source->itemsBegin(), source->itemsEnd()))
        expected.emplace_back(model->name(), model->group(), pairsOf(model));
    source.reset(); // destroys the source

    EXPECT_EQ(copy->itemCount(), 3);
    EXPECT_EQ(messagesOf(*copy), sourceMessages);
    EXPECT_EQ(messagesOf(*copy), QStringList{"Error : Model name 'm1' must be unique"});
    std::vector<std::tuple<QString, QString, Pairs>> copied;
    for (const qviDifPackage *model : walk(copy->itemsBegin(), copy->itemsEnd()))
        copied.emplace_back(model->name(), model->group(), pairsOf(model));
    EXPECT_EQ(copied, expected);
    // Two models are called m1. The lookup must return the first, and it must be the clone's own
    // record.
    EXPECT_EQ(copy->findModel("m1"), copy->firstModel());
    EXPECT_EQ(copy->queryInterface("QViMifParser"), static_cast<void *>(copy.get()));
}

TEST_F(MifParse, VersionKeywordAndEmptyFiles)
{
    // MIF files have no version line: the keyword is a syntax error where a group should start,
    // and the group after it is not read.
    EXPECT_FALSE(parse("MIFVERSION x\nMODEL_GROUP g MODEL m1 1-2 END_MODEL END_MODEL_GROUP"));
    EXPECT_EQ(messages(), (QStringList{"Live Models (Line 1): Syntax Error at 'MIFVERSION'", "Total Errors 1"}));
    EXPECT_TRUE(models().empty());

    // A file without models is not an error, whether it is empty or holds only comments.
    EXPECT_TRUE(parse(""));
    EXPECT_TRUE(parse("! only a comment\n! and another"));
    EXPECT_TRUE(models().empty());
}

} // namespace
