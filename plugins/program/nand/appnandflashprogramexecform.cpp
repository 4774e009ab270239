/*
 * Builds the NAND execution form, fills its instrument and gang combos, and provides the slots
 * that a dialog on top of it overrides. The constructor creates the widgets first and calls init
 * last, because init adds entries to them.
 */
#include "appnandflashprogramexecform.h"

#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

appNANDFlashProgramexecform::appNANDFlashProgramexecform(QWidget* parent, const char* name, bool modal,
                                                         Qt::WindowFlags fl)
    : QDialog(parent, fl)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("appNANDFlashProgramexecform"));
    setModal(modal);
    // Creates the child widgets; the buttons passed to finishTestExecForm and the combos used in
    // init do not exist before this call.
    setupUi(this);
    languageChange();
    finishTestExecForm(this, QSize(647, 600), btnOK, btnCancel, btnReset);
    init();
}

appNANDFlashProgramexecform::~appNANDFlashProgramexecform() = default;

void appNANDFlashProgramexecform::init()
{
    // The host's flash programmers whose programming executable has a path.
    {
        QVService<QViInstrument> service;
        // Without an instrument service no names are added.
        if (service) {
            const QString kind = QStringLiteral("FlashProgrammer");
            for (const QString& name : service->instruments(kind)) {
                const int index = service->indexOf(name, kind);
                const QString executable = service->executable(index, QStringLiteral("ExecBfm"), QString());
                // A programmer whose "ExecBfm" executable resolves to an empty path is left out,
                // so it cannot be chosen.
                if (!service->executablePath(index, executable).isEmpty())
                    Instrument->addItem(name);
            }
        }
    }
    // Removes entries the form may have brought along, leaving just the gang sets.
    GangMode->clear();
    GangMode->addItems(gangTapSets());
    btnReset->setEnabled(false);
}

// At this level the slots below do nothing. AppNANDFlashProgramExecDlg overrides several, such as
// OnFlashOperation and OnFileOffset, without calling these bodies, so work added to those would
// not run there.
QV_TEST_EXEC_FORM_SLOTS(appNANDFlashProgramexecform)
void appNANDFlashProgramexecform::OnFlashOperation() {}
void appNANDFlashProgramexecform::OnImageFileName() {}
void appNANDFlashProgramexecform::OnBrowseImageFile() {}
void appNANDFlashProgramexecform::OnBrowseAFA() {}
void appNANDFlashProgramexecform::OnImageFormat() {}
void appNANDFlashProgramexecform::OnImageAFA() {}
void appNANDFlashProgramexecform::OnUnitByte() {}
void appNANDFlashProgramexecform::OnUnitWord() {}
void appNANDFlashProgramexecform::OnStartAddress() {}
void appNANDFlashProgramexecform::OnLength() {}
void appNANDFlashProgramexecform::OnTargetAddress() {}
void appNANDFlashProgramexecform::OnTargetEqStartAddress() {}
void appNANDFlashProgramexecform::OnCalcCRC() {}
void appNANDFlashProgramexecform::OnImageCRC() {}
void appNANDFlashProgramexecform::OnFileOffset() {}
void appNANDFlashProgramexecform::OnForceACE() {}
void appNANDFlashProgramexecform::OnAwPod() {}
void appNANDFlashProgramexecform::OnBadBlockHandler() {}
void appNANDFlashProgramexecform::OnNandFlashInitialized() {}
void appNANDFlashProgramexecform::OnBrowseBadBlockHandlerSettingsFile() {}
void appNANDFlashProgramexecform::OnBadBlockHandlerSettingsFile() {}
