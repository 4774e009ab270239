// The designer form of the IEEE 1149.6 settings (WistramGeneratorConfigForm.ui, through uic): the AC
// test with its instruction and relaxation time, and the DC shorted-capacitor test with its own. The
// titled AC group keeps its two radio buttons in one exclusive button group.
#pragma once

#include "ui_WistramGeneratorConfigForm.h"

#include <QWidget>

class QButtonGroup;

class WistramGeneratorConfigForm : public QWidget, public Ui::WistramGeneratorConfigForm {
    Q_OBJECT
public:
    explicit WistramGeneratorConfigForm(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags fl = {});
    ~WistramGeneratorConfigForm() override;

    // The radio buttons "AC Test (Pulse)" and "AC Test (Train)".
    QButtonGroup* acInstruction = nullptr;

public slots:
    virtual void radioUseExtestPulse_clicked();
    virtual void radioUseExtestTrain_clicked();
    virtual void checkBoxNormalExtest_clicked();
    virtual void waitSpinBox_clicked();

protected slots:
    virtual void languageChange() { retranslateUi(this); }
};
