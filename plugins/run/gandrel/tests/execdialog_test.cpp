// The flash runner's execution dialog: the command lines it builds, the operations it offers, the
// settings it stores and loads, the checksum and size buttons, and the form under it.
#include "flashexecsupport.h"

#include <flashcommandline.h>
#include <qvframework/qvhelpers.h>

#include <QCheckBox>
#include <QMetaMethod>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>

#include <sys/stat.h>

using namespace gandrel;

namespace {

using Settings = QList<QPair<QString, QString>>;

// One row of CommandLines: what the record is given before the dialog opens and the line that must
// come out. An empty expected text means that the dialog builds no command at all.
struct CommandCase {
    const char* name;
    // The instrument's name without its address. instrumentText() looks for the host entry that
    // starts with this name and " [", so "Bec" does not match the entry of "BecOnly".
    const char* instrument;
    // Goes to open(), which then hands the dialog the SENTHIK name "infra"; for an application run
    // it hands over an empty name.
    bool infrastructure;
    // Sets kUseConFile on the record. open() asks the record for it and passes the path of the CON
    // file, or an empty one.
    bool useCon;
    Settings settings;
    QString expected; // "E" stands for the executable, "G" for the GEN file in quotes
};

// Adds nothing to the shared fixture but a suite name of its own. The host, the instrument
// service, the choices object and the current dialog are members of FlashExecTest; each open()
// replaces the dialog, so widget pointers taken from an earlier one must not be used after it.
class ExecDialogTest : public FlashExecTest {};

// Runs the whole way from stored settings to the finished line: the row's pairs are written into
// one record, open() builds a dialog over it and refreshes it, and the text of the Command box is
// compared as a whole. A changed order of options therefore fails as well as a missing one.
TEST_F(ExecDialogTest, CommandLines)
{
    const Settings load = {{"SeqOperation", "Load Image File"}, {"ImageFormat", "1"}, {"ImageLoadFileName", "a.bin"}};
    // Takes the base by value, so the shared load list stays as it is. Pairs are applied in list
    // order, so an appended key overrides the same key in the base: in "type 2 image variant" the
    // appended SeqOperation replaces "Load Image File".
    auto with = [](Settings base, const Settings& more) {
        base.append(more);
        return base;
    };
    // The setting is kept as decimal text, here 269352960. The "options" row shows its effect:
    // where a plain type 1 line has "-M2 -uf", this one also gets "-h" and "-nf", and the level 3
    // appears as "-v3". SaveThenLoadRestoresEveryKey stores the same number and looks at the check
    // boxes it sets.
    const QString flags = QString::number(0x10000000u | 0x20000u | 0x40000u | 0x80000u);
    // Rows that differ in one setting show what that setting does. With the unit "word" the range
    // is written "-R0,0,0", but on "BecOnly" it stays "-r0,0,0". A start of 0x100 and a target of
    // 0x8 give "-r0x100,0" once the target equals the start: the separate target drops out of the
    // range. Empty or blank addresses and lengths come out as 0. The text "{image}.tmp" is
    // expected literally.
    const CommandCase cases[] = {
        {"the example", "Bec", false, false,
         with(load, {{"StartAddress", "0x0"}, {"Length", "0x1000"}, {"FileOffset", ""}}),
         "E -ul -M2 -r0x0,0x1000,0 -dB,\"a.bin\""},
        {"infrastructure status", "Bec", true, true, {{"Show", "Status"}}, "E -ss -M2 -uf -c G \"infra\""},
        {"infrastructure other operation", "Bec", true, false, {{"Show", "Failing vectors, Failing nets"}, {"InfraOperation", "trst"}},
         "E -sf -E -M2 -uf G \"trst\""},
        {"infrastructure ACE", "Ace", true, false, {{"Show", "Status"}}, "E -W G \"infra\""},
        {"preload", "Bec", false, false, {{"SeqOperation", "Preload with 0's"}, {"StartAddress", "0x10"}, {"Length", "0x20"}},
         "E -up0 -M2 -r0x10,0x20"},
        {"checksum, S-record, empty range", "Bec", false, false,
         {{"SeqOperation", "Check Image File's CRC"}, {"ImageFormat", "3"}, {"StartAddress", ""}, {"Length", " "}},
         "E -us -M2 -r0,0 -dS,\"{image}.tmp\""},
        {"word unit", "Bec", false, false, with(load, {{"FlashUnit", "word"}}), "E -ul -M2 -R0,0,0 -dB,\"a.bin\""},
        {"word unit needs 0x40000", "BecOnly", false, false, with(load, {{"FlashUnit", "word"}}),
         "E -ul -M2 -r0,0,0 -dB,\"a.bin\""},
        {"CON file after the operation", "Bec", false, true, load, "E -ul -c -M2 -r0,0,0 -dB,\"a.bin\""},
        {"associated file", "BecAfa", false, false, with(load, {{"ImageAFA", "other"}}),
         "E -ul -M2 -r0,0,0 -dB,\"a.bin\" \"other\""},
        {"type 1", "Bec", false, false, {{"SeqOperation", "Erase"}}, "E -M2 -uf G \"erase.senthik\""},
        {"type 2", "Bec", false, false, {{"SeqOperation", "Program"}, {"TargetAddress", "0x8"}},
         "E -M2 -uf -r0,0,0x8 G \"prog.senthik\""},
        {"type 2, target equals start", "Bec", false, false,
         {{"SeqOperation", "Program"}, {"StartAddress", "0x100"}, {"TargetAddress", "0x8"}, {"TargetEqStartAddress", "yes"}},
         "E -M2 -uf -r0x100,0 G \"prog.senthik\""},
        {"type 2 image variant", "Bec", false, false,
         with(load, {{"SeqOperation", "Program + Load Image File"}, {"FileOffset", "0x4"}}),
         "E -M2 -uf -r0,0,0x4 -dB,\"a.bin\" G \"prog.senthik\""},
        {"type 5", "Bec", false, false, {{"SeqOperation", "Verify"}}, "E -M2 -uf -r0,0,0 G \"verify.senthik\""},
        {"type 7", "Bec", false, false, {{"SeqOperation", "Read"}}, "E -M2 -uu -r0,0,0 G \"read.senthik\""},
        {"type 7 image variant", "Bec", false, false, {{"SeqOperation", "Read + Save Image File"}, {"ImageSaveFileName", "s.bin"}},
         "E -M2 -uu -r0,0 -dB,\"s.bin\" G \"read.senthik\""},
        {"type 29", "Bec", false, false, {{"SeqOperation", "User"}}, "E -M2 G \"user.senthik\""},
        {"ACE type 1", "Ace", false, false, {{"SeqOperation", "Erase"}}, "E -W G \"erase.senthik\""},
        {"ACE type 2", "Ace", false, false, with(load, {{"SeqOperation", "Program"}}),
         "E -W -r0,0 -dB,\"a.bin\" G \"prog.senthik\""},
        {"ACE type 7", "Ace", false, false, {{"SeqOperation", "Read"}, {"ImageSaveFileName", "s.bin"}},
         "E -W -r0,0 -dR,\"s.bin\" G \"read.senthik\""},
        {"ACE type 29", "Ace", false, false, {{"SeqOperation", "User"}}, "E -W G \"user.senthik\""},
        {"forced ACE", "Bec", false, false, {{"SeqOperation", "Erase"}, {"ForceAce", "yes"}}, "E -W G \"erase.senthik\""},
        {"options", "Bec", false, false,
         {{"SeqOperation", "Erase"}, {"Flags", flags}, {"VerboseLevel", "3"}, {"OtherParams", "-x1 -y"}},
         "E -v3 -h -M2 -x1 -y -uf -nf G \"erase.senthik\""},
        {"AutoWrite pod", "Ace", false, false, {{"SeqOperation", "Erase"}, {"UseAWPod", "yes"}},
         "E -W -j G \"erase.senthik\""},
        {"no executable", "NoExec", false, false, load, ""},
    };
    // The project folder is known only at run time, so the rows carry "G" and the quoted path is
    // made here, with the separators of the platform as the dialog writes them.
    const QString gen = QLatin1Char('"') + QDir::toNativeSeparators(projectPath + "/Flash/Flash.gen") + QLatin1Char('"');
    AppFlashPlayer* record = makeRecord();
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The record is shared by the rows, so settings of the last one must go first. Otherwise
        // the "word" of the unit rows would turn the "-r" of the CON file row into "-R". This also
        // empties InstrumentName, which is why the instrument is set after it.
        clearParams(record);
        // Assigned for both values of useCon, because clearParams() empties the settings but does
        // not touch the flags.
        record->flags = c.useCon ? AppFlashPlayer::kUseConFile : 0;
        record->setExecParamValue(QStringLiteral("InstrumentName"), instrumentText(QString::fromLatin1(c.instrument)));
        for (const auto& s : c.settings)
            record->setExecParamValue(s.first, s.second);
        // The instrument is already in the record, so open() gets no name and leaves that setting
        // alone.
        open(record, QString(), c.infrastructure);
        QString expected = c.expected;
        // Only the first character is taken as the executable, so the option "-E" in "E -sf -E
        // -M2" survives. "G" is matched together with its blanks for the same reason. An empty
        // expectation has to stay empty and skips the step.
        if (!expected.isEmpty())
            expected.replace(0, 1, fakeexecPath()).replace(QStringLiteral(" G "), QLatin1Char(' ') + gen + QLatin1Char(' '));
        // A "G" at the end of the line has no blank after it and is missed by the replacement
        // above. The position is taken from the current size, since the text has grown by the path
        // of the executable.
        if (expected.endsWith(QStringLiteral(" G")))
            expected.replace(expected.size() - 1, 1, gen);
        EXPECT_TEXT(dialog->Command->toPlainText(), expected);
        EXPECT_TEXT(dialog->WorkDir->text(), QDir::toNativeSeparators(projectPath + "/Flash"));
    }
    // Checked once after the loop, as the prompter collects over all rows: none of them may ask or
    // warn, not even the one whose instrument yields no command.
    EXPECT_EQ(prompter.prompts().size(), 0);
}

// A name with a double quote that the line passes gives no command and one warning, not one per
// rebuild of the line; a name the chosen operation does not pass blocks nothing.
TEST_F(ExecDialogTest, AFileNameWithAQuoteGivesNoCommand)
{
    // Written between the quotes of "-dB,", this name would end after the a, and -x would become a
    // word of its own on the line.
    const QString bad = QStringLiteral("a\" -x \".bin");
    AppFlashPlayer* record = makeRecord();
    record->setExecParamValue(QStringLiteral("SeqOperation"), QStringLiteral("Load Image File"));
    record->setExecParamValue(QStringLiteral("ImageLoadFileName"), bad);
    open(record, QStringLiteral("Bec"));
    EXPECT_TEXT(dialog->Command->toPlainText(), "");
    // Stops the test here if there is no prompt, because the next line reads the last one. open()
    // has already rebuilt the line through refresh(), and that must not have added a second
    // warning.
    ASSERT_EQ(prompter.prompts().size(), 1);
    EXPECT_TRUE(prompter.texts().last().contains(bad)) << prompter.texts().last().toStdString();
    // Rebuilds of the line (other fields edited) warn no more.
    dialog->OtherParams->setText(QStringLiteral("-q"));
    // Differs from the text before it, since a line edit reports a change only when its text
    // really changes. The direct call below adds one more rebuild that no field has caused.
    dialog->OtherParams->setText(QStringLiteral("-q -r"));
    dialog->updateCommandLine();
    EXPECT_TEXT(dialog->Command->toPlainText(), "");
    EXPECT_EQ(prompter.prompts().size(), 1);

    // Erase and the infrastructure run do not pass the image: their lines are built, without a warning.
    for (const bool infrastructure : {false, true}) {
        SCOPED_TRACE(infrastructure ? "infrastructure" : "Erase");
        // Drops the warnings gathered so far; the check at the end of the round expects an empty
        // list.
        prompter.clear();
        clearParams(record);
        record->setExecParamValue(QStringLiteral("InstrumentName"), instrumentText(QStringLiteral("Bec")));
        record->setExecParamValue(QStringLiteral("SeqOperation"), QStringLiteral("Erase"));
        record->setExecParamValue(QStringLiteral("ImageFormat"), QStringLiteral("1"));
        record->setExecParamValue(QStringLiteral("ImageLoadFileName"), bad);
        record->setExecParamValue(QStringLiteral("ImageSaveFileName"), bad);
        open(record, QStringLiteral("Bec"), infrastructure);
        EXPECT_TRUE(dialog->Command->toPlainText().startsWith(fakeexecPath())) << dialog->Command->toPlainText().toStdString();
        EXPECT_FALSE(dialog->Command->toPlainText().contains(bad)) << dialog->Command->toPlainText().toStdString();
        EXPECT_TRUE(prompter.prompts().isEmpty());
    }
}

// The program is one word of the line: quoted when it holds a blank or a tab, refused with a quote.
TEST_F(ExecDialogTest, TheProgramIsQuotedAsOneWord)
{
    // Filled by hand, without a dialog, for a type 1 operation. It stays the same over the cases
    // except for the executable, so a difference in the line can come only from the program's
    // name.
    FlashCommandInputs in;
    in.senthikFile = QStringLiteral("erase.senthik");
    in.applicationEntry = true;
    in.entryHasFile = true;
    in.entryType = 1;
    in.entryFileName = QStringLiteral("erase.senthik");
    const struct {
        const char* executable;
        const char* first; // the first word as the line starts, empty: no line
    } cases[] = {{"/opt/flash/prog", "/opt/flash/prog"},
                 {"/opt/flash tools/prog", "\"/opt/flash tools/prog\""},
                 {"/opt/flash\ttools/prog", "\"/opt/flash\ttools/prog\""},
                 {"\"/opt/quoted/prog\"", "\"/opt/quoted/prog\""},
                 {"/opt/a\"b/prog", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable);
        in.executable = QString::fromLatin1(c.executable);
        // Made anew for each case, so that a name refused earlier cannot be mistaken for one
        // refused now.
        QString refused;
        const QString line = buildFlashCommandLine(in, &refused);
        if (*c.first) {
            EXPECT_TRUE(line.startsWith(QString::fromLatin1(c.first) + QLatin1Char(' '))) << line.toStdString();
            // Splits the line again to prove that the program is a single word: "/opt/flash
            // tools/prog" must come back whole despite its blank. The case that arrives in quotes
            // keeps that one pair in the line, and the splitter removes it, hence the quotes taken
            // out of the expectation.
            EXPECT_EQ(splitCommandLine(line).value(0), QString::fromLatin1(c.executable).remove(QLatin1Char('"')));
            EXPECT_TRUE(refused.isEmpty());
        } else {
            EXPECT_TRUE(line.isEmpty()) << line.toStdString();
            // The caller gets back the full text it passed in, which it can show in a message.
            EXPECT_EQ(refused, in.executable);
        }
    }
}

// The lists are compared with their order: built-in operations first, then the application files
// by title, with each image variant right after its file. "Bec" gets 6 + 8 = 14 entries, and the
// choices object one more, "Test Infrastructure".
TEST_F(ExecDialogTest, OperationsOfferedByInstrumentAndMode)
{
    AppFlashPlayer* record = makeRecord();
    const QStringList builtIn = {"Check Image File's CRC", "Compare with Image File", "Load Image File",
                                 "Preload with 0's", "Preload with 1's", "Save Image File"};
    const QStringList files = {"Erase", "Program", "Read", "User", "Verify"};
    struct {
        const char* instrument;
        QStringList expected;
    } cases[] = {
        {"Bec", builtIn + QStringList{"Erase", "Program", "Program + Load Image File", "Read", "Read + Save Image File",
                                      "User", "Verify", "Verify + Load Image File"}},
        {"BecOnly", builtIn + files}, // no variants without 0x40000
        {"NoMemory", QStringList{"Erase", "Program", "Program + Load Image File", "Read", "Read + Save Image File",
                                 "User", "Verify", "Verify + Load Image File"}},
        {"Ace", files}, // neither built-in operations nor variants in ACE mode
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.instrument);
        // Needed for the instrument to change at all: open() writes its name only into an empty
        // InstrumentName. Without the clearing the second case would still run on "Bec".
        clearParams(record);
        open(record, QString::fromLatin1(c.instrument));
        EXPECT_EQ(items(dialog->FlashOperation), c.expected);
        EXPECT_EQ(choices.operTexts, c.expected + QStringList{"Test Infrastructure"});
        EXPECT_EQ(choices.showTexts, QStringList{"Status"});
    }

    // A stored operation is found by its beginning, letter case ignored.
    clearParams(record);
    // The text including " +" is a beginning of "Program + Load Image File" but not of "Program",
    // so the plain entry, which comes earlier in the list, must be passed over.
    record->setExecParamValue(QStringLiteral("SeqOperation"), QStringLiteral("pROGRAM +"));
    open(record, QStringLiteral("Bec"));
    EXPECT_TEXT(dialog->FlashOperation->currentText(), "Program + Load Image File");

    // The infrastructure run offers its result views to the plug-in object.
    open(record, QStringLiteral("Bec"), true);
    EXPECT_EQ(choices.showTexts, items(dialog->Results));
    EXPECT_TRUE(choices.showTexts.contains("Status"));
}

TEST_F(ExecDialogTest, EqualTitlesNameTheirFiles)
{
    // Two files with the same title and class. The first keeps the bare title and the second has
    // its file name added, so the entries can be told apart. makeRecord() is not used because it
    // writes its own folder; the steps below follow it.
    const QString folder = flashFolder(QStringLiteral("Same"), {{"one.senthik", senthikText(nullptr, "Prog", "ERASE", nullptr, nullptr)},
                                                                {"two.senthik", senthikText(nullptr, "Prog", "ERASE", nullptr, nullptr)}});
    ASSERT_TRUE(host->createTestConfiguration(QStringLiteral("Same")));
    QVService<QViDatabase> db;
    // Stored in the fixture's member, so that TearDown() releases it.
    ASSERT_EQ(db->testConfiguration(QStringLiteral("Same"), &configuration), 0);
    auto* record = new AppFlashPlayer(QStringLiteral("Same"), nullptr);
    record->senthikPath = folder;
    record->genFile = folder + QStringLiteral("/Same.gen");
    // The folder and the GEN name are set before the scan, and the file list is made after it, in
    // the same order as in makeRecord().
    record->scanSenthikFiles();
    record->createSenthikFileList();
    ASSERT_TRUE(configuration->addApplication(record, 0));
    // "Ace" offers neither built-in operations nor image variants, which leaves exactly the two
    // files in the list.
    open(record, QStringLiteral("Ace"));
    EXPECT_EQ(items(dialog->FlashOperation), (QStringList{"Prog", "Prog (two.senthik)"}));
    chooseOperation(QStringLiteral("Prog (two.senthik)"));
    EXPECT_TRUE(dialog->Command->toPlainText().endsWith(QStringLiteral("\"two.senthik\"")));
}

// Loads a full set of settings into the dialog, saves it and compares key by key. A value that
// loading loses shows up as soon as save() writes the widget's default over it.
TEST_F(ExecDialogTest, SaveThenLoadRestoresEveryKey)
{
    AppFlashPlayer* record = makeRecord();
    // The values fit together as the dialog would write them. Comparing reads an image, so
    // ImageFileName equals ImageLoadFileName while the save name differs. A built-in operation has
    // no application file, so the base name and the explicit file are empty and the type is 0.
    const QVSettingsMap stored = {
        {"InstrumentName", instrumentText("Bec")},
        {"OtherParams", "-x1"},
        {"VerboseLevel", "3"},
        {"Flags", QString::number(0x10000000u | 0x20000u | 0x40000u | 0x80000u)},
        {"Mode", "Single Step"},
        {"InfraOperation", "infra"},
        {"FlashOperation", "Compare with Image File"},
        {"SeqOperation", "Compare with Image File"},
        {"ImageFormat", "2"},
        {"ImageFileName", "x.hex"},
        {"ImageLoadFileName", "x.hex"},
        {"ImageSaveFileName", "save.bin"},
        {"ImageAFA", "assoc"},
        {"ImageCRC", "0x1234"},
        {"StartAddress", "0x10"},
        {"Length", "0x20"},
        {"TargetAddress", "0x30"},
        {"FileOffset", "0x40"},
        {"FlashUnit", "word"},
        {"TargetEqStartAddress", "no"},
        {"UseAWPod", "no"},
        {"UseAce", "no"},
        {"ForceAce", "no"},
        {"AWSignal", "no"},
        {"FlashSENTHIKBaseName", ""},
        {"FlashSENTHIKType", "0"},
        {"ExplicitSenthikFile", ""},
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "record" : "settings map");
        QVSettingsMap map;
        clearParams(record);
        if (round == 0) {
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                record->setExecParamValue(it.key(), it.value());
        } else {
            // A copy, because save() writes into the map that the dialog was given; stored must
            // remain unchanged to compare against.
            map = stored;
            // Not a new application: the record names its instrument too.
            record->setExecParamValue(QStringLiteral("InstrumentName"), instrumentText("Bec"));
        }
        open(record, QString(), false, round == 0 ? nullptr : &map);
        // Checked before save(), so these two show that loading has worked: format "2" selects the
        // Intel entry, and the file name is in its box.
        EXPECT_TEXT(dialog->ImageFileName->text(), "x.hex");
        EXPECT_TEXT(dialog->ImageFormat->currentText(), "Intel Hexadecimal (MCS-86)");
        dialog->save();
        // Reads from the place this round loaded from: the record in the first, the map in the
        // second.
        const auto value = [&](const QString& key) { return round == 0 ? record->execParamValue(key) : map.value(key); };
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            EXPECT_TEXT(value(it.key()), it.value()) << it.key().toStdString();
        EXPECT_TRUE(dialog->UnitWord->isChecked());
        EXPECT_TRUE(dialog->NoLogo->isChecked());
        EXPECT_TRUE(dialog->OverrideVerboseLevel->isChecked());
        EXPECT_TRUE(dialog->UsePrecompiled->isChecked());
        // Saved in an application run: the result view is no setting of its own.
        EXPECT_TRUE(value(QStringLiteral("Show")).isEmpty());
    }

    // An application file chosen: its name, type and file.
    clearParams(record);
    // "Read" comes from read.senthik, whose class READ has type 7. The file is stored by its bare
    // name, without the folder.
    record->setExecParamValue(QStringLiteral("SeqOperation"), QStringLiteral("Read"));
    open(record, QStringLiteral("Bec"));
    dialog->save();
    EXPECT_TEXT(record->execParamValue(QStringLiteral("FlashSENTHIKBaseName")), "Read");
    EXPECT_TEXT(record->execParamValue(QStringLiteral("FlashSENTHIKType")), "7");
    EXPECT_TEXT(record->execParamValue(QStringLiteral("ExplicitSenthikFile")), "read.senthik");
}

TEST_F(ExecDialogTest, LoadingRules)
{
    AppFlashPlayer* record = makeRecord();
    // Without "SeqOperation" the operation is empty: the first entry stays chosen.
    record->setExecParamValue(QStringLiteral("FlashOperation"), QStringLiteral("Read"));
    // The record holds FlashOperation "Read", yet the choice does not follow it: loading goes by
    // SeqOperation.
    open(record, QStringLiteral("Bec"));
    EXPECT_TEXT(dialog->FlashOperation->currentText(), "Check Image File's CRC");

    // An instrument the host no longer knows keeps every default.
    clearParams(record);
    record->setExecParamValue(QStringLiteral("InstrumentName"), QStringLiteral("Gone [usb:99]"));
    record->setExecParamValue(QStringLiteral("OtherParams"), QStringLiteral("-x1"));
    record->setExecParamValue(QStringLiteral("StartAddress"), QStringLiteral("0x10"));
    // Called without a name so that the unknown instrument stays in the record. The stored "-x1"
    // and "0x10" are then ignored, and the boxes show an empty text and "0".
    open(record, QString());
    EXPECT_TEXT(dialog->OtherParams->text(), "");
    EXPECT_TEXT(dialog->StartAddress->text(), "0");

    // A new application: the defaults "-h -v2 -t1" become the boxes, level 2 and one parameter.
    clearParams(record);
    record->setExecParamValue(QStringLiteral("SeqOperation"), QStringLiteral("Erase"));
    // Built without open(), which would also set the paths and refresh the line. Here the dialog
    // starts over a record that names no instrument, and the test picks one itself before it calls
    // updateInstrument().
    dialog = std::make_unique<AppFlashPlayerExecDlg>(&choices, nullptr, nullptr, true, 0, instrument, record, false,
                                                     nullptr);
    dialog->Instrument->setCurrentIndex(dialog->Instrument->findText(instrumentText("Bec")));
    dialog->OtherParams->setText(QStringLiteral("-t1"));
    dialog->updateInstrument();
    EXPECT_TRUE(dialog->NoLogo->isChecked());
    EXPECT_TRUE(dialog->OverrideVerboseLevel->isChecked());
    EXPECT_TEXT(dialog->VerboseLevel->text(), "2");
    EXPECT_TEXT(dialog->OtherParams->text(), "-t1");
    dialog->updateCommandLine();
    // Both outer blanks belong to the search: "-v2" must begin a word, and something must follow
    // "-t1". The rest of the line is left open.
    EXPECT_TRUE(dialog->Command->toPlainText().contains(QStringLiteral(" -v2 -h -M2 -t1 "))) << dialog->Command->toPlainText().toStdString();
}

TEST_F(ExecDialogTest, WidgetRules)
{
    AppFlashPlayer* record = makeRecord();
    // The two names differ, so the name box shows which of them an operation has brought in.
    record->setExecParamValue(QStringLiteral("ImageSaveFileName"), QStringLiteral("saved.bin"));
    record->setExecParamValue(QStringLiteral("ImageLoadFileName"), QStringLiteral("loaded.hex"));
    record->setExecParamValue(QStringLiteral("ImageFormat"), QStringLiteral("2"));
    open(record, QStringLiteral("Bec"));
    chooseOperation(QStringLiteral("Load Image File"));
    EXPECT_EQ(items(dialog->ImageFormat).size(), 3);
    // Saving: one format, the remembered save name.
    chooseOperation(QStringLiteral("Save Image File"));
    EXPECT_EQ(items(dialog->ImageFormat), QStringList{"Binary (Little Endian)"});
    EXPECT_TEXT(dialog->ImageFileName->text(), "saved.bin");

    // Target equals start: copied and disabled.
    chooseOperation(QStringLiteral("Program"));
    EXPECT_TRUE(dialog->TargetAddress->isEnabled());
    // The start is entered before the box is ticked, so it is the ticking that has to copy 0x77
    // into the target.
    dialog->StartAddress->setText(QStringLiteral("0x77"));
    dialog->TargetEqualsStart->setChecked(true);
    EXPECT_TEXT(dialog->TargetAddress->text(), "0x77");
    EXPECT_FALSE(dialog->TargetAddress->isEnabled());
    // The image variant has a file offset and no target.
    chooseOperation(QStringLiteral("Program + Load Image File"));
    EXPECT_FALSE(dialog->TargetEqualsStart->isEnabled());
    EXPECT_TRUE(dialog->FileOffset->isEnabled());
    EXPECT_FALSE(dialog->ImageAFA->isEnabled());

    // ACE mode forces bytes.
    dialog->UnitWord->setChecked(true);
    // The unit is set to word just before; otherwise the check for bytes would pass without the
    // forced change.
    dialog->ForceACE->setChecked(true);
    EXPECT_TRUE(dialog->UnitByte->isChecked());
    EXPECT_FALSE(dialog->UnitByte->isEnabled());
    EXPECT_FALSE(dialog->UnitWord->isEnabled());

    // The description of an application file and its image variant.
    clearParams(record);
    record->setExecParamValue(QStringLiteral("SeqOperation"), QStringLiteral("Program + Load"));
    open(record, QStringLiteral("Bec"));
    // The first two parts come from the description and the range that writeFlashFolder() puts
    // into prog.senthik, followed by the file's name. The last paragraph belongs to the image
    // variant.
    EXPECT_TEXT(dialog->OperationDescription->toPlainText(),
                "Programs it\n\nRange = 0x0-0xFFFF\nApplication File = prog.senthik\n\nLoad Image File and execute Flash "
                "Operation.\nThe Image File size may exceed the image memory size of the controller.");

    // The I/O pins tab: only an instrument with parallel I/O that does not exclude it.
    for (const auto& [name, enabled] : {std::pair{"Pio", true}, std::pair{"NoPio", false}, std::pair{"Bec", false}}) {
        clearParams(record);
        open(record, QString::fromLatin1(name));
        // The page is found by its widget, not by a number, since the host's pages take the place
        // of the form's and shift the positions.
        QTabWidget* tabs = dialog->InstrumentOptions;
        EXPECT_EQ(tabs->isTabEnabled(tabs->indexOf(dialog->TabPage_4)), enabled) << name;
    }
}

TEST_F(ExecDialogTest, ChecksumAndSizeButtons)
{
    AppFlashPlayer* record = makeRecord();
    ASSERT_TRUE(writeFile(projectPath + "/Flash/abc.bin", "abc"));
    record->setExecParamValue(QStringLiteral("SeqOperation"), QStringLiteral("Load Image File"));
    open(record, QStringLiteral("Bec"));
    // Setting the name is enough to compute the checksum; no button is pressed. The size, in
    // contrast, is filled in by OnCalcSize() below, as the decimal byte count 3.
    dialog->ImageFileName->setText(QStringLiteral("abc.bin")); // relative to the application folder
    EXPECT_TEXT(dialog->ImageCRC->text(), "0x8e6666b3");
    dialog->OnCalcSize();
    EXPECT_TEXT(dialog->Length->text(), "3");
    ASSERT_TRUE(writeFile(projectPath + "/Flash/locked.bin", "x"));
    QFile::setPermissions(projectPath + "/Flash/locked.bin", QFileDevice::Permissions());
    dialog->ImageFileName->setText(QStringLiteral("nothing.bin"));
    EXPECT_TEXT(dialog->ImageCRC->text(), "undefined");
    // An Intel-hex image name that is a FIFO: no checksum, and the dialog is not held.
    ASSERT_EQ(::mkfifo(QFile::encodeName(projectPath + "/Flash/pipe.hex").constData(), 0644), 0);
    // Brings a real checksum back first. Without this the box would still say "undefined" from the
    // file that does not exist, and the check after the FIFO would prove nothing.
    dialog->ImageFileName->setText(QStringLiteral("abc.bin"));
    dialog->ImageFileName->setText(QStringLiteral("pipe.hex"));
    EXPECT_TEXT(dialog->ImageCRC->text(), "undefined");
    dialog->ImageFileName->setText(QString());
    EXPECT_TEXT(dialog->ImageCRC->text(), "undefined"); // an empty name leaves the text alone
}

// Tests the computation alone, with no host or dialog: the result code, the CRC and the number of
// bytes that went into it.
TEST(ImageChecksumTest, CrcOfFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath("abc"), "abc"));
    ASSERT_TRUE(writeFile(dir.filePath("xxabcyy"), "xxabcyy"));
    ASSERT_TRUE(writeFile(dir.filePath("empty"), ""));
    // Files larger than one read block (64 KiB): the checksum runs on over every block. The values
    // come from a bitwise computation of the same CRC outside the suite.
    const auto pattern = [](qsizetype size) {
        QByteArray bytes(size, Qt::Uninitialized);
        // Byte 0 is 1, byte 1 is 131 + 1 = 132, and byte 256 is 7 + 1 = 8, because 256 * 131
        // leaves nothing in the low eight bits. The shifted term thus keeps neighbouring runs of
        // 256 bytes from being equal.
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 131 + (i >> 8) * 7 + 1) & 0xFF);
        return bytes;
    };
    ASSERT_TRUE(writeFile(dir.filePath("block+1"), pattern(65537)));
    ASSERT_TRUE(writeFile(dir.filePath("1mib"), pattern(1 << 20)));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0644), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    // A length of 0 means up to the end of the file, and a longer one than the file has is cut
    // there: skipping 2 of 7 bytes and asking for 100 counts 5. The result is 0 on success, also
    // for an empty file, and 1 when there is nothing to read from. The range at 65530 takes 6
    // bytes before the 65536 mark and 14 after it.
    struct {
        const char* file;
        quint64 skip, length;
        int result;
        quint32 crc;
        quint64 count;
    } cases[] = {
        {"abc", 0, 0, 0, 0x8e6666b3u, 3},
        {"xxabcyy", 2, 3, 0, 0x8e6666b3u, 3},
        {"xxabcyy", 2, 100, 0, 0, 5}, // to the end: not the same bytes
        {"empty", 0, 0, 0, 0, 0},
        {"block+1", 0, 0, 0, 0x16dc090bu, 65537},
        {"1mib", 0, 0, 0, 0x51235401u, 1 << 20},
        {"1mib", 65530, 20, 0, 0x72660f20u, 20}, // a range across the first block's end
        {"1mib", 10, 0, 0, 0x35a241c7u, (1 << 20) - 10},
        {"missing", 0, 0, 1, 0, 0},
        {"fifo", 0, 0, 1, 0, 0}, // not opened to wait for a writer: no checksum, no hang
        {"folder", 0, 0, 1, 0, 0},
        {"", 0, 0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ImageChecksum checksum;
        // An empty name is passed on empty. Joined to the temporary folder it would only repeat
        // the folder case.
        checksum.fileName = *c.file ? dir.filePath(QString::fromLatin1(c.file)) : QString();
        checksum.skip = c.skip;
        checksum.length = c.length;
        quint32 out = 0;
        EXPECT_EQ(checksum.compute(&out), c.result);
        // A count of 5 marks the one row without a known CRC; there it is enough that the value
        // differs from that of "abc".
        if (c.count != 5) {
            EXPECT_EQ(out, c.crc);
        } else {
            EXPECT_NE(out, 0x8e6666b3u);
        }
        EXPECT_EQ(checksum.count, c.count);
    }
}

TEST(FlashNumbersTest, CNumbersAndEnvironment)
{
    // Numbers follow the C prefixes: "010" is octal 8 and " 0X1f " is 31 with its blanks ignored.
    // "0x" without digits fails. 2389075635 is 0x8e6666b3, beyond the range of a signed 32-bit
    // number.
    const struct {
        const char* text;
        bool ok;
        quint64 value;
    } cases[] = {{"0x1000", true, 4096}, {"010", true, 8}, {"12", true, 12}, {" 0X1f ", true, 31},
                 {"abc", false, 0},     {"", false, 0},    {"0x", false, 0}, {"2389075635", true, 2389075635u}};
    for (const auto& c : cases) {
        // Starts at a value that no case expects, so the failing cases show that the parser sets 0
        // and does not leave the variable as it was.
        quint64 value = 99;
        EXPECT_EQ(parseCNumber(QString::fromLatin1(c.text), value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    // Longer than the limit: of 70000 characters the first 65535 are expected by count, and an
    // unset variable gives an empty text.
    qputenv("QV_FLASH_TEST_VALUE", QByteArray(70000, 'v'));
    EXPECT_EQ(environmentValue(QStringLiteral("QV_FLASH_TEST_VALUE")).size(), 65535);
    qunsetenv("QV_FLASH_TEST_VALUE");
    EXPECT_TRUE(environmentValue(QStringLiteral("QV_FLASH_TEST_VALUE")).isEmpty());
}

TEST_F(ExecDialogTest, FormSlotsListsAndCaption)
{
    AppFlashPlayer* record = makeRecord();
    open(record, QStringLiteral("Bec"));
    const QMetaObject* form = &appFlashPlayerexecform::staticMetaObject;
    QStringList slotList;
    // Starting at methodOffset() leaves out the slots inherited from the Qt classes. The order is
    // that of the declarations, so a slot added, removed or moved in the form changes the count or
    // the positions checked below.
    for (int i = form->methodOffset(); i < form->methodCount(); ++i)
        if (form->method(i).methodType() == QMetaMethod::Slot)
            slotList.append(QString::fromLatin1(form->method(i).methodSignature()));
    ASSERT_EQ(slotList.size(), 62);
    EXPECT_TEXT(slotList.first(), "OnOK()");
    EXPECT_TEXT(slotList[5], "OnFreqSlider(int)");
    EXPECT_TEXT(slotList[40], "OnFlashOperation()");
    EXPECT_TEXT(slotList[60], "OnFlashWord(bool)");
    EXPECT_TEXT(slotList.last(), "languageChange()");

    // The form without the dialog's logic on top, to see the texts, sizes and states that it
    // brings along itself.
    appFlashPlayerexecform bare;
    EXPECT_TEXT(bare.windowTitle(), "Execute Flash Runner Application: FlashApp_1");
    EXPECT_GE(bare.width(), 631);
    EXPECT_GE(bare.height(), 569);
    EXPECT_FALSE(bare.btnReset->isEnabled());
    const QStringList gang = items(bare.GangMode);
    ASSERT_EQ(gang.size(), 15);
    EXPECT_TEXT(gang.last(), "1234");
    EXPECT_EQ(items(bare.Instrument).size(), 9 - 1); // the flash programmers, not the tester
    bare.UnitWord->setChecked(true);
    EXPECT_FALSE(bare.CalcSize->isEnabled());

    // The dialog: the options pages of the host replace the form's, "I/O Pins" last.
    QTabWidget* tabs = dialog->InstrumentOptions;
    // The first two pages are checked from the front and "I/O Pins" from the back, so the number
    // of pages between them does not matter. The form's own page must no longer be in the widget,
    // which indexOf() reports as -1.
    EXPECT_TEXT(tabs->tabText(0), "Application");
    EXPECT_TEXT(tabs->tabText(1), "Flash Data");
    EXPECT_TEXT(tabs->tabText(tabs->count() - 1), "I/O Pins");
    EXPECT_EQ(tabs->indexOf(dialog->tab), -1);
    EXPECT_TRUE(dialog->Command->isReadOnly());
}

} // namespace
