#include "appstaplprogrampi.h"

#include "appstaplprogramexecdlg.h"

#include <istorn/qvpldprogram.h>

#include <new>
#include <qvframework/qvihost.h>

#include <QDir>

QV_PLUGIN_OBJECT(AppSTAPLProgramPI)

const QString AppSTAPLProgramPI::kModuleCaption = QStringLiteral("Application STAPL Program Plugin");

namespace {

QVPldProgramVariant programVariant()
{
    QVPldProgramVariant v;
    v.moduleCaption = AppSTAPLProgramPI::kModuleCaption;
    v.typeDisplayName = QStringLiteral("STAPL Program");
    v.typeIconName = QStringLiteral("APstaplprogram.png");
    v.wizardPage = QStringLiteral("STAPL targets");
    v.category = QStringLiteral("PLDProgram");
    v.imagePrefix = QStringLiteral(":/" QV_PLD_MODULE "/images/");
    v.moduleNameBeforeCategory = true;
    v.actionsWithModuleName = true;
    return v;
}

} // namespace

AppSTAPLProgramPI::AppSTAPLProgramPI() : QObject(nullptr), QVPldProgramPlugIn(this, programVariant())
{
    createActions();
    auto* dialog = new QVAppSTAPLProgramGenDlg(nullptr, nullptr, false, {});
    setGenerationDialog(dialog, dialog->frame, newGenerationPage());
}

AppSTAPLProgramPI::~AppSTAPLProgramPI()
{
    deleteGenerationDialog();
}

QVPldProgramBase* AppSTAPLProgramPI::newRecord(const QString& testConfigId, const QViApplication* source)
{
    return new QVProgramStapl(testConfigId, source);
}

QVPldProgramBase* AppSTAPLProgramPI::ownRecord(QViApplication* application) const
{
    return dynamic_cast<QVProgramStapl*>(application);
}

namespace {

bool singleFolderName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

} // namespace

bool AppSTAPLProgramPI::saveApplication(const QString& applicationId, QDomElement& element, const QVProjectVersion& version)
{
    QVOverrideCursor wait;
    QVService<QViDatabase> db;
    QVHeld<QViApplication> record;
    if (!db || db->application(applicationId, 0, record.out()) != 0 || !record)
        return false;
    QString saveAs;
    if (QVService<QViMain> main; main)
        saveAs = main->projectValue(QStringLiteral("SaveAsFromArchiver"));
    const QString testConfigId = record->getTestConfigId();
    const QString appId = record->getApplicationId();
    if (saveAs != QLatin1String("new") || !singleFolderName(testConfigId) || !singleFolderName(appId))
        return record->saveApplication(element, version);
    const QString workDir = record->execParamValue(QStringLiteral("WorkDir"));
    record->setExecParamValue(QStringLiteral("WorkDir"),
                              QDir::toNativeSeparators(QDir::cleanPath(testConfigId + QLatin1Char('/') + appId)));
    const bool ok = record->saveApplication(element, version);
    record->setExecParamValue(QStringLiteral("WorkDir"), workDir);
    return ok;
}

QVAppSTAPLProgramGenDlg::QVAppSTAPLProgramGenDlg(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QVPldProgramGenDlg(parent, name ? name : "QVAppSTAPLProgramGenDlg", modal, flags,
                         QT_TRANSLATE_NOOP("QVPldProgramGenDlg", "STAPL Program Application"))
{
}

QWidget* AppSTAPLProgramPI::newGenerationPage()
{
    return new (std::nothrow) QVAppSTAPLProgramElementsWizard(this);
}

QVAppSTAPLProgramElementsWizard::QVAppSTAPLProgramElementsWizard(QViAppGen* owner)
    : QVPldPageWith<QVProgramStapl>(owner, QVPldPageTexts{"STAPLProgElementsWizard", QT_TR_NOOP("Select STAPL programming target"),
                                                  QT_TR_NOOP("Select STAPL input file"),
                                                  {{"STAPL files", "*.jam *.stp *.stapl"}},
                                                  "STAPL Program", QT_TR_NOOP("STAPL input file is required."),
                                                  "Application STAPL Program Plugin", ":/" QV_PLD_MODULE "/images/"})
{
}

// ---- runs -----------------------------------------------------------------------------------

QVAppDlg* AppSTAPLProgramPI::createExecDialog(QWidget* parent, const char* name, bool modal, int flags,
                                              QViInstrument* instrument, QViApplication* record, bool infrastructure,
                                              QVSettingsMap* settings)
{
    return new (std::nothrow)
        AppSTAPLProgramExecDlg(this, parent, name, modal, flags, instrument, record, infrastructure, settings);
}

void AppSTAPLProgramPI::fillRunDialog(QVAppDlg* dialog, QVPldProgramBase* record, bool)
{
    auto* stapl = dynamic_cast<AppSTAPLProgramExecDlg*>(dialog);
    auto* staplRecord = dynamic_cast<QVProgramStapl*>(record);
    if (!stapl || !staplRecord)
        return;
    stapl->setWorkingFolder(QDir::toNativeSeparators(QDir::cleanPath(staplRecord->getFilePath())));
    stapl->setGenFile(staplRecord->getGenFileName(false));
    stapl->setConFile(staplRecord->getConFileName(false));
    stapl->setStaplFile(staplRecord->getInFileName(true));
}
