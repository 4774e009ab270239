#include "appzuvplayerexecform.h"

#include <qvframework/qvappdlg.h>

appZUVPlayerexecform::appZUVPlayerexecform(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("appZUVPlayerexecform"));
    setModal(modal);
    setupUi(this);
    languageChange();
    finishTestExecForm(this, QSize(612, 578), btnOK, btnCancel, btnReset);
    init();
}

appZUVPlayerexecform::~appZUVPlayerexecform() = default;

void appZUVPlayerexecform::init()
{
    initTestExecForm(Instrument, GangMode, kInstrumentKindPldProgrammer);
    btnReset->setEnabled(false);
}

// The slots do nothing in the form; the dialog gives them their work.
void appZUVPlayerexecform::OnOK() {}
void appZUVPlayerexecform::OnCancel() {}
QV_TEST_EXEC_FORM_FIRST_EMPTY_SLOTS(appZUVPlayerexecform)
void appZUVPlayerexecform::OnShowCommand() {}
void appZUVPlayerexecform::OnShowOutput() {}
void appZUVPlayerexecform::OnDetails() {}
void appZUVPlayerexecform::OnOperation() {}
QV_TEST_EXEC_FORM_OPTION_EMPTY_SLOTS(appZUVPlayerexecform)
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
