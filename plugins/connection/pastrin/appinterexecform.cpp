/*
 * Builds the execution dialog's form in a fixed order: generated widgets, then their texts, then
 * the shared finishing helper with size and buttons, and the instrument setup last.
 */
#include "appinterexecform.h"

appinterexecform::appinterexecform(QWidget* parent, const char* name, bool modal, Qt::WindowFlags fl)
    : QDialog(parent, fl)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("appinterexecform"));
    setModal(modal);
    setupUi(this);
    languageChange();
    finishTestExecForm(this, QSize(691, 476), btnOK, btnCancel, btnReset);
    init();
}

appinterexecform::~appinterexecform() = default;

void appinterexecform::init()
{
    initTestExecForm(Instrument, GangMode);
}

QV_TEST_EXEC_FORM_SLOTS(appinterexecform)
