/*
 * Shows and edits the IO pin values of up to four TAPs and runs a utility program that writes and
 * reads those pins. The form class creates the widgets; the dialog class moves values between
 * stored texts, the words in settings and the widgets. loadSettings fills the words and shows
 * them, storeValues takes the widgets back into the words, and storeSettings writes the words out
 * as texts. OnApplyNow queues a write and a read run; ProcessReady starts the next one or ends the
 * series through finishRuns. The slots depend on currentTap, the TAP shown so far, and on
 * m_running, which is set while runs are on.
 */
#include "qvframework/qvappiopinsdialog.h"

#include "qvframework/qviapplication.h"
#include "qvframework/qvihost.h"
#include "qvframework/qvplugin.h"

#include "ui_qvappiopinsform.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

// ---- the form ----

QVAppIOPinsForm::QVAppIOPinsForm(QWidget* parent, const char* name, int fl)
    : QWidget(parent, Qt::WindowFlags::fromInt(fl)), m_ui(std::make_unique<Ui::QVAppIOPinsForm>())
{
    m_ui->setupUi(this);
    // Set after setupUi, so that the caller's name, or the class name when it passes null, is the
    // one that stays.
    setObjectName(QLatin1String(name ? name : "QVAppIOPinsForm"));
    // These pointers are valid only after setupUi has created the widgets. They are plain copies;
    // the widgets are children of this form and are deleted with it.
    buttonGroup19 = m_ui->buttonGroup19;
    IOAllTaps = m_ui->IOAllTaps;
    textLabelTap = m_ui->textLabelTap;
    IOTapNr = m_ui->IOTapNr;
    textLabelControl = m_ui->textLabelControl;
    textLabelData = m_ui->textLabelData;
    UseWriteIO = m_ui->UseWriteIO;
    WriteIOControl = m_ui->WriteIOControl;
    WriteIOData = m_ui->WriteIOData;
    UseReadIO = m_ui->UseReadIO;
    ReadIOControl = m_ui->ReadIOControl;
    ReadIOData = m_ui->ReadIOData;
    ApplyButton = m_ui->ApplyButton;
}

QVAppIOPinsForm::~QVAppIOPinsForm() = default;

void QVAppIOPinsForm::OnIOAllTaps()
{
    qWarning("QVAppIOPinsForm::OnIOAllTaps(): Not implemented yet");
}

void QVAppIOPinsForm::OnIOTapNr()
{
    qWarning("QVAppIOPinsForm::OnIOTapNr(): Not implemented yet");
}

void QVAppIOPinsForm::OnUseReadIO()
{
    qWarning("QVAppIOPinsForm::OnUseReadIO(): Not implemented yet");
}

void QVAppIOPinsForm::OnUseWriteIO()
{
    qWarning("QVAppIOPinsForm::OnUseWriteIO(): Not implemented yet");
}

void QVAppIOPinsForm::OnApplyNow()
{
    qWarning("QVAppIOPinsForm::OnApplyNow(): Not implemented yet");
}

// ---- the dialog ----

namespace {

// Tap 2 with the name "Flags" gives "TapInfo2.Flags". The number is filled in before the name is
// appended, so a percent sign in the name would stay as it is.
QString ioTapKey(int tap, const char* name)
{
    return QStringLiteral("TapInfo%1.").arg(tap) + QLatin1String(name);
}

// Sets or clears the bits of flag and keeps the others: word 5 with flag 4 switched off becomes 1.
// The work is done on an unsigned copy so that the top bit is handled like the rest.
void setFlag(std::int32_t& word, std::uint32_t flag, bool on)
{
    std::uint32_t w = static_cast<std::uint32_t>(word);
    w = on ? (w | flag) : (w & ~flag);
    word = static_cast<std::int32_t>(w);
}

} // namespace

QVAppIOPinsDialog::QVAppIOPinsDialog(QWidget* parent, const char* name, int fl)
    : QVAppIOPinsForm(parent, name, fl), owner(parent)
{
    for (QLineEdit* e : {WriteIOControl, WriteIOData, ReadIOControl, ReadIOData})
        e->clear();
    // updateControls switches the button on once a write or read is wanted.
    ApplyButton->setEnabled(false);
    // The read values are results: their edits take the page's background.
    const QColor background = palette().color(QPalette::Window);
    for (QLineEdit* e : {ReadIOControl, ReadIOData}) {
        // A changed copy of the edit's own palette keeps its other colours.
        QPalette p = e->palette();
        p.setColor(QPalette::Base, background);
        e->setPalette(p);
    }
}

// m_closeBlocked is set only during a run, so this matters when the page is destroyed before the
// run has ended.
QVAppIOPinsDialog::~QVAppIOPinsDialog()
{
    if (m_closeBlocked)
        m_closeBlocked->removeEventFilter(this);
}

// Hands over the owner's buttons that setBusy disables during a run. Either may be null; setBusy
// skips it.
void QVAppIOPinsDialog::setDialogButtons(QWidget* first, QWidget* second)
{
    ownerButtons[0] = first;
    ownerButtons[1] = second;
}

void QVAppIOPinsDialog::setMaxTaps(int n)
{
    maxTaps = n;
    // The spin box range is kept within 1 to 64: n = 0 gives 1 to 1 and n = 100 gives 1 to 64.
    // maxTaps keeps n unchanged for the command options.
    IOTapNr->setRange(1, qBound(1, n, 64));
}

// Asks execDialog first and the record second, in the same order as setSetting, so that a value is
// read from where it was written. With neither, the answer is a null string.
QString QVAppIOPinsDialog::setting(const QString& key) const
{
    if (execDialog)
        return execDialog->execParam(key);
    return record ? record->execParamValue(key) : QString();
}

void QVAppIOPinsDialog::setSetting(const QString& key, const QString& value)
{
    if (execDialog)
        execDialog->setExecParam(key, value);
    else if (record)
        record->setExecParamValue(key, value);
}

// Fills the header flag and the words of TAPs 1 to 4 from the stored texts, then shows them.
// Without a settings block nothing is read.
void QVAppIOPinsDialog::loadSettings()
{
    if (!settings)
        return;
    bool ok = false;
    const qlonglong perTap = setting(QStringLiteral("IoPerTap")).trimmed().toLongLong(&ok, 10);
    // Text that is no decimal number counts as 0: " 1 " switches the per-TAP mode on, while "yes"
    // or a missing value leaves one set of values for all TAPs.
    setFlag(settings->header[0], qvio::HeaderIoPerTap, ok && perTap != 0);
    for (int tap = 1; tap <= 4; ++tap) {
        std::int32_t* w = settings->tap[tap - 1].word;
        w[qvio::WordWriteControl] = static_cast<std::int32_t>(qvio::parseStored(setting(ioTapKey(tap, "IoPinWCtrl"))));
        w[qvio::WordWriteData] = static_cast<std::int32_t>(qvio::parseStored(setting(ioTapKey(tap, "IoPinWData"))));
        w[qvio::WordReadControl] = static_cast<std::int32_t>(qvio::parseStored(setting(ioTapKey(tap, "IoPinRCtrl"))));
        w[qvio::WordReadData] = static_cast<std::int32_t>(qvio::parseStored(setting(ioTapKey(tap, "IoPinRData"))));
        w[qvio::WordFlags] = static_cast<std::int32_t>(qvio::parseStored(setting(ioTapKey(tap, "Flags"))));
    }
    showAllTapsState();
}

void QVAppIOPinsDialog::storeSettings()
{
    if (!settings)
        return;
    // The stored value is the inverse of the box: ticked means all TAPs alike and is stored as
    // "0".
    setSetting(QStringLiteral("IoPerTap"), IOAllTaps->isChecked() ? QStringLiteral("0") : QStringLiteral("1"));
    for (int tap = 1; tap <= 4; ++tap) {
        const std::int32_t* w = settings->tap[tap - 1].word;
        const std::uint32_t flags = static_cast<std::uint32_t>(w[qvio::WordFlags]);
        setSetting(ioTapKey(tap, "IoPinWCtrl"), qvio::storedText(w[qvio::WordWriteControl]));
        setSetting(ioTapKey(tap, "IoPinWData"), qvio::storedText(w[qvio::WordWriteData]));
        setSetting(ioTapKey(tap, "IoPinRCtrl"), qvio::storedText(w[qvio::WordReadControl]));
        setSetting(ioTapKey(tap, "IoPinRData"), qvio::storedText(w[qvio::WordReadData]));
        // Both texts are derived from the flags word, which is also stored whole below.
        // loadSettings takes the flags from "Flags" and not from these two.
        setSetting(ioTapKey(tap, "UseIoWrite"), (flags & qvio::TapWriteIo) ? QStringLiteral("1") : QStringLiteral("0"));
        setSetting(ioTapKey(tap, "UseIoRead"), (flags & qvio::TapReadIo) ? QStringLiteral("1") : QStringLiteral("0"));
        setSetting(ioTapKey(tap, "Flags"), qvio::storedText(w[qvio::WordFlags]));
    }
}

void QVAppIOPinsDialog::showAllTapsState()
{
    if (!settings)
        return;
    {
        // Without the blocker, setChecked could run OnIOAllTaps, which would store the old widget
        // contents over the words about to be shown.
        const QSignalBlocker block(IOAllTaps);
        IOAllTaps->setChecked(!(qvio::word(settings->header[0]) & qvio::HeaderIoPerTap));
    }
    showTapValues();
}

// Typed texts reach the settings through storeValues, so OnApplyNow calls this before it looks at
// the options for the runs.
void QVAppIOPinsDialog::storeAllTapsState()
{
    if (!settings)
        return;
    setFlag(settings->header[0], qvio::HeaderIoPerTap, !IOAllTaps->isChecked());
    storeValues();
}

// Takes the write values and both use flags from the widgets. In per-TAP mode they go into the TAP
// in currentTap, otherwise into TAPs 1 to 4 alike. The read words are results and stay untouched.
void QVAppIOPinsDialog::storeValues()
{
    if (!settings)
        return;
    const std::uint32_t control = qvio::parseNumber(WriteIOControl->text());
    const std::uint32_t data = qvio::parseNumber(WriteIOData->text());
    // Must come before the test of this flag below, which decides how many TAPs are written.
    setFlag(settings->header[0], qvio::HeaderIoPerTap, !IOAllTaps->isChecked());
    auto store = [&](int tap) {
        std::int32_t* w = settings->tap[tap - 1].word;
        setFlag(w[qvio::WordFlags], qvio::TapWriteIo, UseWriteIO->isChecked());
        setFlag(w[qvio::WordFlags], qvio::TapReadIo, UseReadIO->isChecked());
        w[qvio::WordWriteControl] = static_cast<std::int32_t>(control);
        w[qvio::WordWriteData] = static_cast<std::int32_t>(data);
    };
    if (qvio::word(settings->header[0]) & qvio::HeaderIoPerTap) {
        // The spin box can go beyond 4, but just four TAPs are kept here; a higher number stores
        // nothing.
        if (currentTap >= 1 && currentTap <= 4)
            store(currentTap);
    } else {
        for (int tap = 1; tap <= 4; ++tap)
            store(tap);
    }
}

void QVAppIOPinsDialog::showTapValues()
{
    if (!settings)
        return;
    // Showing values must not run the slots that store the widgets into the settings.
    const bool perTap = qvio::word(settings->header[0]) & qvio::HeaderIoPerTap;
    {
        const QSignalBlocker b1(IOAllTaps), b2(UseWriteIO), b3(UseReadIO);
        IOAllTaps->setChecked(!perTap);
        // With one set for all TAPs, TAP 1 speaks for the others, since storeValues writes the
        // same values into each of the four.
        const int tap = perTap ? IOTapNr->value() : 1;
        const std::int32_t* w = settings->tap[qBound(1, tap, 64) - 1].word;
        const std::uint32_t flags = static_cast<std::uint32_t>(w[qvio::WordFlags]);
        WriteIOControl->setText(qvio::numberText(static_cast<std::uint32_t>(w[qvio::WordWriteControl])));
        WriteIOData->setText(qvio::numberText(static_cast<std::uint32_t>(w[qvio::WordWriteData])));
        ReadIOControl->setText(qvio::numberText(static_cast<std::uint32_t>(w[qvio::WordReadControl])));
        ReadIOData->setText(qvio::numberText(static_cast<std::uint32_t>(w[qvio::WordReadData])));
        UseWriteIO->setChecked(flags & qvio::TapWriteIo);
        UseReadIO->setChecked(flags & qvio::TapReadIo);
    }
    // The blocked signals ran no slots, so the enabled and visible states are brought up to date
    // here.
    updateControls();
}

void QVAppIOPinsDialog::updateControls()
{
    // From here on storeValues writes into this TAP, so pending widget values of the previous TAP
    // must have been stored before.
    currentTap = IOTapNr->value();
    const bool write = UseWriteIO->isChecked();
    const bool read = UseReadIO->isChecked();
    WriteIOControl->setEnabled(write);
    WriteIOData->setEnabled(write);
    ReadIOControl->setEnabled(read);
    ReadIOData->setEnabled(read);
    const bool allTaps = IOAllTaps->isChecked();
    IOTapNr->setVisible(!allTaps);
    textLabelTap->setVisible(!allTaps);
    // The shown TAP counts by its boxes, which may not be stored yet, the others by their stored
    // flags. With TAP 1 shown and both boxes off, a read flag on TAP 3 still makes this true.
    bool any = write || read;
    if (settings)
        for (int tap = 1; tap <= 4 && !any; ++tap)
            any = tap != currentTap && (qvio::tapFlags(*settings, tap) & (qvio::TapWriteIo | qvio::TapReadIo));
    // While a run is on, the button stays off until it has ended.
    ApplyButton->setEnabled(any && !m_running);
}

// Ticking the box while TAP 3 is shown copies its write values and use flags into TAPs 1 to 4.
// Unticking stores them into the current TAP and leaves the others as they are.
void QVAppIOPinsDialog::OnIOAllTaps()
{
    storeValues();
    updateControls();
}

// The spin box already holds the new number while currentTap still holds the old one. Going from 1
// to 2 first stores into TAP 1, then shows TAP 2; the reverse order would lose what was typed.
void QVAppIOPinsDialog::OnIOTapNr()
{
    storeValues(); // into the TAP shown so far
    showTapValues();
    // Needed when settings is null: showTapValues then returns before updateControls can set
    // currentTap.
    currentTap = IOTapNr->value();
}

void QVAppIOPinsDialog::OnUseReadIO()
{
    updateControls();
}

void QVAppIOPinsDialog::OnUseWriteIO()
{
    updateControls();
}

QString QVAppIOPinsDialog::lOption() const
{
    return settings ? qvio::lOption(*settings, maxTaps, noLOption) : QString();
}

// An empty result tells OnApplyNow that there is nothing to run in this mode.
QString QVAppIOPinsDialog::ioOption(int mode) const
{
    return settings ? qvio::ioOption(*settings, mode) : QString();
}

QString QVAppIOPinsDialog::utilityCommand(int mode) const
{
    if (!settings)
        return QString();
    qvio::UtilityTarget target;
    target.instrument = instrument;
    target.instrumentName = instrumentName;
    target.instrumentKind = instrumentKind;
    target.maxTaps = maxTaps;
    target.noLOption = noLOption;
    return qvio::utilityCommand(target, *settings, mode);
}

// Builds the command and starts it without waiting; the end is reported to ProcessReady. False
// means that nothing was started: no instrument, an empty command, no process service or a refused
// start.
bool QVAppIOPinsDialog::runUtility(int mode)
{
    if (!instrument)
        return false;
    QString command = utilityCommand(mode);
    if (command.isEmpty())
        return false;
    if (otherParams.contains(QLatin1String("-nr")))
        command += QStringLiteral(" -nr");
    if (otherParams.contains(QLatin1String("-ns")))
        command += QStringLiteral(" -ns");
    const bool showOutput = instrument->property(QStringLiteral("ShowOutput")) == QLatin1String("yes");
    QVService<QViMainProcess> process;
    return process && process->start(1, workingDir, command, showOutput);
}

void QVAppIOPinsDialog::OnApplyNow()
{
    if (m_running)
        return;
    // Comes first because ProcessReady ignores any end that arrives while m_running is false.
    setBusy(true);
    storeAllTapsState();
    // The write run first, then the read run, one after the other: the result file is read only
    // once the read run has ended.
    m_queue.clear();
    for (int mode : {int(qvio::ModeWrite), int(qvio::ModeRead)})
        if (!ioOption(mode).isEmpty())
            m_queue.append(mode);
    // With an empty queue this ends the series at once and releases the page again.
    startNextRun();
}

// Starts the first queued mode that can be started and drops those that cannot. If the write run
// does not start, the read run is still tried.
void QVAppIOPinsDialog::startNextRun()
{
    m_currentMode = 0;
    while (!m_queue.isEmpty()) {
        const int mode = m_queue.takeFirst();
        {
            // The receiver is set before the start, so that no end can pass unseen.
            QVService<QViMainProcess> process;
            if (!process)
                break;
            // The leading 1 is what Qt's SLOT() macro puts before a signature. The text is matched
            // at run time, so a change to ProcessReady must be repeated here.
            process->setReceiver(1, this, "1ProcessReady( QVmJob *, const QString &, int )");
        }
        if (runUtility(mode)) {
            m_currentMode = mode;
            return;
        }
    }
    // Nothing (more) runs: the page is usable again at once.
    m_queue.clear();
    // No read run has just ended, so the result file is not read.
    finishRuns(false);
}

void QVAppIOPinsDialog::ProcessReady(QVmJob*, const QString&, int)
{
    if (!m_running || m_currentMode == 0)
        return; // not a run of this page
    const int ended = m_currentMode;
    // Cleared before startNextRun, which sets it for the next run. With write and read queued, the
    // first end starts the read run and the second reaches finishRuns with true.
    m_currentMode = 0;
    if (!m_queue.isEmpty()) {
        startNextRun();
        return;
    }
    finishRuns(ended == qvio::ModeRead);
}

void QVAppIOPinsDialog::finishRuns(bool readDone)
{
    if (readDone && settings) {
        bool anyRead = false;
        for (int tap = 1; tap <= 4; ++tap)
            anyRead = anyRead || (qvio::tapFlags(*settings, tap) & qvio::TapReadIo);
        if (anyRead)
            readResults();
    }
    setBusy(false);
    // Comes after readResults so that the values just read are stored too.
    storeSettings();
}

void QVAppIOPinsDialog::readResults()
{
    if (!settings)
        return;
    unsigned changed = 0;
    if (!qvio::readResultFile(qvio::resultFileName(workingDir), *settings, &changed))
        return;
    const int shown = IOTapNr->value();
    if (shown < 1 || shown > 4)
        return;
    const std::int32_t* w = settings->tap[shown - 1].word;
    // The mask has two bits per TAP, read control first and read data next. For TAP 3 these are
    // bits 4 and 5, 0x10 and 0x20. A text whose bit is not set stays as shown.
    if (changed & (1u << (2 * (shown - 1))))
        ReadIOControl->setText(qvio::numberText(static_cast<std::uint32_t>(w[qvio::WordReadControl])));
    if (changed & (1u << (2 * (shown - 1) + 1)))
        ReadIOData->setText(qvio::numberText(static_cast<std::uint32_t>(w[qvio::WordReadData])));
}

void QVAppIOPinsDialog::setBusy(bool busy)
{
    m_running = busy;
    ApplyButton->setEnabled(!busy);
    for (const QPointer<QWidget>& b : ownerButtons)
        if (b)
            b->setEnabled(!busy);
    // The owner's window cannot be closed while the utility runs (its close entry is off).
    QWidget* top = owner ? owner->window() : window();
    if (busy) {
        // A second busy call for the same window installs nothing; for another window the filter
        // moves over, so one window at most is blocked.
        if (top && top != m_closeBlocked) {
            if (m_closeBlocked)
                m_closeBlocked->removeEventFilter(this);
            top->installEventFilter(this);
            m_closeBlocked = top;
        }
    } else if (m_closeBlocked) {
        m_closeBlocked->removeEventFilter(this);
        m_closeBlocked = nullptr;
    }
}

bool QVAppIOPinsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (m_running && watched == m_closeBlocked && event->type() == QEvent::Close) {
        // Ignoring the event tells Qt that the window stays open, and returning true keeps it from
        // the window's own close handling.
        event->ignore();
        return true;
    }
    return QVAppIOPinsForm::eventFilter(watched, event);
}
