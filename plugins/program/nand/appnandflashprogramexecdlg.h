// The NAND execution dialog: the test execution dialog template over the NAND form, with the flash
// operations, the image and block range of the Flash Data page, the bad-block handlers of the askarn
// library and the programmer command line.
#pragma once

#include "appnandflashprogramexecform.h"
#include "qvnandexecrules.h"

#include <qvtestexecdlg.h>

// What the NAND dialog holds besides the template's members.
struct QVNandExecState {
    // The flash operations by text (codes 1 to 9).
    QMap<QString, int> flashOperations;
    // The handlers the Bad Block Handler combo offers, in the order received.
    QList<BadBlockHandlerInfoClass> badBlockHandlers;
    // The refusal the dialog last warned of (each is reported once, not on every build).
    QString refusedWarned;
    // The handler whose display text (or, byName, whose name) is text; a default entry when none is.
    BadBlockHandlerInfoClass badBlockHandler(const QString& text, bool byName = false) const;
};

using QVNandExecDlgBase = QVTestExecDlg<appNANDFlashProgramexecform, QVNandExecState>;

template <> void QVNandExecDlgBase::programInit();
template <> void QVNandExecDlgBase::programLoad();
template <> void QVNandExecDlgBase::programSave();
template <> void QVNandExecDlgBase::programUpdateInstrument();
template <> void QVNandExecDlgBase::programUpdateIOPinsPage();
template <> void QVNandExecDlgBase::programBuildCommandLine();
template <> void QVNandExecDlgBase::programFlashOperationChosen();

class AppNANDFlashProgramExecDlg : public QVNandExecDlgBase {
    Q_OBJECT
public:
    AppNANDFlashProgramExecDlg(QObject* plugin, QWidget* parent, const char* name, bool modal, int flags,
                               QViInstrument* instruments, QViApplication* application, bool infrastructure,
                               QVSettingsMap* settings);

    // Fills the handler list and the Bad Block Handler combo from askarn (a warning box when the
    // library cannot be used).
    void fillBadBlockHandlers();

    void OnOK() override;
    void OnFlashOperation() override;
    void OnImageFileName() override;
    void OnBrowseImageFile() override;
    void OnBrowseBadBlockHandlerSettingsFile() override;
    void OnBadBlockHandler() override { rebuild(); }
    void OnNandFlashInitialized() override { rebuild(); }
    void OnBadBlockHandlerSettingsFile() override { rebuild(); }
    void OnStartAddress() override { rebuild(); }
    void OnLength() override { rebuild(); }
    void OnFileOffset() override { rebuild(); }
};
