/*
 * Sets the form up in a fixed order: first the widget tree, then its texts, then the shared
 * finishing and the instrument lists, which work on widgets that setupUi has made.
 */
#include "qvpldlayoutexecform.h"

#include <qvframework/qvappdlg.h>

QV_PLD_LAYOUT_FORM::QV_PLD_LAYOUT_FORM(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral(QV_PLD_LAYOUT_FORM_NAME));
    const QSize initial(kPldLayoutFormWidth, kPldLayoutFormHeight);
    setModal(modal);
    const QString objectName = this->objectName();
    setupUi(this);
    keepTestExecFormName(this, objectName);
    languageChange();
    finishTestExecForm(this, initial, btnOK, btnCancel, btnReset);
    init();
}

QV_PLD_LAYOUT_FORM::~QV_PLD_LAYOUT_FORM() = default;

void QV_PLD_LAYOUT_FORM::init()
{
    initTestExecForm(Instrument, GangMode, kInstrumentKindPldProgrammer);
    btnReset->setEnabled(false);
}

QV_PLD_EXEC_FORM_EMPTY_SLOTS(QV_PLD_LAYOUT_FORM)
void QV_PLD_LAYOUT_FORM::updateCommandLine() {}

void QV_PLD_LAYOUT_FORM::languageChange()
{
    retranslateUi(this);
    // Must follow retranslateUi, which puts the designer's text back at each language change.
    GangText->setText(QString());
}
