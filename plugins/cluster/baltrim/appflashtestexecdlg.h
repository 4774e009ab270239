// The flash test execution dialog: the test execution dialog over its own form.
#pragma once

#include "appflashtestexecform.h"

#include <qvtestexecdlg.h>

class AppFlashTestExecDlg : public QVTestExecDlg<appFlashTestexecform> {
    Q_OBJECT
public:
    AppFlashTestExecDlg(QObject* plugin, QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instruments,
                        QViApplication* application, bool infrastructure, QVSettingsMap* settings)
        : QVTestExecDlg<appFlashTestexecform>({"AppFlashTestExecDlg", QStringLiteral("Flash Test"), QStringLiteral("Brenvale Plugin")},
                                              plugin, parent, name, modal, flags, instruments, application, infrastructure, settings)
    {
    }
    // The flash operations react like the other choices.
    void OnFlashOperation() override { rebuild(); }
};
