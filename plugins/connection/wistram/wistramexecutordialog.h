// The IEEE 1149.6 execution dialog: the test execution dialog over its own form, without the
// question before a hand-edited command line is replaced, storing the SENTHIK keys on OK, and
// bringing the I/O pins page and the command line in step whenever the stored values are loaded.
#pragma once

#include "wistramexecutorform.h"

#include <qvtestexecdlg.h>

class WistramExecutorDialog : public QVTestExecDlg<WistramExecutorForm> {
    Q_OBJECT
public:
    WistramExecutorDialog(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instruments,
                          QViApplication* application, bool infrastructure, QVSettingsMap* settings)
        : QVTestExecDlg<WistramExecutorForm>({"WistramExecutorDialog", QStringLiteral("Dot 6 Test"),
                                              QStringLiteral("Application Dot 6 Plugin"), false, true,
                                              QString::fromLatin1(kInstrumentKindTester), true},
                                             nullptr, parent, name, modal, flags, instruments, application,
                                             infrastructure, settings)
    {
    }
};
