// A plug-in used only by tests, built like every application plug-in: it serves the application
// interfaces by name and reaches the host only through service lookups.
#pragma once

#include <lisvard/qvapplication.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvmjob.h>
#include <qvframework/qviplugin.h>
#include <qvframework/qvplugin.h>

#include <QObject>

// Adds no state or behaviour to QVApplication: both constructor arguments go straight to the base.
// Q_OBJECT still gives it a meta-object of its own, so Qt's runtime type checks can tell a probe
// record from any other application.
class ProbeRecord : public QVApplication {
    Q_OBJECT
public:
    // With both defaults it can be built without arguments, giving a null id and no template;
    // explicit keeps a bare QString from converting silently into a record.
    explicit ProbeRecord(const QString& testConfigId = QString(), const QViApplication* templ = nullptr)
        : QVApplication(testConfigId, templ)
    {
    }
};

// One object implements all the plug-in interfaces, so a caller reaches each role through
// queryInterfaceByName and ends up on the same instance and its one m_typeKey. QObject has to stay
// the first base, because moc requires that under multiple inheritance.
class ProbePI : public QObject,
                public QViArchive,
                public QViStartup,
                public QViActions,
                public QViDatabasePersist,
                public QViAppExec,
                public QViAppCreate,
                public QViAppGen,
                public QViAppSequence,
                public QVPlugInObject {
    Q_OBJECT
public:
    ProbePI();
    ~ProbePI() override;

    QV_PLUGIN_UNKNOWN
    QViResult queryInterfaceByName(const QString& name, void** out) override;

    void registerTypes() override;
    void selectionChanged() override;
    void startupIdle() override {}

    QAction* action(const QString& id) override;
    QWidget* createWidget(const QString& id) override;

    QvArchiveItemList archiveFiles(bool flag) override;
    // Fixed answers that touch no state: operation 5 reports false and operation 6 true, whatever
    // the argument.
    bool archiveOperation5(bool) override { return false; }
    bool archiveOperation6() override { return true; }

    bool save(QDomElement& parent) override;
    bool load(QDomElement& parent) override;
    void persistOperation6(const QString&) override {}

    bool execute(const QString& applicationId, const QString& testConfigId, bool flag, bool infrastructure) override;
    int executeOperation5(const QString&, const QString&, bool) override { return 0; }

    bool createApplication(const QString& name, const QString& templateName, const QVSettingsMap& keys,
                           QString* createdName) override;
    bool setApplicationValue(const QString& applicationId, const QString& ignored, const QString& key,
                             const QString& value) override;
    QString applicationValue(const QString& applicationId, const QString& ignored, const QString& key) override;

    // The element is read-only here, while saveApplication receives a writable one to fill.
    bool loadApplication(const QDomElement& element, const QVProjectVersion& version) override;
    bool saveApplication(const QString& applicationId, QDomElement& element, const QVProjectVersion& version) override;
    bool generateApplication(const QString& applicationId) override;
    bool generateInfrastructure(const QString& applicationId) override;

    bool executeItem(const QString& applicationId, const QString&, bool infrastructure, QVSettingsMap*) override;
    int editItem(const QString&, const QString&, bool, QVSettingsMap*) override { return 0; }
    int instrumentOptions(const QString&, const QString&, bool, QVSettingsMap*) override { return 0; }
    int sequenceOperation7(const QString&, const QString&, bool, QVSettingsMap*) override { return 0; }
    // The three receivers are dropped, so nothing is ever delivered to an object registered here.
    void setExitReceiver(QObject*, const char*) override {}
    void setStdoutReceiver(QObject*, const char*) override {}
    void setStderrReceiver(QObject*, const char*) override {}
    // These three answers agree with each other: no values, hence a null text for any index.
    int settingValueCount(const QString&) override { return 0; }
    QString settingValueText(const QString&, int) override { return QString(); }
    bool hasSettingValues(const QString&) override { return false; }

public slots:
    // As slots these can be found by their signature text at run time, so a changed name or
    // parameter list breaks string-based connections without a compile error.
    void OnExecStart(QVmJob* job, const QString& text);
    void OnExecStdout(QVmJob* job, const QString& text);
    void OnExecStderr(QVmJob* job, const QString& text);
    void OnExecFinish(QVmJob* job, const QString& text, int exitCode);

private:
    void log(const QString& text);
    QString m_typeKey;
};
