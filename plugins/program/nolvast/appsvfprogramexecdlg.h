// The execution dialog of the PLD SVF program plug-in: the programming plug-ins' execution dialog
// on the form AppSVFprogramexecform, running the PLD programmer of the instrument's "ExecBecYostrel"
// key with the security value; an application without actions executes its SVF file.
#pragma once

#include <qvpldlayoutexecform.h>
#include <qvpldprogramexecdlg.h>

class AppSVFProgramExecDlg : public QVPldLayoutExecDlg<AppSVFprogramexecform> {
    Q_OBJECT
public:
    // owner: the plug-in object whose "Oper" and "Show" choices the dialog fills (may be null).
    // instruments and application stay the caller's; settings: a sequence item's (tester mode).
    AppSVFProgramExecDlg(QVPldProgramPlugIn* owner, QWidget* parent, const char* name, bool modal, int flags,
                         QViInstrument* instruments, QViApplication* application, bool infrastructure,
                         QVSettingsMap* settings);
};
