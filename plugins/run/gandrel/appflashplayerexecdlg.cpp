/*
 * Turns the user's choices of instrument, flash operation, image file and options into the command
 * line of a flash run, and keeps them as execution values of the application record. A change
 * flows one way: the instrument decides the list of operations, the operation decides the image
 * formats and the image name, these decide which controls are enabled, and updateCommandLine()
 * reads the result from the widgets. The flags ready, inSettingsToWidgets and m_showing hold this
 * chain back while widgets are being filled by code. convertImageFile() relies on the same widgets
 * and remembered names to turn a hex or S-record image into the binary file that the command line
 * is given.
 */
#include "appflashplayerexecdlg.h"

#include "appflashplayer.h"
#include "qvappflashplayerelementswizard.h"

#include <enginecontext.h>
#include <qvframework/qvappiopinsdialog.h>
#include <qvframework/qvhelpers.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>
#include <qvframework/qvplugincommon.h>
#include <qvplatform/fileidentity.h>
#include <qvplatform/library.h>
#include <qvprompter/prompter.h>
#include <qvtestexecrules.h>
#include <yandric/tobin.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTime>

namespace {

// isImageVariant() recognises a variant by finding one of these two texts in the chosen entry, and
// fillOperations() appends them, so both must go on using the same constants.
const QString kSaveImage = QStringLiteral("+ Save Image File");
const QString kLoadImage = QStringLiteral("+ Load Image File");

// The red, yellow or plain line of the log page "Output".
QString outputLine(const QString& colour, const QString& text, bool bold)
{
    const QString time = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    // arg() works on the opening literal before the message is joined on, so a "%1" inside the
    // message, for instance in a file name, is left as it is.
    if (!bold)
        return QStringLiteral("<font color=\"%1\">").arg(colour) + time + QStringLiteral(": ") + text +
               QStringLiteral("</font>");
    return QStringLiteral("<font color=\"%1\">").arg(colour) + time + QStringLiteral(": <b>") + text +
           QStringLiteral("</b></font><font color=\"%1\"></font>").arg(QStringLiteral("#000000"));
}

// Selects the first entry that equals the text, ignoring case. Without a match the current
// selection stays, which callers use to keep a default. The combo's change signals go out unless
// the caller has blocked them.
void selectText(QComboBox* combo, const QString& text)
{
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
            combo->setCurrentIndex(i);
            return;
        }
}

// An empty path stays empty. On Windows "C:/a/../b/" becomes "C:\b".
QString cleanNative(const QString& path)
{
    return path.isEmpty() ? QString() : QDir::toNativeSeparators(QDir::cleanPath(path));
}

QString yesNo(bool on)
{
    return on ? QStringLiteral("yes") : QStringLiteral("no");
}

} // namespace

// ---- construction ---------------------------------------------------------------------------

AppFlashPlayerExecDlg::AppFlashPlayerExecDlg(QVOperShowChoices* choices, QWidget* parent, const char* name,
                                             bool modal, int flags, QViInstrument* instruments_,
                                             QViApplication* application_, bool infrastructure, QVSettingsMap* settings_)
    : appFlashPlayerexecform(parent, name, modal, Qt::WindowFlags(flags)),
      QVAppDlgIds(application_, settings_),
      infraMode(infrastructure),
      instruments(instruments_),
      application(application_),
      m_choices(choices)
{
    // The entries must be there before load() runs, because restoring the stored operation means
    // finding its text in this combo.
    InfraOperation->addItems({QStringLiteral("infra"), QStringLiteral("capture"), QStringLiteral("ident"),
                              QStringLiteral("trst"), QStringLiteral("bsreg")});

    void* ex = nullptr;
    // The interface obtained here is held until the destructor releases it; on failure
    // instrumentEx is left as it was.
    if (qvCreateInterface(QString::fromLatin1(QViInstrumentEx::iid()), &ex) == QVInterface::QViResultOk)
        instrumentEx = static_cast<QViInstrumentEx*>(ex);
    // removeTab() takes a page out of the tab widget without deleting it. That is why TabPage_4
    // can be added again below; since addTab() appends, it then stands behind whatever
    // createPages() has put in.
    for (QWidget* page : {static_cast<QWidget*>(tab), static_cast<QWidget*>(tab_2), static_cast<QWidget*>(TabPage_3),
                          static_cast<QWidget*>(TabPage_4)}) {
        const int index = InstrumentOptions->indexOf(page);
        if (index >= 0)
            InstrumentOptions->removeTab(index);
    }
    createPages(this, InstrumentOptions, 0);
    InstrumentOptions->addTab(TabPage_4, tr("I/O Pins"));

    QVAppIOPinsDialog* io = m_pIOPinsPage;
    io->setExecDialog(this);
    io->setTapSettings(&settings);
    io->setInstrumentInterface(instruments);
    io->setDialogButtons(btnOK, btnCancel);
    io->setApplication(application);
    io->setInstrumentKind(QString::fromLatin1(kInstrumentKindFlashProgrammer));
    io->loadSettings();

    // Without an application there are no diagnostics. An AppFlashPlayer record answers false to
    // enableBsd(), so for it the two Diagnostics choices can appear in infrastructure mode alone.
    const bool diagnostics = application && (infraMode ? application->enableInfraBsd() : application->enableBsd());
    const char* const showNames[] = {"All vectors, All nets", "All vectors, Failing nets", "Failing vectors, All nets",
                                     "Failing vectors, Failing nets", "Diagnostics", "Diagnostics on Fail", "Status",
                                     "Status and Save Results"};
    // Entries 4 and 5 are the two Diagnostics choices. The value stored is the place in the full
    // array, so "Status" keeps the number 6 even when those two are left out.
    for (int i = 0; i < 8; ++i)
        if (diagnostics || (i != 4 && i != 5))
            showChoices.insert(QString::fromLatin1(showNames[i]), i);
    Results->addItems(showChoices.keys());
    if (diagnostics)
        selectText(Results, QStringLiteral("Diagnostics"));
    // Outside infrastructure mode the host is offered just "Status", the same text that
    // widgetsToSettings() then puts into m_show.
    if (m_choices)
        m_choices->showTexts = infraMode ? QStringList(showChoices.keys()) : QStringList{QStringLiteral("Status")};

    const char* const operations[] = {"Load Image File", "Preload with 0's", "Preload with 1's", "Save Image File",
                                      "Check Image File's CRC", "Compare with Image File"};
    // Codes start at 1 because imageOperationCode() gives 0 for a text that is not in this map.
    // The order of the array matters: "Save Image File" gets 4, and these codes are compared with
    // constants such as FlashSaveImage.
    for (int i = 0; i < 6; ++i)
        m_imageOperations.insert(QString::fromLatin1(operations[i]), i + 1);
    m_tapStates.insert(QStringLiteral("TLR"), 0);
    m_tapStates.insert(QStringLiteral("RTI"), 1);
    StartStatesCb->addItems(m_tapStates.keys());
    EndStatesCb->addItems(m_tapStates.keys());
    const char* const formats[] = {"Binary (Little Endian)", "Intel Hexadecimal (MCS-86)", "Motorola S-record"};
    const char* const letters[] = {"B", "I", "S"};
    // Both maps use the same text as key, so the chosen format yields a number and a letter.
    // load() searches the numbers for the stored "ImageFormat", so a new order would give saved
    // applications a different format.
    for (int i = 0; i < 3; ++i) {
        m_imageFormats.insert(QString::fromLatin1(formats[i]), i + 1);
        m_formatLetters.insert(QString::fromLatin1(formats[i]), QString::fromLatin1(letters[i]));
    }
    ImageFormat->addItems(m_imageFormats.keys());
    // These zeros, and the pod and unit defaults below, stay in force for a new application,
    // because load() returns early when no known instrument name is stored.
    for (QLineEdit* field : {StartAddress, Length, TargetAddress, FileOffset})
        field->setText(QStringLiteral("0"));
    // A value the user types into "CRC value:" is the user's; one the dialog computes from the image
    // file is computed again from the file when a check runs.
    connect(ImageCRC, &QLineEdit::textEdited, this, [this] { m_crcTyped = true; });
    Pod1247->setChecked(true);
    UnitByte->setChecked(true);

    // load() comes first: it sets the remembered operation and image names that updateInstrument()
    // needs when it fills the operation list and the image name. As ready is still false,
    // rebuild() does nothing during these steps.
    load();
    initPages();
    updateInstrument();

    // With signals blocked, putting in the stored states cannot start a slot that stores them
    // again. OnOptions() and OnShowCommand() are then called by hand because they also show or
    // hide parts of the dialog; OnShowOutput() does nothing but store, so it needs no call.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(Options), static_cast<QAbstractButton*>(ShowCommand),
                               static_cast<QAbstractButton*>(ShowOutput)})
        b->blockSignals(true);
    Options->setChecked(showProperty(instruments, "ShowOptions"));
    ShowCommand->setChecked(showProperty(instruments, "ShowCommand"));
    ShowOutput->setChecked(showProperty(instruments, "ShowOutput"));
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(Options), static_cast<QAbstractButton*>(ShowCommand),
                               static_cast<QAbstractButton*>(ShowOutput)})
        b->blockSignals(false);
    OnOptions();
    OnShowCommand();
    Command->setReadOnly(true);
    checkBox465->hide();
    UsePodDefaults->hide();

    Results->setVisible(infraMode);
    textLabel9_2->setVisible(infraMode);
    TitleFlashOperation->setVisible(!infraMode);
    FlashOperation->setVisible(!infraMode);
    InfraOperation->setVisible(infraMode);
    InfraOperationLabel->setVisible(infraMode);

    setAutoStore(this);
    // From here on rebuild() and the guarded slots take effect. The two calls that follow make up
    // for the updates skipped during construction.
    ready = true;
    updateIOPinsPage();
    updateCommandLine();

    QVService<QViWhatsThis> help;
    if (help)
        help->registerHelp(QStringLiteral("Application Flash Runner Plugin"), QStringLiteral("Execution Dialog"), this);
}

AppFlashPlayerExecDlg::~AppFlashPlayerExecDlg()
{
    // The option pages go with InstrDlg; the service they came from goes now.
    if (instrumentEx) {
        // The member is cleared before release(), so code reached from release() does not find an
        // interface that is going away.
        QViInstrumentEx* ex = instrumentEx;
        instrumentEx = nullptr;
        ex->release();
    }
}

// Without an instrument service each feature counts as absent. A consequence is that aceMode() is
// then true, since it asks for the absence of 0x80000.
bool AppFlashPlayerExecDlg::feature(int bit) const
{
    return instruments && instruments->hasFeature(instrumentHandle, bit);
}

// An instrument without feature 0x80000 works in ACE mode whatever the check box says; with the
// feature, the check box decides.
bool AppFlashPlayerExecDlg::aceMode() const
{
    return !feature(0x80000) || ForceACE->isChecked();
}

void AppFlashPlayerExecDlg::rebuild(bool ioPinsPage)
{
    // Half-filled widgets must not reach updateCommandLine(), which begins by storing the current
    // state.
    if (!ready || inSettingsToWidgets || m_showing)
        return;
    if (ioPinsPage)
        updateIOPinsPage();
    updateCommandLine();
}

QString AppFlashPlayerExecDlg::commandText()
{
    return Command->toPlainText();
}

// Gives the text shown, not m_workingDir. After setWorkingDir() the two differ until the next
// updateCommandLine() copies the new folder into the widget.
QString AppFlashPlayerExecDlg::workingDir()
{
    return WorkDir->text();
}

void AppFlashPlayerExecDlg::setWorkingDir(const QString& path)
{
    m_workingDir = cleanNative(path);
}

// ---- the chosen operation --------------------------------------------------------------------

int AppFlashPlayerExecDlg::imageOperationCode() const
{
    // The whole text must match a key: "Save Image File" gives 4, while an application entry such
    // as "X + Save Image File" gives 0.
    return m_imageOperations.value(FlashOperation->currentText(), 0);
}

bool AppFlashPlayerExecDlg::isImageVariant() const
{
    // The plus sign at the start of both constants keeps the built-in entries "Load Image File"
    // and "Save Image File" from matching, and operationFile() demands an entry that belongs to an
    // application file.
    const QString text = FlashOperation->currentText();
    return operationFile() && (text.contains(kLoadImage) || text.contains(kSaveImage));
}

// True when the image file is written by the run: the built-in save operation, or an application
// file of type 7, with or without the image variant. This decides which remembered name is shown,
// which file dialog opens and which formats are offered.
bool AppFlashPlayerExecDlg::savingOperation() const
{
    if (imageOperationCode() == FlashSaveImage)
        return true;
    const QVApplicationFile* file = operationFile();
    return file && file->getType() == 7;
}

// ---- instrument and operations ---------------------------------------------------------------

void AppFlashPlayerExecDlg::updateInstrument()
{
    const QString kind = QString::fromLatin1(kInstrumentKindFlashProgrammer);
    // feature() queries the instrument by this handle, so it has to be current before the feature
    // tests further down.
    instrumentHandle = instruments ? instruments->indexOf(Instrument->currentText(), kind) : 0;
    instrumentIndex = instrumentHandle;
    executableIndex = instruments ? instruments->executable(instrumentHandle,
                                                            infraMode ? QStringLiteral("ExecIce,ExecAce")
                                                                      : QStringLiteral("ExecBec"),
                                                            QString())
                                  : QString();

    // A new application is one no dialog saved yet, also once the run has loaded the host's
    // instrument defaults into it.
    if (application && instruments &&
        isNewApplicationSettings(application->execParamValue(QStringLiteral("InstrumentName")),
                                 application->execParamValue(QStringLiteral("Flags")))) {
        // The instrument's default options are merged in for a new application alone; doing it for
        // a saved one would mix them into options the user has already settled.
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        const QStringList defaults =
            instruments->defaultOptions(instrumentHandle, executableIndex).split(blanks, Qt::SkipEmptyParts);
        QString other = OtherParams->text();
        bool noLogo = NoLogo->isChecked();
        bool verbose = OverrideVerboseLevel->isChecked();
        // A value still below zero after the merge means that no level was found, and the level
        // already in place is kept.
        int level = -1;
        mergeDefaultOptions(defaults, other, noLogo, verbose, &level);
        NoLogo->setChecked(noLogo);
        OverrideVerboseLevel->setChecked(verbose);
        if (level >= 0) {
            // Both copies are set because widgetsToSettings() reads the level from the widget and
            // settingsToWidgets() reads it from header[10]; changing one of them would let the
            // other bring the old level back.
            settings.header[10] = level;
            VerboseLevel->setText(QString::number(level));
        }
        OtherParams->setText(other);
    }

    maxTaps = instrumentMaxTaps(instruments, instrumentHandle);
    m_pIOPinsPage->setMaxTaps(maxTaps);
    reloadPages();

    // The word unit needs both features. Without them the two buttons are locked, and
    // updateCommandLine() ignores a locked UnitWord even if it is checked.
    const bool word = feature(0x80000) && feature(0x40000);
    UnitByte->setEnabled(word);
    UnitWord->setEnabled(word);
    ImageAFA->setEnabled(feature(0x100000));
    BrowseAFA->setEnabled(feature(0x100000));

    // fillOperations() blocks the signals of the combo while it refills it, so the follow-up to
    // the new selection has to be called here.
    fillOperations();
    OnFlashOperation();
    m_pIOPinsPage->showTapValues();
}

void AppFlashPlayerExecDlg::fillOperations()
{
    // OnForceACE() comes here without passing through updateInstrument(), so the handle is looked
    // up again.
    instrumentHandle = instruments ? instruments->indexOf(Instrument->currentText(),
                                                          QString::fromLatin1(kInstrumentKindFlashProgrammer))
                                   : 0;
    const bool bec = !aceMode();
    FlashOperation->blockSignals(true);
    FlashOperation->clear();
    const QString memory = instruments ? instruments->imageMemoryText(instrumentHandle) : QString();
    // The built-in image operations need an instrument that reports image memory and a mode other
    // than ACE. With a memory text that counts as 0, the list holds application files alone.
    if (cNumber(memory) > 0 && bec)
        FlashOperation->addItems(m_imageOperations.keys());
    // The map keeps addresses of entries in the record's application-file list, not copies.
    // Whoever rebuilds that list, as createSenthikFileList() does, must have the operations filled
    // again before operationFile() is used.
    m_operationFiles.clear();
    auto insert = [this](const QString& text, const QVApplicationFile* file) {
        FlashOperation->addItem(text);
        m_operationFiles.insert(text, file);
    };
    // With no record, or a record of another class, the cast gives null and the list gets no
    // application files.
    if (auto* flash = dynamic_cast<AppFlashPlayer*>(application)) {
        for (auto it = flash->getAplFileListConstBegin(); it != flash->getAplFileListConstEnd(); ++it) {
            QString text = it->getName();
            // The entry text is the key of m_operationFiles, so a second file of the same name
            // would replace the first. Its file name is added to tell them apart: a second "Erase"
            // from file e2 becomes "Erase (e2)". As the test is for a beginning, "Erase" listed
            // after "Erase All" gets the addition too.
            for (int i = 0; i < FlashOperation->count(); ++i)
                if (FlashOperation->itemText(i).startsWith(text, Qt::CaseInsensitive)) {
                    text += QStringLiteral(" (") + it->getFileName(false) + QLatin1Char(')');
                    break;
                }
            insert(text, &*it);
            // A variant entry points to the same application file as the plain entry and differs
            // in its text alone. Types 2 and 5 take an image in, type 7 gives one out; other types
            // have no variant.
            if (feature(0x40000) && bec) {
                if (it->getType() == 2 || it->getType() == 5)
                    insert(text + QStringLiteral(" ") + kLoadImage, &*it);
                else if (it->getType() == 7)
                    insert(text + QStringLiteral(" ") + kSaveImage, &*it);
            }
        }
    }
    // The remembered text is compared as a beginning, ignoring case, and the first hit wins. A
    // plain entry stands before its own variant, so "Program" selects "Program" and not "Program +
    // Load Image File". Without a hit the combo stays on the first entry, which it selects by
    // itself when filled.
    if (!m_flashOperation.isEmpty())
        for (int i = 0; i < FlashOperation->count(); ++i)
            if (FlashOperation->itemText(i).startsWith(m_flashOperation, Qt::CaseInsensitive)) {
                FlashOperation->setCurrentIndex(i);
                break;
            }
    FlashOperation->blockSignals(false);
    if (m_choices) {
        QStringList texts;
        for (int i = 0; i < FlashOperation->count(); ++i)
            texts.append(FlashOperation->itemText(i));
        // The host's choices are derived from the finished list, after duplicate names have been
        // told apart.
        m_choices->operTexts = flashOperTexts(texts);
    }
}

void AppFlashPlayerExecDlg::OnFlashOperation()
{
    // The format is remembered because the list is emptied and refilled; it is selected again
    // further down if it is still on offer.
    const QString before = ImageFormat->currentText();
    ImageFormat->blockSignals(true);
    ImageFormat->clear();
    for (auto it = m_imageFormats.cbegin(); it != m_imageFormats.cend(); ++it)
        if (!it.key().isEmpty())
            ImageFormat->addItem(it.key());
    const bool saving = savingOperation();
    // A saving operation leaves one format in the list. If the earlier format was cut away,
    // selectText() finds nothing and the remaining one stays selected.
    if (saving)
        while (ImageFormat->count() > 1)
            ImageFormat->removeItem(ImageFormat->count() - 1);
    // Load and save names are kept apart, so switching between a loading and a saving operation
    // brings back the name last used for that direction.
    setImageName(saving ? m_imageSaveFileName : m_imageLoadFileName);
    // OnImageFormat(), called at the end, shows the name remembered for the current format.
    // Without this copy it would put the former binary name back over the one just chosen.
    m_binaryImageFile = ImageFileName->text();
    selectText(ImageFormat, before);
    ImageFormat->blockSignals(false);
    m_notImageOperation = imageOperationCode() == FlashNoImageOperation || infraMode;
    // The combo's signals were blocked during the refill, so the step for the format is made by
    // hand; it also ends in rebuild().
    OnImageFormat();
}

void AppFlashPlayerExecDlg::OnImageFormat()
{
    // Each format has its own remembered image. A code that is neither S-record nor Intel hex
    // falls to the binary name.
    const int code = formatCode();
    setImageName(code == FlashFormatSRecord    ? m_srecordImageFile
                 : code == FlashFormatIntelHex ? m_intelHexImageFile
                                               : m_binaryImageFile);
    rebuild();
}

void AppFlashPlayerExecDlg::setImageName(const QString& name)
{
    // The earlier value is put back instead of false, so that a call made while the flag is
    // already set does not end the outer protection. OnImageFileName() reads the flag to tell a
    // name set by code from one the user types.
    const bool setting = m_settingImageName;
    m_settingImageName = true;
    ImageFileName->setText(name);
    m_settingImageName = setting;
}

void AppFlashPlayerExecDlg::rememberImage(int code, const QString& name)
{
    // The converted file gets the name without its folder, because convertImageFile() places it in
    // the working folder. Just the last extension is replaced: "boot.v2.hex" gives "boot.v2.bin".
    // An empty name gives an empty result, which convertImageFile() refuses.
    const QString bin = name.isEmpty() ? QString() : QFileInfo(name).completeBaseName() + QStringLiteral(".bin");
    if (code == FlashFormatSRecord) {
        m_srecordImageFile = name;
        m_srecordBinFile = bin;
    } else if (code == FlashFormatIntelHex) {
        m_intelHexImageFile = name;
        m_intelHexBinFile = bin;
    } else {
        // A binary image is used as it is, so there is no converted name to remember.
        m_binaryImageFile = name;
    }
}

void AppFlashPlayerExecDlg::OnImageFileName()
{
    const QString text = ImageFileName->text();
    // The operation chosen at this moment decides which of the two names the text belongs to.
    if (savingOperation())
        m_imageSaveFileName = text;
    else
        m_imageLoadFileName = text;
    // A name the user types is the image of the chosen format, with its converted name.
    if (!m_settingImageName && !m_loadingImageName)
        rememberImage(formatCode(), text);
    // During load() the checksum comes from the stored values. Computing it here would read the
    // image file for a result that load() replaces.
    if (!m_loadingImageName)
        OnCalcCRC();
    rebuild();
}

void AppFlashPlayerExecDlg::OnBrowseImageFile()
{
    if (savingOperation()) {
        const QString name = QVPrompter::getSaveFileName(this, tr("Choose a (new) File Name"), QString(),
                                                         tr("Binary Image File") + QStringLiteral(" (*.bin)"));
        if (!name.isEmpty()) {
            // A cancelled dialog returns an empty name, and the former one is kept.
            m_imageSaveFileName = QDir::toNativeSeparators(name);
            setImageName(m_imageSaveFileName);
        }
    } else {
        const int code = formatCode();
        const QString all = QStringLiteral(";;") + tr("All Files") + QStringLiteral(" (*.*)");
        const QString filter = code == FlashFormatSRecord  ? tr("Motorola S-record Image File") + QStringLiteral(" (*.s)") + all
                               : code == FlashFormatBinary ? tr("Binary Image File") + QStringLiteral(" (*.bin)") + all
                                                           : tr("Intel Hex Image File") + QStringLiteral(" (*.hex)") + all;
        const QString chosen = QVPrompter::getOpenFileName(this, tr("Select a Flash Data File"), QString(), filter);
        // A cancelled choice, or a path that is not an existing file, changes none of the
        // remembered names.
        if (!chosen.isEmpty() && QFileInfo(chosen).isFile()) {
            const QString name = QDir::toNativeSeparators(chosen);
            m_imageLoadFileName = name;
            // Needed here because setImageName() marks the change as made by code, and
            // OnImageFileName() then leaves the name of the format alone.
            rememberImage(code, name);
            setImageName(name);
        }
    }
    OnCalcCRC();
    rebuild();
}

void AppFlashPlayerExecDlg::OnBrowseAFA()
{
    QVAssociatedFlashAppDialog chooser(this, "AssociatedFlashAppDlg", true);
    chooser.setFolder(m_applicationDir);
    chooser.selectFile(ImageAFA->text());
    if (chooser.exec() == QDialog::Accepted)
        ImageAFA->setText(chooser.selectedFile());
    rebuild();
}

QString AppFlashPlayerExecDlg::plainFilePath(const QString& path)
{
    // The null string tells callers that there is no usable path, and they test it with isNull().
    // A path that does not exist is still returned, so callers have to cope with a missing file.
    if (path.isEmpty() || QFileInfo(path).isDir())
        return QString();
    return path;
}

QString AppFlashPlayerExecDlg::resolveImagePath(QViApplication* record, const QString& name) const
{
    if (!record || name.isEmpty())
        return QString();
    QString path = name;
    // A relative name counts from the application folder and not from the current folder of the
    // process: with the folder "D:\app", "img\boot.bin" becomes "D:\app\img\boot.bin".
    if (QDir::isRelativePath(QDir::fromNativeSeparators(path)))
        path = QDir::toNativeSeparators(m_applicationDir + QLatin1Char('/') + path);
    return plainFilePath(path);
}

void AppFlashPlayerExecDlg::OnCalcCRC()
{
    const QString path = resolveImagePath(application, ImageFileName->text());
    // With no name, or with a folder as name, the shown checksum and its origin stay as they are.
    if (path.isNull())
        return;
    ImageChecksum checksum;
    checksum.fileName = path;
    quint32 crc = 0;
    // The value is now the dialog's own. setText() does not emit textEdited, so the connection
    // made in the constructor does not set the flag again.
    m_crcTyped = false;
    // The digits are lower case and have no leading zeros: a checksum of 0x00AB12CD is shown as
    // "0xab12cd". A file that cannot be worked through shows "undefined".
    ImageCRC->setText(checksum.compute(&crc) == 0 ? QStringLiteral("0x") + QString::number(crc, 16)
                                                  : QStringLiteral("undefined"));
}

void AppFlashPlayerExecDlg::OnCalcSize()
{
    const QString path = resolveImagePath(application, ImageFileName->text());
    if (path.isNull())
        return;
    const qint64 size = QFileInfo(path).size();
    // QFileInfo reports 0 for a missing file as well as for an empty one; in both cases the length
    // already entered is kept.
    if (size > 0)
        Length->setText(QString::number(size));
}

void AppFlashPlayerExecDlg::OnForceACE()
{
    if (!ready || m_showing)
        return;
    // The mode decides whether the image operations and the variants are offered, so the list is
    // renewed before the controls and the command line are derived from the selection.
    fillOperations();
    updateIOPinsPage();
    OnFlashOperation();
    updateCommandLine();
}

void AppFlashPlayerExecDlg::OnInstrument()
{
    if (!ready || inSettingsToWidgets || m_showing)
        return;
    updateInstrument();
    updateIOPinsPage();
    updateCommandLine();
}

void AppFlashPlayerExecDlg::OnProperties()
{
    if (instruments) {
        // The part from " [" on is cut off, so "A [x]" gives "A"; a text without it is taken
        // whole. The name then serves to find the entry again after the list is rebuilt.
        QString name = Instrument->currentText().section(QStringLiteral(" ["), 0, 0);
        resolveInstrumentName(name);
        relistInstruments(Instrument, instruments, name);
    }
    updateInstrument();
    updateIOPinsPage();
    updateCommandLine();
}

void AppFlashPlayerExecDlg::OnOptions()
{
    const bool on = Options->isChecked();
    showDialogParts(this, {InstrumentOptions}, on);
    setShowProperty(instruments, "ShowOptions", on);
}

void AppFlashPlayerExecDlg::OnShowCommand()
{
    // Hiding changes the display alone. updateCommandLine() goes on filling both widgets, and
    // commandText() and workingDir() read them while they are hidden.
    const bool on = ShowCommand->isChecked();
    showDialogParts(this, {LblCommand, Command, LblWorkDir, WorkDir}, on);
    setShowProperty(instruments, "ShowCommand", on);
}

void AppFlashPlayerExecDlg::OnShowOutput()
{
    setShowProperty(instruments, "ShowOutput", ShowOutput->isChecked());
}

void AppFlashPlayerExecDlg::OnFreqCombo()
{
    if (!ready || m_clockFollowing)
        return;
    // Setting the slider can call OnFreqSlider(), which returns at once while the flag is set;
    // otherwise combo and slider would keep setting each other.
    m_clockFollowing = true;
    TCKSlider->setValue(TCKCombo->currentIndex());
    m_clockFollowing = false;
    updateCommandLine();
}

void AppFlashPlayerExecDlg::OnFreqSlider(int value)
{
    if (!ready || m_clockFollowing)
        return;
    m_clockFollowing = true;
    TCKCombo->setCurrentIndex(value);
    m_clockFollowing = false;
}

void AppFlashPlayerExecDlg::OnOK()
{
    // save() reads the widgets, so it has to run while the dialog is still open.
    save();
    applyPages();
    // The value 1 is QDialog::Accepted, which exec() hands to the caller.
    done(1);
}

// ---- enabling and visibility -----------------------------------------------------------------

void AppFlashPlayerExecDlg::updateOperationDescription()
{
    OperationDescription->clear();
    const QVApplicationFile* file = operationFile();
    if (!file)
        return;
    // The description lines as the file gives them, without the line end of the last one.
    QStringList lines;
    for (const QString& text : file->getDescription())
        for (QString line : text.split(QLatin1Char('\n'))) {
            // A text with "\r\n" line ends is split at "\n", which leaves the "\r" on the line; it
            // is dropped here.
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            lines.append(line);
        }
    // Empty lines at the end are removed and then exactly one is added, so the range and file
    // lines stand one blank line below the description however it ended. Without a description
    // there is no blank line.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (!lines.isEmpty())
        lines.append(QString());
    if (!file->getRange().isEmpty())
        lines.append(QStringLiteral("Range = ") + file->getRange());
    lines.append(QStringLiteral("Application File = ") + file->getFileName(false));
    if (isImageVariant()) {
        // These texts are looked up in the translation context of the form class, where tr() of
        // this class would not search.
        const auto form = [](const char* text) { return QCoreApplication::translate("appFlashPlayerexecform", text); };
        const QString size = form("The Image File size may exceed the image memory size of the controller.");
        if (file->getType() == 2 || file->getType() == 5)
            lines << QString() << form("Load Image File and execute Flash Operation.") << size;
        else if (file->getType() == 7)
            lines << QString() << form("Execute Flash Operation and Save Image File.") << size;
    }
    OperationDescription->setPlainText(lines.join(QLatin1Char('\n')));
}

void AppFlashPlayerExecDlg::updateIOPinsPage()
{
    const bool forceAce = ForceACE->isEnabled() && ForceACE->isChecked();
    // The same choice of mode decides most of what follows: the option pages, the units, the file
    // offset and the associated application.
    const bool ace = !feature(0x80000) || forceAce;
    VerboseLevel->setEnabled(OverrideVerboseLevel->isChecked());

    // The flags are set before updatePages(), which is called to bring the option pages into line
    // with them.
    pageFlags.insert(1, ace);
    pageFlags.insert(2, ace);
    pageFlags.insert(3, !m_notImageOperation);
    pageFlags.insert(5, AWPod->isChecked());
    pageFlags.insert(6, infraMode);
    pageFlags.insert(7, infraMode);
    updatePages();

    if (ace) {
        // In ACE mode the unit is forced to byte, and the buttons are locked so that the shown
        // choice agrees with the command.
        UnitByte->setChecked(true);
        UnitByte->setEnabled(false);
        UnitWord->setEnabled(false);
    } else {
        const bool word = feature(0x80000) && feature(0x40000);
        UnitByte->setEnabled(word);
        UnitWord->setEnabled(word);
    }

    // Starting point for an operation without special needs: an address range, but no image file,
    // file offset or separate target address. The branches below change this by operation code
    // first, then by file type.
    bool showFile = false, showRange = true, offsetAllowed = false, targetAllowed = false;
    const int code = imageOperationCode();
    const QVApplicationFile* file = operationFile();
    const bool variant = isImageVariant();
    if (code == FlashLoadImage || code == FlashCompareImage) {
        showFile = offsetAllowed = true;
    } else if (code == FlashSaveImage || code == FlashCheckCrc) {
        showFile = true;
    } else if (code == FlashPreloadZeros || code == FlashPreloadOnes) {
        // Preloading fills memory with a constant, so no image file is shown, and the unit is
        // fixed to byte.
        UnitByte->setChecked(true);
        UnitByte->setEnabled(false);
        UnitWord->setEnabled(false);
    } else if (file) {
        ImageFormat->show();
        textLabel5_2->show();
        // Example for type 2 with feature 0x40000 and no ACE: the plain entry shows no image file
        // but allows a target address; its "+ Load Image File" variant shows the file, allows a
        // file offset and takes no target address.
        const int type = file->getType();
        // For these types the address range is hidden.
        if (type == 1 || type == 3 || type == 10 || type == 11)
            showRange = false;
        if (type == 2 || type == 5) {
            showFile = ace || variant;
            offsetAllowed = variant;
        }
        if (type == 7)
            showFile = ace || variant;
        targetAllowed = feature(0x40000) && !ace && !variant;
    }
    updateOperationDescription();

    // The copy is made even when the target field is about to be disabled, so the shown address
    // keeps following the start address.
    if (TargetEqualsStart->isChecked())
        TargetAddress->setText(StartAddress->text());
    TargetEqualsStart->setEnabled(targetAllowed);
    // The field is open for typing when the operation takes a target address and the box that ties
    // it to the start address is off.
    TargetAddress->setEnabled(targetAllowed && !TargetEqualsStart->isChecked());
    textLabel7_2->setEnabled(TargetAddress->isEnabled());

    const bool offset = offsetAllowed && feature(0x80000) && !ace;
    FileOffset->setEnabled(offset);
    textLabel9->setEnabled(offset);

    AWPod->setEnabled(!feature(0x80000));
    // The precompiled option has no part in ACE mode; updateCommandLine() ignores the box while it
    // is disabled, so its check mark can stay.
    UsePrecompiled->setEnabled(!ace);

    TitleFlashOperation->setVisible(!infraMode);
    FlashOperation->setVisible(!infraMode);
    OperDescription->setVisible(!infraMode);

    InstrumentOptions->setTabEnabled(InstrumentOptions->indexOf(TabPage_4),
                                     ioPinsTabEnabled(testerMode(), headerFlag28(), feature(8), feature(0x800)));

    ForceACE->setEnabled(feature(0x80000));
    const bool afa = !ace && !variant;
    ImageAFA->setEnabled(afa);
    BrowseAFA->setEnabled(afa);
    LblAFA->setEnabled(afa);

    QVAppIOPinsDialog* io = m_pIOPinsPage;
    io->setWorkingDir(WorkDir->text());
    io->setInstrumentName(Instrument->currentText());
    // The I/O page is given the options of the pages as they stand now, after updatePages() above,
    // and is refreshed once it has the folder, instrument and options.
    QString pageOptions;
    appendPageOptions(pageOptions);
    io->setOtherParams(pageOptions);
    io->updateControls();

    buttonGroup10->setVisible(showFile);
    CalcSize->setVisible(showFile);
    buttonGroup11->setVisible(showRange);
    // With neither a file nor a range the tab would be empty. That is the case, for example, for a
    // type 1 entry.
    InstrumentOptions->setTabEnabled(InstrumentOptions->indexOf(TabPage_2), showFile || showRange);
}

// ---- settings --------------------------------------------------------------------------------

void AppFlashPlayerExecDlg::widgetsToSettings()
{
    // Changes the bits of the mask and leaves the rest of the flag word alone, so bits this dialog
    // does not know survive a load and save. With 0x40001 and NoLogo off, the word becomes 0x1.
    // The work is done unsigned because header[0] is a signed number.
    auto bit = [this](std::uint32_t mask, bool on) {
        std::uint32_t word = static_cast<std::uint32_t>(settings.header[0]);
        word = on ? (word | mask) : (word & ~mask);
        settings.header[0] = static_cast<std::int32_t>(word);
    };
    bit(0x20000u, UsePrecompiled->isChecked());
    bit(0x40000u, NoLogo->isChecked());
    bit(0x80000u, OverrideVerboseLevel->isChecked());
    bit(0x100000u, ForceACE->isChecked());
    bit(0x200000u, AWPod->isChecked());
    // A text that is not a number gives level 0.
    settings.header[10] = VerboseLevel->text().toInt();
    collectPages();
    m_flashOperation = FlashOperation->currentText();
    // The result choice is hidden outside infrastructure mode, so its selection must not count
    // there.
    m_show = infraMode ? Results->currentText() : QStringLiteral("Status");
    m_infraOperation = InfraOperation->currentText();
    m_pIOPinsPage->storeAllTapsState();
}

void AppFlashPlayerExecDlg::settingsToWidgets()
{
    // The earlier state is restored at the end, not simply cleared, because a caller may already
    // have set the flag. The masks below must match those in widgetsToSettings().
    const bool showing = m_showing;
    m_showing = true;
    const std::uint32_t word = static_cast<std::uint32_t>(settings.header[0]);
    UsePrecompiled->setChecked(word & 0x20000u);
    NoLogo->setChecked(word & 0x40000u);
    OverrideVerboseLevel->setChecked(word & 0x80000u);
    ForceACE->setChecked(word & 0x100000u);
    AWPod->setChecked(word & 0x200000u);
    VerboseLevel->setText(QString::number(settings.header[10]));
    selectText(Results, m_show);
    selectText(InfraOperation, m_infraOperation);
    m_pIOPinsPage->showAllTapsState();
    m_showing = showing;
}

void AppFlashPlayerExecDlg::load()
{
    if (!application)
        return;
    const QString name = execParam(QStringLiteral("InstrumentName"));
    // An application without a known flash instrument keeps the dialog's defaults. indexOf() must
    // give more than 0 to count as found, so handle 0 is treated as no match.
    if (name.isEmpty() || !instruments ||
        instruments->indexOf(name, QString::fromLatin1(kInstrumentKindFlashProgrammer)) <= 0)
        return;
    const bool showing = m_showing;
    m_showing = true;
    for (int i = 0; i < Instrument->count(); ++i)
        if (Instrument->itemText(i).compare(name, Qt::CaseInsensitive) == 0) {
            Instrument->setCurrentIndex(i);
            break;
        }
    auto value = [this](const char* key) { return execParam(QString::fromLatin1(key)); };
    // Infrastructure runs keep their other parameters under a key of their own; save() makes the
    // same distinction.
    OtherParams->setText(value(infraMode ? "InfraOtherParams" : "OtherParams"));
    settings.header[10] = static_cast<std::int32_t>(cNumber(value("VerboseLevel")));
    const QString flags = value("Flags");
    // save() writes the flags as an unsigned decimal, so a word with the top bit set is stored as
    // 2147483648 and not as a negative number. Going through the unsigned type gives the same bits
    // back.
    if (!flags.isEmpty())
        settings.header[0] = static_cast<std::int32_t>(static_cast<std::uint32_t>(cNumber(flags)));
    m_mode = value("Mode");
    m_show = value("Show");
    m_infraOperation = value("InfraOperation");
    m_showing = showing;
    settingsToWidgetsGuarded();
    m_showing = true;
    m_flashOperation = value("FlashOperation");
    m_flashOperation = value("SeqOperation");
    const int code = static_cast<int>(cNumber(value("ImageFormat")));
    // An unknown or missing format number selects nothing, and the format already shown stays.
    for (auto it = m_imageFormats.cbegin(); it != m_imageFormats.cend(); ++it)
        if (it.value() == code) {
            selectText(ImageFormat, it.key());
            break;
        }
    // The flag keeps OnImageFileName() from computing a checksum and from filing the name under
    // the format shown. The name is filed by hand with the stored format code.
    m_loadingImageName = true;
    const QString image = value("ImageFileName");
    setImageName(image);
    rememberImage(code, image);
    m_loadingImageName = false;
    // Read after setImageName(), because the text change can pass through OnImageFileName() and
    // write the shown name into one of these two members.
    m_imageLoadFileName = value("ImageLoadFileName");
    m_imageSaveFileName = value("ImageSaveFileName");
    ImageAFA->setText(value("ImageAFA"));
    ImageCRC->setText(value("ImageCRC"));
    // Just the text "yes" counts as on, here and for the boxes below, so a missing value means
    // off.
    m_crcTyped = value("ImageCRCTyped") == QLatin1String("yes");
    StartAddress->setText(value("StartAddress"));
    Length->setText(value("Length"));
    TargetAddress->setText(value("TargetAddress"));
    FileOffset->setText(value("FileOffset"));
    (value("FlashUnit") == QLatin1String("word") ? UnitWord : UnitByte)->setChecked(true);
    TargetEqualsStart->setChecked(value("TargetEqStartAddress") == QLatin1String("yes"));
    AWPod->setChecked(value("UseAWPod") == QLatin1String("yes"));
    ForceACE->setChecked(value("ForceAce") == QLatin1String("yes"));
    m_showing = showing;
}

void AppFlashPlayerExecDlg::save()
{
    if (!application)
        return;
    auto set = [this](const char* key, const QString& text) { setExecParam(QString::fromLatin1(key), text); };
    set("InstrumentName", Instrument->currentText());
    // Must come before the lines below: it moves the state of the widgets into settings.header and
    // into the members for mode, operation and results that are then stored.
    widgetsToSettings();
    set(infraMode ? "InfraOtherParams" : "OtherParams", OtherParams->text());
    set("VerboseLevel", QString::number(settings.header[10]));
    set("Flags", QString::number(static_cast<std::uint32_t>(settings.header[0])));
    set("Mode", m_mode);
    // Outside infrastructure mode m_show is a fixed "Status"; storing it would overwrite the
    // choice made for infrastructure runs.
    if (infraMode)
        set("Show", m_show);
    set("InfraOperation", m_infraOperation);
    set("FlashOperation", m_flashOperation);
    set("SeqOperation", m_flashOperation);
    set("ImageFormat", QString::number(formatCode()));
    set("ImageFileName", ImageFileName->text());
    set("ImageLoadFileName", m_imageLoadFileName);
    set("ImageSaveFileName", m_imageSaveFileName);
    set("ImageAFA", ImageAFA->text());
    set("ImageCRC", ImageCRC->text());
    set("ImageCRCTyped", yesNo(m_crcTyped));
    set("StartAddress", StartAddress->text());
    set("Length", Length->text());
    set("TargetAddress", TargetAddress->text());
    set("FileOffset", FileOffset->text());
    set("FlashUnit", UnitWord->isChecked() ? QStringLiteral("word") : QStringLiteral("byte"));
    set("TargetEqStartAddress", yesNo(TargetEqualsStart->isChecked()));
    set("UseAWPod", yesNo(AWPod->isChecked()));
    set("UseAce", yesNo(aceMode()));
    set("ForceAce", yesNo(ForceACE->isChecked()));
    set("AWSignal", yesNo(Aw->isEnabled() && Aw->isChecked()));
    // With a built-in image operation there is no file, and the name, type 0 and file name are
    // written as empty values, so that those of an earlier choice do not remain in the record.
    const QVApplicationFile* file = operationFile();
    set("FlashSENTHIKBaseName", file ? file->getName() : QString());
    set("FlashSENTHIKType", QString::number(file ? file->getType() : 0));
    set("ExplicitSenthikFile", file ? file->getFileName(false) : QString());
}

// ---- command line ----------------------------------------------------------------------------

void AppFlashPlayerExecDlg::updateCommandLine()
{
    // The state is stored before the line is built. This is why rebuild() has to keep calls away
    // while widgets are being filled.
    storeWhenAutoStore();
    // The widgets are read into a plain record, and buildFlashCommandLine() works from that, so a
    // new option needs a field here as well as its use there.
    FlashCommandInputs in;
    in.feature40000 = feature(0x40000);
    in.feature80000 = feature(0x80000);
    in.feature100000 = feature(0x100000);
    in.aceMode = aceMode();
    in.infrastructure = infraMode;
    if (instruments) {
        // The key names the kind of executable: ExecAce or ExecBec by mode, with ExecIce in front
        // for infrastructure runs, which also pass on the chosen infrastructure operation.
        const QString key = infraMode ? (in.aceMode ? QStringLiteral("ExecIce,ExecAce") : QStringLiteral("ExecIce,ExecBec"))
                                      : (in.aceMode ? QStringLiteral("ExecAce") : QStringLiteral("ExecBec"));
        const QString entry = instruments->executable(instrumentHandle, key, infraMode ? m_infraOperation : QString());
        in.executable = instruments->command(instrumentHandle, entry);
    }
    in.genFile = m_genFile;
    in.senthikFile = m_senthikFile;
    in.conFile = m_conFile;
    in.infraOperation = m_infraOperation;
    // A checked button counts only while it is enabled, so a word unit left over from another
    // instrument or mode does not get into the command.
    in.wordUnit = feature(0x80000) && feature(0x40000) && UnitWord->isEnabled() && UnitWord->isChecked();
    in.start = StartAddress->text();
    in.length = Length->text();
    in.target = TargetAddress->text();
    in.offset = FileOffset->text();
    in.targetEnabled = TargetAddress->isEnabled();
    in.format = formatCode();
    in.formatLetter = m_formatLetters.value(ImageFormat->currentText());
    in.imageFileName = ImageFileName->text();
    // The command names the converted files by the same members from which convertImageFile()
    // makes its output name, so the two cannot drift apart.
    in.srecordBinFile = m_srecordBinFile;
    in.intelHexBinFile = m_intelHexBinFile;
    in.imageOperation = imageOperationCode();
    // For a built-in image operation the entry fields keep the defaults of the record.
    if (const QVApplicationFile* file = operationFile()) {
        in.applicationEntry = true;
        in.entryHasFile = !file->getFileName(false).isEmpty();
        in.entryType = file->getType();
        in.entryFileName = file->getFileName(false);
        in.imageVariant = isImageVariant();
    }
    in.associatedApplication = ImageAFA->text();
    in.usePrecompiled = UsePrecompiled->isEnabled() && UsePrecompiled->isChecked();
    in.autoWritePod = AWPod->isEnabled() && AWPod->isChecked();
    in.verbose = OverrideVerboseLevel->isChecked();
    in.verboseLevel = VerboseLevel->text();
    in.noLogo = NoLogo->isChecked();
    in.otherParams = OtherParams->text();
    appendPageOptions(in.pageOptions);
    in.show = Results->currentText();

    QString refused;
    QString command = buildFlashCommandLine(in, &refused);
    // One warning per refused name: the line is rebuilt on every change of the dialog.
    if (!refused.isEmpty() && refused != m_warnedRefused)
        QVPrompter::warning(this, QStringLiteral("Flash Runner"), commandWordRefusedText(refused));
    // Also set when nothing was refused. The same name is therefore warned about again if it comes
    // back after a good command line.
    m_warnedRefused = refused;
    m_lastCommandLine = command;
    Command->setPlainText(command);
    // This is where a folder given to setWorkingDir() reaches the dialog.
    WorkDir->setText(m_workingDir);
}

// ---- image conversion ------------------------------------------------------------------------

void AppFlashPlayerExecDlg::reportToOutput(const QString& text)
{
    logToHost(QStringLiteral("Output"), outputLine(QStringLiteral("#EF0000"), text, true));
}

int AppFlashPlayerExecDlg::onToBinMessage(void*, const EngineMessage* message)
{
    if (!message || !message->text)
        return 0;
    // The converter hands over its text in the local 8-bit encoding, not in UTF-8.
    const QString text = QString::fromLocal8Bit(message->text);
    QString line;
    if (message->kind == EngineMessage_Error)
        line = outputLine(QStringLiteral("#EF0000"), text, true);
    else if (message->kind == EngineMessage_Warning)
        line = outputLine(QStringLiteral("#AFAF00"), text, true);
    else
        line = outputLine(QStringLiteral("#000000"), text, false);
    logToHost(QStringLiteral("Output"), line);
    return 0;
}

// Returns 0 when no conversion is needed, -1 when it cannot be done, and otherwise the result the
// converter left in its context.
int AppFlashPlayerExecDlg::convertImageFile()
{
    const int code = imageOperationCode();
    const QVApplicationFile* file = operationFile();
    const bool ace = aceMode();
    bool needed = code == FlashLoadImage || code == FlashCompareImage;
    if (file && !file->getFileName(false).isEmpty()) {
        const int type = file->getType();
        // An application file replaces the decision made from the operation code. Type 2 or 5
        // needs the image in ACE mode or as a variant, and type 4 in ACE mode. A plain type 2
        // entry without ACE gives false, so a hex image is left alone.
        needed = ((type == 2 || type == 5) && (ace || isImageVariant())) || (type == 4 && ace);
    }
    const int format = formatCode();
    // A binary image needs no conversion, whatever the operation.
    if (!needed || (format != FlashFormatIntelHex && format != FlashFormatSRecord))
        return 0;

    const QString name = format == FlashFormatSRecord ? m_srecordBinFile : m_intelHexBinFile;
    // The output lies in the working folder, not beside the image: "boot.hex" with the working
    // folder "D:\out" is written to "D:\out\boot.bin".
    const QString output = cleanNative(WorkDir->text() + QLatin1Char('/') + name);
    // A folder or an empty name gives no path; the text as entered is then used, so that a message
    // can show it.
    QString input = resolveImagePath(application, ImageFileName->text());
    if (input.isNull())
        input = ImageFileName->text();
    // This name serves the messages; the library itself is loaded by its base name below.
    const QString library = QString::fromStdString(qvp::libraryFileName("yandric.dll"));

#ifndef QT_NO_CURSOR
    QApplication::setOverrideCursor(Qt::WaitCursor);
#endif
    // Qt stacks override cursors, so each one set has to be restored once. Every return from here
    // on must go through finish(), or the wait cursor stays.
    auto finish = [](int result) {
#ifndef QT_NO_CURSOR
        QApplication::restoreOverrideCursor();
#endif
        return result;
    };

    // The converter reads the image whole: a FIFO or a device under its name would hold the run.
    if (QFileInfo::exists(input) && !qvp::inputRefusal(QFile::encodeName(input).toStdString()).empty()) {
        reportToOutput(tr("Unable to execute, image file is not a regular file: %1", "%1 = file").arg(input));
        return finish(-1);
    }

    // The converter writes its output over an existing file; the user's own image is never that file.
    const QString unable = tr("Unable to overwite existing file: %1", "%1 = File").arg(output);
    const QFileInfo outInfo(output), inInfo(input);
    // canonicalFilePath() follows links but is empty for a missing file, so it is compared when
    // both files exist; two empty results would count as equal. The cleaned absolute paths cover
    // the case where a file is missing.
    if (name.isEmpty() || (inInfo.exists() && outInfo.exists() && outInfo.canonicalFilePath() == inInfo.canonicalFilePath()) ||
        QDir::cleanPath(outInfo.absoluteFilePath()) == QDir::cleanPath(inInfo.absoluteFilePath())) {
        logToHost(QStringLiteral("Output"), unable);
        return finish(-1);
    }
    // exists() follows a link and is false when its target is gone, hence the second test;
    // remove() deletes the link itself. An old output has to go, because the check after the
    // conversion takes an existing file as proof that one was written.
    if (outInfo.exists() || outInfo.isSymLink()) {
        if (!QFile::remove(output)) {
            logToHost(QStringLiteral("Output"), unable);
            return finish(-1);
        }
    }

    // The parameters hold bare pointers into these two arrays, so the arrays must live until the
    // converter has returned.
    const QByteArray inputBytes = QFile::encodeName(input);
    const QByteArray outputBytes = QFile::encodeName(output);
    ToBinParameters parameters{};
    parameters.options = 0xBD;
    parameters.inputFile = inputBytes.constData();
    parameters.format = format;
    parameters.fillByte = 255;
    parameters.outputFile = outputBytes.constData();
    parameters.outputKind = 1;
    parameters.maxSize = 0x40000000;
    EngineContext context{};
    context.messageCallback = &AppFlashPlayerExecDlg::onToBinMessage;
    context.messageUserData = this;
    context.verbosity = 2;

    // Stays -1 when the library or its function cannot be loaded, so that these cases end as
    // failures.
    int interim = -1;
    qvp::Library converter;
    ToBin_ExecuteFunction entry = nullptr;
    if (converter.load("yandric"))
        entry = converter.resolveFunction<ToBin_ExecuteFunction>("ToBin_Execute");
    if (entry) {
        // An exception must not leave this function, as the library would stay loaded and the wait
        // cursor would stay set.
        try {
            interim = entry(&context, &parameters);
        } catch (...) {
            reportToOutput(tr("Failure occurred in function ToBin_Execute() from library %1", "%1 = Library file")
                               .arg(library));
            interim = -1;
        }
    } else {
        reportToOutput(
            tr("Could not load function ToBin_Execute() from library %1", "%1 = Library file").arg(library));
    }
    // entry points into the library and must not be called after this. The result read below lies
    // in the context of this function, so it remains valid.
    converter.unload();

    int result;
    // A missing output is a failure even if the converter reported success. As the old output was
    // removed above, this message also follows the one about a library that could not be loaded.
    if (!QFileInfo::exists(output)) {
        reportToOutput(tr("Unable to execute, missing image file: %1", "%1 = file").arg(output));
        result = -1;
    } else {
        // A return value other than -1 just means that the converter ran; the verdict is in the
        // context. A return of 0 with context.result 3 gives 3.
        result = interim != -1 ? context.result : -1;
    }
    return finish(result);
}
