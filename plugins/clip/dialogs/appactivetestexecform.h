// The designer form of the Zudo execution dialog (appactivetestexecform.ui, through uic): the
// widgets, their texts and connections, and the slots that AppActiveTestExecDlg gives their work.
#pragma once

#include "ui_appactivetestexecform.h"

#include <qvtestexecform.h>

#include <QDialog>

class appactivetestexecform : public QDialog, public Ui::appactivetestexecform {
    Q_OBJECT
public:
    static constexpr bool kFlash = false;

    explicit appactivetestexecform(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                              Qt::WindowFlags fl = {});
    ~appactivetestexecform() override;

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
