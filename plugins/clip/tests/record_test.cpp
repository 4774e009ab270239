// The vector debugger's record: its type and capabilities, the shared lists, the host's board and
// part changes, generation, and the completion of net members after loading.
#include "zudotestsupport.h"

#include <qvframework/qvhelpers.h>

using namespace zudo;

namespace {

// Gives one text per item as label@board. A label's header has no board and shows as "DATA_B2@";
// its nets or pins follow, such as "DATA_B2@B2".
QStringList labelNames(const AppActiveTest& r)
{
    QStringList names;
    for (const QVLabelItem& item : r.labelItems())
        names.append(item.labelName + QLatin1Char('@') + item.boardName);
    return names;
}

// Gives one text per cell as label:row,column=data, so one list comparison covers renamed labels,
// renumbered columns and shortened data.
QStringList cells(const AppActiveTest& r)
{
    QStringList list;
    for (const QVVectorItem& v : r.vectorItems())
        list.append(QStringLiteral("%1:%2,%3=%4").arg(v.labelName).arg(v.row).arg(v.col).arg(v.vectorData));
    return list;
}

} // namespace

TEST_F(ZudoTest, TheRecordAnswersItsTypeAndTheSaveVersionItNeeds)
{
    AppActiveTest r;
    EXPECT_EQ(r.typeMask(), 0x10020u);
    EXPECT_EQ(r.getClassName(), QStringLiteral("AppActiveTest"));
    // 0x10020 is 0x10000 and 0x20 together. Either bit or both are accepted, but 0x10021 is
    // refused although it holds both: its extra bit 0x1 lies outside the mask.
    const struct {
        int mask;
        bool accepted;
    } masks[] = {{0x20, true}, {0x10000, true}, {0x10020, true}, {0x10021, false}, {0x40, false}};
    for (const auto& m : masks)
        EXPECT_EQ(r.acceptsApplicationKind(m.mask), m.accepted) << std::hex << m.mask;
    EXPECT_TRUE(r.isActiveTest());
    EXPECT_TRUE(r.isTestAndControl());

    // The major number sits above the low 32 bits and the fifth number at the bottom, so 5.0.0.0.1
    // is 0x500000001. A version below 5.0.0.0.0 is raised to it with reason 0x200; an equal or
    // later one stays.
    const struct {
        const char* version;
        quint64 expected;
        int reason;
    } versions[] = {{"4.9.0.0.0", 0x500000000ull, 0x200}, {"5.0.0.0.0", 0x500000000ull, -1},
                    {"5.0.0.0.1", 0x500000001ull, -1}, {"1.9.9.9", 0x500000000ull, 0x200}};
    for (const auto& v : versions) {
        quint64 version = versionStringToNumber(QLatin1String(v.version));
        int reason = -1;
        // The call changes both arguments in place; a reason still at -1 means the record needed
        // nothing higher.
        r.getMinimalSaveVersion(version, reason);
        EXPECT_EQ(version, v.expected) << v.version;
        EXPECT_EQ(reason, v.reason) << v.version;
    }
}

TEST_F(ZudoTest, CapabilitiesFollowTheBoardCountAndAProductionLoad)
{
    // The four combinations separate the rules: infrastructure generation needs a board and no
    // production load, execution follows the production load alone, and infrastructure execution
    // follows the board alone.
    const struct {
        const char* boards;
        bool production;
        bool infraGeneration;
        bool execution;
        bool infraExecution;
    } cases[] = {{"", false, false, false, false},
                 {"<Board id=\"B1\"/>", false, true, false, true},
                 {"<Board id=\"B1\"/>", true, false, true, true},
                 {"", true, false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.boards) + (c.production ? " production" : ""));
        const QByteArray xml = QByteArray("<QVProject>") + c.boards +
                               (c.production ? "<ProjectValue key=\"ProjectLoadType\" value=\"Production\"/>" : "") +
                               "</QVProject>";
        ASSERT_TRUE(host->loadProjectText(xml, root));
        AppActiveTest r;
        EXPECT_FALSE(r.enableGeneration());
        EXPECT_EQ(r.enableInfraGeneration(), c.infraGeneration);
        EXPECT_EQ(r.enableExecution(), c.execution);
        EXPECT_EQ(r.enableInfraExecution(), c.infraExecution);
    }
}

TEST_F(ZudoTest, ACopySharesBothListsUntilOneRecordWrites)
{
    AppActiveTest a(QStringLiteral("A"), nullptr);
    a.setCompare(true);
    // This and the hidden label view differ from the defaults that record c shows below (40 and
    // shown), so a copy that missed them would fail.
    a.setStepSize(12);
    a.setShowLabelView(false);
    a.setVectorCount(2);
    a.appendLabelItem(header(QStringLiteral("L")));
    a.appendVectorItem(cell(0, 0, QStringLiteral("L"), QStringLiteral("1")));

    AppActiveTest b(QStringLiteral("B"), &a);
    EXPECT_EQ(b.getApplicationId(), QStringLiteral("B"));
    EXPECT_TRUE(b.compare());
    EXPECT_EQ(b.stepSize(), 12);
    EXPECT_FALSE(b.showLabelView());
    EXPECT_EQ(b.vectorCount(), 2);
    EXPECT_TRUE(b.labelItems().isSharedWith(a.labelItems()));
    EXPECT_TRUE(b.vectorItems().isSharedWith(a.vectorItems()));

    // The write detaches only the list it touches: b gets its own labels, a keeps its single item,
    // and the vector list stays common to both.
    b.appendLabelItem(header(QStringLiteral("M")));
    EXPECT_FALSE(b.labelItems().isSharedWith(a.labelItems()));
    EXPECT_EQ(a.labelItems().size(), 1);
    EXPECT_TRUE(b.vectorItems().isSharedWith(a.vectorItems()));

    // A record of another class lends neither settings nor lists.
    QVApplication other(QStringLiteral("O"));
    AppActiveTest c(QStringLiteral("C"), &other);
    EXPECT_EQ(c.stepSize(), 40);
    EXPECT_TRUE(c.showLabelView());
    EXPECT_TRUE(c.labelItems().isEmpty());
}

TEST_F(ZudoTest, ABoardRenameRenamesSuffixedLabelsAndKeepsALabelTogether)
{
    AppActiveTest r;
    // A label is renamed when its name ends in "_B1" and at least one of its nets is on B1. DATAB1
    // and B1_DATA lack that ending, so only their nets' board changes. BUS_B1 has nets on B3 and
    // B1 and is renamed whole, header and B3 net included, so that its items still share one name.
    // OTHER_B1 has no net on B1 and stays.
    for (const QVLabelItem& item :
         {header("DATA_B1"), net("DATA_B1", "B1", "D0"), header("DATAB1"), net("DATAB1", "B1", "D1"), header("B1_DATA"),
          net("B1_DATA", "B1", "D2"), header("BUS_B1"), net("BUS_B1", "B3", "A0"), net("BUS_B1", "B1", "A1"),
          header("OTHER_B1"), net("OTHER_B1", "B3", "X")})
        r.appendLabelItem(item);
    r.appendVectorItem(cell(0, 0, "DATA_B1", "1"));
    r.appendVectorItem(cell(0, 1, "BUS_B1", "10"));
    r.appendVectorItem(cell(0, 2, "OTHER_B1", "0"));

    EXPECT_TRUE(r.renameBoard("B1", "B2"));
    EXPECT_EQ(labelNames(r), (QStringList{"DATA_B2@", "DATA_B2@B2", "DATAB1@", "DATAB1@B2", "B1_DATA@", "B1_DATA@B2",
                                          "BUS_B2@", "BUS_B2@B3", "BUS_B2@B2", "OTHER_B1@", "OTHER_B1@B3"}));
    // Cells refer to their label by name, so they must be renamed with it.
    EXPECT_EQ(cells(r), (QStringList{"DATA_B2:0,0=1", "BUS_B2:0,1=10", "OTHER_B1:0,2=0"}));

    // Nothing on the board: nothing changes, the lists stay shared with a copy.
    AppActiveTest copy(QStringLiteral("C"), &r);
    EXPECT_FALSE(copy.renameBoard("B9", "B8"));
    EXPECT_TRUE(copy.labelItems().isSharedWith(r.labelItems()));
}

TEST_F(ZudoTest, RemovingABoardDropsLabelsWhollyOnItAndColumnsOfTheOthers)
{
    AppActiveTest r;
    r.setVectorCount(2);
    for (const QVLabelItem& item : {header("ONLY"), net("ONLY", "B1", "D0"), net("ONLY", "B1", "D1"), header("MIXED"),
                                    net("MIXED", "B2", "E0"), net("MIXED", "B1", "E1"), header("KEEP"),
                                    net("KEEP", "B2", "K")})
        r.appendLabelItem(item);
    // Character k of a cell belongs to the label's net k, counted from 0 after the header. MIXED
    // has E1 on B1, so removing B1 takes out character 1: "1Z" becomes "1" and "0X" becomes "0".
    for (int row = 0; row < 2; ++row) {
        r.appendVectorItem(cell(row, 0, "ONLY", row ? "01" : "10"));
        r.appendVectorItem(cell(row, 1, "MIXED", row ? "0X" : "1Z"));
        r.appendVectorItem(cell(row, 2, "KEEP", "1"));
    }
    r.setUsedLabelCount(3);

    EXPECT_TRUE(r.removeBoard("B1"));
    EXPECT_EQ(labelNames(r), (QStringList{"MIXED@", "MIXED@B2", "KEEP@", "KEEP@B2"}));
    // With ONLY gone from column 0 the columns close up in both rows: MIXED moves from 1 to 0 and
    // KEEP from 2 to 1.
    EXPECT_EQ(cells(r), (QStringList{"MIXED:0,0=1", "KEEP:0,1=1", "MIXED:1,0=0", "KEEP:1,1=1"}));
    EXPECT_EQ(r.usedLabelCount(), 2);

    EXPECT_FALSE(r.removeBoard("B7"));
}

TEST_F(ZudoTest, VectorColumnsAreRemovedOnlyWhenThePositionsFitTheData)
{
    // Positions count from 0: taking 1 and 3 out of "1010" leaves characters 0 and 2, "11".
    // Position 1 does not exist in "1", so nothing is removed, not even position 0.
    const struct {
        const char* data;
        QList<int> positions;
        bool changed;
        const char* result; // null: a null text
    } cases[] = {{"1010", {1, 3}, true, "11"}, {"10", {0, 1}, true, nullptr}, {"1", {0, 1}, false, "1"},
                 {"", {0}, false, ""},           {"10", {}, false, "10"}};
    for (const auto& c : cases) {
        QVVectorItem item = cell(0, 0, "L", QString::fromLatin1(c.data));
        EXPECT_EQ(AppActiveTest::removeVectorColumns(item, c.positions), c.changed) << c.data;
        // A null and an empty QString compare equal, so the case that removes everything needs
        // isNull.
        if (c.result)
            EXPECT_EQ(item.vectorData, QString::fromLatin1(c.result)) << c.data;
        else
            EXPECT_TRUE(item.vectorData.isNull()) << c.data;
    }
}

TEST_F(ZudoTest, APartRenameRenamesPinLabelsAndNotConnectedNets)
{
    AppActiveTest r;
    // The part is matched by its whole name and on the given board only: U10 is not taken for U1,
    // and the U1 pin of BUS on B2 stays. Labels that contain the part name change along with their
    // net names; BUS does not contain it and keeps its label.
    for (const QVLabelItem& item : {header("U1.5"), pin("U1.5", "B1", "U1", "5"), header("U10.5"),
                                    pin("U10.5", "B1", "U10", "5"), header("NC_U1_3"), net("NC_U1_3", "B1", "NC_U1_3", "U1"),
                                    header("BUS"), pin("BUS", "B1", "U1", "6"), pin("BUS", "B2", "U1", "7")})
        r.appendLabelItem(item);
    r.appendVectorItem(cell(0, 0, "U1.5", "1"));
    r.appendVectorItem(cell(0, 1, "U10.5", "0"));

    EXPECT_TRUE(r.renamePart("B1", "U1", "U7"));
    QStringList items;
    for (const QVLabelItem& item : r.labelItems())
        items.append(QStringLiteral("%1|%2|%3|%4").arg(item.labelName, item.boardName, item.partName, item.netName));
    EXPECT_EQ(items, (QStringList{"U7.5|||", "U7.5|B1|U7|U7.5", "U10.5|||", "U10.5|B1|U10|U10.5", "NC_U7_3|||",
                                  "NC_U7_3|B1|U7|NC_U7_3", "BUS|||", "BUS|B1|U7|U7.6", "BUS|B2|U1|U1.7"}));
    EXPECT_EQ(cells(r), (QStringList{"U7.5:0,0=1", "U10.5:0,1=0"}));

    // Removing the part drops the labels wholly on it and the bit of the two-board label.
    r.appendVectorItem(cell(0, 2, "BUS", "10"));
    // BUS now has U7.6 on B1 as bit 0 and U1.7 on B2 as bit 1, so "10" shrinks to "0". The column
    // of U7.5 goes with its label, which moves U10.5 from 1 to 0 and BUS from 2 to 1.
    EXPECT_TRUE(r.removePart("B1", "U7"));
    EXPECT_EQ(labelNames(r), (QStringList{"U10.5@", "U10.5@B1", "BUS@", "BUS@B2"}));
    EXPECT_EQ(cells(r), (QStringList{"U10.5:0,0=0", "BUS:0,1=0"}));
}

TEST_F(ZudoTest, ASwapOfTwoBoardsGoesThroughTemporaryNames)
{
    ASSERT_TRUE(host->loadProjectText("<QVProject><Board id=\"B1\"/><Board id=\"B2\"/></QVProject>", root));
    AppActiveTest r;
    for (const QVLabelItem& item : {header("X_B1"), net("X_B1", "B1", "N1"), header("X_B2"), net("X_B2", "B2", "N2")})
        r.appendLabelItem(item);
    QVService<QViDatabase> database;
    ASSERT_TRUE(database);
    QStringList steps;
    // B3 is not itself being renamed, so no steps are needed. The swap below needs them: B1 to B2
    // followed by B2 to B1 would leave both nets on B1.
    database->boardRenameSteps({"B1"}, {"B3"}, steps);
    EXPECT_TRUE(steps.isEmpty());
    database->boardRenameSteps({"B1", "B2"}, {"B2", "B1"}, steps);
    ASSERT_EQ(steps.size(), 2);

    EXPECT_TRUE(r.renameBoards(database.get(), {"B1", "B2"}, {"B2", "B1"}));
    EXPECT_EQ(labelNames(r), (QStringList{"X_B2@", "X_B2@B2", "X_B1@", "X_B1@B1"}));
    // Names alone would not tell a swap from a reordering; N1 shows that the net once on B1 is now
    // on B2.
    EXPECT_EQ(r.labelItems()[1].netName, QStringLiteral("N1"));
    EXPECT_FALSE(r.renameBoards(nullptr, {"B1"}, {"B5"}));

    // Parts swap on one board the same way; a removed part (empty new name) is not renamed.
    r.clearLabelList();
    for (const QVLabelItem& item : {header("U1.1"), pin("U1.1", "B1", "U1", "1"), header("U2.1"), pin("U2.1", "B1", "U2", "1")})
        r.appendLabelItem(item);
    EXPECT_TRUE(r.renameParts(database.get(), {"B1", "B1"}, {"U1", "U2"}, {"U2", "U1"}));
    EXPECT_EQ(labelNames(r), (QStringList{"U2.1@", "U2.1@B1", "U1.1@", "U1.1@B1"}));
    // After the swap U1 is the part that was U2, so the label that remains is the former U1.1.
    EXPECT_TRUE(r.removeParts(database.get(), {"B1"}, {"U1"}, {""}));
    EXPECT_EQ(labelNames(r), (QStringList{"U2.1@", "U2.1@B1"}));
}

TEST_F(ZudoTest, GenerationWritesTheVdfFileAndMarksTheContentsOnlyOnSuccess)
{
    open();
    AppActiveTest* a1 = record("A1");
    ASSERT_TRUE(a1);
    const QString vdf = a1->getVdfFileName(true);
    EXPECT_TRUE(a1->generateApplication());
    EXPECT_EQ(readFile(vdf), readFile(root + "/a1.vdf"));
    EXPECT_TRUE(a1->isContentsUpToDate());
    EXPECT_FALSE(a1->speedupPowerGroundAnalysis());
    EXPECT_EQ(a1->operationCount("emitSuccess(true)"), 1);

    AppActiveTest* a2 = record("A2");
    ASSERT_TRUE(a2);
    const QString stale = a2->getVdfFileName(true);
    // QFile::open creates no directories, so the path is made first. The empty file then plays the
    // result of an earlier generation.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(stale).absolutePath()));
    QFile old(stale);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    EXPECT_FALSE(a2->generateApplication());
    EXPECT_FALSE(QFile::exists(stale)); // the last generation's file does not survive a failed one
    EXPECT_FALSE(a2->isContentsUpToDate());
    EXPECT_EQ(a2->operationCount("emitSuccess(false)"), 1);
}

TEST_F(ZudoTest, LoadingCompletesNetMembersFromTheDesignBoard)
{
    open();
    AppActiveTest* a1 = record("A1");
    // These items are added after open(), so postLoadCheck is called by hand. DATA0 occurs on
    // three boards and only the item on B1 is filled in, so the board counts as well as the net
    // name.
    for (const QVLabelItem& item : {header("L"), net("L", "B1", "DATA0"), net("L", "B1", "DATA1"), net("L", "B2", "DATA0"),
                                    net("L", "B9", "DATA0")})
        a1->appendLabelItem(item);
    EXPECT_TRUE(a1->postLoadCheck(QVProjectVersion(QStringLiteral("2.0.0.0.0"))));
    QStringList filled;
    for (const QVLabelItem& item : a1->labelItems())
        filled.append(item.partName + QLatin1Char('|') + item.pinNumber + QLatin1Char('|') + item.pinId);
    // Only the net whose flag word has 0x20 takes its first pin.
    EXPECT_EQ(filled, (QStringList{"||", "U1|5|P5", "||", "||", "||"}));
}
