#include "appactivetestexecform.h"

appactivetestexecform::appactivetestexecform(QWidget* parent, const char* name, bool modal, Qt::WindowFlags fl)
    : QDialog(parent, fl)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("appactivetestexecform"));
    setModal(modal);
    setupUi(this);
    languageChange();
    finishTestExecForm(this, QSize(691, 476), btnOK, btnCancel, btnReset);
    init();
}

appactivetestexecform::~appactivetestexecform() = default;

void appactivetestexecform::init()
{
    // Every instrument of the host: the dialog picks the one of the run by its kind.
    initTestExecForm(Instrument, GangMode, "");
}

QV_TEST_EXEC_FORM_SLOTS(appactivetestexecform)
