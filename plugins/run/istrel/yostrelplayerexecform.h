// The designer form of the SVF runner's execution dialog (AppYOSTRELSvfPlayerexecform) and, built
// with QV_YOSTREL_JEDEC, of the JEDEC runner's (AppYOSTRELJedecPlayerexecform): the widget tree from
// the .ui file of each build, its texts, and in init the host's "PldProgrammer" instruments and the
// fifteen gang TAP sets. Its slots do nothing (OK closes accepted); the execution dialog gives them
// their work.
#pragma once

#ifdef QV_YOSTREL_JEDEC
#include "ui_appYOSTRELJedecPlayerexecform.h"
#define QV_YOSTREL_EXECFORM AppYOSTRELJedecPlayerexecform
#else
#include "ui_appYOSTRELSvfPlayerexecform.h"
#define QV_YOSTREL_EXECFORM AppYOSTRELSvfPlayerexecform
#endif

#include <QDialog>

class QV_YOSTREL_EXECFORM : public QDialog, public Ui::QV_YOSTREL_EXECFORM {
    Q_OBJECT
public:
    explicit QV_YOSTREL_EXECFORM(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                 Qt::WindowFlags flags = {});
    ~QV_YOSTREL_EXECFORM() override;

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
    virtual void buildCommandLine();

protected slots:
    virtual void languageChange();

private:
    void init();
};

using QVYostrelExecForm = QV_YOSTREL_EXECFORM;
