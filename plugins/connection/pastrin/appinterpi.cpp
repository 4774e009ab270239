/*
 * Ties the shared connection plug-in to the interconnect test by handing it the type's names and
 * by answering its virtual factory calls with this plug-in's page and dialogs. The constructor
 * builds the generation dialog and the destructor takes it down.
 */
#include "appinterpi.h"

#include "appinterexecdlg.h"
#include "qvappintergendlg.h"
#include "qvappintergenwizarddlg.h"

#include <qvframework/qvhelpers.h>

#include <new>

QV_PLUGIN_OBJECT(AppInterPI)

namespace {

QVConnectionNames interconnectNames()
{
    QVConnectionNames n;
    n.typeDisplayName = QStringLiteral("Interconnect Test");
    n.typeIconName = QStringLiteral("APinterconnecttest.png");
    n.moduleCaption = QStringLiteral("Application Interconnect Plugin");
    n.imagePrefix = QStringLiteral(":/" QV_CLUSTER_MODULE "/images/");
    return n;
}

} // namespace

AppInterPI::AppInterPI() : QObject(nullptr), QVConnectionPlugIn(this, interconnectNames())
{
    // Runs here and not in the base constructor, because it calls newSettingsPage and
    // newGenerationDialog, which are still pure virtual there.
    createGenDialogAndActions();
}

AppInterPI::~AppInterPI()
{
    deleteGenDialog();
}

QWidget* AppInterPI::newSettingsPage()
{
    return new QVAppInterGenWizardDlg(this);
}

QDialog* AppInterPI::newGenerationDialog()
{
    return new QVAppInterGenDlg(nullptr, nullptr, false, {});
}

QVAppDlg* AppInterPI::createExecDialog(QWidget* parent, const char* name, bool modal, int flags,
                                       QViInstrument* instrument, QViApplication* record, bool infrastructure,
                                       QVSettingsMap* settings)
{
    try {
        return new AppInterExecDlg(parent, name, modal, flags, instrument, record, infrastructure, settings);
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes a null dialog.
        return nullptr;
    }
}
