// The record's elements in the project document: the long and the short name set, reading back,
// the pin ids of version 1.9.9.9, production saves.
#include "zudotestsupport.h"

#include <QProcess>

using namespace zudo;

namespace {

// Only B0 has any design data: net D0 with pin 5 of U1, whose id is PIN_A. That is the id a pin on
// B0 can be given on loading, while B1 and B2 are there just to be named. T is the configuration
// the records are made for.
const char* const kBoards = "<QVProject><Board id=\"B0\"><Net name=\"D0\"><Pin part=\"U1\" id=\"PIN_A\" number=\"5\"/></Net>"
                            "</Board><Board id=\"B1\"/><Board id=\"B2\"/><TestConfiguration id=\"T\"/></QVProject>";

// The record's lists as lines, for comparisons.
QStringList dump(const AppActiveTest& r)
{
    // The settings come first and on one line, so a test that cares only for the items can drop
    // them with mid(1).
    QStringList lines;
    lines.append(QStringLiteral("settings %1 %2 %3 %4 %5 %6")
                     .arg(r.vectorCount())
                     .arg(r.usedLabelCount())
                     .arg(r.compare())
                     .arg(r.autoRestart())
                     .arg(r.showLabelView())
                     .arg(r.stepSize()));
    // The letters mark the numbers in a line: t the type, x the notation, o the open flag. The
    // last number is 1 for a pin and 0 for a net or header.
    for (const QVLabelItem& i : r.labelItems())
        lines.append(QStringLiteral("label %1|%2|%3|t%4|x%5|o%6|%7|%8|%9|%10|%11")
                         .arg(i.labelName, i.netName, i.boardName)
                         .arg(i.type)
                         .arg(i.notation)
                         .arg(i.open)
                         .arg(i.waveColor.name(), i.partName, i.pinId, i.pinNumber)
                         .arg(i.terminal));
    for (const QVVectorItem& v : r.vectorItems())
        lines.append(QStringLiteral("vector %1|%2|t%3|%4|d%5|%6,%7")
                         .arg(v.vectorNumber, v.labelName)
                         .arg(v.type)
                         .arg(v.vectorData)
                         .arg(v.direction)
                         .arg(v.row)
                         .arg(v.col));
    return lines;
}

// Looks at direct children only and keeps their order, so a comparison covers nesting and sequence
// as well as names.
QStringList tags(const QDomElement& e)
{
    QStringList list;
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        list.append(c.tagName());
    return list;
}

QStringList attributeNames(const QDomElement& e)
{
    QStringList names;
    const QDomNamedNodeMap map = e.attributes();
    for (int i = 0; i < map.count(); ++i)
        names.append(map.item(i).toAttr().name());
    // The attribute map has no fixed order, so the names are sorted to make them comparable.
    names.sort();
    return names;
}

// Gives each test a loaded project with three boards, and a document to save records into and read
// them back from.
class ProjectDataTest : public ZudoTest {
protected:
    void SetUp() override
    {
        // The base goes first, because the project is loaded with the host and the root directory
        // that belong to it.
        ZudoTest::SetUp();
        ASSERT_TRUE(host->loadProjectText(kBoards, root));
    }
    // Saves r at version into a fresh element and reads it into a new record at the same version.
    QDomElement save(AppActiveTest& r, const char* version)
    {
        QDomElement e = doc.createElement(QStringLiteral("A"));
        doc.appendChild(e);
        EXPECT_TRUE(r.saveApplication(e, QVProjectVersion(QLatin1String(version))));
        return e;
    }
    std::unique_ptr<AppActiveTest> load(const QDomElement& e, const char* version)
    {
        // The version is the caller's choice and need not be the one the element was saved at; one
        // test reads the same element at two versions that way.
        auto r = std::make_unique<AppActiveTest>(QStringLiteral("T"), nullptr);
        EXPECT_TRUE(r->loadApplication(e, QVProjectVersion(QLatin1String(version))));
        return r;
    }
    QDomDocument doc;
};

} // namespace

TEST_F(ProjectDataTest, TheShortFormWritesOnlyWhatIsNotEmptyAndReadsMembersWithTheirHeader)
{
    AppActiveTest r(QStringLiteral("T"), nullptr);
    // Zero and false are left out of the settings element and read back as 0. Of the six settings
    // only the label count 2, the label view and the step size 40 are written.
    r.setVectorCount(0);
    r.setUsedLabelCount(2);
    r.setCompare(false);
    r.setStepSize(40);
    QVLabelItem h = header(QStringLiteral("BUS"));
    // Green is zero, so only R and B are written for the colour. It still reads back as #0a001e,
    // since 10 is 0a and 30 is 1e.
    h.waveColor = QColor(10, 0, 30);
    h.notation = 1;
    r.appendLabelItem(h);
    r.appendLabelItem(net("BUS", "B0", "N0"));
    r.appendLabelItem(net("BUS", "B2", "N1"));
    QVLabelItem blank = header(QString());
    // A header from the helper is open and coloured, as the lines for P show, so both have to be
    // cleared before nothing is left to write.
    blank.open = false;
    blank.waveColor = Qt::black;
    r.appendLabelItem(blank);
    r.appendLabelItem(header(QStringLiteral("P")));
    r.appendLabelItem(pin("P", "B1", "U1", "7"));
    for (QVVectorItem c : {cell(0, 0, "", "1"), cell(0, 1, "BUS", "10")}) {
        c.vectorNumber.clear(); // the first run has an empty vector number
        r.appendVectorItem(c);
    }
    QVVectorItem third = cell(1, 0, "BUS", "0X");
    third.vectorNumber = QStringLiteral("7");
    third.direction = 2;
    // The short form has no place for the type of a cell: the 5 set here comes back as 0, while
    // the direction 2 is kept.
    third.type = 5;
    r.appendVectorItem(third);

    const QDomElement e = save(r, "2.0.0.0.0");
    EXPECT_EQ(tags(e), (QStringList{"Record", "S", "L", "V"}));
    const QDomElement s = e.firstChildElement(QStringLiteral("S"));
    EXPECT_EQ(attributeNames(s), (QStringList{"d", "l", "s"})); // no v, no c
    const QDomElement l = e.firstChildElement(QStringLiteral("L"));
    // Members are nested in their header, so the list has one element per header and not one per
    // item.
    ASSERT_EQ(tags(l), (QStringList{"a", "a"})); // the empty black closed header is not written
    const QDomElement bus = l.firstChildElement();
    EXPECT_EQ(attributeNames(bus), (QStringList{"B", "R", "i", "o", "x"}));
    ASSERT_EQ(tags(bus), (QStringList{"A", "A"}));
    EXPECT_FALSE(bus.firstChildElement().hasAttribute(QStringLiteral("b")));
    // The board is written as a number, and zero is left out like any other empty value. B0
    // therefore has no attribute and is still read back as B0.
    EXPECT_EQ(bus.lastChildElement().attribute(QStringLiteral("b")), QStringLiteral("2"));
    EXPECT_EQ(attributeNames(l.lastChildElement().firstChildElement()), (QStringList{"b", "k", "m"}));
    const QDomElement v = e.firstChildElement(QStringLiteral("V"));
    ASSERT_EQ(tags(v), (QStringList{"a", "a"})); // the first run has an empty vector number
    EXPECT_EQ(v.firstChildElement().attribute(QStringLiteral("n")), QString());
    // Cells in a row with the same vector number share one element, so the two without a number
    // are together and the cell of vector 7 starts a new one.
    EXPECT_EQ(tags(v.firstChildElement()), (QStringList{"A", "A"}));
    EXPECT_EQ(v.lastChildElement().firstChildElement().attribute(QStringLiteral("d")), QStringLiteral("2"));

    const auto back = load(e, "2.0.0.0.0");
    // Members take the name, colour and open flag from their header, but not its notation: BUS has
    // x1 and its nets x0. The pin was saved without a net name and gets U1.7 from its part and
    // number.
    EXPECT_EQ(dump(*back), (QStringList{
                               "settings 0 2 0 0 1 40",
                               "label BUS|||t0|x1|o1|#0a001e||||0",
                               "label BUS|N0|B0|t0|x0|o1|#0a001e||||0",
                               "label BUS|N1|B2|t0|x0|o1|#0a001e||||0",
                               "label P|||t0|x0|o1|#00b400||||0",
                               "label P|U1.7|B1|t0|x0|o1|#00b400|U1||7|1",
                               "vector ||t0|1|d0|0,0",
                               "vector |BUS|t0|10|d0|0,1",
                               "vector 7|BUS|t0|0X|d2|1,0",
                           }));
}

// Saves once in the long form and reads the result at two versions, then reads a small element
// built by hand.
TEST_F(ProjectDataTest, TheLongFormWritesEveryItemAndVersion1999ReadsPinsFromTheDesign)
{
    AppActiveTest r(QStringLiteral("T"), nullptr);
    r.setCompare(true);
    r.appendLabelItem(header(QStringLiteral("U1.5")));
    r.appendLabelItem(pin("U1.5", "B0", "U1", "5"));
    r.appendLabelItem(header(QStringLiteral("N")));
    r.appendLabelItem(net("N", "B1", "D0"));
    QVVectorItem c = cell(3, 2, "N", "1");
    c.type = 4;
    r.appendVectorItem(c);

    const QDomElement e = save(r, "1.9.9.9");
    // There is no nesting in this form: headers and members are written side by side, and their
    // order is all that connects them.
    EXPECT_EQ(tags(e), (QStringList{"Record", "ATSettings", "LabelItem", "LabelItem", "LabelItem", "LabelItem",
                                    "VectorItem"}));
    // Unlike in the short form, the number of attributes is fixed, as empty and zero values are
    // written too.
    EXPECT_EQ(attributeNames(e.firstChildElement(QStringLiteral("ATSettings"))).size(), 6);
    EXPECT_EQ(attributeNames(e.firstChildElement(QStringLiteral("LabelItem"))).size(), 10);
    EXPECT_EQ(attributeNames(e.firstChildElement(QStringLiteral("VectorItem"))).size(), 7);

    // At 1.9.9.9 the pin flag comes from TerminalType and the pin id from the design board.
    const auto at1999 = load(e, "1.9.9.9");
    // Pin 5 of U1 on B0 is found in the project, which is where PIN_A comes from. The type 4 of
    // the cell survives in this form.
    EXPECT_EQ(dump(*at1999).mid(1), (QStringList{
                                        "label U1.5|||t0|x0|o1|#00b400||||0",
                                        "label U1.5|U1.5|B0|t0|x0|o1|#00b400|U1|PIN_A|5|1",
                                        "label N|||t0|x0|o1|#00b400||||0",
                                        "label N|D0|B1|t0|x0|o1|#00b400||||0",
                                        "vector 3|N|t4|1|d0|3,2",
                                    }));
    EXPECT_TRUE(at1999->compare());

    // Another long version reads PartName only: TerminalType alone makes no pin.
    const auto other = load(e, "1.9.0.0.0");
    // Index 1 is the pin, as its header comes before it.
    EXPECT_FALSE(other->labelItems()[1].terminal);
    EXPECT_TRUE(other->labelItems()[1].partName.isEmpty());
    QDomElement old = doc.createElement(QStringLiteral("A"));
    // The node is cloned because appending it directly would move it out of the first element.
    old.appendChild(e.firstChildElement(QStringLiteral("Record")).cloneNode());
    QDomElement item = doc.createElement(QStringLiteral("LabelItem"));
    item.setAttribute(QStringLiteral("LabelName"), QStringLiteral("Q"));
    item.setAttribute(QStringLiteral("PartName"), QStringLiteral("U4"));
    item.setAttribute(QStringLiteral("PinNumber"), QStringLiteral("2"));
    item.setAttribute(QStringLiteral("PinId"), QStringLiteral("P2"));
    item.setAttribute(QStringLiteral("Open"), QStringLiteral("many")); // not a number: 0
    old.appendChild(item);
    // What the item does not give becomes empty, zero or black. The part name alone makes it a
    // pin, its net name U4.2 is put together from part and number, and the pin id P2 is taken as
    // written.
    const auto pinned = load(old, "1.5");
    EXPECT_EQ(dump(*pinned).mid(1), QStringList{"label Q|U4.2||t0|x0|o0|#000000|U4|P2|2|1"});
}

TEST_F(ProjectDataTest, AProductionSaveWritesTheBaseDataOnly)
{
    host->setProjectValue(QStringLiteral("ProjectSaveType"), QStringLiteral("Production"));
    AppActiveTest r(QStringLiteral("T"), nullptr);
    r.setVectorCount(3);
    r.appendLabelItem(header(QStringLiteral("L")));
    r.appendVectorItem(cell(0, 0, "L", "1"));
    const QDomElement e = save(r, "5.0.0.0.0");
    EXPECT_EQ(tags(e), QStringList{"Record"});

    // A production load reads no Zudo data.
    host->setProjectValue(QStringLiteral("ProjectSaveType"), QString());
    // The save type is cleared first, so this element does hold the label. Otherwise the empty
    // list after the production load would prove nothing.
    const QDomElement full = save(r, "5.0.0.0.0");
    host->setProjectValue(QStringLiteral("ProjectLoadType"), QStringLiteral("Production"));
    EXPECT_TRUE(load(full, "5.0.0.0.0")->labelItems().isEmpty());
}

// Runs the real host program on a long project, checks the saved file as plain XML, and then loads
// it in this process to compare the lists.
TEST_F(ZudoTest, TheHostSavesAnOldLongProjectAtVersionFiveInTheShortForm)
{
    // The host works on a copy in the test directory, so the data in the source tree stays
    // untouched.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/data/zudo_long_project.xml"), root + "/long.xml"));
    const QString saved = root + QStringLiteral("/saved.xml");
    QProcess qvhost;
    // With the channels merged, the text shown on a failure includes what the program wrote to its
    // error output.
    qvhost.setProcessChannelMode(QProcess::MergedChannels);
    qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                 {"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"), "--quiet", "--project", root + "/long.xml",
                  "--register", "--save", saved});
    ASSERT_TRUE(qvhost.waitForFinished(60000));
    ASSERT_EQ(qvhost.exitCode(), 0) << qvhost.readAll().constData();

    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"), {"--noout", saved});
    // This also fails when the tool cannot be started, so xmllint has to be installed where the
    // test runs.
    ASSERT_TRUE(xmllint.waitForFinished(30000));
    EXPECT_EQ(xmllint.exitCode(), 0);

    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(readFile(saved)));
    EXPECT_EQ(doc.documentElement().attribute(QStringLiteral("version")), QStringLiteral("5.0.0.0.0"));
    const QDomElement module = doc.documentElement().firstChildElement(QStringLiteral("Module"));
    const QDomElement a = module.firstChildElement();
    EXPECT_EQ(a.tagName(), QStringLiteral("A"));
    EXPECT_EQ(tags(a), (QStringList{"Record", "S", "L", "V"}));

    // Loaded again, the lists are what the short form keeps.
    ASSERT_TRUE(host->loadProject(saved)) << host->lastError().toStdString();
    // A new plug-in takes the section, so its records can only come from the saved file.
    pi = std::make_unique<AppActiveTestPI>();
    // The copy is there because module is constant; both refer to the same node in the document.
    QDomElement section = module;
    ASSERT_TRUE(pi->load(section));
    AppActiveTest* r = record(QStringLiteral("Z1"));
    ASSERT_TRUE(r);
    // The file holds one line per entry in the format of dump(), settings included. Empty parts
    // are skipped, so a newline at the end adds no entry.
    QStringList expected;
    for (const QString& line : QString::fromUtf8(readFile(QStringLiteral(QV_SOURCE_DIR "/data/zudo_long_dump.txt")))
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        expected.append(line);
    EXPECT_EQ(dump(*r), expected);
}
