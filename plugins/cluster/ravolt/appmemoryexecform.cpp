/*
 * Builds the memory cluster test's execution form: the designer widgets and their texts come
 * first, because the shared helpers called afterwards are handed those buttons and controls.
 */
#include "appmemoryexecform.h"

appMemoryexecform::appMemoryexecform(QWidget* parent, const char* name, bool modal, Qt::WindowFlags fl) : QDialog(parent, fl)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("appMemoryexecform"));
    setModal(modal);
    setupUi(this);
    languageChange();
    finishTestExecForm(this, QSize(628, 528), btnOK, btnCancel, btnReset);
    init();
}

appMemoryexecform::~appMemoryexecform() = default;

void appMemoryexecform::init()
{
    initTestExecForm(Instrument, GangMode);
}

QV_TEST_EXEC_FORM_SLOTS(appMemoryexecform)
