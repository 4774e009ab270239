// The execution dialog of the PLD JEDEC program plug-in: the programming plug-ins' execution dialog
// on the form AppRXMprogramexecform, running the PLD programmer of the instrument's "ExecYostrel"
// key with the family's operation modes and the security value.
#pragma once

#include <qvpldlayoutexecform.h>
#include <qvpldprogramexecdlg.h>

class AppRXMProgramExecDlg : public QVPldLayoutExecDlg<AppRXMprogramexecform> {
    Q_OBJECT
public:
    // owner: the plug-in object whose "Oper" and "Show" choices the dialog fills (may be null).
    // instruments and application stay the caller's; settings: a sequence item's (tester mode).
    AppRXMProgramExecDlg(QVPldProgramPlugIn* owner, QWidget* parent, const char* name, bool modal, int flags,
                         QViInstrument* instruments, QViApplication* application, bool infrastructure,
                         QVSettingsMap* settings);
};
