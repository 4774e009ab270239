/*
 * Brings the execution form up in a fixed order: widgets and texts first, then the shared form
 * helpers, which work on those widgets.
 */
#include "wistramexecutorform.h"

WistramExecutorForm::WistramExecutorForm(QWidget* parent, const char* name, bool modal, Qt::WindowFlags fl)
    : QDialog(parent, fl)
{
    // Set before setupUi(), whose generated code names the form only while its name is empty.
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("WistramExecutorForm"));
    setModal(modal);
    setupUi(this);
    languageChange();
    finishTestExecForm(this, QSize(691, 476), btnOK, btnCancel, btnReset);
    init();
}

WistramExecutorForm::~WistramExecutorForm() = default;

void WistramExecutorForm::init()
{
    initTestExecForm(Instrument, GangMode);
}

QV_TEST_EXEC_FORM_SLOTS(WistramExecutorForm)
