// The designer form of the STAPL program plug-in's execution dialog (uic from
// appstaplprogramexecform.ui): the instrument and operation rows, the five option pages
// ("Application" with the player's own steps, "Controller", "Pod", "TAP", "I/O Pins"), the command
// and working folder and the buttons. Its slots are empty but OnOK (closes with 1); the dialog gives
// them their work.
#pragma once

#include "ui_appstaplprogramexecform.h"

#include <qvtestexecform.h>

#include <QDialog>

class AppSTAPLProgramexecform : public QDialog, public Ui::AppSTAPLProgramexecform {
    Q_OBJECT
public:
    explicit AppSTAPLProgramexecform(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                     Qt::WindowFlags flags = {});
    ~AppSTAPLProgramexecform() override;

public slots:
    virtual void OnOK();
    virtual void OnFreqExt();
    virtual void OnInternal();
    virtual void OnExternal();
    virtual void OnFreqCombo();
    virtual void OnFreqSlider(int);
    virtual void OnInstrument();
    virtual void OnVerbose();
    virtual void OnCancel();
    virtual void OnFreqSet();
    virtual void OnShowCommand();
    virtual void OnShowOutput();
    virtual void OnOperation();
    QV_TEST_EXEC_FORM_OPTION_SLOTS
    virtual void OnAllTaps();
    virtual void OnDetails();
    virtual void OnInfraOperation();
    virtual void OnShowNotes();
    virtual void OnCheckCRC();
    virtual void OnExecuteStaplFile();

public:
    // The command builder, after the slots; empty here.
    virtual void updateCommandLine();

protected slots:
    virtual void languageChange();

private:
    // The host's "PldProgrammer" instruments; Reset disabled.
    void init();
};
