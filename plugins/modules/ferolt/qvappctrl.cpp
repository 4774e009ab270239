/*
 * Builds six menu actions, decides which of them the user may trigger, and passes a triggered one
 * to a plug-in module. The constructor creates the actions disabled, and within this class only
 * selectionChanged enables them, by combining the current application's capabilities with the
 * user's rights. Each slot goes through run, directly or by way of rerun, which disables all six
 * actions, fetches the application again and asks the host for the module that serves its type and
 * the command. Host, database and module are looked up for each call and not kept, so each lookup
 * may come back empty and is tested before use.
 */
#include "qvappctrl.h"

#include <qvframework/qviapplication.h>
#include <qvframework/qvihost.h>

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QPixmap>

QV_PLUGIN_OWN_FACTORY(QVAppCtrl)

namespace {

QIcon image(const char* name)
{
    return QIcon(QPixmap(QStringLiteral(":/ferolt/images/") + QLatin1String(name)));
}

// What the user's privilege allows: generating (empty, "Developer", "Engineer") and executing (those
// and "Technician"). Without the host the privilege counts as empty.
struct Rights {
    bool mayGenerate = false;
    bool mayExecute = false;
};

// The comparison is exact and case-sensitive. "Technician" gives mayGenerate false and mayExecute
// true, while an unlisted value such as "Guest" gives neither right.
Rights userRights()
{
    QString privilege;
    if (QVService<QViMain> main; main)
        privilege = main->value(QStringLiteral("UserPrivilege"));
    Rights r;
    r.mayGenerate = privilege.isEmpty() || privilege == QLatin1String("Developer") ||
                    privilege == QLatin1String("Engineer");
    r.mayExecute = r.mayGenerate || privilege == QLatin1String("Technician");
    return r;
}

} // namespace

QVAppCtrl::QVAppCtrl()
{
    // One row per action. The member's address is stored so that the loop can fill the pointer,
    // and QT_TR_NOOP only marks a text for translation, the lookup being done by tr() in the loop.
    struct Spec {
        QAction** action;
        const char* objectName;
        const char* menuText;
        const char* image;
        void (QVAppCtrl::*slot)();
        const char* tip;
    };
    const Spec specs[] = {
        {&m_updateInfra, QT_TR_NOOP("Generate infrastructure test only"), QT_TR_NOOP("&Generate Infrastructure Only"),
         "APinfraonly.png", &QVAppCtrl::slotUpdInfra, QT_TR_NOOP("Generate infrastructure test only")},
        {&m_infra, QT_TR_NOOP("Infra"), QT_TR_NOOP("Execute Infrastructure ..."), "APinfratest.png",
         &QVAppCtrl::slotInfra, QT_TR_NOOP("Execute infrastructure test")},
        {&m_reInfra, QT_TR_NOOP("ReInfra"), QT_TR_NOOP("Re-execute Infrastructure"), "APreinfratest.png",
         &QVAppCtrl::slotReInfra, QT_TR_NOOP("Re-execute infrastructure test")},
        {&m_generate, QT_TR_NOOP("Generate"), QT_TR_NOOP("Generate"), "APgenerate.png", &QVAppCtrl::slotGenerate,
         QT_TR_NOOP("Generate application")},
        {&m_execute, QT_TR_NOOP("Execute"), QT_TR_NOOP("Execute ..."), "APexecute.png", &QVAppCtrl::slotExecute,
         QT_TR_NOOP("Execute application")},
        {&m_reExecute, QT_TR_NOOP("ReExecute"), QT_TR_NOOP("Re-execute"), "APreexecute.png",
         &QVAppCtrl::slotReExecute, QT_TR_NOOP("Re-execute application")},
    };
    for (const Spec& s : specs) {
        // The plug-in object is the parent, so Qt deletes the actions along with it.
        auto* a = new QAction(image(s.image), tr(s.menuText), this);
        a->setShortcut(QKeySequence());
        a->setObjectName(tr(s.objectName));
        connect(a, &QAction::triggered, this, s.slot);
        a->setToolTip(tr(s.tip));
        // No application has been examined yet, so nothing may be triggered before the first
        // selectionChanged.
        a->setEnabled(false);
        *s.action = a;
    }
}

QVAppCtrl::~QVAppCtrl() = default;

QViResult QVAppCtrl::queryInterface(const QString& name, void** out)
{
    if (!out)
        return QVInterface::QViResultNotAvailable;
    // Each cast matters: the base classes lie at different addresses inside the object, and a void
    // pointer no longer carries the type needed to adjust it later.
    if (name == QLatin1String("QViActions"))
        *out = static_cast<QViActions*>(this);
    else if (name == QLatin1String("QViDatabasePersist"))
        *out = static_cast<QViDatabasePersist*>(this);
    else if (name == QLatin1String("QViStartup"))
        *out = static_cast<QViStartup*>(this);
    else
        return QVInterface::QViResultNotAvailable;
    return QVInterface::QViResultOk;
}

// Ids are matched against fixed strings, not against the translated object names. A null result
// means either an unknown id or a generating command withheld in a production load.
QAction* QVAppCtrl::action(const QString& id)
{
    if (id == QLatin1String("Infra"))
        return m_infra;
    if (id == QLatin1String("ReInfra"))
        return m_reInfra;
    if (id == QLatin1String("Execute"))
        return m_execute;
    if (id == QLatin1String("ReExecute"))
        return m_reExecute;
    // The four executing ids have been answered above, so this test affects only the generating
    // ones. Without a host the condition is false and they are still handed out.
    if (QVService<QViMain> main; main && main->projectValue(QStringLiteral("ProjectLoadType")) == QLatin1String("Production"))
        return nullptr;
    if (id == QLatin1String("UpdateInfra"))
        return m_updateInfra;
    if (id == QLatin1String("Generate"))
        return m_generate;
    return nullptr;
}

void QVAppCtrl::disableAll()
{
    // Dereferences all six pointers unchecked, relying on the constructor having filled each one.
    for (QAction* a : {m_infra, m_reInfra, m_generate, m_updateInfra, m_execute, m_reExecute})
        a->setEnabled(false);
}

void QVAppCtrl::selectionChanged()
{
    const Rights rights = userRights();
    QVService<QViDatabase> db;
    QVHeld<QViApplication> record;
    if (!db || db->application(QString(), 0, record.out()) != QVInterface::QViResultOk || !record) {
        record.take(); // nothing was handed out
        disableAll();
        return;
    }
    // Execution and its repeat share one condition. For a technician on an application with every
    // capability, the four executing actions are enabled and the two generating ones stay
    // disabled.
    const bool infra = record->enableInfraExecution() && rights.mayExecute;
    const bool execute = record->enableExecution() && rights.mayExecute;
    m_infra->setEnabled(infra);
    m_reInfra->setEnabled(infra);
    m_generate->setEnabled(record->enableGeneration() && rights.mayGenerate);
    m_updateInfra->setEnabled(record->enableInfraGeneration() && rights.mayGenerate);
    m_execute->setEnabled(execute);
    m_reExecute->setEnabled(execute);
}

void QVAppCtrl::run(Command command)
{
    // Nothing below enables the actions again, whether the command succeeds or returns early; that
    // takes another selectionChanged.
    disableAll();
    QVService<QViDatabase> db;
    if (!db)
        return;
    QVHeld<QViApplication> record;
    if (db->application(QString(), 0, record.out()) != QVInterface::QViResultOk || !record) {
        record.take();
        return;
    }
    // The rights are checked again here: an action handed out earlier stays reachable after the
    // privilege or the application changed.
    const Rights rights = userRights();
    // The id is the key for the module lookup. Repeats arrive here with the same Command as the
    // first execution, so they reach the same module.
    QString commandId;
    bool allowed = false;
    switch (command) {
    case Command::UpdateInfra:
        commandId = QStringLiteral("UpdateInfra");
        allowed = record->enableInfraGeneration() && rights.mayGenerate;
        break;
    case Command::Infra:
        commandId = QStringLiteral("Infra");
        allowed = record->enableInfraExecution() && rights.mayExecute;
        break;
    case Command::Generate:
        commandId = QStringLiteral("Generate");
        allowed = record->enableGeneration() && rights.mayGenerate;
        break;
    case Command::Execute:
        commandId = QStringLiteral("Execute");
        allowed = record->enableExecution() && rights.mayExecute;
        break;
    }
    if (!allowed)
        return;
    QVService<QViTypeActions> types;
    if (!types)
        return;
    const QString module = types->moduleForAction(record->getClassName(), commandId);
    if (module.isEmpty())
        return;
    if (command == Command::Infra || command == Command::Execute) {
        // One interface serves both kinds of execution; the last argument is true for the
        // infrastructure test and false for the application.
        QVService<QViAppExec> exec(QStringLiteral("QViAppExec"), module);
        if (exec)
            exec->execute(record->getApplicationId(), record->getTestConfigId(), true, command == Command::Infra);
        return;
    }
    QVService<QViAppGen> gen(QStringLiteral("QViAppGen"), module);
    if (!gen)
        return;
    if (command == Command::Generate) {
        // The "done" mark is written only when the generator reports success, so a failed run
        // leaves the parameter as it was.
        if (gen->generateApplication(record->getApplicationId()))
            record->setExecParamValue(QStringLiteral("ContentGenerated"), QStringLiteral("done"));
    } else if (gen->generateInfrastructure(record->getApplicationId())) {
        record->setExecParamValue(QStringLiteral("InfraGenerated"), QStringLiteral("done"));
    }
}

void QVAppCtrl::rerun(Command command)
{
    // The setting must be in place before run starts the module. It is emptied afterwards even if
    // run returned early, and a value it held earlier is not restored.
    if (QVService<QViMain> main; main)
        main->setValue(QStringLiteral("ShowExecDlg"), QStringLiteral("no"));
    run(command);
    if (QVService<QViMain> main; main)
        main->setValue(QStringLiteral("ShowExecDlg"), QString());
}

void QVAppCtrl::slotInfra()
{
    run(Command::Infra);
}

void QVAppCtrl::slotReInfra()
{
    rerun(Command::Infra);
}

void QVAppCtrl::slotGenerate()
{
    run(Command::Generate);
}

void QVAppCtrl::slotExecute()
{
    run(Command::Execute);
}

void QVAppCtrl::slotReExecute()
{
    rerun(Command::Execute);
}

void QVAppCtrl::slotUpdInfra()
{
    run(Command::UpdateInfra);
}
