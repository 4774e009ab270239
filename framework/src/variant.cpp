// The one point in which the two framework variants differ: the console-launcher variant (built
// with QV_FRAMEWORK_CONSOLE_LAUNCHER) asks the host to start a tester-mode job through the console
// launcher when the execution setting "UseHarlund" is "yes".
#include "qvframework/qvapp.h"
#include "qvframework/qvappdlg.h"

#include "variant.h"

bool qvFrameworkHasConsoleLauncher()
{
#ifdef QV_FRAMEWORK_CONSOLE_LAUNCHER
    return true;
#else
    return false;
#endif
}

unsigned qvConsoleLauncherFlag(QVAppDlg* dialog)
{
#ifdef QV_FRAMEWORK_CONSOLE_LAUNCHER
    return dialog->execParam(QStringLiteral("UseHarlund")) == QLatin1String("yes") ? QVJobFlag::ConsoleLauncher : 0u;
#else
    (void)dialog;
    return 0;
#endif
}
