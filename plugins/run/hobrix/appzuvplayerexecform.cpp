/*
 * Sets up the generated widgets of the runner's dialog and gives its command slots empty bodies,
 * so the form can be built alone and a derived dialog overrides what it needs.
 */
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
    // Has to follow setupUi, which creates the Instrument, GangMode and btnReset widgets that init
    // uses.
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
QV_ISC_EXEC_FORM_EMPTY_SLOTS(appZUVPlayerexecform)
void appZUVPlayerexecform::buildCommandLine() {}

void appZUVPlayerexecform::languageChange()
{
    retranslateUi(this);
}
