// The Zudo execution dialog: the test execution dialog over its own form, on an instrument of kind
// "ActiveTester". An infrastructure run gets the command line of the instrument's "ExecIce"
// program; an application run (its vectors run in the test window) stores its settings and leaves
// the command empty.
#pragma once

#include "appactivetestexecform.h"

#include <qvtestexecdlg.h>

class AppActiveTestExecDlg : public QVTestExecDlg<appactivetestexecform> {
    Q_OBJECT
public:
    AppActiveTestExecDlg(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instruments,
                         QViApplication* application, bool infrastructure, QVSettingsMap* settings);

    static const char* instrumentKind() { return "ActiveTester"; }

    void buildCommandLine() override;
    void save() override;
};
