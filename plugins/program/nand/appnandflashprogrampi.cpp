/*
 * Builds the generation dialog with its four pages, makes further wizard pages by id, and creates
 * and feeds the NAND execution dialog. The variant filled in first hands the shared test template
 * its names and lists. The execution methods receive a general dialog pointer and cast it to
 * AppNANDFlashProgramExecDlg, so a dialog of another kind is left alone.
 */
#include "appnandflashprogrampi.h"

#include "appnandflashprogramexecdlg.h"
#include "qvappnandflashprogramsettingswizard.h"

#include <qvgendialogs.h>
#include <qvmemoryelementswizard.h>
#include <qvpinassignwizard.h>
#include <qvpinfollowwizard.h>

#include <rembrik/qvfile.h>

#include <new>

QV_PLUGIN_OBJECT(AppNANDFlashProgramPI)

namespace {

// One constant serves the variant's lists, createWidget and wizardSettingsPage, so the id a
// settings page is noted under and the id it is looked up by stay the same.
const QString kSettings = QStringLiteral("Settings");

QVTestVariant nandProgramVariant()
{
    QVTestVariant v;
    v.typeDisplayName = QStringLiteral("NAND Flash Program");
    v.typeIconName = QStringLiteral("APNANDflashprogram.png");
    v.moduleCaption = QStringLiteral("Kestrevane Plugin");
    v.imagePrefix = QStringLiteral(":/" QV_CLUSTER_MODULE "/images/");
    // createWidget tests for these same strings and for those of wizardModify; an id without a
    // branch there gets a null page.
    v.wizard = QStringList{QStringLiteral("Memory Elements"), kSettings};
    v.wizardModify = QStringList{QStringLiteral("Memory Elements"), kSettings, QStringLiteral("Pin Assignment"),
                                 QStringLiteral("Pin Follow Assignment")};
    v.deviceOptionsType = 64;
    v.propertyOrder = QStringList{QStringLiteral("Wizard"),        QStringLiteral("WizardModify"),
                                  QStringLiteral("Category"),      QStringLiteral("moduleName"),
                                  QStringLiteral("WizardVersion"), QStringLiteral("CreateMultiple"),
                                  QStringLiteral("DeviceOptionsType")};
    v.archiveList = QVTestVariant::ProgramList;
    v.operShowChoices = true;
    v.itemSteps = true;
    v.category = QStringList{QStringLiteral("FlashProgram")};
    v.archiveImageNames = &QVFile::stripPathFromFileName;
    v.keepLastPages = true;
    v.programResults = true;
    return v;
}

} // namespace

AppNANDFlashProgramPI::AppNANDFlashProgramPI() : QObject(nullptr), QVTestPlugIn(this, nandProgramVariant())
{
    auto* dialog = new QVAppNANDFlashProgramGenDlg();
    genDialog = dialog;
    elementsPage = new QVAppNANDFlashProgramElementsWizard(this);
    pinAssignPage = new QVAppNANDFlashProgramPinAssignWizard(this);
    pinFollowPage = new QVAppNANDFlashProgramPinFollowWizard(this);
    settingsPage = new QVAppNANDFlashProgramSettingsWizard(this);
    // The parameters are all plain QWidget pointers, so the compiler would not notice swapped
    // pages. Elements come before settings here, although the settings page gets tab 2 and the
    // elements page ends up without a tab.
    qvFillGenerationTabs(dialog, pinAssignPage, pinFollowPage, elementsPage, settingsPage);
    createActions();
}

AppNANDFlashProgramPI::~AppNANDFlashProgramPI()
{
    // Inserting the page into the tab widget made it a child within the dialog, and a Qt parent
    // deletes its children. Deleting the page first detaches it; if the dialog went first, this
    // pointer would dangle and the page would be deleted twice.
    delete settingsPage;
    settingsPage = nullptr;
    deletePages();
    deleteGenerationDialog();
}

QWidget* AppNANDFlashProgramPI::createWidget(const QString& id)
{
    QWidget* page = nullptr;
    if (id == QLatin1String("Memory Elements"))
        page = new QVAppNANDFlashProgramElementsWizard(this);
    else if (id == QLatin1String("Pin Assignment"))
        page = new QVAppNANDFlashProgramPinAssignWizard(this);
    else if (id == QLatin1String("Pin Follow Assignment"))
        page = new QVAppNANDFlashProgramPinFollowWizard(this);
    else if (id == kSettings)
        page = new QVAppNANDFlashProgramSettingsWizard(this);
    // An unknown id also gets here, with page still null.
    return keepLastPage(id, page);
}

QVAppWizardPage2* AppNANDFlashProgramPI::wizardSettingsPage() const
{
    return qobject_cast<QVAppNANDFlashProgramSettingsWizard*>(lastPage(kSettings));
}


QVAppDlg* AppNANDFlashProgramPI::createExecDialog(QWidget* parent, const char* name, bool modal, int flags,
                                                  QViInstrument* instrument, QViApplication* record,
                                                  bool infrastructure, QVSettingsMap* settings)
{
    // Catches a failed allocation of the dialog or inside its constructor; other exceptions pass
    // on to the caller.
    try {
        return new AppNANDFlashProgramExecDlg(this, parent, name, modal, flags, instrument, record, infrastructure,
                                              settings);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool AppNANDFlashProgramPI::acceptsExecDialog(QVAppDlg* dialog)
{
    return dynamic_cast<AppNANDFlashProgramExecDlg*>(dialog) != nullptr;
}

void AppNANDFlashProgramPI::prepareExecDialog(QVAppDlg* dialog, QViApplication* record, bool infrastructure)
{
    auto* nand = dynamic_cast<AppNANDFlashProgramExecDlg*>(dialog);
    auto* program = dynamic_cast<QVNANDFlashProgram*>(record);
    // The test groups as (infrastructure or no program record), so a record of another kind also
    // empties the file name instead of leaving the one from an earlier run.
    if (nand)
        nand->xdlFileName = infrastructure || !program ? QString() : program->getXdlFileName(false);
}

void AppNANDFlashProgramPI::jobDetails(QVAppDlg* dialog, int& number, QString& environment)
{
    // For another kind of dialog both outputs keep the values the caller put in.
    if (auto* nand = dynamic_cast<AppNANDFlashProgramExecDlg*>(dialog)) {
        number = nandBlockCount(nand->LengthBlocks->text());
        environment = nand->flashOperationText;
    }
}
