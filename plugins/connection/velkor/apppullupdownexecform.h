// The designer form of the pull-up/down execution dialog (appPullUpDownexecform.ui, through uic): the
// widgets, their texts and connections, and the slots that AppPullUpDownExecDlg gives their work.
#pragma once

#include "ui_appPullUpDownexecform.h"

#include <qvtestexecform.h>

#include <QDialog>

class appPullUpDownexecform : public QDialog, public Ui::appPullUpDownexecform {
    Q_OBJECT
public:
    static constexpr bool kFlash = false;

    explicit appPullUpDownexecform(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                              Qt::WindowFlags fl = {});
    ~appPullUpDownexecform() override;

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
