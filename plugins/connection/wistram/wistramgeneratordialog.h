// The settings page of an IEEE 1149.6 application: the settings form behind the host's wizard page
// interface. It shows the record's AC instruction, the DC shorted-capacitor test and both relaxation
// times, and stores them.
#pragma once

#include "wistramgeneratorconfigform.h"

#include <qvconnectionpage.h>

class Wistram;

class WistramGeneratorDialog : public WistramGeneratorConfigForm, public QVConnectionPageCore {
    Q_OBJECT
    Q_INTERFACES(QVAppWizardPage2)
public:
    explicit WistramGeneratorDialog(Wistram* plugin);

    QVInterconnectBase* newPageRecord(const QString& testConfigId, const QViApplication* templ) override;
    QVInterconnectBase* pageRecord(QViApplication* record) const override;
    void showValues(QVInterconnectBase* record, bool defaults) override;
    void storeValues(QVInterconnectBase* record) override;
    void adoptParent(QVInterconnectBase* record, QViApplication* parent) override;

public slots:
    void radioUseExtestPulse_clicked() override;
    void radioUseExtestTrain_clicked() override;
    void checkBoxNormalExtest_clicked() override {}
    void waitSpinBox_clicked() override;
    void slotDef() { defaults(QString()); }

private:
    // Checks the two radio buttons as given, also both or neither.
    void setInstruction(bool pulse, bool train);
};
