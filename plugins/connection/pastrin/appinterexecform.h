// The designer form of the interconnect execution dialog (appinterexecform.ui, through uic): the
// widgets, their texts and connections, and the slots that AppInterExecDlg gives their work.
#pragma once

#include "ui_appinterexecform.h"

#include <qvtestexecform.h>

#include <QDialog>

class appinterexecform : public QDialog, public Ui::appinterexecform {
    Q_OBJECT
public:
    static constexpr bool kFlash = false;

    explicit appinterexecform(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                              Qt::WindowFlags fl = {});
    ~appinterexecform() override;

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
