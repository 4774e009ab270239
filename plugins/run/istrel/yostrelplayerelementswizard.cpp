/*
 * Turns the choice of one YOSTREL file into a complete application record. Selecting the file
 * derives the GEN name, the data file and the state of the CON box from it; applyPage then copies
 * the widgets into the working record and opens the three files the record names. The steps share
 * that working record, so newApplication or modifyApplication has to run first: without it,
 * browsing and selecting do nothing and applyPage returns false.
 */
#include "yostrelplayerelementswizard.h"

#include <runnerpaths.h>

#include <qvframework/qvhelpers.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>
#include <qvprompter/prompter.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

using QVBuild::QVYostrelRecord;

namespace {

#ifdef QV_YOSTREL_JEDEC
const QString kWizardCaption = QStringLiteral("YOSTREL Jedec Runner");
const QString kWizardModule = QStringLiteral("Application YOSTREL Jedec Runner Plugin");
const char kContext[] = "QVAppYOSTRELJedecPlayerElementsWizard";
#else
const QString kWizardCaption = QStringLiteral("YOSTREL Svf Runner");
const QString kWizardModule = QStringLiteral("Application YOSTREL Svf Runner Plugin");
const char kContext[] = "QVAppYOSTRELSvfPlayerElementsWizard";
#endif

#ifdef QV_YOSTREL_JEDEC
// Each row pairs the text of the family box with the identifier that goes into famId. The blank
// first row stands for no choice yet, which applyPage refuses. The texts are stored in famIdString
// as well and looked up again by modifyApplication, so a record holding a text that is no longer
// listed finds no match.
const char* const kFamilies[][2] = {
    {"", ""},
    {"Lattice MACH 3/4 - JEDEC", "04"},
    {"Altera FLASHlogic - JEDEC", "10"},
    {"Altera Flex10K logic - TTF", "13"},
    {"Lattice ispLSI - JEDEC, ISP protocol", "20"},
    {"Lattice ispLSI - JEDEC, JTAG protocol", "21"},
    {"Xilinx XC9500(XL) - JEDEC", "30"},
    {"Xilinx Spartan/4000/5200 - RBT/HEX", "31"},
};
#endif

} // namespace

QVYostrelPage::QV_YOSTREL_PAGE(QObject* plugin) : QVYostrelGenCfgWidget(nullptr), m_plugin(plugin)
{
    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(kWizardModule, QStringLiteral("Generation Dialog"), this);
}

QVYostrelPage::~QV_YOSTREL_PAGE() = default;

QString QVYostrelPage::translatePage(const char* text)
{
    return QCoreApplication::translate(kContext, text);
}

// The whole text must match, letter case included. The SVF build has no table and returns an empty
// string for any text; applyPage sets the identifier there itself.
QString QVYostrelPage::familyId(const QString& familyName)
{
#ifdef QV_YOSTREL_JEDEC
    if (!familyName.isEmpty())
        for (const auto& family : kFamilies)
            if (familyName == QLatin1String(family[0]))
                return QString::fromLatin1(family[1]);
#else
    Q_UNUSED(familyName);
#endif
    return QString();
}

void QVYostrelPage::fillFamilies()
{
#ifdef QV_YOSTREL_JEDEC
    // The page lives as long as the plug-in object: the list is made anew, not appended again.
    famComboBox->clear();
    for (const auto& family : kFamilies)
        famComboBox->addItem(QString::fromLatin1(family[0]));
#endif
}

void QVYostrelPage::newApplication(const QString& applicationId, const QString&)
{
    m_records.startNew(applicationId);
    fillFamilies();
    // Blanks the current entry and leaves the others in the list. In a box without entries the
    // index is -1 and nothing happens.
    YOSTRELcomboBox->setItemText(YOSTRELcomboBox->currentIndex(), QString());
    GENlineEdit->setText(QString());
    // The GEN and data names follow from the YOSTREL file, so both fields only display them and
    // stay disabled.
    GENlineEdit->setEnabled(false);
    dataLineEdit()->setText(QString());
    dataLineEdit()->setEnabled(false);
    cbUseConFile->setEnabled(false);
    cbUseConFile->setChecked(false);
}

void QVYostrelPage::modifyApplication(const QString& applicationId)
{
    fillFamilies();
    if (!m_records.startEdit(applicationId))
        return;
    QVYostrelRecord* working = m_records.working();
    YOSTRELcomboBox->addItem(working->getYostrelFileName(QVYostrelRecord::StoredPath));
    YOSTRELcomboBox->setCurrentIndex(YOSTRELcomboBox->count() - 1);
    GENlineEdit->setText(working->getGenFileName(QVYostrelRecord::StoredPath));
    GENlineEdit->setEnabled(false);
    dataLineEdit()->setText(working->getDataFileName(QVYostrelRecord::StoredPath));
    dataLineEdit()->setEnabled(false);
    // Enabling depends on whether a CON file can be read now, the check mark on the flag in the
    // record. The box can therefore be checked and disabled at once, and applyPage stores the
    // check mark in either case.
    cbUseConFile->setEnabled(isReadableNonEmptyFile(working->getConFileName(true)));
    cbUseConFile->setChecked(working->usesConFile());
#ifdef QV_YOSTREL_JEDEC
    // fillFamilies has left the blank entry current. When the stored text has no match it stays
    // current, and the user has to choose a family before applyPage accepts the page.
    if (!working->famIdString.isEmpty()) {
        const int index = famComboBox->findText(working->famIdString);
        if (index >= 0)
            famComboBox->setCurrentIndex(index);
    }
#endif
}

// An empty name, a missing family or a refused name returns before the working record is touched.
// A file check fails only after the new values were written, so the record then already holds them
// and rollbackPage is what discards them.
bool QVYostrelPage::applyPage(const QString&)
{
    QVYostrelRecord* working = m_records.working();
    if (!working)
        return false;
    const QString yostrel = YOSTRELcomboBox->currentText();
    const QString gen = GENlineEdit->text();
    if (yostrel.isEmpty()) {
#ifdef QV_YOSTREL_JEDEC
        QVPrompter::information(nullptr, kWizardCaption, translatePage("Please select a YOSTREL File"));
#else
        QVPrompter::information(nullptr, kWizardCaption, translatePage("Please select YOSTREL File"));
#endif
        return false;
    }
#ifdef QV_YOSTREL_JEDEC
    const QString family = famComboBox->currentText();
    if (family.isEmpty()) {
        QVPrompter::warning(nullptr, kWizardCaption, translatePage("Unspecified Family"));
        return false;
    }
#endif
    // A file name holding a double quote would add words to the programmer's command line.
    for (const QString& file : {yostrel, gen}) {
        if (commandWordRefused(file)) {
            QVPrompter::warning(nullptr, kWizardCaption, commandWordRefusedText(file));
            return false;
        }
    }
#ifdef QV_YOSTREL_JEDEC
    working->famId = familyId(family);
    working->famIdString = family;
#else
    working->famId = QStringLiteral("11");
#endif
    working->yostrelFile = yostrel;
    working->genFile = gen;
    // Only this one bit changes; the other bits of extra survive, so 0x20 becomes 0x30 when the
    // box is checked and 0x20 again when it is not.
    if (cbUseConFile->isChecked())
        working->extra |= QVYostrelRecord::kUseConFile;
    else
        working->extra &= ~QVYostrelRecord::kUseConFile;
    // Has to follow the assignment of yostrelFile, from which the data file is found, and come
    // before the checks, which ask the record for the data file name.
    working->resolveDataReference();

    struct Check {
        QString path;
        const char* unreadable;
        const char* empty;
    };
    const Check checks[] = {
        {working->getGenFileName(QVYostrelRecord::AbsolutePath), "Cannot read GEN File", "Incorrect GEN File"},
        {working->getYostrelFileName(QVYostrelRecord::AbsolutePath), "Cannot read YOSTREL File", "Incorrect YOSTREL File"},
#ifdef QV_YOSTREL_JEDEC
        {working->getDataFileName(QVYostrelRecord::AbsolutePath), "Cannot read JEDEC File", "Incorrect JEDEC File"},
#else
        {working->getDataFileName(QVYostrelRecord::AbsolutePath), "Cannot read SVF File", "Incorrect SVF File"},
#endif
    };
    for (const Check& check : checks) {
        QFile file(check.path);
        // A name without an absolute form comes back empty and is reported as unreadable. The
        // first file that fails ends the loop, so the user sees one message at a time.
        if (check.path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            QVPrompter::warning(nullptr, kWizardCaption, translatePage(check.unreadable));
            return false;
        }
        if (file.size() == 0) {
            QVPrompter::warning(nullptr, kWizardCaption, translatePage(check.empty));
            return false;
        }
    }
    return true;
}

void QVYostrelPage::commitPage()
{
    if (QVYostrelRecord* working = m_records.working()) {
        // Done while the copy is still the working record, before keep ends the edit.
        working->createFileStructure();
        working->createSenthikFileList();
    }
    m_records.keep();
}

void QVYostrelPage::rollbackPage()
{
    m_records.cancel();
}

void QVYostrelPage::clearPage()
{
    YOSTRELcomboBox->clear();
    GENlineEdit->clear();
    GENlineEdit->setEnabled(false);
    dataLineEdit()->clear();
    dataLineEdit()->setEnabled(false);
#ifdef QV_YOSTREL_JEDEC
    famComboBox->setCurrentIndex(0);
#endif
    cbUseConFile->setEnabled(false);
    cbUseConFile->setChecked(false);
}

void QVYostrelPage::on_yostrelBrowseButton_click()
{
    if (!m_records.working())
        return;
#ifdef QV_YOSTREL_JEDEC
    const QString file =
        QVPrompter::getOpenFileName(this, translatePage("Choose a YOSTREL JEDEC file"), QString(),
                                    translatePage("YOSTREL Jedec files") + QStringLiteral(" (*.yostrel)"));
#else
    const QString file = QVPrompter::getOpenFileName(this, translatePage("Choose a YOSTREL file"), QString(),
                                                     translatePage("YOSTREL Svf files") + QStringLiteral(" (*.yostrel)"));
#endif
    if (file.isEmpty())
        return;
    const QString native = QDir::toNativeSeparators(file);
    YOSTRELcomboBox->addItem(native);
    YOSTRELcomboBox->setCurrentIndex(YOSTRELcomboBox->count() - 1);
    // Setting the index in code does not send the activated signal, so the slot is called directly
    // to derive the other fields.
    on_YOSTRELcomboBox_activated(native);
}

void QVYostrelPage::on_YOSTRELcomboBox_activated(const QString& file)
{
    QVYostrelRecord* working = m_records.working();
    if (!working)
        return;
    // A refused name leaves the record and the other fields as they were. It still stands in the
    // combo box, where applyPage refuses it again.
    if (commandWordRefused(file)) {
        QVPrompter::warning(nullptr, kWizardCaption, commandWordRefusedText(file));
        return;
    }
    GENlineEdit->setText(working->extractGenericFileNameFromFile(file, QStringLiteral("gen")));
    GENlineEdit->setEnabled(false);
    working->yostrelFile = file;
    working->resolveDataReference();
    dataLineEdit()->setText(working->getDataFileName(QVYostrelRecord::StoredPath));
    dataLineEdit()->setEnabled(false);
    // The CON file where the record looks for it: beside an absolute YOSTREL file, else in the
    // project folder (never in the current folder).
    const QString base = isAbsoluteStoredPath(file) ? storedPathFolder(file) : working->getProjectPath();
    const QString con = storedPathForm(working->extractGenericFileNameFromFile(file, QStringLiteral("con")),
                                       QVStoredPathAbsolute, base);
    // If the project folder is needed but unknown, the name may stay relative; the first test then
    // keeps the box disabled.
    cbUseConFile->setEnabled(isAbsoluteStoredPath(con) && isReadableNonEmptyFile(con));
    cbUseConFile->setChecked(working->usesConFile());
}
