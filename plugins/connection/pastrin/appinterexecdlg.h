// The interconnect execution dialog: the test execution dialog over its own form, without the
// question before a hand-edited command line is replaced, and storing the SENTHIK keys on OK.
#pragma once

#include "appinterexecform.h"

#include <qvtestexecdlg.h>

class AppInterExecDlg : public QVTestExecDlg<appinterexecform> {
    Q_OBJECT
public:
    AppInterExecDlg(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instruments,
                    QViApplication* application, bool infrastructure, QVSettingsMap* settings)
        : QVTestExecDlg<appinterexecform>({"AppInterExecDlg", QStringLiteral("Interconnect Test"),
                                           QStringLiteral("Application Interconnect Plugin"), false, true},
                                          nullptr, parent, name, modal, flags, instruments, application, infrastructure,
                                          settings)
    {
    }
};
