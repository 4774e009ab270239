/*
 * Prepares the settings form after the generated setup and keeps each group of bus-driver widgets
 * enabled only while one of its pattern boxes is checked. The group slots read the boxes afresh,
 * so they can also be called directly to bring the form in line.
 */
#include "qvappintergencfgwidget.h"

QVAppInterGenCfgWidget::QVAppInterGenCfgWidget(QWidget* parent, const char* name, Qt::WindowFlags fl)
    : QWidget(parent, fl)
{
    setupUi(this);
    if (name)
        setObjectName(QString::fromLatin1(name));
    languageChange();
    // QSpinBox shows this text instead of the number while the value is at the minimum.
    MaxDriveSwitches->setSpecialValueText(tr("no limit"));
    MaxValueSwitches->setSpecialValueText(tr("no limit"));
    RequestedUseLabel->hide();
    RequestedUse->hide();
    // The page is never smaller than its rows need: its designed size leaves the pattern check
    // boxes less room than their texts take in wider fonts.
    setMinimumSize(minimumSize().expandedTo(minimumSizeHint()));
    resize(size().expandedTo(minimumSize()));
}

QVAppInterGenCfgWidget::~QVAppInterGenCfgWidget() = default;

void QVAppInterGenCfgWidget::enableWalkingGroup(bool)
{
    // Two boxes share the group, so one box's new state is not enough: unchecking Walking0 leaves
    // the group enabled while Walking1 is checked.
    const bool on = Walking0->isChecked() || Walking1->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(BusDriversUsedGroup3), static_cast<QWidget*>(WalkingOne),
                       static_cast<QWidget*>(WalkingDistributed)})
        w->setEnabled(on);
}

void QVAppInterGenCfgWidget::enableBusStuckatGroup(bool)
{
    const bool on = StuckAt0->isChecked() || StuckAt1->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(BusDriversUsedGroup2), static_cast<QWidget*>(StuckAtAllBusDrivers),
                       static_cast<QWidget*>(StuckAt1BusDriver)})
        w->setEnabled(on);
}

void QVAppInterGenCfgWidget::enableBridgingGroup(bool)
{
    // A single box governs this group, so its state alone decides.
    const bool on = BridgingFault->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(BusDriversUsedGroup1), static_cast<QWidget*>(BridgingComplementary),
                       static_cast<QWidget*>(BridgingBasic), static_cast<QWidget*>(BridgingDistributed),
                       static_cast<QWidget*>(BridgingExtended)})
        w->setEnabled(on);
}
