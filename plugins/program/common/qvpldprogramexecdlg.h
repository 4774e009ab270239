// The execution dialog of the PLD programming plug-ins (IEEE 1532, JEDEC, SVF, STAPL), one source for all:
// the PLD programmer instrument, the action with its devices and procedures (the details dialog),
// the programmer's run options, the host's option pages and the "I/O Pins" page. It keeps the
// programmer command line and the working folder up to date after every change and stores its
// choices as execution settings of the application (or of a sequence item's settings map). Two
// modes, fixed at construction: application (programming) and infrastructure (the boundary-scan
// test before programming).
//
// QVPldProgramExecDlg holds the logic over the widgets of the plug-in's designer form, which it
// reaches through QVPldExecWidgets; QVPldExecDlgOn<Form> joins it to a form class (uic) and gives
// the form's slots their work. A plug-in's dialog class derives from QVPldExecDlgOn<its form>.
#pragma once

#include <pldprocedures.h>

#include <qvappdlgids.h>
#include <qvtestexecform.h>

#include <QMap>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class QTabWidget;
class QTextEdit;
class QVAppIOPinsDialog;
class QVPldProgramBase;
class QVPldProgramPlugIn;
class QWidget;

// The widgets of a form that the dialog works with; the ones a form does not have stay null.
struct QVPldExecWidgets {
    QDialog* dialog = nullptr;
    QComboBox* Instrument = nullptr;
    QComboBox* Operation = nullptr;
    QWidget* OperationTitle = nullptr; // the label of Operation
    QComboBox* InfraOperation = nullptr;
    QWidget* InfraOperationLabel = nullptr;
    QComboBox* OperMode = nullptr;
    QWidget* OperModeTitle = nullptr;
    QComboBox* Results = nullptr;
    QComboBox* TCKCombo = nullptr;
    QSlider* TCKSlider = nullptr;
    QComboBox* StartStatesCb = nullptr;
    QComboBox* EndStatesCb = nullptr;
    QLineEdit* OtherParams = nullptr;
    QLineEdit* VerboseLevel = nullptr;
    QLineEdit* WorkDir = nullptr;
    QLineEdit* SecurityUserValue = nullptr;
    QCheckBox* OverrideVerboseLevel = nullptr;
    QCheckBox* NoLogo = nullptr;
    QCheckBox* UsePrecompiled = nullptr;
    QCheckBox* ShowOutput = nullptr;
    QCheckBox* StopCRCErr = nullptr;
    QCheckBox* NoExec = nullptr;
    QCheckBox* StopConcErr = nullptr;
    QRadioButton* SecurityInput = nullptr;
    QRadioButton* SecurityUser = nullptr;
    QRadioButton* Pod1247 = nullptr;
    QAbstractButton* Options = nullptr;
    QAbstractButton* ShowCommand = nullptr;
    QAbstractButton* Properties = nullptr;
    QAbstractButton* Details = nullptr;
    QAbstractButton* btnOK = nullptr;
    QAbstractButton* btnCancel = nullptr;
    QTextEdit* Command = nullptr;
    QWidget* LblCommand = nullptr;
    QWidget* LblWorkDir = nullptr;
    QTabWidget* InstrumentOptions = nullptr;
    QList<QWidget*> legacyPages; // the form's pages that the host's option pages replace
    QWidget* TabPage_3 = nullptr;
    QVAppIOPinsDialog* m_pIOPinsPage = nullptr;
};

class QVPldProgramExecDlg : public QVAppDlgIds {
public:
    // The programs the dialogs run: the IEEE 1532 programmer ("ExecIsp"), the PLD programmer of
    // the JEDEC ("ExecYostrel") and SVF ("ExecBecYostrel") applications, and the STAPL player
    // ("ExecStapl"; its procedure records keep their kind, 0 optional or 1 recommended, as the symbol
    // text and are stored as "Type"; its command line is the STAPL dialog's own).
    enum class Kind { Isc, Jedec, Svf, Stapl };

    // owner: the plug-in object whose "Oper" and "Show" choices the dialog fills (may be null).
    // instruments and application stay the caller's.
    QVPldProgramExecDlg(Kind kind, QVPldProgramPlugIn* owner, QViInstrument* instruments, QViApplication* application,
                        bool infrastructure, QVSettingsMap* settings);
    ~QVPldProgramExecDlg() override;
    QVPldProgramExecDlg(const QVPldProgramExecDlg&) = delete;
    QVPldProgramExecDlg& operator=(const QVPldProgramExecDlg&) = delete;

    // ---- QVAppDlg ----
    void updateIOPinsPage() override;
    void updateCommandLine() override;
    void widgetsToSettings() override;
    void settingsToWidgets() override;
    // The second file of the run: the program file ("infra" for an infrastructure run).
    QString senthikFile() override { return m_programFile; }
    void setSenthikFile(const QString& text) override { m_programFile = text; }
    QString commandText() override;
    QString workingDir() override;
    void load() override;
    void save() override;

    // ---- what the plug-in and the tests read ----
    Kind kind() const { return m_kind; }
    bool infrastructureMode() const { return m_infrastructure; }
    QString action() const { return m_action; }
    QString operation() const { return m_operation; }
    QString operationMode() const { return m_operationMode; }
    // The device texts ("board:part") that take part.
    QStringList includedDevices() const { return m_includedDevices; }
    // The procedure choices (action, procedure, symbol), all actions.
    QVProcList<QVSymbolProc> includedProcs() const { return m_includedProcs; }
    QVProcList<QVSymbolProc> excludedProcs() const { return m_excludedProcs; }
    // The program options of the JEDEC family (name to value).
    QMap<QString, QString> programOptions() const { return m_programOptions; }
    // The application folder, project path / application: the folder where generation puts the
    // application's files (the record's getFilePath), so the programmer runs where they are; null
    // when the id is not a single folder name (empty, ".", "..", or holding a separator or NUL).
    static QString applicationFolder(const QString& projectPath, const QString& applicationId);

    // The instrument was chosen: its number, executable, first-run default options, TAP count.
    void updateInstrument();
    // The actions of the included parts (every part when none is included) into Operation and the
    // plug-in's "Oper" choices; the stored action or operation chosen again.
    void initOperations();
    // Files the procedures of every offered action that neither list holds yet (JEDEC, SVF).
    void initProcedureLists();

protected:
    // The chosen infrastructure operation (as the settings hold it).
    QString infraOperationText() const { return m_infraOperation; }
    QString caption() const;

    // Called by QVPldExecDlgOn once the form is built: the dialog's construction.
    void construct(const QVPldExecWidgets& widgets);

    // ---- what a plug-in's dialog may add ----
    // Runs the plug-in's details dialog over the dialog's choices; true (and the choices changed)
    // when it was accepted. JEDEC and SVF here.
    virtual bool runDetails(QStringList& devices, QString& action, QVProcList<QVSymbolProc>& included,
                            QVProcList<QVSymbolProc>& excluded);
    // After the operations were filled (construction, details).
    virtual void operationsFilled() {}
    // The options that the plug-in adds after the common ones (the IEEE 1532 stops), and the
    // arguments it adds before the file arguments (the run description).
    virtual QString pluginOptions() { return QString(); }
    virtual QString pluginArguments() { return QString(); }
    // Names that the command quotes besides the GEN and program file: a double quote in any of them
    // refuses the command.
    virtual QStringList quotedNames() { return {}; }
    // A new application: the record has no instrument of its own yet. The settings are still
    // loaded when the host prefers an instrument (its name stands for the missing one), but they are
    // the empty ones of an application never run.
    bool newApplication() const;
    // Keys read and written after the common ones (the IEEE 1532 stops).
    virtual void loadPluginSettings() {}
    virtual void savePluginSettings() {}

    // ---- the form's slots ----
    void slotOK();
    void slotInstrument();
    void slotProperties();
    void slotOperation();
    void slotDetails();
    void slotOptions();
    void slotShowCommand();
    void slotShowOutput();
    void slotFreqCombo();
    void slotFreqSlider(int value);
    // updateIOPinsPage and updateCommandLine, once the dialog is built and not showing its settings.
    void refresh();
    // updateCommandLine alone, likewise.
    void rebuild();

    QVPldExecWidgets w;
    QVPldProgramPlugIn* m_owner;
    QViInstrument* m_instruments;
    QViApplication* m_application;
    QVPldProgramBase* m_record; // the application as a programming record, or null
    QString m_refusedValue;     // the security value the last command was refused for

private:
    QString executableKey() const;
    QString actionOf(const QString& text) const;

    Kind m_kind;
    bool m_infrastructure;
    int m_instrumentNumber = 0;
    QString m_executable;
    int m_maxTaps = 4;
    QString m_operation, m_operationMode, m_showText, m_infraOperation;
    QString m_lastCommand;
    QStringList m_includedDevices;
    QString m_action;
    QVProcList<QVSymbolProc> m_includedProcs, m_excludedProcs;
    QMap<QString, QString> m_programOptions;
    QString m_programFile;
    QMap<QString, int> m_showMap;
    bool m_showing = false;
    bool m_clockFollowing = false;
};

// The dialog on a form class: the form first (a QDialog from uic), then the logic. The form's
// slots that a form has are given their work here; the rest rebuild the command line.
template <class Form>
class QVPldExecDlgOn : public Form, public QVPldProgramExecDlg {
public:
    QVPldExecDlgOn(Kind kind, QVPldProgramPlugIn* owner, QWidget* parent, const char* name, bool modal, int flags,
                   QViInstrument* instruments, QViApplication* application, bool infrastructure,
                   QVSettingsMap* settings)
        : Form(parent, name, modal, Qt::WindowFlags(flags)),
          QVPldProgramExecDlg(kind, owner, instruments, application, infrastructure, settings)
    {
    }

    void setCaption(const QString& text) override { Form::setWindowTitle(text); }
    int exec() override { return Form::exec(); }

    // The form's command builder is the dialog's.
    void updateCommandLine() override { QVPldProgramExecDlg::updateCommandLine(); }

    void OnOK() override { slotOK(); }
    void OnCancel() override { Form::done(0); }
    void OnInstrument() override { slotInstrument(); }
    void OnProperties() override { slotProperties(); }
    void OnOperation() override { slotOperation(); }
    void OnDetails() override { slotDetails(); }
    void OnOptions() override { slotOptions(); }
    void OnShowCommand() override { slotShowCommand(); }
    void OnShowOutput() override { slotShowOutput(); }
    void OnFreqCombo() override { slotFreqCombo(); }
    void OnFreqSlider(int value) override { slotFreqSlider(value); }
    // Slots of the forms that have gang mode, a precompiled run and result views (not the STAPL
    // form): they override the form's slots where it declares them.
    void OnUseGang() { refresh(); }
    void OnGang() { refresh(); }
    void OnPrecompiled() { refresh(); }
    void OnMode() { refresh(); }
    void OnShow() { refresh(); }
    QV_EXEC_DLG_OPTION_SLOTS(refresh(), rebuild())
    void OnInfraOperation() override { rebuild(); }
    void OnSetStartState() override {}
    void OnInternal() override { refresh(); }
    void OnExternal() override { refresh(); }
    void OnFreqExt() override { refresh(); }
    void OnVerbose() override { refresh(); }
    void OnFreqSet() override { refresh(); }

protected:
    // The widgets of the form, the optional ones when it has them, then the construction.
    void constructOnForm()
    {
        QVPldExecWidgets x;
        Form& f = *this;
        x.dialog = this;
        x.Instrument = f.Instrument;
        x.Operation = f.Operation;
        x.InfraOperation = f.InfraOperation;
        x.InfraOperationLabel = f.InfraOperationLabel;
        x.TCKCombo = f.TCKCombo;
        x.TCKSlider = f.TCKSlider;
        x.StartStatesCb = f.StartStatesCb;
        x.EndStatesCb = f.EndStatesCb;
        x.OtherParams = f.OtherParams;
        x.VerboseLevel = f.VerboseLevel;
        x.WorkDir = f.WorkDir;
        x.OverrideVerboseLevel = f.OverrideVerboseLevel;
        x.NoLogo = f.NoLogo;
        x.ShowOutput = f.ShowOutput;
        x.Pod1247 = f.Pod1247;
        x.Options = f.Options;
        x.ShowCommand = f.ShowCommand;
        x.Properties = f.Properties;
        x.Details = f.Details;
        x.btnOK = f.btnOK;
        x.btnCancel = f.btnCancel;
        x.Command = f.Command;
        x.LblCommand = f.LblCommand;
        x.LblWorkDir = f.LblWorkDir;
        x.InstrumentOptions = f.InstrumentOptions;
        x.legacyPages = {f.tab, f.tab_2, f.TabPage_2, f.TabPage_3};
        x.TabPage_3 = f.TabPage_3;
        x.m_pIOPinsPage = f.m_pIOPinsPage;
        if constexpr (requires { f.OperationTitle; })
            x.OperationTitle = f.OperationTitle;
        else
            x.OperationTitle = f.textLabel1;
        if constexpr (requires { f.Results; })
            x.Results = f.Results;
        if constexpr (requires { f.UsePrecompiled; })
            x.UsePrecompiled = f.UsePrecompiled;
        if constexpr (requires { f.OperMode; }) {
            x.OperMode = f.OperMode;
            x.OperModeTitle = f.OperModeTitle;
        }
        if constexpr (requires { f.SecurityUser; }) {
            x.SecurityInput = f.SecurityInput;
            x.SecurityUser = f.SecurityUser;
            x.SecurityUserValue = f.SecurityUserValue;
        }
        if constexpr (requires { f.StopCRCErr; }) {
            x.StopCRCErr = f.StopCRCErr;
            x.NoExec = f.NoExec;
            x.StopConcErr = f.StopConcErr;
        }
        construct(x);
    }
};

// The PLD layout (JEDEC and SVF forms): the slots of its security value and operation modes.
template <class Form>
class QVPldLayoutExecDlg : public QVPldExecDlgOn<Form> {
public:
    using QVPldExecDlgOn<Form>::QVPldExecDlgOn;

    void OnErase() override { this->refresh(); }
    void OnBlankChk() override { this->refresh(); }
    void OnVerify() override { this->refresh(); }
    void OnApplySecurity() override { this->refresh(); }
    void OnSecurityInput() override { this->refresh(); }
    void OnSecurityUser() override { this->refresh(); }
    void OnSecurityUserValue() override { this->refresh(); }
    void OnOperMode() override { this->refresh(); }
};
