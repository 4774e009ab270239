// The settings page of a board-to-board application: the settings form behind the host's wizard
// page interface. It shows a record's generation settings (or the generator's defaults) and stores
// them.
#pragma once

#include "qvappboard2boardgensettingswidget.h"

#include <qvconnectionpage.h>

class AppBoard2BoardPI;

class QVAppBoard2BoardSettingsWizard : public QVAppBoard2BoardGenSettingsWidget, public QVConnectionPageCore {
    Q_OBJECT
    Q_INTERFACES(QVAppWizardPage2)
public:
    explicit QVAppBoard2BoardSettingsWizard(AppBoard2BoardPI* plugin);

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
