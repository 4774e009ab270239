/*
 * Builds the details form from its generated UI: setupUi creates the widgets and must come before
 * the lines that use them, languageChange then sets the texts, and the size is worked out last,
 * when the minimum size hint can take the texts into account.
 */
#include "detailsform.h"

#include <QtGlobal>

DetailsForm::DetailsForm(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    setupUi(this);
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("DetailsForm"));
    setModal(modal);
    buttonGroup11Layout->setAlignment(Qt::AlignTop);
    languageChange();
#ifdef QV_YOSTREL_JEDEC
    // The larger value wins in each direction: a hint of 300 by 300 becomes 348 by 300.
    resize(minimumSizeHint().expandedTo(QSize(348, 283)));
#else
    resize(minimumSizeHint().expandedTo(QSize(349, 268)));
#endif
}

void DetailsForm::OnOK()
{
    qWarning("DetailsForm::OnOK(): Not implemented yet");
}

void DetailsForm::OnCancel()
{
    qWarning("DetailsForm::OnCancel(): Not implemented yet");
}

void DetailsForm::OnAddDevices()
{
    qWarning("DetailsForm::OnAddDevices(): Not implemented yet");
}

void DetailsForm::OnRemoveDevices()
{
    qWarning("DetailsForm::OnRemoveDevices(): Not implemented yet");
}

void DetailsForm::OnAddProcs()
{
    qWarning("DetailsForm::OnAddProcs(): Not implemented yet");
}

void DetailsForm::OnRemoveProcs()
{
    qWarning("DetailsForm::OnRemoveProcs(): Not implemented yet");
}

void DetailsForm::OnOperation()
{
    qWarning("DetailsForm::OnOperation(): Not implemented yet");
}

void DetailsForm::OnDevicesIncluded()
{
    qWarning("DetailsForm::OnDevicesIncluded(): Not implemented yet");
}

void DetailsForm::languageChange()
{
    retranslateUi(this);
}
