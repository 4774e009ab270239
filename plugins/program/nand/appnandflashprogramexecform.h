// The designer form of the NAND execution dialog (appNANDFlashProgramexecform.ui, through uic): the
// widgets, their texts and connections, and the slots that AppNANDFlashProgramExecDlg gives their
// work.
#pragma once

#include "ui_appNANDFlashProgramexecform.h"

#include <qvtestexecform.h>

#include <QDialog>

// Declares the dialog's reactions as virtual slots, so a signal connected to this class reaches
// the override of a derived dialog by ordinary virtual dispatch. While this class's constructor
// runs, the derived part does not exist yet, so a slot called from there runs the version of this
// class. The uic class is a public base, which makes its public widgets direct members that a
// derived dialog can use by name.
class appNANDFlashProgramexecform : public QDialog, public Ui::appNANDFlashProgramexecform {
    Q_OBJECT
public:
    // Both constants belong to the class and are known at compile time, so they can be read
    // without a dialog object.
    static constexpr bool kFlash = false;
    static constexpr bool kProgram = true;

    explicit appNANDFlashProgramexecform(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                         Qt::WindowFlags fl = {});
    ~appNANDFlashProgramexecform() override;

public slots:
    QV_TEST_EXEC_FORM_COMMON_SLOTS
    virtual void OnShowCommand();
    virtual void OnFlashOperation();
    virtual void OnImageFileName();
    virtual void OnBrowseImageFile();
    virtual void OnBrowseAFA();
    virtual void OnImageFormat();
    virtual void OnImageAFA();
    virtual void OnUnitByte();
    virtual void OnUnitWord();
    virtual void OnStartAddress();
    virtual void OnLength();
    virtual void OnTargetAddress();
    virtual void OnTargetEqStartAddress();
    virtual void OnCalcCRC();
    virtual void OnImageCRC();
    virtual void OnFileOffset();
    virtual void OnForceACE();
    virtual void OnShowOutput();
    virtual void OnAwPod();
    virtual void OnInfraOperation();
    virtual void OnBadBlockHandler();
    virtual void OnNandFlashInitialized();
    virtual void OnBrowseBadBlockHandlerSettingsFile();
    virtual void OnBadBlockHandlerSettingsFile();

public:
    virtual void buildCommandLine();

protected slots:
    virtual void languageChange();

private:
    void init();
};
