/*
 * Builds the flash test form in a fixed order: setupUi() creates the widgets, and only then can
 * the buttons go to finishTestExecForm() and Instrument and GangMode to initTestExecForm().
 */
#include "appflashtestexecform.h"

appFlashTestexecform::appFlashTestexecform(QWidget* parent, const char* name, bool modal, Qt::WindowFlags fl) : QDialog(parent, fl)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("appFlashTestexecform"));
    setModal(modal);
    setupUi(this);
    languageChange();
    finishTestExecForm(this, QSize(629, 677), btnOK, btnCancel, btnReset);
    init();
}

appFlashTestexecform::~appFlashTestexecform() = default;

void appFlashTestexecform::init()
{
    initTestExecForm(Instrument, GangMode);
}

QV_TEST_EXEC_FORM_SLOTS(appFlashTestexecform)
void appFlashTestexecform::OnFlashOperation() {}
