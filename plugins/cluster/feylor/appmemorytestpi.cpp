/*
 * Supplies the memory test's own parts to the shared test plug-in template. The variant record is
 * built before the constructor body and handed to the template base, the body prepares the
 * generation dialog with its pin pages, and the two create methods answer later requests for an
 * execution dialog or a wizard page. Page names in the variant and the ids tested in createWidget
 * are the same strings and have to stay equal.
 */
#include "appmemorytestpi.h"

#include "appmemorytestexecdlg.h"

#include <qvmemoryelementswizard.h>
#include <qvgendialogs.h>
#include <qvpinassignwizard.h>
#include <qvpinfollowwizard.h>

#include <new>

QV_PLUGIN_OBJECT(AppMemoryTestPI)

namespace {

QVTestVariant memoryTestVariant()
{
    QVTestVariant v;
    v.typeDisplayName = QStringLiteral("Memory Test");
    v.typeIconName = QStringLiteral("APmemoryTest.png");
    v.moduleCaption = QStringLiteral("Dorsimm Plugin");
    v.imagePrefix = QStringLiteral(":/" QV_CLUSTER_MODULE "/images/");
    v.wizard = QStringList{QStringLiteral("Memory Elements")};
    v.wizardModify = QStringList{QStringLiteral("Memory Elements"), QStringLiteral("Pin Assignment"),
                                 QStringLiteral("Pin Follow Assignment")};
    v.deviceOptionsType = 2;
    v.propertyOrder = QStringList{QStringLiteral("Wizard"),        QStringLiteral("WizardModify"),
                                  QStringLiteral("moduleName"),    QStringLiteral("Category"),
                                  QStringLiteral("WizardVersion"), QStringLiteral("CreateMultiple"),
                                  QStringLiteral("DeviceOptionsType")};
    v.archiveList = QVTestVariant::FullList;
    return v;
}

} // namespace

AppMemoryTestPI::AppMemoryTestPI() : QObject(nullptr), QVTestPlugIn(this, memoryTestVariant())
{
    // The dialog and both pages must exist before the tabs are filled, since all three are passed
    // to that call.
    auto* dialog = new QVAppMemoryTestGenDlg();
    genDialog = dialog;
    pinAssignPage = new QVAppMemoryTestPinAssignWizard(this);
    pinFollowPage = new QVAppMemoryTestPinFollowWizard(this);
    qvFillGenerationTabs(dialog, pinAssignPage, pinFollowPage);
    createActions();
}

// Takes things down in the opposite order to the constructor: first the pages, then the dialog
// that got them as tabs.
AppMemoryTestPI::~AppMemoryTestPI()
{
    deletePages();
    deleteGenerationDialog();
}

QVAppDlg* AppMemoryTestPI::createExecDialog(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instrument,
                                  QViApplication* record, bool infrastructure, QVSettingsMap* settings)
{
    // Running out of memory is reported as a null dialog, so a caller has to check the result;
    // other exceptions are not caught.
    try {
        return new AppMemoryTestExecDlg(parent, name, modal, flags, instrument, record, infrastructure, settings);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

QWidget* AppMemoryTestPI::createWidget(const QString& id)
{
    if (id == QLatin1String("Memory Elements"))
        return new QVAppMemoryTestElementsWizard(this);
    if (id == QLatin1String("Pin Assignment"))
        return new QVAppMemoryTestPinAssignWizard(this);
    if (id == QLatin1String("Pin Follow Assignment"))
        return new QVAppMemoryTestPinFollowWizard(this);
    // An id that matches none of the three names is left to the template to answer.
    return QVTestPlugIn::createWidget(id);
}
