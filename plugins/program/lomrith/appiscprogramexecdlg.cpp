#include "appiscprogramexecdlg.h"

#include "iscprogramdetailsdlg.h"

#include <qvpldprogramplugin.h>

#include <istorn/qvpldprogram.h>
#include <qvframework/qvappiopinsdialog.h>
#include <qvframework/qvhelpers.h>
#include <qvframework/qviapplication.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>
#include <qvprompter/prompter.h>

#include <QDir>
#include <QRegularExpression>

#include <memory>

namespace {

const QString kPld = QString::fromLatin1(kInstrumentKindPldProgrammer);
const QString kCaption = QStringLiteral("PLD 1532 Program");

constexpr std::uint32_t kUsePrecompiled = 0x20000;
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

// The entry with exactly this text becomes current; without one the current entry takes the text.
void setComboText(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo->setCurrentIndex(index);
    else if (combo->currentIndex() >= 0)
        combo->setItemText(combo->currentIndex(), text);
}

QStringList entries(const QComboBox* combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list.append(combo->itemText(i));
    return list;
}

bool singleFolderName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QStringList partList(QViApplication* application)
{
    QStringList ids;
    if (const auto* record = dynamic_cast<const QVPldProgramBase*>(application))
        record->getPldElementIdList(ids);
    return ids;
}

} // namespace

AppISCProgramExecDlg::AppISCProgramExecDlg(QVPldProgramPlugIn* owner, QWidget* parent, const char* name, bool modal,
                                           int flags, QViInstrument* instruments, QViApplication* application,
                                           bool infrastructure, QVSettingsMap* settingsMap)
    : appiscprogramexecform(parent, name, modal, Qt::WindowFlags(flags)),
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

    // The legacy pages and the I/O pins page leave; the host's option pages come in, the I/O pins
    // page goes back last.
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

    m_showMap.insert(QStringLiteral("Status"), 0);
    m_showMap.insert(QStringLiteral("Status and Save Results"), 5);
    m_showMap.insert(QStringLiteral("Report"), 1);
    const bool diagnostics =
        application && (infrastructure ? application->enableInfraBsd() : application->enableBsd());
    if (diagnostics) {
        m_showMap.insert(QStringLiteral("Diagnostics"), 3);
        m_showMap.insert(QStringLiteral("Diagnostics on Fail"), 4);
    }
    Results->addItems(m_showMap.keys());
    if (diagnostics)
        Results->setCurrentIndex(Results->findText(QStringLiteral("Diagnostics")));
    if (m_owner)
        m_owner->choices().showTexts = m_showMap.keys();

    StartStatesCb->addItems({QStringLiteral("RTI"), QStringLiteral("TLR")});
    EndStatesCb->addItems({QStringLiteral("RTI"), QStringLiteral("TLR")});

    const QSignalBlocker blockShowOutput(ShowOutput);
    Options->setChecked(showProperty("ShowOptions"));
    ShowCommand->setChecked(showProperty("ShowCommand"));
    ShowOutput->setChecked(showProperty("ShowOutput"));
    Pod1247->setChecked(true);

    load();
    initPages();
    updateInstrument();
    initOperations();
    // After initOperations, which includes every part when none was included.
    updateIncludedPartNames();
    OnOptions();
    OnShowCommand();

    Command->setReadOnly(true);
    Properties->setEnabled(true);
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

    ready = true;
    updateIOPinsPage();
    buildCommandLine();

    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(QString::fromLatin1(kIscModuleName), QStringLiteral("Execution Dialog"), this);
}

AppISCProgramExecDlg::~AppISCProgramExecDlg()
{
    // The option pages go with InstrDlg; the service that made them goes now.
    if (instrumentEx) {
        QViInstrumentEx* ex = instrumentEx;
        instrumentEx = nullptr;
        ex->release();
    }
}

QString AppISCProgramExecDlg::applicationFolder(const QString& projectPath, const QString& testConfigId,
                                                const QString& applicationId)
{
    if (!singleFolderName(testConfigId) || !singleFolderName(applicationId) || projectPath.contains(QChar(0)))
        return QString();
    return projectPath + QLatin1Char('/') + testConfigId + QLatin1Char('/') + applicationId;
}

QString AppISCProgramExecDlg::executableKey() const
{
    return m_infrastructure ? QStringLiteral("ExecIce,ExecYostrel") : QStringLiteral("ExecIsp");
}

void AppISCProgramExecDlg::refresh()
{
    if (!ready || m_showing || inSettingsToWidgets)
        return;
    updateIOPinsPage();
    buildCommandLine();
}

void AppISCProgramExecDlg::rebuild()
{
    if (!ready || m_showing || inSettingsToWidgets)
        return;
    buildCommandLine();
}

void AppISCProgramExecDlg::setShowProperty(const char* key, bool on)
{
    if (m_instruments)
        m_instruments->setProperty(QString::fromLatin1(key), on ? QStringLiteral("yes") : QStringLiteral("no"));
}

bool AppISCProgramExecDlg::showProperty(const char* key) const
{
    return m_instruments && m_instruments->property(QString::fromLatin1(key)) == QLatin1String("yes");
}

void AppISCProgramExecDlg::updateIncludedPartNames()
{
    m_devices = ISCProgramDetailsDlg::includedPartNames(m_application, m_includedDevices);
}

// ---- settings ------------------------------------------------------------------------------

void AppISCProgramExecDlg::load()
{
    if (!m_application)
        return;
    const QString name = execParam(QStringLiteral("InstrumentName"));
    if (name.isEmpty() || !m_instruments || m_instruments->indexOf(name, kPld) <= 0)
        return;
    if (Instrument->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
        setComboText(Instrument, name);
    OtherParams->setText(execParam(m_infrastructure ? QStringLiteral("InfraOtherParams") : QStringLiteral("OtherParams")));
    settings.header[10] = execParam(QStringLiteral("VerboseLevel")).toInt();
    const QString flags = execParam(QStringLiteral("Flags"));
    if (!flags.isEmpty())
        settings.header[0] = static_cast<std::int32_t>(static_cast<std::uint32_t>(flags.toLongLong()));
    m_operation = execParam(testerMode() ? QStringLiteral("SeqOperation") : QStringLiteral("PldOperation"));

    // The counts come from the project: a damaged one must not run for billions of steps, so the
    // reading stops at the first missing entry.
    m_includedDevices.clear();
    const int parts = execParam(QStringLiteral("PartsIncluded")).toInt();
    for (int i = 0; i < parts; ++i) {
        const QString part = execParam(QStringLiteral("Part%1").arg(i));
        if (part.isEmpty())
            break;
        m_includedDevices.append(part);
    }
    m_action = execParam(QStringLiteral("Action"));
    auto readProcs = [this](const char* countKey, const char* prefix, ProcList& list) {
        list.clear();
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

    StopCRCErr->setChecked(execParam(QStringLiteral("StopCRCErr")) == QLatin1String("yes"));
    NoExec->setChecked(execParam(QStringLiteral("NoExec")) == QLatin1String("yes"));
    StopConcErr->setChecked(execParam(QStringLiteral("StopConcErr")) == QLatin1String("yes"));
    m_showText = execParam(QStringLiteral("Show"));
    m_infraOperation = execParam(QStringLiteral("InfraOperation"));
    settingsToWidgetsGuarded();
}

void AppISCProgramExecDlg::save()
{
    if (!m_application)
        return;
    setExecParam(QStringLiteral("InstrumentName"), Instrument->currentText());
    widgetsToSettings();
    const auto yesNo = [](bool on) { return on ? QStringLiteral("yes") : QStringLiteral("no"); };
    setExecParam(m_infrastructure ? QStringLiteral("InfraOtherParams") : QStringLiteral("OtherParams"),
                 OtherParams->text());
    setExecParam(QStringLiteral("VerboseLevel"), QString::number(settings.header[10]));
    setExecParam(QStringLiteral("Flags"), QString::number(static_cast<std::uint32_t>(settings.header[0])));
    setExecParam(QStringLiteral("Show"), m_showText);
    setExecParam(QStringLiteral("InfraOperation"), m_infraOperation);
    setExecParam(QStringLiteral("PldOperation"), m_operation);
    setExecParam(QStringLiteral("SeqOperation"), m_operation);
    setExecParam(QStringLiteral("PartsIncluded"), QString::number(m_includedDevices.size()));
    for (int i = 0; i < m_includedDevices.size(); ++i)
        setExecParam(QStringLiteral("Part%1").arg(i), m_includedDevices[i]);
    setExecParam(QStringLiteral("Action"), m_action);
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
    setExecParam(QStringLiteral("ZUVBaseName"), m_application->getFileBase(false));
}

void AppISCProgramExecDlg::settingsToWidgets()
{
    const bool showing = m_showing;
    m_showing = true;
    UsePrecompiled->setChecked(hasFlag(settings, kUsePrecompiled));
    NoLogo->setChecked(hasFlag(settings, kNoLogo));
    OverrideVerboseLevel->setChecked(hasFlag(settings, kOverrideVerbose));
    VerboseLevel->setText(QString::number(settings.header[10]));
    if (Results->findText(m_showText, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
        setComboText(Results, m_showText);
    if (InfraOperation->findText(m_infraOperation, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
        setComboText(InfraOperation, m_infraOperation);
    m_pIOPinsPage->showAllTapsState();
    m_showing = showing;
}

void AppISCProgramExecDlg::widgetsToSettings()
{
    setFlag(settings, kNoLogo, NoLogo->isChecked());
    setFlag(settings, kUsePrecompiled, UsePrecompiled->isChecked());
    setFlag(settings, kOverrideVerbose, OverrideVerboseLevel->isChecked());
    settings.header[10] = VerboseLevel->text().toInt();
    m_operation = Operation->currentText();
    m_action = Operation->currentText();
    collectPages();
    m_showText = Results->currentText();
    m_infraOperation = InfraOperation->currentText();
    m_pIOPinsPage->storeAllTapsState();
}

// ---- instrument, operations and pages --------------------------------------------------------

void AppISCProgramExecDlg::updateInstrument()
{
    m_instrumentNumber = m_instruments ? m_instruments->indexOf(Instrument->currentText(), kPld) : 0;
    instrumentIndex = m_instrumentNumber;
    m_executable = m_instruments ? m_instruments->executable(m_instrumentNumber, executableKey(), QString()) : QString();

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
        NoLogo->setChecked(noLogo);
        OverrideVerboseLevel->setChecked(verbose);
        if (level != levelBefore)
            VerboseLevel->setText(QString::number(level));
        OtherParams->setText(other);
    }

    m_maxTaps = instrumentMaxTaps(m_instruments, m_instrumentNumber);
    m_pIOPinsPage->setMaxTaps(m_maxTaps);
    reloadPages();
    updateIOPinsPage();
    m_pIOPinsPage->showTapValues();
}

void AppISCProgramExecDlg::initOperations()
{
    const QStringList parts = partList(m_application);
    QStringList used;
    if (m_includedDevices.isEmpty()) {
        m_includedDevices = parts;
        used = parts;
    } else {
        for (const QString& part : parts)
            if (m_includedDevices.contains(part))
                used.append(part);
    }
    QStringList actions;
    if (const auto* isc = dynamic_cast<const QVPldProgramIsc*>(m_application))
        isc->getPldElementActionIdList(used, actions);
    {
        const QSignalBlocker block(Operation);
        Operation->clear();
        Operation->addItems(actions);
        if (m_owner)
            m_owner->choices().operTexts = actions + QStringList{QStringLiteral("Test Infrastructure")};
        if (!m_action.isEmpty()) {
            if (actions.contains(m_action))
                setComboText(Operation, m_action);
            else if (actions.contains(QStringLiteral("program()")))
                setComboText(Operation, QStringLiteral("program()"));
        }
        if (!m_operation.isEmpty()) {
            for (const QString& entry : std::as_const(actions)) {
                if (entry.startsWith(m_operation, Qt::CaseInsensitive)) {
                    setComboText(Operation, m_operation);
                    break;
                }
            }
        }
    }
    m_action = Operation->currentText();
    OnOperation();
}

void AppISCProgramExecDlg::updateIOPinsPage()
{
    VerboseLevel->setEnabled(OverrideVerboseLevel->isChecked());
    const bool pio = m_instruments && m_instruments->hasFeature(m_instrumentNumber, 8);
    const bool noPio = m_instruments && m_instruments->hasFeature(m_instrumentNumber, 2048);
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

void AppISCProgramExecDlg::buildCommandLine()
{
    if (!m_commandLine.isEmpty() && Command->toPlainText() != m_commandLine &&
        QVPrompter::question(this, kCaption, tr("Manual commandline modifications will be lost, proceed?"),
                             QVPrompter::Yes | QVPrompter::No) != QVPrompter::Yes)
        return;
    if (ready)
        widgetsToSettings();
    const QString infraOperation = InfraOperation->currentText();
    const int number = m_instruments ? m_instruments->indexOf(Instrument->currentText(), kPld) : 0;
    const QString executable =
        m_instruments ? m_instruments->executable(number, executableKey(), m_infrastructure ? infraOperation : QString())
                      : QString();
    const QString program = m_instruments ? m_instruments->command(number, executable) : QString();

    QString file;
    if (m_infrastructure)
        file = infraOperation.isEmpty() ? fileNameForKind(m_programFile, 7) : infraOperation;
    else
        file = m_programFile;
    file = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
    const QString fileArgument = file.isEmpty() ? QString() : QStringLiteral(" \"") + file + QLatin1Char('"');
    QString ini;
    if (!m_infrastructure && !iniFileName.isEmpty())
        ini = QStringLiteral(" \"-i") + iniFileName + QLatin1Char('"');

    const QString folder = applicationFolder(m_projectPath, m_testConfigId, m_applicationId);
    WorkDir->setText(folder.isEmpty() ? QString() : QDir::toNativeSeparators(QDir::cleanPath(folder)));

    QString options = QStringLiteral(" -c");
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

    QString command = program + QStringLiteral(" -M2") + show + options + ini + fileArgument;
    // A name holding a double quote would end its quoted word early and add words of its own.
    for (const QString& name : {file, m_infrastructure ? QString() : iniFileName}) {
        if (name.contains(QLatin1Char('"'))) {
            QVPrompter::warning(this, kCaption, commandWordRefusedText(name));
            command.clear();
            break;
        }
    }
    m_commandLine = command;
    Command->setPlainText(command);
}

// ---- slots ---------------------------------------------------------------------------------

void AppISCProgramExecDlg::OnOK()
{
    save();
    applyPages();
    done(1);
}

void AppISCProgramExecDlg::OnInstrument()
{
    if (!ready || m_showing || inSettingsToWidgets)
        return;
    updateInstrument();
    updateIOPinsPage();
    buildCommandLine();
}

void AppISCProgramExecDlg::OnProperties()
{
    if (!m_instruments)
        return;
    QString name = Instrument->currentText();
    resolveInstrumentName(name);
    {
        const QSignalBlocker block(Instrument);
        Instrument->clear();
        Instrument->addItems(m_instruments->instruments(QString()));
        const QStringList list = entries(Instrument);
        for (int i = 0; i < list.size(); ++i) {
            if (list[i].startsWith(name, Qt::CaseInsensitive)) {
                Instrument->setCurrentIndex(i);
                break;
            }
        }
    }
    updateInstrument();
    updateIOPinsPage();
    buildCommandLine();
}

void AppISCProgramExecDlg::OnDetails()
{
    widgetsToSettings();
    auto details = std::make_unique<ISCProgramDetailsDlg>(m_application, m_includedDevices, m_action,
                                                          m_includedProcs, m_excludedProcs);
    if (details->exec() != 1)
        return;
    m_includedDevices = details->getIncludedDevices();
    m_action = details->getAction();
    m_includedProcs = details->getIncludedProcedures();
    m_excludedProcs = details->getExcludedProcedures();
    // The action chosen in the details dialog is the operation now: the operation kept from before
    // would otherwise select the old action again.
    m_operation = m_action;
    initOperations();
    updateIncludedPartNames();
}

void AppISCProgramExecDlg::OnOptions()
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

void AppISCProgramExecDlg::OnShowCommand()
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

void AppISCProgramExecDlg::OnShowOutput()
{
    setShowProperty("ShowOutput", ShowOutput->isChecked());
}

void AppISCProgramExecDlg::OnFreqCombo()
{
    if (!ready || m_clockFollowing)
        return;
    m_clockFollowing = true;
    TCKSlider->setValue(TCKCombo->currentIndex());
    m_clockFollowing = false;
    buildCommandLine();
}

void AppISCProgramExecDlg::OnFreqSlider(int value)
{
    if (!ready || m_clockFollowing)
        return;
    m_clockFollowing = true;
    TCKCombo->setCurrentIndex(value);
    m_clockFollowing = false;
}
