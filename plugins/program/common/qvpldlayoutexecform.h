// The designer form of the JEDEC (AppRXMprogramexecform) and the SVF (AppSVFprogramexecform)
// program plug-ins' execution dialogs: the widget tree from each plug-in's .ui file, its texts, and
// in init the host's "PldProgrammer" instruments and the fifteen gang TAP sets. Its slots do nothing
// (OK closes accepted); the execution dialog gives them their work. Compiled into each of the two
// plug-ins, not into the common library: the plug-in names its form class in QV_PLD_LAYOUT_FORM and
// includes its uic header from its own "pldlayoutui.h".
#pragma once

#include "pldlayoutui.h"

#include <QDialog>

class QV_PLD_LAYOUT_FORM : public QDialog, public Ui::QV_PLD_LAYOUT_FORM {
    Q_OBJECT
public:
    explicit QV_PLD_LAYOUT_FORM(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                Qt::WindowFlags flags = {});
    ~QV_PLD_LAYOUT_FORM() override;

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
    virtual void OnErase();
    virtual void OnBlankChk();
    virtual void OnVerify();
    virtual void OnApplySecurity();
    virtual void OnSecurityInput();
    virtual void OnSecurityUser();
    virtual void OnSecurityUserValue();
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
    virtual void OnOperMode();
    virtual void OnDetails();
    virtual void OnInfraOperation();

public:
    // The command builder, after the slots; the execution dialog gives it its work.
    virtual void updateCommandLine();

protected slots:
    virtual void languageChange();

private:
    // The host's "PldProgrammer" instruments, the fifteen gang TAP sets; Reset disabled.
    void init();
};
