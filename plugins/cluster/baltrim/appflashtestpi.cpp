/*
 * Sets up the flash test plug-in by describing it in a variant record that the shared template is
 * constructed with. The constructor then makes the generation dialog and its pages, and the
 * destructor deletes them. The remaining methods create the execution dialog and wizard pages on
 * request and recognise that dialog again by its type.
 */
#include "appflashtestpi.h"

#include "appflashtestexecdlg.h"

#include <qvmemoryelementswizard.h>
#include <qvgendialogs.h>
#include <qvpinassignwizard.h>
#include <qvpinfollowwizard.h>

#include <new>

QV_PLUGIN_OBJECT(AppFlashTestPI)

namespace {

// The page names in wizard and wizardModify have to match the ids that createWidget() compares,
// letter for letter. The first list names one page, the second all three.
QVTestVariant flashTestVariant()
{
    QVTestVariant v;
    v.typeDisplayName = QStringLiteral("Flash Test");
    v.typeIconName = QStringLiteral("APflashTest.png");
    v.moduleCaption = QStringLiteral("Brenvale Plugin");
    v.imagePrefix = QStringLiteral(":/" QV_CLUSTER_MODULE "/images/");
    v.wizard = QStringList{QStringLiteral("Memory Elements")};
    v.wizardModify = QStringList{QStringLiteral("Memory Elements"), QStringLiteral("Pin Assignment"),
                                 QStringLiteral("Pin Follow Assignment")};
    v.deviceOptionsType = 4;
    v.propertyOrder = QStringList{QStringLiteral("Wizard"),        QStringLiteral("WizardModify"),
                                  QStringLiteral("Category"),      QStringLiteral("moduleName"),
                                  QStringLiteral("WizardVersion"), QStringLiteral("CreateMultiple"),
                                  QStringLiteral("DeviceOptionsType")};
    v.archiveList = QVTestVariant::SenthikFileList;
    v.operShowChoices = true;
    v.flashOperations = true;
    v.itemSteps = true;
    return v;
}

} // namespace

AppFlashTestPI::AppFlashTestPI() : QObject(nullptr), QVTestPlugIn(this, flashTestVariant())
{
    auto* dialog = new QVAppFlashTestGenDlg();
    genDialog = dialog;
    elementsPage = new QVAppFlashTestElementsWizard(this);
    pinAssignPage = new QVAppFlashTestPinAssignWizard(this);
    pinFollowPage = new QVAppFlashTestPinFollowWizard(this);
    // The dialog and all three pages must exist before the tabs can be filled.
    qvFillGenerationTabs(dialog, pinAssignPage, pinFollowPage, elementsPage);
    createActions();
}

AppFlashTestPI::~AppFlashTestPI()
{
    // The pages go before the dialog that shows them, since a Qt parent deletes its children with
    // itself.
    deletePages();
    deleteGenerationDialog();
}

QVAppDlg* AppFlashTestPI::createExecDialog(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instrument,
                                  QViApplication* record, bool infrastructure, QVSettingsMap* settings)
{
    // Only a failed allocation turns into null; other exceptions pass through to the caller.
    try {
        return new AppFlashTestExecDlg(this, parent, name, modal, flags, instrument, record, infrastructure, settings);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool AppFlashTestPI::acceptsExecDialog(QVAppDlg* dialog)
{
    // A null dialog gives false, as does one of another type.
    return dynamic_cast<AppFlashTestExecDlg*>(dialog) != nullptr;
}

const QVApplicationFile* AppFlashTestPI::chosenFlashFile(QVAppDlg* dialog)
{
    auto* flash = dynamic_cast<AppFlashTestExecDlg*>(dialog);
    // Null for a dialog of another type, so the caller has to check the result.
    return flash ? flash->flashOperationFile() : nullptr;
}

// Each call makes a new page, separate from those the constructor put into the generation dialog,
// and no pointer to it is kept here.
QWidget* AppFlashTestPI::createWidget(const QString& id)
{
    if (id == QLatin1String("Memory Elements"))
        return new QVAppFlashTestElementsWizard(this);
    if (id == QLatin1String("Pin Assignment"))
        return new QVAppFlashTestPinAssignWizard(this);
    if (id == QLatin1String("Pin Follow Assignment"))
        return new QVAppFlashTestPinFollowWizard(this);
    return QVTestPlugIn::createWidget(id);
}
