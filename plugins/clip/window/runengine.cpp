// The run engine of the test window: it opens the application in the plug-in's own scan-access core,
// drives the nets of the output labels, scans, reads the nets of the input labels back into the
// vectors, compares them with the expected data and advances one vector per step.
//
// Only one debug run can be open in a process (the core keeps one project). The run belongs to the
// window that opened it: another window's engine slots and its close leave that run alone.
#include "window/activetestview.h"

#include "appactivetest.h"
#include "appactivetestpi.h"
#include "window/configbuttonwidget.h"
#include "window/label.h"
#include "window/testview.h"
#include "window/vectorview.h"

#include <kavren/vexa.h>

#include <qvframework/qvhelpers.h>
#include <qvframework/qvihost.h>

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMutexLocker>
#include <QPointer>
#include <QRecursiveMutex>
#include <QTimer>

namespace {

// The process-wide run state, shared by all test windows.
struct RunState {
    bool singleStep = false;
    bool continuous = false;
    QAtomicInt counter{-1};
    QRecursiveMutex startLock;
    QPointer<ActiveTestView> owner;
    bool open() const { return singleStep || continuous; }
};

RunState& runState()
{
    static RunState state;
    return state;
}

const QString kZudoName = QStringLiteral("Zudo");

QString red(const QString& text)
{
    return QStringLiteral("<font color='red'><b>") + text + QStringLiteral("</b></font><font color='black'></font>");
}

QString coloured(const char* colour, const QString& text)
{
    return QStringLiteral("<font color=\"%1\">").arg(QLatin1String(colour)) + text +
           QStringLiteral("</font><font color='black'></font>");
}

int intValue(const QViApplication* record, const QString& key)
{
    return record->execParamValue(key).trimmed().toInt(nullptr, 10);
}

// Whether the application has connection data: the CON file, or the CNN files made from it, that
// the core reads for the project's folder and name. Anything there counts, so that a file the core
// cannot read refuses the run instead of leaving the tester TAPs on the board TAPs of their numbers.
bool hasConnectionData(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    for (const char* suffix : {".con", ".cnn", "RTI.cnn"}) {
        const QFileInfo file(dir.filePath(name + QLatin1String(suffix)));
        if (file.exists() || file.isSymLink())
            return true;
    }
    return false;
}

} // namespace

bool ActiveTestView::runInProgress()
{
    return runState().open();
}

bool ActiveTestView::ownsRun() const
{
    return runState().open() && runState().owner == this;
}

// ---- settings and opening -------------------------------------------------------------------------

ActiveTestView::RunSettings ActiveTestView::gatherRunSettings() const
{
    RunSettings s;
    QVService<QViDatabase> database;
    QVHeld<QViApplication> held;
    if (!database || database->application(m_applicationId, 1, held.out()) != 0 || !held)
        return s;
    const QViApplication* r = held.get();
    s.path = r->getFilePath();
    QString library;
    QString interface;
    int tapCount = 0;
    if (QVService<QViInstrument> instrument; instrument) {
        const int index =
            instrument->indexOf(r->execParamValue(QStringLiteral("InstrumentName")), QStringLiteral("ActiveTester"));
        library = instrument->executablePath(index, instrument->executable(index, QStringLiteral("ExecSfl"), QString()));
        interface = instrument->interfaceName(index);
        tapCount = instrumentMaxTaps(instrument.get(), index);
    }
    const uint flags = static_cast<uint>(intValue(r, QStringLiteral("Flags")));
    s.frequency = (flags & 0x10000u) ? intValue(r, QStringLiteral("TckkHz")) : 0;
    s.fineVoltages = (flags & 0x800000u) != 0;
    for (int t = 1; t <= tapCount; ++t) {
        const QString prefix = QStringLiteral("TapInfo%1.").arg(t);
        if (static_cast<uint>(intValue(r, prefix + QStringLiteral("Flags"))) & 0x20000u)
            continue;
        if (flags & 0x10000000u) {
            s.taps.append(intValue(r, prefix + QStringLiteral("TapNr")));
            s.levels.append(intValue(r, prefix + QStringLiteral("Level")));
            s.thresholds.append(intValue(r, prefix + QStringLiteral("Threshold")));
        } else {
            s.taps.append(t);
            s.levels.append(intValue(r, QStringLiteral("Level")));
            s.thresholds.append(intValue(r, QStringLiteral("Threshold")));
        }
    }
    s.controller = QStringLiteral("%1%2").arg(
        library, interface.isEmpty() ? QStringLiteral(" LPT") : QLatin1Char(' ') + interface);
    return s;
}

int ActiveTestView::setVoltages(const RunSettings& s)
{
    for (int i = 0; i < s.taps.size(); ++i) {
        if (s.levels[i] <= 0)
            continue;
        const int result = s.fineVoltages ? vexa_SetTapVoltageEx(s.taps[i], s.levels[i], s.thresholds[i])
                                          : vexa_SetTapVoltage(s.taps[i], s.levels[i], s.thresholds[i]);
        if (result != 0)
            return result;
    }
    return 0;
}

bool ActiveTestView::scanOk(int result)
{
    m_lastResult = result;
    if (result == 0)
        return true;
    // The core's texts (a parser message may hold '<' or '&') are shown as written.
    logMessage(red((QString::fromLocal8Bit(vexa_GetLastError(nullptr)) + QStringLiteral(" (Code:%1)").arg(result))
                       .toHtmlEscaped()));
    return false;
}

bool ActiveTestView::openRun(const RunSettings& s, bool continuous)
{
    RunState& state = runState();
    bool ok = scanOk(setVoltages(s));
    if (ok) {
        const QByteArray path = QFile::encodeName(s.path);
        const QByteArray name = m_applicationId.toLocal8Bit();
        const QByteArray controller = s.controller.toLocal8Bit();
        ok = scanOk(vexa_Initialize(path.constData(), name.constData(), controller.constData(), 1));
        // A board's tester TAPs need not lead to the board TAPs of their numbers (swapped, or
        // through an instrument): the core maps them as the connection data say. Data it cannot
        // apply (a multidrop path, a file that does not read) refuse the run with the core's reason.
        if (ok && hasConnectionData(s.path, m_applicationId)) {
            ok = scanOk(vexa_ReadCNNData());
            if (!ok)
                vexa_CloseVexa();
        }
    }
    if (ok && s.frequency > 0) {
        ok = scanOk(vexa_SetScanFrequency(static_cast<uint32_t>(s.frequency)));
        if (!ok)
            vexa_CloseVexa();
    }
    if (!ok) {
        if (continuous) {
            state.continuous = false;
            autoLoop = false;
            configButtonWidget->autoRestartCheckBox->setChecked(false);
        } else {
            state.singleStep = false;
        }
        return false;
    }
    state.owner = this;
    beginRun();
    logMessage(coloured("#08246B", tr("DATA processing starting")));
    return true;
}

void ActiveTestView::beginRun()
{
    RunState& state = runState();
    if (!state.counter.testAndSetOrdered(-1, 0))
        return;
    m_testView->clearCompareMarks();
    if (m_expected)
        configButtonWidget->reloadPushButton->setEnabled(false);
    configButtonWidget->savePushButton->setEnabled(false);
    vexa_SetIAMode(0);
    m_lastResult = 0;
    m_leftDriving.clear();
}

void ActiveTestView::endRun()
{
    RunState& state = runState();
    m_lastResult = vexa_CloseVexa();
    configButtonWidget->savePushButton->setEnabled(true);
    if (m_expected)
        configButtonWidget->reloadPushButton->setEnabled(true);
    state.singleStep = false;
    state.continuous = false;
    state.owner = nullptr;
    m_leftDriving.clear();
    state.counter.fetchAndSubOrdered(1);
}

void ActiveTestView::showExecuting(bool continuous)
{
    if (QVService<QViMainProjectEx> project; project) {
        const QString caption = continuous ? tr("%1 (Continuous)", "%1 = Plugin Name").arg(kZudoName)
                                           : tr("%1 (Single)", "%1 = Plugin Name").arg(kZudoName);
        project->setItemStatus(m_applicationId, caption, 1, 6, tr("Executing..."), 0, QString());
        project->setExecuting(1);
    }
}

void ActiveTestView::showIdle(bool failed)
{
    if (QVService<QViMainProjectEx> project; project) {
        project->setExecuting(0);
        project->setItemStatus(m_applicationId, kZudoName, 1, 0, failed ? tr("Test Execution Failed") : QString(), 0,
                               QString());
    }
}

void ActiveTestView::abortRun()
{
    m_aborted = true;
    m_runTimer->stop();
    if (autoLoop) {
        autoLoop = false;
        configButtonWidget->autoRestartCheckBox->setChecked(false);
    }
    endRun();
    showIdle(true);
}

bool ActiveTestView::checkCurrentVector()
{
    if (m_store->vectorCount() <= 0) {
        logMessage(tr("Execute failed"));
        return false;
    }
    if (m_store->currentVector() < 0 || m_store->currentVector() >= m_store->vectorCount()) {
        logMessage(tr("Current vector out of scope, set to the first vector"));
        m_store->setCurrentVector(0);
        emit m_store->dataChanged(4);
    }
    return true;
}

// ---- slots ----------------------------------------------------------------------------------------

void ActiveTestView::slotSingleStep()
{
    RunState& state = runState();
    // Another window's run: this window steps nothing over it.
    if (state.open() && state.owner != this)
        return;
    QMutexLocker lock(&m_windowLock);
    if (m_plugin) {
        m_plugin->enableRunActionsKeepStep(false);
        m_plugin->instrumentOptions(m_applicationId, m_applicationId, false, nullptr);
    }
    if (!checkCurrentVector())
        return;
    const RunSettings settings = gatherRunSettings();
    QMutexLocker start(&state.startLock);
    if (!state.open()) {
        storeToRecord();
        state.singleStep = true;
        state.continuous = false;
        if (!openRun(settings, false)) {
            markRowNotRead(m_store->currentVector());
            return;
        }
    }
    if (m_store->currentVector() != m_store->vectorCount() - 1 || autoLoop) {
        showExecuting(false);
        processOneVector();
    } else {
        processOneVector();
        if (!m_aborted)
            slotStop();
    }
}

void ActiveTestView::slotRun()
{
    RunState& state = runState();
    if (state.open() && state.owner != this)
        return;
    QMutexLocker lock(&m_windowLock);
    if (m_plugin) {
        m_plugin->enableRunActions(false);
        m_plugin->instrumentOptions(m_applicationId, m_applicationId, false, nullptr);
    }
    if (!checkCurrentVector())
        return;
    storeToRecord();
    const RunSettings settings = gatherRunSettings();
    QMutexLocker start(&state.startLock);
    if (!state.open()) {
        state.continuous = true;
        if (!openRun(settings, true)) {
            markRowNotRead(m_store->currentVector());
            return;
        }
    }
    showExecuting(true);
    m_runTimer->start(250);
}

void ActiveTestView::slotStep()
{
    if (!ownsRun())
        return;
    QMutexLocker lock(&m_windowLock);
    if (m_store->currentVector() != m_store->vectorCount() - 1 || autoLoop) {
        processOneVector();
        if (!m_aborted && m_store->currentVector() == m_store->vectorCount() - 1 && autoLoop &&
            configButtonWidget->compareCheckBox->isChecked())
            m_testView->clearCompareMarks();
    } else {
        processOneVector();
        if (!m_aborted)
            slotStop();
    }
}

void ActiveTestView::slotStop()
{
    if (!ownsRun())
        return;
    QMutexLocker lock(&m_windowLock);
    m_runTimer->stop();
    endRun();
    showIdle();
    logMessage(coloured("#2ED1DA", tr("DATA processing completed")));
    if (m_plugin)
        m_plugin->enableRunActions(true);
}

void ActiveTestView::slotRestart()
{
    QMutexLocker lock(&m_windowLock);
    m_store->setCurrentVector(0);
    emit m_store->dataChanged(4);
}

void ActiveTestView::slotBreakPoint()
{
    if (m_testView->displayMode != 1)
        return;
    const int row = m_testView->currentVector();
    if (row < 0)
        return;
    if (m_store->breakpoints.contains(row))
        m_store->breakpoints.removeAll(row);
    else
        m_store->breakpoints.append(row);
    m_testView->vectorView()->verticalHeader()->viewport()->update();
}

namespace {

// A lost TDO reads as all ones (or all zeros), which expected data of the same kind would pass,
// and keeps the drives off the board: after the scan that drives the outputs and after the one
// that reads the inputs, the chain of every TAP of the run is checked where its capture can tell;
// a TAP that cannot be checked so is left alone.
template <class Fail>
bool chainsAnswer(Fail&& fail)
{
    constexpr int kNotCheckable = 5031;
    for (uint32_t tap = 1; tap <= 32; ++tap) {
        const int result = vexa_CheckChainInPlace(tap);
        if (result != kNotCheckable && fail(result))
            return false;
    }
    return true;
}

} // namespace

bool ActiveTestView::readsInRow(const Label* label, int row) const
{
    if (!label->inTable)
        return false;
    if (label->direction == DirectionInput)
        return true;
    if (label->direction != DirectionBidirectional)
        return false;
    VectorView* table = m_testView->vectorView();
    for (int column = 0; column < table->columnCount(); ++column) {
        const QTableWidgetItem* header = table->horizontalHeaderItem(column);
        if (header && header->text() == label->name()) {
            const VectorViewItem* item = table->cell(row, column);
            return item && item->direction == 2;
        }
    }
    return false;
}

// No value of a failed step's row came from the board: its reads show "X", not what was typed or
// read before.
void ActiveTestView::markRowNotRead(int row)
{
    if (row < 0 || row >= m_store->vectorCount())
        return;
    {
        QMutexLocker values(&m_store->valueLock());
        for (Label* label : m_store->labels())
            if (readsInRow(label, row))
                for (AtNet* net : label->nets)
                    net->setValue(row, 'X');
    }
    emit m_store->dataChanged(4);
}

void ActiveTestView::processOneVector()
{
    m_aborted = false;
    m_lastResult = 0;
    const int c = m_store->currentVector();
    const int count = m_store->vectorCount();
    if (c < 0 || c >= count)
        return;
    const bool compare = configButtonWidget->compareCheckBox->isChecked() && m_expected;
    VectorView* table = m_testView->vectorView();
    auto columnOf = [table](const Label* label) {
        for (int column = 0; column < table->columnCount(); ++column) {
            const QTableWidgetItem* header = table->horizontalHeaderItem(column);
            if (header && header->text() == label->name())
                return column;
        }
        return -1;
    };
    auto cellDirection = [&](const Label* label, int row) {
        const VectorViewItem* item = table->cell(row, columnOf(label));
        return item ? item->direction : 0;
    };
    auto fail = [&](int result) {
        if (scanOk(result))
            return false;
        abortRun();
        markRowNotRead(c);
        return true;
    };

    // Turnaround: a bidirectional label still driving from an earlier vector lets go of its nets
    // before this vector reads them. The vector run before need not be the row above (Restart, a
    // jump to another vector, the wrap of Auto Loop).
    bool released = false;
    for (Label* label : m_store->labels()) {
        if (!label->inTable || label->direction != DirectionBidirectional || cellDirection(label, c) != 2 ||
            !m_leftDriving.remove(label->name()))
            continue;
        for (const AtNet* net : label->nets)
            if (fail(vexa_HighZ(net->name().toLocal8Bit().constData())))
                return;
        released = true;
    }

    // Drive phase.
    bool drove = false;
    for (Label* label : m_store->labels()) {
        if (!label->inTable)
            continue;
        bool drives = label->direction == DirectionOutput;
        if (label->direction == DirectionBidirectional && cellDirection(label, c) == 1) {
            drives = true;
            m_leftDriving.insert(label->name());
        }
        if (!drives)
            continue;
        for (const AtNet* net : label->nets) {
            const QByteArray name = net->name().toLocal8Bit();
            int result = 0;
            switch (net->value(c)) {
            case '0':
                result = vexa_DriveLow(name.constData());
                break;
            case '1':
                result = vexa_DriveHigh(name.constData());
                break;
            case 'Z':
                result = vexa_HighZ(name.constData());
                break;
            default:
                continue;
            }
            drove = true;
            if (fail(result))
                return;
        }
    }
    // The drive scan is checked as the read scan is: a window that only drives has no read
    // phase, and a lost TDO would leave its drives off the board unseen. A release alone is
    // scanned the same way, so that the net is free before the capture.
    if (drove || released) {
        if (fail(vexa_Scan()) || !chainsAnswer(fail))
            return;
    }

    // Read phase.
    bool captured = false;
    for (Label* label : m_store->labels()) {
        if (!readsInRow(label, c))
            continue;
        if (!captured) {
            captured = true;
            if (fail(vexa_Scan()) || !chainsAnswer(fail))
                return;
        }
        const int column = columnOf(label);
        const CLabel* copy = compare ? m_expected->findLabel(label->name()) : nullptr;
        for (AtNet* net : label->nets) {
            int code = 0;
            const int value = vexa_GetVar(net->name().toLocal8Bit().constData(), &code);
            if (fail(code))
                return;
            const char bit = value != 0 ? '1' : '0';
            {
                QMutexLocker values(&m_store->valueLock());
                net->setValue(c, bit);
            }
            if (!copy)
                continue;
            const CNet* expected = copy->findNet(net->name());
            if (expected && c < expected->values.size() && expected->value(c) != bit) {
                if (VectorViewItem* item = table->cell(c, column))
                    item->mismatches.append(label->netIndex(net->name(), net->board()));
            }
        }
    }

    emit m_store->dataChanged(4);
    m_store->slotStep();
}
