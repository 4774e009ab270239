// The framework helpers: version texts, the command-line splitter and word quoting, failing TAP
// lists, and the host questions and actions answered through the host stand-in.
#include <lisvard/qvapplication.h>
#include <qvframework/qvhelpers.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>
#include <qvhost/host.h>
#include <qvprompter/prompter.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The five fields are weighted by 32, 24, 16, 8 and 0 bits and added, not combined bit by bit. For
// "1.256", 256 << 24 is 0x100000000, which added to 1 << 32 gives 0x200000000; a bitwise OR would
// leave 0x100000000.
TEST(VersionHelpers, NumbersFromDottedTexts)
{
    const struct {
        const char* text;
        quint64 number;
    } cases[] = {
        {"", 0},
        {"1", 0x100000000ull},
        {"1.2.3.4.5", 0x102030405ull},
        {"2.0.0.0.0", 0x200000000ull},
        {"1.256", 0x200000000ull},        // a field above 255 carries into the next one
        {"0.0.0.0.300", 0x12Cull},        // likewise into the fourth
        {"2..1", 0x200010000ull},         // an empty field counts as 0
        {"1.x.3", 0x100030000ull},        // so does one that is not a number
        {"1.-2", 0x100000000ull},
        {"1.2.3.4.5.6", 0x102030405ull},  // fields after the fifth are ignored
        {"99999999999999999999999", 0},   // too large for 64 bits: not a number
    };
    for (const auto& c : cases)
        EXPECT_EQ(versionStringToNumber(QString::fromLatin1(c.text)), c.number) << c.text;
}

// The values have the top bit of a 32-bit half set on purpose. As signed numbers, 0x80000000 would
// be negative and sort below 0x7FFFFFFF, and a high half of 0xFFFFFFFF would sort below 1.
TEST(VersionHelpers, ComparisonIsUnsignedOnBothHalves)
{
    EXPECT_EQ(compareVersionNumbers(0x123456789ull, 0x123456789ull), 0);
    EXPECT_EQ(compareVersionNumbers(0x100000000ull, 0xFFFFFFFFull), 1);
    EXPECT_EQ(compareVersionNumbers(0xFFFFFFFFull, 0x100000000ull), -1);
    EXPECT_EQ(compareVersionNumbers(0x80000000ull, 0x7FFFFFFFull), 1); // low half compared unsigned
    EXPECT_EQ(compareVersionNumbers(0xFFFFFFFF00000000ull, 0x100000000ull), 1);
    EXPECT_EQ(compareVersionNumbers(0x00000001u, 0x2u, 0x00000002u, 0x2u), -1);
    // The text "2.1" becomes 0x201000000 and "2.0.255" becomes 0x200FF0000, so a step in the
    // second field outweighs a full third field.
    EXPECT_EQ(compareVersion(QStringLiteral("2.1"), versionStringToNumber(QStringLiteral("2.0.255"))), 1);
    EXPECT_EQ(compareVersion(QVProjectVersion(QStringLiteral("1.9")), 0x200000000ull), -1);
}

// The limit is 2.0, or 0x200000000. "1.255.255.255.255" is 0x1FFFFFFFF, exactly one below it. "10"
// passes because numbers are compared, while as text it would sort before "2". Empty and
// unreadable versions count as 0 and get long names.
TEST(VersionHelpers, ShortNamesFromProjectVersionTwo)
{
    const struct {
        const char* version;
        bool shortNames;
    } cases[] = {{"2", true},       {"2.0", true},  {"2.0.0.0.0", true}, {"2.0.0.0.1", true}, {"10", true},
                 {"1.9.9.9.9", false}, {"1.255.255.255.255", false}, {"", false}, {"x", false}};
    for (const auto& c : cases) {
        // The text overload and the QVProjectVersion overload are held to the same answer.
        EXPECT_EQ(projectUsesShortNames(QString::fromLatin1(c.version)), c.shortNames) << c.version;
        EXPECT_EQ(projectUsesShortNames(QVProjectVersion(QString::fromLatin1(c.version))), c.shortNames) << c.version;
    }
}

// This works on the text and not on the number: missing fields are filled with ".0" up to four,
// and a fifth is cut off. An empty field is kept and counted, so "2..1" has three fields and
// becomes "2..1.0".
TEST(VersionHelpers, TextWithFourFields)
{
    EXPECT_EQ(versionText4(QStringLiteral("5")), QStringLiteral("5.0.0.0"));
    EXPECT_EQ(versionText4(QStringLiteral("5.1")), QStringLiteral("5.1.0.0"));
    EXPECT_EQ(versionText4(QStringLiteral("5.1.2")), QStringLiteral("5.1.2.0"));
    EXPECT_EQ(versionText4(QStringLiteral("1.2.3.4")), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(versionText4(QStringLiteral("1.2.3.4.5")), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(versionText4(QStringLiteral("2..1")), QStringLiteral("2..1.0"));
    EXPECT_TRUE(versionText4(QString()).isNull());
    EXPECT_TRUE(versionText4(QStringLiteral("")).isNull());
    EXPECT_EQ(versionText4(QVProjectVersion(QStringLiteral("3.1"))), QStringLiteral("3.1.0.0"));
}

// Quotes group characters and are removed, and they do not force a word to exist: a bare pair of
// quotes yields nothing. A quote left open runs to the end of the text and keeps the spaces in it.
// The no-break space case would fail if the splitter used Qt's general test for white space.
TEST(CommandLine, SplitTable)
{
    const struct {
        QString text;
        QStringList words;
    } cases[] = {
        {QStringLiteral("prog \"a b\" c"), {"prog", "a b", "c"}},
        {QStringLiteral("prog \"\""), {"prog"}},
        {QStringLiteral("  "), {}},
        {QString(), {}},
        {QStringLiteral("prog \"open to the end  x"), {"prog", "open to the end  x"}},
        {QStringLiteral("\"/opt/my tools/yostrel\" -M2 -c"), {"/opt/my tools/yostrel", "-M2", "-c"}},
        {QStringLiteral("a\tb\nc\rd  e"), {"a", "b", "c", "d", "e"}},
        {QStringLiteral("-f\"x y\"z"), {"-fx yz"}},                   // a quoted run joins the current word
        {QStringLiteral("\"a\tb\""), {"a\tb"}},                        // separators inside quotes stay
        {QStringLiteral("x \"\" y"), {"x", "y"}},
        {QString::fromUtf8("pr\u00F6g \u4E2D\u6587"), {QString::fromUtf8("pr\u00F6g"), QString::fromUtf8("\u4E2D\u6587")}},
        {QStringLiteral("a\u00A0b"), {"a\u00A0b"}},                    // only the four separators split
    };
    // The text is converted for the failure message, as the test framework prints a standard
    // string readably.
    for (const auto& c : cases)
        EXPECT_EQ(splitCommandLine(c.text), c.words) << c.text.toStdString();
}

TEST(CommandLine, QuotedWordsSurviveTheSplit)
{
    const QString program = QStringLiteral("/opt/my tools/prog");
    QString command;
    // The command is still empty here, so no space is put in front of the word; the appends
    // further down do add one.
    ASSERT_TRUE(appendCommandWord(command, program, QStringLiteral("Execute")));
    command += QStringLiteral(" -M2");
    ASSERT_TRUE(appendCommandWord(command, QStringLiteral("/work/a file.gen"), QStringLiteral("Execute")));
    // An empty word is written as a pair of quotes, but splitCommandLine drops such a pair. Four
    // pieces go in and three words come out, so empty words do not survive the round trip.
    ASSERT_TRUE(appendCommandWord(command, QString(), QStringLiteral("Execute")));
    EXPECT_EQ(command, QStringLiteral("\"/opt/my tools/prog\" -M2 \"/work/a file.gen\" \"\""));
    EXPECT_EQ(splitCommandLine(command), (QStringList{program, "-M2", "/work/a file.gen"}));
    EXPECT_EQ(quoteCommandWord(QStringLiteral("plain")), QStringLiteral("plain"));
    EXPECT_EQ(quoteCommandWord(QStringLiteral("tab\there")), QStringLiteral("\"tab\there\""));
}

TEST(CommandLine, AWordWithADoubleQuoteIsRefusedWithAMessage)
{
    // The prompter is not passed to any call below: that it exists in this scope is enough for it
    // to record the message.
    QVScriptedPrompter prompter;
    QString command = QStringLiteral("prog");
    // Put in quotes unchanged, this name would read "a" -erase "b.gen" and split into three words,
    // the middle one an option. That is why it is refused and not quoted.
    const QString evil = QStringLiteral("a\" -erase \"b.gen");
    // quoteCommandWord reports a refusal silently, with a null text. The message comes from
    // appendCommandWord, which is why exactly one prompt is expected below.
    EXPECT_TRUE(quoteCommandWord(evil).isNull());
    EXPECT_FALSE(appendCommandWord(command, evil, QStringLiteral("Execute Test")));
    // A refused word leaves the command as it was, without even a trailing space.
    EXPECT_EQ(command, QStringLiteral("prog"));
    // ASSERT stops the test here if there is no prompt, since the lines below index the first one.
    ASSERT_EQ(prompter.prompts().size(), 1);
    EXPECT_EQ(prompter.prompts()[0].caption, QStringLiteral("Execute Test"));
    EXPECT_EQ(prompter.prompts()[0].icon, QVPrompter::Warning);
    EXPECT_EQ(prompter.prompts()[0].text, commandWordRefusedText(evil));
    EXPECT_TRUE(prompter.prompts()[0].text.contains(evil));
}

// A file name that begins with '-' would reach the started program as an option ("-sd.yostrel"):
// refused with its own message; a '-' anywhere else is an ordinary character.
TEST(CommandLine, AWordThatLooksLikeAnOptionIsRefused)
{
    // The first character decides: "./-sd.yostrel" names the same file as "-sd.yostrel" but begins
    // with a dot and passes. An empty word passes as well.
    struct Case {
        const char* word;
        bool refused;
    } const cases[] = {{"-sd.yostrel", true}, {"-", true}, {"a\"b", true},   {"x-y.gen", false},
                       {"./-sd.yostrel", false}, {"/abs/-x", false}, {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(commandWordRefused(QString::fromUtf8(c.word)), c.refused) << c.word;
    // The two reasons for refusal have different texts, so the message tells the user which of
    // them applies.
    EXPECT_TRUE(commandWordRefusedText(QStringLiteral("-sd.yostrel")).contains(QStringLiteral("begins with '-'")));
    EXPECT_TRUE(commandWordRefusedText(QStringLiteral("a\"b")).contains(QStringLiteral("double quote")));
}

// The host reads a job's environment text as NAME=value lines: an operation text travels there only
// when it cannot read as one.
TEST(CommandLine, OperationTextsThatWouldSetJobVariables)
{
    // An equals sign alone does not refuse a text: in "Erase (a=b.apl)" the part before it has a
    // space and a bracket and so is no variable name. Blanks around a name do not hide it, as "
    // PATH =/tmp" shows. A line break is refused even with no equals sign, because it would begin
    // a new line.
    const struct {
        const char* text;
        bool plain;
    } cases[] = {
        {"", true},
        {"Check Image File's CRC", true},
        {"Erase (a=b.apl)", true},
        {"Program blocks", true},
        {"LD_PRELOAD=/tmp/x.so", false},
        {"  PATH =/tmp", false},
        {"Erase\nLD_PRELOAD=/tmp/x.so", false},
        {"Erase\r", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPlainJobText(QString::fromLatin1(c.text)), c.plain) << c.text;
    EXPECT_TRUE(jobTextRefusedText(QStringLiteral("X=1")).contains(QStringLiteral("'X=1'")));
}

TEST(Results, FailingTapList)
{
    // Bits 4 to 7 of the exit code stand for TAPs 1 to 4. 0x51 is binary 0101 0001: bits 4 and 6
    // give "1+3", and bit 0 adds no TAP. The list is appended to the text passed in, and "+" goes
    // between TAPs only, so "TAPs " becomes "TAPs 4".
    const struct {
        int exitCode;
        const char* before;
        const char* after;
        int count;
    } cases[] = {
        {0x01, "", "", 0},         {0x11, "", "1", 1},       {0x51, "", "1+3", 2},
        {0xF1, "", "1+2+3+4", 4},  {0x81, "TAPs ", "TAPs 4", 1}, {0x101, "", "", 0}, // bit 8 is no TAP
    };
    for (const auto& c : cases) {
        QString text = QString::fromLatin1(c.before);
        EXPECT_EQ(failingTapList(c.exitCode, text), c.count) << c.exitCode;
        EXPECT_EQ(text, QString::fromLatin1(c.after)) << c.exitCode;
    }
    QString text;
    // failingTaps is held to the same rule: 0x61 has bits 5 and 6 set, so TAPs 2 and 3.
    EXPECT_EQ(failingTaps(0x61, text), 2);
    EXPECT_EQ(text, QStringLiteral("2+3"));
}

// Without the create hook every helper answers its fallback and calls nothing.
TEST(HostQuestions, FallbacksWithoutAHost)
{
    // The fallbacks mean nothing if a hook is installed. As the hook is shared by the whole
    // process, a fixture that uses it has to take it out again in TearDown.
    ASSERT_EQ(__CreateProc__, nullptr);
    // With no host to ask, the user counts as a developer and not as an operator, and the project
    // questions answer false.
    EXPECT_TRUE(isDeveloper());
    EXPECT_FALSE(isOperator());
    EXPECT_FALSE(isProductionLoad());
    EXPECT_FALSE(isProductionSave());
    EXPECT_FALSE(isSaveAsFromArchiverOld());
    EXPECT_FALSE(isSaveAsFromArchiverNew());
    EXPECT_EQ(hostEdition(), 0);
    // With no instrument at all the answer is 4 TAPs, unlike an instrument without a usable value,
    // for which a later test expects 0.
    EXPECT_EQ(instrumentMaxTaps(nullptr, 1), 4);
    QString name = QStringLiteral("QV1 [usb:1]");
    resolveInstrumentName(name);
    // The name stays whole, brackets included, because cutting them off belongs to the lookup that
    // cannot take place here.
    EXPECT_EQ(name, QStringLiteral("QV1 [usb:1]"));
    logToHost(QStringLiteral("Output"), QStringLiteral("nowhere")); // no crash, nothing to reach
}

// The test process plays the plug-in: the host stand-in's create procedure is installed as the hook.
class HostHelpers : public ::testing::Test {
protected:
    // The host is made first, since the hook takes its manager pointer.
    void SetUp() override
    {
        host = std::make_unique<QVHost>();
        __QViInstallCreateHook__(host->hostManager(), &QVHost::createProc);
    }
    void TearDown() override
    {
        // The count has to be read before the host goes away. It fails for any helper or test that
        // leaves a service reference unreleased.
        EXPECT_EQ(host->outstandingReferences(), 0);
        __QViInstallCreateHook__(nullptr, nullptr);
        host.reset();
    }
    // The application object refers to argc and argv for as long as it lives, so they are declared
    // ahead of it.
    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    QCoreApplication app{argc, argv};
    std::unique_ptr<QVHost> host;
};

TEST_F(HostHelpers, PrivilegeAndProjectValuesAreComparedExactly)
{
    // An empty privilege counts as developer, but an unknown or differently cased one is neither
    // developer nor operator. The two questions are therefore not opposites, and code must not
    // derive one from the other.
    const struct {
        const char* privilege;
        bool developer;
        bool op;
    } privileges[] = {{"", true, false},          {"Developer", true, false}, {"developer", false, false},
                      {"Operator", false, true},  {"operator", false, false}, {"Engineer", false, false}};
    for (const auto& p : privileges) {
        host->setSetting(QStringLiteral("UserPrivilege"), QString::fromLatin1(p.privilege));
        EXPECT_EQ(isDeveloper(), p.developer) << p.privilege;
        EXPECT_EQ(isOperator(), p.op) << p.privilege;
    }
    EXPECT_FALSE(isProductionLoad());
    // The lower-case value has to be rejected before the exact one is tried. Load and save are
    // separate project values, so setting one leaves the other false.
    host->setProjectValue(QStringLiteral("ProjectLoadType"), QStringLiteral("production"));
    EXPECT_FALSE(isProductionLoad());
    host->setProjectValue(QStringLiteral("ProjectLoadType"), QStringLiteral("Production"));
    EXPECT_TRUE(isProductionLoad());
    EXPECT_FALSE(isProductionSave());
    host->setProjectValue(QStringLiteral("ProjectSaveType"), QStringLiteral("Production"));
    EXPECT_TRUE(isProductionSave());
    // A host setting of the same name is not a project value.
    host->setSetting(QStringLiteral("SaveAsFromArchiver"), QStringLiteral("old"));
    EXPECT_FALSE(isSaveAsFromArchiverOld());
    host->setProjectValue(QStringLiteral("SaveAsFromArchiver"), QStringLiteral("old"));
    EXPECT_TRUE(isSaveAsFromArchiverOld());
    EXPECT_FALSE(isSaveAsFromArchiverNew());
    host->setProjectValue(QStringLiteral("SaveAsFromArchiver"), QStringLiteral("new"));
    EXPECT_TRUE(isSaveAsFromArchiverNew());
    EXPECT_FALSE(isSaveAsFromArchiverOld());
    host->setEdition(1);
    EXPECT_EQ(hostEdition(), 1);

    // The stored values stay in place while the service is refused. The privilege is even set to
    // "Operator", so the developer answer can only be the fallback.
    host->refuseService(QStringLiteral("QViMain"));
    host->setSetting(QStringLiteral("UserPrivilege"), QStringLiteral("Operator"));
    EXPECT_TRUE(isDeveloper());
    EXPECT_FALSE(isOperator());
    EXPECT_FALSE(isProductionLoad());
    // The edition is asked of another service, QViMainEx, so it needs its own refusal before it
    // falls from 1 to 0.
    host->refuseService(QStringLiteral("QViMainEx"));
    EXPECT_EQ(hostEdition(), 0);
}

TEST_F(HostHelpers, LogInstrumentsAndNames)
{
    logToHost(QStringLiteral("Output"), QStringLiteral("<b>hello</b>"));
    // The text arrives with its markup intact; nothing is escaped on the way to the log page.
    EXPECT_EQ(host->logPage(QStringLiteral("Output")), QStringList{"<b>hello</b>"});

    host->setInstrumentValue(QStringLiteral("MaxTaps.2"), QStringLiteral("2"));
    // A value that is not a number gives 0, and so does instrument 4, for which nothing is set.
    host->setInstrumentValue(QStringLiteral("MaxTaps.3"), QStringLiteral("many"));
    void* p = nullptr;
    // This reference is taken directly from the host and not through a helper, so the test has to
    // release it before TearDown counts.
    ASSERT_EQ(host->service(QStringLiteral("QViInstrument"), &p), 0);
    auto* instrument = static_cast<QViInstrument*>(p);
    EXPECT_EQ(instrumentMaxTaps(instrument, 2), 2);
    EXPECT_EQ(instrumentMaxTaps(instrument, 3), 0);
    EXPECT_EQ(instrumentMaxTaps(instrument, 4), 0);
    instrument->release();

    qvhost::Instrument qv;
    qv.name = QStringLiteral("QV1");
    qv.address = QStringLiteral("usb:1");
    host->addInstrument(qv);
    host->clearCalls();
    // The name is cut at the first bracket and trimmed, so the host is asked for "qv1". It answers
    // with its own spelling, "QV1", which replaces the text that was passed in.
    QString name = QStringLiteral("qv1 [usb:1] [x]");
    resolveInstrumentName(name);
    EXPECT_EQ(name, QStringLiteral("QV1"));
    EXPECT_TRUE(host->calls().contains(QStringLiteral("test: QViInstrumentManip::resolveName(qv1)"))) << host->calls().join('\n').toStdString();
    // The next lookup logs the very same line, so without this the check below would pass on the
    // old entry.
    host->clearCalls();
    name = QStringLiteral("qv1");
    resolveInstrumentName(name);
    EXPECT_TRUE(host->calls().contains(QStringLiteral("test: QViInstrumentManip::resolveName(qv1)")));
    EXPECT_EQ(name, QStringLiteral("QV1"));
}

// A plug-in object's own interfaces, recording what the current-application actions call.
class Recorder : public QViAppExec, public QViAppGen {
public:
    // Counting is left empty because the object lives on the test's stack and must not delete
    // itself.
    void addRef() override {}
    void release() override {}
    QViResult queryInterface(const QString&, void**) override { return QVInterface::QViResultNotAvailable; }
    bool execute(const QString& id, const QString& cfg, bool flag, bool infra) override
    {
        // The two-argument arg call fills %1 and %2 in one step, so a percent sign in the id
        // cannot disturb the second. The flags then print as numbers: true and false give
        // "execute(Cfg1,Cfg1,1,0)".
        calls << QStringLiteral("execute(%1,%2,%3,%4)").arg(id, cfg).arg(flag).arg(infra);
        return true;
    }
    int executeOperation5(const QString&, const QString&, bool) override { return 0; }
    bool loadApplication(const QDomElement&, const QVProjectVersion&) override { return false; }
    bool saveApplication(const QString&, QDomElement&, const QVProjectVersion&) override { return false; }
    bool generateApplication(const QString&) override { return false; }
    bool generateInfrastructure(const QString& id) override
    {
        calls << QStringLiteral("generateInfrastructure(%1)").arg(id);
        return true;
    }
    QStringList calls;
};

TEST_F(HostHelpers, CurrentApplicationActions)
{
    Recorder self;
    runCurrentApplication(&self); // no current application: nothing
    EXPECT_TRUE(self.calls.isEmpty());

    // The configuration is made before the record that goes into it, and both are called Cfg1, so
    // the same text appears as id and as configuration in the calls below.
    ASSERT_TRUE(host->createTestConfiguration(QStringLiteral("Cfg1")));
    ASSERT_TRUE(host->addRecord(QStringLiteral("Cfg1"), new QVApplication(QStringLiteral("Cfg1"))));
    host->setCurrentApplication(QStringLiteral("Cfg1"));
    runCurrentApplication(&self);
    runCurrentInfrastructure(&self);
    generateCurrentInfrastructure(&self);
    // Running the application and running the infrastructure use the same execute call and differ
    // in the last flag alone.
    EXPECT_EQ(self.calls, (QStringList{"execute(Cfg1,Cfg1,1,0)", "execute(Cfg1,Cfg1,1,1)", "generateInfrastructure(Cfg1)"}));

    // The current application is still set, but without the database service it cannot be found.
    // The action then does nothing, and the count stays at the three calls made before.
    host->refuseService(QStringLiteral("QViDatabase"));
    runCurrentApplication(&self);
    EXPECT_EQ(self.calls.size(), 3);
}

} // namespace
