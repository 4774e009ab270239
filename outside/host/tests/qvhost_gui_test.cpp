// The widget side of the host stand-in: qvhost fires the module actions that open a modal dialog
// (--action), each several times in one run and in several runs: every dialog is saved
// (--dialog-png), answered and closed, and qvhost ends normally (its answerer once read its button
// names from lists that were gone by then). Its exit code follows the result that a plug-in reports
// of a job, it answers an execution dialog without being asked to save it, and it saves a project
// that a loaded module keeps no data of as it read it. The layout check finds cut texts and overlaps.
#include <qvhost/host.h>

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QGridLayout>
#include <QStyle>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QListWidget>
#include <QTreeWidget>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QComboBox>
#include <QHelpEvent>
#include <QToolTip>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A plug-in folder that holds only the named plug-ins of the build, with the build's libraries
// beside it where the plug-ins look for them.
QString pluginFolder(const QTemporaryDir& work, const QStringList& modules)
{
    QDir(work.path()).mkpath(QStringLiteral("plugins"));
    QFile::link(QStringLiteral(QV_BINARY_DIR "/lib"), work.filePath(QStringLiteral("lib")));
    for (const QString& module : modules)
        QFile::link(QStringLiteral(QV_BINARY_DIR "/plugins/lib%1.so").arg(module),
                    work.filePath(QStringLiteral("plugins/lib%1.so").arg(module)));
    return work.filePath(QStringLiteral("plugins"));
}

struct QvhostRun {
    int exitCode = -1;
    QString output;
};

// qvhost with the arguments, fakeexec as the test executable running the script; ends or fails.
QvhostRun runQvhost(const QTemporaryDir& work, const QStringList& args, const QByteArray& script = "exit 0\n")
{
    const QString scriptFile = work.filePath(QStringLiteral("script.txt"));
    QFile f(scriptFile);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(script);
    f.close();
    QProcess qvhost;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FAKEEXEC"), QStringLiteral(QV_BINARY_DIR "/bin/fakeexec"));
    env.insert(QStringLiteral("QV_FAKEEXEC_SCRIPT"), scriptFile);
    env.insert(QStringLiteral("QV_FAKEEXEC_RECORD"), work.filePath(QStringLiteral("record.txt")));
    qvhost.setProcessEnvironment(env);
    qvhost.setWorkingDirectory(work.path());
    qvhost.setProcessChannelMode(QProcess::MergedChannels);
    qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"), args);
    QvhostRun run;
    // a guard against a qvhost that waits for a person, not a measure of its speed
    if (!qvhost.waitForFinished(120000)) {
        qvhost.kill();
        qvhost.waitForFinished();
        ADD_FAILURE() << "qvhost did not end: " << args.join(QLatin1Char(' ')).toStdString();
    }
    run.output = QString::fromLocal8Bit(qvhost.readAll());
    run.exitCode = qvhost.exitStatus() == QProcess::NormalExit ? qvhost.exitCode() : -1;
    return run;
}

// A logic test job run through qvhost, by --execute and by the module's action, its dialog answered
// with OK: the exit code is what the plug-in reported of the run, 1 for a failure or an error.
TEST(QvhostVerdicts, TheExitCodeFollowsTheResultThePlugInReports)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString plugins = pluginFolder(work, {QStringLiteral("dessup")});
    const QString project = work.filePath(QStringLiteral("project.xml"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/tests/data/exec_project.xml"), project));
    // the application's folder, where its job runs
    ASSERT_TRUE(QDir(work.path()).mkpath(QStringLiteral("Logic1/Logic1")));
    const struct {
        const char* script;
        const char* reported;
        int exitCode;
    } cases[] = {
        {"exit 0\n", "Test Execution Passed", 0},
        {"status 1 taps 2\n", "Test Execution Failed", 1},
        {"exit 2\n", "Test Execution Error", 1},
        {"exit 3\n", "Test application compiled, warnings found", 0},
    };
    const QStringList ways[] = {{"--execute", "Logic1"}, {"--register", "--action", "dessup:Execute"}};
    for (const auto& c : cases) {
        for (const QStringList& way : ways) {
            SCOPED_TRACE(std::string(c.reported) + " by " + way.join(QLatin1Char(' ')).toStdString());
            QFile::remove(work.filePath(QStringLiteral("record.txt")));
            const QvhostRun run = runQvhost(work, QStringList{"--plugins", plugins, "--project", project, "--accept-dialog"} + way,
                                      c.script);
            EXPECT_EQ(run.exitCode, c.exitCode) << run.output.toStdString();
            EXPECT_TRUE(run.output.contains(QStringLiteral("Execution Log: ") + QLatin1String(c.reported))) << run.output.toStdString();
            EXPECT_EQ(run.output.contains(QStringLiteral(" reported: ") + QLatin1String(c.reported)), c.exitCode != 0)
                << run.output.toStdString();
            EXPECT_TRUE(QFile::exists(work.filePath(QStringLiteral("record.txt")))) << "the job did not run";
        }
    }
}

// --execute without a dialog option answers the dialog it shows (cancels it), ends and says that
// nothing was started; the job never runs.
TEST(QvhostVerdicts, ExecuteWithoutADialogOptionEnds)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString project = work.filePath(QStringLiteral("project.xml"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/tests/data/exec_project.xml"), project));
    const QvhostRun run = runQvhost(work, {"--plugins", pluginFolder(work, {QStringLiteral("dessup")}), "--project", project,
                                     "--execute", "Logic1", "--quiet"});
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("qvhost: execution of 'Logic1' was not started"))) << run.output.toStdString();
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("record.txt"))));
}

// A project opened and saved by qvhost with a module loaded that keeps no project data (its element
// is kept), another one not loaded, and ${NAME} paths whose variables are not set: the same bytes.
TEST(QvhostProjects, AnUnchangedProjectSavesToTheBytesItWasReadFrom)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString fixture = QStringLiteral(QV_SOURCE_DIR "/tests/data/kept_project.xml");
    const QString saved = work.filePath(QStringLiteral("saved.xml"));
    QProcess qvhost;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("FAKEEXEC"));
    env.remove(QStringLiteral("QV_MODELS"));
    qvhost.setProcessEnvironment(env);
    qvhost.setProcessChannelMode(QProcess::MergedChannels);
    qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                 {"--plugins", pluginFolder(work, {QStringLiteral("drenmik")}), "--project", fixture, "--save", saved, "--quiet"});
    ASSERT_TRUE(qvhost.waitForFinished(120000));
    const QByteArray output = qvhost.readAll();
    ASSERT_EQ(qvhost.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("1 plug-in(s) loaded") && output.contains(": drenmik")) << output.constData();
    QFile original(fixture), written(saved);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().toStdString(), original.readAll().toStdString());
}

// The application ids of every <Record> in a project file, sorted; with "!" when it cannot be read.
QStringList recordIds(const QString& file)
{
    QFile f(file);
    QDomDocument doc;
    if (!f.open(QIODevice::ReadOnly) || !doc.setContent(&f))
        return {QStringLiteral("!")};
    QStringList ids;
    const QDomNodeList records = doc.elementsByTagName(QStringLiteral("Record"));
    for (int i = 0; i < records.size(); ++i)
        ids.append(records.at(i).toElement().attribute(QStringLiteral("id")));
    ids.sort();
    return ids;
}

// Projects whose records stand in a program plug-in's <Module> element, saved by qvhost with and
// without the plug-ins' types registered, to a new file and over the original: every record is
// written once, and the saved file opens (and saves) again.
TEST(QvhostProjects, RecordsInModuleElementsAreSavedOnce)
{
    const struct {
        const char* fixture;
        const char* module;
    } projects[] = {
        {QV_SOURCE_DIR "/../../plugins/clip/tests/data/zudo_project.xml", "Zudo"},
        {QV_SOURCE_DIR "/../../plugins/clip/tests/data/zudo_long_project.xml", "Zudo"},
        {QV_SOURCE_DIR "/tests/data/lomrith_project.xml", "lomrith"},
    };
    const QStringList ways[] = {{"--save"}, {"--tree", "--save"}, {"--register", "--save"}};
    for (const auto& p : projects) {
        const QStringList expected = recordIds(QString::fromLatin1(p.fixture));
        ASSERT_FALSE(expected.isEmpty());
        ASSERT_NE(expected, QStringList{QStringLiteral("!")});
        for (const QStringList& way : ways) {
            for (const bool overOriginal : {false, true}) {
                SCOPED_TRACE(std::string(p.fixture) + " " + way.join(QLatin1Char(' ')).toStdString() +
                             (overOriginal ? " over the original" : ""));
                QTemporaryDir work;
                ASSERT_TRUE(work.isValid());
                const QString plugins = pluginFolder(work, {QString::fromLatin1(p.module)});
                const QString project = work.filePath(QStringLiteral("project.xml"));
                ASSERT_TRUE(QFile::copy(QString::fromLatin1(p.fixture), project));
                const QString saved = overOriginal ? project : work.filePath(QStringLiteral("saved.xml"));
                QvhostRun run = runQvhost(work, QStringList{"--plugins", plugins, "--project", project, "--quiet"} + way + QStringList{saved});
                ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
                EXPECT_EQ(recordIds(saved), expected);
                // Opened again, with and without the types, and saved once more: still every record once.
                for (const char* again : {"", "--register"}) {
                    const QString second = work.filePath(QStringLiteral("second.xml"));
                    QStringList args{"--plugins", plugins, "--project", saved, "--quiet", "--save", second};
                    if (*again)
                        args.append(QString::fromLatin1(again));
                    run = runQvhost(work, args);
                    EXPECT_EQ(run.exitCode, 0) << again << ": " << run.output.toStdString();
                    EXPECT_EQ(recordIds(second), expected) << again;
                }
            }
        }
    }
}

// What the host does not read inside an <Application> (an element, an attribute) is kept whichever
// side saves the record: the host, or with the types registered the module in its own element; and
// saved again either way, it stays.
TEST(QvhostProjects, AnApplicationKeepsWhatTheHostDoesNotReadWhoeverSavesTheRecord)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    QFile in(QStringLiteral(QV_SOURCE_DIR "/tests/data/kept_project.xml"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray xml = in.readAll();
    ASSERT_TRUE(xml.contains("  <Application>\n"));
    xml.replace("  <Application>\n", "  <Application mark=\"m1\">\n");
    const QString project = work.filePath(QStringLiteral("project.xml"));
    QFile out(project);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(xml);
    out.close();
    const QString plugins = pluginFolder(work, {QStringLiteral("dessup"), QStringLiteral("drenmik")});
    // The application element of the one test configuration: its attributes and what it holds
    // besides the record.
    const auto kept = [](const QString& file) {
        QFile f(file);
        QDomDocument doc;
        if (!f.open(QIODevice::ReadOnly) || !doc.setContent(&f))
            return QStringLiteral("!");
        const QDomElement app = doc.documentElement().firstChildElement(QStringLiteral("TestConfiguration"))
                                    .firstChildElement(QStringLiteral("Application"));
        QString text = QStringLiteral("mark=") + app.attribute(QStringLiteral("mark"));
        for (QDomElement e = app.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            if (e.tagName() != QLatin1String("Record"))
                text += QLatin1Char(' ') + e.tagName() + QLatin1Char('=') + e.text();
        return text;
    };
    const QString expected = QStringLiteral("mark=m1 Note=kept");
    ASSERT_EQ(kept(project), expected);
    for (const char* first : {"", "--register"}) {
        for (const char* second : {"", "--register"}) {
            SCOPED_TRACE(std::string("saved ") + (*first ? first : "plainly") + ", then " + (*second ? second : "plainly"));
            const QString saved = work.filePath(QStringLiteral("saved.xml"));
            const QString again = work.filePath(QStringLiteral("again.xml"));
            QStringList args{"--plugins", plugins, "--project", project, "--quiet", "--save", saved};
            if (*first)
                args.append(QString::fromLatin1(first));
            QvhostRun run = runQvhost(work, args);
            ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
            EXPECT_EQ(kept(saved), expected);
            EXPECT_EQ(recordIds(saved), QStringList{QStringLiteral("Logic1")});
            args = QStringList{"--plugins", plugins, "--project", saved, "--quiet", "--save", again};
            if (*second)
                args.append(QString::fromLatin1(second));
            run = runQvhost(work, args);
            ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
            EXPECT_EQ(kept(again), expected);
            EXPECT_EQ(recordIds(again), QStringList{QStringLiteral("Logic1")});
        }
    }
}

// Every project fixture of the suite (every tests/data folder), opened with every plug-in of the
// build and saved, then opened from that save and saved again: the second save has the bytes of
// the first. (A placeholder "@NAME@" that a test fills
// in is filled with a number.)
TEST(QvhostProjects, AnUnchangedProjectSavedTwiceGivesTheSameBytes)
{
    // The source tree's tests/data folders; build folders are not walked.
    QStringList projects;
    QStringList folders{QStringLiteral(QV_SOURCE_DIR "/../..")};
    while (!folders.isEmpty()) {
        const QDir folder(folders.takeLast());
        for (const QFileInfo& entry : folder.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot)) {
            if (entry.isDir() && !entry.isSymLink() && !entry.fileName().startsWith(QLatin1String("build")))
                folders.append(entry.filePath());
            else if (entry.isFile() && entry.suffix() == QLatin1String("xml") && folder.path().endsWith(QLatin1String("/tests/data"))) {
                QFile f(entry.filePath());
                if (f.open(QIODevice::ReadOnly) && f.read(4096).contains("<QVProject"))
                    projects.append(entry.filePath());
            }
        }
    }
    projects.sort();
    ASSERT_GE(projects.size(), 10) << projects.join(QLatin1Char('\n')).toStdString();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    for (const QString& fixture : std::as_const(projects)) {
        QFile in(fixture);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QString project = work.filePath(QStringLiteral("project.xml"));
        QFile out(project);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QString::fromUtf8(in.readAll()).replace(QRegularExpression(QStringLiteral("@[A-Z]+@")), QStringLiteral("1")).toUtf8());
        out.close();
        for (const char* types : {""}) {
            SCOPED_TRACE(fixture.toStdString() + " " + types);
            const QString first = work.filePath(QStringLiteral("first.xml"));
            const QString second = work.filePath(QStringLiteral("second.xml"));
            QStringList args{"--project", project, "--quiet", "--save", first};
            if (*types)
                args.append(QString::fromLatin1(types));
            QvhostRun run = runQvhost(work, args);
            ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
            args[1] = first;
            args[4] = second;
            run = runQvhost(work, args);
            ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
            QFile a(first), b(second);
            ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
            EXPECT_EQ(b.readAll().toStdString(), a.readAll().toStdString());
        }
    }
}

// A command line qvhost cannot read starts nothing and ends with 2: an unknown option, a stray
// argument, and an option that names one thing given twice (--execute A --execute B would run B
// only).
TEST(QvhostCommandLine, UnknownOptionsAndRepeatedSingleOptionsEndWith2)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString project = work.filePath(QStringLiteral("project.xml"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/tests/data/exec_project.xml"), project));
    const QString plugins = pluginFolder(work, {QStringLiteral("dessup")});
    const QString saved = work.filePath(QStringLiteral("saved.xml"));
    const struct {
        QStringList args;
        const char* said;
    } cases[] = {
        {{"--bogus-opt"}, "Unknown option 'bogus-opt'"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--execute", "Logic1", "--execute", "Logic1"}, "--execute is given more than once"},
        {{"--project", project, "--save", saved}, "--project is given more than once"},
        {{"--save", saved, "--save", saved}, "--save is given more than once"},
        {{"--generate", "Logic1", "--generate", "Logic1"}, "--generate is given more than once"},
        // an application id that names a path: refused before anything is written
        {{"--generate", "../../../tmp/x/victim", "--save", saved},
         "--generate: the application id '../../../tmp/x/victim' names a path (it holds a path separator)"},
        {{"--execute", "..", "--accept-dialog"}, "--execute: the application id '..' names a path"},
        {{"--wizard", "dessup:settings", "--new", "C:x", "--accept", "--save", saved}, "--new: the application id 'C:x' names a path"},
        {{"--create", "dessup:a/b", "--save", saved}, "--create: the application name 'a/b' names a path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const QvhostRun run =
            runQvhost(work, QStringList{"--plugins", plugins, "--project", project, "--quiet"} + c.args);
        EXPECT_EQ(run.exitCode, 2) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QString::fromLatin1(c.said))) << run.output.toStdString();
        EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("record.txt"))));
        EXPECT_FALSE(QFile::exists(saved));
    }
}

// A yes/no word that the records in a module's element do not know fails the open with the
// registered module, as one of the host's own records does: nothing is saved.
TEST(QvhostProjects, UnknownYesNoWordsInModuleElementsAreRefused)
{
    const struct {
        const char* fixture;
        const char* module;
        const char* from;
        const char* to;
        const char* error;
    } cases[] = {
        {QV_SOURCE_DIR "/../../plugins/clip/tests/data/zudo_project.xml", "Zudo", "vdfWrite=\"no\"", "vdfWrite=\"maybe\"",
         "Project XML, line 31: <Script> vdfWrite 'maybe' is not yes or no"},
        {QV_SOURCE_DIR "/tests/data/lomrith_project.xml", "lomrith", "cfg=\"L1\">", "cfg=\"L1\"><State status=\"y\"/>",
         "Project XML, line 16: <State> status 'y' is not yes or no"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        const QString plugins = pluginFolder(work, {QString::fromLatin1(c.module)});
        QFile in(QString::fromLatin1(c.fixture));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray xml = in.readAll();
        ASSERT_TRUE(xml.contains(c.from));
        const QString project = work.filePath(QStringLiteral("project.xml"));
        QFile out(project);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(xml).replace(c.from, c.to));
        out.close();
        const QString saved = work.filePath(QStringLiteral("saved.xml"));
        const QvhostRun run = runQvhost(work, {"--plugins", plugins, "--project", project, "--register", "--save", saved});
        EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QString::fromLatin1(c.error))) << run.output.toStdString();
        EXPECT_FALSE(QFile::exists(saved));
    }
}

TEST(QvhostActions, EveryActionThatOpensADialogIsAnsweredAgainAndAgain)
{
    // The modules' actions that open a modal dialog on a plain project.
    const char* const actions[] = {"Drenmik:Jorvel", "Dulmar:ImportLayout", "Dulmar:ImportSchematic"};
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString project = work.filePath(QStringLiteral("project.xml"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/tests/data/project.xml"), project));
    for (const char* action : actions) {
        for (const char* answer : {"--accept-dialog", ""}) {
            SCOPED_TRACE(std::string(action) + " " + answer);
            const QString png = work.filePath(QStringLiteral("dialog.png"));
            QFile::remove(png);
            QStringList args{"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"), "--project", project, "--register",
                             "--quiet", "--dialog-png", png, "--controls"};
            if (*answer)
                args.append(QString::fromLatin1(answer));
            for (int i = 0; i < 4; ++i)
                args += {"--action", QString::fromLatin1(action)};
            QProcess qvhost;
            qvhost.setWorkingDirectory(work.path());
            qvhost.setProcessChannelMode(QProcess::MergedChannels);
            qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"), args);
            ASSERT_TRUE(qvhost.waitForFinished(120000));
            const std::string out = qvhost.readAll().toStdString();
            EXPECT_EQ(qvhost.exitStatus(), QProcess::NormalExit) << out;
            EXPECT_EQ(qvhost.exitCode(), 0) << out;
            EXPECT_TRUE(QFile::exists(png)) << out;
            // The import dialogs find no converter table here: no row shows the form's placeholders.
            for (const QString& line : QString::fromStdString(out).split(QLatin1Char('\n')))
                EXPECT_FALSE(line.startsWith(QLatin1String("control: ")) && line.contains(QLatin1String(" shown ")) &&
                             line.contains(QLatin1String(" parameter ")))
                    << line.toStdString();
        }
    }
}

TEST(LayoutFaults, CutTextsAndOverlapsAreFoundAndACleanLayoutHasNone)
{
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);

    // A laid-out dialog: nothing to say.
    QWidget clean;
    auto* grid = new QGridLayout(&clean);
    auto* label = new QLabel(QStringLiteral("A label with a long text:"), &clean);
    label->setObjectName(QStringLiteral("label"));
    auto* button = new QPushButton(QStringLiteral("Browse..."), &clean);
    button->setObjectName(QStringLiteral("button"));
    // A narrow button whose text has room ("...", capped at 30 pixels as the file rows do) is whole,
    // although the style's smallest push button is wider.
    auto* narrow = new QPushButton(QStringLiteral("..."), &clean);
    narrow->setObjectName(QStringLiteral("narrow"));
    narrow->setMaximumSize(30, 22);
    grid->addWidget(label, 0, 0);
    grid->addWidget(button, 0, 1);
    grid->addWidget(narrow, 0, 2);
    clean.resize(clean.sizeHint());
    clean.show();
    EXPECT_EQ(qvhost::QVHost::layoutFaults(&clean), QStringList());

    // Squeezed by hand: the label's text is cut, the button lies over it, a header is too narrow.
    QWidget broken;
    auto* cut = new QLabel(QStringLiteral("A label with a long text:"), &broken);
    cut->setObjectName(QStringLiteral("cut"));
    cut->setGeometry(0, 0, 40, 20);
    auto* over = new QPushButton(QStringLiteral("OK"), &broken);
    over->setObjectName(QStringLiteral("over"));
    over->setGeometry(30, 0, 80, 30);
    auto* table = new QTableView(&broken);
    table->setObjectName(QStringLiteral("table"));
    table->setGeometry(0, 40, 300, 100);
    QStandardItemModel model(1, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("Channel"), QStringLiteral("Direction Channel")});
    table->setModel(&model);
    table->horizontalHeader()->resizeSection(0, 30);
    table->horizontalHeader()->resizeSection(1, 200);
    // Wide enough sections, but the table's visible edge cuts the second column and hides the third.
    auto* edge = new QTableView(&broken);
    edge->setObjectName(QStringLiteral("edge"));
    edge->setGeometry(0, 150, 150, 100);
    edge->verticalHeader()->hide();
    QStandardItemModel edgeModel(1, 3);
    edgeModel.setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Voltage"), QStringLiteral("Past")});
    edge->setModel(&edgeModel);
    edge->horizontalHeader()->resizeSection(0, 120);
    edge->horizontalHeader()->resizeSection(1, 100);
    edge->horizontalHeader()->resizeSection(2, 100);
    auto* squeezed = new QPushButton(QStringLiteral("Browse..."), &broken);
    squeezed->setObjectName(QStringLiteral("squeezed"));
    squeezed->setGeometry(200, 0, 30, 22);
    broken.resize(320, 260);
    broken.show();
    const QStringList faults = qvhost::QVHost::layoutFaults(&broken);
    const QString all = faults.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("cut: cut QLabel 'A label with a long text:'"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("overlap: cut QLabel"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("section 0 'Channel'"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("'Direction Channel'"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("'Name'"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("cut: edge QTableView section 1 'Voltage'"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("section 2 'Past' needs"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("'OK'"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("cut: squeezed QPushButton 'Browse...'"))) << all.toStdString();
}

// Items of trees and lists, and tabs, are read where they show: a column narrower than its items,
// a list narrower than its texts, a tab bar too short for its titles; sized to their contents,
// none is cut.
TEST(LayoutFaults, ItemsOfTreesListsAndTabsThatShowCutAreFound)
{
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    const QString longBoard = QStringLiteral("BOARD_ID_OF_19_CHRS");
    const QString longDevice = QStringLiteral("U17_CONFIGURATION_FLASH");
    for (const bool sized : {false, true}) {
        SCOPED_TRACE(sized ? "sized to the contents" : "squeezed");
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* tree = new QTreeWidget(&window);
        tree->setObjectName(QStringLiteral("tree"));
        tree->setColumnCount(2);
        tree->setHeaderLabels({QStringLiteral("Devices"), QStringLiteral("Device Type")});
        tree->header()->setSectionResizeMode(sized ? QHeaderView::ResizeToContents : QHeaderView::Stretch);
        auto* board = new QTreeWidgetItem(tree, {longBoard});
        board->setExpanded(true);
        auto* device = new QTreeWidgetItem(board, {longDevice, QStringLiteral("XC9572")});
        device->setCheckState(0, Qt::Checked);
        auto* collapsed = new QTreeWidgetItem(device, {longDevice + longDevice});
        (void)collapsed; // under a collapsed item: never shown, never cut
        auto* list = new QListWidget(&window);
        list->setObjectName(QStringLiteral("list"));
        list->addItems({longBoard + QStringLiteral(":") + longDevice, QStringLiteral("B:U1")});
        auto* tabs = new QTabWidget(&window);
        tabs->setObjectName(QStringLiteral("tabs"));
        tabs->setUsesScrollButtons(!sized);
        tabs->setElideMode(sized ? Qt::ElideNone : Qt::ElideRight);
        for (int i = 1; i <= 3; ++i)
            tabs->addTab(new QWidget, longBoard + QStringLiteral(" - U%1").arg(i));
        layout->addWidget(tree);
        layout->addWidget(list);
        layout->addWidget(tabs);
        if (sized) {
            tree->setMinimumWidth(tree->header()->length() + 2 * tree->frameWidth() +
                                  tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree));
            list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                                  list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list));
            window.resize(window.minimumSizeHint());
        } else {
            window.resize(360, 200);
        }
        window.show();
        const QString all = qvhost::QVHost::layoutFaults(&window).join(QLatin1Char('\n'));
        if (sized) {
            EXPECT_EQ(all.toStdString(), "");
            continue;
        }
        EXPECT_TRUE(all.contains(QStringLiteral("cut: tree QTreeWidget item '%1' (row 0, column 0)").arg(longDevice)))
            << all.toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("cut: list QListWidget item '%1:%2'").arg(longBoard, longDevice)))
            << all.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("'B:U1'"))) << all.toStdString();
        EXPECT_FALSE(all.contains(longDevice + longDevice)) << all.toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("cut: tabs QTabWidget tab 2 '%1 - U3'").arg(longBoard))) << all.toStdString();
    }
}

// Shows an item's whole text as its tip when pointed at, as a view that elides its items does.
class WholeTextTip : public QObject {
public:
    explicit WholeTextTip(QAbstractItemView* view) : QObject(view), m_view(view) { view->viewport()->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = m_view->indexAt(help->pos());
        if (!index.isValid())
            return false;
        QToolTip::showText(help->globalPos(), index.data().toString(), m_view->viewport());
        return true;
    }

private:
    QAbstractItemView* m_view;
};

// The cells of a table are read as those of a tree (a cell's own tip, or the tip that a view which
// says it elides shows when pointed at, holds a cut text whole; a cell with a widget of its own is
// the widget's); a tab bar that scrolls shows each tab once scrolled to; a column title or a choice
// box that elides is whole in its tip; and a window larger than its screen is named.
TEST(LayoutFaults, CellsScrolledTabsTipsAndWindowsLargerThanTheScreen)
{
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    const QString longName = QStringLiteral("B4_Prüfstand_Kühlkörper_Señal_Ausgangsstufe_Rückwand");
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* table = new QTableWidget(4, 3, &window);
    table->setObjectName(QStringLiteral("table"));
    table->setHorizontalHeaderLabels({QStringLiteral("Channel"), QStringLiteral("Device"), QStringLiteral("Hidden")});
    table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("57")));
    table->setItem(0, 1, new QTableWidgetItem(longName));                       // cut
    table->setItem(1, 1, new QTableWidgetItem(longName + QStringLiteral("_1"))); // cut, but its tip holds it
    table->item(1, 1)->setToolTip(longName + QStringLiteral("_1"));
    table->setItem(2, 1, new QTableWidgetItem(longName + QStringLiteral("_2"))); // under a widget of its own
    table->setCellWidget(2, 1, new QLabel(QStringLiteral("x")));
    table->setItem(3, 2, new QTableWidgetItem(longName + QStringLiteral("_3"))); // in a hidden column
    table->hideColumn(2);
    table->horizontalHeader()->resizeSection(1, 60);
    // A column title that its section cuts, with the whole title as the section's tip.
    table->horizontalHeaderItem(0)->setText(QStringLiteral("Channel number of the group"));
    table->horizontalHeaderItem(0)->setToolTip(QStringLiteral("Channel number of the group"));
    auto* eliding = new QTreeWidget(&window);
    eliding->setObjectName(QStringLiteral("eliding"));
    eliding->setProperty("elidesText", true);
    new QTreeWidgetItem(eliding, {longName + QStringLiteral("_4")});
    auto* told = new QTreeWidget(&window); // says it elides, but shows no tip
    told->setObjectName(QStringLiteral("told"));
    told->setProperty("elidesText", true);
    new QTreeWidgetItem(told, {longName + QStringLiteral("_5")});
    new WholeTextTip(eliding);
    auto* tabs = new QTabWidget(&window);
    tabs->setObjectName(QStringLiteral("tabs"));
    tabs->setUsesScrollButtons(true);
    tabs->setElideMode(Qt::ElideNone);
    for (int i = 0; i < 8; ++i)
        tabs->addTab(new QWidget, QStringLiteral("Board %1 - U%1").arg(i));
    tabs->addTab(new QWidget, longName + QStringLiteral(" - ") + longName);                // longer than the bar
    const int tipped = tabs->addTab(new QWidget, longName + QStringLiteral(" - U1") + longName); // so is this, with its tip
    tabs->setTabToolTip(tipped, tabs->tabText(tipped));
    auto* choice = new QComboBox(&window);
    choice->setObjectName(QStringLiteral("choice"));
    choice->addItem(longName + QStringLiteral("_6"));
    choice->setProperty("elidesText", true);
    choice->setToolTip(choice->currentText());
    choice->setMaximumWidth(80);
    for (QWidget* w : std::initializer_list<QWidget*>{table, eliding, told, tabs, choice})
        layout->addWidget(w);
    window.resize(900, 300);
    window.show();
    const QString all = qvhost::QVHost::layoutFaults(&window).join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("cut: table QTableWidget item '%1' (row 0, column 1)").arg(longName)))
        << all.toStdString();
    for (const char* whole : {"_1'", "_2'", "_3'", "_4'", "_6'", "Channel number", "Board 0", "Board 7", "U1B4"})
        EXPECT_FALSE(all.contains(QString::fromUtf8(whole))) << whole << "\n" << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("cut: told QTreeWidget item '%1_5'").arg(longName))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("tab 8 '%1 - %1'").arg(longName))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("window:"))) << all.toStdString();

    // Wider than the screen (the offscreen platform stands for one of 1920 x 1080), then taller: the
    // window with its frame.
    for (const QSize& size : {QSize(2000, 300), QSize(900, 1200)}) {
        window.resize(size);
        const QString faults = qvhost::QVHost::layoutFaults(&window).join(QLatin1Char('\n'));
        const QSize framed = window.frameGeometry().size();
        EXPECT_GE(framed.width(), size.width());
        EXPECT_TRUE(faults.contains(QStringLiteral("window:  QWidget is %1x%2, larger than its screen 1920x1080")
                                        .arg(framed.width())
                                        .arg(framed.height())))
            << faults.toStdString();
    }
}

} // namespace
