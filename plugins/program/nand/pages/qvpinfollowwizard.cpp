/*
 * Lets a user tie memory element pins to nets in a table and stores the result in the current
 * record's follow port connection list. fillTable turns the record's entries into rows, addPin and
 * removePin change the rows, and fTabChanged refills or pairs the cells that depend on a changed
 * one. That list stays as it is until writeTable has checked the rows and rebuilds it.
 * m_rowSources runs parallel to the table rows, so code that adds or removes a row must change
 * both. The four wizard classes connect their buttons, call setUpPage and pass wizard events to
 * this shared logic.
 */
#include "qvpinfollowwizard.h"

#include "qvpagesupport.h"

#include <istorn/qvrecords.h>
#include <qvprompter/prompter.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QShortcut>
#include <QTableWidget>

namespace {

// qvNetList looks up the title "Net" under the same context name, so a rename has to cover both
// places.
const char* const kFollowContext = "QVPinPages";

QString followText(const char* text)
{
    return QCoreApplication::translate(kFollowContext, text);
}

// Keeps the order of first appearance, which addPin depends on when it takes the record's first
// element as the one a new row shows.
void appendUnique(QStringList& list, const QString& text)
{
    if (!list.contains(text))
        list.append(text);
}

// Measured in the table's font. An empty list gives 0, so the callers combine the result with a
// title or minimum width through qMax.
int widest(QTableWidget* table, const QStringList& texts)
{
    int width = 0;
    for (const QString& t : texts)
        width = qMax(width, qvTextWidth(table, t));
    return width;
}

} // namespace

// Only the pointers are kept. The title is translated when writeTable shows its message, so it
// must live as long as the page, as a string literal does.
QVPinFollow::QVPinFollow(QWidget* page, QVWizardPageOwner* pageOwner, const char* title, QTableWidget* table)
    : owner(pageOwner), m_page(page), m_title(title), m_table(table)
{
}

QVPinFollow::~QVPinFollow() = default;

// Needs the finished table, so the derived constructors call it from their bodies. A second call
// would add a second shortcut for the same keys, and Qt then reports both as ambiguous instead of
// activating one.
void QVPinFollow::setUpPage()
{
    auto* paste = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_V), m_table);
    // The focus may sit in a choice box inside a cell; with this context the shortcut works there
    // too, not just when the table itself has the focus.
    paste->setContext(Qt::WidgetWithChildrenShortcut);
    // QVPinFollow is no QObject, so m_page serves as the context and the connection ends with the
    // page.
    QObject::connect(paste, &QShortcut::activated, m_page, [this] { pasteClipboard(); });
    for (int c = 0; c < m_table->columnCount(); ++c)
        m_table->resizeColumnToContents(c);
    m_table->verticalHeader()->hide();
    // Long board, net and device names never push a column title past the table's edge: the table
    // asks for the room its columns want (up to a width a screen holds), then elides.
    qvFitColumnsToView(m_table, kQvPinTableWidest);
    qvRegisterPageHelp(owner, QStringLiteral("Pin Follow Dialog"), m_page);
}

// Columns 1 to 3 of a row filled from an entry: board, its nets, and the assignment. An entry whose
// code is neither "EQUAL" (5) nor "INVERTED" (6) shows the empty text first, so that applying the
// page keeps its own code.
void QVPinFollow::fillFollowCells(int row, const QVPortConnection& entry)
{
    // Needs an owner with a current record; fillTable and addPin check both before they call.
    QVMemoryBase* record = owner->wizardCurrentRecord();
    const auto changed = [this](int r, int c) { fTabChanged(r, c); };
    const QStringList boards = qvBoardChoices(record);
    qvSetChoiceCell(m_table, row, Board, boards, entry.board, changed);
    qvWidenColumn(m_table, Board, qMax(qvTextWidth(m_table, followText("Board")), widest(m_table, boards)) + 30);
    // Read back from the cell, not taken from the entry: a board missing from the record's list
    // falls back to the empty first choice, and the nets must fit the board that is shown.
    const QString board = qvCellText(m_table, row, Board);
    if (board.isEmpty()) {
        // Without a board the only net is the empty one, so writeTable refuses the row until a
        // board and a net are chosen.
        qvSetChoiceCell(m_table, row, Net, QStringList(QString()), entry.net, changed);
    } else {
        // The reference points into the owner's cache, so it is used up before another board is
        // looked up.
        const NetListStruct& nets = qvNetList(owner, record, m_table, board);
        qvSetChoiceCell(m_table, row, Net, *nets.nets, entry.net, changed);
        qvWidenColumn(m_table, Net, nets.width + 30);
    }
    QStringList assignments{QStringLiteral("EQUAL"), QStringLiteral("INVERTED")};
    QString current = entry.assignment == 6 ? QStringLiteral("INVERTED") : QStringLiteral("EQUAL");
    // Code 3, for example, gives the choices "", EQUAL and INVERTED with "" current, while code 6
    // gives just the two names with INVERTED current.
    if (entry.assignment != 5 && entry.assignment != 6) {
        assignments.prepend(QString());
        current = QString();
    }
    qvSetChoiceCell(m_table, row, Assignment, assignments, current, changed);
    qvWidenColumn(m_table, Assignment, qvTextWidth(m_table, QStringLiteral("INVERTED")) + 30);
}

// Rebuilds the rows and m_rowSources together from the record, so edits not yet written are lost.
// Board, net and assignment are choice boxes in both modes; modify decides only about the element
// and pin columns. Without an owner or record the table stays as it is.
void QVPinFollow::fillTable(bool modify)
{
    QVMemoryBase* record = owner ? owner->wizardCurrentRecord() : nullptr;
    if (!record)
        return;
    QVWaitCursor wait;
    // Drops the old rows with their boxes. Without modify the rows are reused, and qvSetTextCell
    // removes boxes left over in the element and pin columns.
    if (modify)
        m_table->setRowCount(0);
    const QVPortConnectionList entries = record->followPortConnectionList;
    m_table->setRowCount(static_cast<int>(entries.size()));
    m_rowSources.clear();
    int row = 0;
    for (const QVPortConnection& entry : entries) {
        scratchElement = entry.memoryElement;
        // Appended once per row, so that index and row number agree when writeTable looks up the
        // source.
        m_rowSources.append(entry);
        qvSetTextCell(m_table, row, Icon, QString());
        m_table->item(row, Icon)->setIcon(
            qvPageIcon(entry.pinKind == 2 || entry.pinKind == 3 ? "designer_wizarddialog.png" : "none.png"));
        if (modify) {
            // Has to come before the pins are collected, because matchingElements reads the three
            // cells filled here.
            fillElementChoices(row, entry.memoryElement.getBoard(), entry.memoryElement.getDevice(), true, false,
                               entry.memoryElement.getSubdevice());
            // The entry's pins from the pins of the matching elements.
            QStringList nrs, ids;
            for (const QVMemoryElement& element : matchingElements(row)) {
                record->getPortNrList(element, nrs);
                record->getPortIdList(element, ids);
            }
            qvNaturalSort(nrs);
            qvNaturalSort(ids);
            // The empty choice is put in front after sorting, so index 0 means no pin, and a pin
            // that is not in the list falls back to it.
            nrs.prepend(QString());
            ids.prepend(QString());
            const auto changed = [this](int r, int c) { fTabChanged(r, c); };
            qvSetChoiceCell(m_table, row, PinNr, nrs, entry.pinNr, changed);
            qvSetChoiceCell(m_table, row, PinId, ids, entry.pinId, changed);
            qvWidenColumn(m_table, PinNr, qMax(qvTextWidth(m_table, followText("Pin Nr")), widest(m_table, nrs)) + 30);
            qvWidenColumn(m_table, PinId, qMax(qvTextWidth(m_table, followText("Pin Id")), widest(m_table, ids)) + 30);
            // The identifier leads: the number paired with it replaces the entry's own number if
            // the two differ, and if either cell is empty both become empty.
            pairPins(row, PinId);
        } else {
            qvSetTextCell(m_table, row, ElementBoard, entry.memoryElement.getBoard());
            qvSetTextCell(m_table, row, Device, entry.memoryElement.getDevice());
            qvSetTextCell(m_table, row, SubDevice, entry.memoryElement.getSubdevice());
            qvSetTextCell(m_table, row, PinNr, entry.pinNr);
            qvSetTextCell(m_table, row, PinId, entry.pinId);
        }
        fillFollowCells(row, entry);
        ++row;
    }
    m_table->setRowCount(row);
    // In the other mode these columns already got their widths from qvWidenColumn in the loop.
    if (!modify)
        for (int c : {Icon, Device, PinId})
            m_table->resizeColumnToContents(c);
    qvFitColumnsToView(m_table);
    if (row > 0)
        m_table->scrollTo(m_table->model()->index(row - 1, Icon));
}

// Columns 4 to 6 as choice lists: the boards of the record's elements, the devices of the board and
// the subdevices of board and device. sorted: in natural order (a filled row), else in element
// order (an added row). firstCurrent: the first entries are chosen, else the given board, device
// and subdevice.
void QVPinFollow::fillElementChoices(int row, const QString& board, const QString& device, bool sorted,
                                     bool firstCurrent, const QString& subdevice)
{
    // The order is fixed: the chosen board filters the devices, and board and device together
    // filter the subdevices. The returned text is what the box really shows, which may differ from
    // the name asked for.
    const QString chosenBoard = setElementChoice(row, ElementBoard, elementBoards(), board, sorted, firstCurrent);
    const QString chosenDevice = setElementChoice(row, Device, elementDevices(chosenBoard), device, sorted, firstCurrent);
    setElementChoice(row, SubDevice, elementSubdevices(chosenBoard, chosenDevice), subdevice, sorted, firstCurrent);
}

// No empty choice is added to these lists, so a name that is not found shows the first entry
// instead. An empty list leaves the box without a current entry and returns an empty text.
QString QVPinFollow::setElementChoice(int row, int column, QStringList entries, const QString& current, bool sorted,
                                      bool firstCurrent)
{
    if (sorted)
        qvNaturalSort(entries);
    const auto changed = [this](int r, int c) { fTabChanged(r, c); };
    QComboBox* box = qvSetChoiceCell(m_table, row, column, entries, firstCurrent ? QString() : current, changed);
    // The empty current text can match an empty name further down: with the entries "A" and "" it
    // finds index 1, and this sets it back to "A".
    if (firstCurrent && !entries.isEmpty())
        box->setCurrentIndex(0);
    // The element board column has no title text here, so 30 takes its place and the width asked
    // for is at least 60.
    const char* header = column == Device ? "Device" : column == SubDevice ? "Sub Device" : nullptr;
    const int width = qMax(header ? qvTextWidth(m_table, followText(header)) : 30, widest(m_table, entries));
    qvWidenColumn(m_table, column, width + 30);
    return box->currentText();
}

// Like the other element lookups, this uses the owner and its record unchecked; fillTable, addPin
// and fTabChanged make sure of them first.
QStringList QVPinFollow::elementBoards() const
{
    QStringList boards;
    for (const QVMemoryElement& e : owner->wizardCurrentRecord()->memoryElementList)
        appendUnique(boards, e.getBoard());
    return boards;
}

// A device name used on several boards counts only where the board matches; a board without
// elements gives an empty list.
QStringList QVPinFollow::elementDevices(const QString& board) const
{
    QStringList devices;
    for (const QVMemoryElement& e : owner->wizardCurrentRecord()->memoryElementList)
        if (e.getBoard() == board)
            appendUnique(devices, e.getDevice());
    return devices;
}

// With elements A/D1/S1, A/D2/S2 and B/D1/S3, board A and device D1 give only S1.
QStringList QVPinFollow::elementSubdevices(const QString& board, const QString& device) const
{
    QStringList subdevices;
    for (const QVMemoryElement& e : owner->wizardCurrentRecord()->memoryElementList)
        if (e.getBoard() == board && e.getDevice() == device)
            appendUnique(subdevices, e.getSubdevice());
    return subdevices;
}

// The record's elements that the row's columns 4, 5 and 6 name.
QVMemoryElementList QVPinFollow::matchingElements(int row) const
{
    // The comparison below is the == of QVMemoryElement, the same one that indexOf uses in
    // writeTable, so both agree on which element a row names.
    const QVMemoryElement key(qvCellText(m_table, row, ElementBoard), qvCellText(m_table, row, Device),
                              qvCellText(m_table, row, SubDevice));
    QVMemoryElementList matching;
    for (const QVMemoryElement& e : owner->wizardCurrentRecord()->memoryElementList)
        if (e == key)
            matching.append(e);
    return matching;
}

// The pin number and pin identifier at one position of an element's pin lists belong together:
// choosing one chooses the other; an empty one empties both.
void QVPinFollow::pairPins(int row, int chosenColumn)
{
    QVMemoryBase* record = owner->wizardCurrentRecord();
    QComboBox* nrBox = qvChoiceCell(m_table, row, PinNr);
    QComboBox* idBox = qvChoiceCell(m_table, row, PinId);
    const QString chosen = qvCellText(m_table, row, chosenColumn);
    for (const QVMemoryElement& element : matchingElements(row)) {
        QStringList nrs, ids;
        // The two boxes are sorted separately, so their indexes do not correspond and the pairing
        // goes through these lists instead. With identifiers D10, D2 and numbers 7, 3, choosing D2
        // finds position 1 and so number 3.
        record->getPortList(element, nrs, ids);
        const QStringList& from = chosenColumn == PinNr ? nrs : ids;
        const QStringList& to = chosenColumn == PinNr ? ids : nrs;
        // An empty choice skips the search, and the size check below covers lists of different
        // lengths.
        const qsizetype at = chosen.isEmpty() ? -1 : from.indexOf(chosen);
        // Setting an index from code does not emit activated, so this does not lead back into
        // fTabChanged.
        if (at >= 0 && at < to.size())
            qvChoose(chosenColumn == PinNr ? idBox : nrBox, to.at(at));
    }
    if (qvCellText(m_table, row, PinNr).isEmpty() || qvCellText(m_table, row, PinId).isEmpty()) {
        qvChoose(nrBox, QString());
        qvChoose(idBox, QString());
    }
}

// The new row shows the first element and EQUAL but no pin or net, so writeTable refuses the page
// until these are chosen.
void QVPinFollow::addPin()
{
    QVMemoryBase* record = owner ? owner->wizardCurrentRecord() : nullptr;
    if (!record)
        return;
    QVWaitCursor wait;
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    // Keeps m_rowSources in step with the table; nullopt tells writeTable that no entry stands
    // behind the row.
    m_rowSources.append(std::nullopt);
    qvSetTextCell(m_table, row, Icon, QString());
    m_table->item(row, Icon)->setIcon(qvPageIcon("none.png"));
    fillElementChoices(row, QString(), QString(), false, true);

    QStringList nrs, ids;
    // This is the element the row shows: the choices above are in element order, so the first
    // board, its first device and that device's first subdevice all come from the first element.
    if (!record->memoryElementList.isEmpty())
        record->getPortList(record->memoryElementList.first(), nrs, ids);
    qvNaturalSort(nrs);
    qvNaturalSort(ids);
    nrs.prepend(QString());
    ids.prepend(QString());
    const auto changed = [this](int r, int c) { fTabChanged(r, c); };
    qvSetChoiceCell(m_table, row, PinNr, nrs, QString(), changed);
    qvSetChoiceCell(m_table, row, PinId, ids, QString(), changed);
    qvWidenColumn(m_table, PinNr, qMax(qvTextWidth(m_table, followText("Pin Nr")), widest(m_table, nrs)) + 30);
    qvWidenColumn(m_table, PinId, qMax(qvTextWidth(m_table, followText("Pin Id")), widest(m_table, ids)) + 30);
    pairPins(row, PinId);

    QVPortConnection fresh;
    // Code 5 makes EQUAL current and keeps the empty choice off the list.
    fresh.assignment = 5;
    fillFollowCells(row, fresh);
    m_table->scrollTo(m_table->model()->index(row, Icon));
}

void QVPinFollow::removePin()
{
    // The current row is -1 when there is none, and then nothing is removed.
    const int row = m_table->currentRow();
    if (row < 0)
        return;
    m_table->removeRow(row);
    // Without this the rows below would be written with the wrong sources: after removing row 1 of
    // rows 0 to 2, the entry at index 2 must move to 1.
    if (row < m_rowSources.size())
        m_rowSources.removeAt(row);
}

// Runs when the user picks a choice. Indexes set from code do not come through here, so a case has
// to update the dependent columns itself.
void QVPinFollow::fTabChanged(int row, int column)
{
    QVMemoryBase* record = owner ? owner->wizardCurrentRecord() : nullptr;
    if (!record || row < 0 || row >= m_table->rowCount())
        return;
    const auto changed = [this](int r, int c) { fTabChanged(r, c); };
    switch (column) {
    case Board: {
        const QString board = qvCellText(m_table, row, Board);
        QStringList nets;
        if (!board.isEmpty()) {
            const NetListStruct& list = qvNetList(owner, record, m_table, board);
            nets = *list.nets;
            qvWidenColumn(m_table, Net, list.width + 30);
        }
        // The former net belongs to the former board, so the list is replaced and no net is kept.
        // With no board the box has no entries and its text is empty; otherwise index 0 is the
        // empty choice.
        QComboBox* net = qvSetChoiceCell(m_table, row, Net, nets, QString(), changed);
        if (net->count() > 0) {
            net->setCurrentIndex(0);
            m_table->scrollTo(m_table->model()->index(row, Icon));
        }
        break;
    }
    case ElementBoard: {
        const QString board = qvCellText(m_table, row, ElementBoard);
        // The device comes first, because its new name decides which subdevices are listed.
        const QString device = setElementChoice(row, Device, elementDevices(board), QString(), false, true);
        setElementChoice(row, SubDevice, elementSubdevices(board, device), QString(), false, true);
        break;
    }
    case Device:
        setElementChoice(row, SubDevice,
                         elementSubdevices(qvCellText(m_table, row, ElementBoard), qvCellText(m_table, row, Device)),
                         QString(), false, true);
        break;
    case PinNr:
    case PinId:
        // The column the user changed leads, and the other one follows.
        pairPins(row, column);
        break;
    default:
        break; // a change of the assignment leaves the net as it is
    }
}

// Rebuilds the whole list from the rows in table order. It returns false without a message if
// there is no owner or record, and with one if a row is refused.
bool QVPinFollow::writeTable()
{
    QVMemoryBase* record = owner ? owner->wizardCurrentRecord() : nullptr;
    if (!record)
        return false;
    // Every row is checked before anything is written, so a refused page leaves the record as it was.
    for (int row = 0; row < m_table->rowCount(); ++row) {
        // The board needs no test of its own, since an empty board leaves no net to choose.
        // qvCellText reads plain texts and choice boxes alike, so the check works for both ways of
        // filling.
        if (qvCellText(m_table, row, Net).isEmpty() || qvCellText(m_table, row, PinId).isEmpty() ||
            qvCellText(m_table, row, PinNr).isEmpty()) {
            QVPrompter::information(m_page, QCoreApplication::translate(kFollowContext, m_title),
                                    followText("One or more Net Assignments not filled in correctly"));
            return false;
        }
    }
    record->clearFollowPortConnectionList();
    const QVMemoryElementList elements = record->memoryElementList;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        // value() gives nullopt for a row beyond the list. Starting from the source entry keeps
        // the fields that have no column, such as pinKind.
        const std::optional<QVPortConnection> source = m_rowSources.value(row);
        QVPortConnection c = source.value_or(QVPortConnection());
        // The row's own element: the record's element of that board, device and subdevice, else the
        // element of the entry the row came from, else those three fields alone.
        const QVMemoryElement key(qvCellText(m_table, row, ElementBoard), qvCellText(m_table, row, Device),
                                  qvCellText(m_table, row, SubDevice));
        const qsizetype at = elements.indexOf(key);
        if (at >= 0)
            c.memoryElement = elements.at(at);
        else if (!source)
            c.memoryElement = key;
        // Matters when the element comes from the source entry: the names shown in the cells
        // replace its names, while its other fields stay.
        c.memoryElement.setBoard(key.getBoard());
        c.memoryElement.setDevice(key.getDevice());
        c.memoryElement.setSubdevice(key.getSubdevice());
        scratchElement = c.memoryElement;
        c.pinNr = qvCellText(m_table, row, PinNr);
        c.pinId = qvCellText(m_table, row, PinId);
        c.net = qvCellText(m_table, row, Net);
        c.board = qvCellText(m_table, row, Board);
        const QString assignment = qvCellText(m_table, row, Assignment);
        // "INVERTED" does not contain "EQUAL", so the order of the two tests is free; the empty
        // text matches neither.
        if (assignment.contains(QLatin1String("EQUAL")))
            c.assignment = 5;
        else if (assignment.contains(QLatin1String("INVERTED")))
            c.assignment = 6;
        else if (!source)
            c.assignment = 0; // an entry of another code keeps its own while the cell shows the empty text
        record->appendFollowPortConnection(c);
    }
    return true;
}

// The text goes to the net of the current row, whichever cell has the focus.
void QVPinFollow::pasteClipboard()
{
    qvPasteNet(m_table, Net);
}

// The last argument is the table that QVPinFollow fills and reads; the title before it heads the
// message about a refused page.
QVAppNANDFlashProgramPinFollowWizard::QVAppNANDFlashProgramPinFollowWizard(QVWizardPageOwner* owner, QWidget* parent)
    : QVAppNANDFlashProgramPinFollowTab(parent), QVPinFollow(this, owner, "NAND Flash Program", PinFollowAssignments)
{
    connect(AddPin, &QAbstractButton::released, this, &QVAppNANDFlashProgramPinFollowWizard::addPin);
    connect(RemovePin, &QAbstractButton::released, this, &QVAppNANDFlashProgramPinFollowWizard::removePin);
    setUpPage();
}

QVAppNANDFlashProgramPinFollowWizard::~QVAppNANDFlashProgramPinFollowWizard() = default;

// The rows were already stored by applyPage, so the table is not read here.
void QVAppNANDFlashProgramPinFollowWizard::acceptApplication(const QString& applicationId, bool generate)
{
    qvAcceptWizardRun(owner, applicationId, generate);
}

// Neither the table nor the connection list is touched here; the shared helper gets the owner and
// the id.
void QVAppNANDFlashProgramPinFollowWizard::rejectApplication(const QString& applicationId)
{
    qvRejectWizardRun(owner, applicationId);
}

QVAppFlashTestPinFollowWizard::QVAppFlashTestPinFollowWizard(QVWizardPageOwner* owner, QWidget* parent)
    : QVAppFlashTestPinFollowTab(parent), QVPinFollow(this, owner, "Flash Test", PinFollowAssignments)
{
    // The slots named here are the class's own wrappers, since QVPinFollow has no slots to connect
    // to.
    connect(AddPin, &QAbstractButton::released, this, &QVAppFlashTestPinFollowWizard::addPin);
    connect(RemovePin, &QAbstractButton::released, this, &QVAppFlashTestPinFollowWizard::removePin);
    setUpPage();
}

QVAppFlashTestPinFollowWizard::~QVAppFlashTestPinFollowWizard() = default;

void QVAppFlashTestPinFollowWizard::acceptApplication(const QString& applicationId, bool generate)
{
    qvAcceptWizardRun(owner, applicationId, generate);
}

void QVAppFlashTestPinFollowWizard::rejectApplication(const QString& applicationId)
{
    qvRejectWizardRun(owner, applicationId);
}

QVAppLogicTestPinFollowWizard::QVAppLogicTestPinFollowWizard(QVWizardPageOwner* owner, QWidget* parent)
    : QVAppLogicTestPinFollowTab(parent), QVPinFollow(this, owner, "Logic Test", PinFollowAssignments)
{
    connect(AddPin, &QAbstractButton::released, this, &QVAppLogicTestPinFollowWizard::addPin);
    connect(RemovePin, &QAbstractButton::released, this, &QVAppLogicTestPinFollowWizard::removePin);
    // Comes last, when the table and the owner have been handed to QVPinFollow.
    setUpPage();
}

QVAppLogicTestPinFollowWizard::~QVAppLogicTestPinFollowWizard() = default;

void QVAppLogicTestPinFollowWizard::acceptApplication(const QString& applicationId, bool generate)
{
    qvAcceptWizardRun(owner, applicationId, generate);
}

void QVAppLogicTestPinFollowWizard::rejectApplication(const QString& applicationId)
{
    qvRejectWizardRun(owner, applicationId);
}

QVAppMemoryTestPinFollowWizard::QVAppMemoryTestPinFollowWizard(QVWizardPageOwner* owner, QWidget* parent)
    : QVAppMemoryTestPinFollowTab(parent), QVPinFollow(this, owner, "Memory Test", PinFollowAssignments)
{
    connect(AddPin, &QAbstractButton::released, this, &QVAppMemoryTestPinFollowWizard::addPin);
    connect(RemovePin, &QAbstractButton::released, this, &QVAppMemoryTestPinFollowWizard::removePin);
    // Sets up the paste shortcut and the column widths; the rows come later, from newApplication
    // or modifyApplication.
    setUpPage();
}

QVAppMemoryTestPinFollowWizard::~QVAppMemoryTestPinFollowWizard() = default;

void QVAppMemoryTestPinFollowWizard::acceptApplication(const QString& applicationId, bool generate)
{
    qvAcceptWizardRun(owner, applicationId, generate);
}

void QVAppMemoryTestPinFollowWizard::rejectApplication(const QString& applicationId)
{
    qvRejectWizardRun(owner, applicationId);
}
