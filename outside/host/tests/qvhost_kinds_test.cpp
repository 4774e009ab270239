// qvhost's verdict over every plug-in of the build that executes applications: a job that passes
// ends qvhost with 0, one that fails or errs with 1, through --execute and through the plug-in's
// "Execute" action, whether or not the plug-in writes a result line of the job (the job's exit code
// decides where it writes none); a job whose executable is missing ends it with a non-zero exit.
// The plug-ins come from the build's own list: one that executes applications and has no row here
// fails, so that a plug-in added later cannot be left out. The job runs in the folder that holds the
// application's files, and the files its command line names exist there.
#include "buildplugins.h"

#include <qvhost/host.h>
#include <qvprompter/prompter.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// One application of each kind in data/kinds_project.xml, with what its run needs.
struct Kind {
    QString appId;
    // Files to put into the project folder before the runs ("path=content").
    QStringList files;
    // --generate the application before it is executed (its run needs the generated files).
    bool generate = false;
    // The folder the job runs in, below the project folder: where the application's files are.
    QString folder;
    // Files that the command line names (as fakeexec records them, "arg=NAME", or by the full path),
    // relative to that folder; each must exist.
    QStringList namedFiles;
    // Files that must be in that folder after the run (the run's own beside the generated ones).
    QStringList keptFiles;
    // The plug-in's action that runs the application.
    QString action;
};

const std::map<QString, Kind>& kinds()
{
    static const std::map<QString, Kind> table = {
        // cluster tests, connection tests, NAND program: the folder of their test configuration
        {"dessup", {"Logic1", {}, false, "Logic1/Logic1", {}, {}, QStringLiteral("Execute")}},
        {"feylor", {"Memory1", {}, false, "Memory1/Memory1", {}, {}, QStringLiteral("Execute")}},
        {"baltrim", {"Flash1", {"Flash1/Flash1/program.sent=x"}, false, "Flash1/Flash1", {}, {}, QStringLiteral("Execute")}},
        {"ravolt", {"Cluster1", {}, false, "Cluster1/Cluster1", {}, {}, QStringLiteral("Execute")}},
        {"pastrin", {"Inter1", {}, false, "Inter1/Inter1", {}, {}, QStringLiteral("Execute")}},
        {"torbel", {"Conn1", {}, false, "Conn1/Conn1", {}, {}, QStringLiteral("Execute")}},
        {"velkor", {"Pull1", {}, false, "Pull1/Pull1", {}, {}, QStringLiteral("Execute")}},
        {"wistram", {"Dot1", {}, false, "Dot1/Dot1", {}, {}, QStringLiteral("Execute")}},
        {"umbrast", {"Infra1", {}, false, "Infra1/Infra1", {}, {}, QStringLiteral("Infra")}},
        {"zenpiko", {"Nand1", {}, true, "Nand1/Nand1", {"Nand1.xdl"}, {}, QStringLiteral("Execute")}},
        // the vector debugger starts jobs only for its infrastructure test
        {"Zudo", {"Act", {}, false, "Act/Act", {}, {}, QStringLiteral("Infra")}},
        // runners (they generate nothing): the folder of the files they run, the WGL player the
        // application folder
        {"gandrel", {"Fls", {"fls/a.sent=x", "fls/a.gen=x"}, false, "fls", {"a.gen"}, {}, QStringLiteral("Execute")}},
        {"hobrix", {"Zuv", {"zuv/a.zuv=x", "zuv/a.gen=x"}, false, "zuv", {"a.zuv"}, {}, QStringLiteral("Execute")}},
        {"istrel", {"Svf", {"svf/a.yostrel=YOSTREL\nDATA a.svf\n", "svf/a.gen=x", "svf/a.svf=x"}, false, "svf", {"a.yostrel"}, {}, QStringLiteral("Execute")}},
        {"jondak", {"Jed", {"jed/a.yostrel=YOSTREL\nDATA a.jed\n", "jed/a.gen=x", "jed/a.jed=x"}, false, "jed", {"a.yostrel"}, {}, QStringLiteral("Execute")}},
        {"quesdor", {"Wgl", {"pat/a.wgl=WGL\n"}, false, "Wgl", {"../pat/a.wgl"}, {}, QStringLiteral("Execute")}},
        // programming: the application folder where generation put its files
        {"lomrith", {"Isc", {}, true, "Isc", {"Isc.zuv"}, {"Isc.ini", "Isc.dev", "Isc.jrf"}, QStringLiteral("Execute")}},
        {"mevrod", {"Rxm", {}, true, "Rxm", {"Rxm.yostrel"}, {"Rxm.dev", "Rxm.jrf"}, QStringLiteral("Execute")}},
        {"nolvast", {"PSvf", {}, true, "PSvf", {"PSvf.yostrel"}, {"PSvf.dev", "PSvf.jrf"}, QStringLiteral("Execute")}},
        {"orpelle", {"Stp", {"Stp/a.stp=x"}, true, "Stp", {"Stp.gen", "Stp.yostrel", "a.stp"}, {"Stp.ini", "Stp.dev"}, QStringLiteral("Execute")}},
    };
    return table;
}

// Further applications of a kind, where where its files lie changes its command line: a STAPL file
// kept outside the application folder, in a folder with a blank, is named by its path from there.
const std::vector<std::pair<QString, Kind>>& moreKinds()
{
    static const std::vector<std::pair<QString, Kind>> table = {
        {"orpelle", {"Stp2", {"in files/stp/dev 1.stp=x"}, true, "Stp2", {"Stp2.gen", "Stp2.yostrel", "../in files/stp/dev 1.stp"},
                     {"Stp2.ini", "Stp2.dev"}, QStringLiteral("Execute")}},
    };
    return table;
}

// The application; the plug-ins make widgets and actions.
void ensureApplication()
{
    static int argc = 1;
    static char arg0[] = "test";
    static char* argv[] = {arg0, nullptr};
    static QApplication app(argc, argv);
}

// Whether a plug-in executes applications (serves QViAppExec). A plug-in of the build's list that
// does not load fails the test that asks.
bool executes(const QString& module)
{
    ensureApplication();
    QVScriptedPrompter prompter; // a plug-in's message on loading is answered, never waited for
    QVHost host;
    const bool loaded = host.loadPlugin(QStringLiteral(QV_BINARY_DIR "/plugins/lib%1.so").arg(module));
    EXPECT_TRUE(loaded) << module.toStdString() << " does not load: " << host.lastError().toStdString();
    if (!loaded)
        return false;
    host.registerModules();
    void* p = nullptr;
    if (host.moduleInterface(module, QStringLiteral("QViAppExec"), &p) != 0 || !p)
        return false;
    static_cast<QViUnknown*>(p)->release();
    return true;
}

struct HostRun {
    int exitCode = -1;
    QString output;
};

// A folder with a plug-in folder that holds only one plug-in of the build, and the project.
class Workspace {
public:
    explicit Workspace(const QString& module) : m_module(module)
    {
        EXPECT_TRUE(work.isValid());
        QDir(work.path()).mkpath(QStringLiteral("plugins"));
        QFile::link(QStringLiteral(QV_BINARY_DIR "/lib"), work.filePath(QStringLiteral("lib")));
        QFile::link(QStringLiteral(QV_BINARY_DIR "/plugins/lib%1.so").arg(module),
                    work.filePath(QStringLiteral("plugins/lib%1.so").arg(module)));
        project = work.filePath(QStringLiteral("p/project.xml"));
        QDir(work.path()).mkpath(QStringLiteral("p"));
    }
    QString module() const { return m_module; }
    // Another plug-in of the build beside the first.
    void addPlugin(const QString& module)
    {
        QFile::link(QStringLiteral(QV_BINARY_DIR "/plugins/lib%1.so").arg(module),
                    work.filePath(QStringLiteral("plugins/lib%1.so").arg(module)));
    }
    QStringList plugins() const { return QDir(work.filePath(QStringLiteral("plugins"))).entryList(QDir::Files); }
    // Writes the project with the application as the current one.
    // `edit` changes the project's text before it is written.
    void writeProject(const Kind& kind, const std::function<void(QByteArray&)>& edit = {})
    {
        QFile in(QStringLiteral(QV_SOURCE_DIR "/tests/data/") + fixture);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray xml = in.readAll().replace("@CURRENT@", kind.appId.toUtf8());
        if (edit)
            edit(xml);
        QFile out(project);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(xml);
        out.close();
        for (const QString& file : kind.files) {
            const int eq = file.indexOf(QLatin1Char('='));
            const QString path = work.filePath(QStringLiteral("p/") + file.left(eq));
            QDir().mkpath(QFileInfo(path).path());
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(file.mid(eq + 1).replace(QStringLiteral("\\n"), QStringLiteral("\n")).toUtf8());
        }
        if (!kind.generate) // a generated application's folder is generation's to make
            QDir().mkpath(work.filePath(QStringLiteral("p/") + kind.folder));
    }
    // qvhost on the project with the arguments, fakeexec running the script.
    HostRun qvhost(const QStringList& args, const QByteArray& script, const QString& fakeexec = QStringLiteral(QV_BINARY_DIR "/bin/fakeexec"))
    {
        const QString scriptFile = work.filePath(QStringLiteral("script.txt"));
        QFile f(scriptFile);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(script);
        f.close();
        QFile::remove(record());
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FAKEEXEC"), fakeexec);
        env.insert(QStringLiteral("QV_FAKEEXEC_SCRIPT"), scriptFile);
        env.insert(QStringLiteral("QV_FAKEEXEC_RECORD"), record());
        for (const auto& [name, value] : environment)
            env.insert(name, value);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(work.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                      QStringList{"--plugins", work.filePath(QStringLiteral("plugins")), "--project", project} + args);
        HostRun run;
        // a guard against a qvhost that waits for a person, not a measure of its speed
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "qvhost did not end: " << args.join(QLatin1Char(' ')).toStdString();
        }
        run.output = QString::fromLocal8Bit(process.readAll());
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return run;
    }
    QString record() const { return work.filePath(QStringLiteral("record.txt")); }
    QStringList recorded() const
    {
        QFile f(record());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir work;
    QString project;
    // The project the workspace is made from (tests/data), and what qvhost's environment adds.
    QString fixture = QStringLiteral("kinds_project.xml");
    std::map<QString, QString> environment;

private:
    QString m_module;
};

class KindsTest : public ::testing::TestWithParam<std::string> {
protected:
    QString module() const { return QString::fromStdString(GetParam()); }
};

// The verdicts of one application's runs, through --execute and through the plug-in's action.
void checkVerdicts(const QString& module, const Kind& kind)
{
    Workspace ws(module);
    ws.writeProject(kind);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    if (kind.generate) {
        const HostRun generated = ws.qvhost({"--generate", kind.appId, "--save", ws.project, "--quiet"}, "exit 0\n");
        ASSERT_EQ(generated.exitCode, 0) << generated.output.toStdString();
    }
    const QString folder = QDir::cleanPath(ws.work.filePath(QStringLiteral("p/") + kind.folder));
    // What generation wrote, which every run leaves as it is.
    const auto contents = [&folder] {
        std::map<QString, QByteArray> files;
        for (const QString& name : QDir(folder).entryList(QDir::Files)) {
            QFile f(folder + QLatin1Char('/') + name);
            if (f.open(QIODevice::ReadOnly))
                files[name] = f.readAll();
        }
        return files;
    };
    const std::map<QString, QByteArray> generatedFiles = contents();
    const QStringList ways[] = {
        QStringList{"--execute", kind.appId} + (kind.action == QLatin1String("Infra") ? QStringList{"--infra"} : QStringList{}),
        {"--register", "--action", module + ':' + kind.action}};
    const struct {
        const char* script;
        int exitCode;
        const char* said; // on standard error, for a failing job
    } cases[] = {
        {"exit 0\n", 0, nullptr},
        {"exit 3\n", 0, nullptr},
        {"status 1 taps 1\n", 1, "(?:failed with exit code 17|reported: .*Failed)"},
        {"exit 2\n", 1, "(?:erred with exit code 2|reported: .*Error)"},
    };
    for (const QStringList& way : ways) {
        for (const auto& c : cases) {
            SCOPED_TRACE(way.join(QLatin1Char(' ')).toStdString() + ", " + c.script);
            const HostRun run = ws.qvhost(QStringList{"--accept-dialog", "--quiet"} + way, c.script);
            EXPECT_EQ(run.exitCode, c.exitCode) << run.output.toStdString();
            if (c.said) {
                EXPECT_TRUE(QRegularExpression(QStringLiteral("qvhost: .*%1").arg(QLatin1String(c.said))).match(run.output).hasMatch())
                    << run.output.toStdString();
            }
            const QStringList lines = ws.recorded();
            ASSERT_FALSE(lines.isEmpty()) << "the job did not run\n" << run.output.toStdString();
            EXPECT_EQ(lines.first().toStdString(), ("cwd=" + folder).toStdString());
            for (const QString& name : kind.namedFiles) {
                const QString path = QDir::cleanPath(folder + QLatin1Char('/') + name);
                EXPECT_TRUE(lines.contains("arg=" + name) || lines.contains("arg=" + path)) << lines.join('\n').toStdString();
                EXPECT_TRUE(QFileInfo::exists(path)) << name.toStdString();
            }
            for (const QString& name : kind.keptFiles)
                EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + name)) << name.toStdString();
            const std::map<QString, QByteArray> now = contents();
            for (const auto& [name, text] : generatedFiles) {
                const auto it = now.find(name);
                EXPECT_TRUE(it != now.end() && it->second == text) << name.toStdString() << " changed by the run";
            }
        }
        // The executable is missing, or the instrument names none: nothing runs, and qvhost says so
        // with a non-zero exit.
        for (const QString& executable : {ws.work.filePath(QStringLiteral("none/fakeexec")), QString()}) {
            SCOPED_TRACE(way.join(QLatin1Char(' ')).toStdString() + ", executable '" + executable.toStdString() + "'");
            const HostRun missing = ws.qvhost(QStringList{"--accept-dialog", "--quiet"} + way, "exit 0\n", executable);
            EXPECT_NE(missing.exitCode, 0) << missing.output.toStdString();
            EXPECT_TRUE(missing.output.contains(QStringLiteral("not started"))) << missing.output.toStdString();
            EXPECT_TRUE(ws.recorded().isEmpty());
        }
    }
}

TEST_P(KindsTest, EveryJobsVerdictReachesTheExitCode)
{
    const QString module = this->module();
    if (kTestModules.contains(module))
        GTEST_SKIP() << module.toStdString() << " is a module of other tests";
    const auto row = kinds().find(module);
    const bool executing = executes(module);
    ASSERT_FALSE(HasFailure());
    if (!executing) {
        EXPECT_EQ(row, kinds().end()) << module.toStdString() << " has a row but executes no application";
        GTEST_SKIP() << module.toStdString() << " executes no application";
    }
    ASSERT_NE(row, kinds().end()) << module.toStdString() << " executes applications: give it a row";
    checkVerdicts(module, row->second);
    for (const auto& [other, kind] : moreKinds())
        if (other == module) {
            SCOPED_TRACE(kind.appId.toStdString());
            checkVerdicts(module, kind);
        }
}

// The runs whose error files are their program's own: the programmer (behind the SVF and JEDEC
// runners, the programming plug-ins and the infrastructure tests of the IEEE 1532 runner) writes
// error.err, or an infrastructure run's infra.err, itself and takes an earlier one on under its
// folder's hold, so its plug-ins leave those files to it, and fakeexec, standing in for it, takes
// nothing on. The rows with the real programmer (programmerRows) show what it does with them.
const QStringList kProgrammerKinds = {"istrel", "jondak", "lomrith", "mevrod", "nolvast", "orpelle"};
bool programmerRun(const QString& module, bool infrastructure)
{
    return kProgrammerKinds.contains(module) || (infrastructure && module == QLatin1String("hobrix"));
}

// An infrastructure run through the plug-in's own execute names the application's infrastructure
// error file, where the result of an earlier run may stand. A job that
// leaves no error file of its own (the program wrote none, or the run failed) leaves none there:
// the earlier one went when the job started, so no earlier verdict reads as this run's.
TEST_P(KindsTest, AnEarlierInfrastructureErrorFileNeverStandsForARun)
{
    const QString module = this->module();
    const auto row = kinds().find(module);
    if (row == kinds().end())
        GTEST_SKIP() << module.toStdString() << " has no row";
    if (programmerRun(module, true))
        GTEST_SKIP() << module.toStdString() << ": the programmer takes the file on itself (NoEarlierVerdictStandsForARun "
                                                 "runs the real one)";
    const Kind& kind = row->second;
    Workspace ws(module);
    ws.writeProject(kind);
    ASSERT_FALSE(HasFatalFailure());
    if (kind.generate) {
        const HostRun generated = ws.qvhost({"--generate", kind.appId, "--save", ws.project, "--quiet"}, "exit 0\n");
        ASSERT_EQ(generated.exitCode, 0) << generated.output.toStdString();
    }
    const QStringList infra{"--execute", kind.appId, "--infra", "--accept-dialog", "--calls"};
    // The error file the job names, as the host's call log has it.
    const auto errorFileOf = [](const HostRun& run) {
        static const QRegularExpression named(QStringLiteral("QViMainJob::run\\(.*,infra=yes,.*,err=([^,]*),flags="));
        const QRegularExpressionMatch m = named.match(run.output);
        return m.hasMatch() ? m.captured(1) : QString();
    };
    const QString errorFile = errorFileOf(ws.qvhost(infra, "exit 0\n"));
    if (errorFile.isEmpty())
        GTEST_SKIP() << module.toStdString() << " names no error file for an infrastructure run";
    const QByteArray earlier = "SYNTAX_VERSION   1.3\nSTATUS    PASS\nERRORS    0\nEND_ERRORS\n";
    for (const char* script : {"exit 0\n", "status 1 taps 1\n", "exit 2\n"}) {
        SCOPED_TRACE(script);
        QFile planted(errorFile);
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly | QIODevice::Truncate)) << errorFile.toStdString();
        planted.write(earlier);
        planted.close();
        const HostRun run = ws.qvhost(infra, script);
        ASSERT_EQ(errorFileOf(run), errorFile) << run.output.toStdString();
        ASSERT_FALSE(ws.recorded().isEmpty()) << "the job did not run\n" << run.output.toStdString();
        QFile left(errorFile);
        EXPECT_FALSE(left.exists() && left.open(QIODevice::ReadOnly) && left.readAll() == earlier)
            << errorFile.toStdString() << " still holds the earlier run's result";
    }
}

// The kind's project with the application's test configuration renamed "BoardA" where it bears the
// application's id, and the run's working folder there (project/BoardA/<id>, below the application's
// files) made as a project's folders are.
void writeProjectInBoardA(Workspace& ws, const Kind& kind)
{
    const QByteArray id = kind.appId.toUtf8();
    bool renamed = false;
    ws.writeProject(kind, [&id, &renamed](QByteArray& xml) {
        renamed = xml.contains("cfg=\"" + id + "\"");
        xml.replace("<TestConfiguration id=\"" + id + "\">", "<TestConfiguration id=\"BoardA\">");
        xml.replace("cfg=\"" + id + "\"", "cfg=\"BoardA\"");
    });
    if (renamed && !kind.generate)
        QDir().mkpath(ws.work.filePath(QStringLiteral("p/BoardA/") + kind.appId));
}

// writeProjectInBoardA, and the application generated where its runs need it.
void writeGeneratedProjectInBoardA(Workspace& ws, const Kind& kind)
{
    writeProjectInBoardA(ws, kind);
    if (::testing::Test::HasFatalFailure() || !kind.generate)
        return;
    const HostRun generated = ws.qvhost({"--generate", kind.appId, "--save", ws.project, "--quiet"}, "exit 0\n");
    ASSERT_EQ(generated.exitCode, 0) << generated.output.toStdString();
}

// A file's bytes; empty when it cannot be read.
QByteArray fileBytes(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}


// The error files a job names, as the host's call log has it: where its program writes one
// (execErr) and the application's that results copy it onto (err); empty when no job started.
struct JobErrorFiles {
    bool started = false;
    QString exec, err;
};

JobErrorFiles jobErrorFiles(const HostRun& run, bool infrastructure)
{
    static const QRegularExpression named(
        QStringLiteral("QViMainJob::run\\(.*,infra=(yes|no),.*,execErr=([^,]*),err=([^,]*),flags="));
    JobErrorFiles files;
    for (const QString& line : run.output.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = named.match(line);
        if (m.hasMatch() && (m.captured(1) == QLatin1String("yes")) == infrastructure) {
            files = {true, m.captured(2), m.captured(3)};
            break;
        }
    }
    return files;
}

// The applications of data/programmer_project.xml whose jobs run the real programmer (yostrel_64
// -iboardsim) on the simulated board: each runner with its GEN file beside its program and in a
// folder of its own, each programming application in its own folder (its command names the
// program and the GEN file there by name), and the IEEE 1532 runner's and the IEEE 1532 and STAPL
// programs' infrastructure tests (their applications run other players).
struct ProgrammerRow {
    QString appId;
    bool generate;          // --generate first: the programming applications' files
    QString genFolder;      // below the project folder: the GEN file's, where the infrastructure sources go
    QStringList files;      // "path=content" below the project folder, written after any generation
    bool application;       // its application runs run the programmer too
};

const QString kProgrammerData = QStringLiteral(QV_SOURCE_DIR "/../../programmer/tests/data");
// The identification code of the board's one device, which the faulty board reads wrong: the
// application's pattern (the JEDEC programs) and the infrastructure test's.
const QString kIdcodeScans = QStringLiteral("IR 5 TDI 01 TDO 01 MASK 03\nDR 32 TDI 0 TDO 06435041 MASK 0FFFFFFF\n");

const std::map<QString, std::vector<ProgrammerRow>>& programmerRows()
{
    const QString svf = QStringLiteral("YOSTREL\nREFERENCE \"SVF File\"\nDATA a.svf\n");
    const QString jedec = QStringLiteral("! YOSTREL\n! REFERENCE \"JEDEC File\"\n! DATA a.jed\nACTION e\n") + kIdcodeScans;
    static const std::map<QString, std::vector<ProgrammerRow>> table = {
        {"istrel",
         {{"Svf", false, "svf", {"svf/a.yostrel=" + svf, "svf/a.svf=@IDCODE_SVF@", "svf/a.gen=gen\n"}, true},
          {"SvfApart", false, "board", {"svf/a.yostrel=" + svf, "svf/a.svf=@IDCODE_SVF@", "board/a.gen=gen\n"}, true}}},
        {"jondak",
         {{"Jed", false, "jed", {"jed/a.yostrel=" + jedec, "jed/a.jed=JEDEC\n", "jed/a.gen=gen\n"}, true},
          {"JedApart", false, "board", {"jed/a.yostrel=" + jedec, "jed/a.jed=JEDEC\n", "board/a.gen=gen\n"}, true}}},
        {"hobrix", {{"ZuvApart", false, "board", {"zuv/a.zuv=x\n", "board/a.gen=gen\n"}, false}}},
        {"nolvast", {{"PSvf", true, "PSvf", {"PSvf/PSvf.svf=@IDCODE_SVF@"}, true}}},
        {"mevrod",
         {{"Rxm", true, "Rxm",
           {"Rxm/Rxm.yostrel=! YOSTREL\n! REFERENCE \"B1:U1.in\"\n! DATA u1.jed\nACTION e\n" + kIdcodeScans,
            "Rxm/u1.jed=JEDEC\n"},
           true}}},
        {"lomrith", {{"Isc", true, "Isc", {}, false}}},
        {"orpelle", {{"Stp", true, "Stp", {"Stp/a.stp=x\n"}, false}}},
    };
    return table;
}

// One row's runs through qvhost, in an order in which every run (the application's or the
// infrastructure test, passing or failing) follows every other once: after each, each file the job
// names holds that run's report, and never an earlier one's (each was planted with one before the
// run); an infrastructure report is only ever in the infrastructure run's files, and the
// application's error files stay as the application's last run left them.
void checkProgrammerRuns(const QString& module, const ProgrammerRow& row)
{
    Workspace ws(module);
    ws.fixture = QStringLiteral("programmer_project.xml");
    ws.environment[QStringLiteral("YOSTREL")] = QStringLiteral(QV_BINARY_DIR "/bin/yostrel_64");
    Kind kind;
    kind.appId = row.appId;
    kind.generate = row.generate;
    kind.folder = row.genFolder;
    ws.writeProject(kind);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    if (row.generate) {
        const HostRun generated = ws.qvhost({"--generate", row.appId, "--save", ws.project, "--quiet"}, "exit 0\n");
        ASSERT_EQ(generated.exitCode, 0) << generated.output.toStdString();
    }
    const auto readAll = fileBytes;
    const auto write = [](const QString& name, const QByteArray& text) {
        QDir().mkpath(QFileInfo(name).path());
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
            ADD_FAILURE() << "cannot write " << name.toStdString();
    };
    const QString project = ws.work.filePath(QStringLiteral("p"));
    const QByteArray idcodeSvf = readAll(kProgrammerData + QStringLiteral("/idcode.svf"));
    for (const QString& file : row.files) {
        const int eq = file.indexOf(QLatin1Char('='));
        write(project + QLatin1Char('/') + file.left(eq), file.mid(eq + 1).toUtf8().replace("@IDCODE_SVF@", idcodeSvf));
    }
    // The infrastructure test reads the identification code; the other infrastructure patterns
    // that the compiler makes with it are a TAP reset.
    write(project + QLatin1Char('/') + row.genFolder + QStringLiteral("/infra.src"), kIdcodeScans.toUtf8());
    for (const char* test : {"capture", "ident", "trst"})
        write(project + QLatin1Char('/') + row.genFolder + QLatin1Char('/') + QLatin1String(test) + QStringLiteral(".src"),
              "RESET\n");
    ASSERT_FALSE(::testing::Test::HasFailure());

    // 0 the application passes, 1 it fails, 2 the infrastructure test passes, 3 it fails: a sequence
    // in which every ordered pair of runs stands once.
    const std::vector<int> steps = row.application ? std::vector<int>{0, 0, 1, 0, 2, 0, 3, 1, 1, 2, 1, 3, 2, 2, 3, 3, 0}
                                                   : std::vector<int>{2, 2, 3, 3, 2};
    const char* const names[] = {"the application passes", "the application fails", "the infrastructure passes",
                                 "the infrastructure fails"};
    const QByteArray earlier = "SYNTAX_VERSION   1.3\nSTATUS    PASS\nERRORS    0\nEND_ERRORS\n# an earlier run's\n";
    std::map<bool, QStringList> lastNamed;      // the files the last run of each kind named
    std::map<QString, QByteArray> application; // the application's error files as its last run left them
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const bool infrastructure = steps[i] >= 2;
        const bool passes = steps[i] % 2 == 0;
        SCOPED_TRACE("run " + std::to_string(i + 1) + ": " + names[steps[i]]);
        for (const QString& name : lastNamed[infrastructure])
            write(name, earlier);
        ws.environment[QStringLiteral("PIRREL_BOARD")] =
            kProgrammerData + (passes ? QStringLiteral("/one.board") : QStringLiteral("/one-fault.board"));
        const HostRun run = ws.qvhost(QStringList{"--execute", row.appId, "--accept-dialog", "--calls"} +
                                          (infrastructure ? QStringList{"--infra"} : QStringList{}),
                                      QByteArray());
        ASSERT_EQ(run.exitCode, passes ? 0 : 1) << run.output.toStdString();
        const JobErrorFiles files = jobErrorFiles(run, infrastructure);
        ASSERT_TRUE(files.started) << run.output.toStdString();
        QStringList named;
        for (const QString& name : {files.exec, files.err})
            if (!name.isEmpty() && !named.contains(QDir::cleanPath(name)))
                named.append(QDir::cleanPath(name));
        ASSERT_FALSE(named.isEmpty()) << run.output.toStdString();
        for (const QString& name : std::as_const(named)) {
            const QByteArray text = readAll(name);
            EXPECT_TRUE(QRegularExpression(QStringLiteral("STATUS +%1").arg(passes ? "PASS" : "FAIL")).match(QString::fromUtf8(text)).hasMatch())
                << name.toStdString() << " does not hold this run's report:\n" << text.toStdString() << run.output.toStdString();
            EXPECT_FALSE(text.contains("# an earlier run's")) << name.toStdString() << " holds an earlier run's";
            EXPECT_EQ(text.contains("infra.pat\""), infrastructure) << name.toStdString() << " holds another kind of run's report:\n"
                                                                    << text.toStdString();
        }
        if (infrastructure) {
            for (const auto& [name, text] : application)
                EXPECT_EQ(readAll(name), text) << "the infrastructure run changed the application's error file "
                                               << name.toStdString();
        } else {
            application.clear();
            for (const QString& name : std::as_const(named))
                application[name] = readAll(name);
        }
        lastNamed[infrastructure] = named;
    }
}

// Every kind of job of the build's plug-ins, its application in a test configuration whose id is
// not the application's (so a tester's working folder lies below the application's files), run
// after a run that left its verdict in both error files: a run that passes or fails writing its own
// error file, one that fails writing none, and an infrastructure run that fails writing none after
// an application run that passed. What the viewers open afterwards (the application's error file,
// and the one the program writes) is never an earlier run's verdict. The programmer-backed kinds
// also run the real programmer (checkProgrammerRuns), which owns their error files.
TEST_P(KindsTest, NoEarlierVerdictStandsForARun)
{
    const QString module = this->module();
    const auto row = kinds().find(module);
    if (row == kinds().end())
        GTEST_SKIP() << module.toStdString() << " has no row";
    const Kind& kind = row->second;
    Workspace ws(module);
    // The application's test configuration renamed where it bears the application's id.
    writeGeneratedProjectInBoardA(ws, kind);
    ASSERT_FALSE(HasFatalFailure());
    const QByteArray earlier = "SYNTAX_VERSION   1.3\nSTATUS    PASS\nERRORS    0\nEND_ERRORS\n";
    const auto readAll = fileBytes;
    // The files of one run's kind that may hold an earlier verdict: those its program does not own.
    const auto plantable = [&module](const JobErrorFiles& files, bool infrastructure) {
        QStringList names;
        for (const QString& name : {files.exec, files.err})
            if (!name.isEmpty() && !names.contains(name) && !programmerRun(module, infrastructure))
                names.append(name);
        return names;
    };
    const auto plant = [](const QStringList& names, const QByteArray& text) {
        for (const QString& name : names) {
            QDir().mkpath(QFileInfo(name).path());
            QFile f(name);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                ADD_FAILURE() << "cannot plant " << name.toStdString();
            f.write(text);
        }
    };
    const auto runOf = [&ws, &kind](bool infrastructure, const QByteArray& script) {
        return ws.qvhost(QStringList{"--execute", kind.appId, "--accept-dialog", "--calls"} +
                             (infrastructure ? QStringList{"--infra"} : QStringList{}),
                         script);
    };
    bool anyJob = false;
    for (const bool infrastructure : {false, true}) {
        SCOPED_TRACE(infrastructure ? "infrastructure run" : "application run");
        const JobErrorFiles files = jobErrorFiles(runOf(infrastructure, "exit 0\n"), infrastructure);
        if (!files.started || plantable(files, infrastructure).isEmpty())
            continue;
        anyJob = true;
        const QString writes = files.exec.isEmpty() ? QString() : QStringLiteral("write ") + files.exec + " ";
        const struct {
            const char* what;
            QByteArray script;
        } cases[] = {
            {"passes", (writes.isEmpty() ? QString() : writes + "STATUS PASS this run\n").toUtf8() + "exit 0\n"},
            {"fails", (writes.isEmpty() ? QString() : writes + "STATUS FAIL this run\n").toUtf8() + "status 1 taps 1\n"},
            {"fails writing no error file", "status 1 taps 1\n"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            plant(plantable(files, infrastructure), earlier);
            const HostRun run = runOf(infrastructure, c.script);
            ASSERT_TRUE(jobErrorFiles(run, infrastructure).started) << run.output.toStdString();
            ASSERT_FALSE(ws.recorded().isEmpty()) << "the job's program did not run\n" << run.output.toStdString();
            for (const QString& name : plantable(files, infrastructure))
                EXPECT_NE(readAll(name), earlier) << name.toStdString() << " holds the earlier run's verdict\n"
                                                  << run.output.toStdString();
        }
    }
    // An infrastructure run that writes no error file after an application run that passed: the
    // application run's verdict never reads as the infrastructure's.
    const JobErrorFiles app = jobErrorFiles(runOf(false, "exit 0\n"), false);
    const JobErrorFiles infra = jobErrorFiles(runOf(true, "exit 0\n"), true);
    if (app.started && infra.started && !app.exec.isEmpty() && !plantable(infra, true).isEmpty()) {
        SCOPED_TRACE("an infrastructure run after an application run");
        const QByteArray passed = "SYNTAX_VERSION   1.3\nSTATUS    PASS\nERRORS    0\nEND_ERRORS\n# application run\n";
        ASSERT_EQ(runOf(false, QStringLiteral("write %1 %2exit 0\n").arg(app.exec, QString::fromUtf8(passed).replace("\n", "\\n") + "\n").toUtf8())
                      .exitCode,
                  0);
        const HostRun run = runOf(true, "status 1 taps 1\n");
        ASSERT_TRUE(jobErrorFiles(run, true).started) << run.output.toStdString();
        ASSERT_FALSE(ws.recorded().isEmpty()) << "the job's program did not run\n" << run.output.toStdString();
        for (const QString& name : plantable(infra, true))
            EXPECT_NE(readAll(name), passed) << name.toStdString() << " holds the application run's verdict\n"
                                             << run.output.toStdString();
    }
    // The programmer-backed kinds with the real programmer.
    bool withProgrammer = false;
    if (const auto rows = ::programmerRows().find(module); rows != ::programmerRows().end()) {
        for (const ProgrammerRow& programmerRow : rows->second) {
            SCOPED_TRACE(programmerRow.appId.toStdString() + " with the programmer");
            checkProgrammerRuns(module, programmerRow);
        }
        withProgrammer = true;
    }
    if (!anyJob && !withProgrammer)
        GTEST_SKIP() << module.toStdString() << " names no error file its program does not own";
}

// An error file a job names that is a folder (the application's, or the one its program writes) can
// take no result: the job is not started and qvhost says which file it is, in every kind, for the
// application and the infrastructure run; the folder stays.
TEST_P(KindsTest, AnErrorFileThatIsAFolderStartsNoJob)
{
    const QString module = this->module();
    const auto row = kinds().find(module);
    if (row == kinds().end())
        GTEST_SKIP() << module.toStdString() << " has no row";
    const Kind& kind = row->second;
    Workspace ws(module);
    writeGeneratedProjectInBoardA(ws, kind);
    ASSERT_FALSE(HasFatalFailure());
    const auto runOf = [&ws, &kind](bool infrastructure) {
        return ws.qvhost(QStringList{"--execute", kind.appId, "--accept-dialog", "--calls"} +
                             (infrastructure ? QStringList{"--infra"} : QStringList{}),
                         "exit 0\n");
    };
    bool anyJob = false;
    for (const bool infrastructure : {false, true}) {
        const JobErrorFiles files = jobErrorFiles(runOf(infrastructure), infrastructure);
        if (!files.started)
            continue;
        for (const QString& name : {files.exec, files.err}) {
            if (name.isEmpty() || QFileInfo::exists(name))
                continue;
            anyJob = true;
            SCOPED_TRACE((infrastructure ? "infrastructure run, " : "application run, ") + name.toStdString());
            ASSERT_TRUE(QDir().mkpath(name));
            const HostRun run = runOf(infrastructure);
            EXPECT_NE(run.exitCode, 0) << run.output.toStdString();
            EXPECT_TRUE(run.output.contains(QStringLiteral("The error file %1 is a folder").arg(name))) << run.output.toStdString();
            EXPECT_FALSE(jobErrorFiles(run, infrastructure).started) << run.output.toStdString();
            EXPECT_TRUE(ws.recorded().isEmpty());
            EXPECT_TRUE(QFileInfo(name).isDir());
            ASSERT_TRUE(QDir().rmdir(name));
        }
    }
    if (!anyJob)
        GTEST_SKIP() << module.toStdString() << " names no error file";
}

// The one job builder behind the plug-ins that build their own job (the SVF/JEDEC, 1532, flash and
// WGL runners, the cluster template, the PLD programming plug-ins and the vector debugger): through
// each one's own execute, the job runs its instrument's program in the application's run folder, with
// the command line its dialog built, and names the error files where its program writes one and
// where the application keeps it (paths below the project folder; the job flags each kind runs with).
TEST(JobBuilder, EachCallersJobCarriesItsCommandLineAndErrorFiles)
{
    const struct {
        const char* module;
        bool infrastructure;
        const char* execErr; // below the project folder; "" none
        const char* err;
        const char* flags;
        const char* firstArgument; // the first argument after the program, as fakeexec records it
    } cases[] = {
        {"istrel", false, "svf/error.err", "", "40004", "arg=-M2"},
        {"istrel", true, "svf/infra.err", "svf/infra.err", "40004", "arg=-M2"},
        {"hobrix", false, "zuv/error.err", "", "40004", "arg=-M2"},
        {"hobrix", true, "zuv/infra.err", "zuv/infra.err", "40004", "arg=-M2"},
        {"gandrel", false, "fls/error.err", "fls/fls.err", "40004", "arg=-v2"},
        {"gandrel", true, "fls/error.err", "fls/infra.err", "40004", "arg=-W"},
        {"quesdor", false, "", "", "40004", "arg=-v2"},
        {"dessup", false, "BoardA/Logic1/exec.err", "Logic1/error.err", "40004", "arg=-M2"},
        {"dessup", true, "BoardA/Logic1/exec.err", "Logic1/infra.err", "40004", "arg=-M2"},
        {"nolvast", false, "PSvf/error.err", "PSvf/error.err", "40004", "arg=-M2"},
        {"nolvast", true, "PSvf/infra.err", "PSvf/infra.err", "40004", "arg=-M2"},
        {"Zudo", true, "Act/exec.err", "Act/infra.err", "4", "arg=-c"},
    };
    for (const auto& c : cases) {
        const QString module = QString::fromLatin1(c.module);
        SCOPED_TRACE(module.toStdString() + (c.infrastructure ? " infrastructure" : " application"));
        const Kind& kind = kinds().at(module);
        Workspace ws(module);
        writeGeneratedProjectInBoardA(ws, kind);
        ASSERT_FALSE(HasFatalFailure());
        const HostRun run = ws.qvhost(QStringList{"--execute", kind.appId, "--accept-dialog", "--calls"} +
                                          (c.infrastructure ? QStringList{"--infra"} : QStringList{}),
                                      "exit 0\n");
        const QString project = ws.work.filePath(QStringLiteral("p"));
        const auto below = [&project](const char* name) {
            return *name ? QDir::cleanPath(project + QLatin1Char('/') + QLatin1String(name)) : QString();
        };
        static const QRegularExpression named(
            QStringLiteral("QViMainJob::run\\(.*,execErr=([^,]*),err=([^,]*),flags=0x([0-9a-f]+),"));
        const QRegularExpressionMatch m = named.match(run.output);
        ASSERT_TRUE(m.hasMatch()) << run.output.toStdString();
        EXPECT_EQ(QDir::cleanPath(m.captured(1)), below(c.execErr)) << run.output.toStdString();
        EXPECT_EQ(m.captured(2).isEmpty() ? QString() : QDir::cleanPath(m.captured(2)), below(c.err));
        EXPECT_EQ(m.captured(3), QLatin1String(c.flags));
        const QStringList lines = ws.recorded();
        ASSERT_GE(lines.size(), 2) << "the job did not run\n" << run.output.toStdString();
        EXPECT_EQ(lines[1], QLatin1String(c.firstArgument)) << lines.join('\n').toStdString();
    }
}

// Names that begin with '-' never reach a player as options: an application whose id begins with
// one (so do the files generation names after it) and a runner's files named so are refused with a
// message, or passed by a path that does not begin with '-'.
TEST_P(KindsTest, ANameThatBeginsWithADashIsNeverAnOption)
{
    const QString module = this->module();
    const auto row = kinds().find(module);
    if (row == kinds().end())
        GTEST_SKIP() << module.toStdString() << " has no row";
    Kind kind = row->second;
    const QString id = kind.appId;
    kind.appId = QLatin1Char('-') + id;
    const auto dashed = [&id](QString path) {
        QStringList parts = path.split(QLatin1Char('/'));
        for (QString& part : parts)
            if (part == id)
                part = QLatin1Char('-') + id;
            else if (part.startsWith(QLatin1String("a.")))
                part.prepend(QLatin1Char('-'));
        return parts.join(QLatin1Char('/'));
    };
    for (QString& file : kind.files) {
        const int eq = file.indexOf(QLatin1Char('='));
        file = dashed(file.left(eq)) + file.mid(eq);
    }
    kind.folder = dashed(kind.folder);
    Workspace ws(module);
    ws.writeProject(kind, [&id](QByteArray& xml) {
        xml.replace('"' + id.toUtf8() + '"', "\"-" + id.toUtf8() + '"');
        static const QRegularExpression runnerFile(QStringLiteral("([\"/])a\\.(gen|zuv|yostrel|wgl|stp)\""));
        xml = QString::fromUtf8(xml).replace(runnerFile, QStringLiteral("\\1-a.\\2\"")).toUtf8();
    });
    ASSERT_FALSE(HasFatalFailure());
    if (kind.generate)
        ws.qvhost({"--generate=" + kind.appId, "--save", ws.project, "--quiet"}, "exit 0\n");
    const HostRun run = ws.qvhost(QStringList{"--execute=" + kind.appId, "--accept-dialog", "--quiet"} +
                                      (kind.action == QLatin1String("Infra") ? QStringList{"--infra"} : QStringList{}),
                                  "exit 0\n");
    const QStringList lines = ws.recorded();
    if (lines.isEmpty()) {
        EXPECT_NE(run.exitCode, 0) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QStringLiteral("begins with '-'"))) << run.output.toStdString();
        return;
    }
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(lines.filter(QRegularExpression(QStringLiteral("^arg=-(a\\.|%1)").arg(QRegularExpression::escape(id)))).isEmpty())
        << lines.join('\n').toStdString();
}

// A new application, one that no execution dialog saved settings of, executed through --execute:
// its dialog starts with the instrument's default options "-h -v2 -x" merged in ("-h" checks the
// logo box, "-v2" the verbose level, others are kept), in the command's own order, and a STAPL
// application with all three step boxes off.
TEST(NewApplications, ExecuteCarriesTheFirstOptions)
{
    const struct {
        const char* module;
        const char* appId;
        QStringList options; // the arguments after the program, from the first, in order
        bool steps;          // any " -x" step option
    } cases[] = {
        {"quesdor", "Wgl", {"arg=-v2", "arg=-h", "arg=-x"}, true},
        {"orpelle", "Stp", {"arg=-A", "arg=-gp", "arg=-v2", "arg=-h"}, false},
        {"mevrod", "Rxm", {"arg=-M2", "arg=-sh", "arg=-c", "arg=-v2", "arg=-h", "arg=-x", "arg=-d5"}, true},
        {"nolvast", "PSvf", {"arg=-M2", "arg=-sh", "arg=-c", "arg=-v2", "arg=-h", "arg=-x", "arg=-dsvf"}, true},
        {"lomrith", "Isc", {"arg=-M2", "arg=-c", "arg=-v2", "arg=-h", "arg=-x", "arg=-iIsc.ini"}, true},
        {"hobrix", "Zuv", {"arg=-M2", "arg=-v2", "arg=-h", "arg=-x"}, true},
        {"istrel", "Svf", {"arg=-M2", "arg=-sh", "arg=-v2", "arg=-h", "arg=-x", "arg=-d11"}, true},
        {"jondak", "Jed", {"arg=-M2", "arg=-sh", "arg=-v2", "arg=-h", "arg=-x"}, true},
        {"gandrel", "Fls", {"arg=-v2", "arg=-h"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        const Kind& kind = kinds().at(QString::fromLatin1(c.module));
        Workspace ws(QString::fromLatin1(c.module));
        ws.writeProject(kind);
        if (kind.generate) {
            ASSERT_EQ(ws.qvhost({"--generate", kind.appId, "--save", ws.project, "--quiet"}, "exit 0\n").exitCode, 0);
        }
        const HostRun run = ws.qvhost({"--execute", c.appId, "--accept-dialog", "--quiet"}, "exit 0\n");
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        const QStringList lines = ws.recorded();
        EXPECT_EQ(lines.mid(1, c.options.size()), c.options) << lines.join('\n').toStdString();
        if (!c.steps) {
            EXPECT_TRUE(lines.filter(QRegularExpression(QStringLiteral("^arg=-x"))).isEmpty()) << lines.join('\n').toStdString();
        }
    }
}

// The commands of the host's application toolbar, which it asks every module for by id besides the
// actions the modules register for their types.
const QStringList kToolbarCommands = {"UpdateInfra", "Infra", "ReInfra", "Generate", "Execute", "ReExecute"};

// The actions of a module that the host can fire on the workspace's project, in order: those it
// registered for its types and its project items and the toolbar commands it answers, enabled for
// the current application.
QStringList enabledActions(const Workspace& ws, const QString& module)
{
    ensureApplication();
    QVScriptedPrompter prompter;
    QVHost host;
    host.setEchoLog(false);
    for (const QString& plugin : ws.plugins())
        EXPECT_TRUE(host.loadPlugin(ws.work.filePath(QStringLiteral("plugins/") + plugin))) << host.lastError().toStdString();
    host.registerModules();
    EXPECT_TRUE(host.loadProject(ws.project)) << host.lastError().toStdString();
    QStringList ids;
    for (const QString& type : host.typeKeys())
        if (host.moduleOfType(type).compare(module, Qt::CaseInsensitive) == 0)
            for (const QString& action : host.typeActions(type))
                if (!ids.contains(action.section(QLatin1Char('='), 0, 0)))
                    ids.append(action.section(QLatin1Char('='), 0, 0));
    for (const qvhost::ItemAction& action : host.itemActions())
        if (action.module.compare(module, Qt::CaseInsensitive) == 0 && !ids.contains(action.commandId))
            ids.append(action.commandId);
    for (const QString& id : kToolbarCommands)
        if (!ids.contains(id))
            ids.append(id);
    host.selectionChanged();
    QStringList enabled;
    void* p = nullptr;
    if (host.moduleInterface(module, QStringLiteral("QViActions"), &p) != 0 || !p)
        return enabled;
    auto* actions = static_cast<QViActions*>(p);
    for (const QString& id : std::as_const(ids))
        if (QAction* action = actions->action(id); action && action->isEnabled())
            enabled.append(QString(id.constData(), id.size())); // a copy: a plug-in's text goes with its library
    actions->release();
    return enabled;
}

class ActionsTest : public ::testing::TestWithParam<std::string> {};

// Every action of every plug-in of the build is fired on a project with a current application (a
// module that executes nothing itself is given the SVF runner's, to which its commands may hand a
// run): an action that started a job with a player there must fail qvhost when the instrument names
// no player or a missing one, whatever its id, and qvhost names it.
// The actions of one module fired on a workspace with a kind's application as the current one
// (companion: the plug-in of that kind when it is not the module itself); the ids of those that
// started a job, after checking that each of them fails qvhost without a player.
QStringList checkActions(const QString& module, const Kind& kind, const QString& companion)
{
    Workspace ws(module);
    if (!companion.isEmpty())
        ws.addPlugin(companion);
    ws.writeProject(kind);
    if (::testing::Test::HasFatalFailure())
        return {};
    if (kind.generate) {
        const HostRun generated = ws.qvhost({"--generate", kind.appId, "--save", ws.project, "--quiet"}, "exit 0\n");
        EXPECT_EQ(generated.exitCode, 0) << generated.output.toStdString();
    }
    const QStringList ids = enabledActions(ws, module);
    if (ids.isEmpty())
        return {};
    QStringList args{"--register", "--accept-dialog", "--quiet"};
    for (const QString& id : ids)
        args += {QStringLiteral("--action"), module + QLatin1Char(':') + id};
    const HostRun working = ws.qvhost(args, "exit 0\n");
    QStringList starting;
    for (const QString& id : ids) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("qvhost: the action '%1' started (\\d+) job").arg(QRegularExpression::escape(module + ':' + id)))
                .match(working.output);
        EXPECT_TRUE(m.hasMatch()) << id.toStdString() << " was not fired\n" << working.output.toStdString();
        if (m.captured(1).toInt() > 0)
            starting.append(id);
    }
    if (starting.isEmpty())
        return starting;
    for (const QString& executable : {ws.work.filePath(QStringLiteral("none/fakeexec")), QString()}) {
        SCOPED_TRACE("executable '" + executable.toStdString() + "'");
        const HostRun none = ws.qvhost(args, "exit 0\n", executable);
        EXPECT_NE(none.exitCode, 0) << none.output.toStdString();
        for (const QString& id : std::as_const(starting)) {
            EXPECT_TRUE(QRegularExpression(QStringLiteral("qvhost: [^\\n]*action '%1'[^\\n]* not started")
                                               .arg(QRegularExpression::escape(module + ':' + id)))
                            .match(none.output)
                            .hasMatch())
                << id.toStdString() << "\n" << none.output.toStdString();
        }
        EXPECT_TRUE(ws.recorded().isEmpty());
    }
    return starting;
}

// The kinds an action of a module is fired on: the module's own kind, or for a module that executes
// nothing itself those of the SVF runner and the logic test beside it, to which its commands may
// hand a run (each with the companion's name; "" for the module's own).
std::vector<std::pair<QString, const Kind*>> kindsOfActions(const QString& module)
{
    if (const auto row = kinds().find(module); row != kinds().end())
        return {{QString(), &row->second}};
    std::vector<std::pair<QString, const Kind*>> list;
    for (const char* companion : {"istrel", "dessup"})
        list.emplace_back(QString::fromLatin1(companion), &kinds().at(QString::fromLatin1(companion)));
    return list;
}

// Every action of every plug-in of the build is fired on a project with a current application (a
// module that executes nothing itself is given the SVF runner's and the logic test's, to which its
// commands may hand a run): an action that started a job with a player there must fail qvhost when
// the instrument names no player or a missing one, whatever its id, and qvhost names it.
TEST_P(ActionsTest, AnActionThatStartsAJobFailsWhenItStartsNone)
{
    const QString module = QString::fromStdString(GetParam());
    if (kTestModules.contains(module))
        GTEST_SKIP() << module.toStdString() << " is a module of other tests";
    if (const auto row = kinds().find(module); row != kinds().end()) {
        // The table is not empty where runs are known: the kind's own run action starts one.
        const QStringList starting = checkActions(module, row->second, QString());
        EXPECT_TRUE(starting.contains(row->second.action)) << starting.join(' ').toStdString();
        return;
    }
    for (const auto& [companion, kind] : kindsOfActions(module)) {
        SCOPED_TRACE("beside " + companion.toStdString());
        const QStringList starting = checkActions(module, *kind, companion);
        // The application control hands its runs and re-runs on: a runner has no infrastructure test.
        if (module == QLatin1String("ferolt")) {
            const QStringList expected = companion == QLatin1String("istrel")
                                             ? QStringList{"Execute", "ReExecute"}
                                             : QStringList{"Infra", "ReInfra", "Execute", "ReExecute"};
            EXPECT_EQ(starting, expected);
        }
    }
}

// The application commands whose purpose is to run the application.
const QStringList kRunActions = {"Execute", "Infra", "ReExecute", "ReInfra"};

// Marks the record of an application in a project text as modified: its contents are out of date,
// so a run that brings them up to date asks "apply changes?". False for a record without states
// (a runner's, which generates nothing).
bool markModified(QByteArray& xml, const QString& appId)
{
    const QRegularExpression state(
        QStringLiteral("(id=\"%1\" cfg=\"[^\"]*\"[^>]*>\\s*<State [^>]*)contents=\"yes\"").arg(QRegularExpression::escape(appId)));
    const QString before = QString::fromUtf8(xml);
    const QString after = QString(before).replace(state, QStringLiteral("\\1contents=\"no\""));
    xml = after.toUtf8();
    return before != after;
}

// Every run action of every plug-in of the build (the module's own and those it hands a run to)
// fails qvhost when it started nothing, whatever stopped it: its dialog rejected (the re-runs show
// none), "apply changes?" left with its escape answer (Cancel), or a run the action never starts;
// answered "no", the run goes ahead without the changes and the exit code follows that run. Under
// every condition each run action either ran or is named as not started, and the exit code is 0
// only when every one ran.
TEST_P(ActionsTest, ARunActionThatRanNothingFails)
{
    const QString module = QString::fromStdString(GetParam());
    if (kTestModules.contains(module))
        GTEST_SKIP() << module.toStdString() << " is a module of other tests";
    for (const auto& [companion, kindOf] : kindsOfActions(module)) {
        SCOPED_TRACE("beside '" + companion.toStdString() + "'");
        const Kind& kind = *kindOf;
        Workspace ws(module);
        if (!companion.isEmpty())
            ws.addPlugin(companion);
        ws.writeProject(kind);
        ASSERT_FALSE(HasFatalFailure());
        if (kind.generate) {
            const HostRun generated = ws.qvhost({"--generate", kind.appId, "--save", ws.project, "--quiet"}, "exit 0\n");
            ASSERT_EQ(generated.exitCode, 0) << generated.output.toStdString();
        }
        QStringList runs;
        for (const QString& id : enabledActions(ws, module))
            if (kRunActions.contains(id))
                runs.append(id);
        if (runs.isEmpty())
            continue;
        QStringList actions{"--register", "--quiet"};
        for (const QString& id : std::as_const(runs))
            actions += {QStringLiteral("--action"), module + QLatin1Char(':') + id};
        const auto notStarted = [&module](const HostRun& run, const QString& id) {
            return QRegularExpression(QStringLiteral("qvhost: the run of the action '%1' was not started")
                                          .arg(QRegularExpression::escape(module + ':' + id)))
                .match(run.output)
                .hasMatch();
        };
        const auto ran = [&module](const HostRun& run, const QString& id) {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("qvhost: the action '%1' started (\\d+) job").arg(QRegularExpression::escape(module + ':' + id)))
                    .match(run.output);
            return m.hasMatch() && m.captured(1).toInt() > 0;
        };
        // Each run action ran or is named; the exit code is 0 only when all ran. The ones that ran.
        const auto verdicts = [&](const HostRun& run) {
            QStringList started;
            for (const QString& id : std::as_const(runs)) {
                EXPECT_NE(ran(run, id), notStarted(run, id)) << id.toStdString() << "\n" << run.output.toStdString();
                if (ran(run, id))
                    started.append(id);
            }
            if (started.size() != runs.size()) {
                EXPECT_NE(run.exitCode, 0) << run.output.toStdString();
            }
            return started;
        };

        const QStringList accepted = verdicts(ws.qvhost(actions + QStringList{"--accept-dialog"}, "exit 0\n"));
        // The dialog rejected: only a re-run, which shows no dialog, runs.
        for (const QString& id : verdicts(ws.qvhost(actions, "exit 0\n")))
            EXPECT_TRUE(id.startsWith(QLatin1String("Re"))) << id.toStdString() << " ran with its dialog rejected";

        // The application modified: "apply changes?" cancelled, then answered no.
        {
            QFile f(ws.project);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            QByteArray xml = f.readAll();
            if (!markModified(xml, kind.appId))
                continue;
            f.resize(0);
            f.write(xml);
        }
        const HostRun cancelled = ws.qvhost(actions + QStringList{"--accept-dialog"}, "exit 0\n");
        const QStringList ranCancelled = verdicts(cancelled);
        if (cancelled.output.contains(QStringLiteral("apply changes?"))) {
            EXPECT_NE(ranCancelled, accepted) << cancelled.output.toStdString();
        }
        QStringList no = actions + QStringList{"--accept-dialog"};
        for (int i = 0; i < 2 * runs.size(); ++i)
            no += {QStringLiteral("--answer"), QStringLiteral("no")};
        for (const char* script : {"exit 0\n", "exit 2\n"}) {
            const HostRun answeredNo = ws.qvhost(no, script);
            EXPECT_EQ(verdicts(answeredNo), accepted);
            if (!accepted.isEmpty()) {
                EXPECT_EQ(answeredNo.exitCode, std::string(script) == "exit 0\n" && accepted.size() == runs.size() ? 0 : 1)
                    << answeredNo.output.toStdString();
            }
        }
    }
}

// Every generation action of every plug-in of the build (Generate, UpdateInfra: the module's own and
// those it hands a generation to) passes when its generation succeeds, and fails when the record's
// generation fails (its script says so); then no run action after it in the command is fired.
TEST_P(ActionsTest, AGenerationActionPassesOnlyWhenItsGenerationSucceeds)
{
    const QString module = QString::fromStdString(GetParam());
    if (kTestModules.contains(module))
        GTEST_SKIP() << module.toStdString() << " is a module of other tests";
    for (const auto& [companion, kindOf] : kindsOfActions(module)) {
        SCOPED_TRACE("beside '" + companion.toStdString() + "'");
        const Kind& kind = *kindOf;
        for (const bool fails : {false, true}) {
            SCOPED_TRACE(fails ? "the generation fails" : "the generation succeeds");
            Workspace ws(module);
            if (!companion.isEmpty())
                ws.addPlugin(companion);
            bool scripted = false;
            ws.writeProject(kind, [&](QByteArray& xml) {
                if (!fails)
                    return;
                const QRegularExpression open(
                    QStringLiteral("(<Record [^>]*id=\"%1\" cfg=\"%1\"[^>/]*)(/?)>").arg(QRegularExpression::escape(kind.appId)));
                const QRegularExpressionMatch m = open.match(QString::fromUtf8(xml));
                if (!m.hasMatch())
                    return;
                const QString script = QStringLiteral("<Script generate=\"no\" update=\"no\" infra=\"no\" contents=\"no\"/>");
                QString text = QString::fromUtf8(xml);
                text.replace(m.capturedStart(), m.capturedLength(),
                             m.captured(1) + QLatin1Char('>') + script + (m.captured(2).isEmpty() ? QString() : QStringLiteral("</Record>")));
                xml = text.toUtf8();
                scripted = true;
            });
            ASSERT_FALSE(HasFatalFailure());
            QStringList generations, runs;
            for (const QString& id : enabledActions(ws, module)) {
                if (id == QLatin1String("Generate") || id == QLatin1String("UpdateInfra"))
                    generations.append(id);
                else if (id == QLatin1String("Execute") || id == QLatin1String("Infra"))
                    runs.append(id);
            }
            if (generations.isEmpty())
                continue;
            ASSERT_TRUE(!fails || scripted) << "no record of " << kind.appId.toStdString() << " to script";
            for (const QString& id : std::as_const(generations)) {
                SCOPED_TRACE(id.toStdString());
                const QString action = module + QLatin1Char(':') + id;
                const HostRun run = ws.qvhost({"--register", "--quiet", "--action", action}, "exit 0\n");
                EXPECT_EQ(run.exitCode, fails ? 1 : 0) << run.output.toStdString();
                EXPECT_EQ(QRegularExpression(QStringLiteral("qvhost: the (generation of the )?action '%1' (failed|generated nothing)")
                                                 .arg(QRegularExpression::escape(action)))
                              .match(run.output)
                              .hasMatch(),
                          fails)
                    << run.output.toStdString();
                if (!fails || runs.isEmpty())
                    continue;
                const HostRun followed = ws.qvhost({"--register", "--quiet", "--accept-dialog", "--action", action, "--action",
                                                    module + QLatin1Char(':') + runs.first()},
                                                   "exit 0\n");
                EXPECT_NE(followed.exitCode, 0) << followed.output.toStdString();
                EXPECT_TRUE(followed.output.contains(QStringLiteral("qvhost: the action '%1:%2' was not fired").arg(module, runs.first())))
                    << followed.output.toStdString();
                EXPECT_TRUE(ws.recorded().isEmpty()) << "a run started after the failed generation";
            }
        }
    }
}

// The kinds whose generation writes files, with an input of the record that the generated files
// name (from, to; empty: the generated file `generated` is removed instead).
struct GeneratingKind {
    const char* module;
    const char* from;
    const char* to;
    const char* generated; // a generated file of the application folder, where a folder stops it
};
const GeneratingKind kGenerating[] = {
    {"lomrith", "in=\"u1.dat\"", "in=\"u2.dat\"", "Isc.dev"},
    {"mevrod", "in=\"u1.jed\"", "in=\"u2.jed\"", "Rxm.dev"},
    {"nolvast", "in=\"u1.svf\"", "in=\"u2.svf\"", "PSvf.dev"},
    {"orpelle", "in=\"a.stp\"", "in=\"b.stp\"", "Stp.dev"},
    {"zenpiko", "", "", "Nand1.xdl"},
};

// A generation that fails (a regular file where the application folder goes, a folder where a
// generated file goes) fails its action, the module's and the application control's, and nothing
// later of the command starts on what it should have made: no action after it, no --execute after
// --generate. The program generated before stays as it was.
TEST(GenerationVerdicts, AFailedGenerationFailsItsActionAndStopsWhatFollows)
{
    for (const GeneratingKind& g : kGenerating) {
        SCOPED_TRACE(g.module);
        const QString module = QString::fromLatin1(g.module);
        const Kind& kind = kinds().at(module);
        for (const bool fileForFolder : {true, false}) {
            SCOPED_TRACE(fileForFolder ? "a file where the folder goes" : "a folder where a generated file goes");
            Workspace ws(module);
            ws.addPlugin(QStringLiteral("ferolt"));
            ws.writeProject(kind);
            ASSERT_FALSE(HasFatalFailure());
            const HostRun generated = ws.qvhost({"--generate", kind.appId, "--save", ws.project, "--quiet"}, "exit 0\n");
            ASSERT_EQ(generated.exitCode, 0) << generated.output.toStdString();
            const QString folder = ws.work.filePath(QStringLiteral("p/") + kind.folder);
            const QString obstacle = fileForFolder ? folder : folder + QLatin1Char('/') + QString::fromLatin1(g.generated);
            if (fileForFolder) {
                ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral(".kept")));
                QFile f(folder);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            } else {
                ASSERT_TRUE(QFile::remove(obstacle));
                ASSERT_TRUE(QDir().mkdir(obstacle));
            }
            QStringList generations = {module + ":Generate", "ferolt:Generate"};
            if (fileForFolder && module != QLatin1String("zenpiko"))
                generations += {module + ":UpdateInfra", "ferolt:UpdateInfra"};
            for (const QString& action : std::as_const(generations)) {
                SCOPED_TRACE(action.toStdString());
                const HostRun run = ws.qvhost({"--register", "--quiet", "--action", action}, "exit 0\n");
                EXPECT_NE(run.exitCode, 0) << run.output.toStdString();
                EXPECT_TRUE(run.output.contains(QStringLiteral("qvhost: the generation of the action '%1' failed").arg(action)))
                    << run.output.toStdString();
            }
            const QStringList followed[] = {
                {"--register", "--quiet", "--accept-dialog", "--action", module + ":Generate", "--action", module + ":Execute"},
                {"--register", "--quiet", "--accept-dialog", "--action", "ferolt:Generate", "--action", "ferolt:Execute"},
                {"--quiet", "--accept-dialog", "--generate", kind.appId, "--execute", kind.appId},
            };
            for (const QStringList& args : followed) {
                SCOPED_TRACE(args.join(' ').toStdString());
                const HostRun run = ws.qvhost(args, "exit 0\n");
                EXPECT_NE(run.exitCode, 0) << run.output.toStdString();
                EXPECT_TRUE(QRegularExpression(QStringLiteral("qvhost: .*(was not fired|not started): .*generation")).match(run.output).hasMatch())
                    << run.output.toStdString();
                EXPECT_TRUE(ws.recorded().isEmpty()) << "a run started on the old program";
            }
            EXPECT_EQ(QFileInfo(obstacle).isDir(), !fileForFolder);
        }
    }
}

// The files of a folder by name.
std::map<QString, QByteArray> folderFiles(const QString& folder)
{
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        QFile f(folder + QLatin1Char('/') + name);
        if (f.open(QIODevice::ReadOnly))
            files[name] = f.readAll();
    }
    return files;
}

// "Apply changes?" answered yes regenerates what the run reads, for every kind whose generation
// writes files: after an input of the record changed (or a generated file was removed), the
// application folder the run sees holds what --generate of the changed record writes.
TEST(GenerationVerdicts, ApplyingTheChangesBeforeARunRegeneratesWhatItReads)
{
    for (const GeneratingKind& g : kGenerating) {
        SCOPED_TRACE(g.module);
        const QString module = QString::fromLatin1(g.module);
        Kind kind = kinds().at(module);
        if (module == QLatin1String("orpelle"))
            kind.files.append(QStringLiteral("%1/b.stp=y").arg(kind.folder));
        Workspace ws(module);
        ws.writeProject(kind);
        ASSERT_FALSE(HasFatalFailure());
        const HostRun generated = ws.qvhost({"--generate", kind.appId, "--save", ws.project, "--quiet"}, "exit 0\n");
        ASSERT_EQ(generated.exitCode, 0) << generated.output.toStdString();
        const QString folder = ws.work.filePath(QStringLiteral("p/") + kind.folder);
        const std::map<QString, QByteArray> before = folderFiles(folder);
        {
            QFile f(ws.project);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            QByteArray xml = f.readAll();
            if (*g.from) {
                ASSERT_TRUE(xml.contains(g.from));
                xml.replace(g.from, g.to);
            } else {
                ASSERT_TRUE(QFile::remove(folder + QLatin1Char('/') + QString::fromLatin1(g.generated)));
            }
            EXPECT_TRUE(markModified(xml, kind.appId));
            f.resize(0);
            f.write(xml);
        }
        // Cancelled: nothing runs, and qvhost says why.
        const HostRun cancelled = ws.qvhost({"--quiet", "--accept-dialog", "--execute", kind.appId}, "exit 0\n");
        EXPECT_EQ(cancelled.exitCode, 1) << cancelled.output.toStdString();
        EXPECT_TRUE(cancelled.output.contains(QStringLiteral("execution of '%1' was not started: \"apply changes?\" was cancelled").arg(kind.appId)))
            << cancelled.output.toStdString();
        EXPECT_TRUE(ws.recorded().isEmpty());
        EXPECT_EQ(folderFiles(folder).size(), before.size() - (*g.from ? 0 : 1));
        const HostRun run = ws.qvhost({"--quiet", "--accept-dialog", "--answer", "yes", "--execute", kind.appId}, "exit 0\n");
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QStringLiteral("apply changes?"))) << run.output.toStdString();
        EXPECT_FALSE(ws.recorded().isEmpty()) << "the run did not start";
        const std::map<QString, QByteArray> applied = folderFiles(folder);
        if (*g.from)
            EXPECT_NE(applied, before) << "the run read the files of the record before its change";
        else
            EXPECT_EQ(applied, before) << "the removed file was not made again";
        const HostRun regenerated = ws.qvhost({"--quiet", "--generate", kind.appId}, "exit 0\n");
        ASSERT_EQ(regenerated.exitCode, 0) << regenerated.output.toStdString();
        for (const auto& [name, text] : folderFiles(folder)) {
            const auto it = applied.find(name);
            EXPECT_TRUE(it != applied.end() && it->second == text) << name.toStdString() << " is not what generation writes";
        }
    }
}

// A run that is not started for want of its executable says which: a key the instrument does not
// define, or one whose path is empty, through --execute and through the plug-in's action.
TEST(ExecutableVerdicts, ARunWithoutItsExecutableNamesTheKey)
{
    const Kind& kind = kinds().at(QStringLiteral("pastrin"));
    const struct {
        const char* name;
        QByteArray from, to;
        QString fakeexec;
        const char* said;
    } cases[] = {
        {"key absent", "<Executable key=\"ExecTst\" path=\"${FAKEEXEC}\"/>", "", QStringLiteral(QV_BINARY_DIR "/bin/fakeexec"),
         "the instrument 'QV1' has no executable of the key ExecTst"},
        {"path empty", "<Executable key=\"ExecTst\" path=\"${FAKEEXEC}\"/>", "<Executable key=\"ExecTst\" path=\"\"/>",
         QStringLiteral(QV_BINARY_DIR "/bin/fakeexec"), "the executable of the key ExecTst of the instrument 'QV1' has an empty path"},
        {"variable unset", "", "", QString(), "the executable of the key ExecTst of the instrument 'QV1' has an empty path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws(QStringLiteral("pastrin"));
        ws.writeProject(kind, [&c](QByteArray& xml) {
            if (!c.from.isEmpty()) {
                EXPECT_TRUE(xml.contains(c.from));
                xml.replace(c.from, c.to);
            }
        });
        for (const QStringList& way : {QStringList{"--execute", kind.appId}, QStringList{"--register", "--action", "pastrin:Execute"}}) {
            SCOPED_TRACE(way.join(' ').toStdString());
            const HostRun run = ws.qvhost(way + QStringList{"--accept-dialog", "--quiet"}, "exit 0\n", c.fakeexec);
            EXPECT_NE(run.exitCode, 0) << run.output.toStdString();
            EXPECT_TRUE(QRegularExpression(QStringLiteral("qvhost: [^\\n]*not started: [^\\n]*") + QRegularExpression::escape(QLatin1String(c.said)))
                            .match(run.output)
                            .hasMatch())
                << run.output.toStdString();
        }
    }
}

// A wizard stays on a page that refuses: a page whose applyPage answers false (an SVF file that
// cannot be read) commits nothing, the saved record is as it was, and qvhost fails.
TEST(WizardVerdicts, ARefusedPageLeavesTheRecordAsItWas)
{
    Kind kind = kinds().at(QStringLiteral("istrel"));
    kind.files.removeIf([](const QString& f) { return f.startsWith(QLatin1String("svf/a.svf=")); });
    Workspace ws(QStringLiteral("istrel"));
    ws.writeProject(kind);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(QDir().mkpath(ws.work.filePath(QStringLiteral("p/svf/a.svf")))); // a folder: no SVF file to read
    const QString unchanged = ws.work.filePath(QStringLiteral("unchanged.xml"));
    const QString refused = ws.work.filePath(QStringLiteral("refused.xml"));
    ASSERT_EQ(ws.qvhost({"--register", "--quiet", "--save", unchanged}, "exit 0\n").exitCode, 0);
    const HostRun run =
        ws.qvhost({"--quiet", "--wizard", "istrel:SVF targets", "--modify", kind.appId, "--accept", "--save", refused}, "exit 0\n");
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("applyPage(Svf) QVAppYOSTRELSvfPlayerElementsWizard false"))) << run.output.toStdString();
    const auto module = [](const QString& file) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray xml = f.readAll();
        const qsizetype from = xml.indexOf("<Module name=\"istrel\"");
        return from < 0 ? QByteArray() : xml.mid(from, xml.indexOf("</Module>", from) - from);
    };
    EXPECT_FALSE(module(unchanged).isEmpty());
    EXPECT_EQ(module(refused), module(unchanged));
}

INSTANTIATE_TEST_SUITE_P(BuildPlugins, ActionsTest, ::testing::ValuesIn(buildPlugins()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(BuildPlugins, KindsTest, ::testing::ValuesIn(buildPlugins()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The build's list is read and holds the plug-ins of every kind.
TEST(KindsList, TheBuildListsItsPlugins)
{
    const std::vector<std::string> plugins = buildPlugins();
    for (const auto& [module, kind] : kinds())
        EXPECT_NE(std::find(plugins.begin(), plugins.end(), module.toStdString()), plugins.end()) << module.toStdString();
}

} // namespace
