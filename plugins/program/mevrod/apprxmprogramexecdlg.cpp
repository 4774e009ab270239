/*
 * Sets up the programming plug-ins' shared execution dialog as the JEDEC kind, passes the caller's
 * arguments on unchanged, then builds the form once the base is constructed.
 */
#include "apprxmprogramexecdlg.h"

AppRXMProgramExecDlg::AppRXMProgramExecDlg(QVPldProgramPlugIn* owner, QWidget* parent, const char* name, bool modal,
                                           int flags, QViInstrument* instruments, QViApplication* application,
                                           bool infrastructure, QVSettingsMap* settings)
    : QVPldLayoutExecDlg(Kind::Jedec, owner, parent, name, modal, flags, instruments, application, infrastructure,
                         settings)
{
    constructOnForm();
}
