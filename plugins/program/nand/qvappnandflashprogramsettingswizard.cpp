/*
 * Moves two programming options between check boxes and the record of the owner's current wizard
 * run. New and modified applications fill the page in the same way, and applyPage writes the boxes
 * back. The record is fetched anew for each call, so the page keeps no pointer to it between
 * calls. Ending the run is left to the shared page helpers.
 */
#include "qvappnandflashprogramsettingswizard.h"

#include <qvpagesupport.h>
#include <qvwizardpageowner.h>

#include <istorn/qvrecords.h>

QVAppNANDFlashProgramSettingsTab::QVAppNANDFlashProgramSettingsTab(QWidget* parent, const char* name,
                                                                   Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setObjectName(QString::fromLatin1(name && *name ? name : "QVAppNANDFlashProgramSettingsTab"));
    setupUi(this);
    languageChange();
    resize(QSize(540, 408).expandedTo(minimumSizeHint()));
}

void QVAppNANDFlashProgramSettingsTab::languageChange()
{
    retranslateUi(this);
}

QVAppNANDFlashProgramSettingsWizard::QVAppNANDFlashProgramSettingsWizard(QVWizardPageOwner* owner) : m_owner(owner)
{
    qvRegisterPageHelp(m_owner, QStringLiteral("Settings Dialog"), this);
}

QVAppNANDFlashProgramSettingsWizard::~QVAppNANDFlashProgramSettingsWizard() = default;

QVMemoryProgram* QVAppNANDFlashProgramSettingsWizard::record() const
{
    // Null without an owner, without a current record, or with a record of another type; callers
    // check for it.
    return m_owner ? dynamic_cast<QVMemoryProgram*>(m_owner->wizardCurrentRecord()) : nullptr;
}

void QVAppNANDFlashProgramSettingsWizard::showOptions()
{
    QVMemoryProgram* current = record();
    if (!current)
        return;
    // Must come before the flags are read, as it recomputes them.
    current->setAvailabilityFlag();
    const bool readyBusy = current->getAvailabilityFlag() & QVMemoryBase::FlagReadyBusy;
    // A saved option that is not available shows unchecked and disabled, so applying the page then
    // stores false.
    UseRyByIfPossible->setChecked(readyBusy && (current->getOptionFlag() & QVMemoryBase::FlagReadyBusy));
    UseRyByIfPossible->setEnabled(readyBusy);
    const bool loop = current->doAllowProgramLoopChecking();
    ProgramLoopChecking->setChecked(loop && current->getProgramLoopChecking());
    ProgramLoopChecking->setEnabled(loop);
}

void QVAppNANDFlashProgramSettingsWizard::newApplication(const QString&, const QString&)
{
    showOptions();
}

void QVAppNANDFlashProgramSettingsWizard::modifyApplication(const QString&)
{
    showOptions();
}

bool QVAppNANDFlashProgramSettingsWizard::applyPage(const QString&)
{
    QVMemoryProgram* current = record();
    if (!current)
        return false;
    current->setUseRyByIfPossible(UseRyByIfPossible->isChecked());
    current->setProgramLoopChecking(ProgramLoopChecking->isChecked());
    return true;
}

void QVAppNANDFlashProgramSettingsWizard::acceptApplication(const QString& applicationId, bool generate)
{
    qvAcceptWizardRun(m_owner, applicationId, generate);
}

void QVAppNANDFlashProgramSettingsWizard::rejectApplication(const QString& applicationId)
{
    qvRejectWizardRun(m_owner, applicationId);
}
