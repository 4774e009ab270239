// The designer form of the infrastructure execution dialog (AppInfraexecform.ui, through uic): the
// widgets, their texts and connections, and the slots that AppInfraExecDlg gives their work. Its
// instrument list holds the instruments of the kind the environment names ("BstInfraExec", else
// "Tester"), every instrument in the host's reduced edition.
#pragma once

#include "ui_AppInfraexecform.h"

#include <qvtestexecform.h>

#include <QDialog>

class AppInfraexecform : public QDialog, public Ui::AppInfraexecform {
    Q_OBJECT
public:
    static constexpr bool kFlash = false;

    explicit AppInfraexecform(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                              Qt::WindowFlags fl = {});
    ~AppInfraexecform() override;

    // The operation label under the name the dialog template uses.
    QLabel* InfraOperationLabel = nullptr;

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

// The instrument kind of the infrastructure dialog: "BstInfraExec" when it is set, not empty and
// shorter than 65,535 characters, else "Tester".
QString infraInstrumentKind();
