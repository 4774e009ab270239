/*
 * Builds the form behind the execution dialog: widgets, texts, starting size and the list of
 * instruments able to run the player. The constructor creates the widgets before translating and
 * measuring them, and init fills the instrument list last. Apart from OnOK, which closes the form
 * with result 1, the slots here are empty defaults for a derived dialog to override.
 */
#include "appwglplayerexecform.h"

#include <qvframework/qvappdlg.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

#include <QKeySequence>
#include <QLayout>

appwglplayerexecform::appwglplayerexecform(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    const QString objectName = name ? QString::fromLatin1(name) : QStringLiteral("appwglplayerexecform");
    setModal(modal);
    setupUi(this);
    keepTestExecFormName(this, objectName);
    languageChange();
    if (QLayout* l = layout())
        l->activate();
    // At least 668 by 504, larger where the layout needs it: a hint of 700 by 400 gives 700 by
    // 504.
    resize(minimumSizeHint().expandedTo(QSize(668, 504)));
    init();
}

appwglplayerexecform::~appwglplayerexecform() = default;

void appwglplayerexecform::init()
{
    UsePrecompiled->hide();
    if (QVService<QViInstrument> service; service) {
        const QString kind = QString::fromLatin1(kInstrumentKindPldProgrammer);
        for (const QString& name : service->instruments(kind)) {
            const int index = service->indexOf(name, kind);
            const QString executable = service->executable(index, QStringLiteral("ExecWgl"), QString());
            // An instrument without a command for ExecWgl is left out, so it cannot be chosen.
            if (!service->command(index, executable).isEmpty())
                Instrument->addItem(name);
        }
    }
    btnReset->setEnabled(false);
}

void appwglplayerexecform::OnOK()
{
    done(1);
}

// The other slots do nothing in the form; the dialog gives them their work.
void appwglplayerexecform::OnCancel() {}
QV_TEST_EXEC_FORM_FIRST_EMPTY_SLOTS(appwglplayerexecform)
QV_TEST_EXEC_FORM_OPTION_EMPTY_SLOTS(appwglplayerexecform)
void appwglplayerexecform::OnShowOutput() {}
void appwglplayerexecform::OnShowCommand() {}
void appwglplayerexecform::OnAllTaps() {}
void appwglplayerexecform::OnBoardTap(const QString&) {}
void appwglplayerexecform::OnTCK() {}
void appwglplayerexecform::OnTMS() {}
void appwglplayerexecform::OnTDO() {}
void appwglplayerexecform::OnTDI() {}
void appwglplayerexecform::OnTRST() {}
void appwglplayerexecform::buildCommandLine() {}

void appwglplayerexecform::languageChange()
{
    // Has to run before the loop: setting a button's text also resets its shortcut, which would
    // undo the clearing.
    retranslateUi(this);
    // Keys without a letter in their text carry none.
    for (QCheckBox* box : {Usr0, Usr1, Aw})
        box->setShortcut(QKeySequence());
}
