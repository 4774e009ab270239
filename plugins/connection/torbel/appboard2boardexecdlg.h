// The board-to-board execution dialog: the test execution dialog over its own form, without the
// question before a hand-edited command line is replaced, storing the SENTHIK keys on OK, and
// bringing the I/O pins page and the command line in step whenever the stored values are loaded.
#pragma once

#include "appboard2boardexecform.h"

#include <qvtestexecdlg.h>

class AppBoard2BoardExecDlg : public QVTestExecDlg<appBoard2Boardexecform> {
    Q_OBJECT
public:
    AppBoard2BoardExecDlg(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instruments,
                          QViApplication* application, bool infrastructure, QVSettingsMap* settings)
        : QVTestExecDlg<appBoard2Boardexecform>({"AppBoard2BoardExecDlg", QStringLiteral("Board-to-Board Interconnect Test"),
                                                 QStringLiteral("Application Board to Board Test Plugin"), false, true,
                                                 QString::fromLatin1(kInstrumentKindTester), true},
                                                nullptr, parent, name, modal, flags, instruments, application,
                                                infrastructure, settings)
    {
    }
};
