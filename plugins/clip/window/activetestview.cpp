/*
 * Drives the test window of one application: it fills the label tree, vector table and wave view
 * from the application's record and writes them back when the window closes. The views share one
 * data container with the labels and net values, and its change signal updates the test view. The
 * application id must be set before loading, as both loading and storing find the record by it.
 * The window also keeps a copy of the expected values for comparing and reloading, hands board
 * changes on to its views and builds the label tree's menu.
 */
#include "window/activetestview.h"

#include "appactivetest.h"
#include "appactivetestpi.h"
#include "window/configbuttonwidget.h"
#include "window/label.h"
#include "window/labelview.h"
#include "window/namewaveview.h"
#include "window/testview.h"
#include "window/vectorview.h"
#include "window/waveview.h"

#include <qvframework/qvihost.h>

#include <contentwidths.h>

#include <QCloseEvent>
#include <QCursor>
#include <QMenu>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSplitter>
#include <QTimer>

#include <algorithm>

// ---- form -----------------------------------------------------------------------------------------

ActiveTestForm::ActiveTestForm(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    // The widgets must exist before the size hint is read, because the hint comes from their
    // layout.
    setupUi(this);
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("ActiveTestForm"));
    setModal(modal);
    const QSize hint = minimumSizeHint();
    // The window opens at 602 by 480 pixels, or larger where the layout needs more.
    resize(std::max(hint.width(), 602), std::max(hint.height(), 480));
    languageChange();
}

void ActiveTestForm::languageChange()
{
    setWindowTitle(tr("Zudo"));
}

// ---- window ---------------------------------------------------------------------------------------

ActiveTestView::ActiveTestView(QWidget* parent, AppActiveTestPI* plugin, const char* name, bool modal)
    : ActiveTestForm(parent, name, modal), m_plugin(plugin), m_store(std::make_unique<DataContainer>(this))
{
    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(QStringLiteral("Zudo"), QStringLiteral("Main Dialog"), this);
    // Both views get the store before anything is loaded, since loading goes through them.
    m_testView->setDataContainer(m_store.get());
    m_labelView->setDataContainer(m_store.get());
    m_labelView->setTestWindow(this);
    // When the window is widened, the extra room goes to the second pane and the first keeps its
    // size.
    splitter1->setStretchFactor(0, 0);
    splitter1->setStretchFactor(1, 1);
    m_testView->setAcceptDrops(true);
    m_labelView->setAcceptDrops(true);
    m_labelView->setRootIsDecorated(true);
    m_runTimer = new QTimer(this);
    // The continuous run steps on this timer, one vector a tick.
    connect(m_runTimer, &QTimer::timeout, this, &ActiveTestView::slotStep);
    m_labelView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_labelView, &QWidget::customContextMenuRequested, this, &ActiveTestView::labelContextMenu);
    connect(m_store.get(), &DataContainer::dataChanged, m_testView, &TestView::slotUpdateView);
    connect(m_testView->waveView(), &WaveView::zoomFactor, configButtonWidget, &ConfigButtonWidget::slotSetZoomFactor);
    // The zoom controls belong to the waves. slotToggleDisplayMode shows them once the waves are
    // in front.
    configButtonWidget->zoomFactorComboBox->hide();
    configButtonWidget->zoomFactorTextLabel->hide();
    // There is nothing to compare with or reload until saveDataContainer has made a copy, and that
    // call enables both controls.
    configButtonWidget->compareCheckBox->setEnabled(false);
    configButtonWidget->reloadPushButton->setEnabled(false);
}

ActiveTestView::~ActiveTestView()
{
    // A window that goes without being closed leaves no run of its own open behind it.
    if (ownsRun()) {
        // The timer stops before the run is ended, so that no further tick can step a run that is
        // already closed.
        m_runTimer->stop();
        endRun();
    }
    // The views point into the store and the tree: they go first, the store last.
    delete m_testView;
    delete m_labelView;
    m_expected.reset();
}

// The store keeps its own copy of the id. Both are set here so that they stay equal.
void ActiveTestView::setApplicationId(const QString& id)
{
    m_applicationId = id;
    m_store->applicationId = id;
}

// The caller's held object keeps the reference to the record, so the returned pointer may be used
// only as long as that object lives. The result is null without a database, when the lookup fails
// and when the record is of another type.
AppActiveTest* ActiveTestView::record(QVHeld<QViApplication>& held) const
{
    QVService<QViDatabase> database;
    if (!database || database->application(m_applicationId, 1, held.out()) != 0 || !held)
        return nullptr;
    return dynamic_cast<AppActiveTest*>(held.get());
}

// Without a record the window stays empty under its plain title, and the result is true all the
// same.
bool ActiveTestView::initFromRecord()
{
    QVHeld<QViApplication> held;
    if (AppActiveTest* r = record(held)) {
        setWindowTitle(tr("Zudo - Application '%1'", "%1 = Application Name").arg(r->getApplicationId()));
        loadFromRecord(*r);
    }
    return true;
}

void ActiveTestView::loadFromRecord(AppActiveTest& r)
{
    // m_scratch gathers the labels in the order the store shall have at the end.
    m_scratch.clear();
    // The store is marked as loading for the whole fill. The mark is cleared before the one
    // refresh at the end.
    m_store->loading = true;
    m_testView->waveView()->pixelsPerVector = r.stepSize();
    configButtonWidget->compareCheckBox->setChecked(r.compare());
    configButtonWidget->autoRestartCheckBox->setChecked(r.autoRestart());
    configButtonWidget->labelViewShowHidePushButton->setChecked(r.showLabelView());

    // Members take their header's notation: the short form does not store it with them, and a
    // member's notation becomes its label's.
    int notation = 0;
    // The open states are noted here and applied after the loop, when the labels have their
    // members.
    QList<QPair<Label*, bool>> opened;
    for (const QVLabelItem& item : r.labelItems()) {
        // An item with neither a net nor a board name is a header. Its members follow it in the
        // list, as storeToRecord writes them, and they use the notation noted here until the next
        // header.
        if (item.netName.isEmpty() && item.boardName.isEmpty()) {
            notation = item.notation;
            m_labelView->addNet(item.labelName, QString(), item.notation, true, true, item.open, item.waveColor);
            if (auto* label = dynamic_cast<Label*>(m_labelView->currentItem()))
                opened.append({label, item.open});
        } else if (item.terminal) {
            // A pin is stored as part and number joined by a dot. The last dot divides them, so
            // "X1.A.7" gives "X1.A" and "7". Without a dot both halves are the whole name. The pin
            // id is passed on empty.
            const int dot = item.netName.lastIndexOf(QLatin1Char('.'));
            m_labelView->addPin(item.netName.left(dot), item.netName.mid(dot + 1), QString(), item.boardName, notation,
                                false, true, false, item.waveColor);
        } else {
            m_labelView->addNet(item.netName, item.boardName, notation, false, true, false, item.waveColor);
        }
    }
    for (const auto& [label, open] : opened) {
        label->setExpanded(open);
    }

    VectorView* table = m_testView->vectorView();
    // Columns and rows must exist before the cells are filled in below. Each slotAddVector call
    // adds one vector.
    if (r.vectorCount() != 0) {
        for (int i = 0; i < r.usedLabelCount(); ++i)
            table->insertColumn(table->columnCount());
        for (int i = 0; i < r.vectorCount(); ++i)
            slotAddVector();
    }
    // A cell carries its own row, column and label name, so the headers are set together with the
    // values. The first cell of each label also fixes that label's place in m_scratch.
    for (const QVVectorItem& cell : r.vectorItems()) {
        table->setLabelHeaders(cell.vectorNumber, cell.labelName, cell.row, cell.col);
        table->setCellValue(cell.labelName, cell.vectorData, cell.direction, cell.row, cell.col);
        if (Label* label = m_store->findLabel(cell.labelName); label && !m_scratch.contains(label))
            m_scratch.append(label);
    }
    // Labels without a cell follow behind the ones in the table, in their present order.
    for (Label* label : m_store->labels())
        if (!m_scratch.contains(label))
            m_scratch.append(label);
    // The order was gathered first because moving changes the very list that is walked above. A
    // store of A, B, C whose cells name C and then A becomes C, A, B.
    for (int i = 0; i < m_scratch.size(); ++i)
        m_store->moveLabel(m_scratch[i], i);
    m_store->loading = false;
    table->refreshView();
    table->adjustColumnWidths();
    qvFitColumnsToView(m_labelView);
}

// Writes the settings, then the labels in the order of the tree, then the cells in the order of
// the table. Without a record nothing is stored.
void ActiveTestView::storeToRecord()
{
    QVHeld<QViApplication> held;
    AppActiveTest* r = record(held);
    if (!r)
        return;
    r->setCompare(configButtonWidget->compareCheckBox->isChecked());
    r->setAutoRestart(configButtonWidget->autoRestartCheckBox->isChecked());
    r->setShowLabelView(configButtonWidget->labelViewShowHidePushButton->isChecked());
    r->setStepSize(m_testView->waveView()->pixelsPerVector);
    // The lists are rebuilt from nothing and not merged, so what has left the tree or the table
    // also leaves the record.
    r->clearLabelList();
    for (int i = 0; i < m_labelView->topLevelItemCount(); ++i) {
        auto* label = dynamic_cast<Label*>(m_labelView->topLevelItem(i));
        if (!label)
            continue;
        // Net and board name stay empty, which is how loadFromRecord tells a header from a member.
        QVLabelItem header;
        header.labelName = label->name();
        header.type = label->direction;
        header.notation = label->notation;
        header.open = label->isExpanded();
        header.waveColor = label->waveColor;
        r->appendLabelItem(header);
        for (int k = 0; k < label->childCount(); ++k) {
            auto* net = dynamic_cast<AtNet*>(label->child(k));
            if (!net)
                continue;
            QVLabelItem member;
            member.labelName = label->name();
            member.type = label->direction;
            member.notation = label->notation;
            member.netName = net->text(0);
            member.boardName = net->text(1);
            member.terminal = net->isPin;
            // A plain net without a part leaves the part and pin fields empty.
            if (net->isPin || !net->partName.isEmpty()) {
                member.partName = net->partName;
                member.pinNumber = net->pinNumber;
                member.pinId = net->pinId;
            }
            member.open = net->isExpanded();
            member.waveColor = net->waveColor;
            r->appendLabelItem(member);
        }
    }
    r->clearVectorList();
    const VectorView* table = m_testView->vectorView();
    // loadFromRecord needs both counts to make the rows and columns before it sets a cell.
    r->setVectorCount(table->rowCount());
    r->setUsedLabelCount(table->columnCount());
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            const QTableWidgetItem* columnHeader = table->horizontalHeaderItem(column);
            // A column whose header is missing or names no label in the store ends the row: the
            // columns to its right are not stored either.
            Label* label = columnHeader ? m_store->findLabel(columnHeader->text()) : nullptr;
            if (!label)
                break;
            QVVectorItem cell;
            const QTableWidgetItem* rowHeader = table->verticalHeaderItem(row);
            cell.vectorNumber = rowHeader ? rowHeader->text() : QString();
            cell.labelName = columnHeader->text();
            cell.type = label->direction;
            // The data comes from the nets and not from the cell's text, so the notation has no
            // effect on it. Nets with 1, 0 and 1 give "101", the first net on the left.
            for (const AtNet* net : label->nets)
                cell.vectorData.append(QLatin1Char(net->value(row)));
            // A position without an item is stored with direction 0.
            const VectorViewItem* item = table->cell(row, column);
            cell.direction = item ? item->direction : 0;
            cell.row = row;
            cell.col = column;
            r->appendVectorItem(cell);
        }
    }
}

void ActiveTestView::stopAndClose()
{
    if (ownsRun()) {
        logMessage(QStringLiteral("<font color='red'><b>") + tr("Zudo Error: Running process, Stopped!") +
                   QStringLiteral("</b></font><font color='black'></font>"));
        slotStop();
    }
    // The record is written after the run has stopped, so that no step changes values while they
    // are being stored.
    storeToRecord();
    // Set before done(), so that a close event does not store and sign off a second time.
    m_closing = true;
    // The plug-in drops its pointer before the window is closed and deleted.
    if (m_plugin)
        m_plugin->forgetView(this);
    setAttribute(Qt::WA_DeleteOnClose);
    done(0);
}

void ActiveTestView::closeEvent(QCloseEvent* event)
{
    // The steps inside run once per window. After stopAndClose they are already done and the event
    // is only accepted.
    if (!m_closing) {
        // Only the window that opened the run stops it; another window's run goes on.
        if (ownsRun()) {
            logMessage(QStringLiteral("<font color='red'><b>") + tr("ZuzaZira Error: Running process, Stopped!") +
                       QStringLiteral("</b></font><font color='black'></font>"));
            slotStop();
        }
        storeToRecord();
        m_closing = true;
        if (m_plugin)
            m_plugin->forgetView(this);
    }
    event->accept();
}

// ---- board changes --------------------------------------------------------------------------------

void ActiveTestView::applyBoardRenames(const QStringList& from, const QStringList& to)
{
    // The lists are matched by position, and the shorter one sets the end. An empty new name is a
    // removal, which removeBoards handles.
    for (int i = 0; i < from.size() && i < to.size(); ++i) {
        if (to[i].isEmpty() || to[i] == from[i])
            continue;
        // The views read the old name in the store's labels: the table, the waves and the name tree
        // rename first, the label items last.
        m_testView->vectorView()->renameBoard(from[i], to[i]);
        m_testView->waveView()->renameBoard(from[i], to[i]);
        m_testView->nameView()->renameBoard(from[i], to[i]);
        m_labelView->renameBoard(from[i], to[i]);
    }
}

void ActiveTestView::renameBoards(QViDatabase* database, const QStringList& oldNames, const QStringList& newNames)
{
    // Names that change places need a name in between. Renaming B1 to B2 and then B2 to B1
    // directly would leave both boards as B1. With steps T1 and T2, the first pass gives T1 and T2
    // and the second gives B2 and B1. Without a database or steps the names are changed directly.
    QStringList steps;
    if (database)
        database->boardRenameSteps(oldNames, newNames, steps);
    if (steps.isEmpty()) {
        applyBoardRenames(oldNames, newNames);
        return;
    }
    applyBoardRenames(oldNames, steps);
    applyBoardRenames(steps, newNames);
}

void ActiveTestView::removeBoards(QViDatabase*, const QStringList& oldNames, const QStringList& newNames)
{
    for (int i = 0; i < oldNames.size() && i < newNames.size(); ++i) {
        // Only pairs with an empty new name are removals. The label tree comes last, as it does
        // when a board is renamed.
        if (!newNames[i].isEmpty())
            continue;
        m_testView->vectorView()->removeBoard(oldNames[i]);
        m_testView->waveView()->removeBoard(oldNames[i]);
        m_testView->nameView()->removeBoard(oldNames[i]);
        m_labelView->removeBoard(oldNames[i]);
    }
}

// ---- expected data --------------------------------------------------------------------------------

void ActiveTestView::markStale(bool valid)
{
    // The argument is the new state: true only records it, false also blocks the reload button and
    // switches comparing off. The copy itself is kept, and reloadExpectedData can still read it.
    m_expectedValid = valid;
    if (!valid) {
        configButtonWidget->reloadPushButton->setEnabled(false);
        configButtonWidget->compareCheckBox->setChecked(false);
    }
}

// Switching off wipes the marks of earlier comparisons. Switching on marks nothing by itself.
void ActiveTestView::compareToggled(bool on)
{
    if (!on)
        m_testView->clearCompareMarks();
}

void ActiveTestView::saveDataContainer()
{
    m_expected.reset();
    m_expectedValid = true;
    m_testView->clearCompareMarks();
    m_expected = std::make_unique<CopyDataContainer>();
    // Only labels shown in the table are copied, so a later reload leaves the others alone.
    for (const Label* label : m_store->labels()) {
        if (!label->inTable)
            continue;
        // Only the vectors there are: a label shown after vectors existed holds more values, and a
        // reload after vectors were added must leave the new ones as they are.
        auto copy = std::make_unique<CLabel>(label->name(), label);
        // With 20 vectors each copied net keeps at most the values 0 to 19.
        for (const auto& net : copy->nets)
            net->values.truncate(m_store->vectorCount());
        m_expected->append(std::move(copy));
    }
    configButtonWidget->reloadPushButton->setEnabled(true);
    configButtonWidget->compareCheckBox->setEnabled(true);
}

void ActiveTestView::reloadExpectedData()
{
    if (!m_expected)
        return;
    m_testView->clearCompareMarks();
    {
        // The lock covers the whole restore. The block ends before the signal is sent, so that the
        // slots it calls do not run under this lock.
        QMutexLocker lock(&m_store->valueLock());
        for (const auto& copy : m_expected->labels()) {
            Label* label = m_store->findLabel(copy->name);
            if (!label)
                continue;
            for (const auto& net : copy->nets) {
                // Nets are found by name and board together. One that was renamed or removed since
                // saving is passed over.
                AtNet* target = label->findNet(net->name, net->board);
                if (!target)
                    continue;
                // With 21 vectors now and 20 saved, the rows 0 to 19 are written and row 20 keeps
                // its value.
                const int count = std::min<int>(m_store->vectorCount(), static_cast<int>(net->values.size()));
                for (int i = 0; i < count; ++i)
                    target->setValue(i, net->value(i));
            }
        }
    }
    // One signal for the whole restore, sent when all values are in place.
    emit m_store->dataChanged(4);
}

// ---- owner ----------------------------------------------------------------------------------------

void ActiveTestView::logMessage(const QString& html)
{
    // A window can be made without a plug-in. Its messages are then dropped.
    if (m_plugin)
        m_plugin->message(html);
}

void ActiveTestView::enableRunActions(bool on)
{
    if (m_plugin)
        m_plugin->enableRunActions(on);
}

void ActiveTestView::stopRunTimer()
{
    m_runTimer->stop();
}

QList<int> ActiveTestView::selectedRows() const
{
    return m_testView->vectorView()->selectedRows;
}

// Takes the lock and gives it back at once. On return the step that was running has ended, but
// nothing keeps the next one from starting.
void ActiveTestView::waitForStep()
{
    // A step holds the lock while it runs.
    QMutexLocker lock(&m_windowLock);
}

// ---- labels ---------------------------------------------------------------------------------------

QString ActiveTestView::newLabelName() const
{
    // The prefix is translated, so labels named in another language do not count.
    const QString prefix = tr("New Label ");
    int largest = 0;
    static const QRegularExpression digits(QStringLiteral("^\\s*(\\d+)\\s*$"));
    for (int i = 0; i < m_labelView->topLevelItemCount(); ++i) {
        const QString text = m_labelView->topLevelItem(i)->text(0);
        if (!text.startsWith(prefix))
            continue;
        QString rest = text;
        rest.remove(prefix);
        // Blanks around the digits are allowed, any other character rules the name out. A number
        // too large for an int reads as 0 and so does not count either.
        const QRegularExpressionMatch match = digits.match(rest);
        if (match.hasMatch())
            largest = std::max(largest, match.captured(1).toInt());
    }
    // One more than the largest number found, so gaps stay free: after 1 and 7 comes 8. With no
    // match it is 1.
    return prefix + QString::number(largest + 1);
}

void ActiveTestView::showLabel(Label* label)
{
    m_testView->addLabel(label);
}

void ActiveTestView::slotCreateNewLabel()
{
    m_labelView->addNet(newLabelName(), QString(), 0, true, false, true, QColor(0, 180, 0));
}

void ActiveTestView::slotDeleteLabel()
{
    // The cast gives null when a net or nothing is current, and the call then does nothing.
    if (auto* label = dynamic_cast<Label*>(m_labelView->currentItem()))
        m_labelView->removeLabel(label);
}

void ActiveTestView::slotSelectLabel()
{
    auto* label = dynamic_cast<Label*>(m_labelView->currentItem());
    // A label that is already shown is not added twice, and one without nets is not shown at all.
    if (label && !label->inTable && !label->nets.isEmpty())
        showLabel(label);
}

void ActiveTestView::slotSelectAllLabel()
{
    // The count is taken once and bounds the loop, so it ends even if a label should stay free.
    // When no free label is left, the remaining rounds do nothing.
    const qsizetype count = m_store->labels().size();
    for (qsizetype i = 0; i < count; ++i)
        if (Label* label = m_labelView->firstFreeLabel())
            showLabel(label);
}

void ActiveTestView::slotAddVector()
{
    m_store->addVectors(1);
    m_testView->vectorView()->adjustColumnWidths();
}

void ActiveTestView::slotDeleteVector()
{
    const int row = m_testView->currentVector();
    if (row >= 0)
        m_store->deleteVector(row);
    // Only the breakpoint of the deleted vector goes. With breakpoints at 3 and 5, deleting 3
    // leaves 5. A negative row matches none.
    m_store->breakpoints.removeAll(row);
}

void ActiveTestView::slotToggleDisplayMode()
{
    m_testView->slotSwitch();
    // The mode is read after the switch. The value 2 means that the waves are in front.
    const bool waves = m_testView->displayMode == 2;
    configButtonWidget->zoomFactorComboBox->setVisible(waves);
    configButtonWidget->zoomFactorTextLabel->setVisible(waves);
}

void ActiveTestView::slotExpandOrCollapseTree(bool open)
{
    for (int i = 0; i < m_labelView->topLevelItemCount(); ++i)
        m_labelView->topLevelItem(i)->setExpanded(open);
}

void ActiveTestView::slotCopyVector()
{
    m_testView->vectorView()->slotCopyVector();
}

void ActiveTestView::slotCutVector()
{
    m_testView->vectorView()->slotCutVector();
}

void ActiveTestView::slotPasteVector()
{
    m_testView->vectorView()->slotPasteVector();
}

// The caller must delete the menu, although the window is its parent. Delete for a label and
// Select act on the tree's current item and not on the item passed in. The order of the branches
// matters: items without children come first, so a label without nets gets the entries of a net.
QMenu* ActiveTestView::buildLabelMenu(QTreeWidgetItem* item)
{
    auto* menu = new QMenu(this);
    const bool labelsExist = !m_store->labels().isEmpty();
    const auto icon = [](const char* file) { return QIcon(cachedImage(QLatin1String(file), QLatin1String(file))); };
    auto* label = dynamic_cast<Label*>(item);
    if (item && item->childCount() == 0 && labelsExist) {
        // Cut and paste of a net are bound to nothing: shown, but disabled.
        menu->addAction(tr("&Cut"))->setEnabled(false);
        menu->addAction(tr("&Paste"))->setEnabled(false);
        // A label without nets is removed as a label, anything else here as a net.
        if (label)
            menu->addAction(icon("ATdelete.png"), tr("&Delete"), this, &ActiveTestView::slotDeleteLabel);
        else
            menu->addAction(icon("ATdelete.png"), tr("&Delete"), m_labelView, &LabelView::slotDeleteNet);
        menu->addSeparator();
        menu->addAction(icon("ATone.png"), tr("&Set to \"1\""), m_labelView, &LabelView::slotSetToOneNet);
        menu->addAction(icon("ATzero.png"), tr("&Set to \"0\""), m_labelView, &LabelView::slotSetToZeroNet);
        menu->addAction(tr("&Set alternately"), m_labelView, &LabelView::slotSetAlternately);
    } else if (label && labelsExist && label->inTable) {
        // Walking and counter patterns need at least two nets to differ from a plain 1 or 0.
        if (label->nets.size() < 2) {
            menu->addAction(icon("ATone.png"), tr("&Set to \"1\""), m_labelView, &LabelView::slotSetAllNetsToOne);
            menu->addAction(icon("ATzero.png"), tr("&Set to \"0\""), m_labelView, &LabelView::slotSetAllNetsToZero);
        } else {
            menu->addAction(icon("ATwalkingOne.png"), tr("&Set walking \"1\""), m_labelView,
                            &LabelView::slotSetLabelWalkingOne);
            menu->addAction(icon("ATwalkingZero.png"), tr("&Set walking \"0\""), m_labelView,
                            &LabelView::slotSetLabelWalkingZero);
            menu->addAction(tr("&Set counter pattern"), m_labelView, &LabelView::slotSetLabelCp);
            menu->addAction(icon("ATone.png"), tr("&Set All to \"1\""), m_labelView, &LabelView::slotSetAllNetsToOne);
            menu->addAction(icon("ATzero.png"), tr("&Set All to \"0\""), m_labelView,
                            &LabelView::slotSetAllNetsToZero);
        }
        menu->addSeparator();
        menu->addAction(icon("ATdelete.png"), tr("&Delete"), this, &ActiveTestView::slotDeleteLabel);
    } else if (label && labelsExist) {
        // A label that is not in the table can only be shown or deleted, since the entries that
        // set values are kept for shown labels.
        menu->addAction(tr("&Select"), this, &ActiveTestView::slotSelectLabel);
        menu->addSeparator();
        menu->addAction(icon("ATdelete.png"), tr("&Delete"), this, &ActiveTestView::slotDeleteLabel);
    } else {
        // Reached when there is no item under the pointer. Selecting all is offered only if there
        // are labels.
        menu->addAction(tr("&New"), this, &ActiveTestView::slotCreateNewLabel);
        if (labelsExist) {
            menu->addSeparator();
            menu->addAction(tr("Select &All"), this, &ActiveTestView::slotSelectAllLabel);
        }
    }
    return menu;
}

void ActiveTestView::labelContextMenu(const QPoint& position)
{
    // A running step is allowed to finish before the menu opens.
    waitForStep();
    QMenu* menu = buildLabelMenu(m_labelView->itemAt(position));
    // exec() returns when the menu has closed and the chosen entry has run, so the menu can be
    // deleted right after it.
    menu->exec(QCursor::pos());
    delete menu;
}
