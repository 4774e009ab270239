/*
 * Builds the pull-up/down execution form and prepares its instrument and gang mode controls.
 */
#include "apppullupdownexecform.h"

appPullUpDownexecform::appPullUpDownexecform(QWidget* parent, const char* name, bool modal, Qt::WindowFlags fl)
    : QDialog(parent, fl)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("appPullUpDownexecform"));
    setModal(modal);
    setupUi(this);
    languageChange();
    finishTestExecForm(this, QSize(691, 476), btnOK, btnCancel, btnReset);
    // Must follow setupUi(), since it works on the widgets created there.
    init();
}

appPullUpDownexecform::~appPullUpDownexecform() = default;

void appPullUpDownexecform::init()
{
    initTestExecForm(Instrument, GangMode);
}

QV_TEST_EXEC_FORM_SLOTS(appPullUpDownexecform)
