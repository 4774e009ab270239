/*
 * Finds project files that differ from the originals they were copied from, and lets the user copy
 * the originals over them again or compare a pair in an external program. Each showing of the
 * dialog asks the modules for their file pairs, sets a state for each pair and fills the table
 * from that list; the check boxes only filter it. After the dialog is accepted, the ticked rows
 * are read back from the table, checked for conflicts and copied, and the modules concerned are
 * told. Settings live in the host's values, which the dialog, the preferences page and the compare
 * step share.
 */
#include "sarvikpi.h"

#include "served.h"
#include "preferencesdlg.h"
#include "modulelog.h"
#include "ui_sarvikdlg.h"

#include <morvask/modelfactory.h>
#include <qvframework/qvihost.h>
#include <qvplatform/installpath.h>
#include <qvplatform/writefile.h>
#include <rembrik/qvfile.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIcon>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QSet>
#include <QTableWidget>
#include <QToolTip>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file with none of these three bits counts as protected in copyFile.
constexpr auto kWriteBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;

// Keeps a label or date on one line in the rich text tip. It does not escape HTML, so paths have
// to be escaped by the caller, as tipText does.
QString nbsp(const QString& text)
{
    QString t = text;
    return t.replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
}

QString timeText(time_t t)
{
    // ctime_r needs 26 bytes, including a line break that trimmed() removes. It pads a one-digit
    // day with a second space, which survives in HTML only because nbsp() replaces each space.
    char buffer[32] = {};
    if (!ctime_r(&t, buffer))
        return QString();
    return nbsp(QString::fromLatin1(buffer).trimmed());
}

// The folder below the work folder for a model path: its ":" removed, taken as absolute and cleaned,
// so that ".." parts cannot lead out of the work folder.
QString workSubfolder(const QString& work, QString path)
{
    // Worked example: "C:/lib/a/../b.model" becomes "C/lib/a/../b.model", then "/C/lib/b.model"
    // after cleaning, and ends as "C/lib/b.model" below the work folder.
    path.remove(QLatin1Char(':'));
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    path = QDir::cleanPath(path);
    // The leading slash was needed only while cleaning; it goes so that the path can be joined to
    // the work folder.
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return QDir::cleanPath(work + QLatin1Char('/') + path);
}

bool writeChangeLog(const QString& file, const QString& changeLog)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The text is written in the local 8-bit encoding with a closing line break, and a count
    // shorter than the whole text is reported as failure.
    const QByteArray bytes = changeLog.toLocal8Bit() + '\n';
    return f.write(bytes) == bytes.size();
}

} // namespace

// ---- the dialog, its check items and tool tip -------------------------------------------------

SarvikDlg::SarvikDlg(QWidget* parent) : QDialog(parent), m_ui(new Ui::SarvikDlg)
{
    m_ui->setupUi(this);
    table = m_ui->fileTable;
    changedCheckBox = m_ui->changedCheckBox;
    missingCheckBox = m_ui->missingCheckBox;
    allCheckBox = m_ui->allCheckBox;
    resize(QSize(724, 432).expandedTo(minimumSizeHint()));
}

SarvikDlg::~SarvikDlg()
{
    delete m_ui;
}

// Builds the first cell of a row. State 4 (a file of the pair is missing) is bold red, state 1
// (the two differ) gets a tinted background, and other states look plain.
TableCheckItem::TableCheckItem(QTableWidget* table, const QString& text, int state)
    : QTableWidgetItem(text), m_state(state), m_table(table)
{
    setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // Qt draws a check box only once the item has a check state, so it is set here even though it
    // is off. It also means a rebuilt table starts with nothing ticked.
    setCheckState(Qt::Unchecked);
    QFont f = table ? table->font() : QFont();
    f.setItalic(false);
    if (state == 4) {
        f.setWeight(QFont::Bold);
        setForeground(QColor(Qt::red));
    } else {
        f.setWeight(QFont::Normal);
        if (state == 1)
            setBackground(QColor(QStringLiteral("#ffffbb")));
    }
    setFont(f);
}

TableToolTip::TableToolTip(SarvikPI* plugin, QTableWidget* table) : QObject(table), m_plugin(plugin), m_table(table)
{
    // Tool tip events of an item view arrive at its viewport, not at the table itself, so the
    // filter has to sit there.
    table->viewport()->installEventFilter(this);
}

QString TableToolTip::tipText(int row) const
{
    // An empty result tells eventFilter to hide the tip, which is what happens for a row without
    // an original path.
    const QTableWidgetItem* source = m_table->item(row, 0);
    if (!source || source->text().isEmpty())
        return QString();
    const QTableWidgetItem* appliedItem = m_table->item(row, 1);
    const QString applied = appliedItem ? appliedItem->text() : QString();
    auto tipRow = [](const QString& label, const QString& value) {
        return QStringLiteral("<tr><td>") + nbsp(label) + QStringLiteral(": </td><td>") + value +
               QStringLiteral("</td></tr>");
    };
    const QString missing = nbsp(SarvikPI::tr("File could not be found!"));
    QString tip = QStringLiteral("<table border='0'>");
    tip += tipRow(SarvikPI::tr("Original file"), source->text().toHtmlEscaped());
    // Both times are read from disk when the tip is shown, so the tip can be newer than the state
    // colour, which dates from the last comparison.
    time_t t = 0;
    if (SarvikPI::fileTime(source->text(), t))
        tip += tipRow(SarvikPI::tr("Modify date"), timeText(t));
    else
        tip += tipRow(SarvikPI::tr("Warning"), missing);
    tip += QStringLiteral("<tr><td colspan='2'>&nbsp;</td></tr>");
    tip += tipRow(SarvikPI::tr("Applied file"), applied.toHtmlEscaped());
    if (SarvikPI::fileTime(applied, t))
        tip += tipRow(SarvikPI::tr("Modify date"), timeText(t));
    else
        tip += tipRow(SarvikPI::tr("Error"), missing);
    tip += QStringLiteral("</table>");
    return tip;
}

bool TableToolTip::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip || watched != m_table->viewport())
        return false;
    auto* help = static_cast<QHelpEvent*>(event);
    // The event position is in viewport coordinates, as indexAt expects. Only column 0 has a tip,
    // because the other columns are hidden.
    const QModelIndex index = m_table->indexAt(help->pos());
    const QString tip = index.isValid() && index.column() == 0 ? tipText(index.row()) : QString();
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, m_table->viewport(), m_table->visualRect(index));
    // The event is consumed even when there is no tip, so the table's own tool tip handling does
    // not run after it.
    return true;
}

// ---- the plug-in object -----------------------------------------------------------------------

static void initSarvikImages()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this helper stands outside the
    // anonymous one above. It must run before the first ":/sarvik/" image is loaded.
    Q_INIT_RESOURCE(sarvik_images);
}

SarvikPI::SarvikPI()
{
    initSarvikImages();
    m_dialog = new SarvikDlg(nullptr);
    m_dialog->setObjectName(m_dialog->windowTitle());
    m_dialog->setModal(false);
    m_dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                             Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    // The page reads the host values here, before loadSettings below has stored the defaults;
    // settingsPage() reads them again each time the page is asked for.
    m_page = new PreferencesDlg(nullptr);

    QTableWidget* table = m_dialog->table;
    m_toolTip = new TableToolTip(this, table);
    table->setColumnCount(4);
    table->setHorizontalHeaderLabels({tr("Changed Files"), tr("Applied Files"), tr("Plugin"), tr("File Type")});
    // The hidden columns still matter: they carry the applied path, the module name and the file
    // type, which slotShowSarvik reads back for the ticked rows.
    for (int c = 1; c <= 3; ++c)
        table->hideColumn(c);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // A long path is elided in its middle, its file name kept, and its row's tip shows it whole
    // (TableToolTip); the layout check reads the tip.
    table->setTextElideMode(Qt::ElideMiddle);
    table->setProperty("elidesText", true);
    table->verticalHeader()->hide();
    // UpdateFiles fills cells by row number. With sorting on, setting an item could move its row
    // while the rest of it is still being filled.
    table->setSortingEnabled(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QTableWidget::customContextMenuRequested, this, [this, table](const QPoint& pos) {
        const QModelIndex index = table->indexAt(pos);
        contextMenu(index.row(), index.column(), pos);
    });
    connect(m_dialog->changedCheckBox, &QCheckBox::toggled, this, &SarvikPI::slotOptionChangedToggled);
    connect(m_dialog->missingCheckBox, &QCheckBox::toggled, this, &SarvikPI::slotOptionMissingToggled);
    connect(m_dialog->allCheckBox, &QCheckBox::toggled, this, &SarvikPI::slotOptionAllToggled);

    m_action = new QAction(QIcon(QPixmap(QStringLiteral(":/sarvik/images/FilesChanged.png"))), tr("&Update Models..."), this);
    m_action->setShortcut(QKeySequence());
    m_action->setObjectName(QStringLiteral("Update Models"));
    m_action->setToolTip(tr("Update Models"));
    connect(m_action, &QAction::triggered, this, &SarvikPI::slotShowSarvik);

    QDomDocument doc;
    QDomElement none;
    // A null element makes loadSettings store the built-in defaults, so the host has usable values
    // before any saved settings arrive.
    loadSettings(none);
}

// The page and the dialog were created without a parent, so they are deleted by hand. The table,
// its items and the tool tip filter go with the dialog, and the action goes with this object.
SarvikPI::~SarvikPI()
{
    delete m_page;
    m_page = nullptr;
    m_toolTip = nullptr; // a child of the table
    if (m_dialog) {
        m_dialog->close();
        delete m_dialog;
        m_dialog = nullptr;
    }
    m_files.clear();
}

QViResult SarvikPI::queryInterfaceByName(const QString& name, void** out)
{
    // Each interface is a separate base class and may lie at its own address. The cast has to be
    // made here, while the type is known, because the receiver gets only a void pointer.
    return handOutNamed(name, out,
                        {{"QViActions", static_cast<QViActions*>(this)},
                         {"QViStartup", static_cast<QViStartup*>(this)},
                         {"QViSarvik", static_cast<QViSarvik*>(this)},
                         {"QViDatabasePersist", static_cast<QViDatabasePersist*>(this)},
                         {"QViSettings", static_cast<QViSettings*>(this)}});
}

QAction* SarvikPI::action(const QString& id)
{
    // The action is looked up by "ShowSarvik", which differs from its object name "Update Models";
    // any other id gives null.
    return id == QLatin1String("ShowSarvik") ? m_action : nullptr;
}

void SarvikPI::selectionChanged()
{
    // The action needs an open database service. With one it is enabled, unless the host reports
    // the project load type "Production"; if the main service is absent, that test is passed over.
    bool enabled = false;
    if (QVService<QViDatabase> db; db) {
        QVService<QViMain> main;
        enabled = !main || main->projectValue(QStringLiteral("ProjectLoadType")) != QLatin1String("Production");
    }
    m_action->setEnabled(enabled);
}

QViSettingsPage* SarvikPI::settingsPage()
{
    // An existing page is refilled from the host, so it shows values changed elsewhere, and edits
    // that were not applied are dropped.
    if (m_page)
        m_page->readSettings();
    else
        m_page = new PreferencesDlg(nullptr);
    return m_page;
}

bool SarvikPI::loadSettings(QDomElement& parent)
{
    QString changed = QStringLiteral("1"), missing = QStringLiteral("1"), all = QStringLiteral("0");
    QString tool, parms;
    // The element is searched for at any depth below the parent and the first match is used. A
    // null parent or no match leaves an element without attributes, so the loop below does nothing
    // and the defaults stand.
    const QDomElement e = parent.isNull() ? QDomElement()
                                          : parent.elementsByTagName(QStringLiteral("PreferencesDlg")).item(0).toElement();
    const QDomNamedNodeMap attributes = e.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr a = attributes.item(i).toAttr();
        // Flags are reduced to "1" or "0" here, so any value other than "1" in the file means off.
        const QString one = a.value() == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0");
        if (a.name() == QLatin1String("DiffEditor") && !a.value().isEmpty())
            tool = a.value();
        else if (a.name() == QLatin1String("DiffEditorParms") && !a.value().isEmpty())
            parms = a.value();
        else if (a.name() == QLatin1String("Changed"))
            changed = one;
        else if (a.name() == QLatin1String("Missing"))
            missing = one;
        else if (a.name() == QLatin1String("All"))
            all = one;
    }
    // When neither the settings nor the default search yields a program, the template is reset to
    // "%1 %2", even if the settings held another. A program with no stored template gets the
    // longer one below.
    if (tool.isEmpty()) {
        tool = defaultCompareTool();
        if (tool.isEmpty())
            parms = QStringLiteral("%1 %2");
    }
    if (parms.isEmpty())
        parms = QStringLiteral("/e /wl /wr %1 %2");
    // The result goes to the host only. The page and the update dialog pick it up when they are
    // next opened.
    if (QVService<QViMain> main; main) {
        main->setValue(QStringLiteral("Changed"), changed);
        main->setValue(QStringLiteral("Missing"), missing);
        main->setValue(QStringLiteral("All"), all);
        main->setValue(QStringLiteral("DiffEditor"), tool);
        main->setValue(QStringLiteral("DiffEditorParms"), parms);
    }
    return true;
}

bool SarvikPI::saveSettings(QDomElement& parent)
{
    // These defaults are written if the main service is absent; with it, all five are replaced by
    // the host's values.
    QString values[5] = {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0"), QString(), QString()};
    const char* keys[] = {"Changed", "Missing", "All", "DiffEditor", "DiffEditorParms"};
    if (QVService<QViMain> main; main) {
        for (int i = 0; i < 5; ++i)
            values[i] = main->value(QString::fromLatin1(keys[i]));
        for (int i = 0; i < 3; ++i)
            values[i] = values[i] == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0");
    }
    // The two edits of the page are brought in line with what is being saved, so text typed there
    // but not applied is overwritten.
    if (m_page) {
        m_page->diffEditorEdit->setText(QDir::toNativeSeparators(values[3]));
        m_page->parametersEdit->setText(values[4]);
    }
    QDomDocument doc = parent.ownerDocument();
    QDomElement e = doc.createElement(QStringLiteral("PreferencesDlg"));
    for (int i = 0; i < 5; ++i)
        e.setAttribute(QString::fromLatin1(keys[i]), values[i]);
    parent.appendChild(e);
    return true;
}

// ---- the file list ----------------------------------------------------------------------------

bool SarvikPI::collectFiles()
{
    // Without the version service the method leaves before clearing, so the list from an earlier
    // call is kept.
    QVService<QViVersion> version;
    if (!version)
        return false;
    m_files.clear();
    QStringList modules = version->moduleNames(QString());
    // Sorting the module names makes the row order independent of the order in which the service
    // lists them.
    modules.sort();
    for (const QString& module : std::as_const(modules)) {
        QVService<QViFiles> files(QStringLiteral("QViFiles"), module);
        if (!files)
            continue;
        QvFileItemList pairs;
        files->files(pairs);
        for (const QvFileItem& p : std::as_const(pairs)) {
            // A pair needs both paths; one without an original or a target could be neither
            // compared nor copied.
            if (p.sourcePath.isEmpty() || p.appliedPath.isEmpty())
                continue;
            // This is a first state only, telling present (0) from missing (4). Whether the two
            // files differ is found by compareFiles, which has to run afterwards.
            const int state = QFile::exists(p.sourcePath) && QFile::exists(p.appliedPath) ? 0 : 4;
            m_files.append({p.fileType, p.sourcePath, p.appliedPath, module, state});
        }
    }
    return true;
}

// Sets the state of each pair: 4 when either file cannot be read for its time, 0 when they match,
// 1 when they differ. The result counts the pairs with state 1 or 4.
int SarvikPI::compareFiles()
{
    int count = 0;
    for (QvUpdaterFileItem& f : m_files) {
        time_t source = 0, applied = 0;
        const bool haveSource = fileTime(f.sourcePath, source);
        const bool haveApplied = fileTime(f.appliedPath, applied);
        if (!haveSource || !haveApplied)
            f.state = 4;
        else if (source == applied || QVFile::identicalFiles(f.sourcePath, f.appliedPath))
            f.state = 0;
        else
            f.state = 1;
        if (f.state == 1 || f.state == 4)
            ++count;
    }
    return count;
}

// Rebuilds the table from m_files with the current filter. It does not look at the disk, so the
// states are those of the last compareFiles.
void SarvikPI::UpdateFiles()
{
    if (!m_dialog)
        return;
    QTableWidget* table = m_dialog->table;
    // Going through zero rows deletes the old items, which drops ticks and selection. A tick can
    // therefore not survive a change of the filter and stay on a row that is now hidden.
    table->setRowCount(0);
    table->setRowCount(static_cast<int>(m_files.size()));
    const bool changed = m_dialog->changedCheckBox->isChecked();
    const bool missing = m_dialog->missingCheckBox->isChecked();
    const bool all = m_dialog->allCheckBox->isChecked();
    QString title;
    if (all)
        title = tr("All Files");
    else if (changed && missing)
        title = tr("Files changed + missing");
    else if (changed)
        title = tr("Files changed");
    else if (missing)
        title = tr("Files missing");
    auto textItem = [](const QString& text) {
        auto* item = new QTableWidgetItem(text);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        return item;
    };
    for (int row = 0; row < m_files.size(); ++row) {
        const QvUpdaterFileItem& f = m_files[row];
        table->setItem(row, 0, new TableCheckItem(table, f.sourcePath, f.state));
        table->setItem(row, 1, textItem(f.appliedPath));
        table->setItem(row, 3, textItem(QString::number(f.fileType)));
        table->setItem(row, 2, textItem(f.moduleName));
        // With only Changed on, a pair of state 1 is shown and one of state 4 is hidden; only
        // Missing on is the reverse. State 0 shows up under All alone.
        const bool shown = all || (changed && missing && (f.state == 1 || f.state == 4)) ||
                           (changed && !missing && f.state == 1) || (missing && !changed && f.state == 4);
        table->setRowHidden(row, !shown);
        table->setHorizontalHeaderItem(0, new QTableWidgetItem(title));
    }
    table->resizeColumnToContents(0);
}

void SarvikPI::slotOptionChangedToggled(bool ChangedChecked)
{
    if (!m_dialog)
        return;
    // Switching the other box on runs its own slot, which rebuilds the table too. It sees a ticked
    // box and leaves this one alone, so the calls end there.
    if (!ChangedChecked && !m_dialog->missingCheckBox->isChecked())
        m_dialog->missingCheckBox->setChecked(true);
    UpdateFiles();
}

void SarvikPI::slotOptionMissingToggled(bool MissingChecked)
{
    if (!m_dialog)
        return;
    if (!MissingChecked && !m_dialog->changedCheckBox->isChecked())
        m_dialog->changedCheckBox->setChecked(true);
    UpdateFiles();
}

void SarvikPI::slotOptionAllToggled(bool AllChecked)
{
    if (!m_dialog)
        return;
    // Disabling keeps the ticks, so switching All off returns to the filter used before.
    m_dialog->changedCheckBox->setEnabled(!AllChecked);
    m_dialog->missingCheckBox->setEnabled(!AllChecked);
    UpdateFiles();
}

void SarvikPI::slotShowSarvik()
{
    if (!m_dialog)
        return;
    if (QVService<QViMain> main; main) {
        QCheckBox* boxes[] = {m_dialog->changedCheckBox, m_dialog->missingCheckBox, m_dialog->allCheckBox};
        const char* keys[] = {"Changed", "Missing", "All"};
        for (QCheckBox* box : boxes)
            box->setChecked(false);
        for (int i = 0; i < 3; ++i)
            if (main->value(QString::fromLatin1(keys[i])) == QLatin1String("1"))
                boxes[i]->setChecked(true);
    }
    // The order is fixed: collecting makes the pairs, comparing sets their states, and filling the
    // table uses those states for colour and filter.
    collectFiles();
    compareFiles();
    UpdateFiles();
    // exec() blocks while the filter slots, the context menu and the compare tool work on the
    // table. Any result but Accepted leaves without copying.
    if (m_dialog->exec() != QDialog::Accepted)
        return;

    const bool cursor = QGuiApplication::instance() != nullptr;
    // No path from here to the end of the method returns early, so the cursor is restored exactly
    // once.
    if (cursor)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Each module is told of its own copied pairs only.
    struct Ticked {
        QString source, applied, module;
        int type;
    };
    QList<Ticked> ticked;
    QTableWidget* table = m_dialog->table;
    for (int row = 0; row < table->rowCount(); ++row) {
        auto* check = dynamic_cast<TableCheckItem*>(table->item(row, 0));
        if (!check || !check->isOn())
            continue;
        // The columns are read back as UpdateFiles laid them out: 0 original, 1 applied, 2 module,
        // 3 type number.
        ticked.append({check->text(), table->item(row, 1) ? table->item(row, 1)->text() : QString(),
                       table->item(row, 2) ? table->item(row, 2)->text() : QString(),
                       table->item(row, 3) ? table->item(row, 3)->text().toInt() : 0});
    }
    // One project file ticked with two different original files: which one the user meant is not
    // known, so neither is copied over it. The same original ticked by two modules is copied once.
    // Files are compared by the file a path leads to: two paths through a linked folder, or a link
    // and the file it names, are one file.
    const auto fileKey = [](const QString& path) {
        const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        const QFileInfo resolved(QFile::decodeName(qvp::outputFile(QFile::encodeName(absolute).toStdString()).c_str()));
        // canonicalFilePath is empty for a folder that does not exist. The key then falls back to
        // the cleaned absolute path, so a target whose folder has yet to be created still gets a
        // usable key.
        const QString folder = QFileInfo(resolved.absolutePath()).canonicalFilePath();
        return folder.isEmpty() ? QDir::cleanPath(resolved.absoluteFilePath())
                                : QDir::cleanPath(folder + QLatin1Char('/') + resolved.fileName());
    };
    // Maps each target to its distinct originals. If two modules tick /p/x.model from /a/x.model
    // and /b/x.model, the list has two entries and neither is copied; with /a/x.model twice it has
    // one.
    QMap<QString, QStringList> sourcesOf;
    for (const Ticked& t : std::as_const(ticked)) {
        QStringList& sources = sourcesOf[fileKey(t.applied)];
        if (!sources.contains(fileKey(t.source)))
            sources.append(fileKey(t.source));
    }
    QSet<QString> reported, done;
    QStringList modules;
    QMap<QString, QvFileItemList> updated;
    for (const Ticked& t : std::as_const(ticked)) {
        const QString target = fileKey(t.applied);
        const QStringList& sources = sourcesOf[target];
        if (sources.size() > 1) {
            // The conflict is logged at the first row that meets it; later rows with the same
            // target are skipped silently.
            if (!reported.contains(target))
                LogMessage(0, tr("Not copied: the project file %1 is ticked for more than one original file (%2)",
                                 "%1 = File, %2 = Files")
                                  .arg(t.applied, sources.join(QStringLiteral(", "))));
            reported.insert(target);
            continue;
        }
        // The original may have vanished while the dialog was open, and a pair that leads to one
        // and the same file has nothing to copy. Both are skipped without a message.
        if (!QFile::exists(t.source) || fileKey(t.source) == target)
            continue;
        // A target already copied is not copied again, but its row still goes on to the lists
        // below, so a second module with the same pair is told as well. After a failed copy, a
        // later row with the same pair tries again.
        if (!done.contains(target) && !copyFile(t.source, t.applied, true))
            continue;
        done.insert(target);
        if (!modules.contains(t.module))
            modules.append(t.module);
        updated[t.module].append({t.source, t.applied, t.type});
    }
    // Modules are told once each, after all copying is over, and only if at least one of their
    // pairs was brought up to date.
    for (const QString& module : std::as_const(modules)) {
        QVService<QViFiles> files(QStringLiteral("QViFiles"), module);
        if (files)
            files->filesUpdated(updated.value(module));
    }
    if (cursor)
        QGuiApplication::restoreOverrideCursor();
}

void SarvikPI::slotSelectAll()
{
    if (!m_dialog)
        return;
    QTableWidget* table = m_dialog->table;
    // Rows hidden by the filter are left out, so the user does not tick files that are not on
    // view. slotSelectNone needs no such test.
    for (int row = 0; row < table->rowCount(); ++row)
        if (auto* check = dynamic_cast<TableCheckItem*>(table->item(row, 0)); check && !table->isRowHidden(row))
            check->setOn(true);
}

void SarvikPI::slotSelectNone()
{
    if (!m_dialog)
        return;
    QTableWidget* table = m_dialog->table;
    for (int row = 0; row < table->rowCount(); ++row)
        if (auto* check = dynamic_cast<TableCheckItem*>(table->item(row, 0)))
            check->setOn(false);
}

void SarvikPI::contextMenu(int, int, const QPoint&)
{
    if (!m_dialog)
        return;
    // The menu has the dialog as parent but is owned here, so it is destroyed on return instead of
    // piling up with each right click.
    auto menu = std::make_unique<QMenu>(m_dialog);
    menu->addAction(tr("Select &All..."), this, &SarvikPI::slotSelectAll);
    menu->addAction(tr("Select &None..."), this, &SarvikPI::slotSelectNone);
    menu->addSeparator();
    menu->addAction(tr("Co&mpare files..."), this, &SarvikPI::slotDiff);
    menu->exec(QCursor::pos());
}

// ---- files ------------------------------------------------------------------------------------

bool SarvikPI::fileTime(const QString& path, time_t& time)
{
    // stat follows links, so the time is that of the file itself. On failure the caller's variable
    // is left untouched.
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    time = st.st_mtime;
    return true;
}

bool SarvikPI::makePath(const QString& path, bool lastIsDirectory)
{
    bool exists = false;
    // Creates the path one prefix at a time: "/a/b/c" gives "/a", "/a/b" and, if the last part is
    // a directory, "/a/b/c". Folders made before a failure are left in place.
    for (int i = 1; i <= path.size(); ++i) {
        const bool atEnd = i == path.size();
        if (!(atEnd ? lastIsDirectory : path[i] == QLatin1Char('/')))
            continue;
        const QString prefix = path.left(i);
        // A prefix ending in a slash comes from the root, a doubled slash or a trailing one, and
        // names nothing new to create.
        if (prefix.endsWith(QLatin1Char('/')))
            continue;
        exists = QFileInfo(prefix).isDir() || QDir().mkdir(prefix);
        if (!exists)
            return false;
    }
    // The root never passes through the loop's check, so it is accepted here. An empty path gives
    // false.
    return exists || path == QLatin1String("/");
}

bool SarvikPI::removeTree(const QString& directory)
{
    QDir dir(directory);
    if (!dir.exists())
        return false;
    // The result tells whether anything is left: it is true if the directory is still there, and
    // false both after a full removal and when there was none.
    dir.removeRecursively();
    return QFileInfo::exists(directory);
}

bool SarvikPI::copyFile(const QString& source, const QString& target, bool)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        LogMessage(0, tr("Unable to access original file: %1", "%1 = File").arg(source));
        return false;
    }
    // Times and permissions are taken from the open file, so they belong to the same file whose
    // bytes are copied, even if the path is replaced meanwhile.
    struct stat st {};
    const bool haveTimes = ::fstat(in.handle(), &st) == 0;
    if (!haveTimes)
        LogMessage(1, tr("Unable to read time-stamp from original file: %1", "%1 = File").arg(source));
    const QString folder = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(target).absolutePath()));
    if (!makePath(folder, true)) {
        LogMessage(0, tr("Unable to create target location: %1", "%1 = File").arg(folder));
        return false;
    }
    const QString writeFailed = tr("Unable to copy file (writing failed): %1", "%1 = File").arg(target);
    // A file that must not be overwritten is known by its permission bits (root may write any).
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() && !(targetInfo.permissions() & kWriteBits)) {
        LogMessage(0, writeFailed);
        return false;
    }
    // The platform's writer: a temporary beside the file the target leads to (a target that is a
    // link stays a link), synced and renamed over it; the old file stays until the copy is whole.
    qvp::TemporaryBeside out(QFile::encodeName(target).toStdString());
    if (!out.ok()) {
        LogMessage(0, writeFailed);
        return false;
    }
    char buffer[65536];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) {
            LogMessage(0, tr("Unable to copy file (reading failed): %1", "%1 = File").arg(source));
            return false;
        }
        if (n == 0)
            break;
        // write may take only part of the buffer, so the rest is offered again. An interrupted
        // call is repeated, while zero bytes written counts as failure, or the loop might never
        // end.
        for (qint64 written = 0; written < n;) {
            const ssize_t w = ::write(out.fd(), buffer + written, static_cast<size_t>(n - written));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                LogMessage(0, writeFailed);
                return false;
            }
            written += w;
        }
    }
    // A new project copy takes the original's permissions, writable by its owner; a replaced one
    // keeps its own (the writer gives the temporary the target's).
    if (!targetInfo.exists())
        ::fchmod(out.fd(), (st.st_mode & 07777) | S_IWUSR);
    // The times are set after the last write, which would change them again, and before the
    // commit, so the file appears under its name with the original's time. compareFiles then finds
    // equal times and gives the pair state 0. A failure here is only logged.
    if (haveTimes) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::futimens(out.fd(), times) != 0)
            LogMessage(1, tr("Unable to write time-stamp to target file: %1", "%1 = Gile").arg(target));
    }
    // Until this succeeds the target has not been replaced; each earlier return leaves it as it
    // was.
    if (!out.commit()) {
        LogMessage(0, writeFailed);
        return false;
    }
    return true;
}

// ---- compare ----------------------------------------------------------------------------------

void SarvikPI::slotDiff()
{
    if (!m_dialog)
        return;
    QString program, parms;
    if (QVService<QViMain> main; main) {
        program = main->value(QStringLiteral("DiffEditor"));
        parms = main->value(QStringLiteral("DiffEditorParms"));
    }
    if (program.isEmpty()) {
        LogMessage(0, tr("No file compare application defined. See: File -> Preferences -> Sarvik settings."));
        return;
    }
    // The factory is needed only to read the change logs of model files. An available database
    // sets it up; otherwise its paths are put together from the host values.
    QVModelFactory factory;
    if (QVService<QViDatabase> db; db) {
        db->setupModelFactory(&factory, 0);
    } else {
        auto clean = [](const QString& p) { return QDir::toNativeSeparators(QDir::cleanPath(p)); };
        QVService<QViMain> main;
        if (main) {
            factory.projectName = main->projectValue(QStringLiteral("SaveAsProjectName"));
            const QString path = main->projectValue(QStringLiteral("SaveAsProjectPath"));
            if (!path.isEmpty())
                factory.projectPath = path + QLatin1Char('/') + factory.projectName;
            factory.projectsPath = clean(main->value(QStringLiteral("ProjectsPath")));
            factory.bsdlLibPath = clean(main->value(QStringLiteral("BsdlLibPath")));
            QVService<QViMainEx> mainEx;
            if (!mainEx || mainEx->edition() != 1) {
                factory.modelLibPath = clean(main->value(QStringLiteral("ModelLibPath")));
                factory.projectsPathLV = clean(main->value(QStringLiteral("ProjectsPathLV")));
                factory.bsdlLibPathLV = clean(main->value(QStringLiteral("BsdlLibPathLV")));
            }
        }
        if (QVService<QViPathAdmin> paths; paths)
            factory.pathItems = paths->pathItems();
    }

    QTableWidget* table = m_dialog->table;
    int row = -1;
    // Takes the first selected row that is visible, and without one there is nothing to compare.
    // The selection decides here, not the ticks.
    for (int r = 0; r < table->rowCount() && row < 0; ++r)
        if (!table->isRowHidden(r) && table->item(r, 0) && table->item(r, 0)->isSelected())
            row = r;
    if (row < 0)
        return;
    QString first = table->item(row, 0)->text();
    QString second = table->item(row, 1) ? table->item(row, 1)->text() : QString();

    // Model files are compared by their change logs, written into a private work folder.
    QString work;
    // The guard holds a reference, so it sees the folder name assigned further down and removes
    // the folder on every way out. It is declared before the process object, and the method waits
    // for the tool, so the files outlive its run.
    struct WorkFolder {
        QString& path;
        ~WorkFolder()
        {
            if (!path.isEmpty())
                SarvikPI::removeTree(path);
        }
    } workFolder{work};
    if (second.endsWith(QLatin1String(".model"), Qt::CaseInsensitive)) {
        QVFileInfo firstInfo, secondInfo;
        if (!factory.getFileInfo(first, &firstInfo) || !factory.getFileInfo(second, &secondInfo))
            return;
        // mkdtemp replaces the six X characters in place, so it needs a buffer it may write to.
        // The name is handed to the guard only after success, so a folder that was never made is
        // not removed.
        QByteArray pattern = QFile::encodeName(QString::fromStdString(qvp::tempFolder()) + QStringLiteral("/qvdiff-XXXXXX"));
        if (!::mkdtemp(pattern.data())) {
            LogMessage(0, tr("Unable to create target location: %1", "%1 = Path").arg(QFile::decodeName(pattern)));
            return;
        }
        work = QFile::decodeName(pattern);
        // Each model's own path is rebuilt below the work folder, so both files can be called
        // ChangeLog.txt and the path still shows which model each belongs to.
        const QString firstFolder = workSubfolder(work, first);
        const QString secondFolder = workSubfolder(work, second);
        for (const QString& folder : {firstFolder, secondFolder})
            if (!makePath(folder, true)) {
                LogMessage(0, tr("Unable to create target location: %1", "%1 = Path").arg(folder));
                return;
            }
        first = firstFolder + QStringLiteral("/ChangeLog.txt");
        second = secondFolder + QStringLiteral("/ChangeLog.txt");
        if (!writeChangeLog(first, firstInfo.getChangeLog()) || !writeChangeLog(second, secondInfo.getChangeLog()))
            return;
    }

    QStringList arguments;
    // The template is split before the paths are put in, so a path with spaces stays one argument:
    // "/e /wl /wr %1 %2" always gives five. Only a piece that is exactly "%1" or "%2" is replaced,
    // and quotes in the template do not group words.
    for (const QString& piece : parms.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String("%1"))
            arguments.append(first);
        else if (piece == QLatin1String("%2"))
            arguments.append(second);
        else
            arguments.append(piece);
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        LogMessage(0, tr("Failed to execute: %1", "%1 = File Compare tool").arg(program));
        return;
    }
    // The method stays here until the tool ends, because returning would remove the change logs it
    // has open.
    waitForTool(process);
    // Only a crash is logged; the tool's exit code is not looked at.
    if (process.exitStatus() != QProcess::NormalExit)
        LogMessage(1, tr("Abnormal termination of File Compare tool"));
}

void SarvikPI::waitForTool(QProcess& process)
{
    // The end of a child can be taken in while events are processed; waitForFinished answers false
    // from then on, so the loop watches the process's state rather than that answer.
    while (process.state() != QProcess::NotRunning)
        if (!process.waitForFinished(50))
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
}

// In this class type 0 goes with work that was given up and type 1 with trouble that does not undo
// the result, such as a time stamp that could not be set.
void SarvikPI::LogMessage(int type, const QString& text)
{
    writeModuleLog(type, text);
}
