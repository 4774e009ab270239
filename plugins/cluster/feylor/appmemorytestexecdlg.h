// The memory test execution dialog: the test execution dialog over its own form.
#pragma once

#include "appmemorytestexecform.h"

#include <qvtestexecdlg.h>

// Binds the shared execution dialog template to the memory test form. The constructor adds only
// three fixed texts and a null argument; everything else is handed to the template unchanged, and
// the behaviour comes from there.
class AppMemoryTestExecDlg : public QVTestExecDlg<appMemoryTestexecform> {
    Q_OBJECT
public:
    AppMemoryTestExecDlg(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instruments,
                         QViApplication* application, bool infrastructure, QVSettingsMap* settings)
        : QVTestExecDlg<appMemoryTestexecform>({"AppMemoryTestExecDlg", QStringLiteral("Memory Test"), QStringLiteral("Dorsimm Plugin")},
                                               nullptr, parent, name, modal, flags, instruments, application, infrastructure, settings)
    {
    }
};
