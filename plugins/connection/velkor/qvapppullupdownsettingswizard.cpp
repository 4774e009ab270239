/*
 * Links the pull-up/down option form to records of type QVPullUpDownTest. Loading and storing both
 * run through the one widget list from options(), with the relaxation time handled beside it, so
 * the two directions cover the same fields. The record is changed in storeValues() and
 * adoptParent(), not while values are shown.
 */
#include "qvapppullupdownsettingswizard.h"

#include "apppullupdownpi.h"

#include <istorn/qvconnection.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

QVAppPullUpDownSettingsWizard::QVAppPullUpDownSettingsWizard(AppPullUpDownPI* plugin)
    : QVAppPullUpDownGenSettingsWidget(nullptr, nullptr), QVConnectionPageCore(plugin, true)
{
    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(QStringLiteral("Application PullUpDownTest Plugin"), QStringLiteral("Generation Dialog"), this);
}

QVInterconnectBase* QVAppPullUpDownSettingsWizard::newPageRecord(const QString& testConfigId,
                                                                 const QViApplication* templ)
{
    return new QVPullUpDownTest(testConfigId, templ);
}

// Yields null for a record of another type, so the result has to be tested before use.
QVInterconnectBase* QVAppPullUpDownSettingsWizard::pageRecord(QViApplication* record) const
{
    return dynamic_cast<QVPullUpDownTest*>(record);
}

void QVAppPullUpDownSettingsWizard::adoptParent(QVInterconnectBase* record, QViApplication* parent)
{
    adoptShowAllFromParent(record, parent);
}

// A widget added here is both shown and stored; one left out is neither.
QVConnectionOptionWidgets QVAppPullUpDownSettingsWizard::options() const
{
    return {StrictMode, AddSafePatterns, AddAdapterTest, MaxDriveSwitches, MaxValueSwitches};
}

// "Relaxation Time (us)" is the pull relaxation time; the plain one is not on this page.
void QVAppPullUpDownSettingsWizard::showValues(QVInterconnectBase* record, bool defaults)
{
    showConnectionOptions(record, defaults, options());
    // Reads a different getter for defaults, so showing them leaves the record's own time
    // untouched until storeValues() runs.
    RelaxationTime->setValue(defaults ? record->getPullRelaxationTimeDefault() : record->getPullRelaxationTime());
}

void QVAppPullUpDownSettingsWizard::storeValues(QVInterconnectBase* record)
{
    storeConnectionOptions(record, options());
    record->setPullRelaxationTime(RelaxationTime->value());
}
