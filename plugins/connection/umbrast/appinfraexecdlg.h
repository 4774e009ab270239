// The infrastructure execution dialog: the test execution dialog over its own form, always for an
// infrastructure run. The instrument kind comes from the environment, the executable from one of
// three key lists; in the host's reduced edition there is no I/O pins page and the command has no
// " -M2", " -c", result option or GEN name. "Automatic" adds no mode option, and no SENTHIK keys are
// stored.
#pragma once

#include "appinfraexecform.h"

#include <qvtestexecdlg.h>

// The executable key list of the infrastructure dialog for an edition and an instrument kind.
QString infraExecutableKeys(int edition, const QString& kind);

class AppInfraExecDlg : public QVTestExecDlg<AppInfraexecform> {
    Q_OBJECT
public:
    AppInfraExecDlg(QWidget* parent, const char* name, bool modal, int flags, QViInstrument* instruments,
                    QViApplication* application, QVSettingsMap* settings);

private:
    static QVTestExecDlgTexts texts();
};
