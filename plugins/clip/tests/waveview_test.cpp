// The waves over a store: the painted band, levels and bus values, the vector numbers of the
// header, the wheel zoom, label moves and board changes.
#include "storetestsupport.h"

#include "window/waveview.h"

#include <QPainter>
#include <QWheelEvent>

namespace zudo {
namespace {

// Pixel rows run from 0 to 15. The tests read a high level in row 0 and a low one in row 13, which
// is kRowHeight - 3.
constexpr int kRowHeight = 16;

class WaveViewTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        store.setVectorCount(3);
        view.setDataContainer(&store);
    }
    // Puts a label into the store first and then into the view. inTable is set by hand, as no
    // table takes part in these tests.
    Label* show(const QString& name, int nets)
    {
        Label* label = makeLabel(name, nets, store.vectorCount());
        store.appendLabel(label);
        label->inTable = true;
        view.addLabel(label);
        view.slotUpdateView(0);
        return label;
    }
    // Column 2 of row painted on black, as wide as all vectors.
    QImage paint(const QTreeWidgetItem* row, bool selected = false)
    {
        // With 3 vectors of 40 pixels the image is 3 * 40 + 2 = 122 pixels wide, which leaves two
        // columns behind the last vector.
        QImage image(store.vectorCount() * view.pixelsPerVector + 2, kRowHeight, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        view.paintWaves(&painter, image.rect(), row, selected);
        return image;
    }
    // Both ends of each range are included, so x from 0 to 40 counts 41 columns. The alpha bits
    // are forced on because pixel() returns an opaque value for an RGB32 image.
    static int count(const QImage& image, QRgb colour, int x0, int x1, int y0 = 0, int y1 = kRowHeight - 1)
    {
        int n = 0;
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                n += image.pixel(x, y) == (colour | 0xff000000u) ? 1 : 0;
        return n;
    }
    QStringList topLevelNames() const
    {
        QStringList names;
        for (int i = 0; i < view.topLevelItemCount(); ++i)
            names.append(view.topLevelItem(i)->text(0));
        return names;
    }

    // The store is declared before the view, so the view is destroyed first and does not outlive
    // the data it points to.
    DataContainer store{&owner};
    WaveView view;
};

const QRgb kBand = qRgb(255, 255, 120);
const QRgb kGreen = qRgb(0, 180, 0);

TEST_F(WaveViewTest, RowsOfALabelAndOfALabelWithoutNets)
{
    Label* a = show(QStringLiteral("A"), 2);
    Label* empty = show(QStringLiteral("E"), 0);
    EXPECT_TRUE(a->inWaves);
    ASSERT_EQ(view.topLevelItemCount(), 2);
    const QTreeWidgetItem* rowA = view.topLevelItem(0);
    ASSERT_EQ(rowA->childCount(), 2);
    EXPECT_EQ(rowA->child(1)->text(0), QStringLiteral("A1"));
    EXPECT_EQ(rowA->child(1)->text(1), QStringLiteral("B1"));
    EXPECT_TRUE(static_cast<const WaveViewItem*>(rowA->child(0))->isNetRow);
    const QTreeWidgetItem* rowE = view.topLevelItem(1);
    ASSERT_EQ(rowE->childCount(), 1);
    EXPECT_EQ(rowE->child(0)->text(0), QStringLiteral("E"));
    EXPECT_TRUE(rowE->child(0)->text(1).isEmpty());
    EXPECT_TRUE(empty->inWaves);

    // The one row of a label without nets: band and grid, no level.
    const QImage image = paint(rowE->child(0));
    EXPECT_GT(count(image, kBand, 0, 40), 0);
    // x = 40 is where vector 0 ends and vector 1 begins. The grid line there is drawn over the
    // band.
    EXPECT_GT(count(image, qRgb(128, 128, 128), 40, 40), 0);
    EXPECT_EQ(count(image, kGreen, 0, image.width() - 1), 0);
}

TEST_F(WaveViewTest, UpdateAddsShownLabelsNotYetInTheWavesWithoutMarkingThem)
{
    // The label goes into the store only. view.addLabel is left out on purpose, so that the update
    // has to find the label itself.
    Label* label = makeLabel(QStringLiteral("L"), 1, 3);
    store.appendLabel(label);
    label->inTable = true;
    QList<int> zoom;
    QObject::connect(&view, &WaveView::zoomFactor, [&](int pixels) { zoom.append(pixels); });
    view.slotUpdateView(3); // a counting reason only resizes
    EXPECT_EQ(view.topLevelItemCount(), 0);
    EXPECT_EQ(view.columnWidth(2), 3 * 40);
    EXPECT_EQ(zoom, QList<int>{40});
    view.slotUpdateView(1);
    EXPECT_EQ(view.topLevelItemCount(), 1);
    // The update adds the row but leaves the flag alone, whereas addLabel sets it, as the test
    // above shows for its labels.
    EXPECT_FALSE(label->inWaves);
}

TEST_F(WaveViewTest, CurrentVectorBandAndLevels)
{
    Label* label = show(QStringLiteral("N"), 1);
    AtNet* net = label->nets[0];
    net->setValue(0, '1');
    net->setValue(1, 'X');
    net->setValue(2, 'Z');
    const QTreeWidgetItem* row = view.topLevelItem(0)->child(0);

    // The band covers x = 0 to 40 inclusive over the full height; a row whose label the store does
    // not know shows only the band.
    WaveViewItem stray(&view, nullptr, QStringLiteral("gone"));
    const QImage band = paint(&stray);
    // 41 columns of 16 rows make 656 pixels, and every one of them must have the band's colour: no
    // grid line is drawn over it here.
    EXPECT_EQ(count(band, kBand, 0, 40), 41 * kRowHeight);
    EXPECT_EQ(count(band, kBand, 41, band.width() - 1), 0);

    const QImage image = paint(row);
    EXPECT_EQ(count(image, kBand, 41, image.width() - 1), 0);
    // '1' draws high, 'X' and 'Z' draw low.
    EXPECT_GT(count(image, kGreen, 5, 35, 0, 0), 0);
    // Vectors 1 and 2 cover x = 40 to 119. The range stops five pixels short at each end, so the
    // change of level at x = 40 is not counted as a high level.
    EXPECT_EQ(count(image, kGreen, 45, 115, 0, 0), 0);
    EXPECT_GT(count(image, kGreen, 45, 115, kRowHeight - 3, kRowHeight - 3), 0);

    store.setCurrentVector(2);
    // Vector 2 begins at 2 * 40 = 80. Column 79 is therefore the last one without the band, and
    // column 120 the last one with it.
    EXPECT_EQ(count(paint(row), kBand, 0, 79), 0);
    EXPECT_GT(count(paint(row), kBand, 80, 120), 0);
}

TEST_F(WaveViewTest, CollapsedBusPrintsItsValueWhereItFits)
{
    Label* label = show(QStringLiteral("BUS"), 3);
    for (int k = 0; k < 3; ++k)
        label->nets[k]->setValue(1, "101"[k]);
    QTreeWidgetItem* row = view.topLevelItem(0);
    // Counts white pixels in vector 1 only, the one that was given the value 101. It covers x = 40
    // to 79 at 40 pixels per vector and x = 4 to 7 at 4.
    const auto white = [&](int pixels, bool selected) {
        view.pixelsPerVector = pixels;
        view.slotUpdateView(0);
        const QImage image = paint(row, selected);
        return count(image, qRgb(255, 255, 255), pixels, 2 * pixels - 1);
    };
    EXPECT_GT(white(40, false), 0);  // white on a vector that is not the current one
    EXPECT_EQ(white(4, false), 0);   // no room for any text
    EXPECT_EQ(white(40, true), 0);   // black on a selected row of an unfocused view
    store.setCurrentVector(1);
    EXPECT_EQ(white(40, false), 0);  // black on the current vector
    // Opened, the label row draws only band and grid.
    row->setExpanded(true);
    view.pixelsPerVector = 40;
    // Opening the row moves the levels to the net rows below it, so no green may be left over the
    // full width of the three vectors.
    EXPECT_EQ(count(paint(row), kGreen, 0, 119), 0);
}

TEST_F(WaveViewTest, VectorNumberTextByWidth)
{
    const QFontMetrics m(view.font());
    const int padded = m.horizontalAdvance(QStringLiteral("0123"));
    const int plain = m.horizontalAdvance(QStringLiteral("123"));
    // The text is the vector index plus one, padded with zeros to four digits, so index 122 reads
    // 0123. It needs 8 pixels more than its own width: with 7 the padding goes first, and when the
    // plain number lacks room too, a dot takes its place.
    EXPECT_EQ(CustomStyleHeaderWaveView::vectorNumberText(122, padded + 8, m), QStringLiteral("0123"));
    EXPECT_EQ(CustomStyleHeaderWaveView::vectorNumberText(122, padded + 7, m), QStringLiteral("123"));
    EXPECT_EQ(CustomStyleHeaderWaveView::vectorNumberText(122, plain + 7, m), QStringLiteral("."));
    // Four digits are a minimum and not a limit: index 9999 gives the five digits of 10000.
    EXPECT_EQ(CustomStyleHeaderWaveView::vectorNumberText(9999, 400, m), QStringLiteral("10000"));
    // At 4 pixels even the dot is left out and the text is empty.
    EXPECT_EQ(CustomStyleHeaderWaveView::vectorNumberText(0, 4, m), QString());
}

TEST_F(WaveViewTest, WheelZoomWithControlStaysWithin0And320)
{
    // One notch with Control adds 12 pixels, with Control and Shift 1 pixel. A step that would
    // pass 320 is refused as a whole and not cut to the limit: 310 + 12 = 322 leaves 310, while
    // 310 + 1 = 311 is taken.
    struct Case {
        int from;
        Qt::KeyboardModifiers modifiers;
        int to;
        bool accepted;
    } cases[] = {
        {320, Qt::ControlModifier, 320, false},
        {310, Qt::ControlModifier, 310, false},
        {310, Qt::ControlModifier | Qt::ShiftModifier, 311, true},
        {40, Qt::ControlModifier, 52, true},
        {40, Qt::NoModifier, 40, false},
    };
    for (const Case& c : cases) {
        view.pixelsPerVector = c.from;
        QList<int> zoom;
        const auto link = QObject::connect(&view, &WaveView::zoomFactor, [&](int pixels) { zoom.append(pixels); });
        // An angle delta of 120 is one notch of a usual wheel, turned away from the user.
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, c.modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &wheel);
        EXPECT_EQ(view.pixelsPerVector, c.to) << c.from << " " << int(c.modifiers);
        // A step that is taken reports the new width exactly once, and a refused one reports
        // nothing.
        EXPECT_EQ(zoom, c.accepted ? QList<int>{c.to} : QList<int>{}) << c.from;
        // The lambda holds a reference to this round's list. Left connected, it would write to a
        // destroyed list when the next case zooms.
        QObject::disconnect(link);
    }
}

TEST_F(WaveViewTest, MovingLabelRows)
{
    for (const char* name : {"L1", "L2", "L3"})
        show(QLatin1String(name), 1);
    // The moved row takes the place of the target. Going down it lands behind the target, and
    // going up, as in the next move, in front of it.
    view.moveLabel(QStringLiteral("L1"), QStringLiteral("L3"));
    EXPECT_EQ(topLevelNames(), (QStringList{"L2", "L3", "L1"}));
    view.moveLabel(QStringLiteral("L1"), QStringLiteral("L2"));
    EXPECT_EQ(topLevelNames(), (QStringList{"L1", "L2", "L3"}));
    view.moveLabel(QStringLiteral("L2"), QStringLiteral("L2"));
    EXPECT_EQ(topLevelNames(), (QStringList{"L1", "L2", "L3"}));
    // A target that is not in the view leaves the order as it is, as does a move of a label onto
    // itself.
    view.moveLabel(QStringLiteral("L3"), QStringLiteral("nope"));
    EXPECT_EQ(topLevelNames(), (QStringList{"L1", "L2", "L3"}));
    EXPECT_EQ(view.topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(view.currentItem(), view.topLevelItem(1));
}

TEST_F(WaveViewTest, BoardRenameAndRemoval)
{
    // A view with neither a store nor rows must answer false and not fail.
    WaveView bare;
    EXPECT_FALSE(bare.renameBoard(QStringLiteral("B1"), QStringLiteral("B2")));
    EXPECT_FALSE(bare.removeBoard(QStringLiteral("B1")));

    Label* data = makeLabel(QStringLiteral("DATA_B1"), 1, 3);
    store.appendLabel(data);
    view.addLabel(data);
    Label* mixed = makeLabel(QStringLiteral("MIX"), 2, 3);
    // The board is changed before addLabel, so that the row is built with B3. MIX then spans two
    // boards, and a removal can take one of its nets and leave the other.
    mixed->nets[1]->setText(1, QStringLiteral("B3"));
    store.appendLabel(mixed);
    view.addLabel(mixed);

    EXPECT_TRUE(view.renameBoard(QStringLiteral("B1"), QStringLiteral("B2")));
    // The board's name is also part of the label's name, so the label row is renamed together with
    // its net rows.
    EXPECT_EQ(topLevelNames(), (QStringList{"DATA_B2", "MIX"}));
    EXPECT_EQ(view.topLevelItem(0)->child(0)->text(1), QStringLiteral("B2"));
    EXPECT_FALSE(view.renameBoard(QStringLiteral("B9"), QStringLiteral("B8")));

    // DATA_B2 loses its only net and goes as a whole, while MIX keeps its net on B3.
    EXPECT_TRUE(view.removeBoard(QStringLiteral("B2")));
    EXPECT_EQ(topLevelNames(), QStringList{"MIX"});
    ASSERT_EQ(view.topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(view.topLevelItem(0)->child(0)->text(1), QStringLiteral("B3"));
    // Removing the board takes the row away but does not clear the label's own mark.
    EXPECT_TRUE(data->inWaves);
    EXPECT_FALSE(view.removeBoard(QStringLiteral("B2")));
}

} // namespace
} // namespace zudo
