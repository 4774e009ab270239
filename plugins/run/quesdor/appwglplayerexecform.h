// The designer form of the WGL player's execution dialog (appwglplayerexecform): the widget tree of
// the .ui file, its texts, and in init the host's "PldProgrammer" instruments that have a WGL
// player. Its slots do nothing (OK closes accepted); the execution dialog gives them their work.
#pragma once

#include "ui_appwglplayerexecform.h"

#include <QDialog>

class appwglplayerexecform : public QDialog, public Ui::appwglplayerexecform {
    Q_OBJECT
public:
    explicit appwglplayerexecform(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                  Qt::WindowFlags flags = {});
    ~appwglplayerexecform() override;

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
    virtual void OnShowOutput();
    virtual void OnShowCommand();
    virtual void OnAllTaps();
    virtual void OnBoardTap(const QString&);
    virtual void OnTCK();
    virtual void OnTMS();
    virtual void OnTDO();
    virtual void OnTDI();
    virtual void OnTRST();

public:
    // The command builder, after the slots; the execution dialog gives it its work.
    virtual void buildCommandLine();

protected slots:
    virtual void languageChange();

private:
    void init();
};
