/*
 * Lets the user set up a run of the ZUV application and composes the programmer's command line
 * from the choices. The stored parameters go through load into members, the settings header and
 * the widgets; widgetsToSettings brings edits back, and save writes them to the application on OK.
 * buildCommandLine is where the changes end up, reached directly or through refresh and rebuild.
 * The ready flag and the showing flags hold those two back while the dialog itself is filling the
 * widgets. One class serves normal and infrastructure runs, which differ in operation list,
 * executable key and options.
 */
#include "appzuvplayerexecdlg.h"

#include "appzuvplayer.h"

#include <pldetailsdlg.h>
#include <pldrunflags.h>
#include <qvrunnerplugin.h>
#include <runnerpaths.h>

#include <qvframework/qvappiopinsdialog.h>
#include <qvframework/qvhelpers.h>
#include <qvframework/qviapplication.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>
#include <qvprompter/prompter.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

namespace {

const QString kPld = QString::fromLatin1(kInstrumentKindPldProgrammer);
const QString kModule = QStringLiteral("Application ZUV Runner Plugin");

// Sets or clears a bit of the settings header's flags word.
using namespace pldflags;

// Callers use this to check that a stored text is still offered before they pass it to
// setComboText.
bool hasEntryIgnoringCase(const QComboBox* combo, const QString& text)
{
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

AppZUVPlayerExecDlg::AppZUVPlayerExecDlg(QVRunnerPlugIn* plugin, QWidget* parent, const char* name, bool modal,
                                         int flags, QViInstrument* instruments, QViApplication* application,
                                         bool infrastructure, QVSettingsMap* settingsMap)
    : appZUVPlayerexecform(parent, name, modal, Qt::WindowFlags(flags)),
      QVAppDlgIds(application, settingsMap),
      m_plugin(plugin),
      m_infrastructure(infrastructure),
      m_instruments(instruments),
      m_application(application)
{
    InfraOperation->addItems({QStringLiteral("infra"), QStringLiteral("capture"), QStringLiteral("ident"),
                              QStringLiteral("trst"), QStringLiteral("bsreg")});

    // The service is fetched before createPages because the option pages come from it. It is held
    // until the destructor releases it.
    void* ex = nullptr;
    if (qvCreateInterface(QString::fromLatin1(QViInstrumentEx::iid()), &ex) == QVInterface::QViResultOk)
        instrumentEx = static_cast<QViInstrumentEx*>(ex);

    // The legacy pages and the I/O pins page leave; the host's option pages come in, the I/O pins
    // page goes back last.
    for (QWidget* page : {tab, tab_2, TabPage_2, TabPage_3}) {
        // indexOf gives -1 for a page that is not in the tab widget. removeTab takes the page out
        // without deleting it, which is why TabPage_3 can be added again below.
        const int index = InstrumentOptions->indexOf(page);
        if (index >= 0)
            InstrumentOptions->removeTab(index);
    }
    createPages(this, InstrumentOptions, 0);
    InstrumentOptions->addTab(TabPage_3, tr("I/O Pins"));

    QVAppIOPinsDialog* io = m_pIOPinsPage;
    io->setExecDialog(this);
    // The I/O pins page works on this dialog's own settings through the pointer, so both sides see
    // the same values. The page is given its context before loadSettings runs.
    io->setTapSettings(&settings);
    io->setInstrumentInterface(instruments);
    io->setDialogButtons(btnOK, btnCancel);
    io->setApplication(application);
    io->setInstrumentKind(kPld);
    io->loadSettings();

    // The numbers are the cases that buildCommandLine switches on. Report, number 1, has no case
    // there and adds no option.
    m_showMap.insert(QStringLiteral("Status"), 0);
    m_showMap.insert(QStringLiteral("Status and Save Results"), 5);
    m_showMap.insert(QStringLiteral("Report"), 1);
    // The record decides whether diagnostics are offered. AppZUVPlayer returns false from
    // enableBsd, so its normal runs do not list the two entries.
    const bool diagnostics =
        application && (infrastructure ? application->enableInfraBsd() : application->enableBsd());
    if (diagnostics) {
        m_showMap.insert(QStringLiteral("Diagnostics"), 3);
        m_showMap.insert(QStringLiteral("Diagnostics on Fail"), 4);
    }
    Results->addItems(m_showMap.keys());
    // This is only the starting choice: load runs later and replaces it when the stored text is in
    // the list.
    if (diagnostics)
        Results->setCurrentIndex(Results->findText(QStringLiteral("Diagnostics")));
    if (m_plugin)
        m_plugin->choices().showTexts = m_showMap.keys();

    StartStatesCb->addItems({QStringLiteral("RTI"), QStringLiteral("TLR")});
    EndStatesCb->addItems({QStringLiteral("RTI"), QStringLiteral("TLR")});
    Pod1247->setChecked(true);

    // The order matters. load selects the instrument that updateInstrument looks up, and it fills
    // the parts, the action and the operation from which initOperations builds and selects the
    // list.
    load();
    initPages();
    updateInstrument();
    initOperations();

    // With signals blocked, restoring the three buttons does not run their slots, which would
    // write the same properties back to the host. OnOptions and OnShowCommand are then called once
    // to show or hide the matching parts.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(Options), static_cast<QAbstractButton*>(ShowCommand),
                               static_cast<QAbstractButton*>(ShowOutput)})
        b->blockSignals(true);
    Options->setChecked(showProperty(m_instruments, "ShowOptions"));
    ShowCommand->setChecked(showProperty(m_instruments, "ShowCommand"));
    ShowOutput->setChecked(showProperty(m_instruments, "ShowOutput"));
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(Options), static_cast<QAbstractButton*>(ShowCommand),
                               static_cast<QAbstractButton*>(ShowOutput)})
        b->blockSignals(false);
    OnOptions();
    OnShowCommand();

    Command->setReadOnly(true);
    Properties->setEnabled(false);
    // buildCommandLine also tests whether this box is enabled, so a tick kept in the flags adds
    // -nf to infrastructure runs only.
    UsePrecompiled->setEnabled(infrastructure);
    for (QWidget* w : {static_cast<QWidget*>(Operation), static_cast<QWidget*>(Details),
                       static_cast<QWidget*>(StopCRCErr), static_cast<QWidget*>(NoExec),
                       static_cast<QWidget*>(StopConcErr)})
        w->setEnabled(!infrastructure);
    if (infrastructure) {
        Operation->hide();
        OperationTitle->hide();
    } else {
        InfraOperation->hide();
        InfraOperationLabel->hide();
    }

    // Until here refresh and rebuild return at once, and buildCommandLine does not copy the
    // widgets into the settings. Setting ready earlier would let half-filled widgets overwrite the
    // loaded values.
    ready = true;
    btnOK->setFocus();
    updateIOPinsPage();
    buildCommandLine();

    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(kModule, QStringLiteral("Execution Dialog"), this);
}

AppZUVPlayerExecDlg::~AppZUVPlayerExecDlg()
{
    // The option pages go with InstrDlg; the service that made them goes now.
    if (instrumentEx) {
        // The member is cleared before the release, so code that runs during the release finds no
        // service pointer here.
        QViInstrumentEx* ex = instrumentEx;
        instrumentEx = nullptr;
        ex->release();
    }
}

// An exact match is selected. Otherwise the text of the current entry is replaced, so the combo
// shows the given text in both cases; a combo without a current entry stays as it is.
void AppZUVPlayerExecDlg::setComboText(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo->setCurrentIndex(index);
    else if (combo->currentIndex() >= 0)
        combo->setItemText(combo->currentIndex(), text);
}

// The path is only stored here; the WorkDir field shows it after the next buildCommandLine.
void AppZUVPlayerExecDlg::setWorkDir(const QString& path)
{
    m_workDir = path.isEmpty() ? QString() : QDir::toNativeSeparators(QDir::cleanPath(storedPathSlashes(path)));
}

int AppZUVPlayerExecDlg::actionProcCount() const
{
    return static_cast<int>(includedActionProcs().size() + excludedActionProcs().size());
}

QVPldDeviceSource* AppZUVPlayerExecDlg::deviceSource() const
{
    // The result is null when there is no application or when it does not offer devices, and
    // initOperations tests for that.
    return dynamic_cast<QVPldDeviceSource*>(m_application);
}

QString AppZUVPlayerExecDlg::executableKey() const
{
    return m_infrastructure ? QStringLiteral("ExecIce,ExecYostrel") : QStringLiteral("ExecIsp");
}

void AppZUVPlayerExecDlg::refresh()
{
    if (!ready || m_showing || inSettingsToWidgets)
        return;
    updateIOPinsPage();
    buildCommandLine();
}

// Unlike refresh, this leaves the option pages alone and renews only the command line.
void AppZUVPlayerExecDlg::rebuild()
{
    if (!ready || m_showing || inSettingsToWidgets)
        return;
    buildCommandLine();
}

// ---- settings ------------------------------------------------------------------------------

void AppZUVPlayerExecDlg::load()
{
    if (!m_application)
        return;
    const QString name = execParam(QStringLiteral("InstrumentName"));
    // Without a stored name that the host lists at an index above 0, nothing is loaded and the
    // widgets keep the constructor's defaults.
    if (name.isEmpty() || !m_instruments || m_instruments->indexOf(name, kPld) <= 0)
        return;
    if (hasEntryIgnoringCase(Instrument, name))
        setComboText(Instrument, name);
    OtherParams->setText(execParam(m_infrastructure ? QStringLiteral("InfraOtherParams") : QStringLiteral("OtherParams")));
    const QString flags = execParam(QStringLiteral("Flags"));
    // save writes this word as an unsigned number, which may not fit an int. 2147483648, for
    // example, would fail in toInt and give 0; read as a 64-bit number and cast down, it restores
    // the top bit.
    if (!flags.isEmpty())
        settings.header[0] = static_cast<std::int32_t>(static_cast<std::uint32_t>(flags.toLongLong()));
    settings.header[10] = execParam(QStringLiteral("VerboseLevel")).toInt();
    m_operation = execParam(QStringLiteral("PldOperation"));
    m_operation = execParam(QStringLiteral("SeqOperation"));

    // The counts come from the project: a damaged one must not run for billions of steps, so the
    // reading stops at the first missing entry.
    const int parts = execParam(QStringLiteral("PartsIncluded")).toInt();
    for (int i = 0; i < parts; ++i) {
        const QString part = execParam(QStringLiteral("Part%1").arg(i));
        if (part.isEmpty())
            break;
        m_includedParts.append(part);
    }
    m_action = execParam(QStringLiteral("Action"));
    // The prefix and the index make the keys: for ProcIn%1 and 0 they are ProcIn0Action and
    // ProcIn0Proc. A missing Proc ends the list, while an empty Action is accepted.
    auto readProcs = [this](const char* countKey, const char* prefix, ProcList& list) {
        const int count = execParam(QString::fromLatin1(countKey)).toInt();
        for (int i = 0; i < count; ++i) {
            const QString key = QString::fromLatin1(prefix).arg(i);
            const QString proc = execParam(key + QStringLiteral("Proc"));
            if (proc.isEmpty())
                break;
            list.append(ISCProc(execParam(key + QStringLiteral("Action")), proc));
        }
    };
    readProcs("ProcsIncluded", "ProcIn%1", m_includedProcs);
    readProcs("ProcsExcluded", "ProcEx%1", m_excludedProcs);

    // Only the exact text yes ticks the box; a missing parameter leaves it unticked.
    StopCRCErr->setChecked(execParam(QStringLiteral("StopCRCErr")) == QLatin1String("yes"));
    NoExec->setChecked(execParam(QStringLiteral("NoExec")) == QLatin1String("yes"));
    StopConcErr->setChecked(execParam(QStringLiteral("StopConcErr")) == QLatin1String("yes"));
    m_showText = execParam(QStringLiteral("Show"));
    m_infraOperation = execParam(QStringLiteral("InfraOperation"));

    settingsToWidgetsGuarded();
    updateIOPinsPage();
    buildCommandLine();
}

void AppZUVPlayerExecDlg::save()
{
    if (!m_application)
        return;
    setExecParam(QStringLiteral("InstrumentName"), Instrument->currentText());
    // This must run before the lines below, because they write the members that it refreshes from
    // the widgets.
    widgetsToSettings();
    const auto yesNo = [](bool on) { return on ? QStringLiteral("yes") : QStringLiteral("no"); };
    setExecParam(m_infrastructure ? QStringLiteral("InfraOtherParams") : QStringLiteral("OtherParams"),
                 OtherParams->text());
    setExecParam(QStringLiteral("Flags"), QString::number(static_cast<std::uint32_t>(settings.header[0])));
    setExecParam(QStringLiteral("VerboseLevel"), QString::number(settings.header[10]));
    setExecParam(QStringLiteral("Show"), m_showText);
    setExecParam(QStringLiteral("InfraOperation"), m_infraOperation);
    setExecParam(QStringLiteral("PldOperation"), m_operation);
    setExecParam(QStringLiteral("SeqOperation"), m_operation);
    setExecParam(QStringLiteral("PartsIncluded"), QString::number(m_includedParts.size()));
    for (int i = 0; i < m_includedParts.size(); ++i)
        setExecParam(QStringLiteral("Part%1").arg(i), m_includedParts[i]);
    setExecParam(QStringLiteral("Action"), m_action);
    // The count limits what load reads. When a list shrinks from three entries to one, this code
    // does not remove the old keys for 1 and 2, but load no longer reaches them.
    auto writeProcs = [this](const char* countKey, const char* prefix, const ProcList& list) {
        setExecParam(QString::fromLatin1(countKey), QString::number(list.size()));
        for (int i = 0; i < list.size(); ++i) {
            const QString key = QString::fromLatin1(prefix).arg(i);
            setExecParam(key + QStringLiteral("Action"), list[i].getAction());
            setExecParam(key + QStringLiteral("Proc"), list[i].getProc());
        }
    };
    writeProcs("ProcsIncluded", "ProcIn%1", m_includedProcs);
    writeProcs("ProcsExcluded", "ProcEx%1", m_excludedProcs);
    setExecParam(QStringLiteral("StopCRCErr"), yesNo(StopCRCErr->isChecked()));
    setExecParam(QStringLiteral("NoExec"), yesNo(NoExec->isChecked()));
    setExecParam(QStringLiteral("StopConcErr"), yesNo(StopConcErr->isChecked()));
    QString base;
    // completeBaseName cuts only the last extension, so a.b.zuv gives a.b. For an application of
    // another class the stored name is empty.
    if (const auto* zuv = dynamic_cast<const QVBuild::AppZUVPlayer*>(m_application))
        base = QFileInfo(storedPathSlashes(zuv->zuvFile)).completeBaseName();
    setExecParam(QStringLiteral("ZUVBaseName"), base);
}

void AppZUVPlayerExecDlg::settingsToWidgets()
{
    // The old value is restored at the end, so a call made while m_showing is already set does not
    // clear it too early. While it is set, refresh and rebuild ignore the changes made here.
    const bool showing = m_showing;
    m_showing = true;
    NoLogo->setChecked(hasFlag(settings, kNoLogo));
    UsePrecompiled->setChecked(hasFlag(settings, kUsePrecompiled));
    OverrideVerboseLevel->setChecked(hasFlag(settings, kOverrideVerbose));
    VerboseLevel->setText(QString::number(settings.header[10]));
    // A stored text that this dialog does not offer, such as Diagnostics for a record without
    // them, leaves the current choice in place.
    if (hasEntryIgnoringCase(Results, m_showText))
        setComboText(Results, m_showText);
    if (hasEntryIgnoringCase(InfraOperation, m_infraOperation))
        setComboText(InfraOperation, m_infraOperation);
    m_pIOPinsPage->showAllTapsState();
    m_showing = showing;
}

void AppZUVPlayerExecDlg::widgetsToSettings()
{
    setFlag(settings, kNoLogo, NoLogo->isChecked());
    setFlag(settings, kUsePrecompiled, UsePrecompiled->isChecked());
    setFlag(settings, kOverrideVerbose, OverrideVerboseLevel->isChecked());
    settings.header[10] = VerboseLevel->text().toInt();
    collectPages();
    // The shown operation becomes both the kept operation and the action, so the details dialog
    // starts from what the user sees.
    m_operation = Operation->currentText();
    m_action = Operation->currentText();
    m_showText = Results->currentText();
    m_infraOperation = InfraOperation->currentText();
    m_pIOPinsPage->storeAllTapsState();
}

// ---- instrument, operations and pages --------------------------------------------------------

void AppZUVPlayerExecDlg::updateInstrument()
{
    // The number is kept because updateIOPinsPage asks for the instrument's features by it.
    // Without a host it is 0.
    m_instrumentNumber = m_instruments ? m_instruments->indexOf(Instrument->currentText(), kPld) : 0;
    instrumentIndex = m_instrumentNumber;
    m_executable = m_instruments ? m_instruments->executable(m_instrumentNumber, executableKey(), QString()) : QString();

    // A new application is one no dialog saved yet, also once the run has loaded the host's
    // instrument defaults into it.
    if (m_application && m_instruments &&
        isNewApplicationSettings(m_application->execParamValue(QStringLiteral("InstrumentName")),
                                 m_application->execParamValue(QStringLiteral("Flags")))) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        static const QRegularExpression level(QStringLiteral("-v(\\d+)"));
        const QStringList defaults =
            m_instruments->defaultOptions(m_instrumentNumber, m_executable).split(blanks, Qt::SkipEmptyParts);
        // A default verbose option also gives its level (else the command would say " -v0").
        for (const QString& option : defaults) {
            // Options that contain -h are passed over in the search for a level. The first
            // remaining option with -v and digits gives it: -v3 puts 3 into the field.
            if (option.contains(QLatin1String("-h")))
                continue;
            const QRegularExpressionMatch m = level.match(option);
            if (m.hasMatch()) {
                VerboseLevel->setText(m.captured(1));
                break;
            }
        }
        // The locals carry the present widget state into the merge, and the widgets then take the
        // merged result. What the user interface already holds is therefore an input to the merge.
        QString other = OtherParams->text();
        bool noLogo = NoLogo->isChecked();
        bool verbose = OverrideVerboseLevel->isChecked();
        mergeDefaultOptions(defaults, other, noLogo, verbose);
        NoLogo->setChecked(noLogo);
        OverrideVerboseLevel->setChecked(verbose);
        OtherParams->setText(other);
    }

    // The TAP limit is set before the page controls are updated and the TAP values shown.
    m_maxTaps = instrumentMaxTaps(m_instruments, m_instrumentNumber);
    m_pIOPinsPage->setMaxTaps(m_maxTaps);
    reloadPages();
    updateIOPinsPage();
    m_pIOPinsPage->showTapValues();
}

void AppZUVPlayerExecDlg::initOperations()
{
    QVPldDeviceSource* source = deviceSource();
    // With no parts chosen, the list covers all devices of the source, which for AppZUVPlayer are
    // the part names of the ZUV file.
    if (m_includedParts.isEmpty() && source)
        m_includedParts = source->getDeviceList();
    QStringList actions;
    if (source)
        source->getActionList(m_includedParts, actions);
    // Clearing and filling the combo would emit changes for passing selections. They are blocked,
    // and OnOperation is called once at the end with the final choice.
    Operation->blockSignals(true);
    Operation->clear();
    Operation->addItems(actions);
    if (m_plugin)
        m_plugin->choices().operTexts = actions + QStringList{QStringLiteral("Test Infrastructure")};
    // A stored action that the chosen parts no longer offer gives way to program() if that is in
    // the list; otherwise the combo stays on its first entry.
    if (!m_action.isEmpty()) {
        if (actions.contains(m_action))
            setComboText(Operation, m_action);
        else if (actions.contains(QStringLiteral("program()")))
            setComboText(Operation, QStringLiteral("program()"));
    }
    // This comes after the action, so a kept operation that begins an entry, in any letter case,
    // has the last word. That is why OnDetails copies the new action into m_operation first.
    if (!m_operation.isEmpty()) {
        for (const QString& entry : std::as_const(actions)) {
            if (entry.startsWith(m_operation, Qt::CaseInsensitive)) {
                setComboText(Operation, m_operation);
                break;
            }
        }
    }
    Operation->blockSignals(false);
    OnOperation();
}

void AppZUVPlayerExecDlg::updateIOPinsPage()
{
    VerboseLevel->setEnabled(OverrideVerboseLevel->isChecked());
    GangMode->setEnabled(UseGangMode->isChecked());
    const bool pio = m_instruments && m_instruments->hasFeature(m_instrumentNumber, 8);
    const bool noPio = m_instruments && m_instruments->hasFeature(m_instrumentNumber, 2048);
    pageFlags.insert(6, true);
    pageFlags.insert(7, m_infrastructure);
    updatePages();
    InstrumentOptions->setTabEnabled(InstrumentOptions->indexOf(TabPage_3),
                                     ioPinsTabEnabled(testerMode(), headerFlag28(), pio, noPio));
    QVAppIOPinsDialog* io = m_pIOPinsPage;
    io->setWorkingDir(WorkDir->text());
    io->setInstrumentName(Instrument->currentText());
    // The page receives the options of the host's pages only, gathered in a fresh string, and not
    // the text of OtherParams. updateControls comes last, once the new values are set.
    QString pageOptions;
    appendPageOptions(pageOptions);
    io->setOtherParams(pageOptions);
    io->updateControls();
}

// ---- command line --------------------------------------------------------------------------

void AppZUVPlayerExecDlg::buildCommandLine()
{
    if (ready)
        widgetsToSettings();
    // The number is looked up from the combo again, because load builds a command before
    // updateInstrument has set m_instrumentNumber.
    const int number = m_instruments ? m_instruments->indexOf(Instrument->currentText(), kPld) : 0;
    const QString executable =
        m_instruments ? m_instruments->executable(number, executableKey(),
                                                  m_infrastructure ? InfraOperation->currentText() : QString())
                      : QString();

    // Each piece starts with its own blank, so the pieces can be joined without separators and an
    // empty one leaves no gap.
    QString options;
    if (!m_connectionFile.isEmpty())
        options += QStringLiteral(" -c");
    if (UsePrecompiled->isEnabled() && UsePrecompiled->isChecked())
        options += QStringLiteral(" -nf");
    if (OverrideVerboseLevel->isChecked())
        options += QStringLiteral(" -v") + VerboseLevel->text();
    if (NoLogo->isChecked())
        options += QStringLiteral(" -h");
    if (!OtherParams->text().isEmpty())
        options += QLatin1Char(' ') + OtherParams->text();
    appendPageOptions(options);
    if (!m_infrastructure) {
        // The letters are collected first and share one option. Both boxes ticked give -eec, and
        // StopCRCErr alone gives -ec. StopConcErr has its own option, -s.
        QString stop;
        if (NoExec->isChecked())
            stop += QLatin1Char('e');
        if (StopCRCErr->isChecked())
            stop += QLatin1Char('c');
        if (!stop.isEmpty())
            options += QStringLiteral(" -e") + stop;
        if (StopConcErr->isChecked())
            options += QStringLiteral(" -s");
    }

    QString show;
    // A text that is not in the map gives -1 and adds nothing. Status and Save Results, number 5,
    // gives -sd in an infrastructure run and no option in a normal one.
    switch (m_showMap.value(Results->currentText(), -1)) {
    case 0:
        show = QStringLiteral(" -ss");
        break;
    case 3:
    case 4:
        show = QStringLiteral(" -sd");
        break;
    case 5:
        if (m_infrastructure)
            show = QStringLiteral(" -sd");
        break;
    default:
        break;
    }

    QString ini;
    // The quotes enclose the option together with the path, so a path with blanks stays one word
    // for the programmer.
    if (!m_infrastructure && !m_iniFile.isEmpty())
        ini = QStringLiteral(" \"-i") + m_iniFile + QLatin1Char('"');
    QString program = m_programPath;
    // An infrastructure run names its operation where a normal run names the program file. With a
    // GEN file to name, that file goes in front, as in "a.gen" "infra".
    if (m_infrastructure && !InfraOperation->currentText().isEmpty())
        program = InfraOperation->currentText();
    if (!program.isEmpty())
        program = QStringLiteral(" \"") + program + QLatin1Char('"');
    // An infrastructure test names the application's GEN file unless the programmer takes it by
    // itself: it tests that GEN file and writes the infra.err beside it that the job reads.
    const QString gen = m_infrastructure ? genFileToName(genFile(), m_workDir) : QString();
    if (!gen.isEmpty())
        program = QStringLiteral(" \"") + gen + QLatin1Char('"') + program;

    // Without an executable for the instrument there is no command (it would start with an option).
    const QString executablePart = m_instruments ? m_instruments->command(number, executable) : QString();
    // The order is executable, -M2, result option, other options, run description and last the
    // files. With Status chosen and verbose level 2 the part after the executable starts with -M2
    // -ss.
    QString command =
        executablePart.isEmpty() ? QString() : executablePart + QStringLiteral(" -M2") + show + options + ini + program;
    // A file name holding a double quote would add words to the programmer's command line.
    for (const QString& file : {m_programPath, m_iniFile, m_connectionFile, gen}) {
        if (commandWordRefused(file)) {
            QVPrompter::warning(this, QStringLiteral("ZUV Runner"), commandWordRefusedText(file));
            // One refused name drops the whole command, and leaving the loop limits this to a
            // single warning for each build.
            command.clear();
            break;
        }
    }
    m_commandLine = command;
    Command->setPlainText(command);
    WorkDir->setText(m_workDir);
}

// ---- slots ---------------------------------------------------------------------------------

void AppZUVPlayerExecDlg::OnOK()
{
    // The parameters are saved before the pages are applied, and both happen before done closes
    // the dialog.
    save();
    applyPages();
    done(1);
}

void AppZUVPlayerExecDlg::OnInstrument()
{
    if (!ready || m_showing || inSettingsToWidgets)
        return;
    // updateInstrument must come first: it sets the instrument number that refresh then uses for
    // the page, and it may change options that go into the command.
    updateInstrument();
    refresh();
}

void AppZUVPlayerExecDlg::OnDetails()
{
    // The members are brought up to date first, so the details dialog opens with the operation now
    // shown. If it closes with a result other than 1, the parts and procedures stay as they were.
    widgetsToSettings();
    auto details = std::make_unique<ZUVPlayerDetailsDlg>(deviceSource(), m_includedParts, m_action, m_includedProcs,
                                                         m_excludedProcs, kModule);
    if (details->exec() == 1) {
        // The parts are taken over before initOperations, which asks the source for the actions of
        // exactly these parts.
        m_includedParts = details->includedDevices();
        m_action = details->action();
        m_includedProcs = details->includedProcs();
        m_excludedProcs = details->excludedProcs();
        // The action chosen in the details dialog is the operation now: the operation kept from
        // before would otherwise select the old action again.
        m_operation = m_action;
        initOperations();
    }
}

void AppZUVPlayerExecDlg::OnOptions()
{
    const bool on = Options->isChecked();
    showDialogParts(this, {InstrumentOptions}, on);
    // The choice is kept as a property at the host, where the constructor reads it when the dialog
    // is next opened.
    setShowProperty(m_instruments, "ShowOptions", on);
}

void AppZUVPlayerExecDlg::OnShowCommand()
{
    const bool on = ShowCommand->isChecked();
    showDialogParts(this, {LblCommand, Command, LblWorkDir, WorkDir}, on);
    setShowProperty(m_instruments, "ShowCommand", on);
}

void AppZUVPlayerExecDlg::OnShowOutput()
{
    setShowProperty(m_instruments, "ShowOutput", ShowOutput->isChecked());
}

void AppZUVPlayerExecDlg::OnFreqCombo()
{
    if (!ready || m_clockFollowing)
        return;
    // The combo and the slider set each other, with the combo index equal to the slider value. The
    // flag makes the other slot return at once, so a change does not run back and forth.
    m_clockFollowing = true;
    TCKSlider->setValue(TCKCombo->currentIndex());
    m_clockFollowing = false;
    // The command is built after the flag is cleared and the slider has followed, so it sees both
    // controls in agreement.
    buildCommandLine();
}

void AppZUVPlayerExecDlg::OnFreqSlider(int value)
{
    if (!ready || m_clockFollowing)
        return;
    m_clockFollowing = true;
    // A combo change caused here finds m_clockFollowing set in OnFreqCombo, which then does not
    // move the slider again.
    TCKCombo->setCurrentIndex(value);
    m_clockFollowing = false;
}
