/*
 * Builds the execution form in a fixed order: object name, widget tree, texts, the shared
 * finishing step, then the instrument and gang lists. Both runners use this code, with their own
 * object name and smallest size.
 */
#include "yostrelplayerexecform.h"

#include <qvframework/qvappdlg.h>

QVYostrelExecForm::QV_YOSTREL_EXECFORM(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
#ifdef QV_YOSTREL_JEDEC
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("AppYOSTRELJedecPlayerexecform"));
    const QSize smallest(612, 537);
#else
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("AppYOSTRELSvfPlayerexecform"));
    const QSize smallest(640, 525);
#endif
    setModal(modal);
    const QString objectName = this->objectName();
    setupUi(this);
    keepTestExecFormName(this, objectName);
    GangText->setText(QString());
    // A virtual call from a constructor stops at this class, so an override in a derived dialog
    // does not run here.
    languageChange();
    finishTestExecForm(this, smallest, btnOK, btnCancel, btnReset);
    // Needs the widgets that setupUi created.
    init();
}

QVYostrelExecForm::~QV_YOSTREL_EXECFORM() = default;

void QVYostrelExecForm::init()
{
    initTestExecForm(Instrument, GangMode, kInstrumentKindPldProgrammer);
    btnReset->setEnabled(false);
}

QV_PLD_EXEC_FORM_EMPTY_SLOTS(QVYostrelExecForm)
void QVYostrelExecForm::buildCommandLine() {}

void QVYostrelExecForm::languageChange()
{
    retranslateUi(this);
}
