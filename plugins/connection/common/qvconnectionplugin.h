// The plug-in object of the connection test plug-ins: the cluster test template (registration,
// actions, interfaces by name, archive list, project document, generation, runs) with what the
// connection family has in common. A plug-in derives its object from QObject and QVConnectionPlugIn,
// writes QV_PLUGIN_UNKNOWN and QV_CONNECTION_PLUGIN_SLOTS, and supplies its record class, its
// settings page and its execution dialog.
#pragma once

#include <qvtestplugin.h>

#include <qvframework/qvmjob.h>

class QDialog;

// The names that differ between the connection test plug-ins.
struct QVConnectionNames {
    QString typeDisplayName; // "Interconnect Test"
    QString typeIconName;    // "APinterconnecttest.png"
    QString moduleCaption;   // "Application Interconnect Plugin"
    QString imagePrefix;     // ":/pastrin/images/"
    // The type properties in the order the plug-in sets them.
    QStringList propertyOrder = {QStringLiteral("Wizard"), QStringLiteral("WizardVersion"), QStringLiteral("moduleName"),
                                 QStringLiteral("Category")};
    // The shell's button that reaches the page's slotDef().
    QString defaultButton = QStringLiteral("Default");
    // The first action's object name, the action slots and the "Infra" tool tip.
    QVGenerationActionNames actionNames;
    // The long test configuration attribute of the project XML.
    QString configAttributeLong = QStringLiteral("cfgID");
    // The run: its job flags, one I/O pins update before the command line, and a cancelled run
    // reported as an error.
    unsigned jobFlags = 0x40004u;
    bool singleIOPinsUpdate = false;
    bool cancelledIsError = false;
};

// The template's description of a connection test plug-in: the wizard page "settings" and the
// archive list without SDF, SLF and dictionary files.
QVTestVariant connectionTestVariant(const QVConnectionNames& names);

class QVConnectionPlugIn : public QVTestPlugIn {
public:
    QVConnectionPlugIn(QObject* self, const QVConnectionNames& names);
    ~QVConnectionPlugIn() override;

    // ---- what each plug-in supplies ----
    // A new settings page for this plug-in (owned by the caller), or null.
    virtual QWidget* newSettingsPage() = 0;
    // The generation dialog shell, not shown; its Defaults button is connected to the page.
    virtual QDialog* newGenerationDialog() = 0;

    // "settings" gives a new settings page (the host owns it); any other id null.
    QWidget* createWidget(const QString& id) override;

    // The settings page inside the generation dialog, owned by the plug-in object.
    QWidget* genPage = nullptr;

protected:
    // Builds the generation dialog with its page in the dialog's widget stack ("frame") and the
    // actions; called once by the plug-in's constructor.
    void createGenDialogAndActions();
    // Deletes the page, then the dialog; called by the plug-in's destructor.
    void deleteGenDialog();

private:
    QString m_defaultButton;
};

// The Qt slots of a connection test plug-in object, in their order: the four action targets, the
// host's command, OK and idle calls, and the job's four signals. Written after "public slots:".
#define QV_CONNECTION_PLUGIN_SLOTS                                                                                      \
    void slotUpdInfra() { updateCurrentInfrastructure(); }                                                             \
    void slotInfra() { testCurrentInfrastructure(); }                                                                  \
    void slotGen() { generateCurrentApplication(); }                                                                   \
    void slotExe() { executeCurrentApplication(); }                                                                    \
    void OnCommand() { executeCurrentApplication(); }                                                                  \
    void OnOK() {}                                                                                                     \
    void OnIdle() { selectionChanged(); }                                                                              \
    void OnExecStart(QVmJob*, const QString&) {}                                                                       \
    void OnExecStdout(QVmJob* job, const QString& text)                                                                \
    {                                                                                                                  \
        if (job && job->outputView)                                                                                    \
            job->outputView->append(text);                                                                             \
    }                                                                                                                  \
    void OnExecStderr(QVmJob*, const QString&) {}                                                                      \
    void OnExecFinish(QVmJob* job, const QString& text, int exitCode) { reportResult(job, text, exitCode); }
