// The WGL file page (QVAppWGLPlayerGenWizardDlg) of the host's new-application wizard: the user
// picks the WGL file of a new or edited WGL player application. The page edits a working record
// in the application's test configuration; commit keeps it, rollback takes it out again and puts
// the replaced record back.
#pragma once

#include "appwglplayer.h"
#include "qvappwglplayerforms.h"

#include <runnerpage.h>

#include <qvframework/qvapp.h>
#include <qvframework/qvappwizardpage.h>

class QVAppWGLPlayerGenWizardDlg : public QVAppWGLPlayerGenCfgWidget, public QVAppWizardPage, public QVApp {
    Q_OBJECT
    Q_INTERFACES(QVAppWizardPage QVApp)
public:
    // owner: the plug-in object the page works for.
    explicit QVAppWGLPlayerGenWizardDlg(QObject* owner);
    ~QVAppWGLPlayerGenWizardDlg() override;

    // ---- the wizard page operations, in the host's order ----
    void newApplication(const QString& testConfigId, const QString&) override;
    // Stores the chosen WGL file in the record; false without a record, without a file (the user
    // is told) or for a file name the command line cannot carry.
    bool applyPage(const QString&) override;
    void acceptApplication(const QString&) override { commitPage(); }
    void rejectApplication(const QString&) override { rollbackPage(); }
    void defaults(const QString&) override { clearPage(); }
    void modifyApplication(const QString& testConfigId) override;

    void commitPage();
    void rollbackPage();
    void clearPage();

    QObject* owner() const { return m_owner; }
    AppWGLPlayer* newRecord() const { return m_records.working(); }
    AppWGLPlayer* replacedRecord() const { return m_records.stored(); }

public slots:
    void slotDef() { clearPage(); }
    void on_WGLBrowseButton_click() override;

private:
    QObject* m_owner;
    QVRunnerPageRecords<AppWGLPlayer> m_records;
};
