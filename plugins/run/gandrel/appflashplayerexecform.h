// The designer form of the flash runner's execution dialog (appflashplayerexecform.ui, through
// uic): the widgets with their names, texts and connections, the slots that AppFlashPlayerExecDlg
// gives their work, and the instrument and gang lists.
#pragma once

#include "ui_appflashplayerexecform.h"

#include <qvtestexecform.h>

#include <QDialog>

class appFlashPlayerexecform : public QDialog, public Ui::appFlashPlayerexecform {
    Q_OBJECT
public:
    explicit appFlashPlayerexecform(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                    Qt::WindowFlags fl = {});
    ~appFlashPlayerexecform() override;

    // The command line of the dialog; empty here.
    virtual void updateCommandLine() {}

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
    virtual void OnCalcSize();
    virtual void OnFileOffset();
    virtual void OnForceACE();
    virtual void OnShowOutput();
    virtual void OnAwPod();
    virtual void OnInfraOperation();
    virtual void OnFlashWord(bool on);

protected slots:
    virtual void languageChange();

private:
    void init();
};
