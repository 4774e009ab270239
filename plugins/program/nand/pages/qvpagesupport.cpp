#include "qvpagesupport.h"

#include "qvwizardpageowner.h"

#include <istorn/qvrecords.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

// The page images are a resource of this static library.
static void initPageImages()
{
    Q_INIT_RESOURCE(qvmemorypages);
}

namespace {

void endRun(QVWizardPageOwner* owner)
{
    owner->clearNetListCache();
    owner->setWizardCurrentRecord(nullptr);
    owner->setWizardSavedRecord(nullptr);
}

} // namespace

void qvRegisterPageHelp(QVWizardPageOwner* owner, const QString& pageName, QWidget* page)
{
    if (!owner)
        return;
    QVService<QViWhatsThis> help;
    if (help)
        help->registerHelp(owner->wizardHelpTitle(), pageName, page);
}

void qvAcceptWizardRun(QVWizardPageOwner* owner, const QString& applicationId, bool generate)
{
    if (!owner)
        return;
    if (generate)
        owner->generateApplication(applicationId);
    if (QVMemoryBase* saved = owner->wizardSavedRecord())
        saved->release();
    endRun(owner);
}

void qvRestoreSavedRecord(QViApplication* current, QViApplication* saved, const QString& applicationId)
{
    if (!current)
        return;
    QVHeld<QViTestConfiguration> configuration;
    if (current->getTestConfigJTi(configuration.out()) == 0 && configuration) {
        configuration->dropApplication();
    } else {
        QVService<QViDatabase> database;
        if (database && database->testConfiguration(applicationId, configuration.out()) == 0 && configuration) {
            QVHeld<QViApplication> held;
            if (configuration->configApplication(1, held.out()) == 0 && held.get() == current) {
                held.reset();
                configuration->dropApplication();
            }
        }
    }
    if (saved && (!configuration || !configuration->addApplication(saved, true)))
        saved->release(); // no configuration takes it back
}

void qvRejectWizardRun(QVWizardPageOwner* owner, const QString& applicationId)
{
    QVMemoryBase* current = owner ? owner->wizardCurrentRecord() : nullptr;
    if (!current)
        return;
    qvRestoreSavedRecord(current, owner->wizardSavedRecord(), applicationId);
    endRun(owner);
}

QIcon qvPageIcon(const char* name)
{
    static const bool loaded = (initPageImages(), true);
    (void)loaded;
    return QIcon(QStringLiteral(":/qvmemorypages/images/") + QLatin1String(name));
}

QVWaitCursor::QVWaitCursor() : m_on(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
{
    if (m_on)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

QVWaitCursor::~QVWaitCursor()
{
    if (m_on)
        QGuiApplication::restoreOverrideCursor();
}

void qvShowAllFromTemplate(QViApplication* templ, QViApplication* record)
{
    if (!templ || !record)
        return;
    for (int type : {0x100, 0x8000, 0x10000, 0x20000, 0x40000, 0x80000}) {
        if (templ->isApplicationType(type)) {
            record->setExecParamValue(QStringLiteral("Show"), QStringLiteral("All vectors, All nets"));
            return;
        }
    }
}
