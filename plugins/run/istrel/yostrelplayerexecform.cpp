#include "yostrelplayerexecform.h"

#include <qvframework/qvappdlg.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

#include <QLayout>

QVYostrelExecForm::QV_YOSTREL_EXECFORM(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
#ifdef QV_YOSTREL_JEDEC
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("AppYOSTRELJedecPlayerexecform"));
    const QSize smallest(612, 537);
#else
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("AppYOSTRELSvfPlayerexecform"));
    const QSize smallest(640, 525);
#endif
    setModal(modal);
    const QString objectName = this->objectName();
    setupUi(this);
    // setupUi names the dialog after the form; a caller's name stays.
    setObjectName(objectName);
    for (QGroupBox* group : findChildren<QGroupBox*>())
        if (group->layout())
            group->layout()->setAlignment(Qt::AlignTop);
    GangText->setText(QString());
    languageChange();
    if (QLayout* l = layout())
        l->activate();
    resize(minimumSizeHint().expandedTo(smallest));
    QWidget::setTabOrder(btnOK, btnCancel);
    QWidget::setTabOrder(btnCancel, btnReset);
    init();
}

QVYostrelExecForm::~QV_YOSTREL_EXECFORM() = default;

void QVYostrelExecForm::init()
{
    if (QVService<QViInstrument> service; service)
        Instrument->addItems(service->instruments(QString::fromLatin1(kInstrumentKindPldProgrammer)));
    GangMode->clear();
    GangMode->addItems(gangTapSets());
    btnReset->setEnabled(false);
}

void QVYostrelExecForm::OnOK()
{
    done(1);
}

void QVYostrelExecForm::OnFreqExt() {}
void QVYostrelExecForm::OnInternal() {}
void QVYostrelExecForm::OnExternal() {}
void QVYostrelExecForm::OnFreqCombo() {}
void QVYostrelExecForm::OnFreqSlider(int) {}
void QVYostrelExecForm::OnUseGang() {}
void QVYostrelExecForm::OnGang() {}
void QVYostrelExecForm::OnInstrument() {}
void QVYostrelExecForm::OnPrecompiled() {}
void QVYostrelExecForm::OnVerbose() {}
void QVYostrelExecForm::OnMode() {}
void QVYostrelExecForm::OnShow() {}
void QVYostrelExecForm::OnCancel() {}
void QVYostrelExecForm::OnFreqSet() {}
void QVYostrelExecForm::OnShowCommand() {}
void QVYostrelExecForm::OnShowOutput() {}
void QVYostrelExecForm::OnErase() {}
void QVYostrelExecForm::OnBlankChk() {}
void QVYostrelExecForm::OnVerify() {}
void QVYostrelExecForm::OnApplySecurity() {}
void QVYostrelExecForm::OnSecurityInput() {}
void QVYostrelExecForm::OnSecurityUser() {}
void QVYostrelExecForm::OnSecurityUserValue() {}
void QVYostrelExecForm::OnOperation() {}
void QVYostrelExecForm::OnUseVerbose() {}
void QVYostrelExecForm::OnNoLogo() {}
void QVYostrelExecForm::OnOtherParams() {}
void QVYostrelExecForm::OnPod1237() {}
void QVYostrelExecForm::OnPod1247() {}
void QVYostrelExecForm::OnUsr0() {}
void QVYostrelExecForm::OnUsr1() {}
void QVYostrelExecForm::OnAw() {}
void QVYostrelExecForm::OnVppE() {}
void QVYostrelExecForm::OnReady() {}
void QVYostrelExecForm::OnAssumePowered() {}
void QVYostrelExecForm::OnLeavePowered() {}
void QVYostrelExecForm::OnSetStartState() {}
void QVYostrelExecForm::OnOptions() {}
void QVYostrelExecForm::OnProperties() {}
void QVYostrelExecForm::OnAssumeStateBefore() {}
void QVYostrelExecForm::OnForceStateAfter() {}
void QVYostrelExecForm::OnStartStatesCb() {}
void QVYostrelExecForm::OnEndStatesCb() {}
void QVYostrelExecForm::OnSetOutput() {}
void QVYostrelExecForm::OnTapNr() {}
void QVYostrelExecForm::OnOutputLevel() {}
void QVYostrelExecForm::OnInputThreshold() {}
void QVYostrelExecForm::OnAllTaps() {}
void QVYostrelExecForm::OnOperMode() {}
void QVYostrelExecForm::OnDetails() {}
void QVYostrelExecForm::OnInfraOperation() {}
void QVYostrelExecForm::buildCommandLine() {}

void QVYostrelExecForm::languageChange()
{
    retranslateUi(this);
}
