/*
 * Builds the form for the AC and DC test settings and joins its two AC radio buttons in a button
 * group. The click slots here just log a warning; WistramGeneratorDialog overrides all four of
 * them.
 */
#include "wistramgeneratorconfigform.h"

#include <QButtonGroup>
#include <QtGlobal>

WistramGeneratorConfigForm::WistramGeneratorConfigForm(QWidget* parent, const char* name, Qt::WindowFlags fl)
    : QWidget(parent, fl)
{
    setupUi(this);
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("WistramGeneratorConfigForm"));
    // The group box is the parent and deletes the group, so the destructor has nothing to do. A
    // new QButtonGroup is exclusive, so checking one radio button clears the other.
    acInstruction = new QButtonGroup(buttonGroup14);
    acInstruction->addButton(radioUseExtestPulse);
    acInstruction->addButton(radioUseExtestTrain);
    languageChange();
    resize(QSize(350, 189).expandedTo(minimumSizeHint()));
}

WistramGeneratorConfigForm::~WistramGeneratorConfigForm() = default;

void WistramGeneratorConfigForm::radioUseExtestPulse_clicked()
{
    qWarning("WistramGeneratorConfigForm::radioUseExtestPulse_clicked(): Not implemented yet");
}

void WistramGeneratorConfigForm::radioUseExtestTrain_clicked()
{
    qWarning("WistramGeneratorConfigForm::radioUseExtestTrain_clicked(): Not implemented yet");
}

void WistramGeneratorConfigForm::checkBoxNormalExtest_clicked()
{
    qWarning("WistramGeneratorConfigForm::checkBoxNormalExtest_clicked(): Not implemented yet");
}

void WistramGeneratorConfigForm::waitSpinBox_clicked()
{
    qWarning("WistramGeneratorConfigForm::waitSpinBox_clicked(): Not implemented yet");
}
