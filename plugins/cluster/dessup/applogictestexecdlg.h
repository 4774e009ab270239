// The logic test execution dialog: the test execution dialog over its own form.
#pragma once

#include "applogictestexecform.h"

#include <qvtestexecdlg.h>

class AppLogicTestExecDlg : public QVTestExecDlg<appLogicTestexecform> {
    Q_OBJECT
public:
    // Takes no plug-in object: the base gets nullptr in the place where the flash test dialog
    // passes its plugin. The arguments from parent onwards are handed on in the same order.
    AppLogicTestExecDlg(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instruments,
                        QViApplication* application, bool infrastructure, QVSettingsMap* settings)
        : QVTestExecDlg<appLogicTestexecform>({"AppLogicTestExecDlg", QStringLiteral("Logic Test"), QStringLiteral("Quistrel Plugin")},
                                              nullptr, parent, name, modal, flags, instruments, application, infrastructure, settings)
    {
    }
};
