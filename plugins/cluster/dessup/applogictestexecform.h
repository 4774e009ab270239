// The designer form of the logic test execution dialog (appLogicTestexecform.ui, through uic): the widgets,
// their texts and connections, and the slots that AppLogicTestExecDlg gives their work.
#pragma once

#include "ui_appLogicTestexecform.h"

#include <qvtestexecform.h>

#include <QDialog>

class appLogicTestexecform : public QDialog, public Ui::appLogicTestexecform {
    Q_OBJECT
public:
    static constexpr bool kFlash = false;

    explicit appLogicTestexecform(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                    Qt::WindowFlags fl = {});
    ~appLogicTestexecform() override;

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
