// The memory cluster test execution dialog: the test execution dialog over its own form.
#pragma once

#include "appmemoryexecform.h"

#include <qvtestexecdlg.h>

class AppMemoryExecDlg : public QVTestExecDlg<appMemoryexecform> {
    Q_OBJECT
public:
    AppMemoryExecDlg(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instruments,
                     QViApplication* application, bool infrastructure, QVSettingsMap* settings)
        : QVTestExecDlg<appMemoryexecform>({"AppMemoryExecDlg", QStringLiteral("Memory Cluster Test"), QStringLiteral("Halvoring Plugin")},
                                           nullptr, parent, name, modal, flags, instruments, application, infrastructure, settings)
    {
    }
};
