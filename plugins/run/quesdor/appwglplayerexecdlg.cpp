/*
 * Runs the player's execution dialog by keeping three things in step: the widgets, the settings
 * with their pin names and TAP, and the command text. Stored parameters are loaded into the
 * settings and shown in the widgets; a user change goes through refresh or rebuild to
 * buildCommandLine, which collects the widgets again and composes the text. OK saves the result as
 * execution parameters. The flags ready, m_showing and inSettingsToWidgets hold back rebuilding
 * while code fills the widgets. Choosing an instrument has to come before the page update and the
 * build, since it sets the instrument number and TAP count they rely on.
 */
#include "appwglplayerexecdlg.h"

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

namespace {

const QString kPld = QString::fromLatin1(kInstrumentKindPldProgrammer);
const QString kExecutableKey = QStringLiteral("ExecWgl");
const QString kModule = QStringLiteral("WGL Player Application Plugin");
const QString kCaption = QStringLiteral("WGL Player");

using namespace pldflags;

// A pin's name, or the pin's own name when empty.
QString pinName(const QString& text, const char* pin)
{
    return text.isEmpty() ? QString::fromLatin1(pin) : text;
}

QString cleanNative(const QString& path)
{
    return path.isEmpty() ? QString() : QDir::toNativeSeparators(QDir::cleanPath(storedPathSlashes(path)));
}

} // namespace

AppWGLPlayerExecDlg::AppWGLPlayerExecDlg(QVRunnerPlugIn* owner, QWidget* parent, const char* name, bool modal,
                                         int flags, QViInstrument* instruments, QViApplication* application,
                                         QVSettingsMap* settingsMap)
    : appwglplayerexecform(parent, name, modal, Qt::WindowFlags(flags)),
      QVAppDlg(application, settingsMap),
      m_owner(owner),
      m_instruments(instruments),
      m_application(dynamic_cast<AppWGLPlayer*>(application))
{
    void* ex = nullptr;
    if (qvCreateInterface(QString::fromLatin1(QViInstrumentEx::iid()), &ex) == QVInterface::QViResultOk)
        instrumentEx = static_cast<QViInstrumentEx*>(ex);

    // Only the application page stays; the host's option pages come in and the I/O pins page goes
    // back last.
    for (QWidget* page : {tab, tab_2, TabPage_2, TabPage_3}) {
        // removeTab takes a page out without deleting it, which is why TabPage_3 can be added
        // again below; indexOf gives -1 for a page that is not in the tabs.
        const int index = InstrumentOptions->indexOf(page);
        if (index >= 0)
            InstrumentOptions->removeTab(index);
    }
    createPages(this, InstrumentOptions, 0);
    InstrumentOptions->addTab(TabPage_3, tr("I/O Pins"));

    m_showing = true;
    tckLineEdit->setText(QStringLiteral("TCK"));
    tmsLineEdit->setText(QStringLiteral("TMS"));
    tdiLineEdit->setText(QStringLiteral("TDI"));
    tdoLineEdit->setText(QStringLiteral("TDO"));
    trstLineEdit->setText(QStringLiteral("TRST"));
    m_showing = false;

    QVAppIOPinsDialog* io = m_pIOPinsPage;
    io->setExecDialog(this);
    io->setTapSettings(&settings);
    io->setInstrumentInterface(instruments);
    io->setDialogButtons(btnOK, btnCancel);
    io->setApplication(application);
    io->setInstrumentKind(kPld);
    io->loadSettings();

    if (m_owner) {
        m_owner->choices().operTexts = QStringList{QStringLiteral("Execute Test")};
        m_owner->choices().showTexts = QStringList{QStringLiteral("Status")};
    }

    m_stateCodes.insert(QStringLiteral("TLR"), 0);
    m_stateCodes.insert(QStringLiteral("RTI"), 1);
    // QMap returns its keys sorted, so both combos list RTI before TLR and a row number is not the
    // state code: row 0 is RTI, whose code is 1.
    StartStatesCb->addItems(m_stateCodes.keys());
    EndStatesCb->addItems(m_stateCodes.keys());

    Pod1247->setChecked(true);

    // The order counts: updateInstrument refills the board TAP list and so drops its selection,
    // and for a new application it also changes the settings. The widgets are therefore filled
    // from the settings only after it.
    loadSettings();
    initPages();
    updateInstrument();
    settingsToWidgetsGuarded();

    Options->setChecked(showProperty(m_instruments, "ShowOptions"));
    ShowCommand->setChecked(showProperty(m_instruments, "ShowCommand"));
    ShowOutput->setChecked(showProperty(m_instruments, "ShowOutput"));
    // Called directly, because setChecked emits no change when the box already has that state and
    // the parts would then keep their old visibility.
    OnOptions();
    OnShowCommand();

    Command->setReadOnly(true);
    checkBox465->hide();
    UsePodDefaults->hide();

    // From here on buildCommandLine copies the widgets into the settings first. Any earlier, the
    // form's initial widget state would have replaced the loaded values.
    ready = true;
    updateIOPinsPage();
    buildCommandLine();

    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(kModule, QStringLiteral("Execution Dialog"), this);
}

AppWGLPlayerExecDlg::~AppWGLPlayerExecDlg()
{
    // The option pages go with InstrDlg; the service that made them goes now.
    if (instrumentEx) {
        QViInstrumentEx* ex = instrumentEx;
        instrumentEx = nullptr;
        ex->release();
    }
}

void AppWGLPlayerExecDlg::setWorkingDirectory(const QString& path)
{
    m_workDir = cleanNative(path);
}

void AppWGLPlayerExecDlg::setWglDirPath(const QString& path)
{
    m_wglDirPath = cleanNative(path);
}

void AppWGLPlayerExecDlg::refresh()
{
    // Filling a widget from code can fire the same slots as a user edit. Rebuilding at that moment
    // would read half-filled widgets back into the settings.
    if (!ready || m_showing || inSettingsToWidgets)
        return;
    updateIOPinsPage();
    buildCommandLine();
}

void AppWGLPlayerExecDlg::rebuild()
{
    // The lighter variant of refresh, for changes such as a pin name that affect the command but
    // not which pages or fields are enabled.
    if (!ready || m_showing || inSettingsToWidgets)
        return;
    buildCommandLine();
}

// ---- settings ------------------------------------------------------------------------------

void AppWGLPlayerExecDlg::loadSettings()
{
    if (!m_application)
        return;
    const QString name = execParam(QStringLiteral("InstrumentName"));
    // An instrument that is not found with a number above 0 ends the load here, so the stored
    // options, flags and pin names are skipped too and the current values stay.
    if (name.isEmpty() || !m_instruments || m_instruments->indexOf(name, kPld) <= 0)
        return;
    // MatchFixedString compares the whole text without regard to case. An instrument missing from
    // the list leaves the selection alone, but the remaining settings still load.
    const int index = Instrument->findText(name, Qt::MatchFixedString);
    if (index >= 0)
        Instrument->setCurrentIndex(index);
    // The old value is put back instead of false, so a call made while an outer step is filling
    // widgets does not lift that step's guard.
    const bool showing = m_showing;
    m_showing = true;
    OtherParams->setText(execParam(QStringLiteral("OtherParams")));
    m_showing = showing;
    settings.header[10] = execParam(QStringLiteral("VerboseLevel")).toInt();
    const QString flags = execParam(QStringLiteral("Flags"));
    // The flags are stored as an unsigned decimal, which can exceed the int range: with only the
    // top bit set the text is 2147483648. Reading it as 64 bits and narrowing through uint32
    // restores the same bits. An empty parameter keeps the current flags.
    if (!flags.isEmpty())
        settings.header[0] = static_cast<std::int32_t>(static_cast<std::uint32_t>(flags.toLongLong()));
    m_mode = execParam(QStringLiteral("Mode"));
    m_show = execParam(QStringLiteral("Show"));
    m_boardTap = execParam(QStringLiteral("BoardTAP")).toInt();
    m_tckName = pinName(execParam(QStringLiteral("TCKName")), "TCK");
    m_tmsName = pinName(execParam(QStringLiteral("TMSName")), "TMS");
    m_tdiName = pinName(execParam(QStringLiteral("TDIName")), "TDI");
    m_tdoName = pinName(execParam(QStringLiteral("TDOName")), "TDO");
    m_trstName = pinName(execParam(QStringLiteral("TRSTName")), "TRST");
    // Called again on a built dialog (the host's load): the widgets follow.
    if (ready)
        settingsToWidgetsGuarded();
}

void AppWGLPlayerExecDlg::saveSettings()
{
    if (!m_application)
        return;
    setExecParam(QStringLiteral("InstrumentName"), Instrument->currentText());
    // Must run before the lines below, which save the header values, TAP and pin names it
    // collects.
    widgetsToSettings();
    setExecParam(QStringLiteral("OtherParams"), OtherParams->text());
    setExecParam(QStringLiteral("VerboseLevel"), QString::number(settings.header[10]));
    setExecParam(QStringLiteral("Flags"), QString::number(static_cast<std::uint32_t>(settings.header[0])));
    setExecParam(QStringLiteral("Mode"), m_mode);
    setExecParam(QStringLiteral("Show"), m_show);
    setExecParam(QStringLiteral("BoardTAP"), QString::number(m_boardTap));
    // A pin field left empty is saved under the pin's own name, so an empty TMS name is stored as
    // TMS.
    setExecParam(QStringLiteral("TMSName"), pinName(m_tmsName, "TMS"));
    setExecParam(QStringLiteral("TCKName"), pinName(m_tckName, "TCK"));
    setExecParam(QStringLiteral("TDIName"), pinName(m_tdiName, "TDI"));
    setExecParam(QStringLiteral("TDOName"), pinName(m_tdoName, "TDO"));
    setExecParam(QStringLiteral("TRSTName"), pinName(m_trstName, "TRST"));
    // Only the last suffix is dropped: /p/chip.v2.wgl gives chip.v2.
    setExecParam(QStringLiteral("WglBaseName"), QFileInfo(storedPathSlashes(wglFile)).completeBaseName());
    setExecParam(QStringLiteral("WglDirPath"), m_wglDirPath);
    // Saved as displayed, without a rebuild here; every change that affects the command must
    // already have gone through buildCommandLine.
    setExecParam(QStringLiteral("CmdLine"), Command->toPlainText());
    setExecParam(QStringLiteral("WorkDir"), WorkDir->text());
}

void AppWGLPlayerExecDlg::widgetsToSettings()
{
    setFlag(settings, kNoLogo, NoLogo->isChecked());
    setFlag(settings, kUsePrecompiled, UsePrecompiled->isChecked());
    setFlag(settings, kOverrideVerbose, OverrideVerboseLevel->isChecked());
    settings.header[10] = VerboseLevel->text().toInt();
    collectPages();
    // Mode and show are fixed in this dialog, so whatever loadSettings read for them is replaced
    // at the next collection.
    m_mode = QStringLiteral("Automatic");
    m_show = QStringLiteral("Status");
    // Zero-based, and -1 while the list is empty; the command line adds 1 to it.
    m_boardTap = comboBoardTap->currentIndex();
    m_tckName = tckLineEdit->text();
    m_tmsName = tmsLineEdit->text();
    m_tdiName = tdiLineEdit->text();
    m_tdoName = tdoLineEdit->text();
    m_trstName = trstLineEdit->text();
    m_pIOPinsPage->storeAllTapsState();
}

void AppWGLPlayerExecDlg::settingsToWidgets()
{
    const bool showing = m_showing;
    m_showing = true;
    // The list has to be filled first, since the range check and the selection below depend on its
    // entries.
    fillBoardTaps();
    UsePrecompiled->setChecked(hasFlag(settings, kUsePrecompiled));
    NoLogo->setChecked(hasFlag(settings, kNoLogo));
    OverrideVerboseLevel->setChecked(hasFlag(settings, kOverrideVerbose));
    VerboseLevel->setText(QString::number(settings.header[10]));
    // A stored TAP may not fit the current instrument: index 5 with four TAPs fails the check, as
    // does -1, and the selection stays as the refill left it.
    if (m_boardTap >= 0 && m_boardTap < comboBoardTap->count())
        comboBoardTap->setCurrentIndex(m_boardTap);
    tckLineEdit->setText(m_tckName);
    tmsLineEdit->setText(m_tmsName);
    tdiLineEdit->setText(m_tdiName);
    tdoLineEdit->setText(m_tdoName);
    trstLineEdit->setText(m_trstName);
    m_pIOPinsPage->showAllTapsState();
    m_showing = showing;
}

// ---- instrument and pages --------------------------------------------------------------------

void AppWGLPlayerExecDlg::fillBoardTaps()
{
    comboBoardTap->clear();
    // Entry 0 is TAP 1, so four TAPs give TESTER TAP 1 to TESTER TAP 4 at indexes 0 to 3.
    for (int tap = 1; tap <= m_tapCount; ++tap)
        comboBoardTap->addItem(QStringLiteral("TESTER TAP %1").arg(tap));
}

void AppWGLPlayerExecDlg::updateInstrument()
{
    // Without an instrument service the number is 0 and the executable empty, which later leaves
    // the command empty.
    const int index = m_instruments ? m_instruments->indexOf(Instrument->currentText(), kPld) : 0;
    instrumentIndex = index;
    const QString executable = m_instruments ? m_instruments->executable(index, kExecutableKey, QString()) : QString();

    // The application's own values (the map's in tester mode): execParam would answer the host's
    // preferred instrument for an empty one. A new application is one no dialog saved yet, also once
    // the run has loaded the host's instrument defaults into it.
    const auto stored = [this](const QString& key) {
        return testerMode() ? settingsMap->value(key) : (m_application ? m_application->execParamValue(key) : QString());
    };
    if (m_application && m_instruments &&
        isNewApplicationSettings(stored(QStringLiteral("InstrumentName")), stored(QStringLiteral("Flags")))) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        const QStringList defaults =
            m_instruments->defaultOptions(index, executable).split(blanks, Qt::SkipEmptyParts);
        // The merge works on copies of the widget values. They are written back under m_showing,
        // so no rebuild runs while only some of the widgets carry the defaults.
        QString other = OtherParams->text();
        bool noLogo = NoLogo->isChecked();
        bool verbose = OverrideVerboseLevel->isChecked();
        int level = VerboseLevel->text().toInt();
        const int before = level;
        mergeDefaultOptions(defaults, other, noLogo, verbose, &level);
        const bool showing = m_showing;
        m_showing = true;
        NoLogo->setChecked(noLogo);
        OverrideVerboseLevel->setChecked(verbose);
        // A default "-v<digits>" also gives the level, else the command would lose it.
        if (level != before)
            VerboseLevel->setText(QString::number(level));
        OtherParams->setText(other);
        m_showing = showing;
        // The settings follow, so that the widgets they fill next keep the defaults.
        setFlag(settings, kNoLogo, noLogo);
        setFlag(settings, kOverrideVerbose, verbose);
        settings.header[10] = VerboseLevel->text().toInt();
    }

    // The TAP count is taken before the pins page and the board TAP list are updated, as both are
    // set up from it.
    m_tapCount = instrumentMaxTaps(m_instruments, index);
    m_pIOPinsPage->setMaxTaps(m_tapCount);
    reloadPages();
    m_pIOPinsPage->showTapValues();
    const bool showing = m_showing;
    m_showing = true;
    // Refilling loses the chosen TAP. A caller that wants the stored one back has to run
    // settingsToWidgets afterwards, before the next collection overwrites m_boardTap.
    fillBoardTaps();
    m_showing = showing;
}

void AppWGLPlayerExecDlg::updateIOPinsPage()
{
    // The level can be edited only while the override is on, matching the command line, which
    // leaves out -v otherwise.
    VerboseLevel->setEnabled(OverrideVerboseLevel->isChecked());
    const bool pio = m_instruments && m_instruments->hasFeature(instrumentIndex, 8);
    const bool noPio = m_instruments && m_instruments->hasFeature(instrumentIndex, 0x800);
    for (int entry : {1, 4, 6, 7})
        pageFlags.insert(entry, true);
    updatePages();
    InstrumentOptions->setTabEnabled(InstrumentOptions->indexOf(TabPage_3),
                                     ioPinsTabEnabled(testerMode(), headerFlag28(), pio, noPio));
    QVAppIOPinsDialog* io = m_pIOPinsPage;
    io->setWorkingDir(WorkDir->text());
    io->setInstrumentName(Instrument->currentText());
    // Starts empty so that the pins page receives only what the option pages contribute, without
    // the text of the OtherParams field.
    QString pageOptions;
    appendPageOptions(pageOptions);
    io->setOtherParams(pageOptions);
    io->updateControls();
}

// ---- command line --------------------------------------------------------------------------

void AppWGLPlayerExecDlg::buildCommandLine()
{
    // Comes before the question below: if the user declines, the old command text stays although
    // the settings already hold the new choices.
    if (ready)
        widgetsToSettings();
    // An empty last command, as on the first build, skips the question. After a No, m_lastCommand
    // is unchanged and still differs from the text, so the next build asks again.
    if (!m_lastCommand.isEmpty() && Command->toPlainText() != m_lastCommand &&
        QVPrompter::question(this, kCaption, tr("Manual commandline modifications will be lost, proceed?"),
                             QVPrompter::Yes | QVPrompter::No) != QVPrompter::Yes)
        return;

    const int index = m_instruments ? m_instruments->indexOf(Instrument->currentText(), kPld) : 0;
    const QString executableId =
        m_instruments ? m_instruments->executable(index, kExecutableKey, QString()) : QString();
    if (testerMode())
        setExecParam(QStringLiteral("NameG1"), m_applicationId + QLatin1Char('-') + execParam(QStringLiteral("ItemNumber")));

    // An executable path with a blank is one word of the command; without one there is no command.
    QString executable = m_instruments ? m_instruments->command(index, executableId) : QString();
    if (executable.contains(QLatin1Char(' ')) && !executable.startsWith(QLatin1Char('"')))
        executable = QLatin1Char('"') + executable + QLatin1Char('"');

    // Each part brings its own leading blank, so the result can be joined straight to the
    // executable. With level 2, no logo, the second TAP and TCK named CLK, and nothing else set,
    // it becomes: -v2 -h -t2 -TTCK=CLK, then the quoted WGL file.
    QString options;
    if (OverrideVerboseLevel->isChecked())
        options += QStringLiteral(" -v") + VerboseLevel->text();
    if (NoLogo->isChecked())
        options += QStringLiteral(" -h");
    if (!OtherParams->text().isEmpty())
        options += QLatin1Char(' ') + OtherParams->text();
    appendPageOptions(options);
    if (!comboBoardTap->currentText().isEmpty())
        options += QStringLiteral(" -t%1").arg(comboBoardTap->currentIndex() + 1);
    const struct {
        QLineEdit* field;
        const char* pin;
    } pins[] = {{tckLineEdit, "TCK"}, {tmsLineEdit, "TMS"}, {tdiLineEdit, "TDI"}, {tdoLineEdit, "TDO"},
                {trstLineEdit, "TRST"}};
    for (const auto& p : pins) {
        const QString text = p.field->text();
        // An empty field or the pin's own name adds no option. The comparison is case-sensitive,
        // so tck typed for TCK does give -TTCK=tck.
        if (!text.isEmpty() && text != QLatin1String(p.pin))
            options += QStringLiteral(" -T%1=%2").arg(QLatin1String(p.pin), text);
    }
    if (!wglFile.isEmpty())
        options += QStringLiteral(" \"%1\"").arg(wglFile);

    // A pin name that would split the player's words gives no command (OK refuses it with a message).
    const QString command = executable.isEmpty() || !refusedPinName().isNull() ? QString() : executable + options;
    // Kept as the reference for noticing edited text at the next build; an empty command therefore
    // also switches that question off.
    m_lastCommand = command;
    Command->setPlainText(command);
    WorkDir->setText(m_workDir);
}

// ---- slots ---------------------------------------------------------------------------------

QString AppWGLPlayerExecDlg::refusedPinName() const
{
    // The first refused field in this order is reported. Callers test the result with isNull,
    // because null is the answer for no refusal.
    for (const QLineEdit* field : {tckLineEdit, tmsLineEdit, tdiLineEdit, tdoLineEdit, trstLineEdit})
        if (!isPlainCommandValue(field->text()))
            return field->text();
    return QString();
}

void AppWGLPlayerExecDlg::OnOK()
{
    // A pin name goes unquoted after its option: a double quote or a blank would split the words.
    if (const QString refused = refusedPinName(); !refused.isNull()) {
        QVPrompter::warning(this, kCaption, commandValueRefusedText(refused));
        // The dialog stays open and nothing has been saved at this point.
        return;
    }
    saveSettings();
    applyPages();
    done(1);
}

void AppWGLPlayerExecDlg::OnInstrument()
{
    if (!ready || m_showing || inSettingsToWidgets)
        return;
    // Sets instrumentIndex, which the feature checks in updateIOPinsPage read, so it has to come
    // first.
    updateInstrument();
    updateIOPinsPage();
    buildCommandLine();
}

void AppWGLPlayerExecDlg::OnProperties()
{
    if (m_instruments) {
        QString name = Instrument->currentText();
        // Cuts a trailing bracket part: a list entry such as Unit A [x] is looked up as Unit A.
        const int bracket = name.indexOf(QStringLiteral(" ["));
        if (bracket >= 0)
            name.truncate(bracket);
        resolveInstrumentName(name);
        // Clearing and refilling the combo changes its selection several times; the guard keeps
        // OnInstrument from reacting to each step.
        const bool showing = m_showing;
        m_showing = true;
        Instrument->clear();
        const QStringList all = m_instruments->instruments(QString());
        Instrument->addItems(all);
        for (int i = 0; i < all.size(); ++i) {
            // Matches by prefix because the name may have lost its bracket part. The first
            // matching entry wins.
            if (all[i].startsWith(name, Qt::CaseInsensitive)) {
                Instrument->setCurrentIndex(i);
                break;
            }
        }
        m_showing = showing;
    }
    // Needed explicitly, since the guard above kept OnInstrument from doing it for the new
    // selection.
    updateInstrument();
    refresh();
}

void AppWGLPlayerExecDlg::OnOptions()
{
    const bool on = Options->isChecked();
    showDialogParts(this, {InstrumentOptions}, on);
    // The constructor calls this slot as well, so the state it has just read is stored again.
    setShowProperty(m_instruments, "ShowOptions", on);
}

void AppWGLPlayerExecDlg::OnShowCommand()
{
    const bool on = ShowCommand->isChecked();
    showDialogParts(this, {LblCommand, Command, LblWorkDir, WorkDir}, on);
    setShowProperty(m_instruments, "ShowCommand", on);
}

void AppWGLPlayerExecDlg::OnShowOutput()
{
    setShowProperty(m_instruments, "ShowOutput", ShowOutput->isChecked());
}

void AppWGLPlayerExecDlg::OnFreqCombo()
{
    TCKSlider->setValue(TCKCombo->currentIndex());
    rebuild();
}

void AppWGLPlayerExecDlg::OnFreqSlider(int value)
{
    // Breaks the loop between slider and combo: setting the combo can lead to OnFreqCombo, which
    // sets the slider and comes back here. The flag is static, so all dialogs of this class share
    // it.
    static bool running = false;
    if (running)
        return;
    running = true;
    TCKCombo->setCurrentIndex(value);
    running = false;
}
