/*
 * Lets the user choose the WGL file of one application, working on a record held by m_records.
 * newApplication or modifyApplication starts the edit, applyPage moves the combo box text into the
 * record, and commitPage or rollbackPage ends it. Without a working record applyPage fails and the
 * browse button does nothing.
 */
#include "qvappwglplayergenwizarddlg.h"

#include <qvframework/qvhelpers.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>
#include <qvprompter/prompter.h>

#include <QCoreApplication>
#include <QDir>

namespace {

const QString kWizardCaption = QStringLiteral("WGL Player");

} // namespace

QVAppWGLPlayerGenWizardDlg::QVAppWGLPlayerGenWizardDlg(QObject* owner) : QVAppWGLPlayerGenCfgWidget(nullptr), m_owner(owner)
{
    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(QStringLiteral("WGL Player Application Plugin"), QStringLiteral("Generation Dialog"), this);
}

QVAppWGLPlayerGenWizardDlg::~QVAppWGLPlayerGenWizardDlg() = default;

void QVAppWGLPlayerGenWizardDlg::newApplication(const QString& testConfigId, const QString&)
{
    if (m_records.startNew(testConfigId)) {
        AppWGLPlayer* record = m_records.working();
        record->checkAndFillChainList();
        record->checkAndFillTesterTapList(false);
    }
    // Blanks the current entry, so no file of an earlier application is offered; in an empty list
    // the index is -1 and nothing changes.
    WGLcomboBox->setItemText(WGLcomboBox->currentIndex(), QString());
}

bool QVAppWGLPlayerGenWizardDlg::applyPage(const QString&)
{
    AppWGLPlayer* record = m_records.working();
    if (!record)
        return false;
    const QString file = WGLcomboBox->currentText();
    if (file.isEmpty()) {
        QVPrompter::information(nullptr, kWizardCaption, tr("Please select a WGL File"));
        return false;
    }
    // A double quote would end the quoted file on the player's command line.
    if (commandWordRefused(file)) {
        QVPrompter::warning(nullptr, kWizardCaption, commandWordRefusedText(file));
        return false;
    }
    // Reached only after both checks, so refused input leaves the record as it was.
    record->wglFile = file;
    return true;
}

void QVAppWGLPlayerGenWizardDlg::commitPage()
{
    // Done before keep, while the record is still the working one.
    if (AppWGLPlayer* record = m_records.working())
        record->createFileStructure();
    m_records.keep();
}

void QVAppWGLPlayerGenWizardDlg::rollbackPage()
{
    m_records.cancel();
}

void QVAppWGLPlayerGenWizardDlg::clearPage()
{
    WGLcomboBox->clear();
}

void QVAppWGLPlayerGenWizardDlg::modifyApplication(const QString& testConfigId)
{
    // An application of another type stays in its configuration: the page keeps no record.
    if (!m_records.startEdit(testConfigId))
        return;
    WGLcomboBox->addItem(m_records.working()->getWglFileName(AppWGLPlayer::AbsolutePath));
    // The new entry is the last one; it must be made current because applyPage reads the current
    // text.
    WGLcomboBox->setCurrentIndex(WGLcomboBox->count() - 1);
}

void QVAppWGLPlayerGenWizardDlg::on_WGLBrowseButton_click()
{
    if (!m_records.working())
        return;
    const QString filter = tr("WGL files") + QStringLiteral(" (*.wgl);;") + QCoreApplication::translate("", "All Files") +
                           QStringLiteral(" (*.*)");
    const QString file = QVPrompter::getOpenFileName(this, tr("Choose a WGL file"), QString(), filter);
    // An empty name means that the user cancelled; the former choice stays.
    if (file.isEmpty())
        return;
    WGLcomboBox->addItem(QDir::toNativeSeparators(file));
    WGLcomboBox->setCurrentIndex(WGLcomboBox->count() - 1);
}
