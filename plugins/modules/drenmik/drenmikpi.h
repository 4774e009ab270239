// The OPT editor plug-in object: a "Flying Probes" item under each application with a flying-probe
// test in the host's project tree (blue when every SENTHIK file of the application has its OPT file,
// red otherwise), and two commands on it: import an OPT file for every SENTHIK file of the current
// application, and create the OPT (and TPL) file through the OPT creator jorvel.
#pragma once

#include <qvframework/qviplugin.h>
#include <qvframework/qvplugin.h>

#include <QObject>
#include <QStringList>

class QAction;
class QWidget;
struct EngineMessage;

// The plug-in's named interface; it has no operations of its own.
class QV_INTERFACE QViDrenmik : public QViUnknown {
public:
    static const char* iid() { return "QViDrenmik"; }

protected:
    ~QViDrenmik() = default;
};

// The class factory of the plug-in is the framework's: getFactory makes a new one on every call and
// each hands out the interfaces of the library's one DrenmikPI.
using DrenmikPIFactory = QVClassFactory;

class DrenmikPI : public QObject,
                  public QViActions,
                  public QViStartup,
                  public QViDatabasePersist,
                  public QViProject,
                  public QViDrenmik,
                  public QVPlugInObject {
    Q_OBJECT
public:
    DrenmikPI();
    ~DrenmikPI() override;

    QV_PLUGIN_UNKNOWN
    QViResult queryInterfaceByName(const QString& name, void** out) override;

    // "ImportOpt" and "Jorvel", for every privilege but "Operator".
    QAction* action(const QString& id) override;
    QWidget* createWidget(const QString&) override { return nullptr; }

    void registerTypes() override {}
    void selectionChanged() override {}
    void startupIdle() override {}

    bool save(QDomElement&) override { return true; }
    bool load(QDomElement&) override { return true; }
    void persistOperation6(const QString&) override {}

    // The flying-probe item of an application ("Application" items only).
    bool addProjectItems(const QString& itemType, const QString& itemId) override;
    bool removeProjectItem(const QString& itemType, const QString& itemId) override;

    // Copies source over destination through a new file beside it that replaces the destination
    // only when the whole source was read and written. A destination without write permission bits
    // is not replaced. False (after the message box that says why) when nothing was replaced.
    static bool copyFile(const QString& destination, const QString& source);

private slots:
    void message(const QString& text);

public slots:
    void slotImportOpt();
    void slotJorvel();

private:
    static int collectMessage(void* self, const EngineMessage* message);

    QAction* m_importAction = nullptr;
    QAction* m_createAction = nullptr;
    QStringList m_errors; // the error messages of the running OPT creator
};
