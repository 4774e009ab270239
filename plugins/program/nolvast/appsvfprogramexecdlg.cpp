/*
 * Fixes the kind of the shared execution dialog to SVF, hands the caller's arguments on unchanged
 * and then has the dialog constructed on its form.
 */
#include "appsvfprogramexecdlg.h"

AppSVFProgramExecDlg::AppSVFProgramExecDlg(QVPldProgramPlugIn* owner, QWidget* parent, const char* name, bool modal,
                                           int flags, QViInstrument* instruments, QViApplication* application,
                                           bool infrastructure, QVSettingsMap* settings)
    : QVPldLayoutExecDlg(Kind::Svf, owner, parent, name, modal, flags, instruments, application, infrastructure,
                         settings)
{
    // Called in the body, when the base class is complete.
    constructOnForm();
}
