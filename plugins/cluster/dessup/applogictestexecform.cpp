/*
 * Builds the logic test form; setupUi() has to come before the helper calls, because they are
 * given the buttons, Instrument and GangMode that it sets up.
 */
#include "applogictestexecform.h"

appLogicTestexecform::appLogicTestexecform(QWidget* parent, const char* name, bool modal, Qt::WindowFlags fl) : QDialog(parent, fl)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("appLogicTestexecform"));
    setModal(modal);
    setupUi(this);
    languageChange();
    finishTestExecForm(this, QSize(628, 528), btnOK, btnCancel, btnReset);
    init();
}

appLogicTestexecform::~appLogicTestexecform() = default;

void appLogicTestexecform::init()
{
    initTestExecForm(Instrument, GangMode);
}

QV_TEST_EXEC_FORM_SLOTS(appLogicTestexecform)
