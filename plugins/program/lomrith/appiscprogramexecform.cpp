#include "appiscprogramexecform.h"

#include <qvframework/qvappdlg.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

#include <QLayout>

appiscprogramexecform::appiscprogramexecform(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("appiscprogramexecform"));
    setModal(modal);
    setupUi(this);
    languageChange();
    if (QLayout* l = layout())
        l->activate();
    resize(minimumSizeHint().expandedTo(QSize(612, 576)));
    QWidget::setTabOrder(btnOK, btnCancel);
    QWidget::setTabOrder(btnCancel, btnReset);
    init();
}

appiscprogramexecform::~appiscprogramexecform() = default;

void appiscprogramexecform::init()
{
    if (QVService<QViInstrument> service; service)
        Instrument->addItems(service->instruments(QString::fromLatin1(kInstrumentKindPldProgrammer)));
    GangMode->clear();
    GangMode->addItems(gangTapSets());
    btnReset->setEnabled(false);
}

void appiscprogramexecform::OnOK()
{
    done(1);
}
void appiscprogramexecform::OnFreqExt() {}
void appiscprogramexecform::OnInternal() {}
void appiscprogramexecform::OnExternal() {}
void appiscprogramexecform::OnFreqCombo() {}
void appiscprogramexecform::OnFreqSlider(int) {}
void appiscprogramexecform::OnUseGang() {}
void appiscprogramexecform::OnGang() {}
void appiscprogramexecform::OnInstrument() {}
void appiscprogramexecform::OnPrecompiled() {}
void appiscprogramexecform::OnVerbose() {}
void appiscprogramexecform::OnMode() {}
void appiscprogramexecform::OnShow() {}
void appiscprogramexecform::OnCancel() {}
void appiscprogramexecform::OnFreqSet() {}
void appiscprogramexecform::OnShowCommand() {}
void appiscprogramexecform::OnShowOutput() {}
void appiscprogramexecform::OnDetails() {}
void appiscprogramexecform::OnOperation() {}
void appiscprogramexecform::OnUseVerbose() {}
void appiscprogramexecform::OnNoLogo() {}
void appiscprogramexecform::OnOtherParams() {}
void appiscprogramexecform::OnPod1237() {}
void appiscprogramexecform::OnPod1247() {}
void appiscprogramexecform::OnUsr0() {}
void appiscprogramexecform::OnUsr1() {}
void appiscprogramexecform::OnAw() {}
void appiscprogramexecform::OnVppE() {}
void appiscprogramexecform::OnReady() {}
void appiscprogramexecform::OnAssumePowered() {}
void appiscprogramexecform::OnLeavePowered() {}
void appiscprogramexecform::OnSetStartState() {}
void appiscprogramexecform::OnOptions() {}
void appiscprogramexecform::OnProperties() {}
void appiscprogramexecform::OnAssumeStateBefore() {}
void appiscprogramexecform::OnForceStateAfter() {}
void appiscprogramexecform::OnStartStatesCb() {}
void appiscprogramexecform::OnEndStatesCb() {}
void appiscprogramexecform::OnSetOutput() {}
void appiscprogramexecform::OnTapNr() {}
void appiscprogramexecform::OnOutputLevel() {}
void appiscprogramexecform::OnInputThreshold() {}
void appiscprogramexecform::OnAllTaps() {}
void appiscprogramexecform::OnStopConcErr() {}
void appiscprogramexecform::OnStopCRCErr() {}
void appiscprogramexecform::OnNoExec() {}
void appiscprogramexecform::OnInfraOperation() {}
void appiscprogramexecform::buildCommandLine() {}

void appiscprogramexecform::languageChange()
{
    retranslateUi(this);
}
