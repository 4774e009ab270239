// The execution dialog of the cluster test plug-ins, one template over the plug-in's designer form:
// AppLogicTestExecDlg, AppMemoryTestExecDlg and AppMemoryExecDlg derive from QVTestExecDlg over
// their form, AppFlashTestExecDlg too, with the flash operation choice (the form's kFlash). The NAND
// flash program's dialog (a form with kProgram) has no mode or verbose widgets, a flash programmer
// instead of a tester, its own flash operations, image, block range and bad-block handler: the
// template calls the program hooks (program...) that the NAND dialog's source defines for its form.
//
// The dialog chooses the tester instrument, the execution mode, the result view and the options,
// shows the host's option pages and the "I/O Pins" page, keeps the command line and the working
// folder up to date after every change, and stores the choices as execution settings on OK.
#pragma once

#include "qvappdlgids.h"
#include "qvtestcommandline.h"
#include "qvtestexecform.h"
#include "qvtestexecrules.h"

#include <istorn/qvrecords.h>
#include <qvframework/qvappdlg.h>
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
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTabWidget>
#include <QTextEdit>
#include <QVariant>

// What a plug-in gives its dialog besides the framework's arguments.
struct QVTestExecDlgTexts {
    const char* context;   // the dialog's class name, for the translation of its texts
    QString questionTitle; // "Logic Test"
    QString helpTitle;     // "Quistrel Plugin"
    // Ask before a hand-edited command line is replaced (the cluster dialogs).
    bool askManualEdit = true;
    // save() also writes "SENTHIKBaseName" (the record's file base) and a null "ExplicitSenthikFile".
    bool saveSenthikKeys = false;
    // The kind of instrument the dialog runs on.
    QString instrumentKind = QString::fromLatin1(kInstrumentKindTester);
    // Loading the stored values also brings the I/O pins page and the command line in step.
    bool loadRebuilds = false;
    // The comma-separated executable keys asked for every run (the operation text goes with them);
    // empty: "ExecIce" for infrastructure runs, else "ExecTstICT" or "ExecTst".
    QString executableKeys = QString();
    // The host's reduced edition: no I/O pins page and the shorter command line.
    bool reducedEdition = false;
    // "Automatic" adds no mode option.
    bool automaticWithoutMode = false;
    // save() writes no "SENTHIKBaseName" and "ExplicitSenthikFile".
    bool noSenthikKeys = false;
    // The result views and their numbers (empty: the tester's list), and the infrastructure
    // operations (empty: the tester's).
    QList<QPair<QString, int>> resultViews = {};
    QStringList infraOperations = {};
};

// What a dialog adds to the template's members (the program dialog's state); nothing by default.
struct QVTestExecNoExtra {};

template <class Form, class Extra = QVTestExecNoExtra>
class QVTestExecDlg : public Form, public QVAppDlgIds, public Extra {
public:
    // A program dialog (NAND flash program): its form says so with kProgram.
    static constexpr bool kProgram = requires { requires Form::kProgram; };

    // plugin: the flash plug-in object whose "showTexts" and "operTexts" the dialog fills (null for
    // the other dialogs). instruments and application stay the caller's.
    QVTestExecDlg(const QVTestExecDlgTexts& texts, QObject* plugin, QWidget* parent, const char* name, bool modal,
                  int flags, QViInstrument* instruments, QViApplication* application, bool infrastructure,
                  QVSettingsMap* settings);
    ~QVTestExecDlg() override;
    QVTestExecDlg(const QVTestExecDlg&) = delete;
    QVTestExecDlg& operator=(const QVTestExecDlg&) = delete;

    // ---- QVAppDlg ----
    void updateIOPinsPage() override;
    void updateCommandLine() override { buildCommandLine(); }
    void widgetsToSettings() override;
    void settingsToWidgets() override;
    QString senthikFile() override { return m_senthikFile; }
    void setSenthikFile(const QString& text) override { m_senthikFile = text; }
    QString commandText() override { return this->Command->toPlainText(); }
    QString workingDir() override { return this->WorkDir->text(); }
    void load() override;
    void save() override;
    void setCaption(const QString& text) override { this->setWindowTitle(text); }
    int exec() override { return QDialog::exec(); }

    // ---- the form's virtual function and slots ----
    void buildCommandLine() override;
    void OnOK() override;
    void OnCancel() override { this->done(0); }
    void OnInstrument() override;
    void OnProperties() override;
    void OnOptions() override;
    void OnShowCommand() override;
    void OnShowOutput() override;
    QV_EXEC_DLG_OPTION_SLOTS(rebuild(), rebuild(false))
    void OnInfraOperation() override { rebuild(false); }
    void OnFreqCombo() override;
    void OnFreqSlider(int value) override;
    void OnMode() override { rebuild(); }
    void OnShow() override { rebuild(); }
    void OnPrecompiled() override { rebuild(); }
    void OnVerbose() override { rebuild(); }
    void OnExternal() override { rebuild(); }
    void OnUseGang() override { rebuild(); }
    void OnGang() override { rebuild(); }
    void OnFreqSet() override { rebuild(); }

    // The instrument was chosen: index, executable, first-run default options, TAP count, pages
    // (flash: the flash operations).
    void updateInstrument();
    // Flash: the file entry of the chosen flash operation, or null.
    const QVApplicationFile* flashOperationFile() const { return flashOperationFiles.value(this->flashOperationTextNow()); }

    QString lastCommand;
    bool infrastructure = false;
    QViInstrument* instruments = nullptr;
    QViApplication* application = nullptr;
    QString executable;
    int maxTaps = 4;
    QMap<QString, int> modes;
    QMap<QString, int> resultViews;
    QMap<QString, int> tapStates;
    QString modeText;
    QString resultViewText;
    QString infraOperationText;
    QString flashOperationText;
    QMap<QString, const QVApplicationFile*> flashOperationFiles;
    QObject* plugin = nullptr;

    // ---- program dialog ----
    // The program data file, set by the plug-in object before a run (empty for infrastructure).
    QString xdlFileName;
    // The image file that program and verify read, and the file that read-back writes.
    QString imageLoadFileName;
    QString imageSaveFileName;
    // The Flash Operation combo shows one of the operations.
    bool operationKnown = false;

protected:
    // The program hooks, defined for the program form only.
    void programInit();
    void programLoad();
    void programSave();
    void programUpdateInstrument();
    void programUpdateIOPinsPage();
    void programBuildCommandLine();

public:
    // The flash operation was chosen: which of the image names the field shows, then the widget
    // states and the command line.
    void programFlashOperationChosen();

private:
    QString tr(const char* text, const char* comment = nullptr) const
    {
        return QCoreApplication::translate(m_texts.context, text, comment);
    }
    // The reaction of most slots: the I/O pins page and the command line; not while the dialog is
    // being built or shows its settings (the widgets are not all set yet).
protected:
    void rebuild(bool ioPinsPage = true)
    {
        if (!this->ready || this->inSettingsToWidgets || m_showing)
            return;
        if (ioPinsPage)
            updateIOPinsPage();
        buildCommandLine();
    }
    QString executableKey() const
    {
        if constexpr (kProgram)
            return infrastructure ? QStringLiteral("ExecIce") : QStringLiteral("ExecBfm");
        if (!m_texts.executableKeys.isEmpty())
            return m_texts.executableKeys;
        if (infrastructure)
            return QStringLiteral("ExecIce");
        return application && application->hasParallelIOTest() ? QStringLiteral("ExecTstICT") : QStringLiteral("ExecTst");
    }
    QString flashOperationTextNow() const
    {
        if constexpr (Form::kFlash)
            return this->FlashOperation->currentText();
        else
            return QString();
    }
    void rebuildFlashOperations();
    void updateOperationDescription();
    static void selectText(QComboBox* combo, const QString& text)
    {
        const int index = combo->findText(text);
        if (index >= 0)
            combo->setCurrentIndex(index);
    }

protected:
    QVTestExecDlgTexts m_texts;
    QString m_senthikFile;
    bool m_showing = false;
    // The clock slider and combo follow each other; one flag for all dialogs of the plug-in stops
    // them from re-entering each other.
    static inline bool s_clockFollowing = false;
};

// ---- construction --------------------------------------------------------------------------

template <class Form, class Extra>
QVTestExecDlg<Form, Extra>::QVTestExecDlg(const QVTestExecDlgTexts& texts, QObject* plugin_, QWidget* parent,
                                   const char* name, bool modal, int flags, QViInstrument* instruments_,
                                   QViApplication* application_, bool infrastructure_, QVSettingsMap* settings_)
    : Form(parent, name, modal, Qt::WindowFlags(flags)),
      QVAppDlgIds(application_, settings_),
      infrastructure(infrastructure_),
      instruments(instruments_),
      application(application_),
      plugin(plugin_),
      m_texts(texts)
{
    if (!m_texts.infraOperations.isEmpty())
        this->InfraOperation->addItems(m_texts.infraOperations);
    else
        this->InfraOperation->addItems({QStringLiteral("infra"), QStringLiteral("capture"), QStringLiteral("ident"),
                                        QStringLiteral("trst"), QStringLiteral("bsreg")});

    void* ex = nullptr;
    if (qvCreateInterface(QString::fromLatin1(QViInstrumentEx::iid()), &ex) == QVInterface::QViResultOk)
        instrumentEx = static_cast<QViInstrumentEx*>(ex);

    // The form's placeholder pages give way to the host's option pages; the I/O pins page stays last.
    QTabWidget* tabs = this->InstrumentOptions;
    QWidget* ioPage = nullptr;
    QList<QWidget*> placeholders;
    if constexpr (kProgram) {
        ioPage = this->TabPage_4;
        placeholders = {this->tab, this->tab_2, this->TabPage_3, this->TabPage_4};
    } else {
        ioPage = this->TabPage_3;
        placeholders = {this->tab, this->tab_2, this->TabPage_2, this->TabPage_3};
    }
    for (QWidget* page : std::as_const(placeholders)) {
        const int index = tabs->indexOf(page);
        if (index >= 0)
            tabs->removeTab(index);
    }
    createPages(this, tabs, 0);
    if (!m_texts.reducedEdition)
        tabs->addTab(ioPage, tr("I/O Pins"));

    QVAppIOPinsDialog* io = this->m_pIOPinsPage;
    io->setExecDialog(this);
    io->setTapSettings(&settings);
    io->setInstrumentInterface(instruments);
    io->setDialogButtons(this->btnOK, this->btnCancel);
    io->setApplication(application);
    io->setInstrumentKind(m_texts.instrumentKind);
    io->loadSettings();

    if constexpr (!kProgram) {
        const char* const modeNames[] = {"Automatic", "Single Step", "Step on Error", "Continuous",
                                         "Continuous until Error"};
        for (int i = 0; i < 5; ++i)
            modes.insert(QString::fromLatin1(modeNames[i]), i);
        this->Mode->addItems(modes.keys());
    }

    const bool diagnostics = application && (infrastructure ? application->enableInfraBsd() : application->enableBsd());
    const char* const viewNames[] = {"All vectors, All nets", "All vectors, Failing nets", "Failing vectors, All nets",
                                     "Failing vectors, Failing nets", "Diagnostics", "Diagnostics on Fail", "Status",
                                     "Status and Save Results", "Visualize Failing nets"};
    for (const auto& [text, number] : m_texts.resultViews)
        resultViews.insert(text, number);
    for (int i = 0; i < 9 && m_texts.resultViews.isEmpty(); ++i) {
        if ((i == 4 || i == 5) && !diagnostics)
            continue;
        if (i == 8 && (infrastructure || kProgram))
            continue;
        resultViews.insert(QString::fromLatin1(viewNames[i]), i);
    }
    this->Results->addItems(resultViews.keys());
    if constexpr (kProgram) {
        if (diagnostics)
            selectText(this->Results, QStringLiteral("Diagnostics"));
    }

    tapStates.insert(QStringLiteral("TLR"), 0);
    tapStates.insert(QStringLiteral("RTI"), 1);
    this->StartStatesCb->addItems(tapStates.keys());
    this->EndStatesCb->addItems(tapStates.keys());

    if constexpr (kProgram) {
        // An application run always shows its status.
        if (plugin)
            plugin->setProperty("showTexts", QVariant(infrastructure ? QStringList(resultViews.keys())
                                                                     : QStringList{QStringLiteral("Status")}));
        programInit();
    } else if (plugin) {
        plugin->setProperty("showTexts", QVariant(QStringList(resultViews.keys())));
        plugin->setProperty("operTexts",
                            QVariant(QStringList{QStringLiteral("Execute Test"), QStringLiteral("Test Infrastructure")}));
    }

    load();
    initPages();
    updateInstrument();

    for (QAbstractButton* b : {static_cast<QAbstractButton*>(this->Options), static_cast<QAbstractButton*>(this->ShowCommand),
                               static_cast<QAbstractButton*>(this->ShowOutput)})
        b->blockSignals(true);
    this->Options->setChecked(showProperty(instruments, "ShowOptions"));
    this->ShowCommand->setChecked(showProperty(instruments, "ShowCommand"));
    this->ShowOutput->setChecked(showProperty(instruments, "ShowOutput"));
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(this->Options), static_cast<QAbstractButton*>(this->ShowCommand),
                               static_cast<QAbstractButton*>(this->ShowOutput)})
        b->blockSignals(false);
    OnOptions();
    OnShowCommand();

    this->Command->setReadOnly(true);

    if constexpr (Form::kFlash || kProgram) {
        this->TitleFlashOperation->setVisible(!infrastructure);
        this->FlashOperation->setVisible(!infrastructure);
    }
    if constexpr (kProgram) {
        this->Results->setVisible(infrastructure);
        this->textLabel9_2->setVisible(infrastructure);
    }
    if (!infrastructure) {
        this->InfraOperation->hide();
        this->InfraOperationLabel->hide();
    }

    ready = true;
    updateIOPinsPage();
    buildCommandLine();

    QVService<QViWhatsThis> help;
    if (help)
        help->registerHelp(m_texts.helpTitle, QStringLiteral("Execution Dialog"), this);
}

template <class Form, class Extra>
QVTestExecDlg<Form, Extra>::~QVTestExecDlg()
{
    // The option pages were made by the service; they go with InstrDlg, the service goes now.
    if (instrumentEx) {
        QViInstrumentEx* ex = instrumentEx;
        instrumentEx = nullptr;
        ex->release();
    }
}

// ---- settings ------------------------------------------------------------------------------

template <class Form, class Extra>
void QVTestExecDlg<Form, Extra>::load()
{
    if (!application)
        return;
    const QString name = execParam(QStringLiteral("InstrumentName"));
    if (name.isEmpty())
        return;
    if (!instruments || instruments->indexOf(name, m_texts.instrumentKind) <= 0)
        return;
    selectText(this->Instrument, name);
    this->OtherParams->setText(execParam(infrastructure ? QStringLiteral("InfraOtherParams") : QStringLiteral("OtherParams")));
    if constexpr (kProgram) {
        // Automatic base; missing or not a number reads as 0.
        settings.header[10] = static_cast<std::int32_t>(execParam(QStringLiteral("VerboseLevel")).toLongLong(nullptr, 0));
        settings.header[0] = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(execParam(QStringLiteral("Flags")).toLongLong(nullptr, 0)));
    } else {
        settings.header[10] = execParam(QStringLiteral("VerboseLevel")).toInt();
        const QString flags = execParam(QStringLiteral("Flags"));
        if (!flags.isEmpty())
            settings.header[0] = static_cast<std::int32_t>(static_cast<std::uint32_t>(flags.toLongLong()));
    }
    modeText = execParam(QStringLiteral("Mode"));
    resultViewText = execParam(QStringLiteral("Show"));
    infraOperationText = execParam(QStringLiteral("InfraOperation"));
    settingsToWidgetsGuarded();
    if constexpr (Form::kFlash)
        flashOperationText = execParam(QStringLiteral("SeqOperation"));
    if constexpr (kProgram)
        programLoad();
    if (m_texts.loadRebuilds) {
        updateIOPinsPage();
        buildCommandLine();
    }
}

template <class Form, class Extra>
void QVTestExecDlg<Form, Extra>::save()
{
    if (!application)
        return;
    setExecParam(QStringLiteral("InstrumentName"), this->Instrument->currentText());
    widgetsToSettings();
    setExecParam(infrastructure ? QStringLiteral("InfraOtherParams") : QStringLiteral("OtherParams"),
                 this->OtherParams->text());
    setExecParam(QStringLiteral("VerboseLevel"), QString::number(settings.header[10]));
    setExecParam(QStringLiteral("Flags"), QString::number(static_cast<std::uint32_t>(settings.header[0])));
    setExecParam(QStringLiteral("Mode"), modeText);
    if constexpr (kProgram) {
        if (infrastructure)
            setExecParam(QStringLiteral("Show"), resultViewText);
        setExecParam(QStringLiteral("InfraOperation"), infraOperationText);
        programSave();
        return;
    }
    setExecParam(QStringLiteral("Show"), resultViewText);
    setExecParam(QStringLiteral("InfraOperation"), infraOperationText);
    if (m_texts.noSenthikKeys)
        return;
    if (m_texts.saveSenthikKeys) {
        setExecParam(QStringLiteral("SENTHIKBaseName"), application->getFileBase(false));
        setExecParam(QStringLiteral("ExplicitSenthikFile"), QString());
    }
    if constexpr (Form::kFlash) {
        setExecParam(QStringLiteral("FlashOperation"), flashOperationText);
        setExecParam(QStringLiteral("SeqOperation"), flashOperationText);
        if (const QVApplicationFile* entry = flashOperationFiles.value(flashOperationText)) {
            setExecParam(QStringLiteral("SENTHIKBaseName"), entry->getName());
            setExecParam(QStringLiteral("ExplicitSenthikFile"), entry->getFileName(false));
            // Also in tester mode: the record's own generation reads it.
            application->setExecParamValue(QStringLiteral("ExplicitSenthikFile"), entry->getFileName(false));
        } else {
            setExecParam(QStringLiteral("SENTHIKBaseName"), QString());
            setExecParam(QStringLiteral("ExplicitSenthikFile"), QString());
        }
    } else {
        setExecParam(QStringLiteral("SENTHIKBaseName"), application->getFileBase(false));
        setExecParam(QStringLiteral("ExplicitSenthikFile"), QString());
    }
}

template <class Form, class Extra>
void QVTestExecDlg<Form, Extra>::widgetsToSettings()
{
    auto bit = [this](std::uint32_t mask, bool on) {
        std::uint32_t word = static_cast<std::uint32_t>(settings.header[0]);
        word = on ? (word | mask) : (word & ~mask);
        settings.header[0] = static_cast<std::int32_t>(word);
    };
    bit(0x40000u, this->NoLogo->isChecked());
    bit(0x20000u, this->UsePrecompiled->isChecked());
    if constexpr (!kProgram) {
        bit(0x80000u, this->OverrideVerboseLevel->isChecked());
        settings.header[10] = this->VerboseLevel->text().toInt();
    }
    collectPages();
    if constexpr (!kProgram)
        modeText = this->Mode->currentText();
    resultViewText = kProgram && !infrastructure ? QStringLiteral("Status") : this->Results->currentText();
    infraOperationText = this->InfraOperation->currentText();
    if constexpr (Form::kFlash || kProgram)
        flashOperationText = this->FlashOperation->currentText();
    if (!m_texts.reducedEdition)
        this->m_pIOPinsPage->storeAllTapsState();
}

template <class Form, class Extra>
void QVTestExecDlg<Form, Extra>::settingsToWidgets()
{
    const bool showing = m_showing;
    m_showing = true;
    const std::uint32_t word = static_cast<std::uint32_t>(settings.header[0]);
    this->UsePrecompiled->setChecked(word & 0x20000u);
    this->NoLogo->setChecked(word & 0x40000u);
    if constexpr (!kProgram) {
        this->OverrideVerboseLevel->setChecked(word & 0x80000u);
        this->VerboseLevel->setText(QString::number(settings.header[10]));
        selectText(this->Mode, modeText);
    }
    selectText(this->Results, resultViewText);
    selectText(this->InfraOperation, infraOperationText);
    if (!m_texts.reducedEdition)
        this->m_pIOPinsPage->showAllTapsState();
    m_showing = showing;
}

// ---- instrument and pages ------------------------------------------------------------------

template <class Form, class Extra>
void QVTestExecDlg<Form, Extra>::updateInstrument()
{
    instrumentIndex = instruments ? instruments->indexOf(this->Instrument->currentText(), m_texts.instrumentKind) : 0;
    executable = instruments ? instruments->executable(instrumentIndex, executableKey(), QString()) : QString();

    if (application && application->execParamValue(QStringLiteral("InstrumentName")).isEmpty() && instruments) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        const QStringList defaults =
            instruments->defaultOptions(instrumentIndex, executable).split(blanks, Qt::SkipEmptyParts);
        QString other = this->OtherParams->text();
        bool noLogo = this->NoLogo->isChecked();
        if constexpr (kProgram) {
            mergeDefaultOptions(defaults, other, noLogo, nullptr);
        } else {
            bool verbose = this->OverrideVerboseLevel->isChecked();
            mergeDefaultOptions(defaults, other, noLogo, &verbose);
            this->OverrideVerboseLevel->setChecked(verbose);
        }
        this->NoLogo->setChecked(noLogo);
        this->OtherParams->setText(other);
    }

    maxTaps = instrumentMaxTaps(instruments, instrumentIndex);
    if (!m_texts.reducedEdition)
        this->m_pIOPinsPage->setMaxTaps(maxTaps);
    reloadPages();

    if constexpr (Form::kFlash) {
        rebuildFlashOperations();
        updateIOPinsPage();
        buildCommandLine();
    }
    if constexpr (kProgram)
        programUpdateInstrument();
    if (!m_texts.reducedEdition)
        this->m_pIOPinsPage->showTapValues();
}

template <class Form, class Extra>
void QVTestExecDlg<Form, Extra>::rebuildFlashOperations()
{
    if constexpr (Form::kFlash) {
        this->FlashOperation->clear();
        flashOperationFiles.clear();
        if (auto* flash = dynamic_cast<QVFlashTest*>(application)) {
            const QVApplicationFileList& files = flash->getSenthikFileList();
            QList<QVFlashOperationEntry> entries;
            for (const QVApplicationFile& file : files)
                entries.append({QString(), file.getName(), file.getFileName(false)});
            const QStringList texts = flashOperationTexts(entries);
            for (qsizetype i = 0; i < texts.size(); ++i) {
                this->FlashOperation->addItem(texts[i]);
                flashOperationFiles.insert(texts[i], &files[i]);
            }
        }
        if (!flashOperationText.isEmpty())
            selectText(this->FlashOperation, flashOperationText);
        QStringList all;
        for (int i = 0; i < this->FlashOperation->count(); ++i)
            all.append(this->FlashOperation->itemText(i));
        if (plugin)
            plugin->setProperty("operTexts", QVariant(flashOperTexts(all)));
    }
}

template <class Form, class Extra>
void QVTestExecDlg<Form, Extra>::updateOperationDescription()
{
    if constexpr (Form::kFlash) {
        this->OperationDescription->clear();
        if (const QVApplicationFile* entry = flashOperationFiles.value(this->FlashOperation->currentText()))
            this->OperationDescription->append(QStringLiteral("Application File = ") + entry->getFileName(false));
        this->FlashOperation->setVisible(!infrastructure);
        this->TitleFlashOperation->setVisible(!infrastructure);
        this->OperDescription->setVisible(!infrastructure);
    }
}

template <class Form, class Extra>
void QVTestExecDlg<Form, Extra>::updateIOPinsPage()
{
    if constexpr (kProgram) {
        programUpdateIOPinsPage();
    } else {
        this->VerboseLevel->setEnabled(this->OverrideVerboseLevel->isChecked());
        const bool pio = instruments && instruments->hasFeature(instrumentIndex, 8);
        const bool noPio = instruments && instruments->hasFeature(instrumentIndex, 2048);
        pageFlags.insert(6, true);
        pageFlags.insert(7, infrastructure);
        updatePages();
        if (m_texts.reducedEdition)
            return;
        QTabWidget* tabs = this->InstrumentOptions;
        tabs->setTabEnabled(tabs->indexOf(this->TabPage_3), ioPinsTabEnabled(testerMode(), headerFlag28(), pio, noPio));
        QVAppIOPinsDialog* io = this->m_pIOPinsPage;
        io->setWorkingDir(this->WorkDir->text());
        io->setInstrumentName(this->Instrument->currentText());
        QString pageOptions;
        appendPageOptions(pageOptions);
        io->setOtherParams(pageOptions);
        io->updateControls();
        updateOperationDescription();
    }
}

// ---- command line --------------------------------------------------------------------------

template <class Form, class Extra>
void QVTestExecDlg<Form, Extra>::buildCommandLine()
{
    if (ready)
        widgetsToSettings();
    if (m_texts.askManualEdit && !lastCommand.isEmpty() && this->Command->toPlainText() != lastCommand) {
        const int answer = QVPrompter::question(this, m_texts.questionTitle,
                                                tr("Manual commandline modifications will be lost, proceed?"),
                                                QVPrompter::Yes | QVPrompter::No);
        if (answer != QVPrompter::Yes)
            return;
    }
    if constexpr (kProgram) {
        programBuildCommandLine();
        this->WorkDir->setText(testWorkingDir(m_projectPath, m_testConfigId, m_applicationId));
    } else {

        const QString key = executableKey();
        QVTestCommandInputs in;
        if (instruments) {
            const int index = instruments->indexOf(this->Instrument->currentText(), m_texts.instrumentKind);
            const bool withOperation = key == QLatin1String("ExecIce") || !m_texts.executableKeys.isEmpty();
            const QString entry = instruments->executable(index, key, withOperation ? infraOperationText : QString());
            in.instrumentCommand = instruments->executablePath(index, entry);
        }
        in.infrastructure = infrastructure;
        in.modeIndex = modes.value(this->Mode->currentText(), -1);
        in.resultIndex = resultViews.value(this->Results->currentText(), -1);
        in.usePrecompiled = this->UsePrecompiled->isChecked();
        in.overrideVerboseLevel = this->OverrideVerboseLevel->isChecked();
        in.verboseLevel = this->VerboseLevel->text();
        in.noLogo = this->NoLogo->isChecked();
        in.otherParams = this->OtherParams->text();
        appendPageOptions(in.pageOptions);
        in.genFile = m_genFile;
        in.senthikFile = fileNameForKind(m_senthikFile, m_texts.instrumentKind == QLatin1String("PldProgrammer") ? 7 : 3);
        in.infraOperation = this->InfraOperation->currentText();
        in.reducedEdition = m_texts.reducedEdition;
        in.automaticWithoutMode = m_texts.automaticWithoutMode;
        if constexpr (Form::kFlash && !kProgram) {
            if (!infrastructure) {
                in.flashApplication = true;
                if (const QVApplicationFile* entry = flashOperationFiles.value(this->FlashOperation->currentText())) {
                    in.flashHasEntry = true;
                    in.flashEntryFile = entry->getFileName(false);
                }
            }
        }

        QString command;
        QString refused;
        if (!buildTestCommandLine(in, command, &refused)) {
            // Nothing can start from this line: the Command field stays empty.
            QVPrompter::warning(this, m_texts.questionTitle, commandWordRefusedText(refused));
            command.clear();
        }
        lastCommand = command;
        this->Command->setPlainText(command);
        this->WorkDir->setText(testWorkingDir(m_projectPath, m_testConfigId, m_applicationId));
    }
}

// ---- slots ---------------------------------------------------------------------------------

template <class Form, class Extra>
void QVTestExecDlg<Form, Extra>::OnOK()
{
    save();
    applyPages();
    this->done(1);
}

template <class Form, class Extra>
void QVTestExecDlg<Form, Extra>::OnInstrument()
{
    if (!ready || this->inSettingsToWidgets || m_showing)
        return;
    updateInstrument();
    updateIOPinsPage();
    buildCommandLine();
}

template <class Form, class Extra>
void QVTestExecDlg<Form, Extra>::OnProperties()
{
    if (instruments) {
        QString name = this->Instrument->currentText();
        resolveInstrumentName(name);
        // A program dialog lists the instruments of its kind again (as the form's init does).
        relistInstruments(this->Instrument, instruments, name, kProgram ? m_texts.instrumentKind : QString());
    }
    updateInstrument();
    updateIOPinsPage();
    buildCommandLine();
}

template <class Form, class Extra>
void QVTestExecDlg<Form, Extra>::OnOptions()
{
    const bool on = this->Options->isChecked();
    showDialogParts(this, {this->InstrumentOptions}, on);
    setShowProperty(instruments, "ShowOptions", on);
}

template <class Form, class Extra>
void QVTestExecDlg<Form, Extra>::OnShowCommand()
{
    const bool on = this->ShowCommand->isChecked();
    showDialogParts(this, {this->LblCommand, this->Command, this->LblWorkDir, this->WorkDir}, on);
    setShowProperty(instruments, "ShowCommand", on);
}

template <class Form, class Extra>
void QVTestExecDlg<Form, Extra>::OnShowOutput()
{
    setShowProperty(instruments, "ShowOutput", this->ShowOutput->isChecked());
}

template <class Form, class Extra>
void QVTestExecDlg<Form, Extra>::OnFreqCombo()
{
    if (!ready || s_clockFollowing)
        return;
    s_clockFollowing = true;
    this->TCKSlider->setValue(this->TCKCombo->currentIndex());
    s_clockFollowing = false;
    buildCommandLine();
}

template <class Form, class Extra>
void QVTestExecDlg<Form, Extra>::OnFreqSlider(int value)
{
    if (!ready || s_clockFollowing)
        return;
    s_clockFollowing = true;
    this->TCKCombo->setCurrentIndex(value);
    s_clockFollowing = false;
}
