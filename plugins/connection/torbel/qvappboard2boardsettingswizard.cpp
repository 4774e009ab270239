/*
 * Moves board-to-board settings between a record and the form. showValues() and storeValues() are
 * mirror images: both take the shared option widgets from options() and handle requested use and
 * relaxation time themselves, so a new control has to be added to both directions.
 */
#include "qvappboard2boardsettingswizard.h"

#include "appboard2boardpi.h"

#include <istorn/qvconnection.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

QVAppBoard2BoardSettingsWizard::QVAppBoard2BoardSettingsWizard(AppBoard2BoardPI* plugin)
    : QVAppBoard2BoardGenSettingsWidget(nullptr, nullptr), QVConnectionPageCore(plugin, true)
{
    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(QStringLiteral("Application Board to Board Test Plugin"), QStringLiteral("Generation Dialog"),
                           this);
}

QVInterconnectBase* QVAppBoard2BoardSettingsWizard::newPageRecord(const QString& testConfigId,
                                                                  const QViApplication* templ)
{
    return new QVConnectionTest(testConfigId, templ);
}

QVInterconnectBase* QVAppBoard2BoardSettingsWizard::pageRecord(QViApplication* record) const
{
    // A record of another class gives null here, so the result needs a check before use.
    return dynamic_cast<QVConnectionTest*>(record);
}

void QVAppBoard2BoardSettingsWizard::adoptParent(QVInterconnectBase* record, QViApplication* parent)
{
    adoptShowAllFromParent(record, parent);
}

QVConnectionOptionWidgets QVAppBoard2BoardSettingsWizard::options() const
{
    // The list is positional: swapping two entries would tie a control to the wrong option.
    return {StrictMode, AddSafePatterns, AddAdapterTest, MaxDriveSwitches, MaxValueSwitches};
}

void QVAppBoard2BoardSettingsWizard::showValues(QVInterconnectBase* record, bool defaults)
{
    showConnectionOptions(record, defaults, options());
    // Defaults are asked of the record itself, so a record is needed even when defaults is true.
    RequestedUse->setValue(defaults ? record->getRequestedUseDefault() : record->requestedUse);
    RelaxationTime->setValue(defaults ? record->getRelaxationTimeDefault() : record->getRelaxationTime());
}

void QVAppBoard2BoardSettingsWizard::storeValues(QVInterconnectBase* record)
{
    storeConnectionOptions(record, options());
    record->requestedUse = RequestedUse->value();
    // Set without comparing old and new values, so storing an unchanged form also marks the
    // contents as out of date.
    record->setContentsUpToDate(false);
    record->setRelaxationTime(RelaxationTime->value());
}
