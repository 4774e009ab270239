/*
 * Runs the pages where a wizard user picks boards' memory devices and a mode for them, and moves
 * that choice into and out of the current record. Opening a run builds a tree of boards, device
 * groups, devices and subdevices from the elements the record offers, then replays the stored
 * selection as clicks. Clicks pass through itemClicked, which keeps the picked rows in
 * checkedItems in pick order; mode changes are marked on the rows, and applySelection writes the
 * rows to the record in that order. checkedItems and rootItem are plain pointers to rows owned by
 * the list, so they must be reset whenever the list is emptied. bankingMode, 0 for single and 1
 * for banking, decides the kind of row indicator and how many rows may stay picked.
 */
#include "qvmemoryelementswizard.h"

#include "qvpagesupport.h"

#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>
#include <qvprompter/prompter.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>

namespace {


// Gives each record class a plain function with the same signature, so the shared code can create
// a record through QVMemoryElementsVariant without naming its class.
template <class Record>
QVMemoryBase* createRecordOf(const QString& applicationId, const QViApplication* templ)
{
    return new Record(applicationId, templ);
}

// The counterpart for recognising a record: dynamic_cast yields null both for a null application
// and for one of another class.
template <class Record>
QVMemoryBase* castRecordTo(QViApplication* application)
{
    return dynamic_cast<Record*>(application);
}

// Each page passes one of these three constants to the shared part, which keeps a copy. The
// strings are literals, so the copied pointers stay valid for the whole program run.
const QVMemoryElementsVariant kNandVariant{
    QVMemoryElementsVariant::NandProgram, "QVAppNANDFlashProgramElementsWizard", "Flash Devices",
    "NAND Flash Program", &createRecordOf<QVNANDFlashProgram>, &castRecordTo<QVNANDFlashProgram>};
const QVMemoryElementsVariant kFlashVariant{
    QVMemoryElementsVariant::FlashTest, "QVAppFlashTestElementsWizard", "Flash Devices", "Flash Test",
    &createRecordOf<QVFlashTest>, &castRecordTo<QVFlashTest>};
const QVMemoryElementsVariant kMemoryVariant{
    QVMemoryElementsVariant::MemoryTest, "QVAppMemoryTestElementsWizard", "Memory Devices", "Memory Test",
    &createRecordOf<QVMemoryTest>, &castRecordTo<QVMemoryTest>};

// Folds two cases into one: without an owner, or without a record at the owner, callers get null
// and leave their work undone.
QVMemoryBase* currentOf(const QVWizardPageOwner* owner)
{
    return owner ? owner->wizardCurrentRecord() : nullptr;
}

// The list's smallest width holds its column titles (not its contents): the Mode pane keeps its room.
// Beside the pane, the splitter gives the list what its columns want, as far as the pane keeps the
// width it asks for; the columns are then fitted into the list.
void keepListColumnsWhole(QTreeWidget* list)
{
    QHeaderView* header = list->header();
    // The vertical scroll bar's width is reserved even while no bar is shown, so the columns still
    // fit when a long tree brings it up.
    const int frame = 2 * list->frameWidth() + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    int titles = frame, wanted = frame;
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        titles += header->sectionSizeHint(c);
        // The cast is needed to compile: sizeHintForColumn is public in QAbstractItemView but
        // protected in QTreeView.
        wanted += qMax(header->sectionSizeHint(c), static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(c));
    }
    list->setMinimumWidth(titles);
    auto* splitter = qobject_cast<QSplitter*>(list->parentWidget());
    // With exactly two widgets, 1 - at is the index of the other one. A list that is not directly
    // inside such a splitter only gets its minimum width.
    if (splitter && splitter->count() == 2) {
        const int at = splitter->indexOf(list);
        QWidget* pane = splitter->widget(1 - at);
        QList<int> sizes = splitter->sizes();
        int total = 0;
        for (int size : std::as_const(sizes))
            total += size;
        // The sizes add up to 0 while the splitter has not been given any room; there is nothing
        // to divide then.
        if (total > 0 && pane) {
            const int room = total - qMax(pane->minimumSizeHint().width(), pane->sizeHint().width());
            // The titles, and 250 pixels or half the splitter if that is less, take precedence
            // over the pane's wish. With total 900, pane 400, titles 220 and wanted 600, room is
            // 500 and the list gets 500. With total 400 and the same wishes, room is 0, so the
            // list gets max(220, 200) = 220 and the pane 180.
            const int listWidth = qMax(qMax(titles, qMin(250, total / 2)), qMin(wanted, room));
            sizes[at] = listWidth;
            sizes[1 - at] = qMax(1, total - listWidth);
            splitter->setSizes(sizes);
        }
    }
    qvFitColumnsToView(list);
}

} // namespace

// ---- shared part ------------------------------------------------------------------------------

QVMemoryElementSelection::QVMemoryElementSelection(QWidget* page, QVWizardPageOwner* pageOwner,
                                                   const QVMemoryElementsVariant& variant, QTreeWidget* list,
                                                   QComboBox* modeBox, QAbstractButton* singleButton,
                                                   QAbstractButton* bankingButton)
    : owner(pageOwner), bankingMode(variant.kind == QVMemoryElementsVariant::NandProgram ? 0 : 1), m_page(page),
      m_variant(variant), m_list(list), m_modeBox(modeBox), m_singleButton(singleButton),
      m_bankingButton(bankingButton)
{
}

QVMemoryElementSelection::~QVMemoryElementSelection()
{
    // The rows belong to the list.
    checkedItems.clear();
}

// This class is not a QObject and has no tr() of its own; taking the context from the variant lets
// one shared text be translated separately for each page.
QString QVMemoryElementSelection::translate(const char* text) const
{
    return QCoreApplication::translate(m_variant.context, text);
}

// Called from the page constructors, once the tab's widgets exist and before any signal is
// connected.
void QVMemoryElementSelection::setUpPage(QWidget* typeGroup)
{
    // Drops the records of an earlier run, so that currentOf finds nothing until this page opens a
    // record itself.
    if (owner) {
        owner->setWizardCurrentRecord(nullptr);
        owner->setWizardSavedRecord(nullptr);
    }
    if (typeGroup)
        typeGroup->hide();

    QHeaderView* header = m_list->header();
    // The memory test list gives spare width to column 1, the model. The other two let the user
    // drag the columns, give spare width to the last one, and keep the mode box disabled until a
    // row with modes is picked.
    if (m_variant.kind == QVMemoryElementsVariant::MemoryTest) {
        header->setSectionResizeMode(1, QHeaderView::Stretch);
    } else {
        header->setSectionResizeMode(QHeaderView::Interactive);
        header->setStretchLastSection(true);
        m_modeBox->setEnabled(false);
    }
    keepListColumnsWhole(m_list);
    if (auto* splitter = qobject_cast<QSplitter*>(m_list->parentWidget())) {
        // Stops the user from dragging the list down to nothing.
        splitter->setCollapsible(splitter->indexOf(m_list), false);
        // Starting sizes before there are any rows. A page 700 wide with a handle of 5 and titles
        // of 220 gives 250 for the list and 445 for the pane; buildTree fits them again to the
        // real contents.
        const int listWidth = qMax(250, m_list->minimumWidth());
        splitter->setSizes({listWidth, qMax(1, m_page->width() - listWidth - splitter->handleWidth())});
    }
    qvUseRadioIndicators(m_list);
    // Makes the Space key take the same path as a mouse click, so checkedItems follows keyboard
    // use too.
    qvOnSpacePressed(m_list, [this](QTreeWidgetItem* row) { itemClicked(row); });

    qvRegisterPageHelp(owner, QStringLiteral("Generation Dialog"), m_page);
}

// Builds the tree immediately after the record is opened, unlike openModifiedApplication, which
// waits for the event loop. If no record was opened, the tree is just left empty.
void QVMemoryElementSelection::openNewApplication(const QString& applicationId, const QString& templateId)
{
    qvOpenNewRecord(owner, applicationId, templateId, m_variant.createRecord,
                    m_variant.kind != QVMemoryElementsVariant::NandProgram);
    showSelectedDevices();
}

void QVMemoryElementSelection::openModifiedApplication(const QString& applicationId)
{
    qvOpenRecordCopy(owner, applicationId, m_variant.castRecord, m_variant.createRecord);
    // The tree is built once the host's wizard has shown the page; a page that is gone by then is
    // not touched.
    QTimer::singleShot(0, m_page, [this] { showSelectedDevices(); });
}

// Replaces the record's element list with the checked rows. With no row checked the list ends up
// empty and the result is still true.
bool QVMemoryElementSelection::applySelection(const QString& applicationId)
{
    QVMemoryBase* record = currentOf(owner);
    if (!record)
        return false;
    // Without this, applying the page a second time would add the same elements again.
    record->clearMemoryElementList();
    bool allTaken = true;
    for (QVMemoryCheckListItem* row : std::as_const(checkedItems)) {
        QVMemoryElement element = elementOf(row);
        QStringList settings;
        // elementOf leaves the settings out, so the row's mode names are added here before the
        // element is handed over.
        row->modes.getNameList(settings, true);
        element.setSettings(settings);
        // Stops at the first refusal. With three rows and the second refused, the first stays in
        // the record, the third is not tried, and the steps after the loop still run.
        if (!record->appendAndSetMemoryElement(element)) {
            allTaken = false;
            break;
        }
    }
    record->setApplicationId(applicationId);
    // Comes after the element list and the id are set, so the settings page is called on an
    // up-to-date record. owner cannot be null here, because a record was found through it.
    if (m_variant.kind == QVMemoryElementsVariant::NandProgram) {
        if (QVAppWizardPage2* settings = owner->wizardSettingsPage())
            settings->modifyApplication(applicationId);
    }
    return allTaken;
}

// Forgets the picked rows before the run ends; the record keeps what applySelection wrote. A
// request to generate is dropped for the NAND variant.
void QVMemoryElementSelection::acceptSelection(const QString& applicationId, bool generate)
{
    checkedItems.clear();
    qvAcceptWizardRun(owner, applicationId, generate && m_variant.kind != QVMemoryElementsVariant::NandProgram);
}

void QVMemoryElementSelection::rejectSelection(const QString& applicationId)
{
    // Makes rejecting without an open record do nothing, so the picked rows are kept as well.
    if (!currentOf(owner))
        return;
    checkedItems.clear();
    qvRejectWizardRun(owner, applicationId);
}

// ---- the tree ---------------------------------------------------------------------------------

QTreeWidgetItem* QVMemoryElementSelection::boardRow(const QString& board) const
{
    // Rows are found by their text. This works because buildTree creates one row per board name
    // under the root.
    return qvChildWithText(rootItem, board);
}

// Between a board and its devices lies one group row, which is the board's first child; the search
// has to start below it.
QVMemoryCheckListItem* QVMemoryElementSelection::deviceRow(const QString& board, const QString& device) const
{
    QTreeWidgetItem* b = boardRow(board);
    QTreeWidgetItem* group = b && b->childCount() > 0 ? b->child(0) : nullptr;
    return QVMemoryCheckListItem::cast(qvChildWithText(group, device));
}

// Finds the most exact row available: when the subdevice is empty or not in the tree, the result
// is the device row, and null if that is missing too.
QVMemoryCheckListItem* QVMemoryElementSelection::elementRow(const QString& board, const QString& device,
                                                            const QString& subdevice) const
{
    QVMemoryCheckListItem* row = deviceRow(board, device);
    if (row && !subdevice.isEmpty()) {
        if (QVMemoryCheckListItem* sub = QVMemoryCheckListItem::cast(qvChildWithText(row, subdevice)))
            return sub;
    }
    return row;
}

QVMemoryElement QVMemoryElementSelection::elementOf(const QVMemoryCheckListItem* row) const
{
    QVMemoryElement element;
    if (!row)
        return element;
    const QTreeWidgetItem* parent = row->parent();
    const QTreeWidgetItem* grandparent = parent ? parent->parent() : nullptr;
    // The levels are board, group, device, subdevice. For a device row the grandparent is the
    // board; for a subdevice row the grandparent is the group and the board is one level higher.
    // Other rows keep empty names but still get their model and type.
    if (row->kind == 1 && grandparent) {
        element = QVMemoryElement(grandparent->text(0), row->text(0));
    } else if (row->kind == 2 && grandparent && grandparent->parent()) {
        element = QVMemoryElement(grandparent->parent()->text(0), parent->text(0), row->text(0));
    }
    element.setModel(row->modelName);
    element.setType(row->typeText);
    return element;
}

void QVMemoryElementSelection::showSelectedDevices()
{
    QVMemoryBase* record = currentOf(owner);
    // A copy of the stored list, which is needed twice after the tree is built: for the replay and
    // for the report.
    const QVMemoryElementList previous = record ? record->memoryElementList : QVMemoryElementList();
    // Runs without a record too, so that rows of an earlier run disappear.
    buildTree(record ? &previous : nullptr);
    if (!record)
        return;

    // Restore the order of the previous selection.
    QVMemoryElementList potential;
    record->getPotentialMemoryElementList(potential, false);
    // buildTree works in the offered order, but the bank's order matters, as it decides the data
    // bits. With B, A stored and A, B offered, clicking in stored order makes checkedItems B, A.
    // Stored elements that are no longer offered are skipped here and reported below.
    for (const QVMemoryElement& element : previous) {
        const qsizetype at = potential.indexOf(element);
        if (at < 0)
            continue;
        const QVMemoryElement& offered = potential.at(at);
        QVMemoryCheckListItem* device = deviceRow(offered.getBoard(), offered.getDevice());
        if (!device)
            continue;
        // buildTree has already switched this row on, so the click is handled as a pick and not as
        // a removal.
        itemClicked(device);
        if (!offered.getSubdevice().isEmpty())
            if (QTreeWidgetItem* sub = qvChildWithText(device, offered.getSubdevice()))
                itemClicked(sub);
    }

    // Report what is gone.
    QStringList lines;
    for (const QVMemoryElement& element : previous) {
        if (element.getBoard().isEmpty() || element.getDevice().isEmpty())
            continue;
        const QVMemoryCheckListItem* row =
            elementRow(element.getBoard(), element.getDevice(), element.getSubdevice());
        // A row that exists but is off counts as gone. This happens when a later element of the
        // stored list had a different model and its click replaced the bank.
        if (row && row->isOn())
            continue;
        lines.append(qvMissingTargetLine(element));
    }
    if (!lines.isEmpty())
        QVPrompter::warning(m_page, QCoreApplication::translate(m_variant.context, m_variant.warningTitle),
                            translate("Previous target selection(s) are no longer available:\n\n%1\n\n"
                                      "Please make a new selection.")
                                .arg(lines.join(QLatin1Char('\n'))),
                            QVPrompter::Ok, QVPrompter::Ok);
}

void QVMemoryElementSelection::rebuildDeviceTree()
{
    buildTree(nullptr);
}

// Steps shared by showSelectedDevices and rebuildDeviceTree. previous: the stored selection, whose
// rows are switched on (and, in single mode, handled as clicks); null for a rebuild, which switches
// only the board row of the first offered element on.
void QVMemoryElementSelection::buildTree(const QVMemoryElementList* previous)
{
    // Clearing the list deletes its rows, so the pointers to them are dropped first.
    checkedItems.clear();
    rootItem = nullptr;
    m_list->clear();
    QVMemoryBase* record = currentOf(owner);
    if (!record)
        return;

    rootItem = new QTreeWidgetItem(m_list, QStringList(translate("Boards")));
    rootItem->setExpanded(true);
    QVMemoryElementList potential;
    record->getPotentialMemoryElementList(potential, false);
    // An empty offer leaves the root as the sole row, with its text changed.
    if (potential.isEmpty())
        rootItem->setText(0, translate("None"));

    const QVMemoryCheckListItem::Type choice =
        bankingMode == 1 ? QVMemoryCheckListItem::CheckBox : QVMemoryCheckListItem::RadioButton;
    QStringList seenBoards;
    bool first = true;
    for (const QVMemoryElement& element : std::as_const(potential)) {
        const bool selected = previous ? previous->contains(element) : false;
        const QString board = element.getBoard();
        // The first element of a board creates its board row and group row; later elements of that
        // board find them again through boardRow.
        if (!seenBoards.contains(board)) {
            seenBoards.append(board);
            scratchBoardName = board;
            auto* boardItem = new QVMemoryCheckListItem(rootItem, board, QVMemoryCheckListItem::Controller);
            boardItem->kind = 0;
            boardItem->setIcon(0, qvPageIcon("BoardInstance.png"));
            boardItem->setExpanded(true);
            // This looks just at the board's first offered element. If a later one is the selected
            // one, itemClicked switches the board on during the replay.
            if (selected || (!previous && first))
                boardItem->setOn(true);
            auto* group = new QTreeWidgetItem(boardItem, QStringList(translate(m_variant.groupText)));
            group->setIcon(0, qvPageIcon("component.png"));
            group->setExpanded(true);
        }
        first = false;
        QTreeWidgetItem* boardItem = boardRow(board);
        QTreeWidgetItem* group = boardItem && boardItem->childCount() > 0 ? boardItem->child(0) : nullptr;
        if (!group)
            continue;
        // Captures the loop's element by reference, so it may be used within this pass only.
        auto describe = [&element](QVMemoryCheckListItem* row) {
            row->modelName = element.getModel();
            row->setText(1, element.getModel());
            row->typeText = element.getType();
        };
        if (!element.getSubdevice().isEmpty()) {
            // Elements that differ only in their subdevice share one device row: flash0/a and
            // flash0/b give one row flash0 with two children. The device row takes its model and
            // type from the first of them, and the choice indicator goes to the subdevices.
            QVMemoryCheckListItem* device = QVMemoryCheckListItem::cast(qvChildWithText(group, element.getDevice()));
            if (!device) {
                device = new QVMemoryCheckListItem(group, element.getDevice(), QVMemoryCheckListItem::Controller);
                device->setIcon(0, qvPageIcon("subpartcontainer.png"));
                device->kind = 1;
                device->setExpanded(true);
                describe(device);
            }
            auto* sub = new QVMemoryCheckListItem(device, element.getSubdevice(), choice);
            sub->kind = 2;
            describe(sub);
            if (selected) {
                device->setOn(true);
                sub->setOn(true);
                // In single mode the pick is made right away, device before subdevice, so the
                // subdevice's modes are the last ones shown. In banking mode the rows are just
                // switched on, and showSelectedDevices picks them in stored order.
                if (bankingMode == 0) {
                    itemClicked(device);
                    itemClicked(sub);
                }
            }
        } else {
            auto* device = new QVMemoryCheckListItem(group, element.getDevice(), choice);
            device->kind = 1;
            describe(device);
            if (selected) {
                device->setOn(true);
                if (bankingMode == 0)
                    itemClicked(device);
            }
        }
    }
    m_list->resizeColumnToContents(0);
    m_list->resizeColumnToContents(1);
    // Column 2 holds the data bit ranges, which are written for the flash test alone.
    if (m_variant.kind == QVMemoryElementsVariant::FlashTest)
        m_list->resizeColumnToContents(2);
    keepListColumnsWhole(m_list);
}

// Handles a pick or a removal, from the mouse, the Space key, the replay of a stored selection or
// selectionChanged. The order matters: exclusive rows are settled first, then the modes are shown,
// then checkedItems is updated.
void QVMemoryElementSelection::itemClicked(QTreeWidgetItem* row)
{
    QVMemoryBase* record = currentOf(owner);
    if (!record || !row)
        return;
    if (m_variant.kind == QVMemoryElementsVariant::NandProgram)
        m_list->setCurrentItem(row);

    QVMemoryCheckListItem* item = QVMemoryCheckListItem::cast(row);
    // Tree rows have no built-in exclusive groups, so the memory test's single mode switches off
    // the other radio rows on all boards by hand.
    if (m_variant.kind == QVMemoryElementsVariant::MemoryTest && bankingMode == 0) {
        const bool radio = item && item->checkType() == QVMemoryCheckListItem::RadioButton;
        if (radio)
            checkedItems.clear();
        m_modeBox->setEnabled(radio);
        if (radio && rootItem) {
            for (int b = 0; b < rootItem->childCount(); ++b) {
                QTreeWidgetItem* group = rootItem->child(b)->child(0);
                for (int d = 0; group && d < group->childCount(); ++d) {
                    QVMemoryCheckListItem* device = QVMemoryCheckListItem::cast(group->child(d));
                    if (!device)
                        continue;
                    // If a subdevice was clicked, no device equals item, so every device row goes
                    // off, its own parent included, and the inner loop leaves just that subdevice
                    // on.
                    device->setOn(device == item);
                    if (device == item)
                        continue;
                    for (int s = 0; s < device->childCount(); ++s)
                        if (QVMemoryCheckListItem* sub = QVMemoryCheckListItem::cast(device->child(s)))
                            sub->setOn(sub == item);
                }
            }
        }
    }

    // The root, board and group rows cannot be picked themselves.
    if (!item || (item->kind != 1 && item->kind != 2))
        return;

    // The row's state decides, not the click: a row that is on joins the selection, a row that is
    // off leaves it.
    if (item->isOn()) {
        QTreeWidgetItem* parent = item->parent();
        QTreeWidgetItem* board = parent ? parent->parent() : nullptr;
        if (item->kind == 2 && board)
            board = board->parent();
        if (!board)
            return;
        const QString device = item->kind == 1 ? item->text(0) : parent->text(0);
        const QString subdevice = item->kind == 2 ? item->text(0) : QString();
        scratchBoardName = board->text(0);
        if (QVMemoryCheckListItem* boardItem = QVMemoryCheckListItem::cast(board))
            boardItem->setOn(true);
        // A device with subdevices is a mere container here; the mode is chosen on its subdevices.
        m_modeBox->setEnabled(item->kind == 2 || item->childCount() == 0);
        // Must run before checkedItems changes: in banking mode it looks for a leader in the bank
        // as it was, and the new row takes over that leader's modes.
        showDeviceModes(scratchBoardName, device, subdevice, item->typeText);

        if (checkedItems.isEmpty()) {
            checkedItems.append(item);
        } else {
            QVMemoryElement key(scratchBoardName, device, subdevice);
            key.setType(item->typeText);
            QVMemoryCheckListItem* leader = findBankLeader(key);
            // With A and B of identical models picked, a click on D of the same model gives A, B,
            // D. A click on C of another model switches A and B off and starts a new bank with C
            // alone.
            if (!leader) {
                for (QVMemoryCheckListItem* checked : std::as_const(checkedItems))
                    checked->setOn(false);
                checkedItems = {item};
                // The clicked row may itself have been in the old bank and just been switched off
                // by the loop, so it is switched on again.
                item->setOn(true);
            } else if (!checkedItems.contains(item)) {
                // Clicking a row already in the bank changes nothing, which keeps duplicates out.
                // For NAND a new row replaces the old one even when the models match, as one
                // element at most is kept.
                if (m_variant.kind == QVMemoryElementsVariant::NandProgram)
                    checkedItems = {item};
                else
                    checkedItems.append(item);
            }
        }
    } else if (m_variant.kind != QVMemoryElementsVariant::MemoryTest || bankingMode == 1) {
        checkedItems.removeAll(item);
    }

    if (m_variant.kind == QVMemoryElementsVariant::FlashTest)
        updateDatabits();
}

// Fills the mode box for one row and makes sure the row and the box agree on the current mode.
void QVMemoryElementSelection::showDeviceModes(const QString& board, const QString& device,
                                               const QString& subdevice, const QString& type)
{
    QVMemoryBase* record = currentOf(owner);
    if (!record)
        return;
    QVMemoryElement element(board, device, subdevice);
    element.setType(type);
    QVMemoryCheckListItem* leader = bankingMode == 1 ? findBankLeader(element) : nullptr;
    QVMemoryCheckListItem* row = elementRow(board, device, subdevice);
    if (!row)
        return;
    // A row joining a bank takes the leader's modes including the marked one, so the bank starts
    // out with one common mode. Otherwise the record is asked once, while the row has no modes
    // yet; later clicks then keep the user's choice.
    if (leader) {
        row->modes.copyFrom(leader->modes);
    } else if (row->modes.isEmpty()) {
        QVSelectionElementList settings;
        record->getMemoryElementSettings(element, settings, false);
        row->modes.copyFrom(settings);
    }

    m_modeBox->clear();
    int current = -1;
    for (qsizetype i = 0; i < row->modes.size(); ++i) {
        m_modeBox->addItem(row->modes.at(i)->name);
        // Bit 0 of flags marks the selected mode, and the first marked one wins. With three modes
        // and the second marked, current becomes 1.
        if (current < 0 && (row->modes.at(i)->flags & 1))
            current = static_cast<int>(i);
    }
    // With nothing marked, the first mode is marked on the row too; otherwise the box would show a
    // mode that the row does not carry.
    if (current < 0 && !row->modes.isEmpty()) {
        row->modes.first()->flags |= 1;
        current = 0;
    }
    if (current >= 0)
        m_modeBox->setCurrentIndex(current);
}

// Returns the first checked row if the element's models are identical to those of every checked
// row. Null means either a mismatch or an empty selection, so itemClicked tests for the empty case
// beforehand.
QVMemoryCheckListItem* QVMemoryElementSelection::findBankLeader(const QVMemoryElement& element)
{
    QVMemoryBase* record = currentOf(owner);
    if (!record)
        return nullptr;
    for (const QVMemoryCheckListItem* checked : std::as_const(checkedItems))
        if (!record->hasIdenticalModels(element, elementOf(checked)))
            return nullptr;
    return checkedItems.isEmpty() ? nullptr : checkedItems.first();
}

void QVMemoryElementSelection::partmodeChanged(int index)
{
    if (!currentOf(owner) || index < 0)
        return;
    // Only rows that list a mode at the index change: a device row with subdevices can be a checked
    // row without modes.
    auto select = [index](QVMemoryCheckListItem* row) {
        if (index >= row->modes.size())
            return;
        // Clearing first keeps a single mode marked per row.
        row->modes.clearSelected();
        row->setModeSelected(index, true);
    };
    // A bank works with one mode, so the choice goes to all checked rows. The number of bits is
    // asked for with the mode names, so the flash test's ranges are computed again.
    if (bankingMode == 1) {
        for (QVMemoryCheckListItem* row : std::as_const(checkedItems))
            select(row);
        if (m_variant.kind == QVMemoryElementsVariant::FlashTest)
            updateDatabits();
        return;
    }
    // Single mode changes the row selected in the list, which need not be the checked one; rows
    // that merely contain subdevices are left out.
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    QVMemoryCheckListItem* row = QVMemoryCheckListItem::cast(selected.isEmpty() ? nullptr : selected.first());
    if (row && (row->kind == 2 || (row->kind == 1 && row->childCount() == 0)))
        select(row);
}

// Makes moving to a device row, for example with the arrow keys, count as picking it. It is
// connected on the NAND page alone.
void QVMemoryElementSelection::selectionChanged(QTreeWidgetItem* row)
{
    if (!row)
        return;
    // Setting the current row emits the signal that leads here, so it is set only when it differs.
    if (m_list->currentItem() != row)
        m_list->setCurrentItem(row);
    QVMemoryCheckListItem* item = QVMemoryCheckListItem::cast(row);
    if (!item || item->kind != 1 || !item->parent() || !item->parent()->parent())
        return;
    if (QVMemoryCheckListItem* board = QVMemoryCheckListItem::cast(item->parent()->parent()))
        board->setOn(true);
    // Devices shown as containers are not exclusive; for them the board is switched on and nothing
    // else happens.
    if (item->checkType() != QVMemoryCheckListItem::RadioButton || !rootItem)
        return;
    for (int b = 0; b < rootItem->childCount(); ++b) {
        QTreeWidgetItem* group = rootItem->child(b)->child(0);
        for (int d = 0; group && d < group->childCount(); ++d) {
            QVMemoryCheckListItem* device = QVMemoryCheckListItem::cast(group->child(d));
            if (!device)
                continue;
            if (device == item) {
                device->setOn(true);
                // The row is switched on before this call, because itemClicked treats a row that
                // is off as a removal.
                itemClicked(device);
            } else {
                device->setOn(false);
            }
        }
    }
}

// Acts only when the checked button differs from the current mode, so pressing the active button
// again does not lose the selection. Both buttons are null on the NAND page, which stays in single
// mode.
void QVMemoryElementSelection::progmodeChanged()
{
    if (m_singleButton && m_singleButton->isChecked() && bankingMode == 1) {
        // Set before the rebuild, since buildTree chooses radio buttons or check boxes by it.
        bankingMode = 0;
        checkedItems.clear();
        rebuildDeviceTree();
    }
    if (m_bankingButton && m_bankingButton->isChecked() && bankingMode == 0) {
        bankingMode = 1;
        checkedItems.clear();
        rebuildDeviceTree();
    }
}

// Shows which data bits each picked device covers, by its position in the bank. With 16 bits per
// device, three rows read 0 - 15, 16 - 31 and 32 - 47.
void QVMemoryElementSelection::updateDatabits()
{
    QVMemoryBase* record = currentOf(owner);
    if (!record)
        return;
    // All old ranges go first: rows that left the bank must not keep theirs, and the loop below
    // fills only empty cells.
    for (QTreeWidgetItemIterator it(m_list); *it; ++it)
        if (QVMemoryCheckListItem::cast(*it))
            (*it)->setText(2, QString());
    if (checkedItems.isEmpty())
        return;
    const QVMemoryCheckListItem* first = checkedItems.first();
    // Taken from the first row for the whole bank, as its members have identical models. It stays
    // 0 when that row has no modes, and then each checked row shows a plain 0.
    int bits = 0;
    if (!first->modes.isEmpty()) {
        QVMemoryElement element = elementOf(first);
        QStringList settings;
        first->modes.getNameList(settings, true);
        element.setSettings(settings);
        bits = record->getMemoryElementNumberOfBits(element);
    }
    for (qsizetype k = 0; k < checkedItems.size(); ++k) {
        QVMemoryCheckListItem* row = checkedItems.at(k);
        const QString text = bits <= 0 ? QStringLiteral("0")
                                       : QStringLiteral("%1 - %2").arg(k * bits).arg(k * bits + bits - 1);
        if (row->text(2).isEmpty())
            row->setText(2, text);
    }
}

// ---- the three pages --------------------------------------------------------------------------

QVAppNANDFlashProgramElementsWizard::QVAppNANDFlashProgramElementsWizard(QVWizardPageOwner* owner, QWidget* parent)
    : QVAppNANDFlashProgramElementsTab(parent),
      QVMemoryElementSelection(this, owner, kNandVariant, partsListView, modeselectBox, nullptr, nullptr)
{
    // The tab base is constructed before the shared part, so the list and the mode box exist by
    // now. This page has no type group to hide.
    setUpPage(nullptr);
    connect(partsListView, &QTreeWidget::itemClicked, this, &QVAppNANDFlashProgramElementsWizard::itemClicked);
    // activated is emitted for a choice by the user, not when showDeviceModes fills the box, so
    // showing a row's modes does not count as changing them.
    connect(modeselectBox, &QComboBox::activated, this, &QVAppNANDFlashProgramElementsWizard::partmodeChanged);
    connect(partsListView, &QTreeWidget::currentItemChanged, this,
            &QVAppNANDFlashProgramElementsWizard::selectionChanged);
}

QVAppNANDFlashProgramElementsWizard::~QVAppNANDFlashProgramElementsWizard()
{
    // The list is destroyed with the tab base, after this class and the shared part are gone.
    // Signals it emits while it is torn down would otherwise reach slots of a half-destroyed page.
    partsListView->disconnect(this);
}

void QVAppNANDFlashProgramElementsWizard::newApplication(const QString& applicationId, const QString& templateId)
{
    openNewApplication(applicationId, templateId);
}

bool QVAppNANDFlashProgramElementsWizard::applyPage(const QString& applicationId)
{
    return applySelection(applicationId);
}

void QVAppNANDFlashProgramElementsWizard::acceptApplication(const QString& applicationId)
{
    // This page's accept call carries no generate request, so false is passed on.
    acceptSelection(applicationId, false);
}

void QVAppNANDFlashProgramElementsWizard::rejectApplication(const QString& applicationId)
{
    rejectSelection(applicationId);
}

void QVAppNANDFlashProgramElementsWizard::modifyApplication(const QString& applicationId)
{
    openModifiedApplication(applicationId);
}

QVAppFlashTestElementsWizard::QVAppFlashTestElementsWizard(QVWizardPageOwner* owner, QWidget* parent)
    : QVAppFlashTestElementsTab(parent),
      QVMemoryElementSelection(this, owner, kFlashVariant, partsListView, modeselectBox, singleFlashRadio,
                               bankingRadio)
{
    setUpPage(buttonGroup1);
    connect(partsListView, &QTreeWidget::itemClicked, this, &QVAppFlashTestElementsWizard::itemClicked);
    connect(modeselectBox, &QComboBox::activated, this, &QVAppFlashTestElementsWizard::partmodeChanged);
    // Both buttons lead to one slot, which reads their states itself and so does not depend on
    // which of them was clicked.
    connect(singleFlashRadio, &QAbstractButton::clicked, this, &QVAppFlashTestElementsWizard::progmodeChanged);
    connect(bankingRadio, &QAbstractButton::clicked, this, &QVAppFlashTestElementsWizard::progmodeChanged);
}

QVAppFlashTestElementsWizard::~QVAppFlashTestElementsWizard()
{
    // Cuts the list off before the shared state that its slots use is destroyed.
    partsListView->disconnect(this);
}

void QVAppFlashTestElementsWizard::newApplication(const QString& applicationId, const QString& templateId)
{
    openNewApplication(applicationId, templateId);
}

bool QVAppFlashTestElementsWizard::applyPage(const QString& applicationId)
{
    return applySelection(applicationId);
}

void QVAppFlashTestElementsWizard::acceptApplication(const QString& applicationId, bool generate)
{
    acceptSelection(applicationId, generate);
}

void QVAppFlashTestElementsWizard::rejectApplication(const QString& applicationId)
{
    rejectSelection(applicationId);
}

void QVAppFlashTestElementsWizard::modifyApplication(const QString& applicationId)
{
    openModifiedApplication(applicationId);
}

QVAppMemoryTestElementsWizard::QVAppMemoryTestElementsWizard(QVWizardPageOwner* owner, QWidget* parent)
    : QVAppMemoryTestElementsTab(parent),
      QVMemoryElementSelection(this, owner, kMemoryVariant, partsListView, modeselectBox, singleMemoryRadio,
                               bankingRadio)
{
    setUpPage(buttonGroup1);
    // The current row's change is not connected here, so moving through the list picks nothing; a
    // click or the Space key does.
    connect(partsListView, &QTreeWidget::itemClicked, this, &QVAppMemoryTestElementsWizard::itemClicked);
    connect(modeselectBox, &QComboBox::activated, this, &QVAppMemoryTestElementsWizard::partmodeChanged);
    connect(singleMemoryRadio, &QAbstractButton::clicked, this, &QVAppMemoryTestElementsWizard::progmodeChanged);
    connect(bankingRadio, &QAbstractButton::clicked, this, &QVAppMemoryTestElementsWizard::progmodeChanged);
}

QVAppMemoryTestElementsWizard::~QVAppMemoryTestElementsWizard()
{
    // As on the other pages, this must happen while the slots' object is still whole; the base
    // destructors would be too late.
    partsListView->disconnect(this);
}

void QVAppMemoryTestElementsWizard::newApplication(const QString& applicationId, const QString& templateId)
{
    openNewApplication(applicationId, templateId);
}

bool QVAppMemoryTestElementsWizard::applyPage(const QString& applicationId)
{
    return applySelection(applicationId);
}

void QVAppMemoryTestElementsWizard::acceptApplication(const QString& applicationId, bool generate)
{
    acceptSelection(applicationId, generate);
}

void QVAppMemoryTestElementsWizard::rejectApplication(const QString& applicationId)
{
    rejectSelection(applicationId);
}

void QVAppMemoryTestElementsWizard::modifyApplication(const QString& applicationId)
{
    // The tree appears only after control returns to the event loop, so callers cannot count on
    // its rows right after this call.
    openModifiedApplication(applicationId);
}
