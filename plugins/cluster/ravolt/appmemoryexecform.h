// The designer form of the memory cluster test execution dialog (appMemoryexecform.ui, through uic): the widgets,
// their texts and connections, and the slots that AppMemoryExecDlg gives their work.
#pragma once

#include "ui_appMemoryexecform.h"

#include <qvtestexecform.h>

#include <QDialog>

class appMemoryexecform : public QDialog, public Ui::appMemoryexecform {
    Q_OBJECT
public:
    static constexpr bool kFlash = false;

    explicit appMemoryexecform(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                    Qt::WindowFlags fl = {});
    ~appMemoryexecform() override;

public slots:
    QV_TEST_EXEC_FORM_COMMON_SLOTS
    virtual void OnShowCommand();
    virtual void OnShowOutput();
    virtual void OnInfraOperation();

public:
    virtual void buildCommandLine();

protected slots:
    virtual void languageChange();

private:
    void init();
};
