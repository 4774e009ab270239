// The designer form of the flash test execution dialog (appFlashTestexecform.ui, through uic): the widgets,
// their texts and connections, and the slots that AppFlashTestExecDlg gives their work.
#pragma once

#include "ui_appFlashTestexecform.h"

#include <qvtestexecform.h>

#include <QDialog>

class appFlashTestexecform : public QDialog, public Ui::appFlashTestexecform {
    Q_OBJECT
public:
    static constexpr bool kFlash = true;

    explicit appFlashTestexecform(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                    Qt::WindowFlags fl = {});
    ~appFlashTestexecform() override;

public slots:
    QV_TEST_EXEC_FORM_COMMON_SLOTS
    virtual void OnShowCommand();
    virtual void OnShowOutput();
    virtual void OnFlashOperation();
    virtual void OnInfraOperation();

public:
    virtual void buildCommandLine();

protected slots:
    virtual void languageChange();

private:
    void init();
};
