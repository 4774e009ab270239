/*
 * Lets the user pick logic devices and their tests, and carries that choice between the owner's
 * current record and the widgets. Opening a run sets the record, showSelectedDevices builds the
 * tree and replays the stored choice as clicks, and applyPage writes the choice back. The tests
 * live in the tree rows; the table shows those of one row and sends ticks back to it.
 * m_checkedItems holds plain pointers to tree rows, so it must be emptied before the tree is
 * cleared. m_filling is set while code changes the table, so that only user edits are taken as
 * ticks.
 */
#include "qvapplogictestelementswizard.h"

#include <qvpagesupport.h>

#include <istorn/qvrecords.h>
#include <qvprompter/prompter.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

namespace {

QString translate(const char* text)
{
    return QCoreApplication::translate("QVAppLogicTestElementsWizard", text);
}

// Passed as a function pointer to the shared record helpers, which are thereby told what record
// type to create for this page.
QVMemoryBase* createLogicTest(const QString& applicationId, const QViApplication* templ)
{
    return new QVLogicTest(applicationId, templ);
}

// Gives null when the application is not a logic test record, because the cast is checked at run
// time.
QVMemoryBase* castLogicTest(QViApplication* application)
{
    return dynamic_cast<QVLogicTest*>(application);
}

QString caption()
{
    return translate("Logic Test");
}

} // namespace

// ---- the form ---------------------------------------------------------------------------------

QVAppLogicTestElementsTab::QVAppLogicTestElementsTab(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setObjectName(QString::fromLatin1(name && *name ? name : "QVAppLogicTestElementsTab"));
    setupUi(this);
    buttonGroup1Layout->setAlignment(Qt::AlignTop);
    groupBox1Layout->setAlignment(Qt::AlignTop);
    partsListView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    resize(QSize(576, 250).expandedTo(minimumSizeHint()));
    languageChange();
}

void QVAppLogicTestElementsTab::languageChange()
{
    retranslateUi(this);
}

// ---- the page ---------------------------------------------------------------------------------

QVAppLogicTestElementsWizard::QVAppLogicTestElementsWizard(QVWizardPageOwner* owner, QWidget* parent)
    : QVAppLogicTestElementsTab(parent), m_owner(owner)
{
    // The owner holds both records, so a new page resets them and does not start on the record of
    // an earlier run. A null owner is accepted here and in current().
    if (m_owner) {
        m_owner->setWizardCurrentRecord(nullptr);
        m_owner->setWizardSavedRecord(nullptr);
    }
    // The device tree takes the target pages' one rule: as wide as its columns ask, within bounds,
    // long names elided there and whole as their tips.
    keepTreeColumnsWhole(partsListView);
    qvUseRadioIndicators(partsListView);
    buttonGroup1->hide();
    modeselectBox->horizontalHeader()->hide();
    modeselectBox->verticalHeader()->hide();
    modeselectBox->setEnabled(false);
    modeselectBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(partsListView, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { itemClicked(item); });
    qvOnSpacePressed(partsListView, [this](QTreeWidgetItem* item) { itemClicked(item); });
    // clicked comes from user action and not from setChecked, so setting a radio button from code
    // does not switch the mode or rebuild the tree.
    connect(singleLogicRadio, &QAbstractButton::clicked, this, &QVAppLogicTestElementsWizard::progmodeChanged);
    connect(bankingRadio, &QAbstractButton::clicked, this, &QVAppLogicTestElementsWizard::progmodeChanged);
    // Only the user's tick reaches partmodeChanged: the page's own fills run with m_filling set.
    connect(modeselectBox, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!m_filling)
            partmodeChanged(item->row(), item->column());
    });
    connect(modeselectBox, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QTableWidgetItem* item = modeselectBox->itemAt(pos);
        contextMenu(item ? item->row() : -1, item ? item->column() : -1, modeselectBox->viewport()->mapToGlobal(pos));
    });
    qvRegisterPageHelp(m_owner, QStringLiteral("Generation Dialog"), this);
}

QVAppLogicTestElementsWizard::~QVAppLogicTestElementsWizard()
{
    // The child widgets are destroyed later, by the QWidget destructor. Cutting the connections
    // here keeps a signal sent during that teardown from running a handler of a page whose own
    // members are already gone.
    partsListView->disconnect(this);
    modeselectBox->disconnect(this);
}

QVMemoryBase* QVAppLogicTestElementsWizard::current() const
{
    return m_owner ? m_owner->wizardCurrentRecord() : nullptr;
}

// ---- the tree ---------------------------------------------------------------------------------

QTreeWidgetItem* QVAppLogicTestElementsWizard::boardItem(const QString& board) const
{
    return qvChildWithText(m_root, board);
}

// Devices do not hang directly under their board: the board's first child is the "Logic Devices"
// group, and the device is looked up among that group's children.
QVLogicCheckListItem* QVAppLogicTestElementsWizard::deviceItem(const QString& board, const QString& device) const
{
    QTreeWidgetItem* b = boardItem(board);
    QTreeWidgetItem* group = b && b->childCount() > 0 ? b->child(0) : nullptr;
    return QVLogicCheckListItem::cast(qvChildWithText(group, device));
}

// When the sub-part has no row, the answer is the device row and not null. A caller that needs the
// sub-part itself has to compare the row's text, as showSelectedDevices does.
QVLogicCheckListItem* QVAppLogicTestElementsWizard::targetItem(const QString& board, const QString& device,
                                                               const QString& subpart) const
{
    QVLogicCheckListItem* row = deviceItem(board, device);
    if (row && !subpart.isEmpty())
        if (QVLogicCheckListItem* sub = QVLogicCheckListItem::cast(qvChildWithText(row, subpart)))
            return sub;
    return row;
}

// The names are read from the row's ancestors, so this depends on the tree's shape. A sub-part's
// parents are device, group and board, hence three steps up to the board; a device needs two. Any
// other level, or a broken chain, gives a default element.
QVMemoryElement QVAppLogicTestElementsWizard::elementOf(QVLogicCheckListItem* item) const
{
    if (item->level() == 2 && item->parent() && item->parent()->parent() && item->parent()->parent()->parent())
        return QVMemoryElement(item->parent()->parent()->parent()->text(0), item->parent()->text(0), item->text(0));
    if (item->level() == 1 && item->parent() && item->parent()->parent())
        return QVMemoryElement(item->parent()->parent()->text(0), item->text(0));
    return QVMemoryElement();
}

void QVAppLogicTestElementsWizard::buildTree(const QVMemoryElementList* chosen)
{
    // Clearing the tree deletes its rows, so the pointers to them are dropped first.
    m_checkedItems.clear();
    m_filling = true;
    modeselectBox->setRowCount(0);
    m_filling = false;
    partsListView->clear();
    m_root = nullptr;
    QVMemoryBase* record = current();
    if (!record)
        return;

    m_root = new QTreeWidgetItem(partsListView, QStringList(translate("Boards")));
    m_root->setExpanded(true);
    QVMemoryElementList potential;
    record->getPotentialMemoryElementList(potential, false);
    if (potential.isEmpty())
        m_root->setText(0, translate("None"));

    // The kind of row is fixed when the row is made, which is why a change of mode needs a full
    // rebuild.
    const auto choice = m_mode == 1 ? QVMemoryCheckListItem::CheckBox : QVMemoryCheckListItem::RadioButton;
    QStringList seenBoards;
    for (int i = 0; i < potential.size(); ++i) {
        const QVMemoryElement& element = potential.at(i);
        const QString board = element.getBoard();
        if (!seenBoards.contains(board)) {
            seenBoards.append(board);
            auto* b = new QVLogicCheckListItem(m_root, board, QVMemoryCheckListItem::Controller);
            b->kind = 0;
            b->setIcon(0, qvPageIcon("BoardInstance.png"));
            b->setExpanded(true);
            // Looks only at the element that introduces the board. Without a stored choice the
            // first board is switched on; boards of other chosen targets are switched on later by
            // itemClicked.
            if (chosen ? chosen->contains(element) : i == 0)
                b->setOn(true);
            auto* group = new QTreeWidgetItem(b, QStringList(translate("Logic Devices")));
            group->setIcon(0, qvPageIcon("component.png"));
            group->setExpanded(true);
        }
        QTreeWidgetItem* b = boardItem(board);
        QTreeWidgetItem* group = b && b->childCount() > 0 ? b->child(0) : nullptr;
        if (!group)
            continue;
        // Sets the level that elementOf, itemClicked and partmodeChanged rely on, so each device,
        // container and sub-part row must pass through here.
        auto describe = [&element](QVLogicCheckListItem* row, int level) {
            row->kind = level;
            row->typeText = element.getType();
            row->secondText = element.getSecondText();
            row->setText(1, element.getType());
        };
        // An element without a sub-part is itself a selectable device row. Otherwise the device
        // becomes a container, made once and shared: the elements U1, U2/A and U2/B give a
        // selectable U1 and one container U2 with the rows A and B.
        if (element.getSubdevice().isEmpty()) {
            describe(new QVLogicCheckListItem(group, element.getDevice(), choice), 1);
            continue;
        }
        QVLogicCheckListItem* container = QVLogicCheckListItem::cast(qvChildWithText(group, element.getDevice()));
        if (!container) {
            container = new QVLogicCheckListItem(group, element.getDevice(), QVMemoryCheckListItem::Controller);
            container->setIcon(0, qvPageIcon("subpartcontainer.png"));
            container->setExpanded(true);
            describe(container, 1);
        }
        describe(new QVLogicCheckListItem(container, element.getSubdevice(), choice), 2);
    }
    keepTreeColumnsWhole(partsListView);
}

void QVAppLogicTestElementsWizard::showSelectedDevices()
{
    QVMemoryBase* record = current();
    const QVMemoryElementList chosen = record ? record->memoryElementList : QVMemoryElementList();
    buildTree(&chosen);
    if (!record)
        return;

    for (const QVMemoryElement& element : chosen) {
        QVLogicCheckListItem* device = deviceItem(element.getBoard(), element.getDevice());
        if (!device)
            continue;
        if (element.getSubdevice().isEmpty()) {
            // The row is switched on before the click is replayed, because in Banking mode
            // itemClicked treats a row that is off as deselected.
            device->setOn(true);
            itemClicked(device);
            partsListView->scrollToItem(device);
            continue;
        }
        // A sub-part that is no longer offered leaves its device as it is.
        QVLogicCheckListItem* sub = QVLogicCheckListItem::cast(qvChildWithText(device, element.getSubdevice()));
        if (!sub)
            continue;
        device->setOn(true);
        itemClicked(device);
        sub->setOn(true);
        itemClicked(sub);
        partsListView->scrollToItem(sub);
    }
    // Show each chosen target that is still offered once more, so that the last one's tests are in
    // the table.
    QVMemoryElementList potential;
    record->getPotentialMemoryElementList(potential, false);
    for (const QVMemoryElement& element : chosen) {
        QVLogicCheckListItem* device = deviceItem(element.getBoard(), element.getDevice());
        if (!device || !potential.contains(element))
            continue;
        itemClicked(device);
        if (!element.getSubdevice().isEmpty())
            if (QVLogicCheckListItem* sub = QVLogicCheckListItem::cast(qvChildWithText(device, element.getSubdevice())))
                itemClicked(sub);
    }

    QStringList missing;
    for (const QVMemoryElement& element : chosen) {
        if (element.getBoard().isEmpty() || element.getDevice().isEmpty())
            continue;
        QVLogicCheckListItem* item = targetItem(element.getBoard(), element.getDevice(), element.getSubdevice());
        if (item && !element.getSubdevice().isEmpty() && item->text(0) != element.getSubdevice())
            item = deviceItem(element.getBoard(), element.getDevice()); // the sub-part is gone: the device decides
        if (item && item->isOn())
            continue;
        missing.append(qvMissingTargetLine(element));
    }
    if (!missing.isEmpty())
        QVPrompter::warning(this, caption(),
                            translate("Previous target selection(s) are no longer available:\n\n%1\n\nPlease make a new selection.")
                                .arg(missing.join(QLatin1Char('\n'))));
}

// Does by hand what a radio group would do, since the rows sit under different parents. A clicked
// device is set on and its sub-parts off; a clicked sub-part is set on while every device row, its
// own container included, is set off.
void QVAppLogicTestElementsWizard::switchExclusive(QVLogicCheckListItem* clicked)
{
    if (!m_root)
        return;
    for (int b = 0; b < m_root->childCount(); ++b) {
        QTreeWidgetItem* group = m_root->child(b)->childCount() > 0 ? m_root->child(b)->child(0) : nullptr;
        if (!group)
            continue;
        for (int d = 0; d < group->childCount(); ++d) {
            QVLogicCheckListItem* device = QVLogicCheckListItem::cast(group->child(d));
            if (!device)
                continue;
            device->setOn(device == clicked);
            for (int s = 0; s < device->childCount(); ++s)
                if (QVLogicCheckListItem* sub = QVLogicCheckListItem::cast(device->child(s)))
                    sub->setOn(device != clicked && sub == clicked);
        }
    }
}

void QVAppLogicTestElementsWizard::itemClicked(QTreeWidgetItem* treeItem)
{
    // The table is emptied before any early return, so a click on a row without tests to show
    // never leaves another target's tests visible.
    m_filling = true;
    modeselectBox->setRowCount(0);
    m_filling = false;
    if (!current() || !treeItem)
        return;
    // partmodeChanged finds the target through the tree's current item, so this row has to be
    // current before its tests can be ticked.
    partsListView->setCurrentItem(treeItem);
    QVLogicCheckListItem* item = QVLogicCheckListItem::cast(treeItem);

    if (m_mode == 0) {
        const bool radio = item && item->checkType() == QVMemoryCheckListItem::RadioButton;
        if (radio)
            m_checkedItems.clear();
        modeselectBox->setEnabled(radio);
        if (radio)
            switchExclusive(item);
    }
    if (!item || (item->level() != 1 && item->level() != 2))
        return;

    // A deselected target leaves the chosen list but keeps the tests in its row, so selecting it
    // again in the same tree brings back the earlier ticks.
    if (!item->isOn()) {
        if (m_mode == 1)
            m_checkedItems.removeAll(item);
        return;
    }
    const QVMemoryElement element = elementOf(item);
    if (QVLogicCheckListItem* board = QVLogicCheckListItem::cast(boardItem(element.getBoard())))
        board->setOn(true);
    modeselectBox->setEnabled(true);
    showTests(item);

    auto sameDevice = [this, &element](QVLogicCheckListItem* other) {
        const QVMemoryElement e = elementOf(other);
        return e.getBoard() == element.getBoard() && e.getDevice() == element.getDevice();
    };
    // All chosen targets belong to one device. With U2/A and U2/B chosen, ticking U2/C keeps both,
    // while ticking U3 switches both off and leaves U3 as the only choice.
    if (!m_checkedItems.isEmpty() && !std::any_of(m_checkedItems.begin(), m_checkedItems.end(), sameDevice)) {
        for (QVLogicCheckListItem* other : std::as_const(m_checkedItems))
            other->setOn(false);
        m_checkedItems.clear();
    }
    if (!m_checkedItems.contains(item))
        m_checkedItems.append(item);
}

void QVAppLogicTestElementsWizard::showTests(QVLogicCheckListItem* item)
{
    QVMemoryBase* record = current();
    if (!record)
        return;
    QVMemoryElement element = elementOf(item);
    element.setSecondText(item->secondText);
    // A target chosen earlier in this bank keeps the tests it has.
    QVLogicCheckListItem* banked = nullptr;
    if (m_mode == 1)
        for (QVLogicCheckListItem* other : std::as_const(m_checkedItems))
            if (elementOf(other) == element)
                banked = other;
    QVLogicCheckListItem* target = targetItem(element.getBoard(), element.getDevice(), element.getSubdevice());
    if (!target)
        return;
    if (banked) {
        // The banked row and the target can be the same row, so the tests pass through a separate
        // list instead of being copied straight onto themselves.
        QVSelectionElementList copy;
        copy.copyFrom(banked->tests());
        target->tests().copyFrom(copy);
    } else if (target->tests().isEmpty()) {
        // The record is asked for tests only while the row has none. Asking on each click would
        // overwrite the ticks the user has already changed.
        QVSelectionElementList list;
        record->getMemoryElementSettings(element, list, false);
        target->tests().copyFrom(list);
    }

    // Filling the cells emits itemChanged; the flag keeps partmodeChanged from taking these
    // changes as user ticks.
    m_filling = true;
    modeselectBox->setRowCount(int(target->tests().size()));
    for (int i = 0; i < target->tests().size(); ++i) {
        auto* cell = new QTableWidgetItem(target->tests().at(i)->name);
        cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        cell->setCheckState(target->tests().at(i)->flags & 1 ? Qt::Checked : Qt::Unchecked);
        modeselectBox->setItem(i, 0, cell);
    }
    modeselectBox->resizeColumnToContents(0);
    m_filling = false;
}

void QVAppLogicTestElementsWizard::partmodeChanged(int row, int col)
{
    QTableWidgetItem* cell = modeselectBox->item(row, col);
    QVLogicCheckListItem* item = QVLogicCheckListItem::cast(partsListView->currentItem());
    if (!cell || !item)
        return;
    // A device row with children is only a container, so ticks are taken for a childless device or
    // a sub-part.
    const bool target = (item->level() == 1 && item->childCount() == 0) || item->level() == 2;
    // Only a row of the selected target's own tests is changed.
    if (!target || row < 0 || row >= item->tests().size() || item->tests().at(row)->name != cell->text())
        return;
    QVSelectionElement* test = item->tests().at(row);
    // The tick is the lowest bit of flags and the other bits are kept: unticking a test with flags
    // 5 leaves 4, and ticking it again gives 5.
    test->flags = cell->checkState() == Qt::Checked ? (test->flags | 1) : (test->flags & ~1);
}

void QVAppLogicTestElementsWizard::setAllTests(bool on)
{
    for (int row = 0; row < modeselectBox->rowCount(); ++row) {
        QTableWidgetItem* cell = modeselectBox->item(row, 0);
        if (!cell)
            continue;
        // The signal is muted and partmodeChanged called directly, so each row is stored exactly
        // once, even when its check state did not change.
        m_filling = true;
        cell->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        m_filling = false;
        partmodeChanged(row, 0);
    }
}

void QVAppLogicTestElementsWizard::SelectAllTests()
{
    setAllTests(true);
}

void QVAppLogicTestElementsWizard::DeselectAllTests()
{
    setAllTests(false);
}

// The caller takes over the menu and should delete it; otherwise it stays with its parent, the
// table, until that is destroyed.
QMenu* QVAppLogicTestElementsWizard::buildContextMenu()
{
    auto* menu = new QMenu(modeselectBox);
    if (modeselectBox->rowCount() > 0) {
        menu->addAction(translate("&Select All"), this, &QVAppLogicTestElementsWizard::SelectAllTests);
        menu->addAction(translate("&Deselect All"), this, &QVAppLogicTestElementsWizard::DeselectAllTests);
    }
    return menu;
}

void QVAppLogicTestElementsWizard::contextMenu(int, int, const QPoint&)
{
    QMenu* menu = buildContextMenu();
    if (!menu->isEmpty())
        menu->exec(QCursor::pos());
    // exec blocks until the popup closes, so the menu is no longer in use here. Without the
    // delete, each right click would add another menu to the table's children.
    delete menu;
    modeselectBox->setCurrentCell(-1, -1);
}

// Clicking the radio button of the mode already active returns early and keeps the selection. A
// real change drops the whole choice and builds the rows again with the other button kind.
void QVAppLogicTestElementsWizard::progmodeChanged()
{
    if (singleLogicRadio->isChecked() && m_mode == 1)
        m_mode = 0;
    else if (bankingRadio->isChecked() && m_mode == 0)
        m_mode = 1;
    else
        return;
    m_checkedItems.clear();
    buildTree(nullptr);
}

// ---- the wizard run ---------------------------------------------------------------------------

bool QVAppLogicTestElementsWizard::applyPage(const QString& AppId)
{
    QVMemoryBase* record = current();
    if (!record)
        return false;
    // In Single Logic mode the visible table belongs to the one target, so it is checked directly.
    // This happens before the record is touched, so a refusal here leaves its earlier element list
    // as it was.
    if (m_mode == 0) {
        bool ticked = false;
        for (int row = 0; row < modeselectBox->rowCount(); ++row)
            if (modeselectBox->item(row, 0) && modeselectBox->item(row, 0)->checkState() == Qt::Checked)
                ticked = true;
        if (!ticked) {
            QVPrompter::information(nullptr, caption(), translate("No test has been selected for target device."));
            return false;
        }
    }
    bool result = true;
    record->clearMemoryElementList();
    for (QVLogicCheckListItem* item : std::as_const(m_checkedItems)) {
        QVMemoryElement element = elementOf(item);
        QStringList names;
        item->tests().getNameList(names, true);
        // A target without ticked tests fails the page but does not end the loop. With U2/A ticked
        // and U2/B not, A is stored, the message names "U2, B" and the result is false.
        if (names.isEmpty()) {
            result = false;
            const QString text = element.getSubdevice().isEmpty()
                                     ? translate("No test has been selected for target device %1").arg(element.getDevice())
                                     : translate("No test has been selected for target device %1, %2")
                                           .arg(element.getDevice(), element.getSubdevice());
            QVPrompter::information(nullptr, caption(), text);
            continue;
        }
        element.setSettings(names);
        element.setType(item->typeText);
        element.setSecondText(item->secondText);
        record->appendAndSetMemoryElement(element);
    }
    record->setApplicationId(AppId);
    return result;
}

void QVAppLogicTestElementsWizard::newApplication(const QString& AppId, const QString& templateId)
{
    // The record is opened first because buildTree reads the current record and leaves the tree
    // empty without one.
    qvOpenNewRecord(m_owner, AppId, templateId, &createLogicTest, true);
    showSelectedDevices();
}

void QVAppLogicTestElementsWizard::modifyApplication(const QString& AppId)
{
    // The tree is filled only when control is back in the event loop, so it still shows its former
    // content when this method returns.
    qvOpenRecordCopy(m_owner, AppId, &castLogicTest, &createLogicTest);
    // Bound to the page: a page deleted before the tree is built is never touched.
    QTimer::singleShot(0, this, &QVAppLogicTestElementsWizard::showSelectedDevices);
}

void QVAppLogicTestElementsWizard::acceptApplication(const QString& AppId, bool generate)
{
    m_checkedItems.clear();
    qvAcceptWizardRun(m_owner, AppId, generate);
}

void QVAppLogicTestElementsWizard::rejectApplication(const QString& AppId)
{
    // Without a current record there is no run to undo, so neither the chosen list nor the owner
    // is touched.
    if (!current())
        return;
    m_checkedItems.clear();
    qvRejectWizardRun(m_owner, AppId);
}
