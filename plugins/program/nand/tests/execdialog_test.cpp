// The NAND execution dialog made by the plug-in and driven through its widgets: settings kept and
// restored, the flash operations, the bad-block handlers of askarn, the instrument and its pages,
// the manual-edit question and the form.
#include "nandexecsupport.h"

#include <qvnandexecrules.h>

#include <QGroupBox>
#include <QImage>
#include <QProcess>
#include <QTabWidget>

namespace nand {
namespace {

using cluster::ExecDialog;

// Works the real dialog through its widgets, found by object name. A test loads the host and names
// an instrument with loadNandExec, opens one or more dialogs and compares widgets, record and
// command. The dialogs of one test share the record, so what one saves the next one loads.
class ExecDialogTest : public NandExecFixture<cluster::ExecTest> {
protected:
    void loadNandExec(const char* instrumentName = "NP1 [usb:1]")
    {
        loadExec(kExecNand);
        // Null leaves the record without an instrument, like an application that was never run;
        // the dialog then takes the instrument's default options.
        if (instrumentName)
            nand()->setExecParamValue(QStringLiteral("InstrumentName"), QString::fromLatin1(instrumentName));
    }
    // Chooses a combo entry as the user does (the combo's activated signals).
    static void choose(QComboBox* combo, const QString& text)
    {
        const int index = combo->findText(text);
        // A failed ASSERT leaves just this helper; the calling test goes on with the old entry.
        ASSERT_GE(index, 0) << text.toStdString();
        // Qt sends activated and textActivated for user input but not for setCurrentIndex, so they
        // are emitted by hand. The index is set first, so that a slot which asks the combo sees
        // the new entry.
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        emit combo->textActivated(text);
    }
};

TEST_F(ExecDialogTest, SaveThenLoadRestoresEverySettingThroughTheRecordAndTheSettingsMap)
{
    loadNandExec();
    ExecDialog& d = open(kExecNand);
    // The operation is chosen before the image name is typed, because the field shows a different
    // name for read-back than for the operations that load an image.
    choose(d.child<QComboBox>("FlashOperation"), QStringLiteral("Verify blocks"));
    d.child<QLineEdit>("ImageFileName")->setText(QStringLiteral("/img/a.bin"));
    choose(d.child<QComboBox>("BadBlockHandler"), QStringLiteral("Minimal - Skip bad blocks"));
    d.child<QAbstractButton>("NandFlashInitialized")->setChecked(true);
    d.child<QAbstractButton>("NoLogo")->setChecked(true);
    d.child<QAbstractButton>("UsePrecompiled")->setChecked(true);
    d.child<QLineEdit>("OtherParams")->setText(QStringLiteral("-z"));
    d.child<QLineEdit>("StartBlock")->setText(QStringLiteral("4"));
    d.child<QLineEdit>("LengthBlocks")->setText(QStringLiteral("0x10"));
    d.child<QLineEdit>("FileOffset")->setText(QStringLiteral("512"));
    // This handler takes no settings file and its field is disabled, but setText still fills it,
    // and save() has to keep the name.
    d.child<QLineEdit>("BadBlockHandlerSettingsFile")->setText(QStringLiteral("/s/b.xsl"));
    d.dlg->save();

    // "Flags" joins two boxes: 0x40000 for NoLogo and 0x20000 for UsePrecompiled, stored as
    // decimal 393216. Verify blocks loads its image, so the name goes to "ImageLoadFileName" and
    // the save name stays empty.
    const QMap<QString, QString> expected{
        {"InstrumentName", "NP1 [usb:1]"}, {"OtherParams", "-z"}, {"VerboseLevel", "0"},
        {"Flags", QString::number(0x60000u | 0u)}, {"FlashOperation", "Verify blocks"}, {"SeqOperation", "Verify blocks"},
        {"BadBlockHandler", "BFM_minimal"}, {"BadBlockHandlerSettingsFile", "/s/b.xsl"}, {"NandFlashInitialized", "yes"},
        {"ImageFileName", "/img/a.bin"}, {"ImageLoadFileName", "/img/a.bin"}, {"ImageSaveFileName", ""},
        {"StartBlock", "4"}, {"LengthBlocks", "0x10"}, {"FileOffset", "512"}, {"UseAce", "no"}, {"AWSignal", "no"},
        {"CmdLine", d.command()}, {"WorkDir", QDir::cleanPath(projectPath + "/Nand1/Nand1")}};
    QVSettingsMap saved;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        EXPECT_EQ(nand()->execParamValue(it.key()), it.value()) << it.key().toStdString();
        saved.insert(it.key(), nand()->execParamValue(it.key()));
    }
    // The application dialog keeps "Status" as its result view and does not store "Show".
    EXPECT_TRUE(nand()->execParamValue(QStringLiteral("Show")).isEmpty());
    // " -i" follows the handler name directly: the stored settings file is left out of the line
    // because this handler takes none.
    EXPECT_TRUE(d.command().contains(QStringLiteral(" -xv -h -M2 -z -BBFM_minimal -i")));

    // A second dialog shows what was stored, and stores the same again, also into a settings map.
    auto shows = [&](ExecDialog& e) {
        // Compares the widgets rather than the record, so that loading is tested apart from
        // saving; the command they lead to must be the stored one.
        EXPECT_EQ(e.child<QComboBox>("FlashOperation")->currentText(), QStringLiteral("Verify blocks"));
        EXPECT_EQ(e.child<QLineEdit>("ImageFileName")->text(), QStringLiteral("/img/a.bin"));
        EXPECT_EQ(e.child<QComboBox>("BadBlockHandler")->currentText(), QStringLiteral("Minimal - Skip bad blocks"));
        EXPECT_TRUE(e.child<QAbstractButton>("NandFlashInitialized")->isChecked());
        EXPECT_TRUE(e.child<QAbstractButton>("NoLogo")->isChecked());
        EXPECT_TRUE(e.child<QAbstractButton>("UsePrecompiled")->isChecked());
        EXPECT_EQ(e.child<QLineEdit>("LengthBlocks")->text(), QStringLiteral("0x10"));
        EXPECT_EQ(e.child<QLineEdit>("BadBlockHandlerSettingsFile")->text(), QStringLiteral("/s/b.xsl"));
        EXPECT_EQ(e.command(), saved.value(QStringLiteral("CmdLine")));
    };
    ExecDialog& again = open(kExecNand);
    shows(again);
    QVSettingsMap map = saved;
    // This dialog gets a settings map. It starts as a copy of the saved values, so save() must
    // leave each of them as it is.
    ExecDialog& tester = open(kExecNand, false, &map);
    shows(tester);
    tester.dlg->save();
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        EXPECT_EQ(map.value(it.key()), it.value()) << it.key().toStdString();
}

TEST_F(ExecDialogTest, LoadRules)
{
    loadNandExec();
    struct Case {
        const char* name;
        QVSettingsMap params;
        const char* operation;
        bool noLogo;
        const char* otherParams;
    };
    // The spellings "0x40000", "262144" and "01000000" are one number in bases 16, 10 and 8 (8 to
    // the power 6 is 262144), and NoLogo is checked where they are loaded. "Blankcheck blocks" is
    // expected where no operation is loaded because it comes first in text order. "verify" picks
    // "Verify blocks", the earlier of the two texts that begin with that word.
    const Case cases[] = {
        {"SeqOperation wins", {{"FlashOperation", "Program blocks"}, {"SeqOperation", "Verify blocks"}, {"Flags", "0x40000"}},
         "Verify blocks", true, ""},
        {"an empty SeqOperation opens the first", {{"FlashOperation", "Program blocks"}, {"Flags", "262144"}},
         "Blankcheck blocks", true, ""},
        {"flags not a number read as 0", {{"SeqOperation", "verify"}, {"Flags", "abc"}}, "Verify blocks", false, ""},
        {"octal flags", {{"Flags", "01000000"}, {"OtherParams", "-k"}}, "Blankcheck blocks", true, "-k"},
        {"an instrument that is no flash programmer loads nothing",
         {{"InstrumentName", "QV1 [usb:5]"}, {"SeqOperation", "Verify blocks"}, {"Flags", "0x40000"}, {"OtherParams", "-k"}},
         "Blankcheck blocks", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record keeps values from case to case, so these keys are emptied and the instrument
        // is set back before the case writes its own.
        for (const char* key : {"FlashOperation", "SeqOperation", "Flags", "OtherParams"})
            nand()->setExecParamValue(QString::fromLatin1(key), QString());
        nand()->setExecParamValue(QStringLiteral("InstrumentName"), QStringLiteral("NP1 [usb:1]"));
        setParams(c.params);
        ExecDialog& d = open(kExecNand);
        EXPECT_EQ(d.child<QComboBox>("FlashOperation")->currentText(), QString::fromLatin1(c.operation));
        EXPECT_EQ(d.child<QAbstractButton>("NoLogo")->isChecked(), c.noLogo);
        EXPECT_EQ(d.child<QLineEdit>("OtherParams")->text(), QString::fromLatin1(c.otherParams));
    }
    // "VerboseLevel" with automatic base, and 0 when missing.
    setParams({{"InstrumentName", "NP1 [usb:1]"}, {"VerboseLevel", "010"}});
    // "010" is octal and is stored as 8. The instrument had to be named again above, since the
    // last case left one behind for which nothing is loaded.
    open(kExecNand).dlg->save();
    EXPECT_EQ(nand()->execParamValue(QStringLiteral("VerboseLevel")), QStringLiteral("8"));
    setParams({{"VerboseLevel", ""}});
    open(kExecNand).dlg->save();
    EXPECT_EQ(nand()->execParamValue(QStringLiteral("VerboseLevel")), QStringLiteral("0"));

    // The infrastructure dialog stores its result view.
    ExecDialog& infra = open(kExecNand, true);
    choose(infra.child<QComboBox>("Results"), QStringLiteral("Status and Save Results"));
    infra.dlg->save();
    EXPECT_EQ(nand()->execParamValue(QStringLiteral("Show")), QStringLiteral("Status and Save Results"));
}

TEST_F(ExecDialogTest, OperationsFollowTheInstrumentsCapabilityAndDecideImageRangeAndOffset)
{
    loadNandExec();
    ExecDialog& d = open(kExecNand);
    auto* operation = d.child<QComboBox>("FlashOperation");
    EXPECT_EQ(ExecDialog::items(operation), QStringList(nandFlashOperations().keys()));
    // The plug-in's "Oper" list: the operations and "Test Infrastructure"; "Show": "Status".
    QObject* object = pluginObject(kModule);
    EXPECT_EQ(object->property("operTexts").toStringList(),
              QStringList(nandFlashOperations().keys()) << QStringLiteral("Test Infrastructure"));
    EXPECT_EQ(object->property("showTexts").toStringList(), QStringList{"Status"});

    auto* file = d.child<QGroupBox>("buttonGroup10");
    auto* range = d.child<QGroupBox>("buttonGroup11");
    auto* offset = d.child<QLineEdit>("FileOffset");
    auto* tabs = d.child<QTabWidget>("InstrumentOptions");
    // Found by widget rather than by a fixed number, since the set of pages is put together at run
    // time.
    const int dataTab = tabs->indexOf(d.child<QWidget>("TabPage_2"));
    struct Case {
        const char* operation;
        bool file, range, offset;
    };
    // One operation for each pattern of the predicates in the rules header: code 2 has nothing, 5
    // a range, 7 image, range and offset, 9 image and range but no offset.
    for (const Case& c : {Case{"Initialize the Flash", false, false, false}, Case{"Erase the selected logical blocks", false, true, false},
                          Case{"Program blocks", true, true, true}, Case{"Read back the selected logical blocks from Flash", true, true, false}}) {
        SCOPED_TRACE(c.operation);
        choose(operation, QString::fromLatin1(c.operation));
        // isHidden reports the group's own state. isVisible would also be false while another tab
        // is in front.
        EXPECT_EQ(!file->isHidden(), c.file);
        EXPECT_EQ(!range->isHidden(), c.range);
        EXPECT_EQ(offset->isEnabled(), c.offset);
        EXPECT_EQ(tabs->isTabEnabled(dataTab), c.file || c.range);
    }

    // Read-back shows the save name and browses for a new file; the others for an existing file.
    QVScriptedPrompter prompter;
    auto* image = d.child<QLineEdit>("ImageFileName");
    // The loop ended on read-back, so this browse asks for a file to write, and a name that does
    // not exist yet is taken. The answer is set before the click because the box opens within it.
    prompter.answerFile(work.filePath(QStringLiteral("new.bin")));
    d.child<QPushButton>("BrowseImageFile")->click();
    EXPECT_EQ(image->text(), work.filePath(QStringLiteral("new.bin")));
    choose(operation, QStringLiteral("Program blocks"));
    // Names to load and to save are kept apart: the field now shows the load name, still empty,
    // and not new.bin.
    EXPECT_TRUE(image->text().isEmpty());
    prompter.answerFile(work.filePath(QStringLiteral("missing.bin")));
    d.child<QPushButton>("BrowseImageFile")->click();
    // A load name must belong to an existing file; this one does not, so the field stays empty.
    EXPECT_TRUE(image->text().isEmpty());
    const QString existing = work.filePath(QStringLiteral("flash.bin"));
    cluster::touchFile(existing);
    prompter.answerFile(existing);
    d.child<QPushButton>("BrowseImageFile")->click();
    EXPECT_EQ(image->text(), existing);
    choose(operation, QStringLiteral("Read back the selected logical blocks from Flash"));
    EXPECT_EQ(image->text(), work.filePath(QStringLiteral("new.bin")));
    // Three browses gave three prompts, so turning down missing.bin shows no message box.
    EXPECT_EQ(prompter.captions(),
              (QStringList{"Choose a (new) File Name", "Select a Flash Data File", "Select a Flash Data File"}));
    EXPECT_TRUE(d.command().contains(QStringLiteral(" -xr ")));

    // Instruments whose capability is "0" or not a number offer none: no operation option.
    for (const char* instrument : {"NP0 [usb:2]", "NPX [usb:3]"}) {
        SCOPED_TRACE(instrument);
        // Changing the instrument fills the operation list anew; with no entry there is no code,
        // so the builder writes no " -x" option.
        choose(d.child<QComboBox>("Instrument"), QString::fromLatin1(instrument));
        EXPECT_EQ(operation->count(), 0);
        EXPECT_FALSE(d.command().contains(QStringLiteral(" -x")));
        EXPECT_EQ(object->property("operTexts").toStringList(), QStringList{"Test Infrastructure"});
    }
}

TEST_F(ExecDialogTest, HandlersComeFromAskarnWhichIsReleasedOncePerDialog)
{
    loadNandExec();
    QVScriptedPrompter prompter;
    ExecDialog& d = open(kExecNand);
    auto* handlers = d.child<QComboBox>("BadBlockHandler");
    // The third handler has no first text, so its entry begins with the blank of " - ".
    EXPECT_EQ(ExecDialog::items(handlers),
              (QStringList{"Table - Remapping table with spare blocks", "Minimal - Skip bad blocks", " - No texts"}));
    auto* settingsFile = d.child<QLineEdit>("BadBlockHandlerSettingsFile");
    EXPECT_TRUE(settingsFile->isEnabled());
    choose(handlers, QStringLiteral("Minimal - Skip bad blocks"));
    EXPECT_FALSE(settingsFile->isEnabled());
    EXPECT_FALSE(d.child<QPushButton>("BrowseBadBlockHandlerSettingsFile")->isEnabled());
    // The log of the library: one list fetched and the same list of 3 released, with no further
    // call when another handler was chosen.
    EXPECT_EQ(askarnCalls(), (QStringList{"get 3", "free 3"}));

    // An empty list and no list: no message; the release entry is called for the empty list too.
    qputenv("ASKARN_HANDLERS", askarnFixture("empty.txt").toLocal8Bit());
    EXPECT_EQ(open(kExecNand).child<QComboBox>("BadBlockHandler")->count(), 0);
    qunsetenv("ASKARN_HANDLERS");
    EXPECT_EQ(open(kExecNand).child<QComboBox>("BadBlockHandler")->count(), 0);
    // "get null" has no partner, because a null list leaves nothing to release.
    EXPECT_EQ(askarnCalls(), (QStringList{"get 3", "free 3", "get 0", "free 0", "get null"}));
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

TEST(NandHandlerLibrary, MissingLibraryOrReleaseEntryGiveTheirMessagesAndTheCurrentFolderIsNotSearched)
{
    QString problem;
    // The library is found but has no release entry, so its list is not asked for. The message
    // names the file without the folder, although a full path was given.
    EXPECT_TRUE(readBadBlockHandlers(QV_BINARY_DIR "/lib/askarn-norelease/libaskarn.so", &problem).isEmpty());
    EXPECT_EQ(problem, QStringLiteral("Unable to load 'libaskarn.so': Invalid or incorrect version"));
    // The function writes problem just on failure, so it is emptied between calls to keep an old
    // message from passing for a new one.
    problem.clear();
    EXPECT_TRUE(readBadBlockHandlers("/nowhere/libaskarn.so", &problem).isEmpty());
    EXPECT_EQ(problem, QStringLiteral("Unable to load 'libaskarn.so'"));

    // A copy in the current folder only is not found.
    QTemporaryDir dir;
    // The copy gets its own name, because a search for "askarn" would find the library beside the
    // program and prove nothing.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_BINARY_DIR "/lib/libaskarn.so"), dir.filePath(QStringLiteral("libaskarn_here.so"))));
    // The current folder belongs to the whole process. It is put back before the list is asserted,
    // so a failed ASSERT there does not leave later tests in the temporary folder.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    problem.clear();
    qputenv("ASKARN_HANDLERS", askarnFixture("handlers.txt").toLocal8Bit());
    EXPECT_TRUE(readBadBlockHandlers("askarn_here", &problem).isEmpty());
    EXPECT_EQ(problem, QStringLiteral("Unable to load 'libaskarn_here.so'"));
    // The library beside the program is found: the handlers, a null text read as empty.
    const QList<BadBlockHandlerInfoClass> list = readBadBlockHandlers("askarn", &problem);
    // Can go now: the list holds copies of the texts, not pointers into the library.
    qunsetenv("ASKARN_HANDLERS");
    QDir::setCurrent(before);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].flags, 1);
    EXPECT_EQ(list[0].name, QStringLiteral("BFM_table"));
    EXPECT_TRUE(list[2].text1.isEmpty());
    EXPECT_EQ(list[2].displayText(), QStringLiteral(" - No texts"));
}

TEST_F(ExecDialogTest, InstrumentDefaultsPagesAndProperties)
{
    loadNandExec(nullptr); // never run: the instrument's default options are merged
    ExecDialog& d = open(kExecNand);
    auto* instrument = d.child<QComboBox>("Instrument");
    // "NoPath [usb:4]" is not offered at first; it turns up below after Properties has listed the
    // instruments again.
    EXPECT_EQ(ExecDialog::items(instrument), (QStringList{"NP1 [usb:1]", "NP0 [usb:2]", "NPX [usb:3]"}));
    // Nothing was stored in the record by this test, so the checked box and "-q -t2" come from the
    // instrument.
    EXPECT_TRUE(d.child<QAbstractButton>("NoLogo")->isChecked());
    EXPECT_EQ(d.child<QLineEdit>("OtherParams")->text(), QStringLiteral("-q -t2"));
    choose(instrument, QStringLiteral("NPX [usb:3]"));
    EXPECT_EQ(d.child<QLineEdit>("OtherParams")->text(), QStringLiteral("-q -t2"));

    // The host pages sit between the form's pages and "I/O Pins", which is usable only with
    // parallel I/O and outside tester mode.
    EXPECT_EQ(d.tabTitles(), (QStringList{"Application", "Flash Data", "TCK/Gang", "Pod", "I/O Pins"}));
    auto* tabs = d.child<QTabWidget>("InstrumentOptions");
    choose(instrument, QStringLiteral("NP1 [usb:1]"));
    EXPECT_TRUE(tabs->isTabEnabled(tabs->count() - 1));
    choose(instrument, QStringLiteral("NP0 [usb:2]"));
    EXPECT_FALSE(tabs->isTabEnabled(tabs->count() - 1));
    // The map names NP1, which had the page enabled above, so it is the map that disables it here.
    QVSettingsMap map{{"InstrumentName", "NP1 [usb:1]"}};
    ExecDialog& tester = open(kExecNand, false, &map);
    auto* testerTabs = tester.child<QTabWidget>("InstrumentOptions");
    EXPECT_FALSE(testerTabs->isTabEnabled(testerTabs->count() - 1));

    // Properties lists the flash programmers again, the resolved one selected.
    choose(instrument, QStringLiteral("NPX [usb:3]"));
    d.child<QPushButton>("Properties")->click();
    EXPECT_EQ(ExecDialog::items(instrument), (QStringList{"NP1 [usb:1]", "NP0 [usb:2]", "NPX [usb:3]", "NoPath [usb:4]"}));
    // Filling the list again must not lose the selection.
    EXPECT_EQ(instrument->currentText(), QStringLiteral("NPX [usb:3]"));

    // The infrastructure dialog hands over its result views and hides the flash widgets.
    ExecDialog& infra = open(kExecNand, true);
    // The property follows the dialog opened last: it held "Status" alone for an application
    // dialog and now holds the entries of the Results combo.
    EXPECT_EQ(pluginObject(kModule)->property("showTexts").toStringList(),
              ExecDialog::items(infra.child<QComboBox>("Results")));
    // isVisibleTo asks whether a widget would show if the form did, so the form need not be on the
    // screen.
    for (const char* hidden : {"FlashOperation", "BadBlockHandler", "NandFlashInitialized"})
        EXPECT_FALSE(infra.child<QWidget>(hidden)->isVisibleTo(infra.widget)) << hidden;
    EXPECT_TRUE(infra.child<QWidget>("Results")->isVisibleTo(infra.widget));
    EXPECT_FALSE(d.child<QWidget>("Results")->isVisibleTo(d.widget));
    EXPECT_FALSE(d.child<QWidget>("InfraOperation")->isVisibleTo(d.widget));
}

TEST_F(ExecDialogTest, AHandEditedCommandIsKeptWhenTheUserSaysNo)
{
    loadNandExec();
    ExecDialog& d = open(kExecNand);
    auto* command = d.child<QTextEdit>("Command");
    const QString built = d.command();
    const QString workDir = d.dlg->workingDir();
    command->setPlainText(QStringLiteral("edited"));
    QVScriptedPrompter prompter;
    prompter.answerButton(QVPrompter::No);
    // A change of an option rebuilds the command, which brings up the question; No keeps the edit
    // and the working folder.
    d.child<QLineEdit>("OtherParams")->setText(QStringLiteral("-z"));
    EXPECT_EQ(d.command(), QStringLiteral("edited"));
    EXPECT_EQ(d.dlg->workingDir(), workDir);
    EXPECT_EQ(prompter.captions(), QStringList{"NAND Flash Program"});
    EXPECT_EQ(prompter.texts(), QStringList{"Manual commandline modifications will be lost, proceed?"});
    // The Ready box of the pod page reacts as VPP Enable does: it rebuilds, so the question comes
    // again (the last command is still the built one); Yes replaces the edit.
    prompter.answerButton(QVPrompter::Yes);
    d.child<QAbstractButton>("Ready")->toggle();
    EXPECT_EQ(prompter.prompts().size(), 2);
    // The -z typed before the answer No stayed in its field, so this rebuild picks it up: the
    // built line with " -z" after " -M2". Ready itself adds nothing to the line.
    EXPECT_EQ(d.command(), QString(built).replace(QStringLiteral(" -M2"), QStringLiteral(" -M2 -z")));
}

TEST_F(ExecDialogTest, TheFormHasItsWidgetTree)
{
    loadNandExec();
    ExecDialog& d = open(kExecNand);
    EXPECT_GE(d.widget->width(), 647);
    EXPECT_GE(d.widget->height(), 600);
    // The 15 choices count in binary from 1, with digit 1 for bit 0 up to digit 4 for bit 3: entry
    // 5 is 101, so "13", and entry 12 is 1100, so "34".
    EXPECT_EQ(ExecDialog::items(d.child<QComboBox>("GangMode")),
              (QStringList{"1", "2", "12", "3", "13", "23", "123", "4", "14", "24", "124", "34", "134", "234", "1234"}));
    EXPECT_FALSE(d.child<QPushButton>("btnReset")->isEnabled());
    EXPECT_TRUE(d.child<QTextEdit>("Command")->isReadOnly());
    const struct {
        const char* name;
        const char* text;
    } texts[] = {{"textLabel1_2", "Instrument:"}, {"TitleFlashOperation", "Flash Operation:"},
                 {"textLabel1", "Bad Block Handler:"}, {"textLabel2", "Bad Block Handler settings file:"},
                 {"NandFlashInitialized", "Flash initialized (blocks marked in accordance to the selected Bad Block Handler)"},
                 {"NoLogo", "Suppress Copyright Message"}, {"UsePrecompiled", "Use precompiled Application"},
                 {"textLabel8", "Length (blocks):"}, {"textLabel9", "File Offset (bytes):"},
                 {"AssumePowered", "Do NOT set voltage, assume TAPs  enabled"}};
    for (const auto& t : texts) {
        QWidget* w = d.child<QWidget>(t.name);
        ASSERT_NE(w, nullptr) << t.name;
        // Read as a Qt property, so labels and check boxes can share the table.
        const QString text = w->property("text").toString();
        EXPECT_EQ(text, QString::fromLatin1(t.text)) << t.name;
    }
    // The form's own pages that the dialog keeps; the placeholder pages are gone from the tabs.
    auto* tabs = d.child<QTabWidget>("InstrumentOptions");
    for (const char* page : {"tab", "tab_2", "TabPage_3"})
        EXPECT_EQ(tabs->indexOf(d.child<QWidget>(page)), -1) << page;
    EXPECT_EQ(tabs->indexOf(d.child<QWidget>("TabPage_4")), tabs->count() - 1);
}

// Both roles of the dialog, each with its options and command shown and with both hidden (the
// stored host-wide choice): every text whole, no two widgets on one another, the role's operation
// row always there and the hidden rows taking no room.
TEST_F(ExecDialogTest, TheHostProgramSavesBothRolesOfTheDialog)
{
    // QFile does not create folders, so the one for the project file and the image has to exist.
    QDir().mkpath(projectPath);
    const QString project = projectPath + QStringLiteral("/project.xml");
    struct Case {
        bool infrastructure;
        bool shown;
        const char* operation;
    };
    const Case cases[] = {{false, true, "FlashOperation QComboBox"},
                          {false, false, "FlashOperation QComboBox"},
                          {true, true, "InfraOperation QComboBox"},
                          {true, false, "InfraOperation QComboBox"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.infrastructure ? "infrastructure" : "application") + (c.shown ? " shown" : " hidden"));
        {
            // In a block of its own, so that the file is flushed and closed before the host
            // program reads it.
            QFile out(project);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(cluster::withOptionsShown(execProjectText(), c.shown));
        }
        const QString png = projectPath + QStringLiteral("/dialog.png");
        // A picture left by the case before would hide that this run wrote none.
        QFile::remove(png);
        QProcess qvhost;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FAKEEXEC"), cluster::fakeexecPath());
        qvhost.setProcessEnvironment(env);
        QStringList args{"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"), "--project", project, "--execute", "Nand1",
                         "--dialog-png", png, "--controls", "--layout", "--quiet"};
        // Position 6 is right behind "--execute" and "Nand1" and before "--dialog-png".
        if (c.infrastructure)
            args.insert(6, QStringLiteral("--infra"));
        qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"), args);
        ASSERT_TRUE(qvhost.waitForFinished(60000));
        const QByteArray output = qvhost.readAllStandardOutput() + qvhost.readAllStandardError();
        ASSERT_EQ(qvhost.exitCode(), 0) << output.constData();
        const QImage image(png);
        EXPECT_GE(image.width(), 647);
        // At least 600 with the tabs and the command box, at most 200 without them: a form that
        // kept their room empty would fail here.
        if (c.shown) {
            EXPECT_GE(image.height(), 600);
        } else {
            EXPECT_GE(image.height(), 100);
            EXPECT_LE(image.height(), 200);
        }
        // The list also names hidden controls: this one is hidden in the infrastructure dialog and
        // still expected, so what is visible is asked with controlShown.
        EXPECT_TRUE(output.contains("control: BadBlockHandler QComboBox")) << output.constData();
        EXPECT_FALSE(output.contains("layout: ")) << output.constData();
        EXPECT_TRUE(cluster::controlShown(output, c.operation)) << output.constData();
        EXPECT_TRUE(cluster::controlShown(output, "btnOK QPushButton")) << output.constData();
        // The role's operation and the OK button stay in both states; these two follow the
        // setting.
        for (const char* control : {"InstrumentOptions QTabWidget", "Command QTextEdit"})
            EXPECT_EQ(cluster::controlShown(output, control), c.shown) << control << "\n" << output.constData();
    }
}

} // namespace
} // namespace nand
