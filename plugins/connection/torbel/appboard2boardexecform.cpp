/*
 * Assembles the board-to-board execution form from the designer's widgets and the shared test
 * execution helpers; setupUi() has to run first, because the later steps use the widgets it
 * creates.
 */
#include "appboard2boardexecform.h"

appBoard2Boardexecform::appBoard2Boardexecform(QWidget* parent, const char* name, bool modal, Qt::WindowFlags fl)
    : QDialog(parent, fl)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("appBoard2Boardexecform"));
    setModal(modal);
    setupUi(this);
    languageChange();
    finishTestExecForm(this, QSize(628, 528), btnOK, btnCancel, btnReset);
    init();
}

appBoard2Boardexecform::~appBoard2Boardexecform() = default;

void appBoard2Boardexecform::init()
{
    initTestExecForm(Instrument, GangMode);
}

QV_TEST_EXEC_FORM_SLOTS(appBoard2Boardexecform)
