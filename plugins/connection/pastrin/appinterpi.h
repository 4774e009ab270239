// The interconnect test plug-in object (pastrin): the connection test plug-in over the record
// QVInterconnectTest, its settings page and its execution dialog.
#pragma once

#include <qvconnectionplugin.h>

#include <istorn/qvconnection.h>

#include <QObject>

class AppInterPI : public QObject, public QVConnectionPlugIn {
    Q_OBJECT
    Q_INTERFACES(QViArchive QViStartup QViActions QViDatabasePersist QViAppExec QViAppGen QVApp)
public:
    AppInterPI();
    ~AppInterPI() override;

    QV_PLUGIN_UNKNOWN

    QVAppDlg* createExecDialog(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instrument,
                               QViApplication* record, bool infrastructure, QVSettingsMap* settings) override;
    QVApplication* newRecord(const QString& testConfigId, const QViApplication* templ) override
    {
        return new QVInterconnectTest(testConfigId, templ);
    }
    bool isOwnRecord(QViApplication* record) const override { return dynamic_cast<QVInterconnectTest*>(record); }
    QWidget* newSettingsPage() override;
    QDialog* newGenerationDialog() override;

public slots:
    QV_CONNECTION_PLUGIN_SLOTS
};
