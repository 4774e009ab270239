// The settings page of a pull-up/down application: the settings form behind the host's wizard page
// interface. It shows a record's generation settings (or the generator's defaults) and stores them.
#pragma once

#include "qvapppullupdowngensettingswidget.h"

#include <qvconnectionpage.h>

class AppPullUpDownPI;

class QVAppPullUpDownSettingsWizard : public QVAppPullUpDownGenSettingsWidget, public QVConnectionPageCore {
    Q_OBJECT
    Q_INTERFACES(QVAppWizardPage2)
public:
    explicit QVAppPullUpDownSettingsWizard(AppPullUpDownPI* plugin);

    QVInterconnectBase* newPageRecord(const QString& testConfigId, const QViApplication* templ) override;
    QVInterconnectBase* pageRecord(QViApplication* record) const override;
    void showValues(QVInterconnectBase* record, bool defaults) override;
    void storeValues(QVInterconnectBase* record) override;
    void adoptParent(QVInterconnectBase* record, QViApplication* parent) override;

private:
    QVConnectionOptionWidgets options() const;

public slots:
    void slotDef() { defaults(QString()); }
};
