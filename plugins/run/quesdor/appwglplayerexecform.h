// The designer form of the WGL player's execution dialog (appwglplayerexecform): the widget tree of
// the .ui file, its texts, and in init the host's "PldProgrammer" instruments that have a WGL
// player. Its slots do nothing (OK closes accepted); the execution dialog gives them their work.
#pragma once

#include "ui_appwglplayerexecform.h"

#include <qvtestexecform.h>

#include <QDialog>

class appwglplayerexecform : public QDialog, public Ui::appwglplayerexecform {
    Q_OBJECT
public:
    explicit appwglplayerexecform(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                                  Qt::WindowFlags flags = {});
    ~appwglplayerexecform() override;

public slots:
    QV_TEST_EXEC_FORM_FIRST_SLOTS
    QV_TEST_EXEC_FORM_OPTION_SLOTS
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
