#include "appstaplprogramexecdlg.h"

#include <qvplddetailsdialogs.h>
#include <qvpldprogramplugin.h>

#include <istorn/qvpldprogram.h>
#include <qvframework/qvappiopinsdialog.h>
#include <qvframework/qvhelpers.h>
#include <qvframework/qviapplication.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>
#include <qvprompter/prompter.h>

#include <QRegularExpression>
#include <QSet>

#include <memory>

namespace {

const QString kPld = QString::fromLatin1(kInstrumentKindPldProgrammer);
const QString kCaption = QStringLiteral("STAPL Program");
const char* const kHelpModule = "Application STAPL Program Plugin";

constexpr std::uint32_t kNoLogo = 0x40000;
constexpr std::uint32_t kOverrideVerbose = 0x80000;

void setFlag(InstrSettings& settings, std::uint32_t mask, bool on)
{
    std::uint32_t word = static_cast<std::uint32_t>(settings.header[0]);
    word = on ? (word | mask) : (word & ~mask);
    settings.header[0] = static_cast<std::int32_t>(word);
}

bool hasFlag(const InstrSettings& settings, std::uint32_t mask)
{
    return (static_cast<std::uint32_t>(settings.header[0]) & mask) != 0;
}

// Selects the entry with exactly this text; nothing when there is none.
void selectExact(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

// The part of a name after its last "/" (backslashes are kept).
QString afterLastSlash(const QString& name)
{
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// A stored count as the unsigned number it was written as; a negative text wraps around as it would
// in an unsigned word, so only the entries themselves bound the reading.
quint32 storedCount(const QString& text)
{
    return static_cast<quint32>(text.trimmed().toLongLong());
}

QVPldProgramBase* pldRecord(QViApplication* application)
{
    return dynamic_cast<QVPldProgramBase*>(application);
}

} // namespace

AppSTAPLProgramExecDlg::AppSTAPLProgramExecDlg(QVPldProgramPlugIn* owner, QWidget* parent, const char* name,
                                               bool modal, int flags, QViInstrument* instruments,
                                               QViApplication* application, bool infrastructure,
                                               QVSettingsMap* settingsMap)
    : AppSTAPLProgramexecform(parent, name, modal, Qt::WindowFlags(flags)),
      QVAppDlg(application, settingsMap),
      m_owner(owner),
      m_instruments(instruments),
      m_application(application),
      m_infrastructure(infrastructure)
{
    InfraOperation->addItems({QStringLiteral("infra"), QStringLiteral("capture"), QStringLiteral("ident"),
                              QStringLiteral("trst"), QStringLiteral("bsreg")});

    void* ex = nullptr;
    if (qvCreateInterface(QString::fromLatin1(QViInstrumentEx::iid()), &ex) == QVInterface::QViResultOk)
        instrumentEx = static_cast<QViInstrumentEx*>(ex);

    // The form's own pages leave; the host's option pages come in, the I/O pins page goes back last.
    for (QWidget* page : {tab, tab_2, TabPage_2, TabPage_3}) {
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

    // The player has no result views: its runs always show the status.
    if (m_owner)
        m_owner->choices().showTexts = QStringList{QStringLiteral("Status")};

    StartStatesCb->addItems({QStringLiteral("RTI"), QStringLiteral("TLR")});
    EndStatesCb->addItems({QStringLiteral("RTI"), QStringLiteral("TLR")});

    {
        const QSignalBlocker blockOptions(Options);
        const QSignalBlocker blockCommand(ShowCommand);
        const QSignalBlocker blockOutput(ShowOutput);
        Options->setChecked(showProperty("ShowOptions"));
        ShowCommand->setChecked(showProperty("ShowCommand"));
        ShowOutput->setChecked(showProperty("ShowOutput"));
    }
    Pod1247->setChecked(true);

    if (!infrastructure)
        if (auto* stapl = dynamic_cast<QVProgramStapl*>(application))
            stapl->createIniFile();

    load();
    initPages();
    updateInstrument();
    fillOperations();
    OnOptions();
    OnShowCommand();

    Command->setReadOnly(true);
    for (QWidget* w : {static_cast<QWidget*>(Operation), static_cast<QWidget*>(Details),
                       static_cast<QWidget*>(cbShowNotes), static_cast<QWidget*>(cbCheckCRC),
                       static_cast<QWidget*>(cbExecuteSTAPLFile)})
        w->setEnabled(!infrastructure);
    if (infrastructure) {
        textLabel1->hide();
        Operation->hide();
        InfraOperation->setEnabled(true);
    } else {
        InfraOperation->hide();
        InfraOperationLabel->hide();
        Operation->setEnabled(true);
    }

    ready = true;
    updateIOPinsPage();
    updateCommandLine();

    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(QString::fromLatin1(kHelpModule), QStringLiteral("Execution Dialog"), this);
}

AppSTAPLProgramExecDlg::~AppSTAPLProgramExecDlg()
{
    // The option pages go with InstrDlg; the service that made them goes now.
    if (instrumentEx) {
        QViInstrumentEx* ex = instrumentEx;
        instrumentEx = nullptr;
        ex->release();
    }
}

bool AppSTAPLProgramExecDlg::quiet() const
{
    return !ready || m_showing || inSettingsToWidgets;
}

void AppSTAPLProgramExecDlg::refresh()
{
    if (quiet())
        return;
    updateIOPinsPage();
    updateCommandLine();
}

void AppSTAPLProgramExecDlg::rebuild()
{
    if (quiet())
        return;
    updateCommandLine();
}

void AppSTAPLProgramExecDlg::setShowProperty(const char* key, bool on)
{
    if (m_instruments)
        m_instruments->setProperty(QString::fromLatin1(key), on ? QStringLiteral("yes") : QStringLiteral("no"));
}

bool AppSTAPLProgramExecDlg::showProperty(const char* key) const
{
    return m_instruments && m_instruments->property(QString::fromLatin1(key)) == QLatin1String("yes");
}

bool AppSTAPLProgramExecDlg::hasExecParam(const QString& key)
{
    if (settingsMap && settingsMap->contains(key))
        return true;
    return m_application && m_application->execParamKeys().contains(key);
}

// ---- settings ------------------------------------------------------------------------------

void AppSTAPLProgramExecDlg::load()
{
    if (!m_application)
        return;
    // A new application (no instrument stored, not even the preferred one) keeps the defaults, and so
    // do settings of an instrument the host does not know.
    const QString key = QStringLiteral("InstrumentName");
    const QString stored = settingsMap && settingsMap->contains(key) ? settingsMap->value(key)
                                                                     : m_application->execParamValue(key);
    const QString name = execParam(key);
    if (stored.isEmpty() || name.isEmpty() || !m_instruments || m_instruments->indexOf(name, kPld) <= 0)
        return;
    {
        const QSignalBlocker block(Instrument);
        selectExact(Instrument, name);
    }
    OtherParams->setText(execParam(m_infrastructure ? QStringLiteral("InfraOtherParams") : QStringLiteral("OtherParams")));
    settings.header[10] = execParam(QStringLiteral("VerboseLevel")).toInt();
    const QString flags = execParam(QStringLiteral("Flags"));
    if (!flags.isEmpty())
        settings.header[0] = static_cast<std::int32_t>(static_cast<std::uint32_t>(flags.toLongLong()));
    m_operation = execParam(testerMode() ? QStringLiteral("SeqOperation") : QStringLiteral("PldOperation"));

    // The counts come from the project: a damaged one must not run for billions of steps, so the
    // reading stops at the first entry that was never written.
    m_includedDevices.clear();
    const quint32 parts = storedCount(execParam(QStringLiteral("PartsIncluded")));
    for (quint32 i = 0; i < parts; ++i) {
        const QString key = QStringLiteral("Part%1").arg(i);
        if (!hasExecParam(key))
            break;
        m_includedDevices.append(execParam(key));
    }
    m_action = execParam(QStringLiteral("Action"));
    auto readProcs = [this](const char* countKey, const char* prefix, STAPLProcList& list) {
        list.clear();
        const quint32 count = storedCount(execParam(QString::fromLatin1(countKey)));
        for (quint32 i = 0; i < count; ++i) {
            const QString key = QString::fromLatin1(prefix).arg(i);
            if (!hasExecParam(key + QStringLiteral("Proc")))
                break;
            list.append(STAPLProc(execParam(key + QStringLiteral("Action")), execParam(key + QStringLiteral("Proc")),
                                  execParam(key + QStringLiteral("Type")).toInt()));
        }
    };
    readProcs("ProcsIncluded", "ProcIn%1", m_includedProcs);
    readProcs("ProcsExcluded", "ProcEx%1", m_excludedProcs);
    m_infraOperation = execParam(QStringLiteral("InfraOperation"));
    m_showNotes = execParam(QStringLiteral("ShowNotes")).toInt() != 0;
    m_checkCrc = execParam(QStringLiteral("CheckCRC")).toInt() != 0;
    // Only an explicit "0" turns the execution off: it is the player's main step.
    const QString execute = execParam(QStringLiteral("ExecuteStapl"));
    m_executeStapl = (execute == QLatin1String("0") || execute == QLatin1String("1")) ? execute.toInt() != 0 : true;
    settingsToWidgetsGuarded();
    updateIOPinsPage();
    updateCommandLine();
}

void AppSTAPLProgramExecDlg::save()
{
    if (!m_application)
        return;
    setExecParam(QStringLiteral("InstrumentName"), Instrument->currentText());
    widgetsToSettings();
    const auto bit = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    setExecParam(m_infrastructure ? QStringLiteral("InfraOtherParams") : QStringLiteral("OtherParams"),
                 OtherParams->text());
    setExecParam(QStringLiteral("VerboseLevel"), QString::number(settings.header[10]));
    setExecParam(QStringLiteral("Flags"), QString::number(static_cast<std::uint32_t>(settings.header[0])));
    setExecParam(QStringLiteral("PldOperation"), m_operation);
    setExecParam(QStringLiteral("SeqOperation"), m_operation);
    setExecParam(QStringLiteral("PartsIncluded"), QString::number(m_includedDevices.size()));
    for (int i = 0; i < m_includedDevices.size(); ++i)
        setExecParam(QStringLiteral("Part%1").arg(i), m_includedDevices[i]);
    setExecParam(QStringLiteral("Action"), m_action);
    auto writeProcs = [this](const char* countKey, const char* prefix, const STAPLProcList& list) {
        setExecParam(QString::fromLatin1(countKey), QString::number(list.size()));
        for (int i = 0; i < list.size(); ++i) {
            const QString key = QString::fromLatin1(prefix).arg(i);
            setExecParam(key + QStringLiteral("Action"), list[i].getAction());
            setExecParam(key + QStringLiteral("Proc"), list[i].getProc());
            setExecParam(key + QStringLiteral("Type"), QString::number(list[i].procKind()));
        }
    };
    writeProcs("ProcsIncluded", "ProcIn%1", m_includedProcs);
    writeProcs("ProcsExcluded", "ProcEx%1", m_excludedProcs);
    setExecParam(QStringLiteral("InfraOperation"), m_infraOperation);
    setExecParam(QStringLiteral("ShowNotes"), bit(m_showNotes));
    setExecParam(QStringLiteral("CheckCRC"), bit(m_checkCrc));
    setExecParam(QStringLiteral("ExecuteStapl"), bit(m_executeStapl));
    setExecParam(QStringLiteral("YOSTRELBaseName"), m_application->getFileBase(false));
    setExecParam(QStringLiteral("Show"), QStringLiteral("Status"));
    setExecParam(QStringLiteral("CmdLine"), Command->toPlainText());
    setExecParam(QStringLiteral("WorkDir"), WorkDir->text());
}

void AppSTAPLProgramExecDlg::settingsToWidgets()
{
    const bool showing = m_showing;
    m_showing = true;
    NoLogo->setChecked(hasFlag(settings, kNoLogo));
    OverrideVerboseLevel->setChecked(hasFlag(settings, kOverrideVerbose));
    VerboseLevel->setText(QString::number(settings.header[10]));
    selectExact(Operation, m_operation);
    selectExact(InfraOperation, m_infraOperation);
    cbShowNotes->setChecked(m_showNotes);
    cbCheckCRC->setChecked(m_checkCrc);
    cbExecuteSTAPLFile->setChecked(m_executeStapl);
    m_pIOPinsPage->showAllTapsState();
    m_showing = showing;
}

void AppSTAPLProgramExecDlg::widgetsToSettings()
{
    setFlag(settings, kNoLogo, NoLogo->isChecked());
    setFlag(settings, kOverrideVerbose, OverrideVerboseLevel->isChecked());
    settings.header[10] = VerboseLevel->text().toInt();
    collectPages();
    m_action = Operation->currentText();
    m_operation = Operation->currentText();
    m_infraOperation = InfraOperation->currentText();
    m_showNotes = cbShowNotes->isChecked();
    m_checkCrc = cbCheckCRC->isChecked();
    m_executeStapl = cbExecuteSTAPLFile->isChecked();
    m_pIOPinsPage->storeAllTapsState();
}

// ---- instrument, operations and pages --------------------------------------------------------

void AppSTAPLProgramExecDlg::updateInstrument()
{
    m_instrumentNumber = m_instruments ? m_instruments->indexOf(Instrument->currentText(), kPld) : 0;
    instrumentIndex = m_instrumentNumber;
    const QString keys = m_infrastructure ? QStringLiteral("ExecIce,ExecIce") : QStringLiteral("ExecStapl");
    m_executable = m_instruments ? m_instruments->executable(m_instrumentNumber, keys, QString()) : QString();

    // A new application (no instrument of its own yet) starts from the instrument's default options.
    if (m_application && m_instruments && m_application->execParamValue(QStringLiteral("InstrumentName")).isEmpty()) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        const QStringList defaults =
            m_instruments->defaultOptions(m_instrumentNumber, m_executable).split(blanks, Qt::SkipEmptyParts);
        QString other = OtherParams->text();
        bool noLogo = NoLogo->isChecked();
        bool verbose = OverrideVerboseLevel->isChecked();
        int level = VerboseLevel->text().toInt();
        const int levelBefore = level;
        // A default "-v" with digits gives its level too, else the command would say " -v0".
        mergeDefaultOptions(defaults, other, noLogo, verbose, &level);
        const bool showing = m_showing;
        m_showing = true;
        NoLogo->setChecked(noLogo);
        OverrideVerboseLevel->setChecked(verbose);
        if (level != levelBefore)
            VerboseLevel->setText(QString::number(level));
        OtherParams->setText(other);
        m_showing = showing;
    }

    m_maxTaps = instrumentMaxTaps(m_instruments, m_instrumentNumber);
    m_pIOPinsPage->setMaxTaps(m_maxTaps);
    reloadPages();
    m_pIOPinsPage->showTapValues();
}

void AppSTAPLProgramExecDlg::fillOperations()
{
    QStringList parts;
    QVPldProgramBase* record = pldRecord(m_application);
    if (record)
        record->getPldElementIdList(parts);
    QStringList used;
    if (m_includedDevices.isEmpty()) {
        m_includedDevices = parts;
        used = parts;
    } else {
        for (const QString& part : std::as_const(parts))
            if (m_includedDevices.contains(part))
                used.append(part);
    }
    QStringList actions;
    if (record)
        record->getPldElementActionIdList(used, actions);
    {
        const QSignalBlocker block(Operation);
        Operation->clear();
        Operation->addItems(actions);
        if (m_owner)
            m_owner->choices().operTexts = actions + QStringList{QStringLiteral("Test Infrastructure")};
        int chosen = -1;
        if (!m_action.isEmpty())
            chosen = actions.indexOf(m_action);
        // A stored operation names the first action it begins (ignoring case).
        if (chosen < 0 && !m_operation.isEmpty()) {
            for (int i = 0; i < actions.size() && chosen < 0; ++i)
                if (actions[i].startsWith(m_operation, Qt::CaseInsensitive))
                    chosen = i;
        }
        if (chosen < 0)
            chosen = actions.indexOf(QStringLiteral("program"));
        if (chosen >= 0)
            Operation->setCurrentIndex(chosen);
    }
    m_action = Operation->currentText();
    initProcedureLists();
    if (ready && !m_showing) {
        updateIOPinsPage();
        updateCommandLine();
    }
}

void AppSTAPLProgramExecDlg::initProcedureLists()
{
    QVPldProgramBase* record = pldRecord(m_application);
    if (!record)
        return;
    // The kind of an option that marks neither bit is the one before it.
    int kind = -1;
    for (int i = 0; i < Operation->count(); ++i) {
        const QString action = Operation->itemText(i);
        if (action.isEmpty())
            continue;
        QVPldProgramOptionList options;
        record->getActionProcedureList(action, options);
        for (const QVPldProgramOption& o : std::as_const(options)) {
            if (o.type & 1)
                kind = 0;
            else if (o.type & 2)
                kind = 1;
            if (m_excludedProcs.contains(action, o.name) || m_includedProcs.contains(action, o.name))
                continue;
            if (o.type & 8)
                m_includedProcs.append(STAPLProc(action, o.name, kind));
            else if (o.type & 16)
                m_excludedProcs.append(STAPLProc(action, o.name, kind));
        }
    }
}

void AppSTAPLProgramExecDlg::updateIOPinsPage()
{
    VerboseLevel->setEnabled(OverrideVerboseLevel->isChecked());
    const bool pio = m_instruments && m_instruments->hasFeature(m_instrumentNumber, 8);
    const bool noPio = m_instruments && m_instruments->hasFeature(m_instrumentNumber, 2048);
    pageFlags.insert(1, true);
    pageFlags.insert(4, true);
    pageFlags.insert(6, true);
    pageFlags.insert(7, m_infrastructure);
    updatePages();
    InstrumentOptions->setTabEnabled(InstrumentOptions->indexOf(TabPage_3),
                                     ioPinsTabEnabled(testerMode(), headerFlag28(), pio, noPio));
    QVAppIOPinsDialog* io = m_pIOPinsPage;
    io->setWorkingDir(WorkDir->text());
    io->setInstrumentName(Instrument->currentText());
    QString pageOptions;
    appendPageOptions(pageOptions);
    io->setOtherParams(pageOptions);
    io->updateControls();
}

// ---- command line --------------------------------------------------------------------------

void AppSTAPLProgramExecDlg::updateCommandLine()
{
    if (ready)
        widgetsToSettings();
    if (!m_lastCommand.isEmpty() && Command->toPlainText() != m_lastCommand &&
        QVPrompter::question(this, kCaption, tr("Manual commandline modifications will be lost, proceed?"),
                             QVPrompter::Yes | QVPrompter::No) != QVPrompter::Yes)
        return;

    const int number = m_instruments ? m_instruments->indexOf(Instrument->currentText(), kPld) : 0;
    const QString executable =
        !m_instruments ? QString()
        : m_infrastructure ? m_instruments->executable(number, QStringLiteral("ExecIce,ExecIce"), m_infraOperation)
                           : m_instruments->executable(number, QStringLiteral("ExecStapl"), QString());

    const QString action = Operation->currentText();
    QString actionPart, stepPart, procPart;
    if (!m_infrastructure) {
        actionPart = QStringLiteral(" -A%1").arg(action);
        QString steps;
        if (cbCheckCRC->isChecked())
            steps += QLatin1Char('c');
        if (cbExecuteSTAPLFile->isChecked())
            steps += QLatin1Char('e');
        if (cbShowNotes->isChecked())
            steps += QLatin1Char('n');
        if (!steps.isEmpty())
            stepPart = QStringLiteral(" -x") + steps;
        // Optional procedures run only when named with 1, recommended ones are left out with 0; the
        // others keep the player's default.
        for (const STAPLProc& p : std::as_const(m_includedProcs))
            if (p.getAction() == action && p.procKind() == 0)
                procPart += QStringLiteral(" -d%1=1").arg(p.getProc());
        for (const STAPLProc& p : std::as_const(m_excludedProcs))
            if (p.getAction() == action && p.procKind() == 1)
                procPart += QStringLiteral(" -d%1=0").arg(p.getProc());
    }

    const QString gen = afterLastSlash(m_genFile);
    QString con, program, input;
    if (m_infrastructure) {
        program = m_infraOperation.isEmpty() ? fileNameForKind(m_programFile, 7) : m_infraOperation;
    } else {
        con = m_conFile;
        program = m_programFile;
        input = m_staplFile;
    }
    con = afterLastSlash(con);
    program = afterLastSlash(program);
    input = afterLastSlash(input);
    // The connection file only for a run that programs: the infrastructure test has none to give,
    // and a bare " -c" would take the next word as its file.
    QString conArgument;
    if (!m_infrastructure && !m_conFile.isEmpty())
        conArgument = QStringLiteral(" -c") + quoted(con);
    const QString genArgument = gen.isEmpty() ? QString() : QLatin1Char(' ') + quoted(gen);
    const QString programArgument = program.isEmpty() ? QString() : QLatin1Char(' ') + quoted(program);
    const QString inputArgument = input.isEmpty() ? QString() : QLatin1Char(' ') + quoted(input);

    QString options;
    if (!m_infrastructure)
        options += QStringLiteral(" -gp");
    if (OverrideVerboseLevel->isChecked())
        options += QStringLiteral(" -v") + VerboseLevel->text();
    if (NoLogo->isChecked())
        options += QStringLiteral(" -h");
    if (!OtherParams->text().isEmpty())
        options += QLatin1Char(' ') + OtherParams->text();
    appendPageOptions(options);

    const QString prefix = m_instruments ? m_instruments->command(number, executable) : QString();
    QString command = prefix + actionPart + procPart + options + stepPart + conArgument + genArgument +
                      programArgument + inputArgument;
    // A name holding a double quote would end its quoted word early and add words of its own.
    for (const QString& name : {gen, m_infrastructure ? QString() : con, program, input}) {
        if (name.contains(QLatin1Char('"'))) {
            QVPrompter::warning(this, kCaption, commandWordRefusedText(name));
            command.clear();
            break;
        }
    }
    m_lastCommand = command;
    Command->setPlainText(command);
    WorkDir->setText(m_workDir);

    if (testerMode() && m_application)
        setExecParam(QStringLiteral("NameG1"),
                     m_application->getApplicationId() + QLatin1Char('-') + execParam(QStringLiteral("ItemNumber")));
}

// ---- slots ---------------------------------------------------------------------------------

void AppSTAPLProgramExecDlg::OnOK()
{
    save();
    applyPages();
    done(1);
}

void AppSTAPLProgramExecDlg::OnInstrument()
{
    if (quiet())
        return;
    updateInstrument();
    updateIOPinsPage();
    updateCommandLine();
}

void AppSTAPLProgramExecDlg::OnOperation()
{
    if (quiet())
        return;
    m_action = Operation->currentText();
    initProcedureLists();
    updateIOPinsPage();
    updateCommandLine();
}

void AppSTAPLProgramExecDlg::OnProperties()
{
    if (!m_instruments)
        return;
    QString name = Instrument->currentText();
    resolveInstrumentName(name);
    {
        const QSignalBlocker block(Instrument);
        Instrument->clear();
        Instrument->addItems(m_instruments->instruments(QString()));
        for (int i = 0; i < Instrument->count(); ++i) {
            if (Instrument->itemText(i).startsWith(name, Qt::CaseInsensitive)) {
                Instrument->setCurrentIndex(i);
                break;
            }
        }
    }
    updateInstrument();
    updateIOPinsPage();
    updateCommandLine();
}

void AppSTAPLProgramExecDlg::OnDetails()
{
    widgetsToSettings();
    auto details = std::make_unique<STAPLProgramDetailsDlg>(m_application, m_includedDevices, Operation->currentText(),
                                                            m_includedProcs, m_excludedProcs);
    if (details->exec() != 1)
        return;
    m_includedDevices = details->getIncludedDeviceKeys();
    m_action = details->getSelectedAction();
    m_includedProcs = details->getIncludedProcs();
    m_excludedProcs = details->getExcludedProcs();
    fillOperations();
}

void AppSTAPLProgramExecDlg::OnOptions()
{
    const bool on = Options->isChecked();
    if (on) {
        InstrumentOptions->show();
    } else if (!InstrumentOptions->isHidden()) {
        const int h = InstrumentOptions->height();
        InstrumentOptions->hide();
        setMinimumHeight(qMax(0, minimumHeight() - h));
        resize(width(), qMax(0, height() - h));
    }
    setShowProperty("ShowOptions", on);
}

void AppSTAPLProgramExecDlg::OnShowCommand()
{
    const bool on = ShowCommand->isChecked();
    QWidget* parts[] = {LblCommand, Command, LblWorkDir, WorkDir};
    if (on) {
        for (QWidget* w : parts)
            w->show();
    } else if (!Command->isHidden()) {
        int h = 0;
        for (QWidget* w : parts) {
            h += w->height();
            w->hide();
        }
        setMinimumHeight(qMax(0, minimumHeight() - h));
        resize(width(), qMax(0, height() - h));
    }
    setShowProperty("ShowCommand", on);
}

void AppSTAPLProgramExecDlg::OnShowOutput()
{
    setShowProperty("ShowOutput", ShowOutput->isChecked());
}

void AppSTAPLProgramExecDlg::OnFreqCombo()
{
    if (quiet() || m_clockFollowing)
        return;
    m_clockFollowing = true;
    TCKSlider->setValue(TCKCombo->currentIndex());
    m_clockFollowing = false;
    updateCommandLine();
}

void AppSTAPLProgramExecDlg::OnFreqSlider(int value)
{
    if (quiet() || m_clockFollowing)
        return;
    m_clockFollowing = true;
    TCKCombo->setCurrentIndex(value);
    m_clockFollowing = false;
}
