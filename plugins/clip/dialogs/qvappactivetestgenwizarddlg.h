// The generation page of a vector debugger application. It shows no settings: it creates the record
// in the test configuration, swaps an edited copy in and out of it, and starts the generation when
// the wizard finishes.
#pragma once

#include "qvappactivetestgencfgwidget.h"

#include <qvframework/qvapp.h>
#include <qvframework/qvappwizardpage.h>

class AppActiveTest;
class AppActiveTestPI;

class QVAppActiveTestGenWizardDlg : public QVAppActiveTestGenCfgWidget, public QVAppWizardPage2, public QVApp {
    Q_OBJECT
    Q_INTERFACES(QVAppWizardPage2 QVApp)
public:
    explicit QVAppActiveTestGenWizardDlg(AppActiveTestPI* plugin);
    ~QVAppActiveTestGenWizardDlg() override;

    // A new record of the test configuration (a copy of the template application when one is named
    // and found, without its "ExplicitSenthikFile"), handed to the configuration.
    void newApplication(const QString& testConfigId, const QString& templateId) override;
    bool applyPage(const QString&) override { return true; }
    // Generates when asked to, then ends an edit (the previous record is deleted).
    void acceptApplication(const QString& applicationId, bool generate) override;
    // Takes the new record out of its configuration and gives the previous one back.
    void rejectApplication(const QString& text) override;
    void defaults(const QString&) override {}
    // Swaps a copy of the configuration's vector debugger record in; the original is kept until the
    // edit ends.
    void modifyApplication(const QString& testConfigId) override;

    AppActiveTest* newRecord() const { return m_newRecord; }
    AppActiveTest* previousRecord() const { return m_previousRecord; }

public slots:
    void slotDef();

private:
    void forget();

    AppActiveTestPI* m_plugin;
    AppActiveTest* m_newRecord = nullptr;
    AppActiveTest* m_previousRecord = nullptr;
};
