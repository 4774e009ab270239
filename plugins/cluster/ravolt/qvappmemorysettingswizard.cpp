/*
 * Lets the user pick a board and a definition file and keeps them in a working record.
 * newApplication or modifyApplication puts that record into the test configuration and fills the
 * controls; applyPage checks the controls and writes them back. acceptApplication or
 * rejectApplication then ends the edit and clears both record pointers. While an existing
 * application is edited, savedRecord holds the original so that it can be restored.
 */
#include "qvappmemorysettingswizard.h"

#include "appmemorypi.h"

#include <qvpagesupport.h>

#include <istorn/qvrecords.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>
#include <qvprompter/prompter.h>

#include <QDir>
#include <QFileInfo>

namespace {

const char* const kCaption = "Memory Cluster Test";

} // namespace

// ---- the form ---------------------------------------------------------------------------------

QVAppMemoryGenSettingsWidget::QVAppMemoryGenSettingsWidget(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setObjectName(QString::fromLatin1(name && *name ? name : "QVAppMemoryGenSettingsWidget"));
    setupUi(this);
    groupBox1Layout->setAlignment(Qt::AlignTop);
    layout6->setContentsMargins(0, 0, 0, 0);
    layout5->setContentsMargins(0, 0, 0, 0);
    // The group's height cap never takes room its rows need (the file row was squeezed to half its
    // height in styles with taller fields).
    groupBox1->setMaximumHeight(qMax(groupBox1->maximumHeight(), groupBox1->minimumSizeHint().height()));
    resize(QSize(367, 263).expandedTo(minimumSizeHint()));
    // The slot is virtual, so in the derived page this same connection reaches the override, which
    // also updates the record.
    connect(McdButton, &QToolButton::released, this, &QVAppMemoryGenSettingsWidget::McdButton_pressed);
    languageChange();
}

void QVAppMemoryGenSettingsWidget::languageChange()
{
    retranslateUi(this);
}

QString QVAppMemoryGenSettingsWidget::chooseDefinitionFile()
{
    const QString filter = tr("Memory Cluster Definition") + QStringLiteral(" (*.mcd);;") + tr("All Files") +
                           QStringLiteral(" (*.*)");
    const QString file =
        QVPrompter::getOpenFileName(this, tr("Select Memory Cluster Definition"), m_lastFolder, filter);
    // A cancelled dialog returns here, before m_lastFolder is touched, so the next one starts in
    // the same folder as before.
    if (file.isEmpty())
        return QString();
    const QString clean = QDir::cleanPath(file);
    // The folder is taken from the cleaned path: for "/p/../q/a.mcd" that is "/q", and the file
    // returned is "/q/a.mcd" with the platform's separators.
    m_lastFolder = QFileInfo(clean).absolutePath();
    return QDir::toNativeSeparators(clean);
}

void QVAppMemoryGenSettingsWidget::McdButton_pressed()
{
    const QString file = chooseDefinitionFile();
    if (!file.isEmpty())
        McdEdit->setText(file);
}

// ---- the page ---------------------------------------------------------------------------------

QVAppMemorySettingsWizard::QVAppMemorySettingsWizard(AppMemoryPI* pluginObject, QWidget* parent)
    : QVAppMemoryGenSettingsWidget(parent), plugin(pluginObject)
{
    // The board choice is as wide as the longest board id it offers, so that the chosen one reads whole.
    BoardId->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    QVService<QViWhatsThis> help;
    if (help && plugin)
        help->registerHelp(plugin->variant().moduleCaption, QStringLiteral("Generation Dialog"), this);
}

QVAppMemorySettingsWizard::~QVAppMemorySettingsWizard() = default;

void QVAppMemorySettingsWizard::showBoardControls()
{
    // Without a record the board controls stay visible; they are hidden only when the record says
    // its file names the board.
    const bool named = currentRecord && currentRecord->clusterFileIncludesBoardInfo();
    textBoardId->setVisible(!named);
    BoardId->setVisible(!named);
}

// Needs a non-null currentRecord; both callers set it first.
void QVAppMemorySettingsWizard::fillBoardControls(bool preferRecordBoard)
{
    BoardId->clear();
    QStringList boards;
    currentRecord->getBoardIdList(boards);
    if (!boards.isEmpty()) {
        BoardId->addItems(boards);
        const QString board = currentRecord->clusterBoardId();
        // With boards A, B, C and a preferred record board B the index is 1. A board that is not
        // preferred, empty or not listed gives -1, which the next line turns into 0, the first
        // board.
        const int at = preferRecordBoard && !board.isEmpty() ? static_cast<int>(boards.indexOf(board)) : -1;
        BoardId->setCurrentIndex(at >= 0 ? at : 0);
    }
    McdEdit->setText(currentRecord->getMcdFileName(2));
    showBoardControls();
}

void QVAppMemorySettingsWizard::newApplication(const QString& applicationId, const QString& templateId)
{
    QVService<QViDatabase> database;
    if (!database)
        return;
    QVHeld<QViTestConfiguration> configuration;
    if (database->testConfiguration(applicationId, configuration.out()) != 0 || !configuration) {
        //: %1 = Name of the application
        QVPrompter::information(nullptr, tr(kCaption), tr("Error failed to create application %1").arg(applicationId));
        return;
    }
    QVHeld<QViApplication> templ;
    // The template is optional: an empty id or a failed lookup silently leads to a record made
    // without one.
    if (!templateId.isEmpty() && database->application(templateId, 1, templ.out()) == 0 && templ) {
        currentRecord = new QVMemoryClusterTest(applicationId, templ.get());
        qvShowAllFromTemplate(templ.get(), currentRecord);
        templ.reset();
    } else {
        currentRecord = new QVMemoryClusterTest(applicationId, nullptr);
    }
    if (!configuration->addApplication(currentRecord, true)) {
        // The configuration did not take the record, so it is released here, and the pointer is
        // cleared so that the page's other methods see no record.
        currentRecord->release();
        currentRecord = nullptr;
        return;
    }
    fillBoardControls(false);
}

// Swaps the stored record for a working copy. The original is taken out of the configuration but
// kept in savedRecord until the edit is accepted or rejected.
void QVAppMemorySettingsWizard::modifyApplication(const QString& applicationId)
{
    QVService<QViDatabase> database;
    QVHeld<QViTestConfiguration> configuration;
    QVHeld<QViApplication> application;
    if (!database || database->testConfiguration(applicationId, configuration.out()) != 0 || !configuration ||
        configuration->configApplication(1, application.out()) != 0 || !application)
        return;
    savedRecord = dynamic_cast<QVMemoryClusterTest*>(application.get());
    if (!savedRecord)
        return;
    // The copy is made while the original is still in place, before anything in the configuration
    // changes.
    currentRecord = new QVMemoryClusterTest(applicationId, savedRecord);
    // The configuration's reference of the original is the saved record's from now on.
    configuration->takeApplication();
    if (configuration->addApplication(currentRecord, true)) {
        fillBoardControls(true);
        return;
    }
    // Rolls the swap back: the original returns to the configuration, or is released if it is
    // refused there too. The unused copy is then released and both pointers are cleared.
    if (!configuration->addApplication(savedRecord, true))
        savedRecord->release();
    currentRecord->release();
    currentRecord = nullptr;
    savedRecord = nullptr;
}

bool QVAppMemorySettingsWizard::applyPage(const QString&)
{
    // With both fields empty the text reads "'Cluster board' and 'Memory cluster definition file'
    // specifications are required"; with one empty, the count of 1 selects the singular ending.
    QString message;
    int missing = 0;
    if (BoardId->currentText().isEmpty()) {
        message += QLatin1Char('\'') + tr("Cluster board") + QStringLiteral("' ");
        ++missing;
    }
    if (McdEdit->text().isEmpty()) {
        if (missing > 0)
            message += QStringLiteral("and ");
        message += QLatin1Char('\'') + tr("Memory cluster definition file") + QStringLiteral("' ");
        ++missing;
    }
    if (!message.isEmpty()) {
        message += missing == 1 ? tr("specification is required") : tr("specifications are required");
        QVPrompter::information(nullptr, tr(kCaption), message);
        return false;
    }
    if (currentRecord) {
        // A hidden board choice stores an empty id, since the file names the board then. isHidden
        // reports the controls' own hiding, whereas isVisible would also be false while a parent
        // is not shown.
        currentRecord->setClusterBoardId(BoardId->isHidden() ? QString() : BoardId->currentText());
        currentRecord->setMcdFileName(McdEdit->text());
    }
    return true;
}

void QVAppMemorySettingsWizard::McdButton_pressed()
{
    if (!currentRecord)
        return; // nothing changes without a record (not even the last folder)
    const QString file = chooseDefinitionFile();
    if (file.isEmpty())
        return;
    McdEdit->setText(file);
    // The record must get the file before showBoardControls, which asks the record whether its
    // file includes the board.
    currentRecord->setMcdFileName(file);
    showBoardControls();
}

void QVAppMemorySettingsWizard::acceptApplication(const QString& applicationId, bool generate)
{
    // Generation comes first, while savedRecord is still held. Afterwards the original's
    // reference, taken over in modifyApplication, is given up; currentRecord is only forgotten
    // here, because it was added to the configuration.
    if (generate && plugin)
        plugin->generateApplication(applicationId);
    if (savedRecord)
        savedRecord->release();
    currentRecord = nullptr;
    savedRecord = nullptr;
}

void QVAppMemorySettingsWizard::rejectApplication(const QString& applicationId)
{
    // After an accept, or a second reject, there is no current record and nothing is restored.
    if (!currentRecord)
        return;
    // For a newly created application savedRecord is null, and the helper is called with that.
    qvRestoreSavedRecord(currentRecord, savedRecord, applicationId);
    currentRecord = nullptr;
    savedRecord = nullptr;
}
