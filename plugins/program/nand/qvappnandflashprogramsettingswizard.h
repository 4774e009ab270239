// The NAND flash program's settings page: the wizard page "Settings" of the new-application and
// modify-application wizards and tab 2 of the generation dialog. It shows and sets two programming
// options of the wizard run's record: the flash's ready/busy signal when the chosen elements allow
// it, and program loop checking.
#pragma once

#include "ui_qvappnandflashprogramsettingstab.h"

#include <qvframework/qvapp.h>
#include <qvframework/qvappwizardpage.h>

#include <QWidget>

class QVMemoryProgram;
class QVWizardPageOwner;

// The designer form; its check boxes are "ProgramLoopChecking" and "UseRyByIfPossible".
class QVAppNANDFlashProgramSettingsTab : public QWidget, public Ui::QVAppNANDFlashProgramSettingsTabForm {
    Q_OBJECT
public:
    explicit QVAppNANDFlashProgramSettingsTab(QWidget* parent = nullptr, const char* name = nullptr,
                                              Qt::WindowFlags flags = {});

protected slots:
    virtual void languageChange();
};

class QVAppNANDFlashProgramSettingsWizard : public QVAppNANDFlashProgramSettingsTab, public QVAppWizardPage2, public QVApp {
    Q_OBJECT
    Q_INTERFACES(QVAppWizardPage2 QVApp)
public:
    // The page works on the wizard run that its owner (the plug-in object) holds.
    explicit QVAppNANDFlashProgramSettingsWizard(QVWizardPageOwner* owner);
    ~QVAppNANDFlashProgramSettingsWizard() override;

    void newApplication(const QString& applicationId, const QString& templateId) override;
    bool applyPage(const QString& applicationId) override;
    void acceptApplication(const QString& applicationId, bool generate) override;
    void rejectApplication(const QString& applicationId) override;
    void defaults(const QString&) override {}
    void modifyApplication(const QString& applicationId) override;

private:
    QVMemoryProgram* record() const;
    // Shows the record's options after it recomputed what its elements allow.
    void showOptions();

    QVWizardPageOwner* m_owner;
};
