/*
 * Keeps the list of model folders in an XML file and lets the user edit it on a settings page.
 * Prendel reads and writes the file, PreferencesDialog shows its entries as tree rows, and
 * PrendelPI offers both to the host. While the user edits, the tree rows are the working copy:
 * fillList() loads the file and replaces them, and applyList() turns them back into the list,
 * saves it and marks the model index out of date. Edits that were not applied are therefore lost
 * at the next fillList(). The order of the rows is the order of the list.
 */
#include "prendelpi.h"

#include "served.h"
#include "modulelog.h"
#include "ui_preferencesform.h"

#include <qvframework/qvihost.h>

#include <contentwidths.h>

#include <QAction>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QKeySequence>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryFile>
#include <QTreeWidget>
#include <QXmlStreamWriter>

#include <qvplatform/savefile.h>
#include <qvplatform/writefile.h>

namespace {

// The ID and Checksum columns are hidden from the user but hold the type and hash of a row as
// text, and applyList() reads them back from there.
enum Column { PathColumn = 0, IdColumn = 1, ChecksumColumn = 2, DescriptionColumn = 3 };

} // namespace

// Q_INIT_RESOURCE must not be used inside a namespace, so this stays a function at global scope.
static void initPrendelImages()
{
    Q_INIT_RESOURCE(prendel_images);
}

// slotAddModelLocation() cleans a chosen folder in the same way, so the two can be compared as
// plain strings: "/opt/models/" and "/opt/models" both become "/opt/models".
QString hostPath(const char* key)
{
    QVService<QViMain> main;
    if (!main)
        return QString();
    const QString value = main->value(QString::fromLatin1(key));
    return value.isEmpty() ? QString() : QDir::toNativeSeparators(QDir::cleanPath(value));
}

// ---- the location list ------------------------------------------------------------------------

QString Prendel::fileName()
{
    return hostPath("StartupPath") + QDir::separator() + QStringLiteral("ModelLocations.cfg");
}

void Prendel::load()
{
    locations.clear();
    const QString name = fileName();
    QFile file(name);
    QDomDocument doc;
    // Says whether the defaults may be written to the file name. It turns false when something
    // that could not be read is still there, so that it is not overwritten.
    bool writeDefaults = true;
    if (file.open(QIODevice::ReadOnly)) {
        QString message;
        int line = 0;
        const bool parsed = doc.setContent(&file, &message, &line);
        // The file is closed before keepAside() moves it.
        file.close();
        if (!parsed) {
            // The user's list is never replaced unseen: it is kept aside and the defaults start.
            writeDefaults = keepAside(name, QStringLiteral("line %1: %2").arg(line).arg(message));
        }
        // The custom numbers in the file are not used: the first custom entry becomes 100, the
        // next 101, in file order.
        int custom = 100;
        const QDomElement root = doc.documentElement();
        for (QDomElement e = root.firstChildElement(QStringLiteral("location")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("location"))) {
            // A missing or malformed number reads as 0, so an entry without a type counts as
            // custom and is kept if it has a path.
            const unsigned long hash = e.attribute(QStringLiteral("hash")).toULong();
            const int type = e.attribute(QStringLiteral("type")).toInt();
            // The libraries are known by their type: their path is the host's, whatever the file
            // held (empty when the host has none now).
            if (type == 2)
                locations.append({2, hash, hostPath("BsdlLibPath")});
            else if (type == 1)
                locations.append({1, hash, hostPath("ModelLibPath")});
            else if (!e.text().isEmpty())
                locations.append({custom++, hash, e.text()});
        }
    } else if (QFileInfo(name).isFile()) {
        // The file is there but cannot be opened. It can still be moved, since that depends on the
        // rights of the folder and not on those of the file.
        writeDefaults = keepAside(name, file.errorString());
    } else if (QFileInfo::exists(name)) {
        writeDefaults = false; // not a file (a folder): left alone, and no list is written over it
    }
    // Also reached when a readable file held no usable entry. The BSDL library comes first, as it
    // does after the Default button.
    if (locations.isEmpty()) {
        locations.append({2, 0, hostPath("BsdlLibPath")});
        locations.append({1, 0, hostPath("ModelLibPath")});
        if (writeDefaults)
            save();
    }
}

// The result goes straight into writeDefaults: true means that the name is free for a new list.
bool Prendel::keepAside(const QString& name, const QString& why)
{
    const QString backup = QString::fromStdString(qvp::backupName(QFile::encodeName(name).toStdString()));
    // One move replaces an older backup; a failed move leaves both as they were.
    if (!qvp::moveAside(QFile::encodeName(name).toStdString(), QFile::encodeName(backup).toStdString())) {
        writeModuleLog(0, tr("The model location list '%1' cannot be read (%2) nor kept aside as '%3': the default "
                             "locations are used and the file is left as it is")
                              .arg(name, why, backup));
        return false;
    }
    writeModuleLog(1, tr("The model location list '%1' cannot be read (%2): it is kept as '%3', and the default "
                         "locations are used")
                          .arg(name, why, backup));
    return true;
}

bool Prendel::save() const
{
    // The document is built in memory first, so the file system is not touched until the text is
    // complete.
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("ModelLocations"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    for (const ModelLocationStruct& l : locations) {
        xml.writeStartElement(QStringLiteral("location"));
        xml.writeAttribute(QStringLiteral("hash"), QString::number(l.hash));
        xml.writeAttribute(QStringLiteral("type"), QString::number(l.type));
        // Characters such as & and < in a path are escaped here and come back unchanged when read.
        // For the two libraries the path is written too, but load() ignores it and asks the host.
        xml.writeCharacters(l.location);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // Whole or not at all: a short write leaves the earlier list as it was.
    return qvp::saveFileWhole(fileName(), bytes);
}

// ---- the page ---------------------------------------------------------------------------------

PreferencesForm::PreferencesForm(QWidget* parent) : QDialog(parent), m_ui(new Ui::PreferencesForm)
{
    m_ui->setupUi(this);
    // The widgets are copied into public members so that the dialog and the plug-in object can
    // reach them while the generated form stays private. They are owned by the form as its
    // children.
    locationList = m_ui->locationList;
    addButton = m_ui->addButton;
    removeButton = m_ui->removeButton;
    upButton = m_ui->upButton;
    downButton = m_ui->downButton;
    defaultButton = m_ui->defaultButton;
    okButton = m_ui->okButton;
    cancelButton = m_ui->cancelButton;
    // Gives 800 by 391, or more in either direction if the layout needs it.
    resize(QSize(800, 391).expandedTo(minimumSizeHint()));
    // The call is virtual, so a click in a PreferencesDialog runs that class's own handler.
    connect(defaultButton, &QPushButton::clicked, this, [this] { on_defaultButton_clicked(); });
}

PreferencesForm::~PreferencesForm()
{
    // Frees the helper structure; the widgets themselves go with the form.
    delete m_ui;
}

void PreferencesForm::on_defaultButton_clicked()
{
    qWarning("PreferencesForm::on_defaultButton_clicked(): Not implemented yet");
}

// The owner must already have its Prendel, because fillList() at the end uses it. Without an owner
// the page stays a bare form with no columns, connections or rows.
PreferencesDialog::PreferencesDialog(PrendelPI* owner, QWidget* parent) : PreferencesForm(parent), m_owner(owner)
{
    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(QStringLiteral("Prendel"), QStringLiteral("Preferences Dialog"), this);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    if (!m_owner)
        return;
    locationList->setColumnCount(4);
    locationList->setHeaderLabels({tr("Model Locations"), QStringLiteral("ID"), QStringLiteral("Checksum"), tr("Description")});
    locationList->header()->setStretchLastSection(true);
    // The row order has a meaning and is changed by Up and Down, so the tree must not sort it.
    locationList->setSortingEnabled(false);
    locationList->setRootIsDecorated(false);
    locationList->hideColumn(IdColumn);
    locationList->hideColumn(ChecksumColumn);
    // The page is stored through apply() or saveSettings(), so it needs no buttons of its own for
    // that.
    okButton->hide();
    cancelButton->hide();
    connect(addButton, &QPushButton::clicked, this, &PreferencesDialog::slotAddModelLocation);
    connect(removeButton, &QPushButton::clicked, this, &PreferencesDialog::slotRemoveModelLocation);
    connect(upButton, &QPushButton::clicked, this, &PreferencesDialog::slotMoveUpModelLocation);
    connect(downButton, &QPushButton::clicked, this, &PreferencesDialog::slotMoveDownModelLocation);
    fillList();
}

QPixmap PreferencesDialog::icon()
{
    return QPixmap(QStringLiteral(":/prendel/images/DTpreferences.png"));
}

// The permission bits are a cheap first test, but they may belong to another user or to a
// read-only file system. Creating a file gives the real answer, and the probe is deleted again
// when it goes out of scope.
bool PreferencesDialog::isWritable(const QString& folder)
{
    const QFileInfo info(folder);
    const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (folder.isEmpty() || !info.isDir() || !(info.permissions() & writeBits))
        return false;
    // A new file of its own name: a user's file is never touched.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("prendel-probe-XXXXXX")));
    return probe.open();
}

// Types 0 and 100 and up read the same: type 100 without write access gives " Custom Location
// (read-only)".
QString PreferencesDialog::description(int type, bool writable)
{
    QString text;
    if (type == 1)
        text = tr("Model Library");
    else if (type == 2)
        text = tr("BSDL Library");
    else
        text = tr("Custom Location");
    return QStringLiteral(" ") + text + QStringLiteral(" (") + (writable ? tr("writable") : tr("read-only")) +
           QStringLiteral(")");
}

// The new row goes to the top, so a caller with several rows must insert them last to first. The
// tree owns the item from then on.
void PreferencesDialog::insertRow(const QString& path, int type, unsigned long hash, bool writable)
{
    auto* item = new QTreeWidgetItem;
    item->setText(PathColumn, path);
    item->setText(IdColumn, QString::number(type));
    item->setText(ChecksumColumn, QString::number(hash));
    item->setText(DescriptionColumn, description(type, writable));
    locationList->insertTopLevelItem(0, item);
    // Model locations are long paths: the list's one rule for names.
    keepTreeColumnsWhole(locationList);
}

void PreferencesDialog::fillList()
{
    if (!m_owner)
        return;
    Prendel* prendel = m_owner->locations();
    prendel->load();
    locationList->clear();
    // Runs backwards because insertRow() puts each row on top: A, B, C are inserted as C, B, A and
    // appear as A, B, C. The signed index also makes an empty list start at -1 and skip the loop.
    for (int i = static_cast<int>(prendel->locations.size()) - 1; i >= 0; --i) {
        const ModelLocationStruct& l = prendel->locations[i];
        insertRow(l.location, l.type, l.hash, isWritable(l.location));
    }
}

void PreferencesDialog::applyList()
{
    if (!m_owner)
        return;
    Prendel* prendel = m_owner->locations();
    prendel->locations.clear();
    int custom = 100;
    // The number rises with each row, also for libraries and skipped rows. With the two libraries
    // first, a custom row at index 2 gets 102, and the next load() makes it 100.
    for (int i = 0; i < locationList->topLevelItemCount(); ++i, ++custom) {
        const QTreeWidgetItem* item = locationList->topLevelItem(i);
        const QString path = item->text(PathColumn);
        const int type = item->text(IdColumn).toInt();
        // A library row stays, by its type, even while the host has no path for it.
        if (path.isEmpty() && type != 1 && type != 2)
            continue;
        const unsigned long hash = item->text(ChecksumColumn).toULong();
        // The path of a library is taken from the host again and not from the row, which may show
        // an older one.
        if (type == 2)
            prendel->locations.append({2, hash, hostPath("BsdlLibPath")});
        else if (type == 1)
            prendel->locations.append({1, hash, hostPath("ModelLibPath")});
        else
            prendel->locations.append({custom, hash, path});
    }
    prendel->save();
    // Set on each call, whether or not a row was changed.
    if (QVService<QViMain> main; main)
        main->setValue(QStringLiteral("ModelIndexUpToDate"), QStringLiteral("no"));
}

void PreferencesDialog::apply()
{
    applyList();
    accept();
}

void PreferencesDialog::slotAddModelLocation()
{
    QVService<QViMainProcessAdv> process;
    if (!process)
        return;
    QString chosen;
    if (!process->chooseDirectory(this, QString(), chosen, tr("Select a Model Location")))
        return;
    // Cleaned before the comparisons below, which would otherwise miss the same folder written
    // another way.
    const QString path = chosen.isEmpty() ? QString() : QDir::toNativeSeparators(QDir::cleanPath(chosen));
    if (path.isEmpty())
        return;
    // Linux names are case-sensitive: paths compare exactly.
    for (int i = 0; i < locationList->topLevelItemCount(); ++i)
        if (locationList->topLevelItem(i)->text(PathColumn) == path)
            return;
    // Type 0 marks a new custom row until applyList() gives it a number. A library's own folder
    // gets the library type back, for instance after its row was removed.
    int type = 0;
    if (path == hostPath("BsdlLibPath"))
        type = 2;
    else if (path == hostPath("ModelLibPath"))
        type = 1;
    // A folder without write access is still added; it is just logged and described as read-only.
    const bool writable = isWritable(path);
    if (!writable && m_owner)
        m_owner->LogMessage(1, tr("Unable to update model index on location: '%1', no write permission", "%1 = Path").arg(path));
    insertRow(path, type, 0, writable);
}

void PreferencesDialog::slotRemoveModelLocation()
{
    // Deleting an item also takes it out of the tree, and with no current item this deletes null,
    // which does nothing. The file keeps the entry until the list is applied.
    delete locationList->currentItem();
}

// Takes the lower row out and puts it back at the upper position. This is a swap only for
// neighbours, which is what both callers pass; with rows 0 and 3 it would move row 3 up and shift
// the others down.
void PreferencesDialog::swapRows(int a, int b)
{
    if (a < 0 || b < 0 || a >= locationList->topLevelItemCount() || b >= locationList->topLevelItemCount())
        return;
    const int low = qMin(a, b);
    QTreeWidgetItem* lower = locationList->takeTopLevelItem(qMax(a, b));
    locationList->insertTopLevelItem(low, lower);
}

void PreferencesDialog::slotMoveUpModelLocation()
{
    QTreeWidgetItem* item = locationList->currentItem();
    if (!item || !item->isSelected())
        return;
    // The index is -1 for an item that is not at the top level, and the test below refuses that
    // together with the first row.
    const int row = locationList->indexOfTopLevelItem(item);
    if (row <= 0)
        return;
    swapRows(row, row - 1);
    // The moved item was out of the tree for a moment, so it is made current again; repeated
    // clicks then keep moving the same row.
    locationList->setCurrentItem(item);
}

void PreferencesDialog::slotMoveDownModelLocation()
{
    QTreeWidgetItem* item = locationList->currentItem();
    if (!item || !item->isSelected())
        return;
    const int row = locationList->indexOfTopLevelItem(item);
    if (row < 0 || row + 1 >= locationList->topLevelItemCount())
        return;
    // Here the neighbour below is taken out and put in above, while the item itself stays in the
    // tree.
    swapRows(row, row + 1);
    locationList->setCurrentItem(item);
}

// Changes just the rows; the file follows when the list is applied. The BSDL library is inserted
// last and so stands on top, as in the defaults of load().
void PreferencesDialog::on_defaultButton_clicked()
{
    locationList->clear();
    const QString model = hostPath("ModelLibPath");
    const QString bsdl = hostPath("BsdlLibPath");
    insertRow(model, 1, 0, isWritable(model));
    insertRow(bsdl, 2, 0, isWritable(bsdl));
}

// ---- the plug-in object -----------------------------------------------------------------------

PrendelPI::PrendelPI()
{
    // The images must be registered before the icon below is loaded from them.
    initPrendelImages();
    // Made before the page, whose constructor already loads the list through locations().
    m_prendel = new Prendel;
    m_page = new PreferencesDialog(this, nullptr);
    m_page->setModal(false);
    if (m_page) {
        m_action = new QAction(QIcon(QPixmap(QStringLiteral(":/prendel/images/DTpreferences.png"))),
                               tr("&Preferences..."), this);
        m_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
        m_action->setObjectName(QStringLiteral("Preference Settings"));
        m_action->setToolTip(tr("Edit model locations"));
        connect(m_action, &QAction::triggered, this, &PrendelPI::slotPrefSettings);
    }
}

// The page goes first because it works on the list object through its owner. Neither has a parent,
// so both are deleted here, while the action is a child of this object and goes with it.
PrendelPI::~PrendelPI()
{
    delete m_page;
    delete m_prendel;
}

QViResult PrendelPI::queryInterfaceByName(const QString& name, void** out)
{
    // Each base class has its own address within the object, so the pointer must be cast to the
    // exact interface before it becomes a void pointer.
    return handOutNamed(name, out,
                        {{"QViActions", static_cast<QViActions*>(this)},
                         {"QViStartup", static_cast<QViStartup*>(this)},
                         {"QViSettings", static_cast<QViSettings*>(this)}});
}

QAction* PrendelPI::action(const QString& id)
{
    // The id differs from the action's object name, and other ids give null.
    return id == QLatin1String("PrefSettings") ? m_action : nullptr;
}

// Looks at the rows of the page, not at the host's selection. With three rows and the first
// selected, Remove and Down are on and Up is off; with a single selected row just Remove is on.
void PrendelPI::selectionChanged()
{
    if (!m_page)
        return;
    QTreeWidget* list = m_page->locationList;
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    const int count = list->topLevelItemCount();
    const bool any = !selected.isEmpty();
    const bool firstSelected = count > 0 && list->topLevelItem(0)->isSelected();
    const bool lastSelected = count > 0 && list->topLevelItem(count - 1)->isSelected();
    m_page->removeButton->setEnabled(any);
    m_page->upButton->setEnabled(any && !firstSelected);
    m_page->downButton->setEnabled(any && !lastSelected);
}

// An existing page is reloaded, which drops edits not yet applied; a new one fills itself in its
// constructor. The page stays the property of this object.
QViSettingsPage* PrendelPI::settingsPage()
{
    if (m_page)
        m_page->fillList();
    else
        m_page = new PreferencesDialog(this, nullptr);
    return m_page;
}

// The element is not used, because the locations live in their own file. The result tells whether
// there was a page to store from.
bool PrendelPI::saveSettings(QDomElement&)
{
    if (!m_page)
        return false;
    m_page->applyList();
    return true;
}

bool PrendelPI::loadSettings(QDomElement&)
{
    if (!m_page)
        return false;
    // Reads the locations file again and leaves the element unused, as in saveSettings().
    m_page->fillList();
    return true;
}

// Refreshes the rows when the action is triggered; it does not show the page itself.
void PrendelPI::slotPrefSettings()
{
    if (m_page)
        m_page->fillList();
}

void PrendelPI::LogMessage(int type, const QString& text)
{
    writeModuleLog(type, text);
}
