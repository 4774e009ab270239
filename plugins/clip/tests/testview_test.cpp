// A test view over the stored application of a project loaded by the host: the record's labels and
// vectors fill the store through the table's load path, and the table and the waves are saved as
// images for review.
#include "storetestsupport.h"

#include "notation.h"
#include "window/namewaveview.h"
#include "window/testview.h"
#include "window/vectorview.h"
#include "window/waveview.h"

#include <QHeaderView>
#include <QStackedWidget>

namespace zudo {
namespace {

class StoredApplicationTest : public StoreTest {
protected:
    // The record's label list as label and net items of the tree, every label in the store.
    void buildLabels(const AppActiveTest& r)
    {
        Label* label = nullptr;
        QTreeWidgetItem* after = nullptr;
        const auto finish = [&] {
            if (!label)
                return;
            const int type = label->direction;
            label->direction = DirectionUnknown;
            label->refreshNets();
            label->setDirection(type);
            store.appendLabel(label);
        };
        for (const QVLabelItem& item : r.labelItems()) {
            if (item.netName.isEmpty() && item.boardName.isEmpty()) {
                finish();
                label = new Label(&tree, tree.topLevelItemCount() ? tree.topLevelItem(tree.topLevelItemCount() - 1) : nullptr);
                label->setText(0, item.labelName);
                label->notation = item.notation;
                label->direction = item.type;
                label->waveColor = item.waveColor;
                after = nullptr;
                continue;
            }
            auto* net = after ? new AtNet(label, after) : new AtNet(label);
            net->setText(0, item.netName);
            net->setText(1, item.boardName);
            net->waveColor = item.waveColor;
            net->isPin = item.terminal;
            after = net;
        }
        finish();
    }
    // The window's load: columns for the used labels, one row per vector, every stored cell through
    // the table's load path; the labels with cells first, in the order of their first cell.
    void load(const AppActiveTest& r, TestView& view)
    {
        VectorView* table = view.vectorView();
        store.loading = true;
        for (int i = 0; i < r.usedLabelCount(); ++i)
            table->insertColumn(table->columnCount());
        for (int i = 0; i < r.vectorCount(); ++i)
            store.slotAddVector();
        QList<Label*> order;
        for (const QVVectorItem& cell : r.vectorItems()) {
            table->setLabelHeaders(cell.vectorNumber, cell.labelName, cell.row, cell.col);
            table->setCellValue(cell.labelName, cell.vectorData, cell.direction, cell.row, cell.col);
            if (Label* label = store.findLabel(cell.labelName); label && !order.contains(label))
                order.append(label);
        }
        for (Label* label : store.labels())
            if (!order.contains(label))
                order.append(label);
        for (int i = 0; i < order.size(); ++i)
            store.moveLabel(order[i], i);
        store.loading = false;
        table->refreshView();
        table->adjustColumnWidths();
    }

    DataContainer store{&owner};
};

TEST_F(StoredApplicationTest, AStoredApplicationFillsTheTableAndTheWaves)
{
    open(true, "zudo_window_project.xml");
    const AppActiveTest* r = record(QStringLiteral("A1"));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->vectorCount(), 20);

    TestView view;
    store.applicationId = QStringLiteral("A1");
    view.setDataContainer(&store);
    QObject::connect(&store, &DataContainer::dataChanged, &view, &TestView::slotUpdateView);
    buildLabels(*r);
    load(*r, view);
    store.setCurrentVector(5);
    view.slotUpdateView(5);

    VectorView* table = view.vectorView();
    ASSERT_EQ(table->rowCount(), 20);
    ASSERT_EQ(table->columnCount(), 2);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("DATA_B1"));
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("MIX"));
    EXPECT_EQ(table->verticalHeaderItem(0)->text(), QStringLiteral("0001"));
    EXPECT_EQ(table->verticalHeaderItem(19)->text(), QStringLiteral("0020"));
    EXPECT_EQ(table->cell(5, 0)->cellText(), QStringLiteral("101"));
    EXPECT_EQ(table->cell(3, 1)->cellText(), QStringLiteral("0x3"));
    EXPECT_EQ(table->cell(3, 1)->direction, 1); // stored as write
    EXPECT_EQ(table->cell(4, 1)->direction, 2); // a bidirectional label's cell reads by default
    EXPECT_EQ(table->cell(4, 0)->direction, 0);

    QStringList labels;
    for (const Label* label : store.labels())
        labels.append(label->name());
    EXPECT_EQ(labels, (QStringList{"DATA_B1", "MIX", "SPARE"}));
    const Label* mix = store.findLabel(QStringLiteral("MIX"));
    ASSERT_EQ(mix->nets.size(), 2);
    EXPECT_EQ(mix->nets[0]->board(), QStringLiteral("B1"));
    EXPECT_EQ(mix->nets[1]->board(), QStringLiteral("B2"));
    EXPECT_EQ(mix->nets[0]->value(1), '1');
    EXPECT_EQ(mix->nets[1]->value(1), '0');
    EXPECT_FALSE(store.findLabel(QStringLiteral("SPARE"))->inTable);

    WaveView* waves = view.waveView();
    ASSERT_EQ(waves->topLevelItemCount(), 2);
    EXPECT_EQ(waves->topLevelItem(1)->text(0), QStringLiteral("MIX"));
    EXPECT_EQ(waves->topLevelItem(1)->child(1)->text(1), QStringLiteral("B2"));
    EXPECT_EQ(view.nameView()->topLevelItemCount(), 2);

    // One mismatch and a breakpoint, then both pages as images.
    table->cell(7, 0)->mismatches.append(2);
    store.breakpoints = {2};
    view.resize(640, 420);
    const QString tableFile = root + QStringLiteral("/stored_table.png");
    const QString wavesFile = root + QStringLiteral("/stored_waves.png");
    ASSERT_TRUE(QVHost::saveWidgetPng(&view, tableFile));
    view.slotSwitch();
    waves->topLevelItem(0)->setExpanded(true);
    ASSERT_TRUE(QVHost::saveWidgetPng(&view, wavesFile));

    const QImage tableImage = QImage(tableFile).convertToFormat(QImage::Format_RGB32);
    const QImage wavesImage = QImage(wavesFile).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(tableImage.size(), view.size());
    ASSERT_EQ(wavesImage.size(), view.size());
    const auto has = [](const QImage& image, QRgb colour) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == colour)
                    return true;
        return false;
    };
    EXPECT_TRUE(has(tableImage, qRgb(255, 255, 0)));   // the mismatch mark
    EXPECT_TRUE(has(wavesImage, qRgb(255, 255, 120))); // the current vector band
    EXPECT_FALSE(has(tableImage, qRgb(255, 255, 120)));
    // The wave header: blue vector lines, the breakpoint in red.
    const QImage header = waves->header()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(has(header, qRgb(0, 0, 255)));
    EXPECT_TRUE(has(header, qRgb(255, 0, 0)));
    // The rows of the name tree and of the waves stay side by side.
    for (QTreeWidgetItemIterator it(waves); *it; ++it) {
        const QTreeWidgetItem* name = TestView::findItem(view.nameView(), (*it)->text(0), (*it)->text(1),
                                                         (*it)->parent() != nullptr);
        ASSERT_NE(name, nullptr);
        const QRect left = view.nameView()->visualItemRect(name);
        const QRect right = waves->visualItemRect(*it);
        EXPECT_EQ(left.top(), right.top()) << (*it)->text(0).toStdString();
        EXPECT_EQ(left.height(), right.height()) << (*it)->text(0).toStdString();
    }
    if (const QByteArray keep = qgetenv("QV_KEEP_IMAGES"); !keep.isEmpty()) {
        QFile::copy(tableFile, QString::fromLocal8Bit(keep) + QStringLiteral("/stored_table.png"));
        QFile::copy(wavesFile, QString::fromLocal8Bit(keep) + QStringLiteral("/stored_waves.png"));
    }
}

} // namespace
} // namespace zudo
