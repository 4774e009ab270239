#include "appsvfprogrampi.h"

#include "appsvfprogramexecdlg.h"

#include <istorn/qvpldprogram.h>

#include <new>

QV_PLUGIN_OBJECT(AppSVFProgramPI)

const QString AppSVFProgramPI::kModuleCaption = QStringLiteral("Application SVF Program Plugin");

namespace {

QVPldProgramVariant programVariant()
{
    QVPldProgramVariant v;
    v.moduleCaption = AppSVFProgramPI::kModuleCaption;
    v.typeDisplayName = QStringLiteral("PLD SVF Program");
    v.typeIconName = QStringLiteral("APsvfprogram.png");
    v.wizardPage = QStringLiteral("SVF targets");
    v.category = QStringLiteral("PLDProgram");
    v.imagePrefix = QStringLiteral(":/" QV_PLD_MODULE "/images/");
    v.moduleNameBeforeCategory = true;
    v.actionsWithModuleName = true;
    return v;
}

} // namespace

AppSVFProgramPI::AppSVFProgramPI() : QObject(nullptr), QVPldProgramPlugIn(this, programVariant())
{
    createActions();
    auto* dialog = new QVAppSVFProgramGenDlg(nullptr, nullptr, false, {});
    setGenerationDialog(dialog, dialog->frame, newGenerationPage());
}

AppSVFProgramPI::~AppSVFProgramPI()
{
    deleteGenerationDialog();
}

QVPldProgramBase* AppSVFProgramPI::newRecord(const QString& testConfigId, const QViApplication* source)
{
    return new QVPldProgramSvf(testConfigId, source);
}

QVPldProgramBase* AppSVFProgramPI::ownRecord(QViApplication* application) const
{
    return dynamic_cast<QVPldProgramSvf*>(application);
}

bool AppSVFProgramPI::saveApplication(const QString& applicationId, QDomElement& element, const QVProjectVersion& version)
{
    QVOverrideCursor wait;
    QVService<QViDatabase> db;
    QVHeld<QViApplication> record;
    if (!db || db->application(applicationId, 0, record.out()) != 0 || !record || !ownRecord(record.get()))
        return false;
    return record->saveApplication(element, version);
}

QVAppSVFProgramGenDlg::QVAppSVFProgramGenDlg(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QVPldProgramGenDlg(parent, name ? name : "QVAppSVFProgramGenDlg", modal, flags,
                         QT_TRANSLATE_NOOP("QVPldProgramGenDlg", "SVF program application"))
{
}

QWidget* AppSVFProgramPI::newGenerationPage()
{
    return new (std::nothrow) QVAppSVFProgramElementsWizard(this);
}

QVAppSVFProgramElementsWizard::QVAppSVFProgramElementsWizard(QViAppGen* owner)
    : QVPldPageWith<QVPldProgramSvf>(owner, QVPldPageTexts{"SVFProgElementsWizard", QT_TR_NOOP("Select SVF programming target"),
                                                  QT_TR_NOOP("Select SVF input file"),
                                                  {{"Serial Vector Format", "*.svf"}},
                                                  "PLD SVF Program", QT_TR_NOOP("SVF input file is required."),
                                                  "Application SVF Program Plugin", ":/" QV_PLD_MODULE "/images/"})
{
}

QVAppDlg* AppSVFProgramPI::createExecDialog(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instrument,
                                  QViApplication* record, bool infrastructure, QVSettingsMap* settings)
{
    return new (std::nothrow) AppSVFProgramExecDlg(this, parent, name, modal, flags, instrument, record, infrastructure, settings);
}
