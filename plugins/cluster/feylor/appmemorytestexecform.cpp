/*
 * Sets up the memory test execution form; setupUi has to run before the shared helpers, because
 * the buttons handed to them are among the widgets it creates.
 */
#include "appmemorytestexecform.h"

appMemoryTestexecform::appMemoryTestexecform(QWidget* parent, const char* name, bool modal, Qt::WindowFlags fl) : QDialog(parent, fl)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("appMemoryTestexecform"));
    setModal(modal);
    setupUi(this);
    languageChange();
    finishTestExecForm(this, QSize(628, 528), btnOK, btnCancel, btnReset);
    init();
}

appMemoryTestexecform::~appMemoryTestexecform() = default;

void appMemoryTestexecform::init()
{
    initTestExecForm(Instrument, GangMode);
}

QV_TEST_EXEC_FORM_SLOTS(appMemoryTestexecform)
