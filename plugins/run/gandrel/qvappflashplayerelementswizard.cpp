#include "qvappflashplayerelementswizard.h"

#include "appflashplayer.h"

#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>
#include <qvprompter/prompter.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kCaption = QStringLiteral("Flash Runner");

// The SENTHIK files of a folder: names ending in ".senthik" in any letter case (projects come from a
// platform whose file names ignore it), sorted by name without regard to case.
QStringList senthikEntries(const QString& folder, QDir::Filters filters)
{
    if (folder.isEmpty())
        return {};
    return QDir(folder).entryList({QStringLiteral("*.senthik")}, filters, QDir::Name | QDir::IgnoreCase);
}

// A file that can be read and is not empty.
bool readableNonEmpty(const QString& path)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.size() > 0;
}

} // namespace

QVAppFlashPlayerElementsWizard::QVAppFlashPlayerElementsWizard(QObject* plugin)
    : QVAppFlashPlayerElementsTab(nullptr), m_plugin(plugin)
{
    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(QStringLiteral("Application Flash Runner Plugin"), QStringLiteral("Generation Dialog"), this);
}

QVAppFlashPlayerElementsWizard::~QVAppFlashPlayerElementsWizard()
{
    // An edit that never ended: the record taken out of its configuration is ours.
    if (m_stored)
        m_stored->release();
}

QString QVAppFlashPlayerElementsWizard::translatePage(const char* text)
{
    return QCoreApplication::translate("QVAppFlashPlayerElementsWizard", text);
}

void QVAppFlashPlayerElementsWizard::goIdle()
{
    m_working = nullptr;
    m_stored = nullptr;
}

void QVAppFlashPlayerElementsWizard::newApplication(const QString& applicationId, const QString&)
{
    {
        QVService<QViDatabase> db;
        QVHeld<QViTestConfiguration> configuration;
        if (db && db->testConfiguration(applicationId, configuration.out()) == 0 && configuration) {
            auto* record = new AppFlashPlayer(applicationId, nullptr);
            if (configuration->addApplication(record, true))
                m_working = record; // the configuration holds it from here on
            else
                record->release();
        }
    }
    senthikPathLineEdit->setText(QString());
    operationsListBox->clear();
    GENlineEdit->setText(QString());
    GENlineEdit->setEnabled(false);
    cbUseConFile->setEnabled(false);
    cbUseConFile->setChecked(false);
}

void QVAppFlashPlayerElementsWizard::modifyApplication(const QString& applicationId)
{
    QVService<QViDatabase> db;
    QVHeld<QViTestConfiguration> configuration;
    QVHeld<QViApplication> application;
    if (!db || db->testConfiguration(applicationId, configuration.out()) != 0 || !configuration ||
        configuration->configApplication(0, application.out()) != 0 || !application)
        return;
    auto* stored = dynamic_cast<AppFlashPlayer*>(application.get());
    if (!stored)
        return;
    auto* working = new AppFlashPlayer(applicationId, stored);
    // The configuration's reference of the stored record becomes ours.
    QViApplication* taken = configuration->takeApplication();
    if (!configuration->addApplication(working, true)) {
        if (taken && !configuration->addApplication(taken, true))
            taken->release();
        working->release();
        return;
    }
    m_working = working;
    m_stored = taken ? stored : nullptr;

    listSenthikFiles(working->getApplicationFolder(true));
    GENlineEdit->setText(working->getGenFileName(AppFlashPlayer::Absolute));
    GENlineEdit->setEnabled(false);
    cbUseConFile->setEnabled(readableNonEmpty(working->getConFileName(AppFlashPlayer::Absolute)));
    cbUseConFile->setChecked(working->usesConFile());
}

void QVAppFlashPlayerElementsWizard::on_browseButton_click()
{
    if (!m_working)
        return;
    QString folder;
    {
        QVService<QViMainProcessAdv> process;
        if (!process || !process->chooseDirectory(this, senthikPathLineEdit->text(), folder,
                                                  translatePage("Choose Flash Applications directory")))
            return;
    }
    listSenthikFiles(QDir::toNativeSeparators(folder));
    const QString chosen = senthikPathLineEdit->text();
    GENlineEdit->setText(m_working->extractGenericFileNameFromPath(chosen, QStringLiteral("gen")));
    GENlineEdit->setEnabled(false);
    cbUseConFile->setEnabled(readableNonEmpty(m_working->extractGenericFileNameFromPath(chosen, QStringLiteral("con"))));
    cbUseConFile->setChecked(m_working->usesConFile());
}

bool QVAppFlashPlayerElementsWizard::listSenthikFiles(const QString& folder)
{
    QStringList names = senthikEntries(folder, QDir::Files);
    for (QString& name : names)
        name.remove(QStringLiteral(".senthik"), Qt::CaseSensitive);
    operationsListBox->clear();
    operationsListBox->addItems(names);
    senthikPathLineEdit->setText(folder);
    return true;
}

bool QVAppFlashPlayerElementsWizard::applyPage(const QString&)
{
    if (!m_working)
        return false;
    const QString gen = GENlineEdit->text();
    const QString folder = senthikPathLineEdit->text();
    if (folder.isEmpty()) {
        QVPrompter::information(nullptr, kCaption, translatePage("Please select the SENTHIK Path"));
        return false;
    }
    m_working->senthikPath = folder;
    m_working->genFile = gen;
    if (cbUseConFile->isChecked())
        m_working->flags |= AppFlashPlayer::kUseConFile;
    else
        m_working->flags &= ~AppFlashPlayer::kUseConFile;

    QFile file(m_working->getGenFileName(AppFlashPlayer::Absolute));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) {
        QVPrompter::warning(nullptr, kCaption, translatePage("Cannot read GEN File"));
        return false;
    }
    if (file.size() == 0) {
        QVPrompter::warning(nullptr, kCaption, translatePage("Incorrect GEN File"));
        return false;
    }
    return true;
}

void QVAppFlashPlayerElementsWizard::acceptApplication(const QString&)
{
    if (!m_working)
        return;
    m_working->createFileStructure();
    m_working->scanSenthikFiles();
    m_working->createSenthikFileList();
    if (m_stored)
        m_stored->release();
    goIdle();
}

void QVAppFlashPlayerElementsWizard::rejectApplication(const QString&)
{
    if (!m_working)
        return;
    QVHeld<QViTestConfiguration> configuration;
    if (m_working->getTestConfigJTi(configuration.out()) == 0 && configuration) {
        configuration->dropApplication();
        if (m_stored) {
            if (!configuration->addApplication(m_stored, true))
                m_stored->release();
            m_stored = nullptr;
        }
    }
    // A stored record that could not go back is not kept.
    if (m_stored)
        m_stored->release();
    goIdle();
}

void QVAppFlashPlayerElementsWizard::defaults(const QString&)
{
    GENlineEdit->setText(QString());
    GENlineEdit->setEnabled(false);
    senthikPathLineEdit->setText(QString());
    operationsListBox->clear();
    cbUseConFile->setEnabled(false);
    cbUseConFile->setChecked(false);
}

// ---- chooser --------------------------------------------------------------------------------

QVAssociatedFlashAppDialog::QVAssociatedFlashAppDialog(QWidget* parent, const char* name, bool modal,
                                                       Qt::WindowFlags flags)
    : QVAssociatedFlashAppForm(parent, name, modal, flags)
{
    okButton->setEnabled(false);
    connect(okButton, SIGNAL(clicked()), this, SLOT(slotOkButtonClicked()));
    // Qt 6: itemActivated (Return on an entry) stands for returnPressed.
    connect(flashAppListBox, SIGNAL(itemActivated(QListWidgetItem*)), this, SLOT(slotOkButtonClicked()));
}

void QVAssociatedFlashAppDialog::setFolder(const QString& folder)
{
    pathLineEdit->setText(QDir::toNativeSeparators(folder));
    flashAppListBox->clear();
    for (const QString& entry : senthikEntries(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        flashAppListBox->addItem(QFileInfo(entry).completeBaseName());
    flashAppListBox->setFocus();
}

bool QVAssociatedFlashAppDialog::selectFile(const QString& name)
{
    for (int i = 0; i < flashAppListBox->count(); ++i) {
        QListWidgetItem* item = flashAppListBox->item(i);
        if (item->text().compare(name, Qt::CaseInsensitive) == 0) {
            flashAppListBox->setCurrentItem(item);
            item->setSelected(true);
            m_file = name;
            return true;
        }
    }
    return false;
}

void QVAssociatedFlashAppDialog::slotFlashAppSelectionChanged()
{
    okButton->setEnabled(!flashAppListBox->selectedItems().isEmpty());
}

void QVAssociatedFlashAppDialog::slotOkButtonClicked()
{
    const QList<QListWidgetItem*> selected = flashAppListBox->selectedItems();
    m_file = selected.isEmpty() ? QString() : selected.first()->text();
    if (okButton->isEnabled())
        accept();
}
