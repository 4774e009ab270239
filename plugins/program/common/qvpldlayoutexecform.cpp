#include "qvpldlayoutexecform.h"

#include <qvframework/qvappdlg.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

#include <QGroupBox>
#include <QLayout>

QV_PLD_LAYOUT_FORM::QV_PLD_LAYOUT_FORM(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral(QV_PLD_LAYOUT_FORM_NAME));
    const QSize initial(kPldLayoutFormWidth, kPldLayoutFormHeight);
    setModal(modal);
    const QString objectName = this->objectName();
    setupUi(this);
    // setupUi names the dialog after the form; a caller's name stays.
    setObjectName(objectName);
    for (QGroupBox* group : findChildren<QGroupBox*>())
        if (group->layout())
            group->layout()->setAlignment(Qt::AlignTop);
    languageChange();
    if (QLayout* l = layout())
        l->activate();
    resize(minimumSizeHint().expandedTo(initial));
    QWidget::setTabOrder(btnOK, btnCancel);
    QWidget::setTabOrder(btnCancel, btnReset);
    init();
}

QV_PLD_LAYOUT_FORM::~QV_PLD_LAYOUT_FORM() = default;

void QV_PLD_LAYOUT_FORM::init()
{
    if (QVService<QViInstrument> service; service)
        Instrument->addItems(service->instruments(QString::fromLatin1(kInstrumentKindPldProgrammer)));
    GangMode->clear();
    GangMode->addItems(gangTapSets());
    btnReset->setEnabled(false);
}

void QV_PLD_LAYOUT_FORM::OnOK()
{
    done(1);
}

void QV_PLD_LAYOUT_FORM::OnFreqExt() {}
void QV_PLD_LAYOUT_FORM::OnInternal() {}
void QV_PLD_LAYOUT_FORM::OnExternal() {}
void QV_PLD_LAYOUT_FORM::OnFreqCombo() {}
void QV_PLD_LAYOUT_FORM::OnFreqSlider(int) {}
void QV_PLD_LAYOUT_FORM::OnUseGang() {}
void QV_PLD_LAYOUT_FORM::OnGang() {}
void QV_PLD_LAYOUT_FORM::OnInstrument() {}
void QV_PLD_LAYOUT_FORM::OnPrecompiled() {}
void QV_PLD_LAYOUT_FORM::OnVerbose() {}
void QV_PLD_LAYOUT_FORM::OnMode() {}
void QV_PLD_LAYOUT_FORM::OnShow() {}
void QV_PLD_LAYOUT_FORM::OnCancel() {}
void QV_PLD_LAYOUT_FORM::OnFreqSet() {}
void QV_PLD_LAYOUT_FORM::OnShowCommand() {}
void QV_PLD_LAYOUT_FORM::OnShowOutput() {}
void QV_PLD_LAYOUT_FORM::OnErase() {}
void QV_PLD_LAYOUT_FORM::OnBlankChk() {}
void QV_PLD_LAYOUT_FORM::OnVerify() {}
void QV_PLD_LAYOUT_FORM::OnApplySecurity() {}
void QV_PLD_LAYOUT_FORM::OnSecurityInput() {}
void QV_PLD_LAYOUT_FORM::OnSecurityUser() {}
void QV_PLD_LAYOUT_FORM::OnSecurityUserValue() {}
void QV_PLD_LAYOUT_FORM::OnOperation() {}
void QV_PLD_LAYOUT_FORM::OnUseVerbose() {}
void QV_PLD_LAYOUT_FORM::OnNoLogo() {}
void QV_PLD_LAYOUT_FORM::OnOtherParams() {}
void QV_PLD_LAYOUT_FORM::OnPod1237() {}
void QV_PLD_LAYOUT_FORM::OnPod1247() {}
void QV_PLD_LAYOUT_FORM::OnUsr0() {}
void QV_PLD_LAYOUT_FORM::OnUsr1() {}
void QV_PLD_LAYOUT_FORM::OnAw() {}
void QV_PLD_LAYOUT_FORM::OnVppE() {}
void QV_PLD_LAYOUT_FORM::OnReady() {}
void QV_PLD_LAYOUT_FORM::OnAssumePowered() {}
void QV_PLD_LAYOUT_FORM::OnLeavePowered() {}
void QV_PLD_LAYOUT_FORM::OnSetStartState() {}
void QV_PLD_LAYOUT_FORM::OnOptions() {}
void QV_PLD_LAYOUT_FORM::OnProperties() {}
void QV_PLD_LAYOUT_FORM::OnAssumeStateBefore() {}
void QV_PLD_LAYOUT_FORM::OnForceStateAfter() {}
void QV_PLD_LAYOUT_FORM::OnStartStatesCb() {}
void QV_PLD_LAYOUT_FORM::OnEndStatesCb() {}
void QV_PLD_LAYOUT_FORM::OnSetOutput() {}
void QV_PLD_LAYOUT_FORM::OnTapNr() {}
void QV_PLD_LAYOUT_FORM::OnOutputLevel() {}
void QV_PLD_LAYOUT_FORM::OnInputThreshold() {}
void QV_PLD_LAYOUT_FORM::OnAllTaps() {}
void QV_PLD_LAYOUT_FORM::OnOperMode() {}
void QV_PLD_LAYOUT_FORM::OnDetails() {}
void QV_PLD_LAYOUT_FORM::OnInfraOperation() {}
void QV_PLD_LAYOUT_FORM::updateCommandLine() {}

void QV_PLD_LAYOUT_FORM::languageChange()
{
    retranslateUi(this);
    GangText->setText(QString());
}
