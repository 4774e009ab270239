// The application control plug-in object: six commands that generate or execute the current
// application (or its infrastructure test) through the plug-in module that the host names for the
// application's type and the command. The object is its own class factory; the host gets a new one
// from every getFactory call.
#pragma once

#include <qvframework/qviplugin.h>
#include <qvframework/qvplugin.h>

#include <QObject>

class QAction;

Q_DECLARE_INTERFACE(QViActions, "QViActions")
Q_DECLARE_INTERFACE(QViStartup, "QViStartup")
Q_DECLARE_INTERFACE(QViDatabasePersist, "QViDatabasePersist")
Q_DECLARE_INTERFACE(QViClassFactory, "QViClassFactory")

class QVAppCtrl : public QObject,
                  public QViActions,
                  public QViStartup,
                  public QViDatabasePersist,
                  public QViClassFactory {
    Q_OBJECT
    Q_INTERFACES(QViActions QViStartup QViDatabasePersist QViClassFactory)
public:
    QVAppCtrl();
    ~QVAppCtrl() override;

    // Every part: the object is never deleted through reference counting.
    void addRef() override {}
    void release() override {}
    // "QViActions", "QViDatabasePersist" and "QViStartup" give their parts (0); every other name
    // gives 1 and leaves *out untouched.
    QViResult queryInterface(const QString& name, void** out) override;
    QViResult createInstance(const QString& name, void** out) override { return queryInterface(name, out); }

    // The action of a command id; Generate and UpdateInfra are withheld from a production load.
    QAction* action(const QString& id) override;
    QWidget* createWidget(const QString&) override { return nullptr; }

    void registerTypes() override {}
    // Enables the commands from the current application's capabilities and the user's privilege.
    void selectionChanged() override;
    void startupIdle() override {}

    bool save(QDomElement&) override { return true; }
    bool load(QDomElement&) override { return true; }
    void persistOperation6(const QString&) override {}

public slots:
    void slotInfra();
    void slotReInfra();
    void slotGenerate();
    void slotExecute();
    void slotReExecute();
    void slotUpdInfra();

private:
    enum class Command { UpdateInfra, Infra, Generate, Execute };
    void disableAll();
    // Runs a command on the current application through the module that handles it.
    void run(Command command);
    // Runs Execute or Infra with the host setting "ShowExecDlg" at "no", then empties it.
    void rerun(Command command);

    QAction* m_updateInfra = nullptr;
    QAction* m_infra = nullptr;
    QAction* m_reInfra = nullptr;
    QAction* m_generate = nullptr;
    QAction* m_execute = nullptr;
    QAction* m_reExecute = nullptr;
};
