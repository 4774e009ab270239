// The pull-up/down test plug-in object (velkor): the connection test plug-in over the record
// QVPullUpDownTest, its settings page and its execution dialog.
#pragma once

#include <qvconnectionplugin.h>

#include <istorn/qvconnection.h>

#include <QObject>

class AppPullUpDownPI : public QObject, public QVConnectionPlugIn {
    Q_OBJECT
    Q_INTERFACES(QViArchive QViStartup QViActions QViDatabasePersist QViAppExec QViAppGen QVApp)
public:
    AppPullUpDownPI();
    ~AppPullUpDownPI() override;

    QV_PLUGIN_UNKNOWN

    QVAppDlg* createExecDialog(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instrument,
                               QViApplication* record, bool infrastructure, QVSettingsMap* settings) override;
    QVApplication* newRecord(const QString& testConfigId, const QViApplication* templ) override
    {
        return new QVPullUpDownTest(testConfigId, templ);
    }
    bool isOwnRecord(QViApplication* record) const override { return dynamic_cast<QVPullUpDownTest*>(record); }
    QWidget* newSettingsPage() override;
    QDialog* newGenerationDialog() override;

public slots:
    QV_CONNECTION_PLUGIN_SLOTS
};
