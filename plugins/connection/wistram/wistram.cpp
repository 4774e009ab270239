/*
 * Supplies what is particular to the Dot 6 test to the shared connection plug-in: its names and
 * slots, its settings page, its generation shell and its execution dialog. The base class receives
 * the names at construction, and the factory methods here give it the matching widgets. Generation
 * started from the menu first looks up the current application and then hands its id to the base.
 */
#include "wistram.h"

#include "wistramexecutordialog.h"
#include "wistramgeneratordialog.h"
#include "wistramgeneratorform.h"

#include <qvframework/qvhelpers.h>
#include <qvprompter/prompter.h>

#include <QCoreApplication>

#include <new>

QV_PLUGIN_OBJECT(Wistram)

namespace {

// The slot names are strings, so renaming a slot in the class needs the same change here; the
// compiler does not notice a mismatch.
QVConnectionNames dot6Names()
{
    QVConnectionNames n;
    n.typeDisplayName = QStringLiteral("Dot 6 Test");
    n.typeIconName = QStringLiteral("APDot6Test.png");
    n.moduleCaption = QStringLiteral("Application Dot 6 Plugin");
    n.imagePrefix = QStringLiteral(":/" QV_CLUSTER_MODULE "/images/");
    n.propertyOrder = {QStringLiteral("Wizard"), QStringLiteral("moduleName"), QStringLiteral("WizardVersion"),
                       QStringLiteral("Category")};
    n.actionNames.updateInfraName = "UpdateInfra";
    n.actionNames.updateInfraSlot = SLOT(slotUpdateInfra());
    n.actionNames.infraSlot = SLOT(slotInfrastructure());
    n.actionNames.generateSlot = SLOT(slotGeneration());
    n.actionNames.executeSlot = SLOT(slotExecution());
    // Marks the text for the translation tools but leaves the literal itself untranslated.
    n.actionNames.infraToolTip = QT_TRANSLATE_NOOP("Wistram", "Test infrastructure");
    n.configAttributeLong = QStringLiteral("configurationId");
    n.jobFlags = 4;
    n.singleIOPinsUpdate = true;
    n.cancelledIsError = true;
    return n;
}

} // namespace

Wistram::Wistram() : QObject(nullptr), QVConnectionPlugIn(this, dot6Names())
{
    // Called here and not from a base constructor, where virtual calls would not yet reach this
    // class's overrides.
    createGenDialogAndActions();
}

Wistram::~Wistram()
{
    // Runs while the object is still a Wistram; in the base destructor its overrides are no longer
    // in reach.
    deleteGenDialog();
}

QWidget* Wistram::newSettingsPage()
{
    return new WistramGeneratorDialog(this);
}

QDialog* Wistram::newGenerationDialog()
{
    return new WistramGeneratorForm(nullptr, nullptr, false, {});
}

QVAppDlg* Wistram::createExecDialog(QWidget* parent, const char* name, bool modal, int flags,
                                    QViInstrument* instrument, QViApplication* record, bool infrastructure,
                                    QVSettingsMap* settings)
{
    // Running out of memory becomes a null result; other exceptions pass through to the caller.
    try {
        return new WistramExecutorDialog(parent, name, modal, flags, instrument, record, infrastructure, settings);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void Wistram::slotGeneration()
{
    QVService<QViDatabase> db;
    if (!db)
        return;
    QVHeld<QViApplication> record;
    if (db->application(QString(), 0, record.out()) != 0 || !record) {
        // Empties the holder without a release, since the failed lookup handed out no reference.
        record.take();
        QVPrompter::information(nullptr, QStringLiteral("Dot 6"), tr("Error no application selected"));
        return;
    }
    generateApplication(record->getApplicationId());
}
