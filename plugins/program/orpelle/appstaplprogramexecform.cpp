#include "appstaplprogramexecform.h"

#include <qvframework/qvappdlg.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

#include <QLayout>

AppSTAPLProgramexecform::AppSTAPLProgramexecform(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("AppSTAPLProgramexecform"));
    setModal(modal);
    setupUi(this);
    languageChange();
    if (QLayout* l = layout())
        l->activate();
    resize(minimumSizeHint().expandedTo(QSize(632, 554)));
    QWidget::setTabOrder(btnOK, btnCancel);
    QWidget::setTabOrder(btnCancel, btnReset);
    init();
}

AppSTAPLProgramexecform::~AppSTAPLProgramexecform() = default;

void AppSTAPLProgramexecform::init()
{
    if (QVService<QViInstrument> service; service)
        Instrument->addItems(service->instruments(QString::fromLatin1(kInstrumentKindPldProgrammer)));
    btnReset->setEnabled(false);
}

void AppSTAPLProgramexecform::OnOK()
{
    done(1);
}
void AppSTAPLProgramexecform::OnFreqExt() {}
void AppSTAPLProgramexecform::OnInternal() {}
void AppSTAPLProgramexecform::OnExternal() {}
void AppSTAPLProgramexecform::OnFreqCombo() {}
void AppSTAPLProgramexecform::OnFreqSlider(int) {}
void AppSTAPLProgramexecform::OnInstrument() {}
void AppSTAPLProgramexecform::OnVerbose() {}
void AppSTAPLProgramexecform::OnCancel() {}
void AppSTAPLProgramexecform::OnFreqSet() {}
void AppSTAPLProgramexecform::OnShowCommand() {}
void AppSTAPLProgramexecform::OnShowOutput() {}
void AppSTAPLProgramexecform::OnOperation() {}
void AppSTAPLProgramexecform::OnUseVerbose() {}
void AppSTAPLProgramexecform::OnNoLogo() {}
void AppSTAPLProgramexecform::OnOtherParams() {}
void AppSTAPLProgramexecform::OnPod1237() {}
void AppSTAPLProgramexecform::OnPod1247() {}
void AppSTAPLProgramexecform::OnUsr0() {}
void AppSTAPLProgramexecform::OnUsr1() {}
void AppSTAPLProgramexecform::OnAw() {}
void AppSTAPLProgramexecform::OnVppE() {}
void AppSTAPLProgramexecform::OnReady() {}
void AppSTAPLProgramexecform::OnAssumePowered() {}
void AppSTAPLProgramexecform::OnLeavePowered() {}
void AppSTAPLProgramexecform::OnSetStartState() {}
void AppSTAPLProgramexecform::OnOptions() {}
void AppSTAPLProgramexecform::OnProperties() {}
void AppSTAPLProgramexecform::OnAssumeStateBefore() {}
void AppSTAPLProgramexecform::OnForceStateAfter() {}
void AppSTAPLProgramexecform::OnStartStatesCb() {}
void AppSTAPLProgramexecform::OnEndStatesCb() {}
void AppSTAPLProgramexecform::OnSetOutput() {}
void AppSTAPLProgramexecform::OnTapNr() {}
void AppSTAPLProgramexecform::OnOutputLevel() {}
void AppSTAPLProgramexecform::OnInputThreshold() {}
void AppSTAPLProgramexecform::OnAllTaps() {}
void AppSTAPLProgramexecform::OnDetails() {}
void AppSTAPLProgramexecform::OnInfraOperation() {}
void AppSTAPLProgramexecform::OnShowNotes() {}
void AppSTAPLProgramexecform::OnCheckCRC() {}
void AppSTAPLProgramexecform::OnExecuteStaplFile() {}
void AppSTAPLProgramexecform::updateCommandLine() {}

void AppSTAPLProgramexecform::languageChange()
{
    retranslateUi(this);
    // retranslateUi gives the keys of the .ui; the three signals without a letter stay without one.
    Usr0->setShortcut(QKeySequence());
    Usr1->setShortcut(QKeySequence());
    Aw->setShortcut(QKeySequence());
}
