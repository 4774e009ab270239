// The WGL player's record and execution dialog built in the test: path forms and type mask, the
// command line, the instrument's default options, settings, the manual-edit question and the form.
#include "quesdortestsupport.h"

#include <appwglplayerexecdlg.h>

#include <QMetaMethod>
#include <QTabWidget>

#include <vector>

using namespace quesdortest;

namespace {

// Tests of the record alone, without a dialog. The fixture owns the records through OwnedRecords,
// so a test can use the plain pointers that add returns.
class RecordTest : public QuesdorHostTest {
protected:
    void SetUp() override
    {
        QuesdorHostTest::SetUp();
        installHook();
    }
    void TearDown() override
    {
        // The records go before the base class takes the host down.
        records.clear();
        QuesdorHostTest::TearDown();
    }
    runnertest::OwnedRecords<AppWGLPlayer> records;
};

TEST_F(RecordTest, PathFormsAndTypeMask)
{
    // The relative cases below are resolved against this folder.
    host->setProjectPath("/proj");
    AppWGLPlayer* r = records.add(new AppWGLPlayer("W", nullptr));
    const struct {
        const char* stored;
        QString shortName, absolute, storedPath, dirFalse, dirTrue;
    } cases[] = {
        {"pat/a.wgl", "pat/a.wgl", "/proj/pat/a.wgl", "pat/a.wgl", "/proj", "/proj/pat"},
        {"/data/x/b.wgl", "b.wgl", "/data/x/b.wgl", "/data/x/b.wgl", "/data/x", "/data/x"},
        {"", QString(), QString(), QString(), QString(), QString()},
    };
    // A relative "pat/a.wgl" keeps its folder in the short name, while "/data/x/b.wgl" is cut to
    // "b.wgl". The flag of getWglDirPath matters only for relative files: false gives the project
    // folder /proj, true the file's own folder /proj/pat. An empty name gives empty results in all
    // forms, not the project folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        r->wglFile = QString::fromLatin1(c.stored);
        EXPECT_EQ(r->getWglFileName(AppWGLPlayer::ShortName), c.shortName);
        EXPECT_EQ(r->getWglFileName(AppWGLPlayer::AbsolutePath), c.absolute);
        EXPECT_EQ(r->getWglFileName(AppWGLPlayer::StoredPath), c.storedPath);
        EXPECT_EQ(r->getWglDirPath(false), c.dirFalse);
        EXPECT_EQ(r->getWglDirPath(true), c.dirTrue);
    }
    // Comparing with QString() cannot tell null from empty, so the null result is checked
    // separately. The record still holds the empty name of the last case.
    EXPECT_TRUE(r->getWglFileName(AppWGLPlayer::ShortName).isNull());

    const struct {
        int mask;
        bool matches;
    } masks[] = {{0x40000, true}, {0x8, true}, {0, true}, {0x40008, true}, {0x40009, false}, {0x10, false}};
    // The accepted masks have no bit outside 0x40008, and 0 has none at all. 0x40009 fails through
    // its extra bit 1 although the other two bits fit, and 0x10 lies wholly outside.
    for (const auto& m : masks)
        EXPECT_EQ(r->acceptsApplicationKind(m.mask), m.matches) << m.mask;

    // A copy takes the source's file and number; another record type gives none.
    r->wglFile = "pat/a.wgl";
    r->extra = 3;
    // The second constructor argument is the record to copy from.
    AppWGLPlayer* copy = records.add(new AppWGLPlayer("W", r));
    EXPECT_EQ(copy->wglFile, "pat/a.wgl");
    EXPECT_EQ(copy->extra, 3);
    QVApplication* other = new QVApplication("O");
    AppWGLPlayer* fromOther = records.add(new AppWGLPlayer("W", other));
    // Released before the checks, so the new record has to stand without its source.
    other->release();
    EXPECT_TRUE(fromOther->wglFile.isEmpty());
    EXPECT_EQ(fromOther->extra, 0);
}

// Tests of the execution dialog with one prepared record. The dialogs get plain pointers to the
// record and the instrument service, so the fixture keeps all three and decides the order in which
// they go.
class ExecDialogTest : public QuesdorHostTest {
protected:
    void SetUp() override
    {
        QuesdorHostTest::SetUp();
        installHook();
        void* p = nullptr;
        // An assertion, since the pointer is used right after it and by each dialog.
        ASSERT_EQ(host->service(QStringLiteral("QViInstrument"), &p), 0);
        instruments = static_cast<QViInstrument*>(p);
        record = records.add(new AppWGLPlayer("App", nullptr));
        record->wglFile = "pat/a.wgl";
        // With an instrument name the application counts as set up, so the instrument's default
        // options are not mixed into the expected commands.
        record->setExecParamValue("InstrumentName", "Wgl1 [usb:1]");
    }
    void TearDown() override
    {
        // The dialogs go first because they point to the records and the instrument service; the
        // host goes last.
        dialogs.clear();
        records.clear();
        // TearDown also runs when SetUp has stopped at its assertion, and the pointer is then
        // still null.
        if (instruments)
            instruments->release();
        QuesdorHostTest::TearDown();
    }
    // Prepares a dialog much as the plug-in object does: the file is set first and the command is
    // built last. Without arguments it uses the fixture's record and no settings map.
    AppWGLPlayerExecDlg* open(QVSettingsMap* settings = nullptr, AppWGLPlayer* r = nullptr)
    {
        // The vector holds owning pointers, so a dialog returned earlier stays valid when later
        // calls make the vector grow.
        dialogs.emplace_back(
            std::make_unique<AppWGLPlayerExecDlg>(nullptr, nullptr, nullptr, true, 0, instruments, r ? r : record, settings));
        AppWGLPlayerExecDlg* d = dialogs.back().get();
        d->setApplicationId("App");
        // The path is untidy on purpose: the tests expect the clean form, P + "/App", from the
        // dialog.
        d->setWorkingDirectory(P + "/App/./");
        d->wglFile = (r ? r : record)->getWglFileName(AppWGLPlayer::AbsolutePath);
        d->buildCommandLine();
        return d;
    }
    static QStringList entries(const QComboBox* combo)
    {
        QStringList list;
        for (int i = 0; i < combo->count(); ++i)
            list.append(combo->itemText(i));
        return list;
    }

    QViInstrument* instruments = nullptr;
    runnertest::OwnedRecords<AppWGLPlayer> records;
    AppWGLPlayer* record = nullptr;
    std::vector<std::unique_ptr<AppWGLPlayerExecDlg>> dialogs;
};

TEST_F(ExecDialogTest, CommandLines)
{
    const QString F = fakeexecPath();
    // The leading blank belongs to the expected word, so a case without a file simply leaves W
    // out.
    const QString W = " \"" + P + "/pat/a.wgl\"";
    struct Case {
        const char* name;
        std::function<void(AppWGLPlayerExecDlg*)> set;
        QString command;
    } cases[] = {
        {"pins holding their own names add nothing", [](AppWGLPlayerExecDlg*) {}, F + " -t1" + W},
        {"a pin's board name", [](AppWGLPlayerExecDlg* d) { d->tckLineEdit->setText("tck"); }, F + " -t1 -TTCK=tck" + W},
        {"pins in their order",
         [](AppWGLPlayerExecDlg* d) {
             // The fields are filled in the reverse of the expected order, which shows that the
             // order of the options comes from the builder and not from the edits.
             d->trstLineEdit->setText("nRST");
             d->tdoLineEdit->setText("SO");
             d->tdiLineEdit->setText("SI");
             d->tmsLineEdit->setText("MS");
             d->tckLineEdit->setText("CK");
         },
         F + " -t1 -TTCK=CK -TTMS=MS -TTDI=SI -TTDO=SO -TTRST=nRST" + W},
        {"an empty pin field adds nothing", [](AppWGLPlayerExecDlg* d) { d->tdiLineEdit->setText(""); }, F + " -t1" + W},
        {"verbosity and no logo right after the command",
         [](AppWGLPlayerExecDlg* d) {
             // The extra words are expected between -h and the board TAP option: -v3, -h, -x 1,
             // then -t1.
             d->OverrideVerboseLevel->setChecked(true);
             d->VerboseLevel->setText("3");
             d->NoLogo->setChecked(true);
             d->OtherParams->setText("-x 1");
         },
         F + " -v3 -h -x 1 -t1" + W},
        {"the second board TAP", [](AppWGLPlayerExecDlg* d) { d->comboBoardTap->setCurrentIndex(1); }, F + " -t2" + W},
        {"no WGL file", [](AppWGLPlayerExecDlg* d) { d->wglFile.clear(); }, F + " -t1"},
        {"precompiled is not an option of the player", [](AppWGLPlayerExecDlg* d) { d->UsePrecompiled->setChecked(true); },
         F + " -t1" + W},
    };
    // Each case gets a fresh dialog and saves nothing, so no case sees the changes of another. A
    // pin field starts with the pin's own name: TCK adds no option, while "tck" differs in case
    // and gives -TTCK=tck.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppWGLPlayerExecDlg* d = open();
        c.set(d);
        // Built again explicitly, because a case may change a plain member such as wglFile, which
        // sends no signal.
        d->buildCommandLine();
        EXPECT_EQ(d->commandText(), c.command);
        EXPECT_FALSE(d->commandText().contains(" -M2"));
        EXPECT_EQ(d->workingDir(), P + "/App");
    }
    // The many rebuilds asked nothing, since no command text had been edited by hand.
    EXPECT_TRUE(prompter.prompts().isEmpty());

    // No TAPs: no board TAP option; a stored "BoardTAP" 2 chooses the third.
    host->setInstrumentValue("MaxTaps.1", "0");
    EXPECT_EQ(open()->commandText(), F + W);
    record->setExecParamValue("InstrumentName", "Wgl2 [usb:2]"); // four TAPs
    // The stored number counts from 0 and the option from 1: 2 selects "TESTER TAP 3" and gives
    // -t3. This needs an instrument with more than two TAPs.
    record->setExecParamValue("BoardTAP", "2");
    AppWGLPlayerExecDlg* third = open();
    EXPECT_EQ(third->comboBoardTap->currentText(), "TESTER TAP 3");
    EXPECT_EQ(third->commandText(), F + " -t3" + W);

    // A stored instrument that is not offered: the first one offered (no TAPs now) runs.
    record->setExecParamValue("InstrumentName", "Pld3 [usb:3]");
    AppWGLPlayerExecDlg* first = open();
    EXPECT_EQ(first->Instrument->currentText(), "Wgl1 [usb:1]");
    EXPECT_EQ(first->commandText(), F + W);
    // No instrument with the player: no command at all.
    loadProject("1.0.0.0.0", "<Instrument name=\"Pld3\" kinds=\"PldProgrammer\" address=\"usb:3\">"
                             "<Executable key=\"ExecYostrel\" path=\"${FAKEEXEC}\"/></Instrument>");
    EXPECT_EQ(open()->commandText(), "");
}

// A pin name goes unquoted after its option: one holding a double quote or a blank would split the
// player's words (and swallow the WGL file), so it gives no command, and OK refuses it with a message.
TEST_F(ExecDialogTest, PinNamesThatWouldSplitTheCommandAreRefused)
{
    const struct {
        const char* name;
        std::function<QLineEdit*(AppWGLPlayerExecDlg*)> field;
        QString value;
    } cases[] = {
        {"a quote in TRST", [](AppWGLPlayerExecDlg* d) { return d->trstLineEdit; }, "rst\"x"},
        {"a blank in TCK", [](AppWGLPlayerExecDlg* d) { return d->tckLineEdit; }, QString::fromUtf8("clk \xc3\xa4")},
        {"a tab in TDO", [](AppWGLPlayerExecDlg* d) { return d->tdoLineEdit; }, "a\tb"},
    };
    // The field is a function because each case opens its own dialog and the widget does not exist
    // before that.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the messages of the case before, so the count of one below belongs to this case.
        prompter.clear();
        AppWGLPlayerExecDlg* d = open();
        c.field(d)->setText(c.value);
        d->buildCommandLine();
        EXPECT_EQ(d->commandText(), "");
        // OnOK is called directly without showing the dialog; a refusal leaves the result at
        // something other than 1.
        d->OnOK();
        EXPECT_NE(d->result(), 1);
        // The size is asserted because the next line reads the first text. The message must name
        // the refused value, so that the user can find the field.
        ASSERT_EQ(prompter.texts().size(), 1);
        EXPECT_TRUE(prompter.texts()[0].contains(c.value)) << prompter.texts()[0].toStdString();
        // Mended, the dialog is accepted.
        c.field(d)->setText("PIN");
        // No build is called between the edit and OK, so the command checked below has to be
        // renewed by one of those two. "PIN" is not the own name of a pin and therefore gives a -T
        // option.
        d->OnOK();
        EXPECT_EQ(d->result(), 1);
        EXPECT_TRUE(d->commandText().contains(" -T")) << d->commandText().toStdString();
    }
}

TEST_F(ExecDialogTest, ACommandWithABlankIsQuoted)
{
    host->setInstrumentValue("MaxTaps.1", "0");
    // The blank is in the folder name, so the whole program path has to be quoted to stay one
    // word.
    const QString spaced = work.filePath("my tools/fakeexec");
    ASSERT_TRUE(QDir().mkpath(work.filePath("my tools")));
    host->setVariable("FAKEEXEC", spaced);
    loadProject("1.0.0.0.0", fixture);
    // Set again after the load, so that the freshly loaded instrument adds no -t option and only
    // the two quoted words remain.
    host->setInstrumentValue("MaxTaps.1", "0");
    EXPECT_EQ(open()->commandText(), "\"" + spaced + "\" \"" + P + "/pat/a.wgl\"");
}

TEST_F(ExecDialogTest, TheManualEditQuestion)
{
    AppWGLPlayerExecDlg* d = open();
    const QString built = d->commandText();
    // The text now differs from the command last built, which is what makes the next rebuild ask.
    d->Command->setPlainText("edited");
    // The answer has to be ready before the edit, because changing a pin field rebuilds the
    // command at once.
    prompter.answerButton(QVPrompter::No);
    d->tckLineEdit->setText("tck");
    EXPECT_EQ(prompter.captions(), QStringList{"WGL Player"});
    EXPECT_EQ(prompter.texts(), QStringList{"Manual commandline modifications will be lost, proceed?"});
    EXPECT_EQ(d->commandText(), "edited");
    // After No the edited text stays, and so does the memory of the last built command; the next
    // change therefore asks again.
    EXPECT_EQ(d->lastCommand(), built);
    prompter.answerButton(QVPrompter::Yes);
    d->tmsLineEdit->setText("tms");
    // Both pins appear: the answer No kept the command text but did not undo the "tck" already
    // typed in its field.
    EXPECT_EQ(d->commandText(), fakeexecPath() + " -t1 -TTCK=tck -TTMS=tms \"" + P + "/pat/a.wgl\"");
}

TEST_F(ExecDialogTest, DefaultOptionsOfANewApplication)
{
    // Never set up: the instrument's defaults "-h -v2 -x" check the boxes, give the level and add -x
    // once to the words already there.
    record->setExecParamValue("InstrumentName", "");
    // Made directly and not through open, so no command is built before the instrument has been
    // chosen. The dialog ends with the test body, before TearDown releases the record.
    auto d = std::make_unique<AppWGLPlayerExecDlg>(nullptr, nullptr, nullptr, true, 0, instruments, record, nullptr);
    d->Instrument->setCurrentIndex(d->Instrument->findText("Wgl2 [usb:2]"));
    d->OtherParams->setText("-a -x");
    // The default -x is already among the words, so the text stays "-a -x"; -h and -v2 go to their
    // own widgets and not into this field.
    d->updateInstrument();
    EXPECT_TRUE(d->NoLogo->isChecked());
    EXPECT_TRUE(d->OverrideVerboseLevel->isChecked());
    EXPECT_EQ(d->VerboseLevel->text(), "2");
    EXPECT_EQ(d->OtherParams->text(), "-a -x");
    d->OtherParams->setText("-a");
    // With -x missing, the same call appends it once: "-a" becomes "-a -x".
    d->updateInstrument();
    EXPECT_EQ(d->OtherParams->text(), "-a -x");
    // A set-up application keeps its own options.
    record->setExecParamValue("InstrumentName", "Wgl2 [usb:2]");
    d->OtherParams->setText("");
    d->updateInstrument();
    EXPECT_EQ(d->OtherParams->text(), "");
}

TEST_F(ExecDialogTest, SettingsSaveAndLoad)
{
    // The instrument is chosen and updated before the other fields are filled, because the update
    // can bring in default options and the TAP list belongs to the instrument. Index 3 exists only
    // with four TAPs.
    auto fill = [](AppWGLPlayerExecDlg* d) {
        d->Instrument->setCurrentIndex(d->Instrument->findText("Wgl2 [usb:2]"));
        d->updateInstrument();
        d->NoLogo->setChecked(true);
        d->OverrideVerboseLevel->setChecked(true);
        d->VerboseLevel->setText("5");
        d->OtherParams->setText("-q");
        d->comboBoardTap->setCurrentIndex(3);
        d->tckLineEdit->setText("CK");
        d->tmsLineEdit->setText("MS");
        d->tdiLineEdit->setText("SI");
        d->tdoLineEdit->setText("SO");
        // Left empty on purpose: an empty pin name is expected to be saved as the pin's own name,
        // TRST.
        d->trstLineEdit->setText("");
    };
    // Used on dialogs opened after a save, so the values can only have come from the stored
    // settings. The restored TRST equals the pin's own name and adds no option to the expected
    // command.
    auto check = [this](AppWGLPlayerExecDlg* d) {
        EXPECT_EQ(d->Instrument->currentText(), "Wgl2 [usb:2]");
        EXPECT_TRUE(d->NoLogo->isChecked());
        EXPECT_TRUE(d->OverrideVerboseLevel->isChecked());
        EXPECT_EQ(d->VerboseLevel->text(), "5");
        EXPECT_EQ(d->OtherParams->text(), "-q");
        EXPECT_EQ(d->comboBoardTap->currentText(), "TESTER TAP 4");
        EXPECT_EQ(d->tckLineEdit->text(), "CK");
        EXPECT_EQ(d->trstLineEdit->text(), "TRST");
        EXPECT_EQ(d->commandText(),
                  fakeexecPath() + " -v5 -h -q -t4 -TTCK=CK -TTMS=MS -TTDI=SI -TTDO=SO \"" + P + "/pat/a.wgl\"");
    };

    // Through the record.
    AppWGLPlayerExecDlg* d = open();
    fill(d);
    d->saveSettings();
    // The flags are stored as decimal text: 0x10000000, 0x40000 and 0x80000 add up to 269221888.
    // "BoardTAP" is the index 3, not the TAP number 4. "WglDirPath" is empty because open sets no
    // such folder, and "WorkDir" has lost the trailing "/./".
    const struct {
        const char* key;
        QString value;
    } stored[] = {{"InstrumentName", "Wgl2 [usb:2]"},
                  {"OtherParams", "-q"},
                  {"VerboseLevel", "5"},
                  {"Flags", QString::number(0x10000000u | 0x40000u | 0x80000u)},
                  {"Mode", "Automatic"},
                  {"Show", "Status"},
                  {"BoardTAP", "3"},
                  {"TCKName", "CK"},
                  {"TRSTName", "TRST"},
                  {"WglBaseName", "a"},
                  {"WglDirPath", ""},
                  {"WorkDir", P + "/App"}};
    for (const auto& s : stored)
        EXPECT_EQ(record->execParamValue(s.key), s.value) << s.key;
    EXPECT_EQ(record->execParamValue("CmdLine"), d->commandText());
    // Without a settings map there is no item, so the record gets no item name.
    EXPECT_TRUE(record->execParamValue("NameG1").isEmpty());
    check(open());

    // Through a settings map (tester mode): the record stays untouched; "NameG1" names the item.
    AppWGLPlayer* other = records.add(new AppWGLPlayer("Other", nullptr));
    other->wglFile = "pat/a.wgl";
    QVSettingsMap map{{"InstrumentName", "Wgl1 [usb:1]"}, {"ItemNumber", "7"}};
    AppWGLPlayerExecDlg* t = open(&map, other);
    // The prefix is the application id that open gives to the dialog, "App", and not the name of
    // the record, "Other"; the item number 7 follows after a dash.
    EXPECT_EQ(map.value("NameG1"), "App-7");
    fill(t);
    t->saveSettings();
    EXPECT_EQ(map.value("TRSTName"), "TRST");
    EXPECT_EQ(map.value("BoardTAP"), "3");
    EXPECT_TRUE(other->execParamKeys().isEmpty());
    // Opened from the same map, now with the saved values in it, while the record still has none.
    check(open(&map, other));
}

TEST_F(ExecDialogTest, AnUnknownInstrumentKeepsTheDefaults)
{
    // No such instrument is offered, so the values stored beside it are not loaded: "-q" and "CK"
    // must not turn up in the fields.
    record->setExecParamValue("InstrumentName", "Gone [usb:9]");
    record->setExecParamValue("OtherParams", "-q");
    record->setExecParamValue("TCKName", "CK");
    AppWGLPlayerExecDlg* d = open();
    EXPECT_EQ(d->OtherParams->text(), "");
    EXPECT_EQ(d->tckLineEdit->text(), "TCK");
}

TEST_F(ExecDialogTest, TheFormAndItsPages)
{
    AppWGLPlayerExecDlg* d = open();
    // Only PLD programmers with a WGL player are offered.
    EXPECT_EQ(entries(d->Instrument), (QStringList{"Wgl1 [usb:1]", "Wgl2 [usb:2]"}));
    EXPECT_EQ(entries(d->comboBoardTap), (QStringList{"TESTER TAP 1", "TESTER TAP 2"}));
    EXPECT_EQ(entries(d->StartStatesCb), (QStringList{"RTI", "TLR"}));
    EXPECT_TRUE(d->Pod1247->isChecked());
    // The dialog is never shown, so isVisible would be false for each widget. isHidden tells the
    // ones that were hidden explicitly.
    EXPECT_TRUE(d->UsePrecompiled->isHidden());
    EXPECT_TRUE(d->checkBox465->isHidden());
    EXPECT_TRUE(d->UsePodDefaults->isHidden());
    EXPECT_TRUE(d->Command->isReadOnly());
    EXPECT_FALSE(d->btnReset->isEnabled());
    EXPECT_GE(d->width(), 668);
    QStringList tabs;
    // The tabs are collected by their text, so the checks can name the first, the last and the
    // absent "Pod" page without fixing how many lie between.
    for (int i = 0; i < d->InstrumentOptions->count(); ++i)
        tabs.append(d->InstrumentOptions->tabText(i));
    EXPECT_EQ(tabs.first(), "Application");
    EXPECT_EQ(tabs.last(), "I/O Pins");
    EXPECT_FALSE(tabs.contains("Pod"));
    EXPECT_EQ(d->objectName(), "appwglplayerexecform");
    EXPECT_EQ(std::make_unique<appwglplayerexecform>(nullptr, "named")->objectName(), "named");
    // The bare form is made without the dialog's work, so its size and title are those of the
    // designer file.
    appwglplayerexecform form;
    EXPECT_GE(form.width(), 668);
    EXPECT_GE(form.height(), 504);
    EXPECT_EQ(form.windowTitle(), "Execute WGL Player Application: testapp1");

    // The form's slots in their order, languageChange last.
    const QMetaObject* mo = &appwglplayerexecform::staticMetaObject;
    QStringList formSlots;
    // Starting at methodOffset leaves out the methods inherited from QDialog and its bases, so
    // only the form's own slots are counted.
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
        if (mo->method(i).methodType() == QMetaMethod::Slot)
            formSlots.append(QString::fromLatin1(mo->method(i).methodSignature()));
    // An assertion, since the checks below read fixed positions. The order is tested too:
    // inserting or moving a slot in the header or its macros shifts these positions.
    ASSERT_EQ(formSlots.size(), 48);
    EXPECT_EQ(formSlots.first(), "OnOK()");
    EXPECT_EQ(formSlots[41], "OnBoardTap(QString)");
    EXPECT_EQ(formSlots[44], "OnTDO()");
    EXPECT_EQ(formSlots.last(), "languageChange()");
}

} // namespace
