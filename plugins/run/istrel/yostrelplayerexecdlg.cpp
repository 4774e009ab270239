/*
 * Builds the programmer's command line from the widgets and moves their values to and from the
 * application's stored parameters. The constructor fills the choice lists, load brings in the
 * stored values, updateInstrument and initOperations fit them to the instrument and the PLD
 * family, and then ready is set; until that point refresh and rebuild return at once. Later
 * changes end in buildCommandLine, which first reads the widgets back into the settings. OnOK
 * saves the parameters before it applies the option pages.
 */
#include "yostrelplayerexecdlg.h"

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

#include <cstdint>
#include <memory>

using QVBuild::QVYostrelRecord;

namespace {

const QString kPld = QString::fromLatin1(kInstrumentKindPldProgrammer);
#ifdef QV_YOSTREL_JEDEC
const QString kModule = QStringLiteral("Application YOSTREL Jedec Runner Plugin");
const QString kCaption = QStringLiteral("YOSTREL Jedec Runner");
#else
const QString kModule = QStringLiteral("Application YOSTREL Svf Runner Plugin");
const QString kCaption = QStringLiteral("YOSTREL Svf Runner");
#endif

using namespace pldflags;

// Makes the entry equal to text (letter case ignored) current; nothing when there is none.
void selectIgnoringCase(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text, Qt::MatchFixedString);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

QString yesNo(bool on)
{
    return on ? QStringLiteral("yes") : QStringLiteral("no");
}

} // namespace

QVYostrelExecDlg::QV_YOSTREL_EXECDLG(QVRunnerPlugIn* plugin, QWidget* parent, const char* name, bool modal, int flags,
                                     QViInstrument* instruments, QViApplication* application, bool infrastructure,
                                     QVSettingsMap* settingsMap)
    : QVYostrelExecForm(parent, name, modal, Qt::WindowFlags(flags)),
      QVAppDlgIds(application, settingsMap),
      m_plugin(plugin),
      m_instruments(instruments),
      m_application(dynamic_cast<QVYostrelRecord*>(application)),
      m_infrastructure(infrastructure)
{
    InfraOperation->addItems({QStringLiteral("infra"), QStringLiteral("capture"), QStringLiteral("ident"),
                              QStringLiteral("trst"), QStringLiteral("bsreg")});

    // A successful request leaves a reference in instrumentEx that the destructor releases.
    void* ex = nullptr;
    if (qvCreateInterface(QString::fromLatin1(QViInstrumentEx::iid()), &ex) == QVInterface::QViResultOk)
        instrumentEx = static_cast<QViInstrumentEx*>(ex);

    // The form's controller, pod and TAP pages are never shown; the host's option pages come in and
    // the I/O pins page goes back last.
    for (QWidget* page : {tab, tab_2, TabPage_2, TabPage_3}) {
        // The index is looked up anew for each page, since removing one shifts those behind it. A
        // page that is not in the tab widget gives -1 and is skipped.
        const int index = InstrumentOptions->indexOf(page);
        if (index >= 0)
            InstrumentOptions->removeTab(index);
    }
    createPages(this, InstrumentOptions, 0);
    InstrumentOptions->addTab(TabPage_3, tr("I/O Pins"));

    QVAppIOPinsDialog* io = m_pIOPinsPage;
    io->setExecDialog(this);
    io->setTapSettings(&settings);
    io->setInstrumentInterface(instruments);
    io->setDialogButtons(btnOK, btnCancel);
    io->setApplication(application);
    io->setInstrumentKind(kPld);
    io->loadSettings();

    // buildCommandLine turns these codes into switches: 0 gives -ss, 1 gives -sh, and 3, 4 and 5
    // give -sd. A text added with some other code would produce no switch until the code is
    // handled there.
    m_showCodes.insert(QStringLiteral("Status"), 0);
    m_showCodes.insert(QStringLiteral("Status and Save Results"), 5);
    m_showCodes.insert(QStringLiteral("Report"), 1);
    const bool diagnostics = application && (infrastructure ? application->enableInfraBsd() : application->enableBsd());
    if (diagnostics) {
        m_showCodes.insert(QStringLiteral("Diagnostics"), 3);
        m_showCodes.insert(QStringLiteral("Diagnostics on Fail"), 4);
    }
    Results->addItems(m_showCodes.keys());
    // This preselection lasts only until load finds a stored text that the box contains.
    if (diagnostics)
        Results->setCurrentIndex(Results->findText(QStringLiteral("Diagnostics")));
    if (m_plugin)
        m_plugin->choices().showTexts = m_showCodes.keys();

    m_stateCodes.insert(QStringLiteral("TLR"), 0);
    m_stateCodes.insert(QStringLiteral("RTI"), 1);
    StartStatesCb->addItems({QStringLiteral("RTI"), QStringLiteral("TLR")});
    EndStatesCb->addItems({QStringLiteral("RTI"), QStringLiteral("TLR")});

#ifdef QV_YOSTREL_JEDEC
    // Keeps the value of each named option, because buildCommandLine writes the value and not the
    // name shown in the box. If the family offers no named options, OperMode stays empty and
    // updateIOPinsPage hides it.
    if (m_application) {
        QVPldProgramOptionList options;
        m_application->getFamilyProgramOptions(options);
        for (const QVPldProgramOption& option : std::as_const(options)) {
            if (option.name.isEmpty())
                continue;
            m_programOptions.insert(option.name, option.value);
            OperMode->addItem(option.name);
        }
    }
#endif

    // Set before load, which returns early for an application without a known stored instrument;
    // these defaults then remain.
    SecurityInput->setChecked(true);
    Pod1247->setChecked(true);

    // The order matters: updateInstrument looks up the instrument that load selected, and
    // initOperations selects by the action and operation that load read.
    load();
    initPages();
    updateInstrument();
    initOperations();

    Options->setChecked(showProperty(m_instruments, "ShowOptions"));
    ShowCommand->setChecked(showProperty(m_instruments, "ShowCommand"));
    ShowOutput->setChecked(showProperty(m_instruments, "ShowOutput"));
    OnOptions();
    OnShowCommand();

    Command->setReadOnly(true);
    for (QWidget* w : {static_cast<QWidget*>(Operation), static_cast<QWidget*>(Details),
                       static_cast<QWidget*>(SecurityInput), static_cast<QWidget*>(SecurityUser),
                       static_cast<QWidget*>(SecurityUserValue)})
        w->setEnabled(!infrastructure);
    if (infrastructure) {
        Operation->hide();
        textLabel1->hide();
    } else {
        InfraOperation->hide();
        InfraOperationLabel->hide();
    }

    // Signals sent while the widgets were being filled were dropped by the tests of this flag. The
    // two calls below make up for them with one complete update.
    ready = true;
    updateIOPinsPage();
    buildCommandLine();

    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(kModule, QStringLiteral("Execution Dialog"), this);
}

QVYostrelExecDlg::~QV_YOSTREL_EXECDLG()
{
    // The option pages go with InstrDlg; the service that made them goes now.
    if (instrumentEx) {
        QViInstrumentEx* ex = instrumentEx;
        instrumentEx = nullptr;
        ex->release();
    }
}

// Only stores the path; the WorkDir field shows it after the next buildCommandLine.
void QVYostrelExecDlg::setWorkingDirectory(const QString& path)
{
    m_workDir = path.isEmpty() ? QString() : QDir::toNativeSeparators(QDir::cleanPath(storedPathSlashes(path)));
}

QString QVYostrelExecDlg::executableKey() const
{
    return m_infrastructure ? QStringLiteral("ExecIce,ExecYostrel") : QStringLiteral("ExecYostrel");
}

QString QVYostrelExecDlg::actionOf(const QString& text)
{
#ifndef QV_YOSTREL_JEDEC
    if (text == QLatin1String("Execute SVF"))
        return QString();
#endif
    return text;
}

// The record loads and unloads the family data for each call, so this does not belong inside a
// loop over procedures. The list is empty without a record or when the data cannot be had.
QVPldProgramOptionList QVYostrelExecDlg::actionProcedures(const QString& action) const
{
    QVPldProgramOptionList procedures;
    if (m_application) {
#ifdef QV_YOSTREL_JEDEC
        m_application->getFamilyActionProcedures(action, procedures);
#else
        m_application->getFam11ActionProcedures(action, procedures);
#endif
    }
    return procedures;
}

// The tests stop changes made by the program itself from coming back as user input. While
// settingsToWidgets sets one widget after another, a rebuild would read those not yet set and
// overwrite the settings they are about to show.
void QVYostrelExecDlg::refresh()
{
    if (!ready || m_showing || inSettingsToWidgets)
        return;
    updateIOPinsPage();
    buildCommandLine();
}

// Has the same guards as refresh but leaves the pages and the enabled states alone, for changes
// that affect nothing except the command, such as the TCK choice.
void QVYostrelExecDlg::rebuild()
{
    if (!ready || m_showing || inSettingsToWidgets)
        return;
    buildCommandLine();
}

// ---- settings ------------------------------------------------------------------------------

void QVYostrelExecDlg::load()
{
    if (!m_application)
        return;
    const QString name = execParam(QStringLiteral("InstrumentName"));
    // An index of 0 or less counts as an unknown instrument. None of the stored values is read in
    // that case, and the constructor's defaults stay in force.
    if (name.isEmpty() || !m_instruments || m_instruments->indexOf(name, kPld) <= 0)
        return;
    selectIgnoringCase(Instrument, name);
    OtherParams->setText(execParam(m_infrastructure ? QStringLiteral("InfraOtherParams") : QStringLiteral("OtherParams")));
    settings.header[10] = execParam(QStringLiteral("VerboseLevel")).toInt();
    const QString flags = execParam(QStringLiteral("Flags"));
    // save writes the flag word as an unsigned decimal number. With the top bit set it exceeds the
    // int range, so it is read as a 64-bit value and narrowed: "2147483648" becomes the word
    // 0x80000000 again, where toInt would fail and give 0.
    if (!flags.isEmpty())
        settings.header[0] = static_cast<std::int32_t>(static_cast<std::uint32_t>(flags.toLongLong()));
    m_operation = execParam(QStringLiteral("PldOperation"));
    m_operation = execParam(QStringLiteral("SeqOperation"));
    m_operationMode = execParam(QStringLiteral("PldOperationMode"));
    m_action = execParam(QStringLiteral("Action"));
    // The counts come from the project: reading stops at the first record without a procedure, so
    // a damaged count cannot run for billions of steps.
    auto readProcs = [this](const char* countKey, const char* prefix, ProcList& list) {
        const int count = execParam(QString::fromLatin1(countKey)).toInt();
        for (int i = 0; i < count; ++i) {
            // The index goes into the prefix and the field name follows it: entry 0 of the
            // included list is read from ProcIn0Action, ProcIn0Proc and ProcIn0Symbol.
            const QString key = QString::fromLatin1(prefix).arg(i);
            const QString proc = execParam(key + QStringLiteral("Proc"));
            if (proc.isEmpty())
                break;
            list.append(QVYostrelProc(execParam(key + QStringLiteral("Action")), proc,
                                      execParam(key + QStringLiteral("Symbol"))));
        }
    };
    m_included.clear();
    m_excluded.clear();
    readProcs("ProcsIncluded", "ProcIn%1", m_included);
    readProcs("ProcsExcluded", "ProcEx%1", m_excluded);
    m_showText = execParam(QStringLiteral("Show"));
    m_infraOperation = execParam(QStringLiteral("InfraOperation"));

    settingsToWidgetsGuarded();
    if (execParam(QStringLiteral("SecurityUser")) == QLatin1String("yes"))
        SecurityUser->setChecked(true);
    else
        SecurityInput->setChecked(true);
    SecurityUserValue->setText(execParam(QStringLiteral("SecurityUserValue")));
    updateIOPinsPage();
    buildCommandLine();
}

void QVYostrelExecDlg::save()
{
    if (!m_application)
        return;
    setExecParam(QStringLiteral("InstrumentName"), Instrument->currentText());
    // Brings the members and header words up to date before they are written below; otherwise the
    // values of the last rebuild would be stored.
    widgetsToSettings();
    setExecParam(m_infrastructure ? QStringLiteral("InfraOtherParams") : QStringLiteral("OtherParams"),
                 OtherParams->text());
    setExecParam(QStringLiteral("VerboseLevel"), QString::number(settings.header[10]));
    setExecParam(QStringLiteral("Flags"), QString::number(static_cast<std::uint32_t>(settings.header[0])));
    setExecParam(QStringLiteral("PldOperation"), m_operation);
    setExecParam(QStringLiteral("SeqOperation"), m_operation);
    setExecParam(QStringLiteral("PldOperationMode"), m_operationMode);
    // isHidden asks whether updateIOPinsPage hid the box itself. isVisible would also be false
    // while a parent is not on screen, and a usable mode would be stored as none.
    const bool modeHidden = OperMode->isHidden();
#ifndef QV_YOSTREL_JEDEC
    setExecParam(QStringLiteral("PldOperationModeIndex"), QString::number(modeHidden ? -1 : OperMode->currentIndex()));
#endif
    setExecParam(QStringLiteral("Action"), m_action);
    // Entries are numbered from 0 without gaps, as load stops at the first one without a
    // procedure. Entries of a longer earlier list are not removed here: if the list shrinks from 5
    // to 3, numbers 3 and 4 can remain, and the count of 3 keeps load from reading them.
    auto writeProcs = [this](const char* countKey, const char* prefix, const ProcList& list) {
        setExecParam(QString::fromLatin1(countKey), QString::number(list.size()));
        for (int i = 0; i < list.size(); ++i) {
            const QString key = QString::fromLatin1(prefix).arg(i);
            setExecParam(key + QStringLiteral("Action"), list[i].getAction());
            setExecParam(key + QStringLiteral("Proc"), list[i].getProc());
            setExecParam(key + QStringLiteral("Symbol"), list[i].getSymbol());
        }
    };
    writeProcs("ProcsIncluded", "ProcIn%1", m_included);
    writeProcs("ProcsExcluded", "ProcEx%1", m_excluded);
    setExecParam(QStringLiteral("SecurityUser"), yesNo(SecurityUser->isChecked()));
    setExecParam(QStringLiteral("SecurityUserValue"), SecurityUserValue->text());
    setExecParam(QStringLiteral("Show"), m_showText);
    setExecParam(QStringLiteral("InfraOperation"), m_infraOperation);
#ifdef QV_YOSTREL_JEDEC
    setExecParam(QStringLiteral("Family"), m_application->famIdString);
#else
    setExecParam(QStringLiteral("Family"), QStringLiteral("SVF Generic - SVF"));
#endif
    // Modes count from 1 here and 0 means none: the third entry has index 2 and is stored as 3. A
    // visible box without a selection has index -1 and also gives 0.
    setExecParam(QStringLiteral("PldOperationModeId"), QString::number(modeHidden ? 0 : OperMode->currentIndex() + 1));
    // completeBaseName removes only the last suffix, so "board.v2.yostrel" is stored as
    // "board.v2".
    setExecParam(QStringLiteral("YOSTRELBaseName"),
                 QFileInfo(storedPathSlashes(m_application->getYostrelFileName(QVYostrelRecord::StoredPath)))
                     .completeBaseName());
}

void QVYostrelExecDlg::settingsToWidgets()
{
    // The earlier value is put back at the end, not false, so a call nested inside another one
    // leaves the outer guard in place.
    const bool showing = m_showing;
    m_showing = true;
    NoLogo->setChecked(hasFlag(settings, kNoLogo));
    UsePrecompiled->setChecked(hasFlag(settings, kUsePrecompiled));
    OverrideVerboseLevel->setChecked(hasFlag(settings, kOverrideVerbose));
    VerboseLevel->setText(QString::number(settings.header[10]));
    selectIgnoringCase(Results, m_showText);
    selectIgnoringCase(Operation, m_operation);
    selectIgnoringCase(OperMode, m_operationMode);
    selectIgnoringCase(InfraOperation, m_infraOperation);
    m_pIOPinsPage->showAllTapsState();
    m_showing = showing;
}

void QVYostrelExecDlg::widgetsToSettings()
{
    setFlag(settings, kNoLogo, NoLogo->isChecked());
    setFlag(settings, kUsePrecompiled, UsePrecompiled->isChecked());
    setFlag(settings, kOverrideVerbose, OverrideVerboseLevel->isChecked());
    // An empty or non-numeric text is stored as level 0.
    settings.header[10] = VerboseLevel->text().toInt();
    collectPages();
    // Both members take the text of the same box. They can differ after load, which reads them
    // from separate parameters, and initOperations then lets the operation decide where it matches
    // an entry.
    m_operation = Operation->currentText();
    m_action = Operation->currentText();
    m_operationMode = OperMode->currentText();
    m_showText = Results->currentText();
    m_infraOperation = InfraOperation->currentText();
    m_pIOPinsPage->storeAllTapsState();
}

// ---- instrument, operations and pages --------------------------------------------------------

void QVYostrelExecDlg::updateInstrument()
{
    const int index = m_instruments ? m_instruments->indexOf(Instrument->currentText(), kPld) : 0;
    instrumentIndex = index;
    m_executable = m_instruments ? m_instruments->executable(index, executableKey(), QString()) : QString();

    // A new application is one no dialog saved yet, also once the run has loaded the host's
    // instrument defaults into it.
    if (m_application && m_instruments &&
        isNewApplicationSettings(m_application->execParamValue(QStringLiteral("InstrumentName")),
                                 m_application->execParamValue(QStringLiteral("Flags")))) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        // The defaults arrive as one text and are split at runs of white space, so "-h  -v5" gives
        // two words. A single option cannot contain a blank here.
        const QStringList defaults =
            m_instruments->defaultOptions(index, m_executable).split(blanks, Qt::SkipEmptyParts);
        QString other = OtherParams->text();
        bool noLogo = NoLogo->isChecked();
        bool verbose = OverrideVerboseLevel->isChecked();
        int level = VerboseLevel->text().toInt();
        const int before = level;
        mergeDefaultOptions(defaults, other, noLogo, verbose, &level);
        NoLogo->setChecked(noLogo);
        OverrideVerboseLevel->setChecked(verbose);
        // A default "-v<digits>" also gives the level, else the command would lose it.
        if (level != before)
            VerboseLevel->setText(QString::number(level));
        OtherParams->setText(other);
    }

    m_maxTaps = instrumentMaxTaps(m_instruments, index);
    m_pIOPinsPage->setMaxTaps(m_maxTaps);
    reloadPages();
    m_pIOPinsPage->showTapValues();
}

void QVYostrelExecDlg::initOperations()
{
    QStringList actions;
    if (m_application) {
#ifdef QV_YOSTREL_JEDEC
        m_application->getFamilyActions(actions);
#else
        m_application->getFam11Actions(actions);
#endif
    }
#ifndef QV_YOSTREL_JEDEC
    // Keeps the SVF runner usable without family data. actionOf maps this entry to an empty
    // action, for which buildCommandLine writes no procedure letters.
    if (actions.isEmpty())
        actions.append(QStringLiteral("Execute SVF"));
#endif
    Operation->clear();
    Operation->addItems(actions);
    if (m_plugin)
        m_plugin->choices().operTexts = actions + QStringList{QStringLiteral("Test Infrastructure")};
    // The stored action is tried first, with "program" as its substitute. An operation that
    // matches below then overrides it: with the action "erase", the operation "ver" and an entry
    // "verify", the box ends on "verify". If nothing matches, the first entry stays.
    if (!m_action.isEmpty()) {
        if (actions.contains(m_action))
            Operation->setCurrentIndex(actions.indexOf(m_action));
        else if (actions.contains(QStringLiteral("program")))
            Operation->setCurrentIndex(actions.indexOf(QStringLiteral("program")));
    }
    if (!m_operation.isEmpty()) {
        // The entry equal to the operation (letter case ignored), else the first that begins with it.
        int index = Operation->findText(m_operation, Qt::MatchFixedString);
        if (index < 0)
            index = Operation->findText(m_operation, Qt::MatchStartsWith);
        if (index >= 0)
            Operation->setCurrentIndex(index);
    }
    // Called directly so that m_action and the procedure lists agree with the final selection even
    // when no index changed.
    OnOperation();
}

void QVYostrelExecDlg::initProcedureLists()
{
    // The helper works on a temporary filled with copies, and its results are copied back
    // afterwards, because load, save and OnDetails use the two members directly.
    QVProcedureLists<QVYostrelProc> lists;
    lists.included = m_included;
    lists.excluded = m_excluded;
    QStringList actions;
    for (int i = 0; i < Operation->count(); ++i)
        actions.append(actionOf(Operation->itemText(i)));
    lists.initProcedureLists(actions, [this](const QString& action, QVPldProgramOptionList& procedures) {
        procedures = actionProcedures(action);
    });
    m_included = lists.included;
    m_excluded = lists.excluded;
}

void QVYostrelExecDlg::updateIOPinsPage()
{
    VerboseLevel->setEnabled(OverrideVerboseLevel->isChecked());
    pageFlags.insert(6, true);
    pageFlags.insert(7, m_infrastructure);
    updatePages();
    // OperMode is shown only when it has entries; save relies on this state when it stores the
    // mode's index and identifier.
    const bool modes = OperMode->count() > 0;
    OperMode->setVisible(modes);
    OperModeTitle->setVisible(modes);
    const int index = m_instruments ? m_instruments->indexOf(Instrument->currentText(), kPld) : 0;
    const bool pio = m_instruments && m_instruments->hasFeature(index, 8);
    const bool noPio = m_instruments && m_instruments->hasFeature(index, 2048);
    InstrumentOptions->setTabEnabled(InstrumentOptions->indexOf(TabPage_3),
                                     ioPinsTabEnabled(testerMode(), headerFlag28(), pio, noPio));
    QVAppIOPinsDialog* io = m_pIOPinsPage;
    io->setWorkingDir(WorkDir->text());
    io->setInstrumentName(Instrument->currentText());
    // Starts from an empty text, so the pins page receives just the words of the option pages and
    // not those typed into OtherParams.
    QString pageOptions;
    appendPageOptions(pageOptions);
    io->setOtherParams(pageOptions);
    io->updateControls();
}

// ---- command line --------------------------------------------------------------------------

void QVYostrelExecDlg::buildCommandLine()
{
    // Before ready, some widgets are still unfilled, and reading them would overwrite what load
    // has put into the members.
    if (ready)
        widgetsToSettings();
    // Text that differs from the last command written here counts as a manual edit. Answering no
    // keeps that text, although the settings have already been updated from the widgets. On the
    // first run m_lastCommand is empty and no question appears.
    if (!m_lastCommand.isEmpty() && Command->toPlainText() != m_lastCommand &&
        QVPrompter::question(this, kCaption, tr("Manual commandline modifications will be lost, proceed?"),
                             QVPrompter::Yes | QVPrompter::No) != QVPrompter::Yes)
        return;

    const int index = m_instruments ? m_instruments->indexOf(Instrument->currentText(), kPld) : 0;
    // Looked up again instead of using m_executable, because the infrastructure operation takes
    // part in the choice and updateInstrument asks without one.
    const QString executableId =
        m_instruments ? m_instruments->executable(index, executableKey(),
                                                  m_infrastructure ? InfraOperation->currentText() : QString())
                      : QString();

    // Adds the leading blank together with the quotes, so an empty name leaves neither a stray
    // blank nor an empty argument in the command.
    auto quoted = [](const QString& name) {
        return name.isEmpty() ? QString() : QStringLiteral(" \"") + name + QLatin1Char('"');
    };
    const QString genArgument = quoted(m_genFile);
    QString program = programFile;
    if (m_infrastructure) {
        // An infrastructure run uses a program named after the chosen operation, such as "ident";
        // programFile is the starting name only when the box has no text.
        const QString operation = InfraOperation->currentText();
        program = fileNameForKind(operation.isEmpty() ? programFile : operation, 7);
    }
    const QString programArgument = quoted(program);

    // Each option brings its own leading blank, so those left out leave no gap. With a CON file,
    // level 3 and no logo, the text is " -c -v3 -h" before OtherParams and the page options
    // follow.
    QString options;
    if (!conFileName.isEmpty())
        options += QStringLiteral(" -c");
    if (UsePrecompiled->isChecked())
        options += QStringLiteral(" -nf");
    if (OverrideVerboseLevel->isChecked())
        options += QStringLiteral(" -v") + VerboseLevel->text();
    if (NoLogo->isChecked())
        options += QStringLiteral(" -h");
    if (!OtherParams->text().isEmpty())
        options += QLatin1Char(' ') + OtherParams->text();
    appendPageOptions(options);

    QString show;
    // A text that is not in the map also counts as code 0 and gives -ss.
    switch (m_showCodes.value(Results->currentText(), 0)) {
    case 0:
        show = QStringLiteral(" -ss");
        break;
    case 1:
        show = QStringLiteral(" -sh");
        break;
    case 3:
    case 4:
    case 5:
        show = QStringLiteral(" -sd");
        break;
    default:
        break;
    }

    QString actionPart;
    QString refusedValue; // a security value that would split the command's words
    if (!m_infrastructure) {
        const QString action = actionOf(Operation->currentText());
        if (!action.isEmpty()) {
            actionPart += QLatin1Char(' ');
            // A procedure with type bit 4 is written regardless of the lists; the others need an
            // entry for this action in the included list. The values are joined behind a single
            // blank, so "e", "p" and "v" give " epv".
            for (const QVPldProgramOption& p : actionProcedures(action)) {
                if (!(p.type & 4) && !m_included.contains(action, p.name))
                    continue;
                QString letters = p.value;
                // The value "s" is completed by the user's own text: with "12" in the field the
                // letters become "s12". A text that is not one plain value is remembered in
                // refusedValue, and the finished command is dropped further down.
                if (letters == QLatin1String("s") && SecurityUser->isChecked()) {
                    letters += SecurityUserValue->text();
                    if (!isPlainCommandValue(SecurityUserValue->text()))
                        refusedValue = SecurityUserValue->text();
                }
                actionPart += letters;
            }
        }
        // The JEDEC build appends the stored value as it is, so any separator has to be part of
        // that value. The SVF build writes a comma and the mode's own name.
        if (OperMode->isEnabled() && !OperMode->currentText().isEmpty()) {
#ifdef QV_YOSTREL_JEDEC
            actionPart += m_programOptions.value(OperMode->currentText());
#else
            actionPart += QLatin1Char(',') + OperMode->currentText();
#endif
        }
    }
    // Written for infrastructure runs too. The identifier comes from the generation page: "11" in
    // the SVF runner gives " -d11", while a JEDEC record for family "30" gives " -d30".
    actionPart += QStringLiteral(" -d") + (m_application ? m_application->famId : QString());

    // An executable path with a blank is one word of the command; without one there is no command.
    QString executable = m_instruments ? m_instruments->command(index, executableId) : QString();
    if (executable.contains(QLatin1Char(' ')) && !executable.startsWith(QLatin1Char('"')))
        executable = QLatin1Char('"') + executable + QLatin1Char('"');
    // For example, the executable /opt/run with Status, no logo, the letters "epv" and family "30"
    // gives: /opt/run -M2 -ss -h epv -d30 "a.gen" "a.yostrel".
    QString command;
    if (!executable.isEmpty())
        command = executable + QStringLiteral(" -M2") + show + options + actionPart + genArgument + programArgument;
    // A value that would split the command gives none; said once for a value, not at every rebuild.
    if (!refusedValue.isNull() && !command.isEmpty()) {
        if (refusedValue != m_refusedValue)
            QVPrompter::warning(this, kCaption, commandValueRefusedText(refusedValue));
        command.clear();
    }
    // Also stored when nothing was refused. Correcting the value therefore resets the memory, and
    // entering the same bad value later brings the warning again.
    m_refusedValue = refusedValue;

    // Remembered exactly as shown, so the next rebuild can recognise a manual edit. After a
    // refused or missing command both are empty, and the next rebuild asks no question.
    m_lastCommand = command;
    Command->setPlainText(command);
    WorkDir->setText(m_workDir);
}

// ---- slots ---------------------------------------------------------------------------------

void QVYostrelExecDlg::OnOK()
{
    // save reads the widgets itself, so a value that was typed without causing a rebuild is stored
    // as well.
    save();
    applyPages();
    done(1);
}

void QVYostrelExecDlg::OnInstrument()
{
    if (!ready || m_showing || inSettingsToWidgets)
        return;
    updateInstrument();
    updateIOPinsPage();
    buildCommandLine();
}

// Runs during construction too: the action and the procedure lists are then set, while refresh
// holds back the command until ready.
void QVYostrelExecDlg::OnOperation()
{
    m_action = Operation->currentText();
    initProcedureLists();
    refresh();
}

void QVYostrelExecDlg::OnProperties()
{
    if (m_instruments) {
        QString name = Instrument->currentText();
        // Cuts off a bracketed addition, so "Pod [2]" becomes "Pod" and can be found again if the
        // addition has changed.
        const int bracket = name.indexOf(QStringLiteral(" ["));
        if (bracket >= 0)
            name.truncate(bracket);
        resolveInstrumentName(name);
        Instrument->clear();
        const QStringList all = m_instruments->instruments(QString());
        Instrument->addItems(all);
        for (int i = 0; i < all.size(); ++i) {
            // Compares only the beginning, since the listed entries may carry the addition cut off
            // above. The first match wins, and without one the box keeps its own selection.
            if (all[i].startsWith(name, Qt::CaseInsensitive)) {
                Instrument->setCurrentIndex(i);
                break;
            }
        }
    }
    updateInstrument();
    updateIOPinsPage();
    buildCommandLine();
}

void QVYostrelExecDlg::OnDetails()
{
    // The details dialog has no parent widget, so the unique_ptr is what deletes it. It works on
    // copies of the two lists, and only a result of 1 takes them over.
    auto details = std::make_unique<QVYostrelDetailsDlg>(m_application, Operation->currentText(), m_included,
                                                         m_excluded);
    if (details->exec() == 1) {
        m_action = details->getAction();
        m_included = details->getIncludedProcedures();
        m_excluded = details->getExcludedProcedures();
        // The action chosen there is the operation now: the operation kept from before would
        // otherwise choose the old action again.
        m_operation = m_action;
        // Comes after the lists are taken over, because it ends in OnOperation, which rebuilds
        // them from m_included and m_excluded for the chosen action.
        initOperations();
    }
}

// The constructor calls this right after setting the box from the stored property, so that first
// call writes back the value just read.
void QVYostrelExecDlg::OnOptions()
{
    const bool on = Options->isChecked();
    showDialogParts(this, {InstrumentOptions}, on);
    setShowProperty(m_instruments, "ShowOptions", on);
}

void QVYostrelExecDlg::OnShowCommand()
{
    const bool on = ShowCommand->isChecked();
    showDialogParts(this, {LblCommand, Command, LblWorkDir, WorkDir}, on);
    setShowProperty(m_instruments, "ShowCommand", on);
}

void QVYostrelExecDlg::OnShowOutput()
{
    setShowProperty(m_instruments, "ShowOutput", ShowOutput->isChecked());
}

void QVYostrelExecDlg::OnFreqCombo()
{
    // Slider positions equal the indexes of the box, so entry 3 sits at position 3.
    TCKSlider->setValue(TCKCombo->currentIndex());
    rebuild();
}

void QVYostrelExecDlg::OnFreqSlider(int value)
{
    // Selecting the entry can run OnFreqCombo, which moves the slider and may lead back here; the
    // flag ends that circle. No rebuild is made in this slot because OnFreqCombo makes it.
    static bool running = false;
    if (running)
        return;
    running = true;
    TCKCombo->setCurrentIndex(value);
    running = false;
}
