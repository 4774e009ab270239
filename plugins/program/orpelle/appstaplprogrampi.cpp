/*
 * Supplies the common plug-in object with the STAPL texts and images and adds what the player's
 * runs and the archive's saves need. The constructors of the plug-in, the device page and the
 * generation dialog only hand such texts to their base classes. For a run, fillRunDialog passes a
 * record's folder and file names to the execution dialog, which builds its command from them. When
 * saving for the archiver, saveRecord changes the record's working folder for the time of one
 * save.
 */
#include "appstaplprogrampi.h"

#include <istorn/qvpldprogram.h>

#include <qvframework/qvihost.h>

#include <QDir>

QV_PLUGIN_OBJECT(AppSTAPLProgramPI)

const QString AppSTAPLProgramPI::kModuleCaption = QStringLiteral("Application STAPL Program Plugin");

namespace {

QVPldProgramVariant programVariant()
{
    return pldFileProgramVariant(AppSTAPLProgramPI::kModuleCaption, QStringLiteral("STAPL Program"),
                                 QStringLiteral("APstaplprogram.png"), QStringLiteral("STAPL targets"),
                                 QStringLiteral(":/" QV_PLD_MODULE "/images/"));
}

// An empty name, "." or "..", or a name with a separator of either kind would give the path joined
// in saveRecord more or fewer than its two levels. "S1" passes, "a/b" does not.
bool singleFolderName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

} // namespace

AppSTAPLProgramPI::AppSTAPLProgramPI() : QVPldProgramPlugInOf(programVariant()) {}

bool AppSTAPLProgramPI::saveRecord(QViApplication* record, QDomElement& element, const QVProjectVersion& version)
{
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
    // The old value is put back whether or not the save succeeded, which is why the result waits
    // in ok. Returning it at once would leave the archive's relative folder in the open project's
    // record.
    record->setExecParamValue(QStringLiteral("WorkDir"), workDir);
    return ok;
}

QVAppSTAPLProgramGenDlg::QVAppSTAPLProgramGenDlg(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QVPldProgramGenDlg(parent, name ? name : "QVAppSTAPLProgramGenDlg", modal, flags,
                         QT_TRANSLATE_NOOP("QVPldProgramGenDlg", "STAPL Program Application"))
{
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

void AppSTAPLProgramPI::fillRunDialog(QVAppDlg* dialog, QVPldProgramBase* record, bool)
{
    // The casts give null for a dialog or record of another kind, and then nothing is filled in.
    auto* stapl = dynamic_cast<AppSTAPLProgramExecDlg*>(dialog);
    auto* staplRecord = dynamic_cast<QVProgramStapl*>(record);
    if (!stapl || !staplRecord)
        return;
    stapl->setWorkingFolder(QDir::toNativeSeparators(QDir::cleanPath(staplRecord->getFilePath())));
    stapl->setGenFile(staplRecord->getGenFileName(false));
    stapl->setConFile(staplRecord->getConFileName(false));
    stapl->setStaplFile(staplRecord->getInFileName(true));
}
