#include "appiscprogrampi.h"

#include "appiscprogramexecdlg.h"
#include "iscprogramdetailsdlg.h"
#include "qvappiscprogramelementswizard.h"

#include <istorn/qvpldprogram.h>
#include <qvframework/qvhelpers.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvmjob.h>
#include <rundescription.h>

#include <QDir>

#include <memory>
#include <new>

QV_PLUGIN_OBJECT(AppISCProgramPI)

const QString AppISCProgramPI::kModuleCaption = QString::fromLatin1(kIscModuleName);

namespace {

QVPldProgramVariant iscVariant()
{
    QVPldProgramVariant v;
    v.moduleCaption = AppISCProgramPI::kModuleCaption;
    v.typeDisplayName = QStringLiteral("PLD 1532 Program");
    v.typeIconName = QStringLiteral("APpldiscprogram.png");
    v.wizardPage = QStringLiteral("ISC targets");
    v.category = QStringLiteral("PLDProgram");
    v.imagePrefix = QStringLiteral(":/" QV_PLD_MODULE "/images/");
    return v;
}

} // namespace

AppISCProgramPI::AppISCProgramPI() : QVPldProgramPlugInOf(iscVariant()) {}

// ---- runs -----------------------------------------------------------------------------------

QString AppISCProgramPI::runProgramFileName(QVPldProgramBase* record) const
{
    return record->getZuvFileName(false);
}

void AppISCProgramPI::fillRunDialog(QVAppDlg* dialog, QVPldProgramBase* record, bool)
{
    if (auto* isc = dynamic_cast<AppISCProgramExecDlg*>(dialog))
        isc->iniFileName = record->getIniFileName(false);
}

bool AppISCProgramPI::beforeRun(QVAppDlg* dialog, QVPldProgramBase* record)
{
    auto* isc = dynamic_cast<AppISCProgramExecDlg*>(dialog);
    return isc && writeRunDescription(isc, record);
}

bool AppISCProgramPI::writeRunDescription(AppISCProgramExecDlg* dialog, QViApplication* record)
{
    // The run description lies in the application folder, beside the files generation wrote there,
    // where the programmer runs.
    const QString folder = AppISCProgramExecDlg::applicationFolder(dialog->projectPath(), dialog->applicationId());
    const QString name = dialog->iniFileName;
    const QString path =
        (folder.isEmpty() ? dialog->projectPath() + QLatin1Char('/') + dialog->applicationId() : folder) + QLatin1Char('/') + name;
    // The programmer reads the file in the application folder: a run without it would program with
    // the previous run's choices. runcommon's writer refuses values that would break lines.
    if (!folder.isEmpty() && !name.isEmpty() && QDir().mkpath(folder) &&
        ::writeRunDescription(path, dialog->action(), dialog->devices(), dialog->includedProcedures(),
                              dialog->excludedProcedures()))
        return true;
    // Runs from sequences start without a dialog: the host log says it, no message box.
    if (record)
        record->emitError(runDescriptionWriteFailedText(path));
    return false;
}
