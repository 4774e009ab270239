/*
 * Carries one application's voltage settings from its IOC file to the tab pages and back. The
 * order is buildDeviceMap(), then init(), which makes the pages, then load(), which fills them
 * through populate(). populate() ends in remember(), which keeps the records as read and, for each
 * page, the checked values beside the shown ones. collect() compares the pages with these, so that
 * values the user left alone and records without a page survive a save(). A rename takes the same
 * round: collect, change the names, populate again.
 */
#include "yarmidwindow.h"

#include "ui_yarmidform.h"
#include "voltagetables.h"
#include "yarmidpi.h"

#include <qvframework/qviapplication.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>
#include <qvprompter/prompter.h>

#include <morvask/part.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QIcon>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QHash>
#include <QStatusBar>
#include <QToolBar>

// ---- YarmidForm ---------------------------------------------------------------------------------

YarmidForm::YarmidForm(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QMainWindow(parent, flags), m_ui(new Ui::YarmidForm)
{
    // Creates the child widgets, so it must run before the pointers below are taken. It also comes
    // before setObjectName(), because it may set a name of its own.
    m_ui->setupUi(this);
    setObjectName(QLatin1String(name ? name : "YarmidForm"));
    voltageTabWidget = m_ui->voltageTabWidget;
    saveButton = m_ui->saveButton;
    saveButton->setIcon(QIcon(QPixmap(QStringLiteral(":/yarmid/images/IOCsave.png"))));
    saveButton->setShortcut(QKeySequence());
    setWindowIcon(QIcon(QPixmap(QStringLiteral(":/yarmid/images/Yarmid.png"))));
    languageChange();
    // The preferred size grows to the layout's minimum where translated texts need more room.
    resize(QSize(607, 500).expandedTo(minimumSizeHint()));
    connect(saveButton, &QPushButton::clicked, this, &YarmidForm::slotSaveButtonClicked);
}

YarmidForm::~YarmidForm()
{
    // Frees only the struct of pointers; the widgets are children of the window and go with it.
    delete m_ui;
}

void YarmidForm::languageChange()
{
    m_ui->retranslateUi(this);
}

void YarmidForm::slotSaveButtonClicked()
{
    qWarning("YarmidForm::slotSaveButtonClicked(): Not implemented yet");
}

void YarmidForm::slotCancelButtonClicked()
{
    qWarning("YarmidForm::slotCancelButtonClicked(): Not implemented yet");
}

// ---- YarmidWindow -------------------------------------------------------------------------------

YarmidWindow::YarmidWindow(QWidget* parent, const QString& applicationId, const char* name, Qt::WindowFlags flags)
    : YarmidForm(parent, name, flags), m_applicationId(applicationId)
{
    updateCaption();
    if (QToolBar* bar = findChild<QToolBar*>())
        bar->hide();
    // menuBar() and statusBar() create an empty bar if the form has none, so both are hidden in
    // either case.
    menuBar()->hide();
    statusBar()->hide();
    setContextMenuPolicy(Qt::NoContextMenu); // no dock-window menu
    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(QStringLiteral("Yarmid"), QStringLiteral("Main Window"), this);
}

YarmidWindow::~YarmidWindow()
{
    // Null when no plug-in was set, or after the plug-in went first and cleared it.
    if (m_plugin)
        m_plugin->forgetWindow(this);
}

void YarmidWindow::updateCaption()
{
    setWindowTitle(m_applicationId.isEmpty()
                       ? tr("I/O Configuration Editor - Project")
                       : tr("I/O Configuration Editor - Application '%1'").arg(m_applicationId));
}

// Returns the number of VORA devices, and 0 also when the database or the application cannot be
// reached. The old map is cleared first, so after a failure it is empty and not stale. Part "U2"
// on board "B1" is entered as "B1.U2".
int YarmidWindow::buildDeviceMap()
{
    m_devices.clear();
    QVService<QViDatabase> db;
    if (!db)
        return 0;
    QVHeld<QViApplication> record;
    if (db->application(m_applicationId, 1, record.out()) != QVInterface::QViResultOk || !record) {
        record.take();
        return 0;
    }
    const int boards = record->getBoardCount();
    for (int i = 0; i < boards; ++i) {
        QVHeld<QViBoard> board;
        // A board that cannot be fetched is skipped, and the others still count.
        if (record->getBoardJTi(i, board.out()) != QVInterface::QViResultOk || !board) {
            board.take();
            continue;
        }
        const QString boardId = board->id();
        for (const QString& name : board->partNames()) {
            Part* part = board->part(name, 1);
            if (part && part->isVoraComponent())
                m_devices.insert(QStringLiteral("%1.%2").arg(boardId, part->getName()), {boardId, part->getName()});
        }
    }
    return static_cast<int>(m_devices.size());
}

// Needs the device map, since the pages are made from it. An application without a file starts as
// modified, which enables the save button and lets the defaults be written without an edit.
void YarmidWindow::init()
{
    updateCaption();
    voltageTabWidget->setApplication(m_applicationId, m_devices);
    setModified(!iocFileExists(m_applicationId));
}

void YarmidWindow::setModified(bool modified)
{
    m_modified = modified;
    saveButton->setEnabled(modified);
}

// populate() runs even when nothing was read: an empty list leaves the pages as init() made them,
// and remember() still drops the old state.
void YarmidWindow::load()
{
    IOCFileContentList records;
    readIocFile(iocFilePath(m_applicationId), records);
    populate(records);
}

// The comparison is exact, and null means that the application has no page for this board and
// device.
VoltageWidget* YarmidWindow::findDevicePage(const QString& board, const QString& device) const
{
    for (int i = 0; i < voltageTabWidget->count(); ++i) {
        VoltageWidget* page = voltageTabWidget->page(i);
        if (page && page->boardId() == board && page->device() == device)
            return page;
    }
    return nullptr;
}

void YarmidWindow::log(const QString& text, bool isError)
{
    YarmidPI::logApplicationMessage(m_applicationId, text, isError);
}

namespace {

// The line break keeps the parts apart: "a" with "bc" and "ab" with "c" would both give "abc"
// without it.
QString pageKey(const QString& board, const QString& device)
{
    return board + QLatin1Char('\n') + device;
}

// The value checks of the stored fields, by key index (null for the names).
using Check = IOCCheck (*)(const QString&);
// The index is the position in iocKeys() and in IOCFileContent::field(). Indexes 0 and 1 are the
// names and have no check, so callers, who call the result without a test, must stay within 2 to
// 24.
Check checkOfKey(int keyIndex)
{
    if (keyIndex == 2)
        return checkConfigType;
    if (keyIndex == 3)
        return checkRangeType;
    if (keyIndex >= 4 && keyIndex <= 6)
        return checkDigitalVoltage;
    if (keyIndex == 7 || keyIndex == 8)
        return checkChannelMode;
    if (keyIndex >= 9 && keyIndex <= 16)
        return checkOutputType;
    if (keyIndex >= 17 && keyIndex <= 24)
        return checkAnalogVoltage;
    return nullptr;
}

} // namespace

// The loop works on a copy of each record. Replaced values reach the page only, while remember()
// at the end gets the list as it came in. If two records name the same device, the later one is
// what the page shows.
void YarmidWindow::populate(const IOCFileContentList& records)
{
    for (IOCFileContent r : records) {
        VoltageWidget* page = findDevicePage(r.board, r.device);
        // A record without a page is neither checked nor reported; it is carried along for the
        // next save.
        if (!page)
            continue;
        // Each stored value passes its check; one that fails is reported and its default used.
        auto take = [&](QString& value, int keyIndex) {
            const IOCCheck c = checkOfKey(keyIndex)(value);
            if (!c.accepted)
                log(tr("Error: configuration contains an invalid value, '%1' reset to default!")
                        .arg(iocKeys()[keyIndex]),
                    true);
            value = c.text;
        };
        take(r.configType, 2);
        take(r.analogVoltage, 3);
        take(r.chan0127VoltageD, 4);
        take(r.chan2850VoltageD, 5);
        take(r.chan5164VoltageD, 6);
        // The eight channel values have consecutive keys: channel index 3 has key 17 + 3 = 20 here
        // and 9 + 3 = 12 for the output type below.
        for (int c = 0; c < 8; ++c)
            take(r.voltageA[c], 17 + c);
        take(r.chan5760Mode, 7);
        take(r.chan6164Mode, 8);
        for (int c = 0; c < 8; ++c)
            take(r.outType[c], 9 + c);

        // A box that is not editable stays on its present entry when the text is not in its list,
        // so it can show something other than the record.
        page->voltageRangeTypeComboBox->setCurrentText(r.analogVoltage);
        page->directionChannel5760ComboBox->setCurrentText(r.chan5760Mode);
        page->directionChannel6164ComboBox->setCurrentText(r.chan6164Mode);
        const QString digital[3] = {r.chan0127VoltageD, r.chan2850VoltageD, r.chan5164VoltageD};
        for (int row = 0; row < 3; ++row)
            if (auto* cell = page->digitalVoltageTable->valueCell(row))
                cell->setValue(digital[row].toDouble(), QStringLiteral("V"));
        for (int row = 0; row < 8; ++row) {
            if (auto* cell = page->analogVoltageTable->valueCell(row))
                cell->setValue(r.voltageA[row].toDouble(), QStringLiteral("V"));
            if (auto* type = page->voltageUsageTable->typeCell(row)) {
                type->setTypeText(r.outType[row]);
                type->setType(r.outType[row]);
            }
        }
        // setCurrentText() reports no change when the box already shows the text, so the effects
        // on the tables are applied by direct calls, with the record's text.
        page->applyRangeType(r.analogVoltage);
        page->applyDirection5760(r.chan5760Mode);
        page->applyDirection6164(r.chan6164Mode);
    }
    // Must come last, because it reads back what the pages show now.
    remember(records);
}

// Sets the baseline for collect(): m_records holds the raw list and its order, m_origins holds for
// each page the checked values (kept) and what the page makes of them (shown). Open edits are
// ended first, so that the page is read in its settled state.
void YarmidWindow::remember(const IOCFileContentList& records)
{
    m_records = records;
    m_origins.clear();
    voltageTabWidget->endUsageEdits();
    for (const IOCFileContent& r : records) {
        VoltageWidget* page = findDevicePage(r.board, r.device);
        if (!page)
            continue;
        // Each value as its check takes it: a value that failed is the default the log announced.
        Origin origin;
        origin.kept = r;
        // Starts at 2 because the two names have no check to call.
        for (int i = 2; i < 25; ++i)
            origin.kept.field(i) = checkOfKey(i)(r.field(i)).text;
        collectPage(page, origin.shown);
        m_origins.insert(pageKey(r.board, r.device), origin);
    }
}

// Reads a page exactly as it shows its values. The fixed number of decimals matters, because
// collect() compares texts: a digital 3.3 gives "3.30" and an analog 0 gives "0.000" each time. A
// missing cell or item gives a fixed default.
void YarmidWindow::collectPage(VoltageWidget* page, IOCFileContent& r) const
{
    r = IOCFileContent();
    r.board = page->boardId();
    r.device = page->device();
    r.configType = QStringLiteral("VORA");
    r.analogVoltage = page->voltageRangeTypeComboBox->currentText();
    QString* digital[3] = {&r.chan0127VoltageD, &r.chan2850VoltageD, &r.chan5164VoltageD};
    for (int row = 0; row < 3; ++row) {
        auto* cell = page->digitalVoltageTable->valueCell(row);
        *digital[row] = QString::number(cell ? cell->value() : 3.3, 'f', 2);
    }
    r.chan5760Mode = page->directionChannel5760ComboBox->currentText();
    r.chan6164Mode = page->directionChannel6164ComboBox->currentText();
    for (int row = 0; row < 8; ++row) {
        auto* type = page->voltageUsageTable->item(row, 1);
        r.outType[row] = type ? type->text() : QStringLiteral("Analog");
        auto* cell = page->analogVoltageTable->valueCell(row);
        r.voltageA[row] = QString::number(cell ? cell->value() : 0.0, 'f', 3);
    }
}

// On false the list is empty and the error has been logged. All pages are checked before the first
// record is built, so the list is never half filled.
bool YarmidWindow::collect(IOCFileContentList& records)
{
    records.clear();
    voltageTabWidget->endUsageEdits();
    QList<VoltageWidget*> pages;
    for (int i = 0; i < voltageTabWidget->count(); ++i) {
        VoltageWidget* page = voltageTabWidget->page(i);
        if (!page)
            continue;
        if (!page->analogVoltageTable->allValid()) {
            log(tr("Error: Invalid I/O Configuration, some values on VORA: %1 - %2 are out of range")
                    .arg(page->boardId(), page->device()),
                true);
            return false;
        }
        pages.append(page);
    }
    // A page's record: what the page shows, but every value the user left as it was shown stays as
    // the file held it (a value the page cannot show, such as an "I/O" direction, or a digital type
    // in an input group, is shown otherwise).
    auto pageRecord = [this](VoltageWidget* page) {
        IOCFileContent r;
        collectPage(page, r);
        const auto origin = m_origins.constFind(pageKey(r.board, r.device));
        // If the kept text is "3.3" and the page showed "3.30" then and now, "3.3" is written;
        // after an edit to 2.5 it is "2.50". A page the file had no record for has no origin and
        // is written as shown.
        if (origin != m_origins.constEnd())
            for (int i = 2; i < 25; ++i)
                if (r.field(i) == origin->shown.field(i))
                    r.field(i) = origin->kept.field(i);
        return r;
    };
    // The pages in tab order; a record without a page (a board or device the application has no
    // page for) is kept as read, after the record the file held before it.
    QList<IOCFileContent> leading;
    QHash<VoltageWidget*, QList<IOCFileContent>> following;
    VoltageWidget* previous = nullptr;
    // Suppose the file held X, P1, Y, P2 and only P1 and P2 have pages. X goes to leading and Y
    // follows P1, so tabs in the order P2, P1 give X, P2, P1, Y. Two stored records of one device
    // end up as one, since the page supplies a single record.
    for (const IOCFileContent& stored : std::as_const(m_records)) {
        VoltageWidget* page = findDevicePage(stored.board, stored.device);
        if (page && pages.contains(page))
            previous = page;
        else
            (previous ? following[previous] : leading).append(stored);
    }
    records = leading;
    for (VoltageWidget* page : std::as_const(pages)) {
        records.append(pageRecord(page));
        records.append(following.value(page));
    }
    return true;
}

// If a page is out of range or the write fails, the window stays modified and the reason is in the
// log.
void YarmidWindow::save()
{
    IOCFileContentList records;
    if (!collect(records))
        return;
    if (writeIocFile(iocFilePath(m_applicationId), records)) {
        // The written records become the new baseline, so later edits are compared with what the
        // file now holds.
        remember(records);
        setModified(false);
        log(tr("I/O Configuration has been saved successfully"), false);
    } else {
        log(tr("Error: Failed to save I/O Configuration"), true);
    }
}

void YarmidWindow::slotSaveButtonClicked()
{
    save();
}

// The question is asked only when a file exists; a configuration that never had one is saved
// without asking.
void YarmidWindow::askSaveOnClose()
{
    if (iocFileExists(m_applicationId) &&
        QVPrompter::question(this, tr("Yarmid"),
                             tr("I/O Configuration of Application: '%1' has been modified.\nDo you want to save the "
                                "current I/O Configuration?")
                                 .arg(m_applicationId),
                             QVPrompter::Yes | QVPrompter::No) != QVPrompter::Yes)
        return;
    save();
}

// Qt deletes the window after an accepted close if the attribute is set. Without alsoDelete an
// attribute set earlier stays in force.
bool YarmidWindow::close(bool alsoDelete)
{
    if (alsoDelete)
        setAttribute(Qt::WA_DeleteOnClose);
    return QWidget::close();
}

void YarmidWindow::closeEvent(QCloseEvent* event)
{
    // The question comes before the window goes, whoever closes it; it cannot stop the close.
    if (m_modified && !m_savedWithProject)
        askSaveOnClose();
    // The plug-in pointer stays set, so the destructor still reports to the plug-in; by then the
    // window is off the list and that call finds nothing to remove.
    if (m_plugin)
        m_plugin->removeWindow(this);
    // The mark counts for one close only, in case the window is kept and shown again.
    m_savedWithProject = false;
    event->accept();
}

// The answer tells whether a record carried the old name. An empty or unchanged new name is
// refused before anything is touched.
bool YarmidWindow::changeBoardName(const QString& oldName, const QString& newName)
{
    if (newName.isEmpty() || newName == oldName)
        return false;
    IOCFileContentList records;
    // Must come before the pages are renamed: the origins are filed under the old name, and a page
    // renamed first would lose its kept values.
    collect(records);
    // populate() finds pages by name, so they need the new one before the renamed records come
    // back.
    for (int i = 0; i < voltageTabWidget->count(); ++i)
        if (VoltageWidget* page = voltageTabWidget->page(i); page && page->boardId() == oldName)
            page->setBoardId(newName);
    bool changed = false;
    // The list also holds the records without a page, so these are renamed as well.
    for (IOCFileContent& r : records)
        if (namesMatch(r.board, oldName)) {
            r.board = newName;
            changed = true;
        }
    // Filling the pages can set the modified flag, so its state is saved here and put back after
    // populate().
    const bool modified = m_modified;
    populate(records);
    buildDeviceMap();
    setModified(modified);
    return changed;
}

// Works like changeBoardName(), for one device on one board.
bool YarmidWindow::changeDeviceName(const QString& board, const QString& oldName, const QString& newName)
{
    if (newName.isEmpty() || newName == oldName)
        return false;
    IOCFileContentList records;
    collect(records);
    if (VoltageWidget* page = findDevicePage(board, oldName))
        page->setDevice(newName);
    bool changed = false;
    // Board and device must both match, because part names repeat between boards: renaming U1 on
    // B1 leaves U1 on B2 alone.
    for (IOCFileContent& r : records)
        if (namesMatch(r.board, board) && namesMatch(r.device, oldName)) {
            r.device = newName;
            changed = true;
        }
    const bool modified = m_modified;
    populate(records);
    // Reads the devices again from the host's database, so the map follows the host's names and
    // not the arguments given here.
    buildDeviceMap();
    setModified(modified);
    return changed;
}
