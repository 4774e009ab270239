// The "I/O Pins" page of the execution dialogs (widget build only): QVAppIOPinsForm is the
// designer form, QVAppIOPinsDialog the page that works on the execution dialog's settings block,
// stores its values as execution settings and applies them at once with "&Apply Now", running the
// instrument's "ExecBcu" utility through the host's process service and reading back its result
// file "iopins.dat".
#pragma once

#include "qvappdlg.h"
#include "qvappiopins.h"
#include "qvmjob.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QViApplication;
class QViInstrument;

namespace Ui {
class QVAppIOPinsForm;
}

// The designer form (caption "I/O Pins"). Its five slots only warn that they are not implemented;
// QVAppIOPinsDialog replaces them.
class QVAppIOPinsForm : public QWidget {
    Q_OBJECT
public:
    // fl: widget flags as a number (Qt::WindowFlags), 0 for a child widget.
    explicit QVAppIOPinsForm(QWidget* parent = nullptr, const char* name = nullptr, int fl = 0);
    ~QVAppIOPinsForm() override;

    QGroupBox* buttonGroup19 = nullptr;
    QCheckBox* IOAllTaps = nullptr;
    QLabel* textLabelTap = nullptr;
    QSpinBox* IOTapNr = nullptr;
    QLabel* textLabelControl = nullptr;
    QLabel* textLabelData = nullptr;
    QCheckBox* UseWriteIO = nullptr;
    QLineEdit* WriteIOControl = nullptr;
    QLineEdit* WriteIOData = nullptr;
    QCheckBox* UseReadIO = nullptr;
    QLineEdit* ReadIOControl = nullptr;
    QLineEdit* ReadIOData = nullptr;
    QPushButton* ApplyButton = nullptr;

public slots:
    virtual void OnIOAllTaps();
    virtual void OnIOTapNr();
    virtual void OnUseReadIO();
    virtual void OnUseWriteIO();
    virtual void OnApplyNow();

private:
    std::unique_ptr<Ui::QVAppIOPinsForm> m_ui;
};

class QVAppIOPinsDialog : public QVAppIOPinsForm {
    Q_OBJECT
public:
    // Builds the form as a child of parent (the owner), with the Apply button disabled and the
    // read edits in the page's background colour.
    explicit QVAppIOPinsDialog(QWidget* parent = nullptr, const char* name = nullptr, int fl = 0);
    ~QVAppIOPinsDialog() override;

    // Set-up by the owning execution dialog.
    void setApplication(QViApplication* record) { this->record = record; }
    void setTapSettings(InstrSettings* settings) { this->settings = settings; }
    void setInstrumentName(const QString& name) { instrumentName = name; }
    void setInstrumentKind(const QString& kind) { instrumentKind = kind; }
    void setWorkingDir(const QString& dir) { workingDir = dir; }
    void setInstrumentInterface(QViInstrument* instrument) { this->instrument = instrument; }
    void setDialogButtons(QWidget* first, QWidget* second);
    // The number of TAPs of the instrument; the TAP spin box offers 1 to n.
    void setMaxTaps(int n);
    void setOtherParams(const QString& text) { otherParams = text; }
    void setExecDialog(QVAppDlg* dialog) { execDialog = dialog; }
    void setNoLOption(bool on) { noLOption = on; }

    // Settings (through execDialog, else the record) into the block and the widgets, and back.
    void loadSettings();
    void storeSettings();
    void showAllTapsState();
    void storeAllTapsState();
    void storeValues();
    void showTapValues();
    void updateControls();

    // The options and the utility command of a mode (qvio::ModeRead, ModeWrite, ModeWriteRead).
    QString lOption() const;
    QString ioOption(int mode) const;
    QString utilityCommand(int mode) const;
    // Starts the utility of a mode through the host's process service; true when it started.
    bool runUtility(int mode);
    // Reads the utility's result file into TAP words 8 and 9 and the read edits of the TAP shown.
    void readResults();
    // True from "&Apply Now" until the last utility run has ended.
    bool isRunning() const { return m_running; }

    int currentTap = 1;
    InstrSettings* settings = nullptr;
    QString workingDir;
    QString instrumentName;
    QString instrumentKind;
    QViInstrument* instrument = nullptr;
    QViApplication* record = nullptr;
    QPointer<QWidget> ownerButtons[2];
    bool reserved = false;
    bool noLOption = false;
    QWidget* owner = nullptr;
    QVAppDlg* execDialog = nullptr;
    int maxTaps = 4;
    QString otherParams;

public slots:
    void OnIOAllTaps() override;
    void OnIOTapNr() override;
    void OnUseReadIO() override;
    void OnUseWriteIO() override;
    void OnApplyNow() override;
    // The host's process service reports the end of a utility run.
    void ProcessReady(QVmJob* job, const QString& Msg, int ExitCode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString setting(const QString& key) const;
    void setSetting(const QString& key, const QString& value);
    // Starts the next queued utility run; ends the application of the values when none starts.
    void startNextRun();
    // Re-enables the controls and the owner's window closing, and stores the settings.
    void finishRuns(bool readDone);
    void setBusy(bool busy);

    bool m_running = false;
    QList<int> m_queue;     // modes still to run
    int m_currentMode = 0;  // the mode running now (0: none)
    QPointer<QWidget> m_closeBlocked;
};
