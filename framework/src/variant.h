#pragma once

class QVAppDlg;

// The job flag the variant adds for a tester-mode dialog: 0x1000000 in the console-launcher variant
// when "UseHarlund" is "yes", else 0.
unsigned qvConsoleLauncherFlag(QVAppDlg* dialog);
