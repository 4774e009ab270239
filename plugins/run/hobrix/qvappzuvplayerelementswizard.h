// The 1532 runner's generation page: where the user chooses an application's ZOLVANE file (which
// determines its GEN file and its optional CON file) inside the host's new-application and
// edit-application wizards and the plug-in's generation dialog. The page works on a working copy
// of the application record, which it puts into the test configuration; accept keeps it, cancel
// takes it out again (and puts the record of an edit back).
#pragma once

#include "appzuvplayer.h"
#include "qvzuvplayerforms.h"

#include <runnerpage.h>

#include <qvframework/qvapp.h>
#include <qvframework/qvappwizardpage.h>

#include <QString>

class QVAppZUVPlayerElementsWizard : public QVAppZUVPlayerGenCfgWidget, public QVAppWizardPage, public QVApp {
    Q_OBJECT
    Q_INTERFACES(QVAppWizardPage QVApp)
public:
    // plugin: the plug-in object the page works for.
    explicit QVAppZUVPlayerElementsWizard(QObject* plugin);
    ~QVAppZUVPlayerElementsWizard() override;

    // ---- the wizard page operations, in the host's order ----
    // A new working record of the application's test configuration; clears the widgets.
    void newApplication(const QString& applicationId, const QString& templateId) override;
    // Writes the ZUV file, GEN file and CON choice into the working record and lets it re-read its
    // ZUV data; true when a ZUV file was chosen and the GEN and ZUV files can be read and are not
    // empty.
    bool applyPage(const QString& applicationId) override;
    // Keeps the working record: its files are created and its application files listed.
    void acceptApplication(const QString& applicationId) override;
    // Takes the working record out of the configuration again (and puts an edited record back).
    void rejectApplication(const QString& applicationId) override;
    // Starts editing: a working copy of the configuration's 1532 runner record takes its place.
    void modifyApplication(const QString& applicationId) override;

    QObject* plugin() const { return m_plugin; }
    QVBuild::AppZUVPlayer* workingRecord() const { return m_records.working(); }
    QVBuild::AppZUVPlayer* storedRecord() const { return m_records.stored(); }

public slots:
    // Clears the widgets; the records are not touched.
    void defaults(const QString& applicationId) override;
    // "...": chooses the ZOLVANE file.
    void on_zuvBrowseButton_click() override;
    // A ZOLVANE file of the list was chosen.
    void on_PPCcomboBox_activated(const QString& text) override;
    void languageChange() override {}

private:
    // Shows the GEN file derived from a ZUV path and offers the CON choice when its CON file can be
    // read and is not empty.
    void showDerivedFiles(const QString& zuvPath);
    static QString translatePage(const char* text);

    QObject* m_plugin;
    QVRunnerPageRecords<QVBuild::AppZUVPlayer> m_records;
};
