// The designer form of the memory test execution dialog (appMemoryTestexecform.ui, through uic): the widgets,
// their texts and connections, and the slots that AppMemoryTestExecDlg gives their work.
#pragma once

#include "ui_appMemoryTestexecform.h"

#include <qvtestexecform.h>

#include <QDialog>

class appMemoryTestexecform : public QDialog, public Ui::appMemoryTestexecform {
    Q_OBJECT
public:
    static constexpr bool kFlash = false;

    explicit appMemoryTestexecform(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                    Qt::WindowFlags fl = {});
    ~appMemoryTestexecform() override;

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
