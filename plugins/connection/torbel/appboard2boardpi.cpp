/*
 * Fits the board-to-board interconnect test into the shared connection plug-in base. A table of
 * names supplies texts, icon and property order, and the overrides create the windows the base
 * asks for: settings page, generation dialog and execution dialog. The constructor has the dialog
 * and the actions made, and the destructor deletes the dialog again.
 */
#include "appboard2boardpi.h"

#include "appboard2boardexecdlg.h"
#include "qvappboard2boardgendlg.h"
#include "qvappboard2boardsettingswizard.h"

#include <qvframework/qvhelpers.h>

#include <QAction>
#include <QCoreApplication>

#include <new>

QV_PLUGIN_OBJECT(AppBoard2BoardPI)

namespace {

QVConnectionNames board2BoardNames()
{
    QVConnectionNames n;
    n.typeDisplayName = QStringLiteral("Board-to-Board Interconnect Test");
    n.typeIconName = QStringLiteral("APboardtoboardinterconnecttest.png");
    n.moduleCaption = QStringLiteral("Application Board to Board Test Plugin");
    n.imagePrefix = QStringLiteral(":/" QV_CLUSTER_MODULE "/images/");
    n.propertyOrder = {QStringLiteral("Wizard"), QStringLiteral("moduleName"), QStringLiteral("WizardVersion"),
                       QStringLiteral("Category")};
    n.defaultButton = QStringLiteral("DefaultButton");
    return n;
}

} // namespace

AppBoard2BoardPI::AppBoard2BoardPI() : QObject(nullptr), QVConnectionPlugIn(this, board2BoardNames())
{
    // Called from this constructor and not from the base's, where virtual calls would not yet
    // reach the overrides of this class.
    createGenDialogAndActions();
    // The action's tool tip has its own wording; the type action keeps "Test Infrastructure".
    if (infraTestAction)
        infraTestAction->setToolTip(QCoreApplication::translate("AppBoard2BoardPI", "Test infrastructure"));
}

AppBoard2BoardPI::~AppBoard2BoardPI()
{
    deleteGenDialog();
}

QWidget* AppBoard2BoardPI::newSettingsPage()
{
    return new QVAppBoard2BoardSettingsWizard(this);
}

QDialog* AppBoard2BoardPI::newGenerationDialog()
{
    return new QVAppBoard2BoardGenDlg(nullptr, nullptr, false, {});
}

QVAppDlg* AppBoard2BoardPI::createExecDialog(QWidget* parent, const char* name, bool modal, int flags,
                                             QViInstrument* instrument, QViApplication* record, bool infrastructure,
                                             QVSettingsMap* settings)
{
    // Running out of memory is reported as a null dialog; other exceptions pass on to the caller.
    try {
        return new AppBoard2BoardExecDlg(parent, name, modal, flags, instrument, record, infrastructure, settings);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
