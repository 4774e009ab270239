// What the four parser objects share: interface query, empty lists, missing files, and what a
// second parse keeps and clears.
#include "delviktestsupport.h"

namespace {

// Every parser is queried with this whole list and must answer null to the three names that are
// not its own. A parser kind added to allParsers() needs its name here too, or the others are
// never asked for it.
const QStringList kInterfaceNames = {"QViNifParser", "QViDifParser", "QViBilParser", "QViMifParser"};

// One parser object of each kind behind the shared operations.
struct AnyParser
{
    QString interfaceName;
    // Owns the parser. The functions below hold the plain pointer to the same object, so they may
    // be called only while this member is set. Moving an AnyParser keeps them valid, because the
    // parser itself stays at its address.
    Owned<QViAuxParser> object;
    std::function<bool(const QString &)> parse;
    std::function<int()> itemCount;
    std::function<bool()> itemsBeginIsNull;
    std::function<QStringList()> messages;
    QByteArray goodFile;  // two items, no error
    QByteArray badFile;   // one item and one syntax error
};

// The four parsers have list nodes of different types, so the calls are bound here, where the
// concrete type is still known. The new AnyParser takes over the parser.
template <class Parser>
AnyParser make(const char *name, Parser *parser, QByteArray good, QByteArray bad)
{
    AnyParser any;
    any.interfaceName = QLatin1String(name);
    any.object.reset(parser);
    any.parse = [parser](const QString &file) { return parser->parse(file); };
    any.itemCount = [parser] { return parser->itemCount(); };
    // An empty list must show both signs: a null begin node, and a begin equal to the end so that
    // walk() takes no step.
    any.itemsBeginIsNull = [parser] {
        return parser->itemsBegin().isNull() && parser->itemsBegin() == parser->itemsEnd();
    };
    any.messages = [parser] { return messagesOf(*parser); };
    any.goodFile = good;
    any.badFile = bad;
    return any;
}

std::vector<AnyParser> allParsers()
{
    std::vector<AnyParser> parsers;
    // In each pair the good file comes first. The two files share no names, so the uniqueness
    // check on models cannot add a message to the second parse.
    parsers.push_back(make("QViNifParser", CreateQVNifParser(), "A PWR;\nB GND;\n", "C PWR;\nD D x;\n"));
    parsers.push_back(make("QViDifParser", CreateQVDifParser(), "CELL a;\nCELL b;\n", "CELL c;\nCELL d e;\n"));
    parsers.push_back(make("QViBilParser", CreateQVBilParser(), "CELL a;\nINSTANCE b;\n", "CELL c;\nBB ;\n"));
    // In the bad file the END_MODEL after m4 is left out, which is its one syntax error.
    parsers.push_back(make("QViMifParser", CreateQVMifParser(),
                           "MODEL_GROUP g MODEL m1 1-2 END_MODEL MODEL m2 1-2 END_MODEL END_MODEL_GROUP\n",
                           "MODEL_GROUP g MODEL m3 1-2 END_MODEL MODEL m4 1-2 END_MODEL_GROUP\n"));
    return parsers;
}

using ParserContract = DelvikFiles;

TEST_F(ParserContract, QueryInterfaceAnswersOnlyTheObjectsOwnName)
{
    for (AnyParser &parser : allParsers()) {
        SCOPED_TRACE(parser.interfaceName.toStdString());
        // An ASSERT, since the next lines dereference the pointer.
        ASSERT_TRUE(parser.object);
        // The answer is an untyped pointer, so it is compared as an address. The base class name
        // and the lower-case name must both give null: the lookup is exact.
        EXPECT_EQ(parser.object->queryInterface(parser.interfaceName), static_cast<void *>(parser.object.get()));
        EXPECT_EQ(parser.object->queryInterface("QViAuxParser"), nullptr);
        EXPECT_EQ(parser.object->queryInterface(parser.interfaceName.toLower()), nullptr);
        EXPECT_EQ(parser.object->queryInterface(QString()), nullptr);
        for (const QString &other : kInterfaceNames) {
            if (other != parser.interfaceName) {
                EXPECT_EQ(parser.object->queryInterface(other), nullptr) << other.toStdString();
            }
        }
    }
}

TEST_F(ParserContract, NewObjectHasNoItemsAndNoMessages)
{
    for (AnyParser &parser : allParsers()) {
        SCOPED_TRACE(parser.interfaceName.toStdString());
        EXPECT_TRUE(parser.itemsBeginIsNull());
        EXPECT_EQ(parser.itemCount(), 0);
        EXPECT_TRUE(parser.messages().isEmpty());
    }
}

// Three failing parses in a row each leave one message, so a failed open also drops the messages
// of the parse before it, and it adds no "Total Errors" line.
TEST_F(ParserContract, MissingFileOrFolderGivesExactlyUnableToOpen)
{
    const QString missing = path("no such file.dif");
    // An empty name gives the path of the test folder itself.
    const QString folder = path("");
    for (AnyParser &parser : allParsers()) {
        SCOPED_TRACE(parser.interfaceName.toStdString());
        EXPECT_FALSE(parser.parse(missing));
        EXPECT_EQ(parser.messages(), QStringList{"Unable to open file '" + missing + "'"});
        EXPECT_FALSE(parser.parse(folder));
        EXPECT_EQ(parser.messages(), QStringList{"Unable to open file '" + folder + "'"});
        EXPECT_FALSE(parser.parse(QString()));
        EXPECT_EQ(parser.messages(), QStringList{"Unable to open file ''"});
        EXPECT_TRUE(parser.itemsBeginIsNull());
    }
}

TEST_F(ParserContract, SecondParseAppendsItemsAndKeepsOnlyItsOwnMessages)
{
    for (AnyParser &parser : allParsers()) {
        SCOPED_TRACE(parser.interfaceName.toStdString());
        EXPECT_FALSE(parser.parse(write(parser.badFile, "bad")));
        EXPECT_EQ(parser.messages().size(), 2) << parser.messages().join('|').toStdString();
        EXPECT_EQ(parser.messages().last(), "Total Errors 1");
        // Only a lower bound is checked, and the later count is measured from it: with 1 item kept
        // here, the good file must bring the count to 3.
        const int afterBad = parser.itemCount();
        EXPECT_GE(afterBad, 1);

        EXPECT_TRUE(parser.parse(write(parser.goodFile, "good")));
        // The items of the bad file are still there but its messages are gone, so an empty list
        // speaks for the last parse only.
        EXPECT_TRUE(parser.messages().isEmpty());
        EXPECT_EQ(parser.itemCount(), afterBad + 2);
        EXPECT_FALSE(parser.itemsBeginIsNull());
    }
}

TEST(ParserFactories, EveryFactoryMakesAFreshObject)
{
    // Both objects are alive when the addresses are compared. Had the first been destroyed, the
    // second could rightly get the same address.
    auto a = newDif();
    auto b = newDif();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_TRUE(newNif() && newBil() && newMif());
}

} // namespace
