/*
 * Turns the choices on the NAND form into a programmer command line and carries them to and from
 * the execution parameters. programInit fills the operation table and the handler list, which
 * loading, saving and building then look things up in. A change of instrument refills the
 * operation combo and goes on to programFlashOperationChosen, which swaps the image name,
 * refreshes the pages and then builds the command. The m_showing flag is raised around field
 * changes made by code, so that the image and operation handlers do not take them for user input.
 */
#include "appnandflashprogramexecdlg.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kTitle = QStringLiteral("NAND Flash Program");
const QString kKind = QStringLiteral("FlashProgrammer");
// The operation code whose image file is written, not read. With it the image field stands for
// imageSaveFileName; with other codes, including the 0 that a lookup gives for an unknown text, it
// stands for imageLoadFileName.
const int kReadBack = 9;


// The askarn handlers into the dialog's list and combo.
void fillHandlers(QVNandExecDlgBase& dialog)
{
    // Only the list is emptied here, while the combo is appended to. A caller that fills a second
    // time must clear the combo first, as fillBadBlockHandlers does, or the entries appear twice.
    dialog.badBlockHandlers.clear();
    QString problem;
    dialog.badBlockHandlers = readBadBlockHandlers("askarn", &problem);
    // A problem does not end the fill: whatever handlers came back with it are still offered.
    if (!problem.isEmpty())
        QVPrompter::warning(&dialog, kTitle, problem);
    for (const BadBlockHandlerInfoClass& handler : std::as_const(dialog.badBlockHandlers))
        dialog.BadBlockHandler->addItem(handler.displayText());
}

// The first entry of the combo that begins with text (case ignored); false when none does.
bool selectStartingWith(QComboBox* combo, const QString& text)
{
    // The order of the entries matters when one text is the beginning of another, because the
    // first match wins. An empty text matches the first entry, so callers that may hold one have
    // to test for it.
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).startsWith(text, Qt::CaseInsensitive)) {
            combo->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

} // namespace

BadBlockHandlerInfoClass QVNandExecState::badBlockHandler(const QString& text, bool byName) const
{
    // The comparison is exact and minds case, unlike selectStartingWith. With duplicate texts the
    // earlier handler is returned.
    for (const BadBlockHandlerInfoClass& handler : badBlockHandlers)
        if ((byName ? handler.name : handler.displayText()) == text)
            return handler;
    return BadBlockHandlerInfoClass();
}

// ---- the template's program hooks ----------------------------------------------------------------

template <>
void QVNandExecDlgBase::programInit()
{
    // Later code gets its operation code from this table by text, and a text that is not in it
    // yields 0.
    flashOperations = nandFlashOperations();
    for (QLineEdit* field : {StartBlock, LengthBlocks, FileOffset})
        field->setText(QStringLiteral("0"));
    fillHandlers(*this);
}

template <>
void QVNandExecDlgBase::programLoad()
{
    // The old value is kept and put back at the end, not simply set to false, so a load that runs
    // inside another guarded section does not lift that section's guard. Without the guard,
    // setting the image field could make OnImageFileName copy its text over one of the two stored
    // names.
    const bool showing = m_showing;
    m_showing = true;
    flashOperationText = execParam(QStringLiteral("FlashOperation"));
    flashOperationText = execParam(QStringLiteral("SeqOperation"));
    ImageFileName->setText(execParam(QStringLiteral("ImageFileName")));
    imageLoadFileName = execParam(QStringLiteral("ImageLoadFileName"));
    imageSaveFileName = execParam(QStringLiteral("ImageSaveFileName"));
    const QString handlerName = execParam(QStringLiteral("BadBlockHandler"));
    // The parameter holds the handler's name but the combo shows display texts, so the name is
    // translated through the list, which must be filled by then. A name that is not in the list
    // leaves the combo's selection as it was.
    for (const BadBlockHandlerInfoClass& handler : std::as_const(badBlockHandlers)) {
        if (handler.name == handlerName) {
            selectStartingWith(BadBlockHandler, handler.displayText());
            break;
        }
    }
    BadBlockHandlerSettingsFile->setText(execParam(QStringLiteral("BadBlockHandlerSettingsFile")));
    // Only the exact text "yes" ticks the box; "Yes", "1" or an empty value leaves it unticked.
    NandFlashInitialized->setChecked(execParam(QStringLiteral("NandFlashInitialized")) == QLatin1String("yes"));
    StartBlock->setText(execParam(QStringLiteral("StartBlock")));
    LengthBlocks->setText(execParam(QStringLiteral("LengthBlocks")));
    FileOffset->setText(execParam(QStringLiteral("FileOffset")));
    m_showing = showing;
}

template <>
void QVNandExecDlgBase::programSave()
{
    const auto yesNo = [](bool on) { return on ? QStringLiteral("yes") : QStringLiteral("no"); };
    setExecParam(QStringLiteral("FlashOperation"), flashOperationText);
    setExecParam(QStringLiteral("SeqOperation"), flashOperationText);
    // Saves the name, not the display text, to match what programLoad looks up. If the combo's
    // text fits no handler, the name of a default entry is stored.
    setExecParam(QStringLiteral("BadBlockHandler"), badBlockHandler(BadBlockHandler->currentText()).name);
    setExecParam(QStringLiteral("BadBlockHandlerSettingsFile"), BadBlockHandlerSettingsFile->text());
    setExecParam(QStringLiteral("NandFlashInitialized"), yesNo(NandFlashInitialized->isChecked()));
    setExecParam(QStringLiteral("ImageFileName"), ImageFileName->text());
    setExecParam(QStringLiteral("ImageLoadFileName"), imageLoadFileName);
    setExecParam(QStringLiteral("ImageSaveFileName"), imageSaveFileName);
    setExecParam(QStringLiteral("StartBlock"), StartBlock->text());
    setExecParam(QStringLiteral("LengthBlocks"), LengthBlocks->text());
    setExecParam(QStringLiteral("FileOffset"), FileOffset->text());
    setExecParam(QStringLiteral("UseAce"), QStringLiteral("no"));
    // A tick on a disabled box counts as "no".
    setExecParam(QStringLiteral("AWSignal"), yesNo(Aw->isChecked() && Aw->isEnabled()));
    // Stores the line as it stands in the Command field, so the last build must be up to date;
    // after a refused build this is empty.
    setExecParam(QStringLiteral("CmdLine"), Command->toPlainText());
    setExecParam(QStringLiteral("WorkDir"), WorkDir->text());
}

namespace {

// The Flash Operation combo: the nine operations when the instrument's capability text reads as a
// number above 0, with the stored operation selected.
void fillOperations(QVNandExecDlgBase& dialog)
{
    const int index = dialog.instruments ? dialog.instruments->indexOf(dialog.Instrument->currentText(), kKind) : 0;
    QComboBox* combo = dialog.FlashOperation;
    combo->clear();
    bool ok = false;
    // Base 0 lets the prefix decide how the text is read: "0x1F" gives 31, "010" is octal and
    // gives 8, "12" gives 12. Text that is no number, or a null instruments pointer, leaves ok
    // false and the combo empty.
    const qlonglong capability =
        dialog.instruments ? dialog.instruments->capabilityText(index).trimmed().toLongLong(&ok, 0) : 0;
    // The keys of a QMap come sorted by text, so the combo's order is not that of the operation
    // codes. Always go from text to code through the table, never from the combo index.
    if (ok && capability > 0)
        combo->addItems(dialog.flashOperations.keys());
    // An empty stored text would match the first entry, hence the test.
    if (!dialog.flashOperationText.isEmpty())
        selectStartingWith(combo, dialog.flashOperationText);
}

} // namespace

template <>
void QVNandExecDlgBase::programUpdateInstrument()
{
    fillOperations(*this);
    QStringList texts;
    for (int i = 0; i < FlashOperation->count(); ++i)
        texts.append(FlashOperation->itemText(i));
    // The plug-in's list has one entry more than the combo: with nine operations it holds ten
    // texts, this one last. With an empty combo it is the only one.
    texts.append(QStringLiteral("Test Infrastructure"));
    if (plugin)
        plugin->setProperty("operTexts", QVariant(texts));
    fillOperations(*this);
    programFlashOperationChosen();
}

template <>
void QVNandExecDlgBase::programFlashOperationChosen()
{
    const QString text = FlashOperation->currentText();
    // Must be set before updateIOPinsPage below, since the page flags are derived from it.
    operationKnown = flashOperations.contains(text);
    const bool showing = m_showing;
    m_showing = true;
    // One field serves two names, so a change of operation shows the name that belongs to the new
    // one. For example, going from code 5 to code 9 replaces the load name with the save name, and
    // going back restores the load name.
    ImageFileName->setText(flashOperations.value(text) == kReadBack ? imageSaveFileName : imageLoadFileName);
    m_showing = showing;
    // The page update comes before the build because it enables or disables widgets whose state
    // the build reads, such as UsePrecompiled.
    updateIOPinsPage();
    buildCommandLine();
}

template <>
void QVNandExecDlgBase::programUpdateIOPinsPage()
{
    const int index = instruments ? instruments->indexOf(Instrument->currentText(), kKind) : 0;
    const bool offsetSupported = instruments && instruments->hasFeature(index, 0x80000);
    const bool pio = instruments && instruments->hasFeature(index, 8);
    const bool noPio = instruments && instruments->hasFeature(index, 0x800);

    // Flag 3 is set while the chosen text is not in the operation table, for example with an empty
    // combo. The flags have to be in place before updatePages is called.
    pageFlags.insert(3, !operationKnown);
    pageFlags.insert(7, true);
    pageFlags.insert(6, infrastructure);
    updatePages();

    // These defaults hold when senthikFile() is not empty: the block range is shown, the image
    // group is hidden and the file offset is disabled.
    bool range = true;
    bool image = false;
    bool offset = false;
    if (!senthikFile().isEmpty()) {
        FileOffset->setEnabled(false);
        textLabel9->setEnabled(false);
    } else {
        const int code = flashOperations.value(FlashOperation->currentText());
        // Codes 1 to 4 hide the block range. Code 0, an unknown operation, and codes 5 to 9 keep
        // it, so with code 0 the range group is still visible.
        if (code >= 1 && code <= 4)
            range = false;
        offset = nandOperationHasFileOffset(code);
        image = nandOperationHasImage(code);
        // The field needs both an operation that uses an offset and an instrument that supports
        // it.
        FileOffset->setEnabled(offset && offsetSupported);
        textLabel9->setEnabled(offset && offsetSupported);
    }
    UsePrecompiled->setEnabled(true);

    // With no matching handler, the default entry decides whether the settings file can be edited.
    const bool takesFile = badBlockHandler(BadBlockHandler->currentText()).takesSettingsFile();
    BadBlockHandlerSettingsFile->setEnabled(takesFile);
    BrowseBadBlockHandlerSettingsFile->setEnabled(takesFile);

    for (QWidget* w : std::initializer_list<QWidget*>{FlashOperation, TitleFlashOperation, BadBlockHandler, textLabel1,
                                                     BadBlockHandlerSettingsFile, textLabel2,
                                                     BrowseBadBlockHandlerSettingsFile, NandFlashInitialized})
        w->setVisible(!infrastructure);

    QTabWidget* tabs = InstrumentOptions;
    tabs->setTabEnabled(tabs->indexOf(TabPage_4), ioPinsTabEnabled(testerMode(), headerFlag28(), pio, noPio));
    QVAppIOPinsDialog* io = m_pIOPinsPage;
    io->setWorkingDir(WorkDir->text());
    io->setInstrumentName(Instrument->currentText());
    QString pageOptions;
    appendPageOptions(pageOptions);
    io->setOtherParams(pageOptions);
    io->updateControls();

    buttonGroup10->setVisible(image);
    buttonGroup11->setVisible(range);
    // The tab stays reachable while at least one of its two groups is shown. For an operation with
    // code 2 that has no image, both are hidden and the tab is disabled.
    tabs->setTabEnabled(tabs->indexOf(TabPage_2), image || range);
}

template <>
void QVNandExecDlgBase::programBuildCommandLine()
{
    QVNandCommandInputs in;
    if (instruments) {
        // Infrastructure runs look up their executable under different keys, and by the
        // infrastructure operation as well; flash operations use "ExecBfm", the key by which the
        // form's init picks the instruments it lists.
        const int index = instruments->indexOf(Instrument->currentText(), kKind);
        const QString entry = infrastructure ? instruments->executable(index, QStringLiteral("ExecIce,ExecBec"), infraOperationText)
                                             : instruments->executable(index, QStringLiteral("ExecBfm"), QString());
        in.program = instruments->executablePath(index, entry);
    }
    // The build also writes a parameter here: application id "A5" and item number "3" give "A5-3".
    if (testerMode() && !infrastructure && application)
        setExecParam(QStringLiteral("NameG1"),
                     application->getApplicationId() + QLatin1Char('-') + execParam(QStringLiteral("ItemNumber")));
    in.infrastructure = infrastructure;
    in.infraMarker = m_senthikFile;
    in.genFile = m_genFile;
    in.xdlFile = xdlFileName;
    in.infraOperation = fileNameForKind(infraOperationText, 3);
    in.operationCode = flashOperations.value(FlashOperation->currentText());
    // A result text that is not in the table is passed on as -1, which keeps it apart from an
    // entry with index 0.
    in.resultIndex = resultViews.value(Results->currentText(), -1);
    in.noLogo = NoLogo->isChecked();
    in.usePrecompiled = UsePrecompiled->isEnabled() && UsePrecompiled->isChecked();
    in.otherParams = OtherParams->text();
    appendPageOptions(in.pageOptions);
    const BadBlockHandlerInfoClass handler = badBlockHandler(BadBlockHandler->currentText());
    in.handlerName = handler.name;
    in.handlerTakesFile = handler.takesSettingsFile();
    in.handlerSettingsFile = BadBlockHandlerSettingsFile->text();
    in.nandFlashInitialized = NandFlashInitialized->isChecked();
    in.startBlock = StartBlock->text();
    in.lengthBlocks = LengthBlocks->text();
    in.fileOffset = FileOffset->text();
    in.imageFile = ImageFileName->text();

    QString command;
    QString refusal;
    if (buildNandCommandLine(in, command, &refusal)) {
        // Forgetting the last refusal after a good build means that the same problem is reported
        // again if it comes back.
        refusedWarned.clear();
    } else {
        // Nothing can start from this line: the Command field stays empty. A range value that is
        // being typed into the dialog on screen is reported when OK is pressed, not at each key;
        // anything else is reported once, as soon as it is seen.
        const bool typing = isVisible() && !nandRangeRefusal(in).isEmpty();
        if (!typing && refusal != refusedWarned)
            QVPrompter::warning(this, kTitle, refusal);
        // While a range value is being typed, nothing is remembered, so the next refusal of
        // another kind is shown even if it was reported before.
        refusedWarned = typing ? QString() : refusal;
        command.clear();
    }
    lastCommand = command;
    Command->setPlainText(command);
}

// ---- the dialog ----------------------------------------------------------------------------------

AppNANDFlashProgramExecDlg::AppNANDFlashProgramExecDlg(QObject* plugin, QWidget* parent, const char* name, bool modal,
                                                       int flags, QViInstrument* instruments,
                                                       QViApplication* application, bool infrastructure,
                                                       QVSettingsMap* settings)
    : QVNandExecDlgBase({"AppNANDFlashProgramExecDlg", kTitle, QStringLiteral("Kestrevane Plugin"), true, false, kKind},
                        plugin, parent, name, modal, flags, instruments, application, infrastructure, settings)
{
}

// This is where the user learns of a bad range, since programBuildCommandLine stays silent about
// it while the dialog is visible. The base's OnOK is reached only when the range is accepted.
void AppNANDFlashProgramExecDlg::OnOK()
{
    // The block range is checked where it is typed: a value that is no number keeps the dialog
    // open with the field named.
    QVNandCommandInputs range;
    range.infraMarker = m_senthikFile;
    range.operationCode = flashOperations.value(FlashOperation->currentText());
    range.startBlock = StartBlock->text();
    range.lengthBlocks = LengthBlocks->text();
    range.fileOffset = FileOffset->text();
    if (const QString refusal = nandRangeRefusal(range); !refusal.isEmpty()) {
        QVPrompter::warning(this, kTitle, refusal);
        return;
    }
    QVNandExecDlgBase::OnOK();
}

void AppNANDFlashProgramExecDlg::fillBadBlockHandlers()
{
    // Emptying the combo also drops its selection; the first handler added becomes the current
    // one, and the earlier choice is not restored.
    BadBlockHandler->clear();
    fillHandlers(*this);
}

void AppNANDFlashProgramExecDlg::OnFlashOperation()
{
    if (!ready || inSettingsToWidgets || m_showing)
        return;
    programFlashOperationChosen();
}

void AppNANDFlashProgramExecDlg::OnImageFileName()
{
    if (!ready || inSettingsToWidgets || m_showing)
        return;
    // The typed text goes to the name that belongs to the current operation, so the other name
    // survives and returns when the operation is switched.
    if (flashOperations.value(FlashOperation->currentText()) == kReadBack)
        imageSaveFileName = ImageFileName->text();
    else
        imageLoadFileName = ImageFileName->text();
    updateIOPinsPage();
    buildCommandLine();
}

void AppNANDFlashProgramExecDlg::OnBrowseImageFile()
{
    const QString binary = tr("Binary Image File") + QStringLiteral(" (*.bin)");
    // Holds back OnImageFileName during setText, so that the page and the command line are
    // refreshed once, at the end. Cancelling leaves both names unchanged, though the refresh still
    // runs.
    const bool showing = m_showing;
    m_showing = true;
    if (flashOperations.value(FlashOperation->currentText()) == kReadBack) {
        const QString file = QVPrompter::getSaveFileName(this, tr("Choose a (new) File Name"), QString(), binary);
        if (!file.isEmpty()) {
            imageSaveFileName = QDir::toNativeSeparators(file);
            ImageFileName->setText(imageSaveFileName);
        }
    } else {
        const QString file = QVPrompter::getOpenFileName(
            this, tr("Select a Flash Data File"), QString(),
            binary + QStringLiteral(";;") + tr("All Files") + QStringLiteral(" (*.*)"));
        // A file to load has to exist, whereas the save branch accepts a new name.
        if (!file.isEmpty() && QFileInfo::exists(file)) {
            imageLoadFileName = QDir::toNativeSeparators(file);
            ImageFileName->setText(imageLoadFileName);
        }
    }
    m_showing = showing;
    updateIOPinsPage();
    buildCommandLine();
}

void AppNANDFlashProgramExecDlg::OnBrowseBadBlockHandlerSettingsFile()
{
    const QString file = QVPrompter::getOpenFileName(this, tr("Select a Bad Block Handler Settings File"), QString(),
                                                     tr("Bad Block Handler Settings") + QStringLiteral(" (*.xsl)"));
    // Unlike OnBrowseImageFile this neither raises m_showing nor builds; a rebuild has to come
    // from the field's own change, through OnBadBlockHandlerSettingsFile.
    if (!file.isEmpty())
        BadBlockHandlerSettingsFile->setText(QDir::toNativeSeparators(file));
}
