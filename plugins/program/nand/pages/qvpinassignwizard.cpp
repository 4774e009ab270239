/*
 * Shows the record's required port connections in a table, keeps the cells of each row consistent
 * while the user edits them and writes them back. fillTable builds the rows and remembers their
 * source entries in m_rowSources; a change in a choice cell comes back through pTabChanged, which
 * rebuilds the net choices and reapplies the enabling rule; writeTable checks the rows and
 * rebuilds the record's list. The record is reached through the owner, so its current record must
 * be set before the table is filled. The wizard classes at the end add a form and a title and
 * share the rest.
 */
#include "qvpinassignwizard.h"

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

const char* const kContext = "QVPinPages";

QString translate(const char* text)
{
    return QCoreApplication::translate(kContext, text);
}

const QStringList& assignmentChoices()
{
    // The order is what the user sees, not the code: IGNORE is at index 3 but has code 4, and TAP
    // is at index 4 but has code 3. A box's index must therefore not be stored as the assignment.
    static const QStringList choices{QString(), QStringLiteral("INDIRECT"), QStringLiteral("INVERT"),
                                     QStringLiteral("IGNORE"), QStringLiteral("TAP")};
    return choices;
}

} // namespace

// The title is kept as a pointer, not copied, so it must outlive the page, as the string literals
// passed below do.
QVPinAssignment::QVPinAssignment(QWidget* page, QVWizardPageOwner* pageOwner, const char* title, QTableWidget* table)
    : owner(pageOwner), m_page(page), m_title(title), m_table(table)
{
}

QVPinAssignment::~QVPinAssignment() = default;

int QVPinAssignment::assignmentCode(const QString& text)
{
    if (text == QLatin1String("INDIRECT"))
        return 1;
    if (text == QLatin1String("INVERT"))
        return 2;
    if (text == QLatin1String("IGNORE"))
        return 4;
    if (text == QLatin1String("TAP"))
        return 3;
    // An empty cell and any unknown text count as unassigned; the comparison is case sensitive.
    return 0;
}

QString QVPinAssignment::assignmentText(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("INDIRECT");
    case 2:
        return QStringLiteral("INVERT");
    case 3:
        return QStringLiteral("TAP");
    case 4:
        return QStringLiteral("IGNORE");
    // A code outside 1 to 4 shows as empty, so a stored 7, for instance, would be written back as
    // 0.
    default:
        return QString();
    }
}

void QVPinAssignment::setUpPage()
{
    auto* paste = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_V), m_table);
    // Ctrl+V works while the table or a widget inside it, such as a cell's box, has the focus, and
    // stays free for the rest of the page.
    paste->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(paste, &QShortcut::activated, m_page, [this] { pasteClipboard(); });
    for (int c = 0; c < m_table->columnCount(); ++c)
        m_table->resizeColumnToContents(c);
    m_table->verticalHeader()->hide();
    // Long board, net and device names never push a column title past the table's edge: the table
    // asks for the room its columns want (up to a width a screen holds), then elides.
    qvFitColumnsToView(m_table, kQvPinTableWidest);
    qvRegisterPageHelp(owner, QStringLiteral("Pin Assign Dialog"), m_page);
}

// The owner and its current record must exist; both callers return early without them. The flag
// decides what an empty board offers: no entry at all, or one empty entry.
void QVPinAssignment::setNetChoices(int row, const QString& board, const QString& current,
                                    bool emptyBoardGetsNoEntries)
{
    const auto changed = [this](int r, int c) { pTabChanged(r, c); };
    QVMemoryBase* record = owner->wizardCurrentRecord();
    if (board.isEmpty()) {
        // An empty board has no nets; nothing is looked up or cached for it.
        qvSetChoiceCell(m_table, row, Net, emptyBoardGetsNoEntries ? QStringList() : QStringList(QString()), current,
                        changed);
        return;
    }
    const NetListStruct& nets = qvNetList(owner, record, m_table, board);
    qvSetChoiceCell(m_table, row, Net, *nets.nets, current, changed);
    qvWidenColumn(m_table, Net, nets.width + 30);
}

void QVPinAssignment::fillTable(bool modify)
{
    QVMemoryBase* record = owner ? owner->wizardCurrentRecord() : nullptr;
    if (!record)
        return;
    QVWaitCursor wait;
    if (modify)
        m_table->setRowCount(0);
    // A copy is needed because writeTable clears the record's list and then builds the new entries
    // from m_rowSources. Index i in it belongs to table row i, so rows must not be sorted or
    // removed in between.
    const QVPortConnectionList entries = record->requiredPortConnectionList;
    m_table->setRowCount(static_cast<int>(entries.size()));
    m_rowSources = entries;
    const auto changed = [this](int r, int c) { pTabChanged(r, c); };
    const QStringList boards = qvBoardChoices(record);
    int boardWidth = qvTextWidth(m_table, translate("Board"));
    for (const QString& b : boards)
        boardWidth = qMax(boardWidth, qvTextWidth(m_table, b));

    int row = 0;
    for (const QVPortConnection& entry : entries) {
        scratchElement = entry.memoryElement;
        qvSetTextCell(m_table, row, Icon, QString());
        m_table->item(row, Icon)->setIcon(
            qvPageIcon(entry.pinKind == 2 || entry.pinKind == 3 ? "designer_wizarddialog.png" : "none.png"));
        qvSetTextCell(m_table, row, ElementBoard, entry.memoryElement.getBoard());
        qvSetTextCell(m_table, row, Device, entry.memoryElement.getDevice());
        qvSetTextCell(m_table, row, SubDevice, entry.memoryElement.getSubdevice());
        qvSetTextCell(m_table, row, PinNr, entry.pinNr);
        qvSetTextCell(m_table, row, PinId, entry.pinId);

        qvSetChoiceCell(m_table, row, Board, boards, entry.board, changed);
        qvWidenColumn(m_table, Board, boardWidth + 30);
        // The net choices follow the board the cell really holds, which is read back instead of
        // taken from entry.board.
        setNetChoices(row, qvCellText(m_table, row, Board), entry.net, modify);
        qvSetChoiceCell(m_table, row, Assignment, assignmentChoices(), assignmentText(entry.assignment), changed);
        qvWidenColumn(m_table, Assignment, qvTextWidth(m_table, QStringLiteral("IGNORE")) + 30);
        // Needs all three boxes of the row, so it comes last. An entry with code 0 but a stored
        // board and net shows both as empty.
        applyEnablingRule(row);
        ++row;
    }
    m_table->setRowCount(row);
    if (!modify)
        for (int c : {Icon, Device, PinId})
            m_table->resizeColumnToContents(c);
    qvFitColumnsToView(m_table);
    if (row > 0)
        m_table->scrollTo(m_table->model()->index(row - 1, Net));
}

void QVPinAssignment::applyEnablingRule(int row)
{
    const QString assignment = qvCellText(m_table, row, Assignment);
    const bool off = assignment.isEmpty() || assignment == QLatin1String("TAP") || assignment == QLatin1String("IGNORE");
    for (int c : {Board, Net}) {
        QComboBox* box = qvChoiceCell(m_table, row, c);
        if (!box)
            continue;
        // Emptied before it is disabled, so writeTable does not store a board or net left over
        // from an earlier INDIRECT or INVERT.
        if (off)
            qvChoose(box, QString());
        box->setEnabled(!off);
    }
}

bool QVPinAssignment::writeTable()
{
    QVMemoryBase* record = owner ? owner->wizardCurrentRecord() : nullptr;
    if (!record)
        return false;
    // Every row is checked before anything is written, so a refused page leaves the record as it was.
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QString board = qvCellText(m_table, row, Board);
        const QString net = qvCellText(m_table, row, Net);
        const QString assignment = qvCellText(m_table, row, Assignment);
        const bool any = !board.isEmpty() || !net.isEmpty() || !assignment.isEmpty();
        // A wholly empty row is allowed, and so are TAP and IGNORE alone. INDIRECT with board B1
        // and no net is refused, and so is a board without an assignment.
        const bool valid = !any || assignment == QLatin1String("TAP") || assignment == QLatin1String("IGNORE") ||
                           (!board.isEmpty() && !net.isEmpty() && !assignment.isEmpty());
        if (!valid) {
            QVPrompter::information(m_page, QCoreApplication::translate(kContext, m_title),
                                    translate("One or more Pin Assignments not filled in correctly"));
            return false;
        }
    }
    record->clearRequiredPortConnectionList();
    for (int row = 0; row < m_table->rowCount(); ++row) {
        // The row keeps the element (and what the record set) of the entry it was filled from.
        QVPortConnection c = m_rowSources.value(row);
        c.memoryElement.setBoard(qvCellText(m_table, row, ElementBoard));
        c.memoryElement.setDevice(qvCellText(m_table, row, Device));
        c.memoryElement.setSubdevice(qvCellText(m_table, row, SubDevice));
        scratchElement = c.memoryElement;
        c.pinNr = qvCellText(m_table, row, PinNr);
        c.pinId = qvCellText(m_table, row, PinId);
        c.net = qvCellText(m_table, row, Net);
        c.board = qvCellText(m_table, row, Board);
        c.assignment = assignmentCode(qvCellText(m_table, row, Assignment));
        record->appendRequiredPortConnection(c);
    }
    return true;
}

void QVPinAssignment::clearSelection()
{
    const auto changed = [this](int r, int c) { pTabChanged(r, c); };
    for (int row = 0; row < m_table->rowCount(); ++row) {
        bool selected = false;
        for (int c = 0; c < m_table->columnCount() && !selected; ++c)
            selected = m_table->selectionModel()->isSelected(m_table->model()->index(row, c));
        if (!selected)
            continue;
        if (QComboBox* board = qvChoiceCell(m_table, row, Board)) {
            qvChoose(board, QString());
            board->setEnabled(false);
        }
        // The row ends up with Board, Net and Assignment empty, which writeTable accepts as
        // unassigned. Choosing INDIRECT or INVERT later enables the boxes again through
        // pTabChanged.
        QComboBox* net = qvSetChoiceCell(m_table, row, Net, QStringList(), QString(), changed);
        m_table->resizeColumnToContents(Net);
        qvFitColumnsToView(m_table);
        net->setEnabled(false);
        qvChoose(qvChoiceCell(m_table, row, Assignment), QString());
    }
}

void QVPinAssignment::pTabChanged(int row, int column)
{
    if (!owner || !owner->wizardCurrentRecord() || row < 0 || row >= m_table->rowCount())
        return;
    // A change in Net must not come in here: the rebuild starts with no current net and would wipe
    // the choice just made. It also means that going from INDIRECT to INVERT resets the net to the
    // first entry.
    if (column == Assignment || column == Board) {
        const QString board = qvCellText(m_table, row, Board);
        setNetChoices(row, board, QString(), true);
        QComboBox* net = qvChoiceCell(m_table, row, Net);
        // An empty board leaves the box without entries, so there is nothing to select or scroll
        // to.
        if (net && net->count() > 0) {
            net->setCurrentIndex(0);
            m_table->scrollTo(m_table->model()->index(row, Net));
        }
    }
    // Comes after the rebuild, so the rule acts on the Net box as it now stands.
    applyEnablingRule(row);
}

void QVPinAssignment::pasteClipboard()
{
    qvPasteNet(m_table, Net);
}

// The tab is the first base class, so its widgets exist when PinAssignments is passed to
// QVPinAssignment, the last one.
QVAppNANDFlashProgramPinAssignWizard::QVAppNANDFlashProgramPinAssignWizard(QVWizardPageOwner* owner, QWidget* parent)
    : QVAppNANDFlashProgramPinAssignTab(parent), QVPinAssignment(this, owner, "NAND Flash Program", PinAssignments)
{
    connect(ClearSelection, &QAbstractButton::released, this, &QVAppNANDFlashProgramPinAssignWizard::clearSelection);
    setUpPage();
}

QVAppNANDFlashProgramPinAssignWizard::~QVAppNANDFlashProgramPinAssignWizard() = default;

void QVAppNANDFlashProgramPinAssignWizard::acceptApplication(const QString& applicationId)
{
    // Nothing is generated here, and the table is not read: applyPage must have written the rows
    // before.
    qvAcceptWizardRun(owner, applicationId, false);
}

void QVAppNANDFlashProgramPinAssignWizard::rejectApplication(const QString& applicationId)
{
    // Rows that applyPage has already written went into the working copy, so they leave the
    // configuration with it.
    qvRejectWizardRun(owner, applicationId);
}

QVAppFlashTestPinAssignWizard::QVAppFlashTestPinAssignWizard(QVWizardPageOwner* owner, QWidget* parent)
    : QVAppFlashTestPinAssignTab(parent), QVPinAssignment(this, owner, "Flash Test", PinAssignments)
{
    connect(ClearSelection, &QAbstractButton::released, this, &QVAppFlashTestPinAssignWizard::clearSelection);
    setUpPage();
}

QVAppFlashTestPinAssignWizard::~QVAppFlashTestPinAssignWizard() = default;

void QVAppFlashTestPinAssignWizard::acceptApplication(const QString& applicationId)
{
    qvAcceptWizardRun(owner, applicationId, false);
}

void QVAppFlashTestPinAssignWizard::rejectApplication(const QString& applicationId)
{
    qvRejectWizardRun(owner, applicationId);
}

QVAppLogicTestPinAssignWizard::QVAppLogicTestPinAssignWizard(QVWizardPageOwner* owner, QWidget* parent)
    : QVAppLogicTestPinAssignTab(parent), QVPinAssignment(this, owner, "Logic Test", PinAssignments)
{
    connect(ClearSelection, &QAbstractButton::released, this, &QVAppLogicTestPinAssignWizard::clearSelection);
    setUpPage();
}

QVAppLogicTestPinAssignWizard::~QVAppLogicTestPinAssignWizard() = default;

void QVAppLogicTestPinAssignWizard::acceptApplication(const QString& applicationId)
{
    qvAcceptWizardRun(owner, applicationId, false);
}

void QVAppLogicTestPinAssignWizard::rejectApplication(const QString& applicationId)
{
    // The first call clears the owner's current record, and without one the helper returns at
    // once, so a second call has no effect.
    qvRejectWizardRun(owner, applicationId);
}

QVAppMemoryTestPinAssignWizard::QVAppMemoryTestPinAssignWizard(QVWizardPageOwner* owner, QWidget* parent)
    : QVAppMemoryTestPinAssignTab(parent), QVPinAssignment(this, owner, "Memory Test", PinAssignments)
{
    // Unlike the released signal used by the other pages, clicked needs the mouse to be let go
    // over the button, so a press dragged off it clears nothing.
    connect(ClearSelection, &QAbstractButton::clicked, this, &QVAppMemoryTestPinAssignWizard::clearSelection);
    setUpPage();
}

QVAppMemoryTestPinAssignWizard::~QVAppMemoryTestPinAssignWizard() = default;

void QVAppMemoryTestPinAssignWizard::acceptApplication(const QString& applicationId)
{
    qvAcceptWizardRun(owner, applicationId, false);
}

void QVAppMemoryTestPinAssignWizard::rejectApplication(const QString& applicationId)
{
    qvRejectWizardRun(owner, applicationId);
}
