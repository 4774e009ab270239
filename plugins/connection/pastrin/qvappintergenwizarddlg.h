// The settings page of an interconnect application: the settings form behind the host's wizard page
// interface. It shows a record's generation settings (or the generator's defaults) and stores them.
#pragma once

#include "qvappintergencfgwidget.h"

#include <qvconnectionpage.h>

class AppInterPI;

class QVAppInterGenWizardDlg : public QVAppInterGenCfgWidget, public QVConnectionPageCore {
    Q_OBJECT
    Q_INTERFACES(QVAppWizardPage2)
public:
    explicit QVAppInterGenWizardDlg(AppInterPI* plugin);

    QVInterconnectBase* newPageRecord(const QString& testConfigId, const QViApplication* templ) override;
    QVInterconnectBase* pageRecord(QViApplication* record) const override;
    void showValues(QVInterconnectBase* record, bool defaults) override;
    void storeValues(QVInterconnectBase* record) override;
    void adoptParent(QVInterconnectBase* record, QViApplication* parent) override;

public slots:
    void slotDef() { defaults(QString()); }
};
