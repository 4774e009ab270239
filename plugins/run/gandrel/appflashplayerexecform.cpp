/*
 * Builds the widgets of the flash execution dialog and gives the slots that the designer file
 * connects a default body. Construction has to follow one order: the widgets are created, their
 * texts are set, the shared set-up for execution forms gets the finished widgets, and init()
 * closes the sequence. Apart from accepting, rejecting and one enable rule, the slots here are
 * empty, and a derived dialog overrides those it needs.
 */
#include "appflashplayerexecform.h"

#include <qvframework/qvappdlg.h>

// While this constructor runs, virtual calls end in this class, so a signal sent by a widget
// during set-up reaches the plain bodies below and not the overrides of AppFlashPlayerExecDlg,
// whose members do not exist yet.
appFlashPlayerexecform::appFlashPlayerexecform(QWidget* parent, const char* name, bool modal, Qt::WindowFlags fl)
    : QDialog(parent, fl)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("appFlashPlayerexecform"));
    setModal(modal);
    // The widget pointers are unset until this call, so it has to stay ahead of the three steps
    // that follow.
    setupUi(this);
    languageChange();
    finishTestExecForm(this, QSize(631, 569), btnOK, btnCancel, btnReset);
    init();
}

appFlashPlayerexecform::~appFlashPlayerexecform() = default;

void appFlashPlayerexecform::init()
{
    initTestExecForm(Instrument, GangMode, kInstrumentKindFlashProgrammer);
    // init() runs last, so the button is still disabled when construction ends, whatever the steps
    // before it did.
    btnReset->setEnabled(false);
}

void appFlashPlayerexecform::languageChange()
{
    retranslateUi(this);
}

void appFlashPlayerexecform::OnOK()
{
    // accept() makes exec() return 1, the value that the plug-in compares with before it goes on
    // with a run or an edit.
    accept();
}

void appFlashPlayerexecform::OnFreqExt()
{
    // Ends exec() with 0, the same result as done(0) in the dialog's override.
    reject();
}

void appFlashPlayerexecform::OnFlashWord(bool on)
{
    // The flag is inverted: switching the option on disables the size calculation, and switching
    // it off enables it again.
    CalcSize->setEnabled(!on);
}

// The other slots do nothing in the form; the dialog gives them their work.
void appFlashPlayerexecform::OnInternal() {}
void appFlashPlayerexecform::OnExternal() {}
void appFlashPlayerexecform::OnFreqCombo() {}
void appFlashPlayerexecform::OnFreqSlider(int) {}
void appFlashPlayerexecform::OnUseGang() {}
void appFlashPlayerexecform::OnGang() {}
void appFlashPlayerexecform::OnInstrument() {}
void appFlashPlayerexecform::OnPrecompiled() {}
void appFlashPlayerexecform::OnVerbose() {}
void appFlashPlayerexecform::OnMode() {}
void appFlashPlayerexecform::OnShow() {}
// Empty here, so Cancel closes nothing in the bare form; the dialog's override ends with done(0).
void appFlashPlayerexecform::OnCancel() {}
void appFlashPlayerexecform::OnFreqSet() {}
void appFlashPlayerexecform::OnUseVerbose() {}
void appFlashPlayerexecform::OnNoLogo() {}
void appFlashPlayerexecform::OnOtherParams() {}
void appFlashPlayerexecform::OnPod1237() {}
void appFlashPlayerexecform::OnPod1247() {}
void appFlashPlayerexecform::OnUsr0() {}
void appFlashPlayerexecform::OnUsr1() {}
void appFlashPlayerexecform::OnAw() {}
void appFlashPlayerexecform::OnVppE() {}
void appFlashPlayerexecform::OnReady() {}
void appFlashPlayerexecform::OnAssumePowered() {}
void appFlashPlayerexecform::OnLeavePowered() {}
void appFlashPlayerexecform::OnSetStartState() {}
void appFlashPlayerexecform::OnOptions() {}
void appFlashPlayerexecform::OnProperties() {}
void appFlashPlayerexecform::OnAssumeStateBefore() {}
void appFlashPlayerexecform::OnForceStateAfter() {}
void appFlashPlayerexecform::OnStartStatesCb() {}
void appFlashPlayerexecform::OnEndStatesCb() {}
void appFlashPlayerexecform::OnSetOutput() {}
void appFlashPlayerexecform::OnTapNr() {}
void appFlashPlayerexecform::OnOutputLevel() {}
void appFlashPlayerexecform::OnInputThreshold() {}
void appFlashPlayerexecform::OnAllTaps() {}
void appFlashPlayerexecform::OnShowCommand() {}
void appFlashPlayerexecform::OnFlashOperation() {}
void appFlashPlayerexecform::OnImageFileName() {}
void appFlashPlayerexecform::OnBrowseImageFile() {}
void appFlashPlayerexecform::OnBrowseAFA() {}
void appFlashPlayerexecform::OnImageFormat() {}
void appFlashPlayerexecform::OnImageAFA() {}
void appFlashPlayerexecform::OnUnitByte() {}
void appFlashPlayerexecform::OnUnitWord() {}
void appFlashPlayerexecform::OnStartAddress() {}
void appFlashPlayerexecform::OnLength() {}
void appFlashPlayerexecform::OnTargetAddress() {}
void appFlashPlayerexecform::OnTargetEqStartAddress() {}
void appFlashPlayerexecform::OnCalcCRC() {}
void appFlashPlayerexecform::OnImageCRC() {}
void appFlashPlayerexecform::OnCalcSize() {}
void appFlashPlayerexecform::OnFileOffset() {}
void appFlashPlayerexecform::OnForceACE() {}
void appFlashPlayerexecform::OnShowOutput() {}
void appFlashPlayerexecform::OnAwPod() {}
void appFlashPlayerexecform::OnInfraOperation() {}
