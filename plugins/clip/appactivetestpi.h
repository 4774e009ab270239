// The vector debugger's plug-in object: the one object of the library that the host sees. It owns
// the twenty actions, the translator, the signal multiplexer that routes the test-window actions to
// the window in front, the generation dialog with its page and the plug-in settings; it registers
// the application type, adds the project-tree entry, loads and saves the applications through their
// record class, generates them, and passes the host's rename events on to the records.
#pragma once

#include "appactivetest.h"

#include <qvframework/qvapp.h>
#include <qvframework/qvmjob.h>
#include <qvframework/qvplugin.h>
#include <qvframework/qvplugininterfaces.h>
#include <qvframework/qviplugin.h>

#include <qvframework/qvappdlg.h>
#include <qvframework/qvihost.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class ActiveTestView;
class QEvent;
class QTranslator;
class QVAppActiveTestGenDlg;
class QVAppActiveTestGenWizardDlg;
class QViDatabase;
class SignalMultiplexer;

class AppActiveTestPI : public QObject,
                        public QViArchive,
                        public QViStartup,
                        public QViActions,
                        public QViDatabasePersist,
                        public QViAppGen,
                        public QViAppExec,
                        public QVApp,
                        public QViSettings,
                        public QViProject,
                        public QVPlugInObject {
    Q_OBJECT
    Q_INTERFACES(QViArchive QViStartup QViActions QViDatabasePersist QViAppExec QViAppGen QVApp)
public:
    // The module name under which the host knows the plug-in, its log page and its message caption.
    static const QString& moduleName();

    AppActiveTestPI();
    ~AppActiveTestPI() override;

    QV_PLUGIN_UNKNOWN
    // "QViAppExec", "QViAppSequence", "QViAppGen", "QViStartup", "QViActions", "QViProject",
    // "QViArchive", "QViSettings", "QViDatabasePersist".
    QViResult queryInterfaceByName(const QString& name, void** out) override;

    // ---- QViArchive ----
    QvArchiveItemList archiveFiles(bool flag) override;
    bool archiveOperation5(bool) override { return false; }
    bool archiveOperation6() override { return true; }

    // ---- QViStartup ----
    void registerTypes() override;
    void selectionChanged() override;
    void startupIdle() override {}

    // ---- QViActions ----
    QAction* action(const QString& id) override;
    QWidget* createWidget(const QString& id) override;

    // ---- QViDatabasePersist ----
    bool save(QDomElement& pluginElement) override { return saveProjectData(pluginElement); }
    bool load(QDomElement& pluginElement) override { return loadProjectData(pluginElement); }
    void persistOperation6(const QString&) override {}
    bool saveProjectData(QDomElement& pluginElement);
    bool loadProjectData(QDomElement& pluginElement);

    // ---- QViAppGen ----
    bool loadApplication(const QDomElement& element, const QVProjectVersion& version) override;
    bool saveApplication(const QString& applicationId, QDomElement& element, const QVProjectVersion& version) override;
    bool generateApplication(const QString& applicationId) override;
    bool generateInfrastructure(const QString& applicationId) override;

    // ---- QViAppExec ----
    bool execute(const QString& applicationId, const QString& testConfigId, bool flag, bool infrastructure) override;
    int executeOperation5(const QString&, const QString&, bool) override { return 0; }

    // ---- QVApp ----
    bool executeItem(const QString& applicationId, const QString& ignored, bool infrastructure,
                     QVSettingsMap* settings) override;
    int editItem(const QString& applicationId, const QString& ignored, bool infrastructure,
                 QVSettingsMap* settings) override;
    int instrumentOptions(const QString& applicationId, const QString& ignored, bool infrastructure,
                          QVSettingsMap* settings) override;
    // The execution dialog; null until the plug-in has one.
    QVAppDlg* createExecDialog(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instrument,
                               QViApplication* record, bool infrastructure, QVSettingsMap* settings) override;
    QObject* jobReceiver() override { return this; }

    // ---- QViSettings ----
    QViSettingsPage* settingsPage() override { return nullptr; }
    bool saveSettings(QDomElement& parent) override;
    bool loadSettings(QDomElement& parent) override;

    // ---- QViProject ----
    bool addProjectItems(const QString& kind, const QString& id) override;
    bool removeProjectItem(const QString& kind, const QString& id) override;

    // ---- state ----
    bool autoRestart() const { return m_settings.autoRestart; }
    bool compareOn() const { return m_settings.compareOn; }
    void setAutoRestart(bool on) { m_settings.autoRestart = on; }
    void setCompareOn(bool on) { m_settings.compareOn = on; }
    QVAppActiveTestGenDlg* generationDialog() const { return m_genDialog; }
    QVAppActiveTestGenWizardDlg* generationPage() const { return m_genPage; }
    SignalMultiplexer* multiplexer() const { return m_multiplexer; }
    QTranslator* translator() const { return m_translator; }
    // The twenty actions in the order of creation.
    const QList<QAction*>& actions() const { return m_actions; }
    QAction* actionByName(const QString& objectName) const;

    // Break Point, Continue Single Step, Single Step and the label and vector actions (the second
    // form leaves Single Step as it is).
    void enableRunActions(bool on);
    void enableRunActionsKeepStep(bool on);

    // The open test windows.
    QWidget* findView(const QString& applicationId) const;
    QList<ActiveTestView*> openWindows() const;
    void forgetView(QWidget* view);
    const QList<QWidget*>& views() const { return m_views; }

    // Subscribes to (or leaves) the host events 1008, 1004, 1014, 1010 and 1007.
    void subscribeEvents(bool on);

public slots:
    void activated(QWidget* window);
    void slotClose();
    bool slotGen(const QString& applicationId);
    void slotExe();
    void slotInfra();
    void slotInstrumentOption();
    void slotUpdInfra();
    void slotOpenEditor();
    // Writes "hh:mm:ss: text" to the host log page "Zudo"; the result of obtaining the log service.
    int message(const QString& text);
    void OnCommand();
    void OnOK() {}
    void OnIdle() { selectionChanged(); }
    void OnExecStart(QVmJob*, const QString&) {}
    void OnExecStdout(QVmJob* job, const QString& text);
    void OnExecStderr(QVmJob*, const QString&) {}
    void OnExecFinish(QVmJob* job, const QString& text, int exitCode);

protected:
    void customEvent(QEvent* event) override;

private:
    struct Settings {
        bool autoRestart = false;
        bool compareOn = false;
    };

    void createActions();
    void loadTranslator();
    // Every vector debugger record of the project, each called once (the database is passed on).
    void forEachRecord(const std::function<void(QViDatabase*, AppActiveTest*)>& each);
    // What an execution operation holds while its dialog is up; released in reverse order.
    struct ExecSession {
        std::optional<QVService<QViDatabase>> database;
        QVHeld<QViApplication> record;
        std::optional<QVService<QViInstrument>> instrument;
        std::unique_ptr<QVAppDlg> dialog;
    };
    // Looks the record up, makes the execution dialog and fills it from the record; false when any
    // step fails (direct: the execute operation, which prepares an infrastructure run first).
    bool prepareExecDialog(ExecSession& session, const QString& applicationId, bool infrastructure, bool direct,
                           QVSettingsMap* settings);
    void setDialogCaption(QVAppDlg* dialog, const char* infraText, const char* appText, const char* comment,
                          bool infrastructure);

    QList<QAction*> m_actions;
    QAction* m_infra = nullptr;
    QAction* m_execute = nullptr;
    QAction* m_updateInfra = nullptr;
    QAction* m_instrument = nullptr;
    QAction* m_openEditor = nullptr;
    QVAppActiveTestGenDlg* m_genDialog = nullptr;
    QVAppActiveTestGenWizardDlg* m_genPage = nullptr;
    SignalMultiplexer* m_multiplexer = nullptr;
    QWidget* m_lastView = nullptr;
    Settings m_settings;
    QPointer<QWidget> m_currentView;
    QList<QWidget*> m_views;
    QTranslator* m_translator = nullptr;
};
