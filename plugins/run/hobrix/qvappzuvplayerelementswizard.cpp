/*
 * Turns the user's choice of a ZUV file into the fields of a working runner record. newApplication
 * or modifyApplication must come first: they put the working record into m_records, and without
 * one the two selection slots, applyPage and acceptApplication return at once. The choice stays in
 * the widgets until applyPage copies it into the record and checks the files. After that
 * acceptApplication builds the record's files and keeps it, or rejectApplication drops it.
 */
#include "qvappzuvplayerelementswizard.h"

#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>
#include <qvprompter/prompter.h>
#include <runnerpaths.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

using QVBuild::AppZUVPlayer;

namespace {

const QString kCaption = QStringLiteral("ZUV Runner");

} // namespace

QVAppZUVPlayerElementsWizard::QVAppZUVPlayerElementsWizard(QObject* plugin)
    : QVAppZUVPlayerGenCfgWidget(nullptr), m_plugin(plugin)
{
    // The help service is optional: when the host offers none, the page is built without a help
    // entry.
    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(QStringLiteral("Application ZUV Runner Plugin"), QStringLiteral("Generation Dialog"), this);
}

QVAppZUVPlayerElementsWizard::~QVAppZUVPlayerElementsWizard() = default;

QString QVAppZUVPlayerElementsWizard::translatePage(const char* text)
{
    return QCoreApplication::translate("QVAppZUVPlayerElementsWizard", text);
}

// On an empty list currentIndex() is -1 and setItemText() then changes nothing, so a first use
// needs no check here.
void QVAppZUVPlayerElementsWizard::newApplication(const QString& applicationId, const QString&)
{
    m_records.startNew(applicationId);
    // Entries of an earlier edit stay; the current one becomes the empty text.
    PPCcomboBox->setItemText(PPCcomboBox->currentIndex(), QString());
    GENlineEdit->setText(QString());
    GENlineEdit->setEnabled(false);
    cbUseConFile->setEnabled(false);
    cbUseConFile->setChecked(false);
}

void QVAppZUVPlayerElementsWizard::modifyApplication(const QString& applicationId)
{
    // When the edit cannot start, the widgets keep what they showed before.
    if (!m_records.startEdit(applicationId))
        return;
    AppZUVPlayer* working = m_records.working();
    PPCcomboBox->addItem(working->getZuvFileName(AppZUVPlayer::Raw));
    PPCcomboBox->setCurrentIndex(PPCcomboBox->count() - 1);
    GENlineEdit->setText(working->getGenFileName(AppZUVPlayer::Raw));
    GENlineEdit->setEnabled(false);
    // The text fields show the names as stored, but the file test needs the absolute form, since a
    // stored name may be relative.
    cbUseConFile->setEnabled(isReadableNonEmptyFile(working->getConFileName(AppZUVPlayer::Absolute)));
    cbUseConFile->setChecked(working->usesConFile());
}

// Uses the working record without a check, so a caller must make sure that there is one; both
// slots do.
void QVAppZUVPlayerElementsWizard::showDerivedFiles(const QString& zuvPath)
{
    AppZUVPlayer* working = m_records.working();
    GENlineEdit->setText(working->extractGenericFileNameFromFile(zuvPath, QStringLiteral("gen")));
    GENlineEdit->setEnabled(false);
    // The CON file where the record will look for it: in the application folder that this ZUV path
    // gives (the project folder for a relative path), never in the current folder.
    const QString base = isAbsoluteStoredPath(zuvPath) ? storedPathFolder(zuvPath) : working->getProjectPath();
    const QString con = storedPathForm(working->extractGenericFileNameFromFile(zuvPath, QStringLiteral("con")),
                                       QVStoredPathAbsolute, base);
    cbUseConFile->setEnabled(isAbsoluteStoredPath(con) && isReadableNonEmptyFile(con));
    // The tick is set from the record again, so a tick the user changed but did not apply is lost
    // when another ZUV file is chosen.
    cbUseConFile->setChecked(working->usesConFile());
}

void QVAppZUVPlayerElementsWizard::on_zuvBrowseButton_click()
{
    if (!m_records.working())
        return;
    const QString file = QVPrompter::getOpenFileName(this, translatePage("Choose a ZOLVANE file"), QString(),
                                                     translatePage("ZUV files") + QStringLiteral(" (*.zuv)"));
    if (!file.isEmpty()) {
        PPCcomboBox->addItem(QDir::toNativeSeparators(file));
        PPCcomboBox->setCurrentIndex(PPCcomboBox->count() - 1);
    }
    // Setting the index from code does not emit activated(), so the derived files are refreshed
    // here. After a cancelled file dialog this just shows those of the current entry again.
    showDerivedFiles(PPCcomboBox->currentText());
}

void QVAppZUVPlayerElementsWizard::on_PPCcomboBox_activated(const QString& text)
{
    if (m_records.working())
        showDerivedFiles(text);
}

bool QVAppZUVPlayerElementsWizard::applyPage(const QString&)
{
    AppZUVPlayer* working = m_records.working();
    if (!working)
        return false;
    const QString zuv = PPCcomboBox->currentText();
    const QString gen = GENlineEdit->text();
    if (zuv.isEmpty()) {
        QVPrompter::information(nullptr, kCaption, translatePage("Please select ZUV File"));
        return false;
    }
    // The record is written before the files are checked, because the checks below ask it for the
    // absolute paths. A failed check therefore leaves the new values in the working record.
    working->zuvFile = zuv;
    working->genFile = gen;
    if (cbUseConFile->isChecked())
        working->flags |= AppZUVPlayer::kUseConFile;
    else
        working->flags &= ~AppZUVPlayer::kUseConFile;
    working->readDataFiles();

    struct Check {
        QString path;
        const char* unreadable;
        const char* empty;
    };
    const Check checks[] = {
        {working->getGenFileName(AppZUVPlayer::Absolute), "Cannot read GEN File", "Incorrect GEN File"},
        {working->getZuvFileName(AppZUVPlayer::Absolute), "Cannot read ZUV File", "Incorrect ZUV File"},
    };
    // GEN is checked before ZUV and the first problem ends the check, so the user gets one message
    // at a time.
    for (const Check& check : checks) {
        QFile file(check.path);
        if (check.path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            QVPrompter::warning(nullptr, kCaption, translatePage(check.unreadable));
            return false;
        }
        if (file.size() == 0) {
            QVPrompter::warning(nullptr, kCaption, translatePage(check.empty));
            return false;
        }
    }
    return true;
}

void QVAppZUVPlayerElementsWizard::acceptApplication(const QString&)
{
    AppZUVPlayer* working = m_records.working();
    if (!working)
        return;
    // Works on what the last applyPage wrote, as the widgets are not read here. The files and the
    // list are made while the record is still the working one, before keep() ends the edit.
    working->createFileStructure();
    working->createSenthikFileList();
    m_records.keep();
}

void QVAppZUVPlayerElementsWizard::rejectApplication(const QString&)
{
    m_records.cancel();
}

void QVAppZUVPlayerElementsWizard::defaults(const QString&)
{
    GENlineEdit->setText(QString());
    GENlineEdit->setEnabled(false);
    PPCcomboBox->clear();
    cbUseConFile->setEnabled(false);
    cbUseConFile->setChecked(false);
}
