// The label tree of a test window over tests/data/zudo_window_project.xml: the icon tables, pins
// dropped from the host's views, nets moved within the tree, and the tree's messages.
#include "zudotestsupport.h"

#include "window/activetestview.h"
#include "window/label.h"
#include "window/labeldrag.h"
#include "window/labelview.h"
#include "window/testview.h"

#include <QMimeData>

namespace zudo {
namespace {

// QImage compares format and pixels, so both sides are brought to one format first. Otherwise
// equal pictures could differ just by how they are stored.
QImage imageOf(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// The expected picture is fetched by its key and file name and converted in the same way as the
// actual one.
QImage labelImageOf(const char* key, const char* file)
{
    return imageOf(cachedImage(QLatin1String(key), QLatin1String(file)));
}

// A null label gives an empty list, so a failed lookup by name shows up as a plain mismatch in the
// comparison.
QStringList children(const QTreeWidgetItem* label)
{
    QStringList texts;
    for (int i = 0; label && i < label->childCount(); ++i)
        texts.append(label->child(i)->text(0));
    return texts;
}

// Opens the window project for each test and gives direct access to the label tree, to drag data
// made by the host, and to the two steps of a drag, entering and dropping.
class LabelViewTest : public ZudoTest {
protected:
    void SetUp() override
    {
        ZudoTest::SetUp();
        open(true, "zudo_window_project.xml");
        window = std::make_unique<ActiveTestView>(nullptr, pi.get(), "Zudo", false);
        // The application id has to be set before initFromRecord, which fills the window from the
        // record of that application.
        window->setApplicationId(QStringLiteral("A1"));
        window->initFromRecord();
        tree = window->labelView();
        // Where dropped pins land depends on the selected item, and where a net is added depends
        // on the current one, so each test starts with neither.
        tree->clearSelection();
        tree->setCurrentItem(nullptr);
    }
    void TearDown() override
    {
        // The window was given a pointer to the plug-in object, so it is destroyed before the base
        // fixture is torn down.
        window.reset();
        ZudoTest::TearDown();
    }
    QTreeWidgetItem* topLevel(const char* name) const
    {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(0) == QLatin1String(name))
                return tree->topLevelItem(i);
        // Null when no label has exactly this name; the tests also use this to prove that a label
        // is gone.
        return nullptr;
    }
    QStringList labels() const
    {
        QStringList texts;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            texts.append(tree->topLevelItem(i)->text(0));
        return texts;
    }
    // Drag data of the host's views.
    std::unique_ptr<QMimeData> projectDrag(const char* app, const QStringList& pins) const
    {
        // The host hands over a new object, and the unique_ptr owns it for the length of the
        // check.
        return std::unique_ptr<QMimeData>(host->projectViewDrag(QLatin1String(app), QStringLiteral("B1"), pins));
    }
    // A count other than the default -1 is written into the data as given, so a test can make it
    // disagree with the number of records.
    std::unique_ptr<QMimeData> pinDrag(const char* app, int type, const QStringList& pins, qint32 count = -1) const
    {
        return std::unique_ptr<QMimeData>(host->pinViewDrag(QLatin1String(app), QStringLiteral("B1"), pins, type, count));
    }
    bool drop(const std::unique_ptr<QMimeData>& mime) { return tree->dropPins(mime.get()); }
    bool enters(const std::unique_ptr<QMimeData>& mime) { return tree->acceptsDrag(mime.get(), false); }

    std::unique_ptr<ActiveTestView> window;
    LabelView* tree = nullptr;
};

TEST(LabelViewIcons, PinsByTypeSignalDirectionAndTheIeee11496Flag)
{
    // Pixmaps need an application object, and these plain tests have no fixture to provide one.
    // QApplication keeps references to argc and argv, so both are declared before it and outlive
    // it.
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    // Directions are 1 for input, 2 for output, 3 for both and 0 for none. A signal value other
    // than 0 decides alone, whatever the pin type, as the rows with types 6, 0 and 16 show. The
    // 1149.6 flag changes the icon of input, output and bidirectional pins but not that of power,
    // tap or signal rows. Type 8 shows the default icon.
    const struct {
        int type;
        int signal;
        bool dot6;
        int direction;
        const char* key;
        const char* file;
    } cases[] = {
        {1, 0, false, 1, "bst_port_I", "NEinputPin.png"},
        {1, 0, true, 1, "bst_port_I_DOT6", "NEinputPinDot6.png"},
        {2, 0, false, 2, "bst_port_O", "NEoutputPin.png"},
        {3, 0, true, 2, "bst_port_O_DOT6", "NEoutputPinDot6.png"},
        {7, 0, false, 2, "bst_port_O", "NEoutputPin.png"},
        {4, 0, false, 3, "bst_port_IO", "NEioPin.png"},
        {5, 0, true, 3, "bst_port_IO_Dot6", "NEioPinDot6.png"},
        {9, 0, true, 0, "pwr_port", "NEpwrPin.png"},
        {10, 0, false, 0, "gnd_port", "NEgndPin.png"},
        {11, 0, false, 0, "tap_port", "NEtapPin.png"},
        {15, 0, true, 0, "tap_port", "NEtapPin.png"},
        {6, 1, false, 0, "insignal_port", "NEinputSignalPin.png"},
        {0, 2, false, 0, "outsignal_port", "NEoutputSignalPin.png"},
        {16, 3, true, 0, "iosignal_port", "NEioSignalPin.png"},
        {8, 0, false, 0, "def_port", "NEsignalPin.png"},
    };
    for (const auto& c : cases) {
        const LabelView::IconChoice icon = LabelView::pinIconOf(c.type, c.signal, c.dot6);
        EXPECT_EQ(icon.direction, c.direction) << c.type;
        EXPECT_EQ(imageOf(icon.icon), labelImageOf(c.key, c.file)) << c.type << " " << c.key;
    }
}

TEST(LabelViewIcons, NetsByTheDesignDecision)
{
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    // Builds the 21 words of a net from index and value pairs, with every word not named left at
    // 0. Rows written with {} instead pass an empty vector, so netIconOf has to cope with having
    // no words at all.
    const auto words = [](std::initializer_list<std::pair<int, int>> set) {
        std::vector<qint32> w(21, 0);
        for (const auto& [index, value] : set)
            w[index] = value;
        return w;
    };
    // The rows also fix which fact wins. Ground, tap and the flag byte each come with word 11 set
    // and still keep their own icon. A power net whose first field is 1 is judged by its words
    // instead, and word 9 makes it an input. Words 18 to 20 select a 1149.6 icon only together
    // with a scan word; word 18 alone leaves a plain signal net.
    const struct {
        const char* what;
        NetFacts facts;
        int direction;
        const char* key;
        const char* file;
    } cases[] = {
        {"power", {0, 1, 0, 0, {}}, 0, "red_key_net_pwr", "NEpwrNet.png"},
        {"ground", {0, 2, 0, 0, words({{11, 1}})}, 0, "red_key_net_gnd", "NEgndNet.png"},
        {"not used", {0, 9, 0, 0, {}}, 0, "red_key_net_nouse", "NEnouseNet.png"},
        {"not used by connection", {0, 0, 0, 8, {}}, 0, "red_key_net_nouse", "NEnouseNet.png"},
        {"power with a state", {1, 1, 0, 0, words({{9, 1}})}, 1, "green_key_net_i", "NVuruInNet.png"},
        {"tap", {0, 0, 0, 0, words({{7, 2}, {11, 1}})}, 0, "yellow_key_net", "NETapNet.png"},
        {"flag byte", {0, 0, 0, 0, words({{0, 0x100}, {11, 1}})}, 0, "blue_key_net", "NEsignalNet.png"},
        {"1149.6 both", {0, 0, 0, 0, words({{9, 1}, {20, 1}})}, 3, "6_key_net_io", "NVuruDot6IONet.png"},
        {"1149.6 in", {0, 0, 0, 0, words({{12, 1}, {18, 1}})}, 1, "6_key_net_i", "NVuruDot6InNet.png"},
        {"1149.6 out", {0, 0, 0, 0, words({{10, 1}, {19, 1}})}, 2, "6_key_net_o", "NVuruDot6OutNet.png"},
        {"scan both", {0, 0, 0, 0, words({{14, 1}})}, 3, "green_key_net_io", "NVuruIONet.png"},
        {"scan in and out words", {0, 0, 0, 0, words({{9, 1}, {13, 1}})}, 3, "green_key_net_io", "NVuruIONet.png"},
        {"scan out", {0, 0, 0, 0, words({{13, 1}})}, 2, "green_key_net_o", "NVuruOutNet.png"},
        {"1149.6 word alone", {0, 0, 0, 0, words({{18, 1}})}, 0, "blue_key_net", "NEsignalNet.png"},
        {"nothing", {0, 0, 0, 0, {}}, 0, "blue_key_net", "NEsignalNet.png"},
    };
    // The direction is compared as well as the picture, because labels take their own direction
    // from that of their nets.
    for (const auto& c : cases) {
        const LabelView::IconChoice icon = LabelView::netIconOf(c.facts);
        EXPECT_EQ(icon.direction, c.direction) << c.what;
        EXPECT_EQ(imageOf(icon.icon), labelImageOf(c.key, c.file)) << c.what;
    }
}

TEST_F(LabelViewTest, NetsAndPinsTakeTheirIconsFromTheDesign)
{
    // A label of one power net keeps the question icon: the net gives direction 0.
    ASSERT_TRUE(tree->addNet(QStringLiteral("VCC"), QStringLiteral("B1"), 0, false, false, true, Qt::green));
    auto* power = dynamic_cast<Label*>(topLevel("VCC"));
    ASSERT_NE(power, nullptr);
    // QIcon shrinks a pixmap that is too large but does not enlarge a small one, so this
    // comparison relies on images of at most 16 by 16 pixels.
    EXPECT_EQ(imageOf(power->nets[0]->icon(0).pixmap(16, 16)), labelImageOf("red_key_net_pwr", "NEpwrNet.png"));
    EXPECT_EQ(power->direction, DirectionUnknown);
    EXPECT_EQ(imageOf(power->icon(0).pixmap(16, 16)), labelImageOf("label_Q", "ATlabelQuestion.png"));
    // A net the design reaches as an input.
    const Label* data = window->dataContainer()->findLabel(QStringLiteral("DATA_B1"));
    EXPECT_EQ(imageOf(data->nets[0]->icon(0).pixmap(16, 16)), labelImageOf("green_key_net_i", "NVuruInNet.png"));
    // The first net has to carry the direction too, not just the matching icon.
    EXPECT_EQ(data->nets[0]->direction, DirectionInput);
}

TEST_F(LabelViewTest, PinsDroppedFromTheHostsViews)
{
    // Entering: the project drag only for a pin of a boundary-scan type on a board of the
    // application; "x-pin" by the application id.
    EXPECT_TRUE(enters(projectDrag("A1", {"U1.5"})));
    EXPECT_FALSE(enters(projectDrag("A2", {"U1.5"})));
    EXPECT_FALSE(enters(projectDrag("A1", {"U1.1"}))); // no such pin on the board
    EXPECT_TRUE(enters(pinDrag("A1", 8, {"U1.5"})));
    EXPECT_FALSE(enters(pinDrag("A2", 8, {"U1.5"})));
    QMimeData text;
    // The right application id as plain text is not enough: the drag must come in one of the
    // formats of the host's views.
    text.setText(QStringLiteral("A1"));
    EXPECT_FALSE(tree->acceptsDrag(&text, false));

    // Three project pins of which the second is in a label: the first is added, the drop refused,
    // the third not read.
    EXPECT_FALSE(drop(projectDrag("A1", {"U1.5", "U1.2", "U1.4"})));
    // The refusal does not undo what was already added, so U1.5 stays and is part of every list
    // that follows.
    EXPECT_EQ(labels(), (QStringList{"DATA_B1", "MIX", "SPARE", "U1.5"}));
    // A pin of a known part and number with another pin id is refused too.
    std::unique_ptr<QMimeData> other(pinDrag("A1", 8, {"U1.2"}));
    PinDragData read;
    // The drag is read back first to make sure that it carries the pin id P2. Only then does the
    // changed id in the tree below create a real conflict.
    ASSERT_TRUE(readPinDrag(other->data(QLatin1String(kPinDragFormat)), read));
    ASSERT_EQ(read.pins.size(), 1);
    EXPECT_EQ(read.pins[0].pinId, QStringLiteral("P2"));
    // The net in the tree now has the part and number of the dropped pin but another id.
    dynamic_cast<AtNet*>(topLevel("SPARE")->child(0))->pinId = QStringLiteral("OTHER");
    EXPECT_FALSE(drop(pinDrag("A1", 8, {"U1.2"})));
    // "x-pin" of several pins: each pin not yet in a label is added, the last record decides.
    EXPECT_TRUE(drop(pinDrag("A1", 16, {"U1.4", "U1.2", "U1.3"})));
    // U1.2 is already in a label and is passed over; the other two are appended in the order of
    // the drag. The drop counts as done because its last record, U1.3, was added.
    EXPECT_EQ(labels(), (QStringList{"DATA_B1", "MIX", "SPARE", "U1.5", "U1.4", "U1.3"}));
    const auto* added = dynamic_cast<AtNet*>(topLevel("U1.4")->child(0));
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(added->isPin);
    EXPECT_EQ(added->pinNumber, QStringLiteral("4"));
    EXPECT_EQ(added->pinId, QStringLiteral("P4"));
    // The application is checked on the drop itself, not only when the drag enters.
    EXPECT_FALSE(drop(pinDrag("A2", 8, {"U1.1"})));
}

TEST_F(LabelViewTest, ACountBeyondTheRecordsReadsTheRecordsThere)
{
    // The data claims the largest 32-bit count but holds three records, so reading has to stop at
    // the end of the data and must not rely on the count.
    EXPECT_TRUE(drop(pinDrag("A1", 16, {"U1.5", "U1.4", "U1.3"}, 2147483647)));
    EXPECT_EQ(labels(), (QStringList{"DATA_B1", "MIX", "SPARE", "U1.5", "U1.4", "U1.3"}));
    // A record cut short ends the list.
    for (auto* item : tree->findItems(QStringLiteral("U1."), Qt::MatchStartsWith))
        tree->removeLabel(dynamic_cast<Label*>(item));
    std::unique_ptr<QMimeData> mime(pinDrag("A1", 16, {"U1.5", "U1.4"}));
    QByteArray bytes = mime->data(QLatin1String(kPinDragFormat));
    // Three bytes less cut into the second record only. U1.5 is still complete and is added, U1.4
    // is dropped, and the drop as a whole succeeds. The labels of the first half were removed
    // above, since a pin already in a label would not be added again.
    bytes.chop(3);
    mime->setData(QLatin1String(kPinDragFormat), bytes);
    EXPECT_TRUE(drop(mime));
    EXPECT_EQ(labels(), (QStringList{"DATA_B1", "MIX", "SPARE", "U1.5"}));
}

TEST_F(LabelViewTest, DroppedPinsFollowASelectedPinElseMakeLabelsOfTheirOwn)
{
    QTreeWidgetItem* spare = topLevel("SPARE");
    spare->child(0)->setSelected(true);
    // Each pin is inserted directly behind the selected one, so the second pushes the first one
    // down.
    EXPECT_TRUE(drop(projectDrag("A1", {"U1.5", "U1.4"})));
    EXPECT_EQ(children(spare), (QStringList{"U1.2", "U1.4", "U1.5"})); // after the selected pin: reversed
    // The label's own list of nets has to grow with the tree items, from one to three.
    EXPECT_EQ(dynamic_cast<Label*>(spare)->nets.size(), 3);

    tree->clearSelection();
    topLevel("DATA_B1")->child(0)->setSelected(true); // a net: the pin makes a label
    EXPECT_TRUE(drop(pinDrag("A1", 8, {"U1.3"})));
    EXPECT_EQ(labels().last(), QStringLiteral("U1.3"));
    // The selected net's label keeps its three entries, so nothing was inserted next to the net.
    EXPECT_EQ(children(topLevel("DATA_B1")).size(), 3);
}

TEST_F(LabelViewTest, NetsMovedWithinTheTree)
{
    // The label is added first, and the three nets that follow are placed in it. The fatal check
    // of the starting order protects the child indexes used below.
    tree->addNet(QStringLiteral("L"), QString(), 0, true, false, true, Qt::green);
    for (const char* name : {"N0", "N1", "N2"})
        tree->addNet(QLatin1String(name), QStringLiteral("B1"), 0, false, true, true, Qt::green);
    auto* l = dynamic_cast<Label*>(topLevel("L"));
    ASSERT_EQ(children(l), (QStringList{"N0", "N1", "N2"}));

    EXPECT_TRUE(tree->moveDroppedNet(l->child(1), l->child(0))); // onto the first: first
    EXPECT_EQ(children(l), (QStringList{"N1", "N0", "N2"}));
    // The direction of the move matters: a net moved up lands before its target, one moved down
    // lands after it. Here N1 goes from the front to behind N2.
    EXPECT_TRUE(tree->moveDroppedNet(l->child(0), l->child(2))); // the first onto the third: after it
    EXPECT_EQ(children(l), (QStringList{"N0", "N2", "N1"}));
    // The label's list of nets must follow the order of the tree, not the order in which the nets
    // were added.
    EXPECT_EQ(l->nets[0]->name(), QStringLiteral("N0"));
    // A drop onto itself or onto no item is refused and changes nothing.
    EXPECT_FALSE(tree->moveDroppedNet(l->child(0), l->child(0)));
    EXPECT_FALSE(tree->moveDroppedNet(l->child(0), nullptr));

    // Onto another label: its first net; both labels derive their nets again.
    auto* spare = dynamic_cast<Label*>(topLevel("SPARE"));
    // The label holds N0, N2, N1 at this point, so its third child is N1.
    EXPECT_TRUE(tree->moveDroppedNet(l->child(2), spare));
    EXPECT_EQ(children(spare), (QStringList{"N1", "U1.2"}));
    EXPECT_EQ(spare->nets.size(), 2);
    EXPECT_EQ(l->nets.size(), 2);
    // Onto a net of another label: just before it.
    EXPECT_TRUE(tree->moveDroppedNet(l->child(0), spare->child(1)));
    EXPECT_EQ(children(spare), (QStringList{"N1", "N0", "U1.2"}));

    // Into a label shown in the table: refused with a message.
    EXPECT_FALSE(tree->moveDroppedNet(l->child(0), topLevel("DATA_B1")->child(0)));
    // Exactly one prompt in the whole test shows that the refused moves further up were silent.
    ASSERT_EQ(prompter.prompts().size(), 1);
    EXPECT_EQ(prompter.prompts()[0].caption, QStringLiteral("Zudo"));
    EXPECT_EQ(prompter.prompts()[0].text, QStringLiteral("Label: \"DATA_B1\" used!"));
}

TEST_F(LabelViewTest, TheTreesMessages)
{
    tree->addNet(QStringLiteral("EMPTY"), QString(), 0, true, false, true, Qt::green);
    // A label without nets gives no drag data and leaves the first message.
    EXPECT_EQ(tree->dragData(topLevel("EMPTY")), nullptr);
    // slotDeleteNet works on the current item, here a net inside a label that is in use.
    tree->setCurrentItem(topLevel("MIX")->child(0));
    tree->slotDeleteNet();
    Label* mix = window->dataContainer()->findLabel(QStringLiteral("MIX"));
    tree->removeLabel(mix);
    // The new net would go into the current label. DATA_B1 is shown in the table, so it is refused
    // with the label's name in the message.
    tree->setCurrentItem(topLevel("DATA_B1"));
    tree->addNet(QStringLiteral("EXTRA"), QStringLiteral("B1"), 0, false, true, true, Qt::green);
    QStringList texts;
    for (const auto& prompt : prompter.prompts()) {
        EXPECT_EQ(prompt.caption, QStringLiteral("Zudo"));
        texts.append(prompt.text);
    }
    // The messages are compared in the order of the calls above, so a call that stayed silent or
    // asked twice would shift the list.
    EXPECT_EQ(texts, (QStringList{"Empty Label!", "Remove Label first before removing pin!", "Label: \"MIX\" used!",
                                  "Label: \"DATA_B1\" used!"}));
    // Both labels keep their nets, which shows that the refusals came before any change.
    EXPECT_EQ(mix->nets.size(), 2);
    EXPECT_EQ(children(topLevel("DATA_B1")).size(), 3);

    // A label that is not shown goes; a label's drag carries its number and net count.
    std::unique_ptr<QMimeData> mime(tree->dragData(topLevel("SPARE")));
    ASSERT_TRUE(mime);
    LabelDragData data;
    ASSERT_TRUE(readLabelDrag(mime->data(QLatin1String(kLabelDragFormat)), data));
    Label* spare = window->dataContainer()->findLabel(QStringLiteral("SPARE"));
    // The data read from the drag must lead back to the same label object in the window's
    // container.
    EXPECT_EQ(labelOfDrag(window->dataContainer(), data), spare);
    tree->removeLabel(spare);
    // The label has to disappear from the tree and from the container. Both checks look it up by
    // name and do not touch the old pointer after the removal.
    EXPECT_EQ(topLevel("SPARE"), nullptr);
    EXPECT_EQ(window->dataContainer()->findLabel(QStringLiteral("SPARE")), nullptr);
}

} // namespace
} // namespace zudo
