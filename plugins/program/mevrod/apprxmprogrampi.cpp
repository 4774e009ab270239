#include "apprxmprogrampi.h"

#include "apprxmprogramexecdlg.h"

#include <istorn/qvpldprogram.h>

#include <new>

QV_PLUGIN_OBJECT(AppRXMProgramPI)

const QString AppRXMProgramPI::kModuleCaption = QStringLiteral("Application PLD RXM Program Plugin");

namespace {

QVPldProgramVariant programVariant()
{
    QVPldProgramVariant v;
    v.moduleCaption = AppRXMProgramPI::kModuleCaption;
    v.typeDisplayName = QStringLiteral("PLD JEDEC Program");
    v.typeIconName = QStringLiteral("APpldrxmprogram.png");
    v.wizardPage = QStringLiteral("RXM targets");
    v.category = QStringLiteral("PLDProgram");
    v.imagePrefix = QStringLiteral(":/" QV_PLD_MODULE "/images/");
    v.moduleNameBeforeCategory = true;
    v.actionsWithModuleName = true;
    return v;
}

} // namespace

AppRXMProgramPI::AppRXMProgramPI() : QObject(nullptr), QVPldProgramPlugIn(this, programVariant())
{
    createActions();
    auto* dialog = new QVAppRXMProgramGenDlg(nullptr, nullptr, false, {});
    setGenerationDialog(dialog, dialog->frame, newGenerationPage());
}

AppRXMProgramPI::~AppRXMProgramPI()
{
    deleteGenerationDialog();
}

QVPldProgramBase* AppRXMProgramPI::newRecord(const QString& testConfigId, const QViApplication* source)
{
    return new QVPldProgramRxm(testConfigId, source);
}

QVPldProgramBase* AppRXMProgramPI::ownRecord(QViApplication* application) const
{
    return dynamic_cast<QVPldProgramRxm*>(application);
}

bool AppRXMProgramPI::saveApplication(const QString& applicationId, QDomElement& element, const QVProjectVersion& version)
{
    QVOverrideCursor wait;
    QVService<QViDatabase> db;
    QVHeld<QViApplication> record;
    if (!db || db->application(applicationId, 0, record.out()) != 0 || !record || !ownRecord(record.get()))
        return false;
    return record->saveApplication(element, version);
}

QVAppRXMProgramGenDlg::QVAppRXMProgramGenDlg(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QVPldProgramGenDlg(parent, name ? name : "QVAppRXMProgramGenDlg", modal, flags,
                         QT_TRANSLATE_NOOP("QVPldProgramGenDlg", "JEDEC Program Application"))
{
}

QWidget* AppRXMProgramPI::newGenerationPage()
{
    return new (std::nothrow) QVAppRXMProgramElementsWizard(this);
}

QVAppRXMProgramElementsWizard::QVAppRXMProgramElementsWizard(QViAppGen* owner)
    : QVPldPageWith<QVPldProgramRxm>(owner, QVPldPageTexts{"RXMProgElementsWizard", QT_TR_NOOP("Select JEDEC programming target"),
                                                  QT_TR_NOOP("Select JEDEC input file"),
                                                  {{"JEDEC Standard", "*.jed"}, {"Raw Bits format", "*.rbt"}, {"Hex format", "*.hex"}, {"Tabular Text File", "*.ttf"}},
                                                  "PLD JEDEC Program", QT_TR_NOOP("JEDEC input file is required."),
                                                  "Application PLD RXM Program Plugin", ":/" QV_PLD_MODULE "/images/"})
{
}

QVAppDlg* AppRXMProgramPI::createExecDialog(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instrument,
                                  QViApplication* record, bool infrastructure, QVSettingsMap* settings)
{
    return new (std::nothrow) AppRXMProgramExecDlg(this, parent, name, modal, flags, instrument, record, infrastructure, settings);
}
