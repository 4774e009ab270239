#include "appiscprogrampi.h"

#include "qvappiscprogramelementswizard.h"

#include <istorn/qvpldprogram.h>

#include <new>

QV_PLUGIN_OBJECT(AppISCProgramPI)

const QString AppISCProgramPI::kModuleCaption = QStringLiteral("Application PLD ISC Program Plugin");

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

AppISCProgramPI::AppISCProgramPI() : QObject(nullptr), QVPldProgramPlugIn(this, iscVariant())
{
    auto* dialog = new QVAppISCProgramGenDlg(nullptr, nullptr, false, {});
    setGenerationDialog(dialog, dialog->frame, new QVAppISCProgramElementsWizard(this));
    createActions();
}

AppISCProgramPI::~AppISCProgramPI()
{
    deleteGenerationDialog();
}

QVPldProgramBase* AppISCProgramPI::newRecord(const QString& testConfigId, const QViApplication* source)
{
    return new QVPldProgramIsc(testConfigId, source);
}

QVPldProgramBase* AppISCProgramPI::ownRecord(QViApplication* application) const
{
    return dynamic_cast<QVPldProgramIsc*>(application);
}

QWidget* AppISCProgramPI::newGenerationPage()
{
    return new (std::nothrow) QVAppISCProgramElementsWizard(this);
}
