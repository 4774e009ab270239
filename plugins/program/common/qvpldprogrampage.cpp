/*
 * Lets the user pick a programmable device from a tree of boards and name its input file, then
 * writes the choice into the working record that record() returns. newApplication and
 * modifyApplication open that record through startNew or startEdit and then build the tree from
 * it, so the order of the two steps matters. selectionChanged turns the current item into check
 * marks, and applyPage reads the marks and the file field back into the record. The tree owns its
 * items; m_root and m_stored are plain pointers into it, renewed with each rebuild.
 */
#include "qvpldprogrampage.h"

#include <contentwidths.h>
#include <qvframework/qvihost.h>
#include <qvframework/qviplugin.h>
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

// Gives null for a null item and for the plain items of the tree (the root and the "Programmable
// Devices" nodes), so callers can pass whatever child() or parent() returned. The type number is
// what makes the static_cast valid.
QVPldCheckListItem* pldItem(QTreeWidgetItem* item)
{
    return item && item->type() == QVPldCheckListItem::Rtti ? static_cast<QVPldCheckListItem*>(item) : nullptr;
}

} // namespace

// Rtti handed to the base is what pldItem recognises; 1002 lies above QTreeWidgetItem::UserType
// (1000), where Qt leaves numbers to applications. The kind starts as Board, so a device item
// needs setKind(Device) or selectionChanged takes it for a board.
QVPldCheckListItem::QVPldCheckListItem(QTreeWidgetItem* parent, const QString& text) : QTreeWidgetItem(parent, Rtti)
{
    setText(0, text);
}

// The copy of texts shares its char pointers, which later methods read again, so the strings must
// outlive the page, as literals do. record() is still pure virtual during construction, so the
// tree stays empty until newApplication or modifyApplication fills it.
QVPldProgramPage::QVPldProgramPage(QViAppGen* owner, const QVPldPageTexts& texts)
    : QWidget(nullptr), m_owner(owner), m_texts(texts)
{
    setObjectName(QString::fromLatin1(texts.objectName));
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
    m_textLabel3 = new QLabel(m_groupBox);
    m_textLabel3->setObjectName(QStringLiteral("textLabel3"));
    m_textLabel3->setWordWrap(true);
    m_textLabel3->setAlignment(Qt::AlignVCenter);
    box->addWidget(m_textLabel3);
    auto* grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("m_gridLayout1"));
    m_textLabel1 = new QLabel(m_groupBox);
    m_textLabel1->setObjectName(QStringLiteral("textLabel1"));
    grid->addWidget(m_textLabel1, 0, 0);
    m_inputEdit = new QLineEdit(m_groupBox);
    m_inputEdit->setObjectName(QStringLiteral("inputEdit"));
    grid->addWidget(m_inputEdit, 1, 0);
    m_browse = new QPushButton(m_groupBox);
    m_browse->setObjectName(QStringLiteral("browseInputButton"));
    m_browse->setText(QStringLiteral("..."));
    keepSmallButtonWhole(m_browse, QSize(30, 22));
    grid->addWidget(m_browse, 1, 1);
    box->addLayout(grid);
    column->addWidget(m_groupBox);
    column->addItem(new QSpacerItem(20, 60, QSizePolicy::Minimum, QSizePolicy::Expanding));
    layout->addLayout(column);

    // The texts must be set before the size hints below are read, since the widths come from them.
    // Called from the constructor, this reaches the languageChange of this class even when a
    // derived class overrides it.
    languageChange();
    // The instruction keeps the width its text asks for (two lines), so that it is never cut and
    // the file fields below it have room for a path; the page opens at least that wide.
    m_textLabel3->setMinimumWidth(m_textLabel3->sizeHint().width());
    // The columns take the width of their titles and items (the device names and types the
    // engineer ticks), and the list keeps room for them all.
    keepTreeColumnsWhole(m_PartsList);
    resize(QSize(330, 336).expandedTo(minimumSizeHint()));
    connect(m_PartsList, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { selectionChanged(current); });
    connect(m_browse, &QPushButton::clicked, this, &QVPldProgramPage::browseForInputFile);
    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(QString::fromLatin1(texts.helpModule), QStringLiteral("Generation Dialog"), this);
}

void QVPldProgramPage::languageChange()
{
    setWindowTitle(tr(m_texts.caption));
    m_PartsList->setHeaderLabels({tr("Devices"), tr("Device Type")});
    m_groupBox->setTitle(tr("Files"));
    m_textLabel3->setText(tr("Select the appropriate files for the selected target."));
    m_textLabel1->setText(tr("input"));
}

// Joins the file types into one filter: the single type ("JEDEC Standard", "*.jed") gives "JEDEC
// Standard (*.jed);;All Files (*.*)". With no types the last entry stands alone.
void QVPldProgramPage::browseForInputFile()
{
    QString filter;
    for (const auto& type : m_texts.fileTypes)
        filter += tr(type.first) + QStringLiteral(" (") + QString::fromLatin1(type.second) + QStringLiteral(");;");
    filter += tr("All Files") + QStringLiteral(" (*.*)");
    const QString name = QVPrompter::getOpenFileName(this, tr(m_texts.fileCaption), QString(), filter);
    // An empty name means the dialog was cancelled, and the field keeps its path. cleanPath yields
    // forward slashes, so the native separators are put in after it.
    if (!name.isEmpty())
        m_inputEdit->setText(QDir::toNativeSeparators(QDir::cleanPath(name)));
}

// Walks root, board, grouping node and device, and lists the devices in tree order. The grouping
// node is taken as child 0 of its board, so it must stay the first child. No root, or a root
// without children, gives an empty list.
QList<QVPldCheckListItem*> QVPldProgramPage::deviceItems() const
{
    QList<QVPldCheckListItem*> items;
    for (int b = 0; m_root && b < m_root->childCount(); ++b) {
        QTreeWidgetItem* devices = m_root->child(b)->child(0);
        for (int d = 0; devices && d < devices->childCount(); ++d)
            if (QVPldCheckListItem* item = pldItem(devices->child(d)))
                items.append(item);
    }
    return items;
}

// The candidates (B1, U1), (B2, U1), (B1, U2) give two board items, B1 with U1 and U2 and B2 with
// U1; boards are found by name, so their elements need not be adjacent. Without a record the root
// stays childless.
void QVPldProgramPage::buildDeviceTree()
{
    // clear() deletes the items, so the pointer into the old tree is dropped first.
    m_stored = nullptr;
    m_PartsList->clear();
    m_root = new QTreeWidgetItem(m_PartsList);
    m_root->setText(0, tr("Boards"));
    m_root->setExpanded(true);
    QVPldProgramBase* rec = record();
    if (!rec)
        return;
    QVPldElementList potential;
    rec->getPotentialPldElementList(potential);
    if (potential.isEmpty()) {
        // With no children under the root, deviceItems is empty, and applyPage stores an empty
        // list without asking for a file.
        m_root->setText(0, tr("None"));
        return;
    }
    for (const QVPldElement& element : std::as_const(potential)) {
        QVPldCheckListItem* board = nullptr;
        for (int i = 0; i < m_root->childCount() && !board; ++i)
            if (QVPldCheckListItem* item = pldItem(m_root->child(i)); item && item->text(0) == element.getBoard())
                board = item;
        if (!board) {
            board = new QVPldCheckListItem(m_root, element.getBoard());
            board->setKind(QVPldCheckListItem::Board);
            board->setIcon(0, QIcon(QString::fromLatin1(m_texts.imagePrefix) + QStringLiteral("BoardInstance.png")));
            board->setOn(false);
            board->setExpanded(true);
            auto* devices = new QTreeWidgetItem(board);
            devices->setText(0, tr("Programmable Devices"));
            devices->setIcon(0, QIcon(QString::fromLatin1(m_texts.imagePrefix) + QStringLiteral("component.png")));
            devices->setExpanded(true);
        }
        auto* device = new QVPldCheckListItem(board->child(0), element.getDevice());
        device->setKind(QVPldCheckListItem::Device);
        device->setOn(false);
        device->setDeviceType(element.getDeviceType());
        device->setText(1, element.getDeviceType());
        for (const QVPldElement& stored : std::as_const(rec->pldElementList)) {
            // The part identifier ties a stored element to its candidate, and the stored device
            // type replaces the candidate's. When several elements match, the file field and
            // m_stored keep the last one, and modifyApplication then leaves that device alone
            // switched on.
            if (stored.getPartIdentifier() == element.getPartIdentifier()) {
                device->setOn(true);
                device->setDeviceType(stored.getDeviceType());
                device->setText(1, stored.getDeviceType());
                m_inputEdit->setText(stored.getInFileName());
                m_stored = device;
            }
        }
    }
}

void QVPldProgramPage::selectionChanged(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // Called from modifyApplication, this moves the current item and so re-enters the method
    // through currentItemChanged. The inner call finds the item already current, which emits
    // nothing, so the recursion ends there.
    m_PartsList->setCurrentItem(item);
    QVPldCheckListItem* device = pldItem(item);
    if (!device || device->kind() != QVPldCheckListItem::Device) {
        // The root, a board or a grouping node has no input file, so the field is emptied; the
        // check marks of the devices stay as they are.
        m_inputEdit->clear();
        return;
    }
    // The board sits two levels above the device, past the grouping node. Its mark does not decide
    // what is stored: applyPage reads the marks of the devices.
    if (QVPldCheckListItem* board = pldItem(device->parent() ? device->parent()->parent() : nullptr))
        board->setOn(true);
    for (QVPldCheckListItem* other : deviceItems())
        other->setOn(other == device);
}

void QVPldProgramPage::newApplication(const QString& testConfigId, const QString& templateAppId)
{
    // buildDeviceTree writes the field only for a stored device, so a path left from an earlier
    // record has to go first.
    m_inputEdit->clear();
    QVService<QViDatabase> db;
    QVHeld<QViApplication> templ;
    // A non-zero result means that the template could not be fetched; the record is then started
    // without one, as for an empty templateAppId.
    if (db && !templateAppId.isEmpty() && db->application(templateAppId, 1, templ.out()) != 0)
        templ.reset();
    startNew(testConfigId, templ.get());
    buildDeviceTree();
    keepTreeColumnsWhole(m_PartsList);
}

void QVPldProgramPage::modifyApplication(const QString& testConfigId)
{
    m_inputEdit->clear();
    startEdit(testConfigId);
    buildDeviceTree();
    keepTreeColumnsWhole(m_PartsList);
    // The stored device stays on with its file; the first device only when none is stored.
    const QString input = m_inputEdit->text();
    const QList<QVPldCheckListItem*> devices = deviceItems();
    // value(0) gives null for an empty list, so without devices nothing is selected. The file name
    // was read beforehand and is put back afterwards, so it survives whatever selectionChanged or
    // an override of it does to the field.
    if (QVPldCheckListItem* chosen = m_stored ? m_stored : devices.value(0)) {
        selectionChanged(chosen);
        m_inputEdit->setText(input);
    }
}

// The file check comes before the record is touched, so a missing file leaves the stored list
// intact. After it the list is cleared and rebuilt from the marks: devices switched off drop out,
// and with none on the record ends up with no elements.
bool QVPldProgramPage::applyPage(const QString& applicationName)
{
    const QList<QVPldCheckListItem*> devices = deviceItems();
    const bool anyOn = std::any_of(devices.begin(), devices.end(), [](QVPldCheckListItem* d) { return d->isOn(); });
    if (anyOn && m_inputEdit->text().isEmpty()) {
        QVPrompter::information(nullptr, QString::fromLatin1(m_texts.messageCaption), tr(m_texts.missingFile));
        return false;
    }
    QVPldProgramBase* rec = record();
    if (!rec)
        return true;
    rec->setApplicationId(applicationName);
    rec->clearPldElementList();
    QStringList refused;
    for (int b = 0; m_root && b < m_root->childCount(); ++b) {
        QVPldCheckListItem* board = pldItem(m_root->child(b));
        QTreeWidgetItem* list = board ? board->child(0) : nullptr;
        for (int d = 0; list && d < list->childCount(); ++d) {
            QVPldCheckListItem* device = pldItem(list->child(d));
            if (!device || !device->isOn())
                continue;
            QVPldElement element(board->text(0), device->text(0), device->deviceType());
            element.setInFileName(m_inputEdit->text());
            // The break leaves this board alone; the devices of later boards are still tried.
            // Elements already accepted stay in the record although the page then returns false.
            if (!rec->appendAndSetPldElement(element)) {
                refused.append(element.deviceText());
                break;
            }
        }
    }
    for (const QString& device : std::as_const(refused))
        QVPrompter::warning(this, QString::fromLatin1(m_texts.messageCaption),
                            tr("Device '%1' was refused by the application").arg(device));
    return refused.isEmpty();
}

// Generation comes before keepRecords and needs both acceptance and an owner. keepRecords runs in
// either case; dropping the changes is left to rejectApplication.
void QVPldProgramPage::acceptApplication(const QString& applicationId, bool accepted)
{
    if (accepted && m_owner)
        m_owner->generateApplication(applicationId);
    keepRecords();
}

void QVPldProgramPage::rejectApplication(const QString&)
{
    cancelRecords();
}
