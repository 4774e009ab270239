// The flash runner's generation page: where the user chooses the folder of an application's SENTHIK
// flash programs inside the host's new-application and edit-application wizards. The page works on a
// working copy of the application record, which it puts into the test configuration; accept keeps
// it, cancel takes it out again (and puts the record of an edit back).
//
// Also the associated flash application chooser, in which the execution dialog lets the user pick
// one SENTHIK file of the application folder.
#pragma once

#include "qvflashplayerforms.h"

#include <runnerpage.h>

#include <qvframework/qvapp.h>
#include <qvframework/qvappwizardpage.h>

#include <QString>

class AppFlashPlayer;

class QVAppFlashPlayerElementsWizard : public QVAppFlashPlayerElementsTab, public QVAppWizardPage, public QVApp {
    Q_OBJECT
    Q_INTERFACES(QVAppWizardPage QVApp)
public:
    // plugin: the plug-in object the page works for.
    explicit QVAppFlashPlayerElementsWizard(QObject* plugin);
    ~QVAppFlashPlayerElementsWizard() override;

    // ---- the wizard page operations, in the host's order ----
    // A new working record of the application's test configuration; clears the widgets.
    void newApplication(const QString& applicationId, const QString& templateId) override;
    // Writes the folder, GEN file and CON choice into the working record; true when a folder was
    // chosen and the GEN file can be read and is not empty.
    bool applyPage(const QString& applicationId) override;
    // Keeps the working record: its files are created and its SENTHIK files listed.
    void acceptApplication(const QString& applicationId) override;
    // Takes the working record out of the configuration again (and puts an edited record back).
    void rejectApplication(const QString& applicationId) override;
    // Starts editing: a working copy of the configuration's flash runner record takes its place.
    void modifyApplication(const QString& applicationId) override;

    // Lists the SENTHIK files of a folder (names without ".senthik") and shows the folder; true.
    bool listSenthikFiles(const QString& folder);

    QObject* plugin() const { return m_plugin; }
    AppFlashPlayer* workingRecord() const { return m_records.working(); }
    AppFlashPlayer* storedRecord() const { return m_records.stored(); }

public slots:
    // Clears the widgets; the records are not touched.
    void defaults(const QString& applicationId) override;
    // "...": chooses the folder of the SENTHIK files.
    void on_browseButton_click() override;

private:
    // Shows the GEN file and the CON choice of a folder's files.
    void showConChoice(const QString& conFile);
    static QString translatePage(const char* text);

    QObject* m_plugin;
    QVRunnerPageRecords<AppFlashPlayer> m_records;
};

class QVAssociatedFlashAppDialog : public QVAssociatedFlashAppForm {
    Q_OBJECT
public:
    QVAssociatedFlashAppDialog(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                               Qt::WindowFlags flags = {});

    // Shows the folder and lists the complete base names of its "*.senthik" entries.
    void setFolder(const QString& folder);
    // Selects the entry of that name (letter case ignored) and takes the name as chosen; false when
    // no entry has it.
    bool selectFile(const QString& name);
    QString selectedFile() const { return m_file; }

public slots:
    void slotOkButtonClicked();
    void slotFlashAppSelectionChanged() override;

private:
    QString m_file;
};
