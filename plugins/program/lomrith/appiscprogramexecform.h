// The designer form of the IEEE 1532 program plug-in's execution dialog (uic from
// appiscprogramexecform.ui): the "Application" and "I/O Pins" pages and the three legacy pages
// "Controller", "Pod" and "TAP", which the dialog removes. Its slots are empty but OnOK (closes with
// 1); the dialog gives them their work.
#pragma once

#include "ui_appiscprogramexecform.h"

#include <QDialog>

class appiscprogramexecform : public QDialog, public Ui::appiscprogramexecform {
    Q_OBJECT
public:
    explicit appiscprogramexecform(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                  Qt::WindowFlags flags = {});
    ~appiscprogramexecform() override;

public slots:
    virtual void OnOK();
    virtual void OnFreqExt();
    virtual void OnInternal();
    virtual void OnExternal();
    virtual void OnFreqCombo();
    virtual void OnFreqSlider(int);
    virtual void OnUseGang();
    virtual void OnGang();
    virtual void OnInstrument();
    virtual void OnPrecompiled();
    virtual void OnVerbose();
    virtual void OnMode();
    virtual void OnShow();
    virtual void OnCancel();
    virtual void OnFreqSet();
    virtual void OnShowCommand();
    virtual void OnShowOutput();
    virtual void OnDetails();
    virtual void OnOperation();
    virtual void OnUseVerbose();
    virtual void OnNoLogo();
    virtual void OnOtherParams();
    virtual void OnPod1237();
    virtual void OnPod1247();
    virtual void OnUsr0();
    virtual void OnUsr1();
    virtual void OnAw();
    virtual void OnVppE();
    virtual void OnReady();
    virtual void OnAssumePowered();
    virtual void OnLeavePowered();
    virtual void OnSetStartState();
    virtual void OnOptions();
    virtual void OnProperties();
    virtual void OnAssumeStateBefore();
    virtual void OnForceStateAfter();
    virtual void OnStartStatesCb();
    virtual void OnEndStatesCb();
    virtual void OnSetOutput();
    virtual void OnTapNr();
    virtual void OnOutputLevel();
    virtual void OnInputThreshold();
    virtual void OnAllTaps();
    virtual void OnStopConcErr();
    virtual void OnStopCRCErr();
    virtual void OnNoExec();
    virtual void OnInfraOperation();

public:
    // The command builder, after the slots.
    virtual void buildCommandLine();

protected slots:
    virtual void languageChange();

private:
    // The host's "PldProgrammer" instruments, the fifteen gang TAP sets; Reset disabled.
    void init();
};
