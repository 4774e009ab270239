// The I/O pins options without widgets: number texts, the option builder, the utility command
// against the host stand-in's instrument service, and the reading of the result file.
#include <qvframework/qvappiopins.h>
#include <qvframework/qvihost.h>
#include <qvhost/host.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using namespace qvio;

// Overwrites all six words, so parameters left out become 0 and a second call does not keep values
// of the first. TAP numbers start at 1, the array at 0.
void setTap(InstrSettings& s, int tap, std::uint32_t flags, std::int32_t w6 = 0, std::int32_t w7 = 0,
            std::int32_t w8 = 0, std::int32_t w9 = 0, std::int32_t w10 = 0)
{
    std::int32_t* w = s.tap[tap - 1].word;
    w[WordFlags] = static_cast<std::int32_t>(flags);
    w[WordWriteControl] = w6;
    w[WordWriteData] = w7;
    w[WordReadControl] = w8;
    w[WordReadData] = w9;
    w[WordUw3] = w10;
}

TEST(IOPinsNumbers, TextsAndTypedValues)
{
    // Binary with at least four digits: 5 is padded to 0b0101, while 31 needs five digits and gets
    // no padding.
    const std::pair<std::uint32_t, const char*> shown[] = {
        {0, "0b0000"}, {5, "0b0101"}, {15, "0b1111"}, {31, "0b11111"}, {0xFFFFFFFFu, "0b11111111111111111111111111111111"}};
    for (const auto& [value, text] : shown)
        EXPECT_EQ(numberText(value), QLatin1String(text)) << value;

    // Leading blanks and trailing text are tolerated, so " 12" and "12abc" both give 12, and 010
    // is octal 8. The accepted range runs from -2147483648 to 4294967295. One step outside it
    // gives 0, neither wrapped nor clamped, and so do 33 binary digits.
    const std::pair<const char*, std::uint32_t> typed[] = {
        {"0b101", 5},  {"0B101", 5},      {"5", 5},           {"0x5", 5},         {"05", 5},        {"010", 8},
        {"zz", 0},     {"", 0},           {"0b", 0},          {"0b2", 0},         {" 12", 12},      {"12abc", 12},
        {"0X1f", 31},  {"-1", 0xFFFFFFFFu}, {"4294967295", 0xFFFFFFFFu}, {"4294967296", 0}, {"09", 0},
        {"0b11111111111111111111111111111111", 0xFFFFFFFFu}, {"0b111111111111111111111111111111111", 0},
        {"0x", 0},     {"-2147483649", 0}};
    for (const auto& [text, value] : typed)
        EXPECT_EQ(parseNumber(QString::fromLatin1(text)), value) << text;
}

// Storing goes through unsigned text although the words are signed, so the values include both
// sides of the sign bit.
TEST(IOPinsNumbers, StoredWordsRoundTripEveryValue)
{
    for (const std::uint32_t v : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
        const auto word = static_cast<std::int32_t>(v);
        EXPECT_EQ(parseStored(storedText(word)), v) << v;
    }
    EXPECT_EQ(storedText(static_cast<std::int32_t>(0x80000000u)), QStringLiteral("2147483648"));
    // Older settings hold signed texts; they read as the same words.
    EXPECT_EQ(parseStored(QStringLiteral("-2147483648")), 0x80000000u);
    EXPECT_EQ(parseStored(QStringLiteral("-1")), 0xFFFFFFFFu);
    // Stored texts are read more strictly than typed ones: the whole text must be a decimal
    // number. "0x10" gives 0 here, whereas a typed "0x5" gives 5.
    for (const char* bad : {"", "x", "0x10", "4294967296", "-2147483649", "1.5"})
        EXPECT_EQ(parseStored(QString::fromLatin1(bad)), 0u) << bad;
}

TEST(IOPinsNumbers, TapLists)
{
    EXPECT_EQ(tapListText(0), QStringLiteral("<none>"));
    // Bit 0 stands for TAP 1, so 0x5 has bits 0 and 2 set and names TAPs 1 and 3. The digits
    // follow each other without a separator.
    EXPECT_EQ(tapListText(0x5), QStringLiteral("13"));
    EXPECT_EQ(tapListText(0xF), QStringLiteral("1234"));
    // 0x18 has bits 3 and 4 set, TAPs 4 and 5, and the fifth is dropped from the text.
    EXPECT_EQ(tapListText(0x18), QStringLiteral("4")); // only TAPs 1 to 4 are named
}

// One row of the option table: setUp changes a fresh default block, and the four texts are what
// the builder must return for -L and for the read, write and write-read modes. maxTaps matters to
// the -L option only.
struct OptionCase {
    const char* name;
    std::function<void(InstrSettings&)> setUp;
    int maxTaps;
    const char* l;
    const char* read;
    const char* write;
    const char* writeRead;
};

TEST(IOPinsOptions, BuilderTable)
{
    const OptionCase cases[] = {
        {"defaults", [](InstrSettings&) {}, 4, "", "", "", ""},
        {"four TAPs writing the same values: no TAP list",
         [](InstrSettings& s) {
             // A group that covers all four TAPs is written without its list, so -uo1,2 has no
             // ",1234" behind it.
             for (int t = 1; t <= 4; ++t)
                 setTap(s, t, TapWriteIo, 1, 2);
         },
         4, "", "", " -uo1,2", ""},
        {"TAPs 1 and 3 writing 1,2",
         [](InstrSettings& s) {
             setTap(s, 1, TapWriteIo, 1, 2);
             setTap(s, 3, TapWriteIo, 1, 2);
         },
         4, "", "", " -uo1,2,13", ""},
        {"groups in order of first appearance, identical groups merged",
         [](InstrSettings& s) {
             // TAPs 1 and 3 share 7,0 and TAPs 2 and 4 share 3,3. The first group comes first
             // because TAP 1 opens it. The read flag of TAP 4 does not split its write group; it
             // only shows up in the read text.
             setTap(s, 1, TapWriteIo, 7, 0);
             setTap(s, 2, TapWriteIo, 3, 3);
             setTap(s, 3, TapWriteIo, 7, 0);
             setTap(s, 4, TapWriteIo | TapReadIo, 3, 3);
         },
         4, "", " -ui,4", " -uo7,0,13 -uo3,3,24", ""},
        {"four different groups",
         [](InstrSettings& s) {
             for (int t = 1; t <= 4; ++t)
                 setTap(s, t, TapWriteIo, t, 0);
         },
         4, "", "", " -uo1,0,1 -uo2,0,2 -uo3,0,3 -uo4,0,4", ""},
        {"header bit 28 clear: no I/O option at all, the one-number -L",
         [](InstrSettings& s) {
             // Clears the enabling bit that a default block has. All TAPs are still set to write
             // and read, which shows that the header bit overrides them, and -L falls back to the
             // single number 12 without a second one.
             s.header[0] = 0;
             s.header[4] = 12;
             for (int t = 1; t <= 4; ++t)
                 setTap(s, t, TapWriteIo | TapReadIo, 1, 2);
         },
         4, " -L12", "", "", ""},
        {"bit 28 clear, word 4 not above 0", [](InstrSettings& s) { s.header[0] = 0; s.header[4] = 0; }, 4, "", "", "", ""},
        {"two-number -L, second number given", [](InstrSettings& s) { s.header[4] = 10; s.header[5] = 3; }, 4, " -L10,3", "", "", ""},
        {"two-number -L, half the first", [](InstrSettings& s) { s.header[4] = 11; }, 4, " -L11,5", "", "", ""},
        {"per-TAP -L groups",
         [](InstrSettings& s) {
             // TAPs 1 and 3 hold the same pair and become one group, TAP 2 gets its own. TAP 4
             // keeps its default words and appears in no group.
             s.header[0] |= static_cast<std::int32_t>(HeaderPerTapL);
             s.header[4] = 99; // not used in the per-TAP form
             s.tap[0].word[WordL1] = 10;
             s.tap[0].word[WordL2] = 5;
             s.tap[1].word[WordL1] = 20;
             s.tap[1].word[WordL2] = 4;
             s.tap[2].word[WordL1] = 10;
             s.tap[2].word[WordL2] = 5;
         },
         4, " -L10,5,13 -L20,4,2", "", "", ""},
        {"per-TAP -L, all four alike",
         [](InstrSettings& s) {
             // As with -uo, one group over all four TAPs drops the list, giving -L8,4.
             s.header[0] |= static_cast<std::int32_t>(HeaderPerTapL);
             for (int t = 0; t < 4; ++t) {
                 s.tap[t].word[WordL1] = 8;
                 s.tap[t].word[WordL2] = 4;
             }
         },
         4, " -L8,4", "", "", ""},
        {"per-TAP -L only up to maxTaps",
         [](InstrSettings& s) {
             // All four TAPs hold 8,4, but with maxTaps 2 only the first two are looked at. The
             // group no longer covers all four, so its list 12 is written out.
             s.header[0] |= static_cast<std::int32_t>(HeaderPerTapL);
             for (int t = 0; t < 4; ++t) {
                 s.tap[t].word[WordL1] = 8;
                 s.tap[t].word[WordL2] = 4;
             }
         },
         2, " -L8,4,12", "", "", ""},
        {"per-TAP -L: a group of TAPs beyond 4 cannot be named and is left out",
         [](InstrSettings& s) {
             // TAPs 1 and 7 share 8,4, of which only the 1 can be named. TAP 6 stands alone with
             // 6,3, and its option is dropped entirely: without a list it would read as meant for
             // all TAPs.
             s.header[0] |= static_cast<std::int32_t>(HeaderPerTapL);
             s.tap[0].word[WordL1] = 8;
             s.tap[0].word[WordL2] = 4;
             s.tap[5].word[WordL1] = 6;
             s.tap[5].word[WordL2] = 3;
             s.tap[6].word[WordL1] = 8;
             s.tap[6].word[WordL2] = 4;
         },
         8, " -L8,4,1", "", "", ""},
        {"read through -uw",
         [](InstrSettings& s) {
             // The header flag and the TAP's own mark must both be set for -uw. TAP 2 lacks the
             // mark and stays with -ui. The option carries three words, so TAP 4, which differs
             // only in the third, forms a group of its own.
             s.header[0] |= static_cast<std::int32_t>(HeaderReadThroughUw);
             setTap(s, 1, TapReadIo | TapReadThroughUw, 0, 0, 1, 2, 3);
             setTap(s, 2, TapReadIo);
             setTap(s, 3, TapReadIo | TapReadThroughUw, 0, 0, 1, 2, 3);
             setTap(s, 4, TapReadIo | TapReadThroughUw, 0, 0, 1, 2, 4);
         },
         4, "", " -ui,2", "", " -uw1,2,3,13 -uw1,2,4,4"},
        {"-uw marks without the header flag read through -ui",
         [](InstrSettings& s) {
             // The marks alone have no effect. All four TAPs count as plain reads, and one group
             // of four needs no list, leaving a bare -ui.
             for (int t = 1; t <= 4; ++t)
                 setTap(s, t, TapReadIo | TapReadThroughUw, 0, 0, 1, 2, 3);
         },
         4, "", " -ui", "", ""},
        {"negative words are written as they are held",
         [](InstrSettings& s) { setTap(s, 2, TapWriteIo, -1, static_cast<std::int32_t>(0x80000000u)); },
         4, "", "", " -uo-1,-2147483648,2", ""},
    };
    // Every row is run through all modes, so a row also proves that its settings do not leak into
    // the options of another mode. Each option text starts with a blank and can be appended to a
    // command directly.
    for (const OptionCase& c : cases) {
        InstrSettings s;
        c.setUp(s);
        EXPECT_EQ(lOption(s, c.maxTaps, false), QLatin1String(c.l)) << c.name;
        EXPECT_EQ(ioOption(s, ModeRead), QLatin1String(c.read)) << c.name;
        EXPECT_EQ(ioOption(s, ModeWrite), QLatin1String(c.write)) << c.name;
        EXPECT_EQ(ioOption(s, ModeWriteRead), QLatin1String(c.writeRead)) << c.name;
        // The last argument suppresses -L whatever the block holds.
        EXPECT_EQ(lOption(s, c.maxTaps, true), QString()) << c.name;
    }
    // A mode outside the three known ones gives an empty text.
    EXPECT_EQ(ioOption(InstrSettings(), 5), QString());
}

// The utility command needs the instrument service of the host stand-in.
class IOPinsCommand : public ::testing::Test {
protected:
    // Registers three instruments that differ in what a command needs: QV1 is complete, PLD9 has
    // another kind, no address and a blank in its path, and Bare has no program. The order counts,
    // because a test below expects PLD9 to be number 2.
    void SetUp() override
    {
        host.setProjectPath(dir.path());
        qvhost::Instrument bcu;
        bcu.name = QStringLiteral("QV1");
        bcu.kinds = QStringList{QStringLiteral("Tester")};
        bcu.address = QStringLiteral("usb:1");
        bcu.executables.insert(QStringLiteral("ExecBcu"), {QStringLiteral("/opt/qv/bin/bcu"), QString()});
        host.addInstrument(bcu);
        qvhost::Instrument pld;
        pld.name = QStringLiteral("PLD9");
        pld.kinds = QStringList{QStringLiteral("PldProgrammer")};
        pld.executables.insert(QStringLiteral("ExecBcu"), {QStringLiteral("/opt/qv tools/bcu"), QString()});
        host.addInstrument(pld);
        qvhost::Instrument none;
        none.name = QStringLiteral("Bare");
        none.kinds = QStringList{QStringLiteral("Tester")};
        host.addInstrument(none);
        void* p = nullptr;
        ASSERT_EQ(host.service(QStringLiteral("QViInstrument"), &p), QVInterface::QViResultOk);
        instrument = static_cast<QViInstrument*>(p);
        target.instrument = instrument;
        target.instrumentName = QStringLiteral("QV1 [usb:1]");
        target.instrumentKind = QStringLiteral("Tester");
        // One TAP that writes and reads is enough to give both modes an option: -uo5,3,1 and
        // -ui,1.
        setTap(settings, 1, TapWriteIo | TapReadIo, 5, 3);
        settings.header[4] = 10;
        settings.header[5] = 4;
    }
    // SetUp() may have stopped before the instrument was obtained. The count is checked after the
    // release, so a reference kept by building a command would show up here.
    void TearDown() override
    {
        if (instrument)
            instrument->release();
        EXPECT_EQ(host.outstandingReferences(), 0);
    }

    // QCoreApplication refers to argc and argv for its whole life, so they are declared first and
    // destroyed last.
    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    QCoreApplication app{argc, argv};
    QTemporaryDir dir;
    QVHost host;
    QViInstrument* instrument = nullptr;
    UtilityTarget target;
    InstrSettings settings;
};

TEST_F(IOPinsCommand, BuiltFromTheInstrumentsExecBcu)
{
    EXPECT_EQ(utilityCommand(target, settings, ModeWrite), QStringLiteral("/opt/qv/bin/bcu -ausb:1 -M -L10,4 -uo5,3,1"));
    EXPECT_EQ(utilityCommand(target, settings, ModeRead), QStringLiteral("/opt/qv/bin/bcu -ausb:1 -M -L10,4 -ui,1"));
    // Without the -uw header flag the write-read option is empty. An empty I/O option means no
    // command at all, even though -L would still have text.
    EXPECT_EQ(utilityCommand(target, settings, ModeWriteRead), QString()); // no -uw TAP
    target.noLOption = true;
    EXPECT_EQ(utilityCommand(target, settings, ModeRead), QStringLiteral("/opt/qv/bin/bcu -ausb:1 -M -ui,1"));

    // A PLD programmer: found under its kind; no address; a program path with a blank is one word.
    target.instrumentName = QStringLiteral("PLD9");
    target.instrumentKind = QStringLiteral("PldProgrammer");
    // noLOption is still set from the step before, so no -L appears here. The -a option is left
    // out too, as this instrument has no address.
    EXPECT_EQ(utilityCommand(target, settings, ModeRead), QStringLiteral("\"/opt/qv tools/bcu\" -M -ui,1"));
    EXPECT_TRUE(host.calls().contains(QStringLiteral("test: QViInstrument::indexOf(PLD9,PldProgrammer)")));
    EXPECT_TRUE(host.calls().contains(QStringLiteral("test: QViInstrument::executable(2,ExecBcu,)")));
}

// Each check takes a copy of the working target or settings and spoils one thing in it, so the
// empty command can only come from that change.
TEST_F(IOPinsCommand, NothingToRun)
{
    UtilityTarget noInstrument = target;
    noInstrument.instrument = nullptr;
    EXPECT_EQ(utilityCommand(noInstrument, settings, ModeWrite), QString());
    UtilityTarget noName = target;
    noName.instrumentName.clear();
    EXPECT_EQ(utilityCommand(noName, settings, ModeWrite), QString());
    UtilityTarget noProgram = target;
    // Bare is found by name and kind but has no "ExecBcu" entry, so the lookup succeeds and the
    // program is what cannot be supplied.
    noProgram.instrumentName = QStringLiteral("Bare");
    EXPECT_EQ(utilityCommand(noProgram, settings, ModeWrite), QString());
    UtilityTarget wrongKind = target;
    // QV1 is registered as Tester only. The kind is part of the lookup, so the right name under
    // the wrong kind finds nothing.
    wrongKind.instrumentKind = QStringLiteral("PldProgrammer");
    EXPECT_EQ(utilityCommand(wrongKind, settings, ModeWrite), QString());
    InstrSettings noIo = settings;
    noIo.header[0] = 0;
    EXPECT_EQ(utilityCommand(target, noIo, ModeWrite), QString());
}

TEST_F(IOPinsCommand, LongAddressesAreCutAndLongCommandsNotRun)
{
    QList<qvhost::Instrument> list = host.instruments();
    // The first entry is QV1, so the copies below inherit its kind and program and differ only in
    // the field under test.
    qvhost::Instrument longAddress = list[0];
    longAddress.name = QStringLiteral("QV2");
    // Of these 80 characters 64 are kept. The rest of the command follows unharmed, so a long
    // address is shortened and does not stop the run.
    longAddress.address = QString(80, QLatin1Char('a'));
    host.addInstrument(longAddress);
    target.instrumentName = QStringLiteral("QV2");
    EXPECT_EQ(utilityCommand(target, settings, ModeRead),
              QStringLiteral("/opt/qv/bin/bcu -a") + QString(64, QLatin1Char('a')) + QStringLiteral(" -M -L10,4 -ui,1"));

    qvhost::Instrument longPath = list[0];
    longPath.name = QStringLiteral("QV3");
    // A path cannot be shortened without naming another program, so a command that grows too long
    // is given up as a whole and comes back empty.
    longPath.executables[QStringLiteral("ExecBcu")].path = QLatin1Char('/') + QString(500, QLatin1Char('p'));
    host.addInstrument(longPath);
    target.instrumentName = QStringLiteral("QV3");
    EXPECT_EQ(utilityCommand(target, settings, ModeRead), QString());
    longPath.name = QStringLiteral("QV4");
    // Paths with a blank are put in double quotes, which a path containing a quote itself would
    // break open. Such a path gives no command.
    longPath.executables[QStringLiteral("ExecBcu")].path = QStringLiteral("/bin/with\"quote");
    host.addInstrument(longPath);
    target.instrumentName = QStringLiteral("QV4");
    EXPECT_EQ(utilityCommand(target, settings, ModeRead), QString());
}

TEST(IOPinsResults, ReadsControlAndDataOfTaps1To4)
{
    QTemporaryDir dir;
    EXPECT_EQ(resultFileName(dir.path()), dir.path() + QStringLiteral("/iopins.dat"));
    EXPECT_EQ(resultFileName(dir.path() + QLatin1Char('/')), dir.path() + QStringLiteral("/iopins.dat"));
    // Without a directory there is no file name either, rather than a bare "/iopins.dat" in the
    // root.
    EXPECT_EQ(resultFileName(QString()), QString());

    QFile f(resultFileName(dir.path()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ioctrl1=0x1F\r\n"
            "iodata1=017\n"
            "iodata3= 12\n"
            "ioctrl5=7\n"           // no TAP 5
            "ioctrl0=7\n"           // no TAP 0
            "iodata2=\n"            // no number
            "ioctrl2 =3\n"          // the '=' must follow the digit
            "IOCTRL4=3\n"           // case matters
            "iodata4=-1\n"
            "# ioctrl3=9\n");
    // The name and its '=' take 8 characters and the blanks 118, so the first 7 is character 127
    // and still counts, while the second is cut off.
    f.write("ioctrl2=" + QByteArray(118, ' ') + "77\n"); // only the first 127 characters count: 7
    // Here 8 + 119 already makes 127, so the 9 falls outside. What is left has no number, and the
    // line changes nothing.
    f.write("iodata2=" + QByteArray(119, ' ') + "9\n");  // the number lies beyond them: ignored
    f.write("ioctrl3=5"); // no line end at the end of the file
    f.close();

    InstrSettings s;
    // The preset 100 separates words the file sets from words it leaves alone: TAP 2's data must
    // still be 100, because both of its lines hold no number.
    setTap(s, 1, TapReadIo, 0, 0, 100, 100);
    setTap(s, 2, TapReadIo, 0, 0, 100, 100);
    unsigned changed = 0;
    ASSERT_TRUE(readResultFile(resultFileName(dir.path()), s, &changed));
    EXPECT_EQ(s.tap[0].word[WordReadControl], 31);
    // The file's 017 is read as octal, the same base rule as for typed numbers: 8 + 7 = 15.
    EXPECT_EQ(s.tap[0].word[WordReadData], 15);
    EXPECT_EQ(s.tap[1].word[WordReadControl], 7);
    EXPECT_EQ(s.tap[1].word[WordReadData], 100);
    EXPECT_EQ(s.tap[2].word[WordReadControl], 5);
    EXPECT_EQ(s.tap[2].word[WordReadData], 12);
    EXPECT_EQ(s.tap[3].word[WordReadControl], 0);
    EXPECT_EQ(s.tap[3].word[WordReadData], -1);
    EXPECT_EQ(s.tap[4].word[WordReadControl], 0);
    // Two bits per TAP, control below data, starting with TAP 1 at bits 0 and 1. 0xB7 has bits 0,
    // 1, 2, 4, 5 and 7 set; the clear bits 3 and 6 are TAP 2's data and TAP 4's control, for which
    // the file has no valid line.
    EXPECT_EQ(changed, 0xB7u);

    InstrSettings untouched = s;
    // A file that cannot be opened must also reset the mask, which still holds 0xB7 from the call
    // before, and must leave every byte of the block alone.
    EXPECT_FALSE(readResultFile(dir.filePath(QStringLiteral("missing.dat")), s, &changed));
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(std::memcmp(&untouched, &s, sizeof s), 0);
}

TEST(IOPinsResults, BinaryAndHugeLinesAreHarmless)
{
    QTemporaryDir dir;
    const QString name = resultFileName(dir.path());
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A line far beyond the 127 characters that count, with a zero byte and a line end planted
    // inside. The reader must skip the rest of each long line without taking a part of it for a
    // new entry.
    QByteArray junk(300000, 'x');
    junk[1000] = '\0';
    junk[2000] = '\n';
    f.write(junk);
    f.write("\n\xff\xfe", 3);
    // Written separately because a zero byte would end a C string. It leaves the bytes FF, FE and
    // 0 in front of the following ioctrl1=2, so that line no longer begins with a known name and
    // sets nothing.
    f.putChar('\0');
    f.write("ioctrl1=2\niodata1=99999999999\nioctrl4=2\n");
    f.close();
    InstrSettings s;
    unsigned changed = 0;
    ASSERT_TRUE(readResultFile(name, s, &changed));
    // Control words use the even bits, 2 * (TAP - 1), which is 6 for TAP 4. 99999999999 does not
    // fit into 32 bits and so leaves both the word and its bit untouched.
    EXPECT_EQ(changed, 1u << 6); // TAP 4 control only; the huge number is unreadable
    EXPECT_EQ(s.tap[3].word[WordReadControl], 2);
    EXPECT_EQ(s.tap[0].word[WordReadData], 0);
}

} // namespace
