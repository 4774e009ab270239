/*
 * Shows the record's programmable devices as a tree of boards and edits the file names of the
 * selected one. While the user works, the tree items hold the state: edits and check marks change
 * the items, and the record is written only when the page is applied. newApplication or
 * modifyApplication must come first, since they set up the working record that the tree is filled
 * from and applyPage writes to. Accepting or rejecting then ends the page's hold on its records.
 */
#include "qvappiscprogramelementswizard.h"

#include "appiscprogrampi.h"

#include <contentwidths.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>
#include <qvprompter/prompter.h>

#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kHelpModule = QStringLiteral("Application PLD ISC Program Plugin");

QPixmap pageImage(const char* name)
{
    return QPixmap(QStringLiteral(":/" QV_PLD_MODULE "/images/") + QString::fromLatin1(name));
}

// A chosen file name cleaned of "." and ".." parts, with native separators.
QString cleanedName(const QString& name)
{
    return QDir::toNativeSeparators(QDir::cleanPath(name));
}

// The type tag is what makes the static_cast valid. Plain items, such as the root and the
// "Programmable Devices" headings, give null, as does a null item, so callers can pass whatever
// the tree returns and test the result.
QVISCCheckListItem* iscItem(QTreeWidgetItem* item)
{
    return item && item->type() == QVISCCheckListItem::Rtti ? static_cast<QVISCCheckListItem*>(item) : nullptr;
}

} // namespace

// Rtti goes to the base as the item type, the tag iscItem tests; without it the item would be
// treated as a plain one.
QVISCCheckListItem::QVISCCheckListItem(QTreeWidgetItem* parent, const QString& text)
    : QTreeWidgetItem(parent, Rtti)
{
    setText(0, text);
}

QVAppISCProgramElementsWizard::QVAppISCProgramElementsWizard(QViAppGen* owner)
    : QWidget(nullptr), m_owner(owner)
{
    setObjectName(QStringLiteral("ISCProgElementsWizard"));
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("m_Layout"));
    layout->setContentsMargins(11, 11, 11, 11);
    layout->setSpacing(6);

    m_PartsList = new QTreeWidget(this);
    m_PartsList->setObjectName(QStringLiteral("m_PartsList"));
    m_PartsList->setColumnCount(2);
    m_PartsList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(m_PartsList);

    auto* column = new QVBoxLayout();
    column->setObjectName(QStringLiteral("m_verticalLayout"));
    column->setSpacing(6);
    m_groupBox = new QGroupBox(this);
    m_groupBox->setObjectName(QStringLiteral("m_groupBox"));
    auto* box = new QVBoxLayout(m_groupBox);
    box->setSpacing(6);
    box->setContentsMargins(11, 11, 11, 11);
    box->setAlignment(Qt::AlignTop);
    m_hint = new QLabel(m_groupBox);
    m_hint->setObjectName(QStringLiteral("textLabel3"));
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignVCenter);
    box->addWidget(m_hint);

    // Builds one file field, with the label in row 0 and the edit and its button side by side in
    // row 1. The three reference parameters receive the new widgets, so the members are set only
    // once this has run for both fields.
    auto makeGrid = [&](const char* gridName, const char* labelName, const char* editName, const char* buttonName,
                        QLabel*& label, QLineEdit*& edit, QPushButton*& button) {
        auto* grid = new QGridLayout();
        grid->setObjectName(QString::fromLatin1(gridName));
        label = new QLabel(m_groupBox);
        label->setObjectName(QString::fromLatin1(labelName));
        grid->addWidget(label, 0, 0);
        edit = new QLineEdit(m_groupBox);
        edit->setObjectName(QString::fromLatin1(editName));
        grid->addWidget(edit, 1, 0);
        button = new QPushButton(m_groupBox);
        button->setObjectName(QString::fromLatin1(buttonName));
        button->setText(QStringLiteral("..."));
        button->setMaximumSize(30, 22);
        grid->addWidget(button, 1, 1);
        box->addLayout(grid);
    };
    makeGrid("m_gridLayout1", "textLabel1", "inputEdit", "browseInputButton", m_inputLabel, m_inputEdit, m_browseInput);
    makeGrid("m_gridLayout2", "textLabel2", "outputEdit", "browseOutputButton", m_outputLabel, m_outputEdit,
             m_browseOutput);
    column->addWidget(m_groupBox);
    column->addItem(new QSpacerItem(20, 60, QSizePolicy::Minimum, QSizePolicy::Expanding));
    layout->addLayout(column);

    // The texts must be in place before the sizes are taken below, because the hint's size depends
    // on its text.
    languageChange();
    // The instruction keeps the width its text asks for (two lines), so that it is never cut and
    // the file fields below it have room for a path; the page opens at least that wide.
    m_hint->setMinimumWidth(m_hint->sizeHint().width());
    keepTreeColumnsWhole(m_PartsList);
    resize(QSize(330, 336).expandedTo(minimumSizeHint()));
    m_inputEdit->setEnabled(false);
    m_outputEdit->setEnabled(false);

    // Connected after the edits exist, since the handler uses them. The lambda drops the previous
    // item, which the handler does not need.
    connect(m_PartsList, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { selectionChanged(current); });
    connect(m_browseOutput, &QPushButton::clicked, this, &QVAppISCProgramElementsWizard::browseForOutputFile);
    connect(m_browseInput, &QPushButton::clicked, this, &QVAppISCProgramElementsWizard::browseForInputFile);
    // textChanged fires for setText as well as for typing, so a name chosen in a file dialog
    // reaches the device item by the same path as a typed one.
    connect(m_inputEdit, &QLineEdit::textChanged, this, &QVAppISCProgramElementsWizard::inputTextChanged);
    connect(m_outputEdit, &QLineEdit::textChanged, this, &QVAppISCProgramElementsWizard::outputTextChanged);

    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(kHelpModule, QStringLiteral("Generation Dialog"), this);
}

QVAppISCProgramElementsWizard::~QVAppISCProgramElementsWizard() = default;

void QVAppISCProgramElementsWizard::languageChange()
{
    setWindowTitle(tr("Select 1532 programming target"));
    m_PartsList->setHeaderLabels({tr("Devices"), tr("Device Type")});
    m_groupBox->setTitle(tr("Files"));
    m_hint->setText(tr("Select the appropriate files for the selected target."));
    m_inputLabel->setText(tr("input"));
    m_outputLabel->setText(tr("output"));
}

// Clearing a filled edit emits textChanged, which writes the empty text into the current item.
// Call this only when the current item is not a device or the tree is about to be rebuilt;
// otherwise the selected device loses its file names.
void QVAppISCProgramElementsWizard::clearFileFields()
{
    m_inputEdit->clear();
    m_inputEdit->setEnabled(false);
    m_browseInput->setEnabled(false);
    m_outputEdit->clear();
    m_outputEdit->setEnabled(false);
    m_browseOutput->setEnabled(false);
}

void QVAppISCProgramElementsWizard::newApplication(const QString& testConfigId, const QString& templateAppId)
{
    clearFileFields();
    QVService<QViDatabase> db;
    QVHeld<QViApplication> templ;
    // A nonzero result counts as a failed lookup. The holder is then emptied, so the new record
    // starts without a template, just as when no template id is given.
    if (db && !templateAppId.isEmpty() && db->application(templateAppId, 1, templ.out()) != 0)
        templ.reset();
    // The records must be started before the tree is filled, because fillTree reads the working
    // record.
    m_records.startNew(testConfigId, templ.get());
    fillTree();
    keepTreeColumnsWhole(m_PartsList);
}

void QVAppISCProgramElementsWizard::modifyApplication(const QString& testConfigId)
{
    clearFileFields();
    m_records.startEdit(testConfigId);
    fillTree();
    keepTreeColumnsWhole(m_PartsList);
}

void QVAppISCProgramElementsWizard::fillTree()
{
    m_PartsList->clear();
    // clear() has deleted the old root together with its children, so the pointer has to be
    // replaced before anything reads it again.
    m_root = new QTreeWidgetItem(m_PartsList);
    m_root->setText(0, tr("Boards"));
    m_root->setExpanded(true);
    QVPldProgramIsc* rec = record();
    // Without a working record the tree shows the bare root, and applyPage then finds no device to
    // write.
    if (!rec)
        return;
    QVPldElementList potential;
    rec->getPotentialPldElementList(potential);
    if (potential.isEmpty()) {
        m_root->setText(0, tr("None"));
        return;
    }
    // Board items are looked up among the root's children only: a device named like a board must
    // not be taken for it.
    auto boardItem = [this](const QString& board) -> QVISCCheckListItem* {
        for (int i = 0; i < m_root->childCount(); ++i)
            if (QVISCCheckListItem* item = iscItem(m_root->child(i)); item && item->text(0) == board)
                return item;
        return nullptr;
    };
    QList<QVISCCheckListItem*> deviceItems;
    for (const QVPldElement& element : std::as_const(potential)) {
        // Devices of one board need not follow each other in the list. For A/U1, B/U1, A/U2 the
        // third element finds the existing item A, so A gets U1 and U2, and B gets U1.
        QVISCCheckListItem* board = boardItem(element.getBoard());
        if (!board) {
            board = new QVISCCheckListItem(m_root, element.getBoard());
            board->setKind(QVISCCheckListItem::Board);
            board->setIcon(0, QIcon(pageImage("BoardInstance.png")));
            board->setOn(false);
            board->setExpanded(true);
            // This heading has to stay the first child of its board: both the device insertion
            // below and applyPage reach the devices through child(0).
            auto* devices = new QTreeWidgetItem(board);
            devices->setText(0, tr("Programmable Devices"));
            devices->setIcon(0, QIcon(pageImage("component.png")));
            devices->setExpanded(true);
        }
        auto* device = new QVISCCheckListItem(board->child(0), element.getDevice());
        device->setKind(QVISCCheckListItem::Device);
        device->setFlags(device->flags() | Qt::ItemIsUserCheckable);
        // Setting a check state, even unchecked, is what makes the tree draw a check box for the
        // item.
        device->setOn(false);
        device->setDeviceType(element.getDeviceType());
        device->setText(1, element.getDeviceType());
        // A device already in the record is shown checked, with the stored type and file names in
        // place of the potential element's type. The match is by part identifier, and if several
        // stored elements match, the last one wins. One such device is enough to check its board.
        for (const QVPldElement& stored : std::as_const(rec->pldElementList)) {
            if (stored.getPartIdentifier() == element.getPartIdentifier()) {
                device->setOn(true);
                device->setDeviceType(stored.getDeviceType());
                device->setText(1, stored.getDeviceType());
                device->setInputFile(stored.getInFileName());
                device->setOutputFile(stored.getOutFileName());
                board->setOn(true);
            }
        }
    }
}

// Null when nothing is current or when the root or a heading is. A board item is returned too, so
// a caller that needs a device must check the kind.
QVISCCheckListItem* QVAppISCProgramElementsWizard::selectedIscItem() const
{
    return iscItem(m_PartsList->currentItem());
}

void QVAppISCProgramElementsWizard::selectionChanged(QTreeWidgetItem* item)
{
    QVISCCheckListItem* device = iscItem(item);
    // The root, the headings and the boards have no files to edit, so the fields are emptied and
    // locked. By now the item just left is no longer current, so the clearing cannot touch its
    // names.
    if (!device || device->kind() != QVISCCheckListItem::Device) {
        clearFileFields();
        return;
    }
    // Reading the item's names back into the edits passes through the edit slots: take both
    // names first.
    const QString input = device->inputFile();
    const QString output = device->outputFile();
    m_inputEdit->setEnabled(true);
    m_inputEdit->setText(input);
    m_outputEdit->setEnabled(true);
    m_outputEdit->setText(output);
    m_browseInput->setEnabled(true);
    m_browseOutput->setEnabled(true);
    // A device's parent is the heading and its grandparent the board. The board's mark is for
    // display: applyPage decides by the marks of the devices alone.
    if (QVISCCheckListItem* board = iscItem(device->parent() ? device->parent()->parent() : nullptr))
        board->setOn(true);
}

void QVAppISCProgramElementsWizard::inputTextChanged(const QString& text)
{
    // Each change goes straight into the item, so switching to another device needs no separate
    // save step.
    if (QVISCCheckListItem* item = selectedIscItem())
        item->setInputFile(text);
}

void QVAppISCProgramElementsWizard::outputTextChanged(const QString& text)
{
    if (QVISCCheckListItem* item = selectedIscItem())
        item->setOutputFile(text);
}

void QVAppISCProgramElementsWizard::browseForInputFile()
{
    const QString filter =
        tr("1532 input files") + QStringLiteral(" (*.isc);;") + tr("All Files") + QStringLiteral(" (*.*)");
    const QString name = QVPrompter::getOpenFileName(this, tr("Select 1532 input file"), QString(), filter);
    // setText passes through inputTextChanged, which stores the name in the selected item. A
    // cancelled dialog returns an empty name and the old one stays.
    if (!name.isEmpty())
        m_inputEdit->setText(cleanedName(name));
}

void QVAppISCProgramElementsWizard::browseForOutputFile()
{
    const QString name = QVPrompter::getSaveFileName(this, QStringLiteral("Select 1532 output file"), QString(),
                                                     QStringLiteral("1532 output files (*.iot)"));
    if (!name.isEmpty())
        m_outputEdit->setText(cleanedName(name));
}

bool QVAppISCProgramElementsWizard::applyPage(const QString& applicationName)
{
    QVPldProgramIsc* rec = record();
    // With no record there is nothing to write, and that does not count as a failure.
    if (!rec)
        return true;
    rec->setApplicationId(applicationName);
    // The element list is rebuilt from the tree, so a device that was unchecked since the last
    // time drops out and a checked one is not entered twice.
    rec->clearPldElementList();
    QStringList refused;
    // m_root is null until the tree has first been filled. With no boards the loop does not run,
    // and the record keeps an empty list.
    for (int b = 0; m_root && b < m_root->childCount(); ++b) {
        QVISCCheckListItem* board = iscItem(m_root->child(b));
        QTreeWidgetItem* devices = board ? board->child(0) : nullptr;
        for (int d = 0; devices && d < devices->childCount(); ++d) {
            QVISCCheckListItem* device = iscItem(devices->child(d));
            // Only checked devices become elements; file names entered for an unchecked one are
            // not written to the record.
            if (!device || !device->isOn())
                continue;
            QVPldElement element(board->text(0), device->text(0), device->deviceType());
            element.setInFileName(device->inputFile());
            element.setOutFileName(device->outputFile());
            if (!rec->appendAndSetPldElement(element)) {
                refused.append(element.deviceText());
                // Leaves only the loop over this board's devices. If A/U1 is refused, A/U2 is not
                // tried but B/U1 still is, so at most one device per board is reported.
                break;
            }
        }
    }
    // The warnings wait until the whole tree has been walked, so no message box interrupts the
    // writing. Elements taken before or after a refusal stay in the record even though the result
    // is false.
    for (const QString& device : std::as_const(refused))
        QVPrompter::warning(this, tr("PLD 1532 Program"), tr("Device '%1' was refused by the application").arg(device));
    return refused.isEmpty();
}

void QVAppISCProgramElementsWizard::acceptApplication(const QString& applicationId, bool accepted)
{
    if (accepted && m_owner)
        m_owner->generateApplication(applicationId);
    // Runs whether or not the application was accepted; only the generation depends on that and on
    // having an owner.
    m_records.keep();
}

void QVAppISCProgramElementsWizard::rejectApplication(const QString&)
{
    m_records.cancel();
}

void QVAppISCProgramElementsWizard::defaults(const QString&) {}

// QT_TRANSLATE_NOOP only marks the title for the translation tools, under the base dialog's
// context, and passes the literal on unchanged. A null name is replaced by the class name.
QVAppISCProgramGenDlg::QVAppISCProgramGenDlg(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QVPldProgramGenDlg(parent, name ? name : "QVAppISCProgramGenDlg", modal, flags,
                         QT_TRANSLATE_NOOP("QVPldProgramGenDlg", "PLD 1532 Program Application"))
{
}
