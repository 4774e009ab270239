// BIL files: bypass, program and "both" entries, the program check and the order of the checks.
#include "delviktestsupport.h"

namespace {

class BilParse : public DelvikFiles
{
protected:
    bool parse(const QByteArray &content)
    {
        // A new parser for each call, so a test that parses several texts sees no entries or
        // messages of the previous one.
        m_parser = newBil();
        return m_parser->parse(write(content, "board.bil"));
    }
    QViBilParser &parser() { return *m_parser; }
    // The pointers lead to records held by the current parser's lists, so they have to be fetched
    // again after each parse().
    std::vector<qviBilBypass *> bypasses() { return walk(m_parser->bypassesBegin(), m_parser->bypassesEnd()); }
    std::vector<qviBilProgram *> programs() { return walk(m_parser->programsBegin(), m_parser->programsEnd()); }
    std::vector<qviBilBoth *> boths() { return walk(m_parser->bothsBegin(), m_parser->bothsEnd()); }
    QStringList messages() { return messagesOf(*m_parser); }

private:
    Owned<QViBilParser> m_parser;
};

// Mode 1 is HIGHZ, 2 is BYPASS and 3 is any other instruction used here, whose text is kept. The
// lower-case "highz" shows that this keyword is matched without regard to case, and the quoted
// EXTEST arrives without its quotes.
TEST_F(BilParse, BypassEntriesInTheirThreeModes)
{
    ASSERT_TRUE(parse("BP CELL u1 BYPASS;\nBP CELL u2 highz;\nBP INSTANCE u3 EXTEST;\nBP CELL u4 \"EXTEST\";\n"))
        << messages().join('|').toStdString();
    const auto all = bypasses();
    // Has to be an ASSERT: with fewer entries the indexing below would run past the end of the
    // vector.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(parser().bypassCount(), 4);
    EXPECT_EQ(parser().itemCount(), 0);
    EXPECT_EQ(all[0]->mode(), 2);
    EXPECT_TRUE(all[0]->instruction().isEmpty());
    EXPECT_EQ(all[1]->mode(), 1);
    EXPECT_TRUE(all[1]->isMode(1));
    EXPECT_EQ(all[2]->mode(), 3);
    EXPECT_TRUE(all[2]->isInstance());
    EXPECT_EQ(all[2]->name(), "u3");
    EXPECT_TRUE(all[2]->isInstruction("EXTEST"));
    // Unlike the keywords, the instruction text is compared with its case.
    EXPECT_FALSE(all[2]->isInstruction("extest"));
    EXPECT_EQ(all[3]->instruction(), "EXTEST");
}

TEST_F(BilParse, ProgramEntriesWithParameters)
{
    ASSERT_TRUE(parse("BG INSTANCE u5 ISC2001 prog.isc : erase;\n"
                      "BG INSTANCE u6 ISC2001 prog.isc:erase;\n"
                      "BG INSTANCE u7 rxm013;\n"
                      "BG CELL u8 ISC2001 BYPASS;\n"
                      "BG CELL u9 ISC2001 \"a b\" : \"c\";\n"))
        << messages().join('|').toStdString();
    const auto all = programs();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(parser().programCount(), 5);
    EXPECT_EQ(all[0]->programType(), 1);
    EXPECT_EQ(all[0]->programIndex(), 2001);
    EXPECT_EQ(all[0]->parameter(), "prog.isc");
    EXPECT_EQ(all[0]->subParameter(), "erase");
    EXPECT_TRUE(all[0]->hasSubParameter());
    // Without spaces around it the colon stays part of the word, so the whole "prog.isc:erase" is
    // the parameter and no second one exists.
    EXPECT_EQ(all[1]->parameter(), "prog.isc:erase");
    EXPECT_FALSE(all[1]->hasSubParameter());
    EXPECT_TRUE(all[2]->isProgramType(2));
    // From "rxm013": lower case is accepted and the leading zero drops out, leaving index 13.
    EXPECT_TRUE(all[2]->isProgramIndex(13));
    EXPECT_FALSE(all[2]->hasParameter());
    EXPECT_EQ(all[3]->parameter(), "BYPASS");
    EXPECT_EQ(all[4]->parameter(), "a b");
    EXPECT_EQ(all[4]->subParameter(), "c");
}

// Each token is parsed in a file of its own and either passes or gives exactly one message.
// ISC99999999999 does not fit an int and is reported as index 0.
TEST_F(BilParse, ProgramCheckAcceptsOnlyKnownIndexes)
{
    struct { const char *token; const char *message; } cases[] = {
        {"ISC2001", nullptr},
        {"ISC1532", "Error : Unknown ISC index '1532'"},
        {"ISC99999999999", "Error : Unknown ISC index '0'"},
        {"RXM4", nullptr}, {"RXM10", nullptr}, {"RXM11", nullptr}, {"RXM13", nullptr},
        {"RXM20", nullptr}, {"RXM21", nullptr}, {"RXM30", nullptr}, {"RXM31", nullptr},
        {"RXM9", "Error : Unknown RXM family-id '9'"},
        {"RXM12", "Error : Unknown RXM family-id '12'"},
        {"RXM14", "Error : Unknown RXM family-id '14'"},
        {"RXM22", "Error : Unknown RXM family-id '22'"},
        {"RXM32", "Error : Unknown RXM family-id '32'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.token);
        const bool ok = parse(QByteArray("BG CELL u1 ") + c.token + ";");
        // The entry exists even when its index is refused, because the check runs after the
        // reading and removes nothing.
        ASSERT_EQ(programs().size(), 1u);
        EXPECT_EQ(ok, c.message == nullptr);
        EXPECT_EQ(messages(), c.message ? QStringList{c.message} : QStringList());
    }
}

TEST_F(BilParse, ChecksRunInTheirOrder)
{
    // The index message stands between the two about missing names, so the names of plain and
    // program entries are not checked in one go.
    EXPECT_FALSE(parse("CELL \"\";\nBG CELL \"\" ISC1;\n"));
    EXPECT_EQ(messages(), (QStringList{"Error : Component name is not specified", "Error : Unknown ISC index '1'",
                                       "Error : Component name is not specified"}));

    // One nameless entry of each of the four kinds gives one message each; RXM4 is a known index
    // and adds none.
    EXPECT_FALSE(parse("BB CELL \"\";\nBG CELL \"\" RXM4;\nBP CELL \"\" BYPASS;\nCELL \"\";\n"));
    EXPECT_EQ(messages().size(), 4);
}

TEST_F(BilParse, EntriesAreBuiltOnlyOnceTheirSemicolonWasRead)
{
    // No program token: a syntax error and no program entry.
    EXPECT_FALSE(parse("BG CELL u1;\n"));
    EXPECT_TRUE(programs().empty());

    // With a version line the missing name after the first name is an error at ";", but the
    // entry is built with the first name.
    EXPECT_FALSE(parse("BILVERSION 1\nBB CELL u1;\n"));
    // Just the syntax error and the total: the checks run only after an error-free reading, so the
    // empty name brings no message of its own.
    EXPECT_EQ(messages(), (QStringList{"BIL File (Line 2): Syntax Error at ';'", "Total Errors 1"}));
    ASSERT_EQ(boths().size(), 1u);
    EXPECT_EQ(boths().front()->firstName(), "u1");
    EXPECT_FALSE(boths().front()->hasName());
    EXPECT_TRUE(parser().hasVersion());

    // Here not even a first name was read before the semicolon, and no entry is built.
    EXPECT_FALSE(parse("BILVERSION 1\nBB CELL ;\n"));
    EXPECT_TRUE(boths().empty());

    // A BG entry without body is still built, with kind 0 and empty names.
    EXPECT_FALSE(parse("BG ISC2001;\n"));
    // Kind 0 is neither cell (1) nor instance (2), so both questions are answered with no.
    ASSERT_EQ(programs().size(), 1u);
    EXPECT_FALSE(programs().front()->isCell());
    EXPECT_FALSE(programs().front()->isInstance());
    EXPECT_FALSE(programs().front()->hasName());
}

TEST_F(BilParse, CountsKeepEachKindApart)
{
    // With a version line each entry carries two names: in "BB CELL b u1" the first name is b and
    // the name u1.
    ASSERT_TRUE(parse("BILVERSION 2\nR CELL b r1;\nBB CELL b u1;\nBB INSTANCE b u2;\nBP CELL b u3 HIGHZ;\nBG CELL b u4 RXM4;\n"))
        << messages().join('|').toStdString();
    EXPECT_EQ(parser().itemCount(), 1);
    EXPECT_EQ(parser().bothCount(), 2);
    EXPECT_EQ(parser().bypassCount(), 1);
    EXPECT_EQ(parser().programCount(), 1);
    EXPECT_EQ(boths()[1]->firstName(), "b");
    EXPECT_TRUE(boths()[1]->isInstance());
    auto dif = walk(parser().itemsBegin(), parser().itemsEnd());
    // The R entry lands in the plain item list with type 2, apart from the three BIL lists.
    EXPECT_EQ(dif.front()->type(), 2);
    EXPECT_EQ(dif.front()->name(), "r1");
}

TEST_F(BilParse, ResistorPacksAreNoBilEntries)
{
    // The entry before the error is kept, while "CELL b" after it is not added, hence one item.
    EXPECT_FALSE(parse("CELL a;\nR_PACK rp 1-2 END_R_PACK\nCELL b;\n"));
    EXPECT_EQ(messages(), (QStringList{"BIL File (Line 2): Syntax Error at 'R_PACK'", "Total Errors 1"}));
    EXPECT_EQ(parser().itemCount(), 1);
}

} // namespace
