#include "appwglplayerexecform.h"

#include <qvframework/qvappdlg.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

#include <QKeySequence>
#include <QLayout>

appwglplayerexecform::appwglplayerexecform(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    const QString objectName = name ? QString::fromLatin1(name) : QStringLiteral("appwglplayerexecform");
    setModal(modal);
    setupUi(this);
    // setupUi names the dialog after the form; a caller's name stays.
    setObjectName(objectName);
    for (QGroupBox* group : findChildren<QGroupBox*>())
        if (group->layout())
            group->layout()->setAlignment(Qt::AlignTop);
    languageChange();
    if (QLayout* l = layout())
        l->activate();
    resize(minimumSizeHint().expandedTo(QSize(668, 504)));
    init();
}

appwglplayerexecform::~appwglplayerexecform() = default;

void appwglplayerexecform::init()
{
    UsePrecompiled->hide();
    if (QVService<QViInstrument> service; service) {
        const QString kind = QString::fromLatin1(kInstrumentKindPldProgrammer);
        for (const QString& name : service->instruments(kind)) {
            const int index = service->indexOf(name, kind);
            const QString executable = service->executable(index, QStringLiteral("ExecWgl"), QString());
            if (!service->command(index, executable).isEmpty())
                Instrument->addItem(name);
        }
    }
    btnReset->setEnabled(false);
}

void appwglplayerexecform::OnOK()
{
    done(1);
}

void appwglplayerexecform::OnFreqExt() {}
void appwglplayerexecform::OnInternal() {}
void appwglplayerexecform::OnExternal() {}
void appwglplayerexecform::OnFreqCombo() {}
void appwglplayerexecform::OnFreqSlider(int) {}
void appwglplayerexecform::OnUseGang() {}
void appwglplayerexecform::OnGang() {}
void appwglplayerexecform::OnInstrument() {}
void appwglplayerexecform::OnPrecompiled() {}
void appwglplayerexecform::OnVerbose() {}
void appwglplayerexecform::OnMode() {}
void appwglplayerexecform::OnShow() {}
void appwglplayerexecform::OnCancel() {}
void appwglplayerexecform::OnFreqSet() {}
void appwglplayerexecform::OnUseVerbose() {}
void appwglplayerexecform::OnNoLogo() {}
void appwglplayerexecform::OnOtherParams() {}
void appwglplayerexecform::OnPod1237() {}
void appwglplayerexecform::OnPod1247() {}
void appwglplayerexecform::OnUsr0() {}
void appwglplayerexecform::OnUsr1() {}
void appwglplayerexecform::OnAw() {}
void appwglplayerexecform::OnVppE() {}
void appwglplayerexecform::OnReady() {}
void appwglplayerexecform::OnAssumePowered() {}
void appwglplayerexecform::OnLeavePowered() {}
void appwglplayerexecform::OnSetStartState() {}
void appwglplayerexecform::OnOptions() {}
void appwglplayerexecform::OnProperties() {}
void appwglplayerexecform::OnAssumeStateBefore() {}
void appwglplayerexecform::OnForceStateAfter() {}
void appwglplayerexecform::OnStartStatesCb() {}
void appwglplayerexecform::OnEndStatesCb() {}
void appwglplayerexecform::OnSetOutput() {}
void appwglplayerexecform::OnTapNr() {}
void appwglplayerexecform::OnOutputLevel() {}
void appwglplayerexecform::OnInputThreshold() {}
void appwglplayerexecform::OnShowOutput() {}
void appwglplayerexecform::OnShowCommand() {}
void appwglplayerexecform::OnAllTaps() {}
void appwglplayerexecform::OnBoardTap(const QString&) {}
void appwglplayerexecform::OnTCK() {}
void appwglplayerexecform::OnTMS() {}
void appwglplayerexecform::OnTDO() {}
void appwglplayerexecform::OnTDI() {}
void appwglplayerexecform::OnTRST() {}
void appwglplayerexecform::buildCommandLine() {}

void appwglplayerexecform::languageChange()
{
    retranslateUi(this);
    // Keys without a letter in their text carry none.
    for (QCheckBox* box : {Usr0, Usr1, Aw})
        box->setShortcut(QKeySequence());
}
