// The four plug-ins loaded together by the host program: registration, creation from keys, and the
// project saved with each plug-in's own section.
#include "execsupport.h"

#include <QImage>
#include <QProcess>
#include <QSet>

using namespace cluster;

// The host runs as a separate process, so the test sees only its exit code, its output and the
// project file it saves. The saved file is parsed again from disk, which checks what was really
// written rather than any state in memory.
TEST_F(ClusterTest, TheHostProgramLoadsAllFourAndSavesACreatedApplicationInTheModulesSection)
{
    // The fixture is a template: its @VERSION@ mark has to be replaced before the host can be
    // given the project, so the test works on a copy and leaves the source tree untouched.
    QFile fixture(QStringLiteral(QV_SOURCE_DIR "/data/cluster_project.xml"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    QDir().mkpath(projectPath);
    const QString project = projectPath + QStringLiteral("/project.xml");
    {
        // The inner block closes the file at its end. That flushes the buffered text to disk
        // before the host process opens the same path.
        QFile out(project);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(fixture.readAll().replace("@VERSION@", "2.0.0.0.0"));
    }
    const QString saved = projectPath + QStringLiteral("/saved.xml");
    QProcess qvhost;
    // TestCount=2 goes with two numbered groups of keys, 0 and 1. Both groups name board B1 and
    // device U2 and differ only in the test id, t0 and t1, so the saved record is expected to hold
    // one element with two settings.
    qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                 {"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"), "--project", project, "--register", "--create",
                  "dessup:Logic", "--key", "TestCount=2", "--key", "Board0=B1", "--key", "Device0=U2", "--key",
                  "TestId0=t0", "--key", "Board1=B1", "--key", "Device1=U2", "--key", "TestId1=t1", "--key",
                  "Generate=yes", "--save", saved, "--quiet"});
    // waitForFinished gives false after 60 seconds and also when the program could not be started,
    // so a missing binary stops the test here and the exit code is read only from a process that
    // ended.
    ASSERT_TRUE(qvhost.waitForFinished(60000));
    // Both channels are joined so that a failed check can print everything the host said, wherever
    // it wrote it.
    const QByteArray output = qvhost.readAllStandardOutput() + qvhost.readAllStandardError();
    ASSERT_EQ(qvhost.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("created application 'Logic'")) << output.constData();

    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(file.readAll()));
    QStringList modules;
    QDomElement dessup;
    // Asking for the next sibling by name skips other elements between the modules. The loop
    // collects the names of all sections and keeps the one that the detailed checks below need.
    for (QDomElement m = doc.documentElement().firstChildElement(QStringLiteral("Module")); !m.isNull();
         m = m.nextSiblingElement(QStringLiteral("Module"))) {
        modules.append(m.attribute(QStringLiteral("name")));
        if (m.attribute(QStringLiteral("name")) == QLatin1String("dessup"))
            dessup = m;
    }
    // Only presence is checked: the order of the sections and further modules do not matter.
    for (const char* module : {"baltrim", "dessup", "feylor", "ravolt"})
        EXPECT_TRUE(modules.contains(QString::fromLatin1(module))) << module;
    // A null QDomElement can be asked for children and attributes and answers with null elements
    // and empty strings. If dessup was not found, app is therefore null too and the assertion
    // below stops the test.
    const QDomElement app = dessup.firstChildElement(QStringLiteral("A"));
    ASSERT_FALSE(app.isNull());
    EXPECT_EQ(app.attribute(QStringLiteral("T")), QStringLiteral("Logic"));
    // Record, Memory and Element need no null checks of their own: a missing level gives empty
    // attributes, and the comparisons fail without a crash.
    const QDomElement record = app.firstChildElement(QStringLiteral("Record"));
    EXPECT_EQ(record.attribute(QStringLiteral("class")), QStringLiteral("QVLogicTest"));
    const QDomElement element = record.firstChildElement(QStringLiteral("Memory")).firstChildElement(QStringLiteral("Element"));
    EXPECT_EQ(element.attribute(QStringLiteral("device")), QStringLiteral("U2"));
    EXPECT_EQ(element.attribute(QStringLiteral("model")), QStringLiteral("SN74ABT244"));
    // elementsByTagName searches all descendants, so the settings may lie deeper than directly
    // under the element. Two are expected, one for each test id on U2.
    EXPECT_EQ(element.elementsByTagName(QStringLiteral("Setting")).count(), 2);
}

// The host program shows each plug-in's execution dialog for --execute, saves it as a PNG and
// lists its controls; the dialog is cancelled, so nothing runs. Each dialog is drawn with its
// options and command shown and with both hidden (the stored host-wide choice): every text whole,
// no two widgets on one another, and the hidden rows take no room.
TEST_F(ClusterTest, TheHostProgramSavesEachExecutionDialogAsAnImage)
{
    QDir().mkpath(projectPath);
    const QString project = projectPath + QStringLiteral("/project.xml");
    QFile fixture(QStringLiteral(QV_SOURCE_DIR "/data/cluster_exec_project.xml"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    // The text is read once and kept unchanged. Each case derives its project from these same
    // bytes, so no case builds on the changes of the one before.
    const QByteArray fixtureText = fixture.readAll();
    struct Case {
        const char* id;
        bool shown;
        // Lower bounds in pixels, both inclusive; fonts and styles may make the dialog larger.
        QSize smallest;
        int tallest; // 0: no bound
        // A further control that only some dialogs have, in the form "name class"; null when there
        // is none to look for.
        const char* flashControl;
    };
    // Each application comes twice, with its options shown and hidden. The bounds of a pair do not
    // overlap: Logic1 must be at least 528 high when shown and at most 200 when hidden, so a
    // dialog that hides the rows but keeps their space fails.
    const Case cases[] = {{"Logic1", true, {628, 528}, 0, nullptr},
                          {"Logic1", false, {628, 100}, 200, nullptr},
                          {"Memory1", true, {628, 528}, 0, nullptr},
                          {"Memory1", false, {628, 100}, 200, nullptr},
                          {"Flash1", true, {629, 677}, 0, "FlashOperation QComboBox"},
                          {"Flash1", false, {629, 128}, 200, "FlashOperation QComboBox"},
                          {"Cluster1", true, {628, 528}, 0, nullptr},
                          {"Cluster1", false, {628, 100}, 200, nullptr}};
    for (const Case& c : cases) {
        // Names the application and the variant in every failure message of this round, since all
        // cases share the same checks.
        SCOPED_TRACE(std::string(c.id) + (c.shown ? " shown" : " hidden"));
        {
            // The project path is the same for all cases, so the file is rewritten each time, and
            // the block closes it before the host starts.
            QFile out(project);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(withOptionsShown(fixtureText, c.shown));
        }
        const QString png = projectPath + QStringLiteral("/%1.png").arg(QLatin1String(c.id));
        // The shown and the hidden case of an application use the same image name. Without the
        // removal, a host that saved nothing would be judged by the picture of the case before.
        QFile::remove(png);
        QProcess qvhost;
        // The child gets the full system environment plus one variable. Starting from an empty
        // environment would drop settings such as the library paths, and the test's own
        // environment stays unchanged. It must be set before start() to have an effect.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FAKEEXEC"), QStringLiteral(QV_BINARY_DIR "/bin/fakeexec"));
        qvhost.setProcessEnvironment(env);
        qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                     {"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"), "--project", project, "--execute",
                      QString::fromLatin1(c.id), "--dialog-png", png, "--controls", "--layout", "--quiet"});
        ASSERT_TRUE(qvhost.waitForFinished(60000));
        const QByteArray output = qvhost.readAllStandardOutput() + qvhost.readAllStandardError();
        ASSERT_EQ(qvhost.exitCode(), 0) << output.constData();
        // QImage is null when the file is missing or cannot be decoded, so this covers both "not
        // saved" and "not a picture".
        const QImage image(png);
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(image.width(), c.smallest.width());
        EXPECT_GE(image.height(), c.smallest.height());
        if (c.tallest) {
            EXPECT_LE(image.height(), c.tallest);
        }
        // Not a blank image: the widgets were drawn.
        QSet<QRgb> colours;
        // Every seventh pixel in both directions is enough to find three colours. The limit is
        // tested only between rows, so a row can push the count past three, which is why the check
        // below asks for at least three.
        for (int y = 0; y < image.height() && colours.size() < 3; y += 7)
            for (int x = 0; x < image.width(); x += 7)
                colours.insert(image.pixel(x, y));
        EXPECT_GE(colours.size(), 3);
        // With --layout the output is expected to hold a "layout: " entry for a problem found, so
        // the absence of that text is the pass condition.
        EXPECT_FALSE(output.contains("layout: ")) << output.constData();
        EXPECT_TRUE(controlShown(output, "Instrument QComboBox")) << output.constData();
        EXPECT_TRUE(controlShown(output, "btnOK QPushButton")) << output.constData();
        // Comparing with c.shown checks both directions: the two controls must be listed when
        // shown and must not count as shown when hidden.
        for (const char* control : {"InstrumentOptions QTabWidget", "Command QTextEdit"})
            EXPECT_EQ(controlShown(output, control), c.shown) << control << "\n" << output.constData();
        if (c.flashControl) {
            EXPECT_TRUE(controlShown(output, c.flashControl)) << output.constData();
        }
    }
}

// The host's wizard shows each plug-in's generation page for a new application and for one being
// edited: the page is drawn, every text whole and no two widgets on one another.
TEST_F(ClusterTest, TheHostProgramDrawsEachGenerationPage)
{
    QDir().mkpath(projectPath);
    const QString project = projectPath + QStringLiteral("/project.xml");
    // QFile::copy does not overwrite, so the assertion also fails if a project is already there.
    // One copy serves all cases, because the host is not asked to save.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/data/cluster_exec_project.xml"), project));
    struct Case {
        const char* page;
        const char* mode; // "--new" or "--modify"
        const char* application;
        const char* control;
    };
    // The --new rows use an id of their own, New1, and the --modify rows name an application to
    // edit. The ravolt page is covered by a --modify row alone.
    const Case cases[] = {{"dessup:Logic Elements", "--new", "New1", "partsListView QTreeWidget"},
                          {"dessup:Logic Elements", "--modify", "Logic1", "partsListView QTreeWidget"},
                          {"feylor:Memory Elements", "--new", "New1", "splitter4 QSplitter"},
                          {"feylor:Memory Elements", "--modify", "Memory1", "splitter4 QSplitter"},
                          {"baltrim:Memory Elements", "--new", "New1", "splitter2 QSplitter"},
                          {"baltrim:Memory Elements", "--modify", "Flash1", "splitter2 QSplitter"},
                          {"ravolt:settings", "--modify", "Cluster1", "BoardId QComboBox"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + c.mode);
        const QString png = projectPath + QStringLiteral("/page.png");
        // All cases write to the same image name, so the old picture has to go first or a page
        // that was not drawn would pass on its predecessor's file.
        QFile::remove(png);
        QProcess qvhost;
        qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                     {"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"), "--project", project, "--wizard",
                      QString::fromLatin1(c.page), QString::fromLatin1(c.mode), QString::fromLatin1(c.application), "--png",
                      png, "--controls", "--layout", "--quiet"});
        // As a start failure and a timeout both give false, the exit code below is that of a
        // finished process.
        ASSERT_TRUE(qvhost.waitForFinished(60000));
        const QByteArray output = qvhost.readAllStandardOutput() + qvhost.readAllStandardError();
        ASSERT_EQ(qvhost.exitCode(), 0) << output.constData();
        EXPECT_FALSE(QImage(png).isNull());
        EXPECT_TRUE(controlShown(output, c.control)) << output.constData();
        EXPECT_FALSE(output.contains("layout: ")) << output.constData();
    }
}
