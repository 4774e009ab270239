/*
 * Builds the widgets of the STAPL execution dialog and gives its slots bodies, so that the form
 * can also be made by itself. The constructor keeps a fixed order: setupUi creates the widgets,
 * languageChange sets their texts and keys, and only then are the size and the instrument list
 * set. A derived dialog replaces the virtual slots, but its versions take effect only after this
 * constructor has ended.
 */
#include "appstaplprogramexecform.h"

#include <qvframework/qvappdlg.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

#include <QLayout>

AppSTAPLProgramexecform::AppSTAPLProgramexecform(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("AppSTAPLProgramexecform"));
    setModal(modal);
    setupUi(this);
    languageChange();
    finishTestExecForm(this, QSize(632, 554), btnOK, btnCancel, btnReset);
    init();
}

AppSTAPLProgramexecform::~AppSTAPLProgramexecform() = default;

void AppSTAPLProgramexecform::init()
{
    // Without the host's instrument service the list gets no entries from here.
    if (QVService<QViInstrument> service; service)
        Instrument->addItems(service->instruments(QString::fromLatin1(kInstrumentKindPldProgrammer)));
    btnReset->setEnabled(false);
}

void AppSTAPLProgramexecform::OnOK()
{
    // 1 is QDialog::Accepted, the value exec() then returns to its caller.
    done(1);
}
void AppSTAPLProgramexecform::OnFreqExt() {}
void AppSTAPLProgramexecform::OnInternal() {}
void AppSTAPLProgramexecform::OnExternal() {}
void AppSTAPLProgramexecform::OnFreqCombo() {}
void AppSTAPLProgramexecform::OnFreqSlider(int) {}
void AppSTAPLProgramexecform::OnInstrument() {}
void AppSTAPLProgramexecform::OnVerbose() {}
void AppSTAPLProgramexecform::OnCancel() {}
void AppSTAPLProgramexecform::OnFreqSet() {}
void AppSTAPLProgramexecform::OnShowCommand() {}
void AppSTAPLProgramexecform::OnShowOutput() {}
void AppSTAPLProgramexecform::OnOperation() {}
QV_TEST_EXEC_FORM_OPTION_EMPTY_SLOTS(AppSTAPLProgramexecform)
void AppSTAPLProgramexecform::OnAllTaps() {}
void AppSTAPLProgramexecform::OnDetails() {}
void AppSTAPLProgramexecform::OnInfraOperation() {}
void AppSTAPLProgramexecform::OnShowNotes() {}
void AppSTAPLProgramexecform::OnCheckCRC() {}
void AppSTAPLProgramexecform::OnExecuteStaplFile() {}
void AppSTAPLProgramexecform::updateCommandLine() {}

void AppSTAPLProgramexecform::languageChange()
{
    retranslateUi(this);
    // retranslateUi gives the keys of the .ui; the three signals without a letter stay without one.
    Usr0->setShortcut(QKeySequence());
    Usr1->setShortcut(QKeySequence());
    Aw->setShortcut(QKeySequence());
}
