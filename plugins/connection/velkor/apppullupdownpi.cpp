/*
 * Plugs the pull-up/down test into the generic connection plug-in by supplying its names, settings
 * page, generation dialog and execution dialog. The base class does the shared work and reaches
 * these parts through the virtual methods overridden here.
 */
#include "apppullupdownpi.h"

#include "apppullupdownexecdlg.h"
#include "qvapppullupdowngendlg.h"
#include "qvapppullupdownsettingswizard.h"

#include <qvframework/qvhelpers.h>

#include <new>

QV_PLUGIN_OBJECT(AppPullUpDownPI)

namespace {

QVConnectionNames pullUpDownNames()
{
    QVConnectionNames n;
    n.typeDisplayName = QStringLiteral("Pull-Up-Down Interconnect Test");
    n.typeIconName = QStringLiteral("APpullupdowninterconnecttest.png");
    n.moduleCaption = QStringLiteral("Application PullUpDownTest Plugin");
    n.imagePrefix = QStringLiteral(":/" QV_CLUSTER_MODULE "/images/");
    n.propertyOrder = {QStringLiteral("Wizard"), QStringLiteral("moduleName"), QStringLiteral("Category"),
                       QStringLiteral("WizardVersion")};
    n.defaultButton = QStringLiteral("DefaultButton");
    return n;
}

} // namespace

AppPullUpDownPI::AppPullUpDownPI() : QObject(nullptr), QVConnectionPlugIn(this, pullUpDownNames())
{
    // Called from this constructor because virtual calls made in the base constructor would not
    // yet reach the overrides of this class.
    createGenDialogAndActions();
}

AppPullUpDownPI::~AppPullUpDownPI()
{
    // Done here while this class is still intact, before the base destructors run.
    deleteGenDialog();
}

QWidget* AppPullUpDownPI::newSettingsPage()
{
    return new QVAppPullUpDownSettingsWizard(this);
}

QDialog* AppPullUpDownPI::newGenerationDialog()
{
    // The dialog has no parent widget, so Qt's parent ownership does not delete it.
    return new QVAppPullUpDownGenDlg(nullptr, nullptr, false, {});
}

QVAppDlg* AppPullUpDownPI::createExecDialog(QWidget* parent, const char* name, bool modal, int flags,
                                            QViInstrument* instrument, QViApplication* record, bool infrastructure,
                                            QVSettingsMap* settings)
{
    try {
        return new AppPullUpDownExecDlg(parent, name, modal, flags, instrument, record, infrastructure, settings);
    } catch (const std::bad_alloc&) {
        // An allocation failure is reported as null instead of an exception.
        return nullptr;
    }
}
