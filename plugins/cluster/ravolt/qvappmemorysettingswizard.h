// The memory cluster test's settings page: the only page of its new-application wizard (the host's
// widget "settings") and the page of its generation dialog. The user chooses the cluster board and
// the memory cluster definition file ("*.mcd"); the page writes both into the working record, which
// it holds itself (current and saved record), unlike the other test plug-ins' pages.
#pragma once

#include "ui_qvappmemorygensettingswidget.h"

#include <qvframework/qvapp.h>
#include <qvframework/qvappwizardpage.h>

#include <QString>
#include <QWidget>

class AppMemoryPI;
class QVMemoryClusterTest;

// The designer form. Its own "..." slot puts the chosen file into "McdEdit"; the process's current
// folder is never changed: the next file dialog starts in the folder of the file chosen last.
class QVAppMemoryGenSettingsWidget : public QWidget, public Ui::QVAppMemoryGenSettingsWidgetForm {
    Q_OBJECT
public:
    explicit QVAppMemoryGenSettingsWidget(QWidget* parent = nullptr, const char* name = nullptr,
                                          Qt::WindowFlags flags = {});

public slots:
    virtual void McdButton_pressed();

protected slots:
    virtual void languageChange();

protected:
    // The file dialog of "..."; the chosen file cleaned and with native separators, or empty.
    QString chooseDefinitionFile();

    QString m_lastFolder;
};

class QVAppMemorySettingsWizard : public QVAppMemoryGenSettingsWidget, public QVAppWizardPage2, public QVApp {
    Q_OBJECT
    Q_INTERFACES(QVAppWizardPage2 QVApp)
public:
    explicit QVAppMemorySettingsWizard(AppMemoryPI* plugin, QWidget* parent = nullptr);
    ~QVAppMemorySettingsWizard() override;

    void newApplication(const QString& applicationId, const QString& templateId) override;
    bool applyPage(const QString& applicationId) override;
    void acceptApplication(const QString& applicationId, bool generate) override;
    void rejectApplication(const QString& applicationId) override;
    void defaults(const QString&) override {}
    void modifyApplication(const QString& applicationId) override;

    void McdButton_pressed() override;

    AppMemoryPI* plugin;
    QVMemoryClusterTest* currentRecord = nullptr;
    QVMemoryClusterTest* savedRecord = nullptr;

private:
    // Boards of the record (one current: the record's board when preferred and listed, else the
    // first), the definition file, and the board controls hidden when the file names the board.
    void fillBoardControls(bool preferRecordBoard);
    void showBoardControls();
};
