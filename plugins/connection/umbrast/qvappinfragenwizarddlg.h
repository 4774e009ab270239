// The settings page of an infrastructure-only application: it shows nothing, but puts a new or
// replacing record into the test configuration, marks it generate-infrastructure-only and, when the
// wizard is accepted, has the infrastructure test generated.
#pragma once

#include "qvappinfragencfgwidget.h"

#include <qvconnectionpage.h>

#include <lisvard/qvapplication.h>

class AppInfraPI;

class QVAppInfraGenWizardDlg : public QVAppInfraGenCfgWidget, public QVRecordPageCore<QVApplication> {
    Q_OBJECT
    Q_INTERFACES(QVAppWizardPage2)
public:
    explicit QVAppInfraGenWizardDlg(AppInfraPI* plugin);

    QVApplication* newPageRecord(const QString& testConfigId, const QViApplication* templ) override;
    QVApplication* pageRecord(QViApplication* record) const override;
    // The record the test configuration took is generate-infrastructure-only.
    void showValues(QVApplication* record, bool) override { record->setGenerateInfraOnly(true); }
    void storeValues(QVApplication*) override {}
    // There is nothing to store: true also when idle.
    bool applyPage(const QString&) override { return true; }
    void generateAccepted(QViAppGen* generator, const QString& applicationId) override;

public slots:
    void slotDef() { defaults(QString()); }
};
