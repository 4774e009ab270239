/*
 * Fills and reads the generation page of the flash runner's application wizards, and runs the
 * chooser that picks one SENTHIK file. Page methods share one working record held by m_records:
 * newApplication or modifyApplication starts it, applyPage copies the widgets into it and checks
 * the GEN file, and then acceptApplication writes its files and keeps it or rejectApplication
 * drops it. Accepting repeats none of applyPage's checks, so it relies on applyPage having
 * succeeded. In the chooser, setFolder fills the list that selectFile searches, and the result
 * stays in m_file.
 */
#include "qvappflashplayerelementswizard.h"

#include "appflashplayer.h"

#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>
#include <qvprompter/prompter.h>
#include <runnerpaths.h>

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
    // QDir treats an empty path as the current directory, so without this test an unset folder
    // would list whatever SENTHIK files lie where the program was started.
    if (folder.isEmpty())
        return {};
    // Name filters match in any letter case unless QDir::CaseSensitive is passed; the IgnoreCase
    // flag here affects the sort order only.
    return QDir(folder).entryList({QStringLiteral("*.senthik")}, filters, QDir::Name | QDir::IgnoreCase);
}

} // namespace

QVAppFlashPlayerElementsWizard::QVAppFlashPlayerElementsWizard(QObject* plugin)
    : QVAppFlashPlayerElementsTab(nullptr), m_plugin(plugin)
{
    // The help service is optional: when the host does not offer it, the page works without
    // registered help.
    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(QStringLiteral("Application Flash Runner Plugin"), QStringLiteral("Generation Dialog"), this);
}

QVAppFlashPlayerElementsWizard::~QVAppFlashPlayerElementsWizard() = default;

QString QVAppFlashPlayerElementsWizard::translatePage(const char* text)
{
    return QCoreApplication::translate("QVAppFlashPlayerElementsWizard", text);
}

void QVAppFlashPlayerElementsWizard::newApplication(const QString& applicationId, const QString&)
{
    m_records.startNew(applicationId);
    senthikPathLineEdit->setText(QString());
    operationsListBox->clear();
    GENlineEdit->setText(QString());
    GENlineEdit->setEnabled(false);
    cbUseConFile->setEnabled(false);
    cbUseConFile->setChecked(false);
}

void QVAppFlashPlayerElementsWizard::modifyApplication(const QString& applicationId)
{
    // When no edit can be started the widgets keep what they showed before.
    if (!m_records.startEdit(applicationId))
        return;
    AppFlashPlayer* working = m_records.working();
    listSenthikFiles(working->getApplicationFolder(true));
    GENlineEdit->setText(working->getGenFileName(AppFlashPlayer::Absolute));
    GENlineEdit->setEnabled(false);
    // The box can be ticked only if the CON file is there and has content, while its check mark
    // comes from the record's own flag.
    cbUseConFile->setEnabled(isReadableNonEmptyFile(working->getConFileName(AppFlashPlayer::Absolute)));
    cbUseConFile->setChecked(working->usesConFile());
}

void QVAppFlashPlayerElementsWizard::on_browseButton_click()
{
    AppFlashPlayer* working = m_records.working();
    if (!working)
        return;
    QString folder;
    {
        // The inner block releases the host service before the page is refreshed. A cancelled
        // choice or a missing service returns here with widgets and record unchanged.
        QVService<QViMainProcessAdv> process;
        if (!process || !process->chooseDirectory(this, senthikPathLineEdit->text(), folder,
                                                  translatePage("Choose Flash Applications directory")))
            return;
    }
    // This has to come first, because it puts the folder into the path field that is read back on
    // the next line. The record itself keeps its old folder until applyPage.
    listSenthikFiles(QDir::toNativeSeparators(folder));
    const QString chosen = senthikPathLineEdit->text();
    GENlineEdit->setText(working->extractGenericFileNameFromPath(chosen, QStringLiteral("gen")));
    GENlineEdit->setEnabled(false);
    cbUseConFile->setEnabled(isReadableNonEmptyFile(working->extractGenericFileNameFromPath(chosen, QStringLiteral("con"))));
    cbUseConFile->setChecked(working->usesConFile());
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
    AppFlashPlayer* working = m_records.working();
    if (!working)
        return false;
    const QString gen = GENlineEdit->text();
    const QString folder = senthikPathLineEdit->text();
    // An empty folder is turned down before anything is stored, so the record still has its
    // earlier values. After the later GEN failures it already holds the new ones.
    if (folder.isEmpty()) {
        QVPrompter::information(nullptr, kCaption, translatePage("Please select the SENTHIK Path"));
        return false;
    }
    working->senthikPath = folder;
    working->genFile = gen;
    // Only this one bit changes; the record's other flags survive.
    if (cbUseConFile->isChecked())
        working->flags |= AppFlashPlayer::kUseConFile;
    else
        working->flags &= ~AppFlashPlayer::kUseConFile;

    // The name is asked of the record once its fields are stored, not taken from the text field,
    // so what gets tested is the absolute file the record stands for.
    QFile file(working->getGenFileName(AppFlashPlayer::Absolute));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) {
        QVPrompter::warning(nullptr, kCaption, translatePage("Cannot read GEN File"));
        return false;
    }
    // A file that opens but has zero bytes gets its own message, apart from one that cannot be
    // read.
    if (file.size() == 0) {
        QVPrompter::warning(nullptr, kCaption, translatePage("Incorrect GEN File"));
        return false;
    }
    return true;
}

void QVAppFlashPlayerElementsWizard::acceptApplication(const QString&)
{
    AppFlashPlayer* working = m_records.working();
    if (!working)
        return;
    // The three steps run on the working record before keep() ends the edit; with no working
    // record nothing is created or kept.
    working->createFileStructure();
    working->scanSenthikFiles();
    working->createSenthikFileList();
    m_records.keep();
}

void QVAppFlashPlayerElementsWizard::rejectApplication(const QString&)
{
    m_records.cancel();
}

void QVAppFlashPlayerElementsWizard::defaults(const QString&)
{
    // Because the folder is cleared too, an applyPage straight after this stops at its folder
    // message and leaves the record alone.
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
    // OK starts disabled since nothing is selected yet; slotFlashAppSelectionChanged switches it
    // with the selection.
    okButton->setEnabled(false);
    connect(okButton, SIGNAL(clicked()), this, SLOT(slotOkButtonClicked()));
    // Qt 6: itemActivated (Return on an entry) stands for returnPressed.
    connect(flashAppListBox, SIGNAL(itemActivated(QListWidgetItem*)), this, SLOT(slotOkButtonClicked()));
}

void QVAssociatedFlashAppDialog::setFolder(const QString& folder)
{
    pathLineEdit->setText(QDir::toNativeSeparators(folder));
    flashAppListBox->clear();
    // Unlike the page's list, this one also takes in folders whose names end in ".senthik". Only
    // the last suffix is cut: "a.b.senthik" is shown as "a.b".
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
            // The caller's spelling is stored, not the entry's: with "Erase" listed,
            // selectFile("erase") makes selectedFile() return "erase" until slotOkButtonClicked
            // replaces it with "Erase". Without a match, the selection and m_file stay as they
            // were.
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
    // Activating an entry calls this slot without going through the button, so the button's state
    // is tested here; m_file is updated even when the dialog stays open.
    if (okButton->isEnabled())
        accept();
}
