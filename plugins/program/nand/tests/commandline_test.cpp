// The programmer command line of NAND runs, as the dialog writes it into the Command field (and
// execution setting "CmdLine") when the plug-in fills it from the application's settings, and the
// widget-free rules behind it.
#include "nandexecsupport.h"

#include <qvnandexecrules.h>
#include <qvframework/qvhelpers.h>

namespace nand {
namespace {

// Tests the full way from stored settings to finished line: the settings go into the record, the
// plug-in fills its dialog from them and commits it, and the line is read back from the record.
// The NandCommandRules tests further down call the rule functions directly, without this fixture.
class CommandLineTest : public NandExecFixture<cluster::ExecTest> {
protected:
    // The command the plug-in's dialog builds for the application's settings (through
    // instrumentOptions, which fills the dialog and commits it into the record).
    QString commandFor(bool infrastructure, const QVSettingsMap& params)
    {
        // The record outlives a call, so the keys a case may set are emptied first; a range or
        // handler of the case before would otherwise show up in this command. Emptying "CmdLine"
        // also keeps an old line from being taken for a new one.
        for (const char* key : {"Flags", "SeqOperation", "FlashOperation", "BadBlockHandler", "BadBlockHandlerSettingsFile",
                                "NandFlashInitialized", "StartBlock", "LengthBlocks", "FileOffset", "ImageFileName",
                                "ImageLoadFileName", "ImageSaveFileName", "Show", "InfraOperation", "OtherParams", "CmdLine"})
            nand()->setExecParamValue(QString::fromLatin1(key), QString());
        // Written before params, so that a case can name another instrument, as the NP0 case does.
        nand()->setExecParamValue(QStringLiteral("InstrumentName"), QStringLiteral("NP1 [usb:1]"));
        setParams(params);
        auto seq = held<QViAppSequence>(kModule, "QViAppSequence");
        // 0 is expected even for a refused command; a refusal shows in the empty "CmdLine"
        // instead.
        EXPECT_EQ(seq->instrumentOptions(QStringLiteral("Nand1"), QString(), infrastructure, nullptr), 0);
        return nand()->execParamValue(QStringLiteral("CmdLine"));
    }
};

TEST_F(CommandLineTest, EachOperationRoleAndOptionGivesItsCommand)
{
    loadExec(kExecNand);
    struct Case {
        const char* name;
        bool infrastructure;
        QVSettingsMap params;
        QString command; // "P" stands for the program
    };
    // Values for the three range fields and the image at once, so a case also shows which of them
    // its operation drops: code 6 keeps " -r1,2" and loses the offset 3 and the image.
    const QVSettingsMap range{{"StartBlock", "1"}, {"LengthBlocks", "2"}, {"FileOffset", "3"},
                              {"ImageLoadFileName", "/img/a.bin"}};
    auto with = [](QVSettingsMap map, const QVSettingsMap& more) {
        // insert replaces an existing key, so the case's own values win over the shared ones.
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            map.insert(it.key(), it.value());
        return map;
    };
    // Lines are compared whole, so order and blanks count. Flags 0x40000 gives " -h" and 0x20000
    // gives " -nf"; " -tck 10 -pod" comes from the host's option pages; an application case that
    // names no handler expects BFM_table. In the first case the parts are " -xp -h -M2", the
    // handler with its file, " -i", the page text, " -c", the range, the image and the xdl name.
    const Case cases[] = {
        {"program with logo off and a handler that takes a settings file", false,
         with(range, {{"SeqOperation", "Program blocks"}, {"Flags", "0x40000"}, {"BadBlockHandler", "BFM_table"},
                      {"BadBlockHandlerSettingsFile", "/s/bb.xsl"}, {"NandFlashInitialized", "yes"}}),
         R"(P -xp -h -M2 -BBFM_table -b"/s/bb.xsl" -i -tck 10 -pod -c -r1,2,3 -dB,"/img/a.bin" "Nand1.xdl")"},
        {"a handler without settings file passes none", false,
         {{"SeqOperation", "Initialize the Flash"}, {"BadBlockHandler", "BFM_minimal"},
          {"BadBlockHandlerSettingsFile", "/s/bb.xsl"}},
         R"(P -xf -M2 -BBFM_minimal -tck 10 -pod -c "Nand1.xdl")"},
        {"infrastructure", true, {{"Show", "Status"}, {"InfraOperation", "capture"}},
         R"(P -ss -M2 -tck 10 -pod -uf -c "Nand1.gen" "capture")"},
        {"code 1 without range", false, with(range, {{"SeqOperation", "Verify the ID code of the Flash"}}),
         R"(P -xi -M2 -BBFM_table -tck 10 -pod -c "Nand1.xdl")"},
        {"code 4 without range", false, with(range, {{"SeqOperation", "Show bad physical blocks of the Flash"}}),
         R"(P -xs -M2 -BBFM_table -tck 10 -pod -c "Nand1.xdl")"},
        {"code 5 with start and length, empty fields as 0", false,
         {{"SeqOperation", "Erase the selected logical blocks"}, {"StartBlock", " 7 "}, {"FileOffset", "9"}},
         R"(P -xe -M2 -BBFM_table -tck 10 -pod -c -r7,0 "Nand1.xdl")"},
        {"code 6", false, with(range, {{"SeqOperation", "Blankcheck blocks"}}),
         R"(P -xb -M2 -BBFM_table -tck 10 -pod -c -r1,2 "Nand1.xdl")"},
        {"code 8 with the offset and image", false, with(range, {{"SeqOperation", "Verify blocks"}}),
         R"(P -xv -M2 -BBFM_table -tck 10 -pod -c -r1,2,3 -dB,"/img/a.bin" "Nand1.xdl")"},
        {"code 9 with range and the save image", false,
         with(range, {{"SeqOperation", "Read back the selected logical blocks from Flash"}, {"ImageSaveFileName", "/out/r.bin"}}),
         R"(P -xr -M2 -BBFM_table -tck 10 -pod -c -r1,2 -dB,"/out/r.bin" "Nand1.xdl")"},
        {"precompiled and other parameters", false,
         {{"SeqOperation", "Blankcheck blocks"}, {"Flags", "0x20000"}, {"OtherParams", "-z  \"raw\""}},
         R"(P -xb -M2 -z  "raw" -BBFM_table -tck 10 -pod -c -nf -r0,0 "Nand1.xdl")"},
    };
    const QString program = cluster::fakeexecPath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString expected = c.command;
        // Replaces the one character at position 0, so another "P" further on would stay.
        expected.replace(0, 1, program);
        EXPECT_TEXT(commandFor(c.infrastructure, c.params), expected);
    }
    // The working folder: project, configuration and application joined and cleaned.
    EXPECT_TEXT(nand()->execParamValue(QStringLiteral("WorkDir")), QDir::cleanPath(projectPath + "/Nand1/Nand1"));

    // An instrument without operations: no operation, range or image; the GEN and xdl names end it.
    const QString none = commandFor(false, {{"SeqOperation", "Program blocks"}, {"InstrumentName", "NP0 [usb:2]"}});
    // No operation is offered here, so the stored "Program blocks" has no effect: the builder sees
    // no code from 1 to 9 and does not clear the GEN name, which comes before the xdl name.
    EXPECT_TEXT(none, program + R"( -M2 -BBFM_table -tck 10 -pod -c "Nand1.gen" "Nand1.xdl")");
}

TEST_F(CommandLineTest, FileNamesAreCutAtTheLastSlashOnlyAndQuotedNamesWithAQuoteAreRefused)
{
    loadExec(kExecNand);
    const QString program = cluster::fakeexecPath();
    // The folder part must go: "sub/dir/x.gen" is written as "x.gen". No infrastructure operation
    // is stored, so the line ends with "infra".
    nand()->setFileName(QStringLiteral("gen"), QStringLiteral("sub/dir/x.gen"));
    EXPECT_TEXT(commandFor(true, {{"Show", "Status"}}), program + R"( -ss -M2 -tck 10 -pod -uf -c "x.gen" "infra")");

    // A quote in a file name the line quotes: a box names it and nothing can start.
    QVScriptedPrompter prompter;
    // The image path keeps its folders in the line, so a quote counts wherever it stands in the
    // path.
    EXPECT_TRUE(commandFor(false, {{"SeqOperation", "Program blocks"}, {"ImageLoadFileName", "/img/a\" -x.bin"}}).isEmpty());
    // The handler is named because the settings file is checked just for one that takes a file,
    // and BFM_table does.
    EXPECT_TRUE(commandFor(false, {{"SeqOperation", "Blankcheck blocks"},
                                   {"BadBlockHandler", "BFM_table"},
                                   {"BadBlockHandlerSettingsFile", "/s/\"b.xsl"}})
                    .isEmpty());
    // One box per refused command, in the order of the calls.
    EXPECT_EQ(prompter.captions(), (QStringList{"NAND Flash Program", "NAND Flash Program"}));
    EXPECT_EQ(prompter.texts().value(0), commandWordRefusedText(QStringLiteral("/img/a\" -x.bin")));
}

TEST_F(CommandLineTest, WithoutHandlersTheOptionIsWrittenAlone)
{
    // The library then gives an empty list, so the stored BFM_table matches nothing and no name
    // follows " -B".
    qputenv("ASKARN_HANDLERS", askarnFixture("empty.txt").toLocal8Bit());
    loadExec(kExecNand);
    EXPECT_TEXT(commandFor(false, {{"SeqOperation", "Blankcheck blocks"}, {"BadBlockHandler", "BFM_table"}}),
                cluster::fakeexecPath() + R"( -xb -M2 -B -tck 10 -pod -c -r0,0 "Nand1.xdl")");
}

TEST(NandCommandRules, AProgramWithABlankIsQuotedAndNoProgramGivesNoCommand)
{
    QVNandCommandInputs in;
    in.program = QStringLiteral("/opt/flash tools/prog");
    in.operationCode = 2;
    in.xdlFile = QStringLiteral("a.xdl");
    // A text that is already there shows that the first call replaces it and the second empties
    // it.
    QString command = QStringLiteral("old");
    ASSERT_TRUE(buildNandCommandLine(in, command));
    EXPECT_TEXT(command, R"("/opt/flash tools/prog" -xf -M2 -B -c "a.xdl")");
    // The operation and xdl name stay set: the missing program alone decides.
    in.program.clear();
    ASSERT_TRUE(buildNandCommandLine(in, command));
    EXPECT_TRUE(command.isEmpty());

    // Only "/" separates: a name with backslashes stays whole.
    QVNandCommandInputs infra;
    // resultIndex keeps its default -1 and so adds no option, and the empty infraOperation lets
    // the marker close the line.
    infra.program = QStringLiteral("prog");
    infra.infrastructure = true;
    infra.infraMarker = QStringLiteral("infra");
    infra.genFile = QStringLiteral("sub\\dir\\x.gen");
    ASSERT_TRUE(buildNandCommandLine(infra, command));
    EXPECT_TEXT(command, R"(prog -M2 -uf -c "sub\dir\x.gen" "infra")");

    // Text that is no number and empty text give the same 0.
    for (const auto& [text, number] : {std::pair{"0x10", 16}, {"010", 8}, {"12", 12}, {"abc", 0}, {"", 0}})
        EXPECT_EQ(nandBlockCount(QString::fromLatin1(text)), number) << text;
}

// A range value is one number of 0 or more (an empty field is 0); anything else gives no line
// and a refusal naming the field. Only the values the operation carries are read.
TEST(NandCommandRules, RangeValuesAreOneNumberEachOrRefusedNamingTheirField)
{
    // range tells three outcomes apart: a text that must follow " -c", an empty string for a line
    // without a range, and null for a refusal.
    const struct {
        const char* name;
        int code;
        const char *start, *length, *offset;
        const char* range;   // the range part of the line, or null: refused
        const char* refused; // the field named then
    } cases[] = {
        {"numbers in the bases of the job's block count", 7, "0x1f", "010", " 512 ", " -r0x1f,010,512", nullptr},
        {"empty fields are 0", 7, "", "  ", "", " -r0,0,0", nullptr},
        {"a typo", 7, "1O", "2", "3", nullptr, "Start Block"},
        {"a negative length", 5, "1", "-5", "", nullptr, "Length (blocks)"},
        {"a plus sign", 5, "+1", "2", "", nullptr, "Start Block"},
        {"a blank inside", 8, "1", "2", "x y", nullptr, "File Offset (bytes)"},
        {"two numbers", 9, "1 2", "2", "", nullptr, "Start Block"},
        {"a length beyond a job's count", 6, "0", "4294967296", "", nullptr, "Length (blocks)"},
        {"an offset the operation does not carry", 5, "1", "2", "x y", " -r1,2", nullptr},
        {"no range for operations 1 to 4", 2, "1O", "-5", "x y", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QVNandCommandInputs in;
        in.program = QStringLiteral("prog");
        in.operationCode = c.code;
        in.startBlock = QString::fromLatin1(c.start);
        in.lengthBlocks = QString::fromLatin1(c.length);
        in.fileOffset = QString::fromLatin1(c.offset);
        QString command = QStringLiteral("old");
        QString refusal;
        const bool built = buildNandCommandLine(in, command, &refusal);
        // The separate check and the builder must agree, with both texts empty when the line is
        // built.
        EXPECT_EQ(nandRangeRefusal(in), refusal);
        if (!c.refused) {
            ASSERT_TRUE(built) << refusal.toStdString();
            // For an operation with an image, " -dB," must follow the last value directly, which
            // pins down where the range ends.
            EXPECT_TRUE(command.contains(QStringLiteral(" -c") + QLatin1String(c.range) +
                                         (nandOperationHasImage(c.code) ? QStringLiteral(" -dB,") : QString())))
                << command.toStdString();
            // Each value is one word of the line.
            EXPECT_EQ(splitCommandLine(command).filter(QStringLiteral("-r")).size(), QString(c.range).isEmpty() ? 0 : 1);
            continue;
        }
        EXPECT_FALSE(built);
        EXPECT_EQ(command, QStringLiteral("old"));
        // Picks the field's text as typed, with its blanks, because the message does not trim it.
        const QString typed = QString::fromLatin1(c.refused == QLatin1String("Start Block") ? c.start
                                                  : c.refused == QLatin1String("Length (blocks)") ? c.length
                                                                                                   : c.offset);
        EXPECT_EQ(refusal, QStringLiteral("%1 '%2' is not a number of 0 or more; the programmer is not started.")
                               .arg(QLatin1String(c.refused), typed));
    }
}

} // namespace
} // namespace nand
