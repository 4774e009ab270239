/*
 * Moves the AC and DC test settings between the form and a QVDot6Test record. The instruction and
 * the DC switch share the bits of dot6Options, while the two relaxation times are fields of their
 * own. showValues() spreads the bits over the buttons and storeValues() puts them back, with the
 * radio slots and showValues() sharing setInstruction().
 */
#include "wistramgeneratordialog.h"

#include "wistram.h"

#include <istorn/qvconnection.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

#include <QButtonGroup>

namespace {
// Bits of dot6Options that can be combined: 0x3 is the DC test together with the pulse
// instruction.
constexpr int kDcShortedCapTest = 0x1;
constexpr int kAcPulse = 0x2;
constexpr int kAcTrain = 0x4;
} // namespace

WistramGeneratorDialog::WistramGeneratorDialog(Wistram* plugin)
    : WistramGeneratorConfigForm(nullptr, nullptr), QVConnectionPageCore(plugin, true)
{
    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(QStringLiteral("Application Dot 6 Plugin"), QStringLiteral("Generation Dialog"), this);
}

QVInterconnectBase* WistramGeneratorDialog::newPageRecord(const QString& testConfigId, const QViApplication* templ)
{
    return new QVDot6Test(testConfigId, templ);
}

QVInterconnectBase* WistramGeneratorDialog::pageRecord(QViApplication* record) const
{
    // Null for a record of another type; the static casts below rely on getting a QVDot6Test.
    return dynamic_cast<QVDot6Test*>(record);
}

void WistramGeneratorDialog::adoptParent(QVInterconnectBase* record, QViApplication* parent)
{
    adoptShowAllFromParent(record, parent);
}

void WistramGeneratorDialog::setInstruction(bool pulse, bool train)
{
    // An exclusive group can neither clear its checked button nor hold two.
    acInstruction->setExclusive(false);
    radioUseExtestPulse->setChecked(pulse);
    radioUseExtestTrain->setChecked(train);
    // Restored so that the next click by the user again leaves one button checked.
    acInstruction->setExclusive(true);
}

// The page shows what the record holds once it has chosen its instruction; there are no separate
// defaults.
void WistramGeneratorDialog::showValues(QVInterconnectBase* base, bool)
{
    auto* record = static_cast<QVDot6Test*>(base);
    record->setDot6Extest();
    // With options 0x5 the train button and the DC box are checked and the pulse button is clear.
    setInstruction(record->dot6Options & kAcPulse, record->dot6Options & kAcTrain);
    waitDot6SpinBox->setEnabled(true);
    waitDot6SpinBox->setValue(record->acRelaxationTime);
    // A spin box shows this text in place of the number while it stands at its minimum.
    waitDot6SpinBox->setSpecialValueText(tr("Automatic"));
    checkBoxNormalExtest->setChecked(record->dot6Options & kDcShortedCapTest);
    // The time can be edited only while the DC test is on, but its value is loaded either way.
    waitSpinBox->setEnabled(checkBoxNormalExtest->isChecked());
    waitSpinBox->setValue(record->dcRelaxationTime);
}

void WistramGeneratorDialog::storeValues(QVInterconnectBase* base)
{
    auto* record = static_cast<QVDot6Test*>(base);
    // With neither button checked, the record keeps the instruction it had.
    if (radioUseExtestPulse->isChecked())
        record->setDot6ExtestPulse();
    else if (radioUseExtestTrain->isChecked())
        record->setDot6ExtestTrain();
    record->acRelaxationTime = waitDot6SpinBox->value();
    // Touches bit 0x1 alone: 0x2 becomes 0x3 with the box checked, and 0x5 becomes 0x4 with it
    // clear.
    if (checkBoxNormalExtest->isChecked())
        record->dot6Options |= kDcShortedCapTest;
    else
        record->dot6Options &= ~kDcShortedCapTest;
    // Kept also while the DC test is off, so that switching it on again finds the time.
    record->dcRelaxationTime = waitSpinBox->value();
}

void WistramGeneratorDialog::radioUseExtestPulse_clicked()
{
    setInstruction(true, false);
}

void WistramGeneratorDialog::radioUseExtestTrain_clicked()
{
    setInstruction(false, true);
}

void WistramGeneratorDialog::waitSpinBox_clicked()
{
    // Follows the check box, the same rule as in showValues(), and leaves the time itself alone.
    waitSpinBox->setEnabled(checkBoxNormalExtest->isChecked());
}
