// Labels and nets, their copies, and the store with an owner that records what it is told.
#include "storetestsupport.h"

#include "window/datacontainer.h"
#include "window/label.h"
#include "window/labeldrag.h"

#include <QPixmapCache>
#include <QTreeWidget>

using namespace zudo;


// Tests labels, nets, their copies, the DataContainer store and the label drag data without a real
// window. Labels come from makeLabel as items of the fixture's tree, and the tests append them to
// a local store where they need one. A RecordingOwner stands in for the window: it supplies the
// selected rows and lists the calls it gets, while watch() lists the reason numbers of
// dataChanged. Both lists only grow, so tests clear them before a step whose effect they want to
// see alone.
TEST_F(StoreTest, ALabelTakesItsDirectionFromItsNetsInTreeOrder)
{
    const struct {
        QList<int> nets;
        int direction;
        const char* icon;
    } cases[] = {
        {{2, 1}, 2, "label_OUT"}, {{1, 2}, 1, "label_IN"},  {{3, 0}, 0, "label_Q"},
        {{0, 3}, 3, "label_IO"},  {{4, 7}, 4, "label_Q"},   {{}, 0, "label_Q"},
    };
    for (const auto& c : cases) {
        Label* label = makeLabel(QStringLiteral("L"), static_cast<int>(c.nets.size()), 0, c.nets);
        // Of {2, 1}, {1, 2} and {4, 7} the first net's direction stands, but of {3, 0} and {0, 3}
        // the second one's does.
        EXPECT_EQ(label->direction, c.direction);
        // The flag remembers a net of direction 3 even where the label ends with another one, as
        // {3, 0} does with 0.
        EXPECT_EQ(label->hadBidirectionalNet, c.nets.contains(3) ? 1 : 0);
        QPixmap cached;
        EXPECT_TRUE(QPixmapCache::find(QLatin1String(c.icon), &cached)) << c.icon;
        EXPECT_FALSE(cached.isNull()) << c.icon;
        EXPECT_EQ(label->icon(0).isNull(), c.nets.isEmpty()); // the icon comes with the nets
    }
    // After removeNet the last remaining net decides.
    Label* label = makeLabel(QStringLiteral("M"), 3, 0, {2, 1, 4});
    EXPECT_EQ(label->direction, 2);
    // The nets are removed from the back, so the direction goes from 2 to 1, that of the net now
    // last, and then back to 2.
    label->removeNet(label->nets[2]);
    EXPECT_EQ(label->direction, 1);
    label->removeNet(label->nets[1]);
    EXPECT_EQ(label->direction, 2);
    label->removeNet(label->nets[0]);
    EXPECT_EQ(label->direction, 2); // no net left: it stays
    EXPECT_EQ(label->childCount(), 3); // removeNet leaves the tree alone
}

// A net answers for a position outside its values with 0xFF and ignores a write there. An unknown
// character such as 'q' reads as '0'.
TEST_F(StoreTest, NetValuesReadAsStoredOrAsZeroAndPastTheEndAsFF)
{
    Label* label = makeLabel(QStringLiteral("L"), 1, 4);
    AtNet* net = label->nets[0];
    net->setValue(0, 'q');
    net->setValue(1, 'x');
    net->setValue(2, 'z');
    net->setValue(9, '1'); // past the values: nothing
    EXPECT_EQ(net->value(0), '0');
    EXPECT_EQ(net->value(1), 'x');
    EXPECT_EQ(net->value(2), 'z');
    // The cast is needed because char may be signed, and 0xFF would then compare as -1.
    EXPECT_EQ(static_cast<unsigned char>(net->value(4)), 0xFFu);
    EXPECT_EQ(static_cast<unsigned char>(net->value(-1)), 0xFFu);
    // Removing past the end reports success but takes nothing away, so the count stays 4.
    EXPECT_TRUE(net->removeVector(4));
    EXPECT_EQ(net->valueCount, 4);
    // The label removes the vector from its net: 0, x, z, 0 becomes 0, z, 0, and z moves from
    // position 2 to 1.
    EXPECT_TRUE(label->removeVector(1));
    EXPECT_EQ(net->valueCount, 3);
    EXPECT_EQ(net->value(1), 'z');

    // The copy keeps the values and finds nets by name only.
    CLabel copy(QStringLiteral("L"), label);
    ASSERT_EQ(copy.nets.size(), 1u);
    EXPECT_EQ(copy.findNet(QStringLiteral("L0")), copy.nets[0].get());
    EXPECT_EQ(copy.findNet(QString()), nullptr);
    EXPECT_EQ(copy.nets[0]->board, QStringLiteral("B1"));
    EXPECT_EQ(copy.nets[0]->values, QByteArray("0z0"));
    EXPECT_EQ(copy.nets[0]->value(0), '0');
    CopyDataContainer expected;
    // The container takes ownership of the copy.
    expected.append(std::make_unique<CLabel>(QStringLiteral("L"), label));
    EXPECT_TRUE(expected.findLabel(QStringLiteral("L")));
    EXPECT_EQ(expected.findLabel(QString()), nullptr);
}

TEST_F(StoreTest, BoardsOfALabelAndItsNameAfterABoardRename)
{
    Label* label = makeLabel(QStringLiteral("DATA_B1"), 2, 0);
    // makeLabel puts both nets on B1. Moving one gives a label that spans two boards.
    label->nets[1]->setText(1, QStringLiteral("B2"));
    bool all = false;
    QList<int> positions;
    EXPECT_TRUE(label->netsOnBoard(QStringLiteral("B2"), all, &positions));
    EXPECT_FALSE(all);
    EXPECT_EQ(positions, QList<int>{1});
    EXPECT_FALSE(label->netsOnBoard(QStringLiteral("B9"), all));
    Label* empty = makeLabel(QStringLiteral("E"), 0, 0);
    EXPECT_FALSE(empty->netsOnBoard(QStringLiteral("B1"), all));
    // With no nets there is none on another board, so all becomes true although the call returns
    // false. It was false before, so the call must have written it.
    EXPECT_TRUE(all);
    // DATA_B11 is the label name with the net's number 1, not a board name. Name and board must
    // both match, so the same name on B1 finds nothing.
    EXPECT_EQ(label->netIndex(QStringLiteral("DATA_B11"), QStringLiteral("B2")), 1);
    EXPECT_EQ(label->findNet(QStringLiteral("DATA_B11"), QStringLiteral("B1")), nullptr);

    // Only the ending _B1 is exchanged. The name stays where the underscore is missing, the board
    // comes first or more digits follow, and the label's own text is not touched in either case.
    for (const char* name : {"DATA_B1", "DATAB1", "B1_DATA", "DATA_B12"}) {
        label->setText(0, QLatin1String(name));
        const QString expected = QLatin1String(name) == QLatin1String("DATA_B1") ? QStringLiteral("DATA_B2") : QString::fromLatin1(name);
        EXPECT_EQ(label->nameAfterBoardRename(QStringLiteral("B1"), QStringLiteral("B2")), expected) << name;
        EXPECT_EQ(label->text(0), QLatin1String(name));
    }
}

TEST_F(StoreTest, APinIsTakenFromTheDesignBoardOnlyForANetEndingAtADevicePin)
{
    open();
    Label* label = makeLabel(QStringLiteral("L"), 3, 0);
    label->nets[0]->setText(0, QStringLiteral("DATA0"));
    label->nets[1]->setText(0, QStringLiteral("DATA1"));
    label->nets[2]->setText(0, QStringLiteral("DATA0"));
    // The same net name as the first one, but marked as a pin, so fillPinInfo leaves its part
    // empty.
    label->nets[2]->isPin = true;
    for (AtNet* net : label->nets)
        net->fillPinInfo();
    // Joined with bars, one comparison covers part, number and id, and an empty one would still
    // show.
    EXPECT_EQ(label->nets[0]->partName + '|' + label->nets[0]->pinNumber + '|' + label->nets[0]->pinId,
              QStringLiteral("U1|5|P5"));
    EXPECT_TRUE(label->nets[1]->partName.isEmpty());
    EXPECT_TRUE(label->nets[2]->partName.isEmpty());
}

TEST_F(StoreTest, VectorsAdvanceAddAndDeleteWithTheirReasons)
{
    DataContainer store(&owner);
    watch(store);
    // With no vector, and then with one, the current vector stays 0, yet each call sends reason 5.
    // setVectorCount itself sends none.
    store.nextVector();
    store.setVectorCount(1);
    store.nextVector();
    EXPECT_EQ(store.currentVector(), 0);
    EXPECT_EQ(reasons, (QList<int>{5, 5}));

    // The labels come with as many values as the store has vectors, here 1. addVectors then
    // lengthens the nets by the same 3 as the count.
    Label* a = makeLabel(QStringLiteral("A"), 2, 1);
    Label* empty = makeLabel(QStringLiteral("E"), 0, 0);
    store.appendLabel(a);
    store.appendLabel(empty);
    reasons.clear();
    owner.calls.clear();
    store.addVectors(3);
    EXPECT_EQ(store.vectorCount(), 4);
    EXPECT_EQ(a->nets[0]->valueCount, 4);
    store.appendVector();
    EXPECT_EQ(a->nets[1]->valueCount, 5);
    EXPECT_EQ(reasons, (QList<int>{3, 6}));
    EXPECT_EQ(owner.calls, (QStringList{"stale", "stale"}));

    // Marks the last vector of the second net with X, so that a deletion before it shows as a
    // shift.
    store.setNetValues(a, 4, QStringLiteral("1x"));
    reasons.clear();
    owner.calls.clear();
    store.deleteVector(5); // at the count: only stale
    store.deleteVector(-1);
    EXPECT_TRUE(reasons.isEmpty());
    EXPECT_EQ(owner.calls, (QStringList{"stale", "stale"}));
    // The 2 in the reasons is the kind of change, not the row: deleting row 0 below sends 2 as
    // well.
    store.slotDeleteVector(2); // only tells the views
    EXPECT_EQ(store.vectorCount(), 5);
    EXPECT_EQ(reasons, QList<int>{2});
    store.deleteVector(0);
    EXPECT_EQ(store.vectorCount(), 4);
    // The column was 0000X, and without its first value the X moves from position 4 to 3.
    EXPECT_EQ(column(a, 1), QStringLiteral("000X"));
    EXPECT_EQ(reasons, (QList<int>{2, 2}));
}

TEST_F(StoreTest, NetValuesFromATextAndPatternsOverTheSelection)
{
    DataContainer store(&owner);
    store.setVectorCount(10);
    Label* four = makeLabel(QStringLiteral("F"), 4, 10);
    Label* three = makeLabel(QStringLiteral("T"), 3, 10);
    store.appendLabel(four);
    store.appendLabel(three);
    watch(store);

    // The text is shorter than the label: its letters are stored in upper case, and the nets
    // without a character get '1'.
    store.setNetValues(four, 0, QStringLiteral("0x"));
    EXPECT_EQ(QString(QChar(four->nets[0]->value(0))) + four->nets[1]->value(0) + four->nets[2]->value(0) +
                  four->nets[3]->value(0),
              QStringLiteral("0X11"));
    EXPECT_EQ(reasons, QList<int>{4});

    // Walking one on the selection {5, 6, 7}; the other vectors keep their values.
    for (AtNet* net : four->nets)
        for (int i = 0; i < 10; ++i)
            net->setValue(i, 'Z');
    // The walk counts places in the selection, not vector numbers: net 0 is one at vector 5, net 1
    // at 6 and net 2 at 7. The fourth net finds no place left and gets zeros only.
    owner.selection = {5, 6, 7};
    reasons.clear();
    store.slotSetLabelWalkingOne(four);
    EXPECT_EQ(reasons, QList<int>{4}); // one signal for the whole fill
    EXPECT_EQ(column(four, 0), QStringLiteral("ZZZZZ100ZZ"));
    EXPECT_EQ(column(four, 1), QStringLiteral("ZZZZZ010ZZ"));
    EXPECT_EQ(column(four, 2), QStringLiteral("ZZZZZ001ZZ"));
    EXPECT_EQ(column(four, 3), QStringLiteral("ZZZZZ000ZZ"));
    store.slotSetLabelWalkingZero(four);
    EXPECT_EQ(column(four, 0), QStringLiteral("ZZZZZ011ZZ"));

    // The counter pattern over every vector: the first net is the least significant bit.
    owner.selection.clear();
    // Vector 5 is binary 101, so nets 0, 1 and 2 get 1, 0 and 1. Three nets count to 7, and vector
    // 8 starts again at 0.
    store.slotSetLabelCp(three);
    EXPECT_EQ(column(three, 0), QStringLiteral("0101010101"));
    EXPECT_EQ(column(three, 1), QStringLiteral("0011001100"));
    EXPECT_EQ(column(three, 2), QStringLiteral("0000111100"));

    // Inverting swaps only 0 and 1, so X and Z must come out unchanged.
    three->nets[0]->setValue(0, 'X');
    three->nets[0]->setValue(1, 'Z');
    store.slotSetNetsToInvert(three);
    EXPECT_EQ(column(three, 0), QStringLiteral("XZ10101010"));
    store.slotSetAllNetsToOne(three);
    EXPECT_EQ(column(three, 2), QStringLiteral("1111111111"));
    store.slotSetAllNetsToZero(three);
    EXPECT_EQ(column(three, 2), QStringLiteral("0000000000"));

    // The alternation starts with 0 at vector 0.
    store.setNetAlternately(three, three->nets[1]);
    EXPECT_EQ(column(three, 1), QStringLiteral("0101010101"));
    store.fillNet(three, three->nets[1], 'X');
    EXPECT_EQ(column(three, 1), QStringLiteral("XXXXXXXXXX"));

    // Without a window the patterns do nothing.
    store.setWindow(nullptr);
    reasons.clear();
    store.slotSetAllNetsToOne(three);
    EXPECT_TRUE(reasons.isEmpty());
    EXPECT_EQ(column(three, 0), QStringLiteral("0000000000"));
}

TEST_F(StoreTest, AStepOntoABreakpointTellsTheWindow)
{
    DataContainer store(&owner);
    store.setVectorCount(4);
    store.breakpoints = {2};
    // The first step goes to vector 1, where the owner hears nothing. The second reaches 2, and
    // the owner gets the message, the enabled run actions and the timer stop in this order.
    EXPECT_FALSE(store.slotStep());
    EXPECT_TRUE(owner.calls.isEmpty());
    EXPECT_TRUE(store.slotStep());
    EXPECT_EQ(store.currentVector(), 2);
    EXPECT_EQ(owner.calls, (QStringList{"log <font color=\"#FF5129\">Breakpoint encountered</font><font color='black'></font>",
                                        "runActions 1", "stopTimer"}));
    // Stepping off the breakpoint to vector 3 is no new hit.
    EXPECT_FALSE(store.slotStep());

    // Without an owner there is nobody to tell, but the step must still return true.
    DataContainer orphan(nullptr);
    orphan.setVectorCount(2);
    orphan.breakpoints = {1};
    EXPECT_TRUE(orphan.slotStep());
}

TEST_F(StoreTest, LabelsAreOrderedFoundAndMovedOnlyWithAWindow)
{
    DataContainer store(&owner);
    watch(store);
    Label* a = makeLabel(QStringLiteral("A"), 1, 0);
    Label* b = makeLabel(QStringLiteral("B"), 1, 0);
    Label* c = makeLabel(QStringLiteral("C"), 1, 0);
    // Puts C on another board, so that the searches by board can tell it from A and B.
    c->nets[0]->setText(1, QStringLiteral("B2"));
    store.appendLabel(a);
    store.appendLabel(b);
    store.insertLabel(0, c);
    EXPECT_EQ(store.labels(), (QList<Label*>{c, a, b}));
    // The target is the place in the finished list: C leaves place 0, the others move up, and it
    // ends at 2.
    store.moveLabel(0, 2);
    EXPECT_EQ(store.labels(), (QList<Label*>{a, b, c}));
    store.moveLabel(c, 0);
    store.moveLabelToEnd(a);
    EXPECT_EQ(store.labels(), (QList<Label*>{c, b, a}));
    EXPECT_EQ(store.findLabel(QStringLiteral("B")), b);
    EXPECT_EQ(store.findLabelOfNet(QStringLiteral("C0"), QStringLiteral("B2")), c);
    EXPECT_EQ(store.findLabelOfItem(a->nets[0]), a);
    EXPECT_EQ(store.findLabelOnBoard(QStringLiteral("C"), QStringLiteral("B1")), nullptr);
    bool all = false;
    EXPECT_EQ(store.findLabelOnBoard(QStringLiteral("C"), QStringLiteral("B2"), all), c);
    EXPECT_TRUE(all);
    store.removeLabel(b);
    // The list was watched from the start, so the appends, the insert and the moves sent nothing
    // and only the removal did.
    EXPECT_EQ(reasons, QList<int>{0});
    EXPECT_EQ(store.takeLabel(5), nullptr);
    EXPECT_EQ(store.takeLabel(0), c);

    store.setColor(QStringLiteral("A"), QString(), QString(), Qt::red);
    // A label's colour has an empty net and board. The net's own colour is kept apart and does not
    // replace it.
    store.setColor(QStringLiteral("A"), QStringLiteral("A0"), QStringLiteral("B1"), Qt::blue);
    EXPECT_EQ(store.color(QStringLiteral("A"), QString(), QString()), QColor(Qt::red));
    EXPECT_EQ(store.color(QStringLiteral("A"), QStringLiteral("A0"), QStringLiteral("B1")), QColor(Qt::blue));
    EXPECT_FALSE(store.color(QStringLiteral("Nope"), QString(), QString()).isValid());

    DataContainer orphan(nullptr);
    // The label stays in the first store. A store without an owner takes no label at all.
    orphan.appendLabel(a);
    orphan.insertLabel(0, a);
    EXPECT_TRUE(orphan.labels().isEmpty());
}

TEST_F(StoreTest, LabelDragDataCarryTheStoresLabelNumberAndAreReadPastTheEmptyText)
{
    DataContainer store(&owner);
    store.applicationId = QStringLiteral("A1");
    Label* a = makeLabel(QStringLiteral("A"), 2, 0);
    Label* b = makeLabel(QStringLiteral("B"), 1, 0);
    store.appendLabel(a);
    store.appendLabel(b);
    // Numbers are given by the store and never 0 for a label it holds, which leaves 0 to mean that
    // the label is not there.
    const quint32 na = store.labelNumber(a);
    const quint32 nb = store.labelNumber(b);
    EXPECT_NE(na, 0u);
    EXPECT_NE(na, nb);
    EXPECT_EQ(store.labelNumber(a), na);
    store.moveLabel(0, 1);
    EXPECT_EQ(store.labelNumber(a), na); // a move keeps the number

    LabelDragData data;
    data.applicationId = QStringLiteral("A1");
    data.labelNumber = na;
    data.netCount = 2;
    const QByteArray full = writeLabelDrag(data, true);
    const QByteArray id = QByteArray::fromHex("0000000400410031000000010000000002");
    EXPECT_TRUE(full.startsWith(id)) << full.toHex().constData(); // text, length 1 and a zero byte, 2
    // With the label part, two numbers of four bytes each follow the beginning.
    EXPECT_EQ(full.size(), id.size() + 4 + 4);

    LabelDragData read;
    ASSERT_TRUE(readLabelDrag(full, read));
    EXPECT_EQ(read.applicationId, QStringLiteral("A1"));
    EXPECT_EQ(read.kind, 2);
    EXPECT_TRUE(read.hasLabel);
    EXPECT_EQ(read.labelNumber, na);
    EXPECT_EQ(labelOfDrag(&store, read), a);

    // Name-tree data end after field 3: no label.
    ASSERT_TRUE(readLabelDrag(writeLabelDrag(data, false), read));
    EXPECT_FALSE(read.hasLabel);
    EXPECT_EQ(labelOfDrag(&store, read), nullptr);
    // Seven bytes end inside the first text, and the reading fails.
    EXPECT_FALSE(readLabelDrag(full.left(7), read));

    // Another application, an unknown number, a label that left the store: refused.
    data.applicationId = QStringLiteral("A2");
    // The label number is still a good one here. The other application id alone makes labelOfDrag
    // refuse it.
    readLabelDrag(writeLabelDrag(data, true), read);
    EXPECT_EQ(labelOfDrag(&store, read), nullptr);
    data.applicationId = QStringLiteral("A1");
    data.labelNumber = 999;
    readLabelDrag(writeLabelDrag(data, true), read);
    EXPECT_EQ(labelOfDrag(&store, read), nullptr);
    // The store lets go of the label but does not delete it, so it can be asked about and appended
    // again below.
    store.removeLabel(a);
    data.labelNumber = na;
    readLabelDrag(writeLabelDrag(data, true), read);
    EXPECT_EQ(labelOfDrag(&store, read), nullptr);
    EXPECT_EQ(store.labelNumber(a), 0u);
    store.appendLabel(a);
    // A label that returns gets a new number, so drag data written before its removal cannot find
    // it again.
    EXPECT_GT(store.labelNumber(a), nb); // never reused
}
