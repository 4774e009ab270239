// The generation page of the SVF runner (QVAppYOSTRELSvfPlayerElementsWizard) and, built with
// QV_YOSTREL_JEDEC, of the JEDEC runner (QVAppYOSTRELJedecPlayerElementsWizard): the user picks the
// YOSTREL program file, sees its GEN file and data file, chooses whether the CON file is used and,
// for JEDEC, the PLD family. The page edits a working copy of the application record in its test
// configuration; commit keeps it, rollback takes it out again and puts the replaced record back.
#pragma once

#include "yostrelplayer.h"
#include "yostrelplayerforms.h"

#include <runnerpage.h>

#include <qvframework/qvapp.h>
#include <qvframework/qvappwizardpage.h>

#include <QString>

#ifdef QV_YOSTREL_JEDEC
#define QV_YOSTREL_PAGE QVAppYOSTRELJedecPlayerElementsWizard
#else
#define QV_YOSTREL_PAGE QVAppYOSTRELSvfPlayerElementsWizard
#endif

class QV_YOSTREL_PAGE : public QVYostrelGenCfgWidget, public QVAppWizardPage, public QVApp {
    Q_OBJECT
    Q_INTERFACES(QVAppWizardPage QVApp)
public:
    // plugin: the plug-in object the page works for.
    explicit QV_YOSTREL_PAGE(QObject* plugin);
    ~QV_YOSTREL_PAGE() override;

    // ---- the wizard page operations, in the host's order ----
    void newApplication(const QString& applicationId, const QString& name) override;
    // true when the page's values are complete and its three files can be read and are not empty.
    bool applyPage(const QString& applicationId) override;
    void acceptApplication(const QString&) override { commitPage(); }
    void rejectApplication(const QString&) override { rollbackPage(); }
    void modifyApplication(const QString& applicationId) override;

    void commitPage();
    void rollbackPage();
    void clearPage();

    QObject* plugin() const { return m_plugin; }
    QVBuild::QVYostrelRecord* workingRecord() const { return m_records.working(); }
    QVBuild::QVYostrelRecord* replacedRecord() const { return m_records.stored(); }

    // The family identifier of a family list entry ("30" for "Xilinx XC9500(XL) - JEDEC"); empty
    // for any other text.
    static QString familyId(const QString& familyName);

public slots:
    void defaults(const QString&) override { clearPage(); }
    void on_yostrelBrowseButton_click() override;
    void on_YOSTRELcomboBox_activated(const QString& file) override;
    void languageChange() override {}

private:
    void fillFamilies();
    static QString translatePage(const char* text);

    QObject* m_plugin;
    QVRunnerPageRecords<QVBuild::QVYostrelRecord> m_records;
};

using QVYostrelPage = QV_YOSTREL_PAGE;
