/*
 * Moves interconnect settings between a record and the form. showValues fills the widgets from the
 * record, or from the generator's defaults, and storeValues writes the widgets back. Both receive
 * the base record type and cast it down, relying on newPageRecord and pageRecord to admit only
 * QVInterconnectTest. Pattern pairs travel as a two-bit number, and the strict mode box shows the
 * opposite of the stored flag.
 */
#include "qvappintergenwizarddlg.h"

#include "appinterpi.h"

#include <istorn/qvconnection.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

namespace {

// 1: the zero pattern only, 2: the one pattern only, 3: both, 0: none.
int patternValue(bool zero, bool one)
{
    // Bit 0 stands for the zero pattern and bit 1 for the one pattern, so both checked gives 1 | 2
    // = 3.
    return (zero ? 1 : 0) | (one ? 2 : 0);
}

} // namespace

QVAppInterGenWizardDlg::QVAppInterGenWizardDlg(AppInterPI* plugin)
    : QVAppInterGenCfgWidget(nullptr, nullptr), QVConnectionPageCore(plugin)
{
    // Help is registered only when the host offers the service; the page works without it.
    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(QStringLiteral("Application Interconnect Plugin"), QStringLiteral("Generation Dialog"), this);
    RequestedUseLabel->hide();
    RequestedUse->hide();
}

QVInterconnectBase* QVAppInterGenWizardDlg::newPageRecord(const QString& testConfigId, const QViApplication* templ)
{
    return new QVInterconnectTest(testConfigId, templ);
}

QVInterconnectBase* QVAppInterGenWizardDlg::pageRecord(QViApplication* record) const
{
    // A record of another type, or a null one, gives null.
    return dynamic_cast<QVInterconnectTest*>(record);
}

void QVAppInterGenWizardDlg::adoptParent(QVInterconnectBase* record, QViApplication* parent)
{
    adoptShowAllFromParent(record, parent);
}

void QVAppInterGenWizardDlg::showValues(QVInterconnectBase* base, bool defaults)
{
    // The cast is unchecked: the record must come from newPageRecord or pageRecord, which yield
    // this type or null, and must not be null.
    auto* record = static_cast<QVInterconnectTest*>(base);
    bool detection = record->bridgingDetection, complementary = record->bridgingComplementary,
         distributed = record->bridgingDistributed, all = record->bridgingAllDrivers;
    int stuckAt = record->stuckAtValue, walking = record->walkingValue;
    bool stuckAtAll = record->stuckAtAllBusDrivers, walkingDistributed = record->walkingDistributedDrivers;
    if (defaults) {
        // The defaults overwrite the local copies only, so showing them leaves the record's own
        // pattern settings as they were until storeValues runs.
        record->getTestBridgingDefault(&detection, &complementary, &distributed, &all);
        record->getTestStuckAtDefault(&stuckAt, &stuckAtAll);
        record->getTestWalkingDefault(&walking, &walkingDistributed);
    }
    BridgingFault->setChecked(detection);
    BridgingComplementary->setChecked(complementary);
    BridgingDistributed->setChecked(distributed);
    BridgingExtended->setChecked(all);
    // Basic has no field of its own: it is shown when neither distributed nor all drivers is set,
    // and storeValues saves it as both being false.
    BridgingBasic->setChecked(!distributed && !all);

    // Reverses patternValue: 3 checks both boxes, 2 only StuckAt1, and 0 neither.
    StuckAt0->setChecked(stuckAt == 1 || stuckAt == 3);
    StuckAt1->setChecked(stuckAt == 2 || stuckAt == 3);
    StuckAt1BusDriver->setChecked(!stuckAtAll);
    StuckAtAllBusDrivers->setChecked(stuckAtAll);

    Walking0->setChecked(walking == 1 || walking == 3);
    Walking1->setChecked(walking == 2 || walking == 3);
    WalkingOne->setChecked(!walkingDistributed);
    WalkingDistributed->setChecked(walkingDistributed);

    // The groups follow their boxes also when a box kept its state.
    enableBridgingGroup(true);
    enableBusStuckatGroup(true);
    enableWalkingGroup(true);

    record->setAvailabilityFlag();
    // One row for each optional box, so that all four follow the same rule for being offered,
    // stored and defaulted.
    const struct {
        QCheckBox* box;
        bool offered;
        bool value;
        bool defaultValue;
    } options[] = {
        {AddSafePatterns, record->doAllowAddSafePatterns(), record->getAddSafePatterns(), record->getAddSafePatternsDefault()},
        {NonConnectedPins, record->doAllowNonConnectedPinsTest(), record->getNonConnectedPinsTest(),
         record->getNonConnectedPinsTestDefault()},
        {AddAdapterTest, record->doAllowAddAdapterTest(), record->getAddAdapterTest(), record->getAddAdapterTestDefault()},
        {Board2BoardTest, record->doAllowBoard2BoardTestOnly(), record->getBoard2BoardTestOnly(),
         record->getBoard2BoardTestOnlyDefault()},
    };
    for (const auto& o : options) {
        // An option that is not offered is shown unchecked even if the record or the default says
        // true.
        o.box->setChecked(o.offered && (defaults ? o.defaultValue : o.value));
        o.box->setEnabled(o.offered);
    }
    MaxDriveSwitches->setValue(defaults ? record->getMaxDriveSwitchesDefault() : record->getMaxDriveSwitches());
    MaxValueSwitches->setValue(defaults ? record->getMaxValueSwitchesDefault() : record->getMaxValueSwitches());
    RelaxationTime->setValue(defaults ? record->getRelaxationTimeDefault() : record->getRelaxationTime());
    // The box is inverted: strict mode true leaves it unchecked, and storeValues inverts it again.
    StrictMode->setChecked(!(defaults ? record->getStrictModeDefault() : record->getStrictMode()));
}

void QVAppInterGenWizardDlg::storeValues(QVInterconnectBase* base)
{
    auto* record = static_cast<QVInterconnectTest*>(base);
    record->bridgingDetection = BridgingFault->isChecked();
    record->bridgingComplementary = BridgingComplementary->isChecked();
    record->bridgingDistributed = BridgingDistributed->isChecked();
    record->bridgingAllDrivers = BridgingExtended->isChecked();
    // The pattern fields are written directly, so the record is marked out of date by hand,
    // whether or not a value really changed.
    record->setContentsUpToDate(false);
    // Zero checked and one unchecked stores 1; both unchecked stores 0, which showValues turns
    // back into two empty boxes.
    record->stuckAtValue = patternValue(StuckAt0->isChecked(), StuckAt1->isChecked());
    record->stuckAtAllBusDrivers = StuckAtAllBusDrivers->isChecked();
    record->setContentsUpToDate(false);
    record->walkingValue = patternValue(Walking0->isChecked(), Walking1->isChecked());
    record->walkingDistributedDrivers = WalkingDistributed->isChecked();
    record->setContentsUpToDate(false);
    record->setStrictMode(!StrictMode->isChecked());
    // Disabled boxes are unchecked: an option not offered stores false.
    record->setAddSafePatterns(AddSafePatterns->isEnabled() && AddSafePatterns->isChecked());
    // The enabled test is needed besides the checked one, since code can still check a disabled
    // box.
    record->setNonConnectedPinsTest(NonConnectedPins->isEnabled() && NonConnectedPins->isChecked());
    record->setAddAdapterTest(AddAdapterTest->isEnabled() && AddAdapterTest->isChecked());
    record->setBoard2BoardTestOnly(Board2BoardTest->isEnabled() && Board2BoardTest->isChecked());
    record->setMaxDriveSwitches(MaxDriveSwitches->value());
    record->setMaxValueSwitches(MaxValueSwitches->value());
    record->setRelaxationTime(RelaxationTime->value());
}
