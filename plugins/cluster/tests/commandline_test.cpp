// The command line of a test run: every piece against the exact text, the file arguments, the
// refusal of names that would add arguments, and the working directory.
#include <qvtestcommandline.h>

#include <QDir>

#include <gtest/gtest.h>

namespace {

// The position of an enumerator is the number passed as modeIndex, from Automatic = 0 to
// ContinuousUntilError = 4. The views below work the same way for resultIndex, so reordering
// either list changes what the cases send.
enum Mode { Automatic, SingleStep, StepOnError, Continuous, ContinuousUntilError };
enum View { AllAll, AllFailing, FailingAll, FailingFailing, Diagnostics, DiagOnFail, Status, StatusSave, Visualize };

QString build(const QVTestCommandInputs& in)
{
    // The starting text makes a call that reports success without writing a command visible in the
    // comparison.
    QString command = QStringLiteral("unchanged");
    EXPECT_TRUE(buildTestCommandLine(in, command));
    return command;
}

// Sets only the program, the two indexes and the infrastructure flag. Everything else keeps its
// default, so a test sees just the effect of the fields it adds.
QVTestCommandInputs base(int mode, int view, bool infrastructure = false)
{
    QVTestCommandInputs in;
    in.instrumentCommand = QStringLiteral("/opt/t/fakeexec");
    in.modeIndex = mode;
    in.resultIndex = view;
    in.infrastructure = infrastructure;
    return in;
}

struct ModeCase {
    int mode;
    int view;
    bool infrastructure;
    const char* options; // what follows " -M2" up to " -c"
};

// In the step modes the first half of the view name picks -sa or -sf, and a second half "Failing"
// adds -E: AllFailing gives " -sa -E". Automatic and the continuous modes give -sd for the four
// views combined here. For infrastructure both step modes turn into -ma but keep their -sa or -sf,
// while Status gives -ss in every mode.
TEST(TestCommandLine, ModeAndResultOptions)
{
    const ModeCase cases[] = {
        {Automatic, AllAll, false, " -ma -sd"},
        {Automatic, AllFailing, false, " -ma -sd"},
        {Automatic, FailingAll, false, " -ma -sd"},
        {Automatic, FailingFailing, false, " -ma -sd"},
        {SingleStep, FailingFailing, false, " -ms -sf -E"},
        {SingleStep, AllFailing, false, " -ms -sa -E"},
        {StepOnError, FailingAll, false, " -me -sf"},
        {StepOnError, AllAll, false, " -me -sa"},
        {Continuous, AllAll, false, " -mc -sd"},
        {ContinuousUntilError, FailingFailing, false, " -mce -sd"},
        {SingleStep, AllAll, true, " -ma -sa"},
        {StepOnError, FailingFailing, true, " -ma -sf -E"},
        {Continuous, AllAll, true, " -mc -sd"},
        {ContinuousUntilError, AllAll, true, " -mce -sd"},
        {Automatic, Status, false, " -ma -ss"},
        {SingleStep, Status, false, " -ms -ss"},
        {StepOnError, Status, false, " -me -ss"},
        {Continuous, Status, false, " -mc -ss"},
        {ContinuousUntilError, Status, false, " -mce -ss"},
        {SingleStep, Status, true, " -ma -ss"},
        {SingleStep, Diagnostics, false, " -ms -sd"},
        {SingleStep, DiagOnFail, false, " -ms -sd"},
        {SingleStep, StatusSave, false, " -ms -sd"},
        {SingleStep, Visualize, false, " -ms -sd"},
        {-1, -1, false, ""}, // texts not in the lists add no option
    };
    for (const ModeCase& c : cases) {
        // The row SingleStep with FailingFailing, for example, must give "/opt/t/fakeexec -M2 -ms
        // -sf -E -c". The values are printed on failure because all rows share this one check.
        EXPECT_EQ(build(base(c.mode, c.view, c.infrastructure)),
                  QStringLiteral("/opt/t/fakeexec -M2") + QLatin1String(c.options) + QStringLiteral(" -c"))
            << c.mode << " " << c.view << " " << c.infrastructure;
    }
}

TEST(TestCommandLine, CheckBoxesOtherParamsPagesAndFilesInOrder)
{
    QVTestCommandInputs in = base(Automatic, AllAll);
    in.usePrecompiled = true;
    in.overrideVerboseLevel = true;
    in.verboseLevel = QStringLiteral("3");
    in.noLogo = true;
    // The other parameters are passed on with their own quotes, and the builder puts the blank
    // before them. The page options bring their leading blank themselves, so the result has one
    // blank at each joint.
    in.otherParams = QStringLiteral("-x \"a b\"");
    in.pageOptions = QStringLiteral(" -t2 -g1");
    // Both files are cut to the part after the last "/" and quoted: "/p/cfg/App1/app1.gen" becomes
    // "app1.gen".
    in.genFile = QStringLiteral("/p/cfg/App1/app1.gen");
    in.senthikFile = QStringLiteral("sub/app1.stk");
    EXPECT_EQ(build(in),
              "/opt/t/fakeexec -M2 -ma -sd -c -nf -v3 -h -x \"a b\" -t2 -g1 \"app1.gen\" \"app1.stk\"");

    in = base(Automatic, AllAll);
    in.overrideVerboseLevel = true; // empty level: " -v" alone
    EXPECT_EQ(build(in), "/opt/t/fakeexec -M2 -ma -sd -c -v");
    in = base(Automatic, AllAll);
    in.usePrecompiled = true;
    EXPECT_EQ(build(in), "/opt/t/fakeexec -M2 -ma -sd -c -nf");
    in = base(Automatic, AllAll);
    in.noLogo = true;
    in.genFile = QStringLiteral("dir/");
    EXPECT_EQ(build(in), "/opt/t/fakeexec -M2 -ma -sd -c -h") << "a GEN name that ends in / leaves no name";
}

TEST(TestCommandLine, SecondFileByDialogKind)
{
    QVTestCommandInputs in = base(Automatic, AllAll, true);
    // With no operation set, the infrastructure dialog uses this name as its second file. Once
    // infraOperation is set, that takes its place.
    in.senthikFile = QStringLiteral("infra");
    in.genFile = QStringLiteral("a/b/x.gen");
    EXPECT_EQ(build(in), "/opt/t/fakeexec -M2 -ma -sd -c \"x.gen\" \"infra\"");
    in.infraOperation = QStringLiteral("capture");
    EXPECT_TRUE(build(in).endsWith(" \"capture\""));

    in = base(Automatic, AllAll);
    // A flash application has a second argument even when no file is set, as an empty pair of
    // quotes. Other applications leave it out.
    in.flashApplication = true;
    EXPECT_EQ(build(in), "/opt/t/fakeexec -M2 -ma -sd -c \"\"");
    in.senthikFile = QStringLiteral("d/held.stk"); // held as it is, not cut
    EXPECT_EQ(build(in), "/opt/t/fakeexec -M2 -ma -sd -c \"d/held.stk\"");
    // The selected entry wins over the held file: senthikFile still has "d/held.stk" here, but
    // only "erase.stk" appears.
    in.flashHasEntry = true;
    in.flashEntryFile = QStringLiteral("erase.stk");
    EXPECT_EQ(build(in), "/opt/t/fakeexec -M2 -ma -sd -c \"erase.stk\"");
}

TEST(TestCommandLine, QuotesAreRefusedInFileNamesAndBlanksQuoteTheProgram)
{
    QVTestCommandInputs in = base(Automatic, AllAll);
    in.instrumentCommand = QStringLiteral("/opt/my tester/exec");
    EXPECT_EQ(build(in), "\"/opt/my tester/exec\" -M2 -ma -sd -c");

    // Each row has one bad name and the text that must be reported for it. In the first, the quote
    // would end the quoted name early and make -rm an argument of its own. In the last, the
    // SENTHIK name is fine and the operation is refused.
    struct Bad {
        const char* gen;
        const char* senthik;
        const char* operation;
        bool infrastructure;
        const char* refused;
    } bad[] = {
        {"x\" -rm \".gen", "", "", false, "x\" -rm \".gen"},
        {"", "a\"b.stk", "", false, "a\"b.stk"},
        {"", "ok.stk", "cap\"ture", true, "cap\"ture"},
    };
    for (const Bad& b : bad) {
        QVTestCommandInputs i = base(Automatic, AllAll, b.infrastructure);
        i.genFile = QString::fromUtf8(b.gen);
        i.senthikFile = QString::fromUtf8(b.senthik);
        i.infraOperation = QString::fromUtf8(b.operation);
        QString command = QStringLiteral("unchanged");
        QString refused;
        EXPECT_FALSE(buildTestCommandLine(i, command, &refused));
        // A refusal leaves the caller's command as it was, so the return value has to be checked
        // before the command is used.
        EXPECT_EQ(command, "unchanged");
        EXPECT_EQ(refused, QString::fromUtf8(b.refused));
    }
    // A quote in the program path is refused as well. The call also shows that the output for the
    // refused name may be left out.
    in.instrumentCommand = QStringLiteral("/opt/\"x");
    QString command;
    EXPECT_FALSE(buildTestCommandLine(in, command));
}

TEST(TestCommandLine, NoInstrumentCommandGivesNoCommand)
{
    // Without a program the options would become the program: the line stays empty, so no job starts.
    for (const char* program : {"", "   "}) {
        // A program of blanks only counts as none. An option and a file are set as well, to show
        // that neither reaches the line. Unlike a refusal, this case returns true and empties the
        // command, which build checks by starting from a text that is not empty.
        QVTestCommandInputs in = base(Automatic, AllAll);
        in.instrumentCommand = QString::fromLatin1(program);
        in.noLogo = true;
        in.genFile = QStringLiteral("a.gen");
        EXPECT_TRUE(build(in).isEmpty()) << program;
    }
}

TEST(TestCommandLine, WorkingDirectoryIsJoinedAndCleaned)
{
    EXPECT_EQ(testWorkingDir(QStringLiteral("/work/proj/"), QStringLiteral("Cfg1"), QStringLiteral("App1")),
              QDir::toNativeSeparators(QStringLiteral("/work/proj/Cfg1/App1")));
    // Double slashes, "." and ".." in the project path are resolved: "/work//proj/./x/.." becomes
    // "/work/proj".
    EXPECT_EQ(testWorkingDir(QStringLiteral("/work//proj/./x/.."), QStringLiteral("Cfg1"), QStringLiteral("App1")),
              QDir::toNativeSeparators(QStringLiteral("/work/proj/Cfg1/App1")));
    // An id that is not one folder name would lead out of the project folder: no working folder.
    for (const char* id : {"", ".", "..", "../x", "a/b", "a\\b", "/etc"}) {
        // Each bad id is tried in both places, since the configuration and the application id are
        // both joined as folder names.
        EXPECT_TRUE(testWorkingDir(QStringLiteral("/work/proj"), QString::fromLatin1(id), QStringLiteral("App1")).isEmpty()) << id;
        EXPECT_TRUE(testWorkingDir(QStringLiteral("/work/proj"), QStringLiteral("Cfg1"), QString::fromLatin1(id)).isEmpty()) << id;
    }
    // Dots alone do not make an id invalid: "..a" and "b.." are ordinary folder names and must be
    // kept.
    EXPECT_EQ(testWorkingDir(QStringLiteral("/p"), QStringLiteral("..a"), QStringLiteral("b..")),
              QDir::toNativeSeparators(QStringLiteral("/p/..a/b..")));
}

} // namespace
