// The runner skeleton: the common part of the plug-in objects of the runner plug-ins. A runner's
// object class derives from QObject first, then from QVRunnerPlugIn, writes QV_PLUGIN_UNKNOWN (one
// reference count for all its interfaces), names the interfaces for Qt's cast with Q_INTERFACES and
// declares the Qt slots, which call the skeleton's handlers:
//   slotInfra, slotExe, OnCommand  -> runCurrent(infrastructure)
//   OnExecStart, OnExecStderr      -> nothing
//   OnExecStdout                   -> appendJobOutput
// Everything else that all runners answer alike is here: the interfaces by name, the actions "Infra"
// and "Execute", the choices of the execution settings "Oper" and "Show", the project save and load
// of the runner's applications and the interface operations that do nothing.
#pragma once

#include <qvframework/qvapp.h>
#include <qvframework/qviplugin.h>
#include <qvframework/qvplugin.h>
#include <qvframework/qvplugincommon.h>
#include <qvframework/qvplugininterfaces.h>

#include <QPixmap>
#include <QString>

class QAction;
class QVmJob;
class QWidget;

class QVRunnerPlugIn : public QViArchive,
                       public QViStartup,
                       public QViActions,
                       public QViDatabasePersist,
                       public QViAppExec,
                       public QViAppCreate,
                       public QViAppGen,
                       public QVApp,
                       public QVPlugInObject {
public:
    // self: the plug-in object as a QObject (parent of the actions, receiver of the job signals);
    // moduleCaption: the type property "moduleName" of the runner's applications; imagePrefix: where
    // the plug-in's image collection lies (":/gandrel/images/").
    QVRunnerPlugIn(QObject* self, const QString& moduleCaption, const QString& imagePrefix);
    ~QVRunnerPlugIn() override;
    QVRunnerPlugIn(const QVRunnerPlugIn&) = delete;
    QVRunnerPlugIn& operator=(const QVRunnerPlugIn&) = delete;

    QObject* pluginObject() const { return m_self; }
    const QString& moduleCaption() const { return m_moduleCaption; }
    // An image of the plug-in's collection by name.
    QPixmap image(const QString& name) const;
    // A text translated in the plug-in object's class.
    QString translate(const char* text, const char* comment = nullptr) const;

    // ---- interfaces by name: the eight interfaces of a runner ----
    QViResult queryInterfaceByName(const QString& name, void** out) override;

    // ---- QViStartup (registerTypes is the runner's) ----
    void selectionChanged() override {}
    void startupIdle() override {}

    // ---- QViActions: "Infra" and "Execute"; createWidget is the runner's ----
    QAction* action(const QString& id) override;

    // ---- QViArchive (archiveFiles is the runner's) ----
    bool archiveOperation5(bool) override { return false; }
    bool archiveOperation6() override { return true; }

    // ---- QViDatabasePersist: the runner's applications in the project document ----
    bool save(QDomElement& section) override;
    bool load(QDomElement& section) override;
    void persistOperation6(const QString&) override {}

    // ---- QViAppExec (execute is the runner's) ----
    int executeOperation5(const QString&, const QString&, bool) override { return 0; }

    // ---- QVApp ----
    QObject* jobReceiver() override { return m_self; }
    // "Oper" and "Show" answer from the lists the execution dialog fills; other keys as the
    // framework answers them (hasSettingValues: false).
    int settingValueCount(const QString& key) override;
    QString settingValueText(const QString& key, int index) override;
    bool hasSettingValues(const QString& key) override;
    QVOperShowChoices& choices() { return m_choices; }

    // ---- what the slots do ----
    // Runs the host's current application (execute with the infrastructure flag).
    void runCurrent(bool infrastructure);
    // Appends a job's output line to its output view when it has one.
    static void appendJobOutput(QVmJob* job, const QString& text);
    // The end of a run: for exit code 0 or 1 the framework's result viewers (showResults), else the
    // host's infrastructure result viewer for an infrastructure run.
    void showRunResults(QVmJob* job, int exitCode);

    // The actions, children of the plug-in object.
    QAction* infraAction = nullptr;
    QAction* executeAction = nullptr;
    // The generation page and dialog that the object keeps (deleted with it).
    QWidget* generationPage = nullptr;
    QWidget* generationDialog = nullptr;

protected:
    // Creates the two actions and connects each to its slot of the plug-in object.
    void createActions();
    // Deletes the generation page and the generation dialog and clears both pointers.
    void deleteGenerationDialog();

private:
    QObject* m_self;
    QString m_moduleCaption;
    QString m_imagePrefix;
    QVOperShowChoices m_choices;
};
