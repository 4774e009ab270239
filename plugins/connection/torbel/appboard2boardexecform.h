// The designer form of the board-to-board execution dialog (appBoard2Boardexecform.ui, through uic): the
// widgets, their texts and connections, and the slots that AppBoard2BoardExecDlg gives their work.
#pragma once

#include "ui_appBoard2Boardexecform.h"

#include <qvtestexecform.h>

#include <QDialog>

class appBoard2Boardexecform : public QDialog, public Ui::appBoard2Boardexecform {
    Q_OBJECT
public:
    static constexpr bool kFlash = false;

    explicit appBoard2Boardexecform(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                              Qt::WindowFlags fl = {});
    ~appBoard2Boardexecform() override;

public slots:
    QV_TEST_EXEC_FORM_COMMON_SLOTS
    virtual void OnShowOutput();
    virtual void OnShowCommand();
    virtual void OnInfraOperation();

public:
    virtual void buildCommandLine();

protected slots:
    virtual void languageChange();

private:
    void init();
};
