// The pull-up/down execution dialog: the test execution dialog over its own form, without the
// question before a hand-edited command line is replaced, storing the SENTHIK keys on OK, and
// bringing the I/O pins page and the command line in step whenever the stored values are loaded.
#pragma once

#include "apppullupdownexecform.h"

#include <qvtestexecdlg.h>

class AppPullUpDownExecDlg : public QVTestExecDlg<appPullUpDownexecform> {
    Q_OBJECT
public:
    AppPullUpDownExecDlg(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instruments,
                          QViApplication* application, bool infrastructure, QVSettingsMap* settings)
        : QVTestExecDlg<appPullUpDownexecform>({"AppPullUpDownExecDlg", QStringLiteral("Pull-Up-Down Interconnect Test"),
                                                 QStringLiteral("Application PullUpDownTest Plugin"), false, true,
                                                 QString::fromLatin1(kInstrumentKindTester), true},
                                                nullptr, parent, name, modal, flags, instruments, application,
                                                infrastructure, settings)
    {
    }
};
