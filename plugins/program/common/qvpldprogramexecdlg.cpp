/*
 * Drives the execution dialogs of four program kinds over widgets that a form hands in. construct
 * fills the widgets, loads the stored settings and derives instrument, pages and operations from
 * them; only then does it set ready. Later changes run through the slots or refresh to
 * updateCommandLine, which reads the widgets back into settings and members and composes the
 * command anew. slotOK stores that state in the application's parameters and closes the dialog.
 * ready, m_showing, inSettingsToWidgets and m_clockFollowing keep changes made by the code itself
 * from starting this cycle again.
 */
#include "qvpldprogramexecdlg.h"

#include "qvplddetailsdialogs.h"
#include "qvpldprogramplugin.h"

#include <istorn/qvpldprogram.h>
#include <pldrunflags.h>
#include <qvframework/qvappiopinsdialog.h>
#include <qvframework/qvhelpers.h>
#include <qvframework/qviapplication.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>
#include <qvprompter/prompter.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QTextEdit>

#include <memory>

namespace {

const QString kPld = QString::fromLatin1(kInstrumentKindPldProgrammer);
// Stands for "no action" in the SVF operation list: initOperations adds it when the record gives
// no actions, and actionOf turns it into an empty action before the record is asked.
const QString kExecuteSvf = QStringLiteral("Execute SVF");

using namespace pldflags;

// The entry with exactly this text becomes current; without one the current entry takes the text.
void setComboText(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo->setCurrentIndex(index);
    else if (combo->currentIndex() >= 0)
        combo->setItemText(combo->currentIndex(), text);
}

// The entry with exactly this text becomes current; nothing when there is none.
void selectExactly(QComboBox* combo, const QString& text)
{
    // The entry is looked up first because setComboText would otherwise rename the current one.
    // The null check serves forms without Results or OperMode.
    if (combo && combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
        setComboText(combo, text);
}

// Guards the path join in applicationFolder: "", "..", "a/b" and "a\b" are refused, as is a name
// with an embedded null character. The backslash counts as a separator on every platform.
bool singleFolderName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QString yesNo(bool on)
{
    return on ? QStringLiteral("yes") : QStringLiteral("no");
}

// The part after the last "/" (a name with backslashes only stays whole).
QString lastComponent(const QString& name)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole name. For "a/b.svf" the
    // index is 1 and mid(2) gives "b.svf"; a name ending in a slash gives an empty text.
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

// The leading blank belongs to the result, so an empty name adds nothing to the command instead of
// an empty quoted word. Nothing is escaped here; updateCommandLine drops the whole command when a
// name is refused.
QString quotedArgument(const QString& name)
{
    return name.isEmpty() ? QString() : QStringLiteral(" \"") + name + QLatin1Char('"');
}

} // namespace

// m_record is null when there is no application or it is not a PLD program record. No widget is
// touched yet: w is filled by construct, which has to run before the slots and the settings
// methods.
QVPldProgramExecDlg::QVPldProgramExecDlg(Kind kind, QVPldProgramPlugIn* owner, QViInstrument* instruments,
                                         QViApplication* application, bool infrastructure, QVSettingsMap* settingsMap)
    : QVAppDlgIds(application, settingsMap),
      m_owner(owner),
      m_instruments(instruments),
      m_application(application),
      m_record(dynamic_cast<QVPldProgramBase*>(application)),
      m_kind(kind),
      m_infrastructure(infrastructure)
{
}

QVPldProgramExecDlg::~QVPldProgramExecDlg()
{
    // The option pages go with InstrDlg; the service that made them goes now.
    if (instrumentEx) {
        // The member is cleared before the release, so anything the release leads back into finds
        // no service instead of one that is going away.
        QViInstrumentEx* ex = instrumentEx;
        instrumentEx = nullptr;
        ex->release();
    }
}

QString QVPldProgramExecDlg::caption() const
{
    // There is no default label, which lets the compiler point out a Kind that is added later and
    // not handled here. SVF leaves the switch for the return at the end.
    switch (m_kind) {
    case Kind::Isc:
        return QStringLiteral("PLD 1532 Program");
    case Kind::Jedec:
        return QStringLiteral("PLD JEDEC Program");
    case Kind::Stapl:
        return QStringLiteral("STAPL Program");
    case Kind::Svf:
        break;
    }
    return QStringLiteral("PLD SVF Program");
}

// The order of the steps matters. The pages come in before load, load selects the instrument that
// updateInstrument reads, and it restores the devices, action and operation that initOperations
// needs to fill and select the list.
void QVPldProgramExecDlg::construct(const QVPldExecWidgets& widgets)
{
    w = widgets;
    // The form's own class name is the translation context, so this shared code finds the texts of
    // whichever form it serves.
    const char* context = w.dialog->metaObject()->className();
    w.InfraOperation->addItems({QStringLiteral("infra"), QStringLiteral("capture"), QStringLiteral("ident"),
                                QStringLiteral("trst"), QStringLiteral("bsreg")});

    // When the service cannot be created, instrumentEx is left as it was and the dialog goes on
    // without it. A service obtained here is released in the destructor.
    void* ex = nullptr;
    if (qvCreateInterface(QString::fromLatin1(QViInstrumentEx::iid()), &ex) == QVInterface::QViResultOk)
        instrumentEx = static_cast<QViInstrumentEx*>(ex);

    // The legacy pages and the I/O pins page leave; the host's option pages come in, the I/O pins
    // page goes back last.
    for (QWidget* page : std::as_const(w.legacyPages)) {
        // removeTab takes a page out of the tab widget without deleting it, which is what lets
        // TabPage_3 be added again after the host's pages. A page that is not in the widget gives
        // -1 and is passed over.
        const int index = w.InstrumentOptions->indexOf(page);
        if (index >= 0)
            w.InstrumentOptions->removeTab(index);
    }
    createPages(w.dialog, w.InstrumentOptions, 0);
    w.InstrumentOptions->addTab(w.TabPage_3, QCoreApplication::translate(context, "I/O Pins"));

    // The page gets the address of settings, so both work on the same object. Its loadSettings
    // comes last, after the application, instruments and buttons have been handed over.
    QVAppIOPinsDialog* io = w.m_pIOPinsPage;
    io->setExecDialog(this);
    io->setTapSettings(&settings);
    io->setInstrumentInterface(m_instruments);
    io->setDialogButtons(w.btnOK, w.btnCancel);
    io->setApplication(m_application);
    io->setInstrumentKind(kPld);
    io->loadSettings();

    // The numbers are the case labels of the switch in updateCommandLine: a new entry needs a case
    // there, else it adds no option to the command.
    m_showMap.insert(QStringLiteral("Status"), 0);
    m_showMap.insert(QStringLiteral("Status and Save Results"), 5);
    m_showMap.insert(QStringLiteral("Report"), 1);
    const bool diagnostics =
        m_application && (m_infrastructure ? m_application->enableInfraBsd() : m_application->enableBsd());
    if (diagnostics) {
        m_showMap.insert(QStringLiteral("Diagnostics"), 3);
        m_showMap.insert(QStringLiteral("Diagnostics on Fail"), 4);
    }
    // A form without result views (the STAPL player's) always shows the status.
    if (w.Results) {
        w.Results->addItems(m_showMap.keys());
        // Only a starting choice: load runs later and replaces it when the stored text is one of
        // the entries.
        if (diagnostics)
            w.Results->setCurrentIndex(w.Results->findText(QStringLiteral("Diagnostics")));
    }
    if (m_owner)
        m_owner->choices().showTexts = w.Results ? m_showMap.keys() : QStringList{QStringLiteral("Status")};

    w.StartStatesCb->addItems({QStringLiteral("RTI"), QStringLiteral("TLR")});
    w.EndStatesCb->addItems({QStringLiteral("RTI"), QStringLiteral("TLR")});

    {
        // Blocking keeps slots bound to ShowOutput from running while its stored state is put in.
        // The states of Options and ShowCommand take effect through the explicit calls of
        // slotOptions and slotShowCommand further down.
        const QSignalBlocker blockShowOutput(w.ShowOutput);
        w.Options->setChecked(showProperty(m_instruments, "ShowOptions"));
        w.ShowCommand->setChecked(showProperty(m_instruments, "ShowCommand"));
        w.ShowOutput->setChecked(showProperty(m_instruments, "ShowOutput"));
    }

    if (m_kind == Kind::Jedec && m_record && w.OperMode) {
        QVPldProgramOptionList options;
        m_record->getProgramOptions(options);
        // The combo shows the name, while the command needs the value, so updateCommandLine looks
        // the value up by name. An option without a name could not be found again and is left out.
        for (const QVPldProgramOption& option : std::as_const(options)) {
            if (option.name.isEmpty())
                continue;
            m_programOptions.insert(option.name, option.value);
            w.OperMode->addItem(option.name);
        }
    }
    // The starting choice; load moves it to SecurityUser when the stored setting is "yes".
    if (w.SecurityInput)
        w.SecurityInput->setChecked(true);
    w.Pod1247->setChecked(true);

    load();
    initPages();
    updateInstrument();
    initOperations();
    slotOptions();
    slotShowCommand();

    w.Command->setReadOnly(true);
    // For ISC the precompiled switch can only be used in infrastructure mode. updateCommandLine
    // asks for enabled as well as checked, so a stored check mark has no effect while the box is
    // disabled.
    if (m_kind == Kind::Isc) {
        w.Properties->setEnabled(true);
        if (w.UsePrecompiled)
            w.UsePrecompiled->setEnabled(m_infrastructure);
    }
    // A form may lack some of these widgets, hence the null check. The casts give the initialiser
    // list one element type.
    for (QWidget* x : {static_cast<QWidget*>(w.Operation), static_cast<QWidget*>(w.Details),
                       static_cast<QWidget*>(w.StopCRCErr), static_cast<QWidget*>(w.NoExec),
                       static_cast<QWidget*>(w.StopConcErr), static_cast<QWidget*>(w.SecurityInput),
                       static_cast<QWidget*>(w.SecurityUser), static_cast<QWidget*>(w.SecurityUserValue)})
        if (x)
            x->setEnabled(!m_infrastructure);
    if (m_infrastructure) {
        w.Operation->hide();
        w.OperationTitle->hide();
    } else {
        w.InfraOperation->hide();
        w.InfraOperationLabel->hide();
    }
    if (m_kind == Kind::Stapl)
        (m_infrastructure ? static_cast<QWidget*>(w.InfraOperation) : static_cast<QWidget*>(w.Operation))->setEnabled(true);

    // Until here updateCommandLine must not read the widgets back. The call inside load comes
    // while the operation list is still empty, and widgetsToSettings would replace the operation
    // and action just loaded with empty texts.
    ready = true;
    updateIOPinsPage();
    updateCommandLine();

    if (QVService<QViWhatsThis> help; help) {
        // For JEDEC, STAPL and SVF these repeat the module names in the text tables of the details
        // dialogs, so both places must be changed together.
        const char* module = m_kind == Kind::Isc     ? "Application PLD ISC Program Plugin"
                             : m_kind == Kind::Jedec ? "Application PLD RXM Program Plugin"
                             : m_kind == Kind::Stapl ? "Application STAPL Program Plugin"
                                                     : "Application SVF Program Plugin";
        help->registerHelp(QString::fromLatin1(module), QStringLiteral("Execution Dialog"), w.dialog);
    }
}

// "/proj" and "app1" give "/proj/app1", while an id such as "../x" gives an empty path. An empty
// result leaves the working directory blank and, for the kinds other than ISC, leads to an empty
// command.
QString QVPldProgramExecDlg::applicationFolder(const QString& projectPath, const QString& applicationId)
{
    if (!singleFolderName(applicationId) || projectPath.contains(QChar(0)))
        return QString();
    return projectPath + QLatin1Char('/') + applicationId;
}

// updateInstrument uses this key as it stands. updateCommandLine replaces it for SVF outside
// infrastructure mode, so a changed key has to be followed in both places.
QString QVPldProgramExecDlg::executableKey() const
{
    if (m_kind == Kind::Stapl)
        return m_infrastructure ? QStringLiteral("ExecIce,ExecIce") : QStringLiteral("ExecStapl");
    if (m_infrastructure)
        return QStringLiteral("ExecIce,ExecYostrel");
    return m_kind == Kind::Isc ? QStringLiteral("ExecIsp") : QStringLiteral("ExecYostrel");
}

QString QVPldProgramExecDlg::commandText()
{
    // Before construct has filled w there is no widget, and the answer is an empty text.
    return w.Command ? w.Command->toPlainText() : QString();
}

QString QVPldProgramExecDlg::workingDir()
{
    return w.WorkDir ? w.WorkDir->text() : QString();
}

void QVPldProgramExecDlg::refresh()
{
    // While settings are being shown, part of the widgets still hold old values. A rebuild at that
    // moment would read those back through widgetsToSettings and overwrite settings not shown yet.
    if (!ready || m_showing || inSettingsToWidgets)
        return;
    updateIOPinsPage();
    updateCommandLine();
}

// Has the guards of refresh but leaves the I/O pins page and the enabled states as they are.
void QVPldProgramExecDlg::rebuild()
{
    if (!ready || m_showing || inSettingsToWidgets)
        return;
    updateCommandLine();
}

QString QVPldProgramExecDlg::actionOf(const QString& text) const
{
    return m_kind == Kind::Svf && text == kExecuteSvf ? QString() : text;
}

// ---- settings ----------------------------------------------------------------------------------

bool QVPldProgramExecDlg::newApplication() const
{
    // Decided from what a dialog saves, not from the instrument defaults the run has just loaded.
    return m_application && isNewApplicationSettings(m_application->execParamValue(QStringLiteral("InstrumentName")),
                                                     m_application->execParamValue(QStringLiteral("Flags")));
}

// Each early return keeps the state construct has set up. The included devices are then not
// restored, and if that list is empty initOperations takes all parts of the record.
void QVPldProgramExecDlg::load()
{
    if (!m_application)
        return;
    const QString name = execParam(QStringLiteral("InstrumentName"));
    // An instrument the host does not know: the stored settings are not this instrument's.
    if (name.isEmpty() || !m_instruments || m_instruments->indexOf(name, kPld) <= 0)
        return;
    selectExactly(w.Instrument, name);
    w.OtherParams->setText(
        execParam(m_infrastructure ? QStringLiteral("InfraOtherParams") : QStringLiteral("OtherParams")));
    settings.header[10] = execParam(QStringLiteral("VerboseLevel")).toInt();
    // save writes the flags as an unsigned number. With the top bit set that is at least
    // 2147483648, too large for toInt, which would give 0. toLongLong reads it, and the two casts
    // restore the same 32 bits: 2147483648 becomes -2147483648 in the header. An empty text keeps
    // the flags already there.
    const QString flags = execParam(QStringLiteral("Flags"));
    if (!flags.isEmpty())
        settings.header[0] = static_cast<std::int32_t>(static_cast<std::uint32_t>(flags.toLongLong()));
    // The JEDEC dialog keeps the sequence's operation in every mode.
    if (m_kind == Kind::Jedec || testerMode())
        m_operation = execParam(QStringLiteral("SeqOperation"));
    else
        m_operation = execParam(QStringLiteral("PldOperation"));
    if (m_kind == Kind::Jedec || m_kind == Kind::Svf)
        m_operationMode = execParam(QStringLiteral("PldOperationMode"));

    // The counts come from the project: a damaged one must not run for billions of steps, so the
    // reading stops at the first missing entry.
    m_includedDevices.clear();
    // A count of 3 with only Part0 and Part1 stored gives two devices. A count that is not a
    // number reads as 0.
    const uint parts = execParam(QStringLiteral("PartsIncluded")).toUInt();
    for (uint i = 0; i < parts; ++i) {
        const QString part = execParam(QStringLiteral("Part%1").arg(i));
        if (part.isEmpty())
            break;
        m_includedDevices.append(part);
    }
    m_action = execParam(QStringLiteral("Action"));
    const bool symbols = m_kind != Kind::Isc;
    // STAPL keeps the option's kind in the symbol field and stores it under its own key; ISC
    // neither reads nor writes that field.
    const QString symbolKey = m_kind == Kind::Stapl ? QStringLiteral("Type") : QStringLiteral("Symbol");
    // The keys are put together from the prefix: "ProcIn%1" with index 0 gives ProcIn0Action,
    // ProcIn0Proc and ProcIn0Symbol. writeProcs in save builds them the same way, so a change to
    // one needs the same change in the other, or stored lists are no longer found.
    auto readProcs = [this, symbols, symbolKey](const char* countKey, const char* prefix, QVProcList<QVSymbolProc>& list) {
        list.clear();
        const uint count = execParam(QString::fromLatin1(countKey)).toUInt();
        for (uint i = 0; i < count; ++i) {
            const QString key = QString::fromLatin1(prefix).arg(i);
            const QString proc = execParam(key + QStringLiteral("Proc"));
            if (proc.isEmpty())
                break;
            list.append(QVSymbolProc(execParam(key + QStringLiteral("Action")), proc,
                                     symbols ? execParam(key + symbolKey) : QString()));
        }
    };
    readProcs("ProcsIncluded", "ProcIn%1", m_includedProcs);
    readProcs("ProcsExcluded", "ProcEx%1", m_excludedProcs);
    m_showText = execParam(QStringLiteral("Show"));
    m_infraOperation = execParam(QStringLiteral("InfraOperation"));
    loadPluginSettings();
    settingsToWidgetsGuarded();
    // Any stored text but "yes", a missing one included, selects SecurityInput. The page and the
    // command are brought up to date here because settingsToWidgets does not touch these widgets.
    if (w.SecurityUser) {
        if (execParam(QStringLiteral("SecurityUser")) == QLatin1String("yes"))
            w.SecurityUser->setChecked(true);
        else
            w.SecurityInput->setChecked(true);
        w.SecurityUserValue->setText(execParam(QStringLiteral("SecurityUserValue")));
        updateIOPinsPage();
        updateCommandLine();
    }
}

void QVPldProgramExecDlg::save()
{
    if (!m_application)
        return;
    setExecParam(QStringLiteral("InstrumentName"), w.Instrument->currentText());
    // Has to come before the writes below, which mostly take their values from settings and
    // members, not from the widgets.
    widgetsToSettings();
    setExecParam(m_infrastructure ? QStringLiteral("InfraOtherParams") : QStringLiteral("OtherParams"),
                 w.OtherParams->text());
    setExecParam(QStringLiteral("VerboseLevel"), QString::number(settings.header[10]));
    // The cast to unsigned keeps a set top bit from being written as a minus sign; load reverses
    // it.
    setExecParam(QStringLiteral("Flags"), QString::number(static_cast<std::uint32_t>(settings.header[0])));
    const bool isc = m_kind == Kind::Isc;
    // ISC writes these two keys here, JEDEC and SVF near the end. STAPL writes only the
    // infrastructure operation, further down, and no Show key.
    if (isc) {
        setExecParam(QStringLiteral("Show"), m_showText);
        setExecParam(QStringLiteral("InfraOperation"), m_infraOperation);
    }
    // Both keys get the same operation, so load finds it whichever of the two it reads in its
    // mode.
    setExecParam(QStringLiteral("PldOperation"), m_operation);
    setExecParam(QStringLiteral("SeqOperation"), m_operation);
    const bool stapl = m_kind == Kind::Stapl;
    if (!isc && !stapl)
        setExecParam(QStringLiteral("PldOperationMode"), m_operationMode);
    // load goes by the count and does not look at entries beyond it, so keys left over from a
    // longer list do no harm.
    setExecParam(QStringLiteral("PartsIncluded"), QString::number(m_includedDevices.size()));
    for (int i = 0; i < m_includedDevices.size(); ++i)
        setExecParam(QStringLiteral("Part%1").arg(i), m_includedDevices[i]);
    setExecParam(QStringLiteral("Action"), m_action);
    const QString symbolKey = stapl ? QStringLiteral("Type") : QStringLiteral("Symbol");
    auto writeProcs = [this, isc, symbolKey](const char* countKey, const char* prefix,
                                             const QVProcList<QVSymbolProc>& list) {
        setExecParam(QString::fromLatin1(countKey), QString::number(list.size()));
        for (int i = 0; i < list.size(); ++i) {
            const QString key = QString::fromLatin1(prefix).arg(i);
            setExecParam(key + QStringLiteral("Action"), list[i].getAction());
            setExecParam(key + QStringLiteral("Proc"), list[i].getProc());
            if (!isc)
                setExecParam(key + symbolKey, list[i].getSymbol());
        }
    };
    writeProcs("ProcsIncluded", "ProcIn%1", m_includedProcs);
    writeProcs("ProcsExcluded", "ProcEx%1", m_excludedProcs);
    if (isc) {
        savePluginSettings();
        return;
    }
    // The STAPL dialog writes its own keys after the infrastructure operation.
    if (stapl) {
        setExecParam(QStringLiteral("InfraOperation"), m_infraOperation);
        savePluginSettings();
        return;
    }
    setExecParam(QStringLiteral("SecurityUser"), yesNo(w.SecurityUser && w.SecurityUser->isChecked()));
    setExecParam(QStringLiteral("SecurityUserValue"), w.SecurityUserValue ? w.SecurityUserValue->text() : QString());
    setExecParam(QStringLiteral("Show"), m_showText);
    setExecParam(QStringLiteral("InfraOperation"), m_infraOperation);
    setExecParam(QStringLiteral("FamilyName"), m_record ? m_record->getFamilyName() : QString());
    // The id counts from 1, with 0 for no mode: the first entry gives 1, and an empty combo with
    // index -1 gives 0 as well. isHidden is asked and not isVisible, because isVisible is also
    // false while the dialog itself is not on screen.
    const bool modesHidden = !w.OperMode || w.OperMode->isHidden();
    setExecParam(QStringLiteral("PldOperationModeId"),
                 QString::number(modesHidden ? 0 : w.OperMode->currentIndex() + 1));
    setExecParam(QStringLiteral("YOSTRELBaseName"), m_application->getFileBase(false));
    savePluginSettings();
}

void QVPldProgramExecDlg::settingsToWidgets()
{
    // The former value is put back at the end instead of false, so a call made while the guard is
    // already up does not lift it too early.
    const bool showing = m_showing;
    m_showing = true;
    if (w.UsePrecompiled)
        w.UsePrecompiled->setChecked(hasFlag(settings, kUsePrecompiled));
    w.NoLogo->setChecked(hasFlag(settings, kNoLogo));
    w.OverrideVerboseLevel->setChecked(hasFlag(settings, kOverrideVerbose));
    w.VerboseLevel->setText(QString::number(settings.header[10]));
    selectExactly(w.Results, m_showText);
    // During construct the operation list is still empty and this selects nothing; initOperations
    // makes the choice once the list is filled. ISC leaves the operation entirely to
    // initOperations.
    if (m_kind != Kind::Isc) {
        selectExactly(w.Operation, m_operation);
        selectExactly(w.OperMode, m_operationMode);
    }
    selectExactly(w.InfraOperation, m_infraOperation);
    w.m_pIOPinsPage->showAllTapsState();
    m_showing = showing;
}

void QVPldProgramExecDlg::widgetsToSettings()
{
    setFlag(settings, kNoLogo, w.NoLogo->isChecked());
    if (w.UsePrecompiled)
        setFlag(settings, kUsePrecompiled, w.UsePrecompiled->isChecked());
    setFlag(settings, kOverrideVerbose, w.OverrideVerboseLevel->isChecked());
    settings.header[10] = w.VerboseLevel->text().toInt();
    collectPages();
    // The operation and the action both take the text of the one combo, so they are equal after
    // this call. Code that needs an earlier value of either has to use it before.
    m_operation = w.Operation->currentText();
    m_action = w.Operation->currentText();
    if (w.OperMode)
        m_operationMode = w.OperMode->currentText();
    m_showText = w.Results ? w.Results->currentText() : QStringLiteral("Status");
    m_infraOperation = w.InfraOperation->currentText();
    w.m_pIOPinsPage->storeAllTapsState();
}

// ---- instrument, operations and pages --------------------------------------------------------

void QVPldProgramExecDlg::updateInstrument()
{
    // What depends on the instrument is derived here: its number, executable, default options, TAP
    // limit and pages. It has to run after each change of the selected instrument, because
    // updateIOPinsPage relies on the number stored here. The command is not rebuilt; callers do
    // that afterwards.
    m_instrumentNumber = m_instruments ? m_instruments->indexOf(w.Instrument->currentText(), kPld) : 0;
    instrumentIndex = m_instrumentNumber;
    m_executable =
        m_instruments ? m_instruments->executable(m_instrumentNumber, executableKey(), QString()) : QString();

    // Defaults are merged only into an application without saved settings, so what a user has
    // stored is not changed by opening the dialog.
    if (m_instruments && newApplication()) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        // Splitting at runs of blanks and skipping empty parts turns " -h  -v2 " into the two
        // words "-h" and "-v2".
        const QStringList defaults =
            m_instruments->defaultOptions(m_instrumentNumber, m_executable).split(blanks, Qt::SkipEmptyParts);
        QString other = w.OtherParams->text();
        bool noLogo = w.NoLogo->isChecked();
        bool verbose = w.OverrideVerboseLevel->isChecked();
        int level = w.VerboseLevel->text().toInt();
        const int levelBefore = level;
        // A default "-v" with digits gives its level too, else the command would say " -v0".
        mergeDefaultOptions(defaults, other, noLogo, verbose, &level);
        w.NoLogo->setChecked(noLogo);
        w.OverrideVerboseLevel->setChecked(verbose);
        // Written only on a change, so a text that merely reads as 0, such as an empty one, is not
        // replaced by "0".
        if (level != levelBefore)
            w.VerboseLevel->setText(QString::number(level));
        w.OtherParams->setText(other);
    }

    m_maxTaps = instrumentMaxTaps(m_instruments, m_instrumentNumber);
    w.m_pIOPinsPage->setMaxTaps(m_maxTaps);
    reloadPages();
    updateIOPinsPage();
    w.m_pIOPinsPage->showTapValues();
}

// Fills the operation list with the record's actions for the included devices and selects the
// starting entry. It serves construct as well as slotDetails, after the devices have changed
// there.
void QVPldProgramExecDlg::initOperations()
{
    QStringList parts;
    if (m_record)
        m_record->getPldElementIdList(parts);
    QStringList used;
    // No included devices counts as all of them. Otherwise the record's order decides, and stored
    // devices it no longer has are ignored: parts A, B, C with C and X included give only C.
    if (m_includedDevices.isEmpty()) {
        m_includedDevices = parts;
        used = parts;
    } else {
        for (const QString& part : std::as_const(parts))
            if (m_includedDevices.contains(part))
                used.append(part);
    }
    QStringList actions;
    if (m_record)
        m_record->getPldElementActionIdList(used, actions);
    if (m_kind == Kind::Svf && actions.isEmpty())
        actions.append(kExecuteSvf);
    {
        // clear and addItems change the current entry on the way, and a slot bound to the combo
        // would take a passing entry for the chosen action. slotOperation is called once, after
        // the block.
        const QSignalBlocker block(w.Operation);
        w.Operation->clear();
        w.Operation->addItems(actions);
        if (m_owner)
            m_owner->choices().operTexts = actions + QStringList{QStringLiteral("Test Infrastructure")};
        const QString fallback = m_kind == Kind::Isc ? QStringLiteral("program()") : QStringLiteral("program");
        if (m_kind == Kind::Stapl) {
            // The STAPL order: the stored action, else the first action that the stored operation
            // begins (ignoring case), else "program".
            int chosen = m_action.isEmpty() ? -1 : static_cast<int>(actions.indexOf(m_action));
            for (int i = 0; i < actions.size() && chosen < 0 && !m_operation.isEmpty(); ++i)
                if (actions[i].startsWith(m_operation, Qt::CaseInsensitive))
                    chosen = i;
            if (chosen < 0)
                chosen = static_cast<int>(actions.indexOf(fallback));
            if (chosen >= 0)
                w.Operation->setCurrentIndex(chosen);
        } else if (!m_action.isEmpty()) {
            // contains is asked first so that setComboText finds an exact entry and does not
            // rename one. Without a stored action neither text is tried here, and the first entry
            // stays current.
            if (actions.contains(m_action))
                setComboText(w.Operation, m_action);
            else if (actions.contains(fallback))
                setComboText(w.Operation, fallback);
        }
        if (m_kind != Kind::Stapl && !m_operation.isEmpty()) {
            for (const QString& entry : std::as_const(actions)) {
                if (entry.startsWith(m_operation, Qt::CaseInsensitive)) {
                    setComboText(w.Operation, m_operation);
                    break;
                }
            }
        }
    }
    // The signals were blocked, so slotOperation has to be called by hand: it takes the selected
    // text as the action, completes the procedure lists and, once ready is set, rebuilds the
    // command.
    operationsFilled();
    slotOperation();
}

void QVPldProgramExecDlg::initProcedureLists()
{
    if (m_kind == Kind::Isc || !m_record)
        return;
    if (m_kind == Kind::Stapl) {
        // STAPL options: bit 3 files an option included, bit 4 excluded; its kind is 0 with bit 0
        // (optional), 1 with bit 1 (recommended), else the one of the option before it.
        int kind = -1;
        // Goes through all entries and not just the current one, so the choices for another action
        // are already filed when the user switches to it.
        for (int i = 0; i < w.Operation->count(); ++i) {
            const QString action = w.Operation->itemText(i);
            if (action.isEmpty())
                continue;
            QVPldProgramOptionList options;
            m_record->getActionProcedureList(action, options);
            // Types 9, 8 and 18 in this order: 9 has bits 0 and 3, so the kind is 0 and the option
            // is included; 8 has only bit 3, keeps kind 0 and is included; 18 has bits 1 and 4, so
            // the kind is 1 and the option is excluded. Options before the first one with bit 0 or
            // 1 get kind -1.
            for (const QVPldProgramOption& o : std::as_const(options)) {
                if (o.type & 1)
                    kind = 0;
                else if (o.type & 2)
                    kind = 1;
                // An option already in a list stays where it is, so stored choices win over the
                // record's defaults. The check comes after the kind is set, because a skipped
                // option still passes its kind on to the next one.
                if (m_excludedProcs.contains(action, o.name) || m_includedProcs.contains(action, o.name))
                    continue;
                // With both bits set the option is included; with neither it goes into no list.
                if (o.type & 8)
                    m_includedProcs.append(QVSymbolProc(action, o.name, QString::number(kind)));
                else if (o.type & 16)
                    m_excludedProcs.append(QVSymbolProc(action, o.name, QString::number(kind)));
            }
        }
        return;
    }
    // actionOf is applied first, so the SVF placeholder reaches the record as an empty action and
    // not as a name it does not know.
    QStringList actions;
    for (int i = 0; i < w.Operation->count(); ++i)
        actions.append(actionOf(w.Operation->itemText(i)));
    QVProcedureLists<QVSymbolProc> lists;
    lists.included = m_includedProcs;
    lists.excluded = m_excludedProcs;
    lists.initProcedureLists(actions, [this](const QString& action, QVPldProgramOptionList& procedures) {
        m_record->getActionProcedureList(action, procedures);
    });
    m_includedProcs = lists.included;
    m_excludedProcs = lists.excluded;
}

// Relies on m_instrumentNumber, so updateInstrument has to run first after a change of instrument.
// The page is given its folder, instrument and options before updateControls is called.
void QVPldProgramExecDlg::updateIOPinsPage()
{
    w.VerboseLevel->setEnabled(w.OverrideVerboseLevel->isChecked());
    const bool pio = m_instruments && m_instruments->hasFeature(m_instrumentNumber, 8);
    const bool noPio = m_instruments && m_instruments->hasFeature(m_instrumentNumber, 2048);
    if (m_kind == Kind::Stapl)
        pageFlags.insert(1, true);
    if (m_kind != Kind::Jedec)
        pageFlags.insert(4, true);
    pageFlags.insert(6, true);
    pageFlags.insert(7, m_infrastructure);
    updatePages();
    if (w.OperMode) {
        // An empty mode list hides the combo with its title, and save then stores 0 as the mode
        // id.
        const bool modes = w.OperMode->count() > 0;
        w.OperMode->setVisible(modes);
        w.OperModeTitle->setVisible(modes);
    }
    w.InstrumentOptions->setTabEnabled(w.InstrumentOptions->indexOf(w.TabPage_3),
                                       ioPinsTabEnabled(testerMode(), headerFlag28(), pio, noPio));
    QVAppIOPinsDialog* io = w.m_pIOPinsPage;
    io->setWorkingDir(w.WorkDir->text());
    io->setInstrumentName(w.Instrument->currentText());
    // Starts from an empty text, so the page sees only the options of the option pages;
    // updateCommandLine appends the same ones to the full command.
    QString pageOptions;
    appendPageOptions(pageOptions);
    io->setOtherParams(pageOptions);
    io->updateControls();
}

// ---- command line --------------------------------------------------------------------------

void QVPldProgramExecDlg::updateCommandLine()
{
    // A shown text that differs from the last one built here counts as a manual change. Any answer
    // but Yes returns before widgetsToSettings, so the text and the settings stay as they are. An
    // empty last command skips the question, as at the first build or after a refused command.
    if (!m_lastCommand.isEmpty() && w.Command->toPlainText() != m_lastCommand &&
        QVPrompter::question(w.dialog, caption(),
                             QCoreApplication::translate(w.dialog->metaObject()->className(),
                                                         "Manual commandline modifications will be lost, proceed?"),
                             QVPrompter::Yes | QVPrompter::No) != QVPrompter::Yes)
        return;
    if (ready)
        widgetsToSettings();
    const bool isc = m_kind == Kind::Isc;
    const QString infraOperation = w.InfraOperation->currentText();
    const int number = m_instruments ? m_instruments->indexOf(w.Instrument->currentText(), kPld) : 0;
    QString key = executableKey();
    if (!m_infrastructure && m_kind == Kind::Svf)
        key = QStringLiteral("ExecBecYostrel");
    const QString executable =
        m_instruments ? m_instruments->executable(number, key, m_infrastructure ? infraOperation : QString()) : QString();
    // A prefix with a blank is one word of the command.
    QString program = m_instruments ? m_instruments->command(number, executable) : QString();
    if (program.contains(QLatin1Char(' ')) && !program.startsWith(QLatin1Char('"')))
        program = QLatin1Char('"') + program + QLatin1Char('"');

    QString file;
    // In infrastructure mode the operation's name takes the place of the file, so "ident" ends up
    // as the last quoted word. A file name is derived only when no operation is selected.
    if (m_infrastructure)
        file = infraOperation.isEmpty() ? fileNameForKind(m_programFile, 7) : infraOperation;
    else
        file = m_programFile;
    // The command runs in the application folder, so the names go in without their folders.
    file = lastComponent(file);
    const QString gen = lastComponent(m_genFile);

    // A refused application id gives an empty folder. It is kept empty here, which the check near
    // the end relies on.
    const QString folder = applicationFolder(m_projectPath, m_applicationId);
    const QString workDir = folder.isEmpty() ? QString() : QDir::toNativeSeparators(QDir::cleanPath(folder));

    QString options = QStringLiteral(" -c");
    if (w.UsePrecompiled && w.UsePrecompiled->isEnabled() && w.UsePrecompiled->isChecked())
        options += QStringLiteral(" -nf");
    if (w.OverrideVerboseLevel->isChecked())
        options += QStringLiteral(" -v") + w.VerboseLevel->text();
    if (w.NoLogo->isChecked())
        options += QStringLiteral(" -h");
    if (!w.OtherParams->text().isEmpty())
        options += QLatin1Char(' ') + w.OtherParams->text();
    appendPageOptions(options);
    options += pluginOptions();

    QString show;
    // For a text that is not in the map, ISC gets -1 and thus no show option, while the other
    // kinds get 0 and " -ss". ISC also gets none for the report, and for saved results only in
    // infrastructure mode.
    const int code = m_showMap.value(w.Results ? w.Results->currentText() : QStringLiteral("Status"), isc ? -1 : 0);
    switch (code) {
    case 0:
        show = QStringLiteral(" -ss");
        break;
    case 1:
        if (!isc)
            show = QStringLiteral(" -sh");
        break;
    case 3:
    case 4:
        show = QStringLiteral(" -sd");
        break;
    case 5:
        if (!isc || m_infrastructure)
            show = QStringLiteral(" -sd");
        break;
    default:
        break;
    }

    QString actionPart;
    QString refusedValue; // a security value that would split the command's words
    if (!isc) {
        if (!m_infrastructure) {
            const QString action = actionOf(w.Operation->currentText());
            if (!action.isEmpty() && m_record) {
                QVPldProgramOptionList procedures;
                m_record->getActionProcedureList(action, procedures);
                actionPart += QLatin1Char(' ');
                const bool userValue = w.SecurityUser && w.SecurityUser->isChecked();
                for (const QVPldProgramOption& p : std::as_const(procedures)) {
                    // Bit 2 marks a procedure that is always part of the action; any other must be
                    // in the included list. The values follow each other without blanks: with "e"
                    // of type 4, "p" included and "v" not included, the part becomes " ep".
                    if (!(p.type & 4) && !m_includedProcs.contains(action, p.name))
                        continue;
                    actionPart += p.value;
                    // The user's value is joined directly to the security symbol: "s" with the
                    // value 12 gives "s12". A value that is not plain is remembered, and the
                    // finished command is cleared further down.
                    const bool security = p.value == QLatin1String("s") ||
                                          (m_kind == Kind::Jedec && p.value == QLatin1String("-ps"));
                    if (security && userValue) {
                        actionPart += w.SecurityUserValue->text();
                        if (!isPlainCommandValue(w.SecurityUserValue->text()))
                            refusedValue = w.SecurityUserValue->text();
                    }
                }
            }
            if (w.OperMode && w.OperMode->isEnabled() && !w.OperMode->currentText().isEmpty()) {
                // Glued to the symbols; without them a word of its own, not a tail of " -c".
                if (actionPart.isEmpty())
                    actionPart += QLatin1Char(' ');
                // JEDEC shows names and appends the value stored under the name, without a
                // separator. The other kinds append a comma and the shown text, so " ep" with the
                // mode "fast" becomes " ep,fast".
                if (m_kind == Kind::Jedec)
                    actionPart += m_programOptions.value(w.OperMode->currentText());
                else
                    actionPart += QLatin1Char(',') + w.OperMode->currentText();
            }
        }
        const QString family = m_record ? m_record->getFamilyId() : QString();
        if (!family.isEmpty())
            actionPart += QStringLiteral(" -d") + family;
    }

    // The pieces built here bring their own leading blank, so an empty one leaves no gap. For
    // example "run", " -ss", " -c -h", " ep -dX1" and the names a.gen and b.svf, with nothing from
    // the plug-in, give: run -M2 -ss -c -h ep -dX1 "a.gen" "b.svf".
    QString command = program + QStringLiteral(" -M2") + show + options + actionPart + pluginArguments() +
                      quotedArgument(gen) + quotedArgument(file);
    // A name holding a double quote would end its quoted word early and add words of its own.
    QStringList names{gen, file};
    names += quotedNames();
    // Stops at the first refused name, so several bad names give one warning.
    for (const QString& name : std::as_const(names)) {
        if (commandWordRefused(name)) {
            QVPrompter::warning(w.dialog, caption(), commandWordRefusedText(name));
            command.clear();
            break;
        }
    }
    // Passed over when a name has already cleared the command, so the user does not get two
    // warnings for one rebuild.
    if (!refusedValue.isNull() && !command.isEmpty()) {
        // Said once for a value, not again at every rebuild while it stands.
        if (refusedValue != m_refusedValue)
            QVPrompter::warning(w.dialog, caption(), commandValueRefusedText(refusedValue));
        command.clear();
    }
    // Stored even when nothing was refused: correcting the value resets the memory, and entering
    // the same bad value again later warns again.
    m_refusedValue = refusedValue;
    // The programmer runs in the application folder: without one there is nothing to run. Without
    // an executable for the instrument there is no command either (it would start with an option).
    if ((!isc && workDir.isEmpty()) || program.isEmpty())
        command.clear();
    // Kept together with the shown text, since the next rebuild compares the two to notice manual
    // changes. It is set first, so a handler of the text change already finds the new command.
    m_lastCommand = command;
    w.Command->setPlainText(command);
    w.WorkDir->setText(workDir);
}

// ---- slots ---------------------------------------------------------------------------------

void QVPldProgramExecDlg::slotOK()
{
    // save still needs the widgets' current state, so it comes first. The result 1 is
    // QDialog::Accepted and goes to whoever ran the dialog.
    save();
    applyPages();
    w.dialog->done(1);
}

void QVPldProgramExecDlg::slotInstrument()
{
    if (!ready || m_showing || inSettingsToWidgets)
        return;
    updateInstrument();
    updateIOPinsPage();
    updateCommandLine();
}

void QVPldProgramExecDlg::slotOperation()
{
    if (m_kind != Kind::Isc) {
        m_action = w.Operation->currentText();
        // The lists are completed before the refresh, because the command takes from them which
        // procedures belong to the action.
        initProcedureLists();
    } else {
        m_action = w.Operation->currentText();
    }
    refresh();
}

void QVPldProgramExecDlg::slotProperties()
{
    if (!m_instruments)
        return;
    // Read before the combo is cleared, which would lose the name. The list is then filled anew,
    // and the first entry that begins with the resolved name, ignoring case, becomes current: "jt"
    // selects "JT10" ahead of "JT20". Without a match the first entry stays current.
    QString name = w.Instrument->currentText();
    resolveInstrumentName(name);
    {
        const QSignalBlocker block(w.Instrument);
        w.Instrument->clear();
        const QStringList all = m_instruments->instruments(QString());
        w.Instrument->addItems(all);
        for (int i = 0; i < all.size(); ++i) {
            if (all[i].startsWith(name, Qt::CaseInsensitive)) {
                w.Instrument->setCurrentIndex(i);
                break;
            }
        }
    }
    // The combo's signals were blocked, so the steps of slotInstrument are repeated here.
    updateInstrument();
    updateIOPinsPage();
    updateCommandLine();
}

bool QVPldProgramExecDlg::runDetails(QStringList& devices, QString& action, QVProcList<QVSymbolProc>& included,
                                     QVProcList<QVSymbolProc>& excluded)
{
    // A generic lambda, because each dialog type has its own procedure type; the results are
    // converted back to the common one. When the dialog is not accepted, the four arguments stay
    // unchanged.
    auto run = [&](auto details) {
        if (details->exec() != 1)
            return false;
        devices = details->getIncludedDeviceKeys();
        action = details->getSelectedAction();
        included.clear();
        excluded.clear();
        for (const auto& p : details->getIncludedProcs())
            included.append(QVSymbolProc(p.getAction(), p.getProc(), p.getSymbol()));
        for (const auto& p : details->getExcludedProcs())
            excluded.append(QVSymbolProc(p.getAction(), p.getProc(), p.getSymbol()));
        return true;
    };
    if (m_kind == Kind::Jedec) {
        RXMProcList in, out;
        for (const QVSymbolProc& p : std::as_const(included))
            in.append(RXMProc(p.getAction(), p.getProc(), p.getSymbol()));
        for (const QVSymbolProc& p : std::as_const(excluded))
            out.append(RXMProc(p.getAction(), p.getProc(), p.getSymbol()));
        // The dialog starts from the operation combo; the action parameter only carries the result
        // back.
        return run(std::make_unique<RXMProgramDetailsDlg>(m_application, devices, w.Operation->currentText(), in, out));
    }
    if (m_kind == Kind::Svf) {
        SVFProcList in, out;
        for (const QVSymbolProc& p : std::as_const(included))
            in.append(SVFProc(p.getAction(), p.getProc(), p.getSymbol()));
        for (const QVSymbolProc& p : std::as_const(excluded))
            out.append(SVFProc(p.getAction(), p.getProc(), p.getSymbol()));
        return run(std::make_unique<SVFProgramDetailsDlg>(m_application, devices, w.Operation->currentText(), in, out));
    }
    return false;
}

void QVPldProgramExecDlg::slotDetails()
{
    // Brings the members up to the widgets' state before they are copied. The dialog works on the
    // copies, so cancelling changes nothing.
    widgetsToSettings();
    QStringList devices = m_includedDevices;
    QString action = m_action;
    QVProcList<QVSymbolProc> included = m_includedProcs;
    QVProcList<QVSymbolProc> excluded = m_excludedProcs;
    if (!runDetails(devices, action, included, excluded))
        return;
    m_includedDevices = devices;
    m_action = action;
    m_includedProcs = included;
    m_excludedProcs = excluded;
    // The action chosen in the details dialog is the operation now: the operation kept from before
    // would otherwise select the old action again.
    m_operation = m_action;
    // The actions depend on the included devices, so the list is built again. This ends in
    // slotOperation, which also rebuilds the command.
    initOperations();
}

void QVPldProgramExecDlg::slotOptions()
{
    // Applies the check mark and stores it, and construct reads it back for the next dialog.
    // construct also calls this once, so the stored state shows from the start.
    const bool on = w.Options->isChecked();
    showDialogParts(w.dialog, {w.InstrumentOptions}, on);
    setShowProperty(m_instruments, "ShowOptions", on);
}

void QVPldProgramExecDlg::slotShowCommand()
{
    const bool on = w.ShowCommand->isChecked();
    showDialogParts(w.dialog, {w.LblCommand, w.Command, w.LblWorkDir, w.WorkDir}, on);
    setShowProperty(m_instruments, "ShowCommand", on);
}

void QVPldProgramExecDlg::slotShowOutput()
{
    setShowProperty(m_instruments, "ShowOutput", w.ShowOutput->isChecked());
}

void QVPldProgramExecDlg::slotFreqCombo()
{
    if (!ready || m_clockFollowing)
        return;
    // Moving the slider can lead into slotFreqSlider, which would set the combo again. The flag
    // makes the other slot return at once. Combo index and slider value are the same number: entry
    // 3 puts the slider at 3.
    m_clockFollowing = true;
    w.TCKSlider->setValue(w.TCKCombo->currentIndex());
    m_clockFollowing = false;
    updateCommandLine();
}

void QVPldProgramExecDlg::slotFreqSlider(int value)
{
    if (!ready || m_clockFollowing)
        return;
    // The same guard in the other direction: the combo's change must not move the slider while the
    // user is dragging it.
    m_clockFollowing = true;
    w.TCKCombo->setCurrentIndex(value);
    m_clockFollowing = false;
}
