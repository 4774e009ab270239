/*
 * Builds the form in a fixed order: the widgets first, then their texts, then the finishing helper
 * and the instrument set-up, which both use widgets that setupUi has made.
 */
#include "appiscprogramexecform.h"

#include <qvframework/qvappdlg.h>

appiscprogramexecform::appiscprogramexecform(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("appiscprogramexecform"));
    setModal(modal);
    setupUi(this);
    languageChange();
    finishTestExecForm(this, QSize(612, 576), btnOK, btnCancel, btnReset);
    init();
}

appiscprogramexecform::~appiscprogramexecform() = default;

void appiscprogramexecform::init()
{
    initTestExecForm(Instrument, GangMode, kInstrumentKindPldProgrammer);
    btnReset->setEnabled(false);
}

void appiscprogramexecform::OnOK()
{
    // 1 is the value of QDialog::Accepted, so exec() returns 1 to a caller that tests for it.
    done(1);
}

QV_ISC_EXEC_FORM_EMPTY_SLOTS(appiscprogramexecform)
void appiscprogramexecform::buildCommandLine() {}

void appiscprogramexecform::languageChange()
{
    retranslateUi(this);
}
