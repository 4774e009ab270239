/*
 * Builds a widget of two pages, a vector table on one and a wave tree with a name tree beside it
 * on the other, and keeps the two trees in step. The store, new labels and update reasons are
 * passed on to all three views. Scrolling is mirrored by value; expanding, collapsing and
 * selecting by finding the row with the same texts in the other tree. The mirroring runs both ways
 * and ends as soon as the other tree already has the wanted state.
 */
#include "window/testview.h"

#include "window/datacontainer.h"
#include "window/label.h"
#include "window/namewaveview.h"
#include "window/vectorview.h"
#include "window/waveview.h"
#include "window/smallwidgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>

TestView::TestView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("widgetStack"));
    layout->addWidget(m_stack);

    m_page1 = new QWidget(m_stack);
    m_page1->setObjectName(QStringLiteral("Page_1"));
    auto* box = new QHBoxLayout(m_page1);
    m_table = new VectorView(m_page1);
    box->addWidget(m_table);
    m_stack->insertWidget(0, m_page1);

    m_page2 = new QWidget(m_stack);
    m_page2->setObjectName(QStringLiteral("Page_2"));
    auto* grid = new QGridLayout(m_page2);
    m_splitter = new QSplitter(Qt::Horizontal, m_page2);
    m_splitter->setObjectName(QStringLiteral("splitter1"));
    m_splitter->setHandleWidth(3);
    m_names = new NameWaveView(m_splitter);
    m_names->setObjectName(QStringLiteral("nameView"));
    m_waves = new WaveView(m_splitter);
    m_waves->setObjectName(QStringLiteral("waveView"));
    m_splitter->setSizes({100, 600});
    grid->addWidget(m_splitter, 0, 0);
    m_stack->insertWidget(1, m_page2);
    // The page shown first has to agree with displayMode, which starts at 1.
    m_stack->setCurrentWidget(m_page1);

    // QWidget::setStyle does not take ownership, so each style is made a child of its view and is
    // deleted with it.
    auto* off = new CustomStyleRootDecorationOff;
    off->setParent(m_waves);
    m_waves->setStyle(off);
    auto* white = new CustomStyleRootDecoration;
    white->setParent(m_names);
    m_names->setStyle(white);
    // The tip object makes itself a child of the waves. As these are no VectorView, maybeTip gives
    // no text and a tip request only hides a tip still showing.
    new ViewTip(m_waves);

    m_table->setWaveView(m_waves);
    m_table->setNameWaveView(m_names);
    m_names->setVectorView(m_table);
    m_names->setWaveView(m_waves);

    // A scroll bar reports only a changed value, so the pair comes to rest. A bar with a shorter
    // range clamps: if one goes to 40 and the other moves to its maximum of 35, that 35 is sent
    // back and both stand at 35.
    connect(m_names->verticalScrollBar(), &QScrollBar::valueChanged, m_waves->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(m_waves->verticalScrollBar(), &QScrollBar::valueChanged, m_names->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(m_waves, &QTreeWidget::itemExpanded, this, &TestView::expandWaveViewItem);
    connect(m_waves, &QTreeWidget::itemCollapsed, this, &TestView::collapseWaveViewItem);
    connect(m_waves, &QTreeWidget::itemSelectionChanged, this, &TestView::selectionChangedWaveViewItem);
    connect(m_names, &QTreeWidget::itemExpanded, this, &TestView::expandNameWaveViewItem);
    connect(m_names, &QTreeWidget::itemCollapsed, this, &TestView::collapseNameWaveViewItem);
    connect(m_names, &QTreeWidget::itemSelectionChanged, this, &TestView::selectionChangedNameWaveViewItem);
}

void TestView::setDataContainer(DataContainer* store)
{
    m_table->setDataContainer(store);
    m_waves->setDataContainer(store);
    m_names->setDataContainer(store);
}

void TestView::addLabel(Label* label)
{
    if (!label)
        return;
    // The wave rows first: the column's change report then finds the label in the waves already.
    m_waves->addLabel(label);
    m_names->addLabel(label);
    m_table->addLabelColumn(label);
    // setAllDirections passes over labels without this flag, and slotDeleteLabel clears it.
    label->inTable = true;
}

int TestView::currentVector() const
{
    return m_table->currentRow();
}

void TestView::clearCompareMarks()
{
    m_table->clearCompareMarks();
}

void TestView::slotSwitch()
{
    // Holds the state before the switch, so true means going back to the table. Code that changes
    // the page in another way must set displayMode too.
    const bool wavesShown = m_stack->currentWidget() == m_page2;
    m_stack->setCurrentWidget(wavesShown ? m_page1 : m_page2);
    displayMode = wavesShown ? 1 : 2;
}

void TestView::slotUpdateView(int reason)
{
    m_table->slotUpdateView(reason);
    m_waves->slotUpdateView(reason);
    m_names->slotUpdateView(reason);
}

QTreeWidgetItem* TestView::findItem(const QTreeWidget* view, const QString& name, const QString& board, bool child)
{
    return waverows::findRow(view, name, board, child);
}

QTreeWidgetItem* TestView::match(const QTreeWidget* view, const QTreeWidgetItem* item)
{
    // Having a parent is what marks a net row. A null item gives null, which also covers an empty
    // selection.
    return item ? findItem(view, item->text(0), item->text(1), item->parent() != nullptr) : nullptr;
}

void TestView::expandWaveViewItem(QTreeWidgetItem* item)
{
    // If the other row opens, its own signal comes back through expandNameWaveViewItem, finds this
    // row open already and stops there.
    if (QTreeWidgetItem* other = match(m_names, item))
        other->setExpanded(true);
}

void TestView::collapseWaveViewItem(QTreeWidgetItem* item)
{
    if (QTreeWidgetItem* other = match(m_names, item))
        other->setExpanded(false);
}

void TestView::selectionChangedWaveViewItem()
{
    // Only the first selected row is mirrored. With nothing selected value(0) is null, so clearing
    // one tree's selection leaves the other's as it is.
    if (QTreeWidgetItem* other = match(m_names, m_waves->selectedItems().value(0)); other && !other->isSelected())
        m_names->setCurrentItem(other);
}

void TestView::expandNameWaveViewItem(QTreeWidgetItem* item)
{
    if (QTreeWidgetItem* other = match(m_waves, item))
        other->setExpanded(true);
}

void TestView::collapseNameWaveViewItem(QTreeWidgetItem* item)
{
    if (QTreeWidgetItem* other = match(m_waves, item))
        other->setExpanded(false);
}

void TestView::selectionChangedNameWaveViewItem()
{
    // The isSelected test breaks the circle: a click in the names selects the wave row, the waves
    // report it, and selectionChangedWaveViewItem then finds the name row selected and does
    // nothing.
    if (QTreeWidgetItem* other = match(m_waves, m_names->selectedItems().value(0)); other && !other->isSelected())
        m_waves->setCurrentItem(other);
}
