/*
 * Sets up the memory cluster test on top of the shared test template. A variant record gives the
 * template its texts, icon, wizard page and property order; the constructor then puts a settings
 * page into the generation dialog and creates the actions. Further pages and execution dialogs are
 * made on request.
 */
#include "appmemorypi.h"

#include "qvappmemorysettingswizard.h"

#include "appmemoryexecdlg.h"
#include "qvappmemorygendlg.h"

#include <QStackedWidget>

#include <new>

#include <qvframework/qvhelpers.h>
#include <rembrik/qvfile.h>

#include <QWidget>

QV_PLUGIN_OBJECT(AppMemoryPI)

namespace {

QVTestVariant memoryClusterTestVariant()
{
    QVTestVariant v;
    v.typeDisplayName = QStringLiteral("Memory Cluster Test");
    v.typeIconName = QStringLiteral("APmemoryClusterTest.png");
    v.moduleCaption = QStringLiteral("Halvoring Plugin");
    v.imagePrefix = QStringLiteral(":/" QV_CLUSTER_MODULE "/images/");
    v.wizard = QStringList{QStringLiteral("settings")};
    v.propertyOrder = QStringList{QStringLiteral("Wizard"), QStringLiteral("moduleName"), QStringLiteral("Category"),
                                  QStringLiteral("WizardVersion")};
    v.archiveList = QVTestVariant::ClusterList;
    return v;
}

} // namespace

AppMemoryPI::AppMemoryPI() : QObject(nullptr), QVTestPlugIn(this, memoryClusterTestVariant())
{
    auto* dialog = new QVAppMemoryGenDlg();
    genDialog = dialog;
    settingsPage = new QVAppMemorySettingsWizard(this);
    dialog->frame->addWidget(settingsPage);
    dialog->frame->setCurrentWidget(settingsPage);
    createActions();
}

AppMemoryPI::~AppMemoryPI()
{
    // The page goes before the dialog whose stack is its parent; a deleted widget leaves its
    // parent, so the dialog cannot delete it a second time.
    delete settingsPage;
    settingsPage = nullptr;
    deleteGenerationDialog();
}

bool AppMemoryPI::clusterDescriptionFile(QViApplication* record, QString& file, int& code)
{
    auto* cluster = dynamic_cast<QVMemoryClusterTest*>(record);
    if (!cluster)
        return false;
    // On an empty name the result is false with file already overwritten; code is set only on
    // success.
    file = cluster->getMcdFileName(1);
    if (file.isEmpty())
        return false;
    code = isSaveAsFromArchiverOld() && QVFile::isFileNameInSpecifiedPath(file, record->getProjectPath()) ? 1 : 101;
    return true;
}

QVAppDlg* AppMemoryPI::createExecDialog(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instrument,
                                  QViApplication* record, bool infrastructure, QVSettingsMap* settings)
{
    try {
        // Only a failed allocation becomes null; other exceptions pass to the caller.
        return new AppMemoryExecDlg(parent, name, modal, flags, instrument, record, infrastructure, settings);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

QWidget* AppMemoryPI::createWidget(const QString& id)
{
    // This page is separate from settingsPage and holds its own current and saved records.
    if (id == QLatin1String("settings"))
        return new QVAppMemorySettingsWizard(this);
    return QVTestPlugIn::createWidget(id);
}
