/*
 * Connects the empty infrastructure settings form to the record page logic: it supplies plain
 * application records and starts infrastructure generation on acceptance.
 */
#include "qvappinfragenwizarddlg.h"

#include "appinfrapi.h"

#include <lisvard/qvapplication.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

QVAppInfraGenWizardDlg::QVAppInfraGenWizardDlg(AppInfraPI* plugin)
    : QVAppInfraGenCfgWidget(nullptr, nullptr), QVRecordPageCore<QVApplication>(plugin)
{
    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(QStringLiteral("Application Infrastructure Plugin"), QStringLiteral("Generation Dialog"), this);
}

QVApplication* QVAppInfraGenWizardDlg::newPageRecord(const QString& testConfigId, const QViApplication* templ)
{
    return new QVApplication(testConfigId, templ);
}

QVApplication* QVAppInfraGenWizardDlg::pageRecord(QViApplication* record) const
{
    // Classes derived from QVApplication pass as well; for other records the result is null.
    return dynamic_cast<QVApplication*>(record);
}

void QVAppInfraGenWizardDlg::generateAccepted(QViAppGen* generator, const QString& applicationId)
{
    // The generator is used without a check, so callers must pass a valid one.
    generator->generateInfrastructure(applicationId);
}
