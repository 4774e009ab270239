#include "appzuvplayerexecform.h"

#include <qvframework/qvappdlg.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

#include <QLayout>

appZUVPlayerexecform::appZUVPlayerexecform(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("appZUVPlayerexecform"));
    setModal(modal);
    setupUi(this);
    languageChange();
    if (QLayout* l = layout())
        l->activate();
    resize(minimumSizeHint().expandedTo(QSize(612, 578)));
    QWidget::setTabOrder(btnOK, btnCancel);
    QWidget::setTabOrder(btnCancel, btnReset);
    init();
}

appZUVPlayerexecform::~appZUVPlayerexecform() = default;

void appZUVPlayerexecform::init()
{
    if (QVService<QViInstrument> service; service)
        Instrument->addItems(service->instruments(QString::fromLatin1(kInstrumentKindPldProgrammer)));
    GangMode->clear();
    GangMode->addItems(gangTapSets());
    btnReset->setEnabled(false);
}

void appZUVPlayerexecform::OnOK() {}
void appZUVPlayerexecform::OnFreqExt() {}
void appZUVPlayerexecform::OnInternal() {}
void appZUVPlayerexecform::OnExternal() {}
void appZUVPlayerexecform::OnFreqCombo() {}
void appZUVPlayerexecform::OnFreqSlider(int) {}
void appZUVPlayerexecform::OnUseGang() {}
void appZUVPlayerexecform::OnGang() {}
void appZUVPlayerexecform::OnInstrument() {}
void appZUVPlayerexecform::OnPrecompiled() {}
void appZUVPlayerexecform::OnVerbose() {}
void appZUVPlayerexecform::OnMode() {}
void appZUVPlayerexecform::OnShow() {}
void appZUVPlayerexecform::OnCancel() {}
void appZUVPlayerexecform::OnFreqSet() {}
void appZUVPlayerexecform::OnShowCommand() {}
void appZUVPlayerexecform::OnShowOutput() {}
void appZUVPlayerexecform::OnDetails() {}
void appZUVPlayerexecform::OnOperation() {}
void appZUVPlayerexecform::OnUseVerbose() {}
void appZUVPlayerexecform::OnNoLogo() {}
void appZUVPlayerexecform::OnOtherParams() {}
void appZUVPlayerexecform::OnPod1237() {}
void appZUVPlayerexecform::OnPod1247() {}
void appZUVPlayerexecform::OnUsr0() {}
void appZUVPlayerexecform::OnUsr1() {}
void appZUVPlayerexecform::OnAw() {}
void appZUVPlayerexecform::OnVppE() {}
void appZUVPlayerexecform::OnReady() {}
void appZUVPlayerexecform::OnAssumePowered() {}
void appZUVPlayerexecform::OnLeavePowered() {}
void appZUVPlayerexecform::OnSetStartState() {}
void appZUVPlayerexecform::OnOptions() {}
void appZUVPlayerexecform::OnProperties() {}
void appZUVPlayerexecform::OnAssumeStateBefore() {}
void appZUVPlayerexecform::OnForceStateAfter() {}
void appZUVPlayerexecform::OnStartStatesCb() {}
void appZUVPlayerexecform::OnEndStatesCb() {}
void appZUVPlayerexecform::OnSetOutput() {}
void appZUVPlayerexecform::OnTapNr() {}
void appZUVPlayerexecform::OnOutputLevel() {}
void appZUVPlayerexecform::OnInputThreshold() {}
void appZUVPlayerexecform::OnAllTaps() {}
void appZUVPlayerexecform::OnStopConcErr() {}
void appZUVPlayerexecform::OnStopCRCErr() {}
void appZUVPlayerexecform::OnNoExec() {}
void appZUVPlayerexecform::OnInfraOperation() {}
void appZUVPlayerexecform::buildCommandLine() {}

void appZUVPlayerexecform::languageChange()
{
    retranslateUi(this);
}
