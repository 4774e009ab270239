/*
 * Builds the logic test plug-in object on top of the shared test template. A variant record with
 * the texts, wizard page lists and property order goes to the template base first; the constructor
 * then makes the generation dialog and its two pin pages. Wizard pages and the execution dialog
 * are made later, on request. The names in the variant's page lists are spelled exactly like the
 * ids that createWidget compares, so a renamed page has to be changed in both places.
 */
#include "applogictestpi.h"

#include "applogictestexecdlg.h"
#include "qvapplogictestelementswizard.h"

#include <qvgendialogs.h>
#include <qvpinassignwizard.h>
#include <qvpinfollowwizard.h>

#include <new>

QV_PLUGIN_OBJECT(AppLogicTestPI)

namespace {

QVTestVariant logicTestVariant()
{
    QVTestVariant v;
    v.typeDisplayName = QStringLiteral("Logic Test");
    v.typeIconName = QStringLiteral("APlogicTest.png");
    v.moduleCaption = QStringLiteral("Quistrel Plugin");
    v.imagePrefix = QStringLiteral(":/" QV_CLUSTER_MODULE "/images/");
    v.wizard = QStringList{QStringLiteral("Logic Elements")};
    v.wizardModify = QStringList{QStringLiteral("Logic Elements"), QStringLiteral("Pin Assignment"),
                                 QStringLiteral("Pin Follow Assignment")};
    v.deviceOptionsType = 1;
    v.propertyOrder = QStringList{QStringLiteral("Wizard"),         QStringLiteral("WizardModify"),
                                  QStringLiteral("moduleName"),     QStringLiteral("WizardVersion"),
                                  QStringLiteral("CreateMultiple"), QStringLiteral("DeviceOptionsType"),
                                  QStringLiteral("Category")};
    v.archiveList = QVTestVariant::FullList;
    return v;
}

} // namespace

AppLogicTestPI::AppLogicTestPI() : QObject(nullptr), QVTestPlugIn(this, logicTestVariant())
{
    auto* dialog = new QVAppLogicTestGenDlg();
    genDialog = dialog;
    pinAssignPage = new QVAppLogicTestPinAssignWizard(this);
    pinFollowPage = new QVAppLogicTestPinFollowWizard(this);
    qvFillGenerationTabs(dialog, pinAssignPage, pinFollowPage);
    createActions();
}

// The pages go before the dialog whose tabs were filled with them.
AppLogicTestPI::~AppLogicTestPI()
{
    deletePages();
    deleteGenerationDialog();
}

QVAppDlg* AppLogicTestPI::createExecDialog(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instrument,
                                  QViApplication* record, bool infrastructure, QVSettingsMap* settings)
{
    // Only a failed allocation becomes a null result; any other exception from the dialog's
    // constructor passes on to the caller.
    try {
        return new AppLogicTestExecDlg(parent, name, modal, flags, instrument, record, infrastructure, settings);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// A known id gives a new page on each call, separate from the two pin pages the constructor keeps.
// The match is exact, including case and spaces.
QWidget* AppLogicTestPI::createWidget(const QString& id)
{
    if (id == QLatin1String("Logic Elements"))
        return new QVAppLogicTestElementsWizard(this);
    if (id == QLatin1String("Pin Assignment"))
        return new QVAppLogicTestPinAssignWizard(this);
    if (id == QLatin1String("Pin Follow Assignment"))
        return new QVAppLogicTestPinFollowWizard(this);
    return QVTestPlugIn::createWidget(id);
}
