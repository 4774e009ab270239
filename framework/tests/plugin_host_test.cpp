// The probe plug-ins in the host stand-in: entry points, two plug-ins side by side, every lookup
// released after every operation, and a job that runs fakeexec end to end.
#include <qvframework/qvihost.h>
#include <qvframework/qviplugin.h>
#include <qvhost/host.h>
#include <qvplatform/library.h>
#include <qvplatform/process.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#ifdef QVHOST_WITH_GUI
#include <QApplication>
#include <QImage>
#include <QMap>
#include <QRect>
#include <QWidget>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <gtest/gtest.h>

#include <memory>

namespace {

// Adjacent string literals are joined here, so QV_BINARY_DIR has to be defined by the build as a
// quoted string.
const QString kPlugins = QStringLiteral(QV_BINARY_DIR "/plugins");
const QString kProbe = kPlugins + QStringLiteral("/libqvprobe.so");
const QString kProbe2 = kPlugins + QStringLiteral("/libqvprobe2.so");

// Googletest builds a new fixture for each test, so no host state passes from one test to the
// next. The members are ordered by lifetime: the argument vector first, then the application
// object, then the host.
class PluginHostTest : public ::testing::Test {
protected:
    // The variable belongs to this one host object. A test that replaces the host starts again
    // without it, and a qvhost child process needs FAKEEXEC in its environment instead.
    void SetUp() override
    {
        host = std::make_unique<QVHost>();
        host->setVariable(QStringLiteral("FAKEEXEC"), QStringLiteral(QV_BINARY_DIR "/bin/fakeexec"));
    }
    // Ends the host while the application object still exists. It runs after a failed ASSERT too.
    void TearDown() override { host.reset(); }

    // Asks a module for an interface; the caller releases it.
    template <class T>
    T* iface(const QString& module, const char* name)
    {
        // Stays null if the lookup fails, and the EXPECT lets the test go on. The cast below is
        // right only if T is the very interface that the name stands for: the probe inherits
        // several interfaces, each at its own address, and hands out the address of the named one.
        void* p = nullptr;
        EXPECT_EQ(host->moduleInterface(module, QString::fromLatin1(name), &p), 0) << name;
        return static_cast<T*>(p);
    }

    // The Qt application class keeps a reference to argc and uses argv for its whole life, so
    // these must be declared before app and destroyed after it.
    int argc = 1;
    // A writable array, because argv takes char* and a string literal is const.
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    TestApplication app{argc, argv};
    std::unique_ptr<QVHost> host;
};

// The library is opened directly and not through the host, so nobody calls its hook. That makes
// the state before the hook visible.
TEST_F(PluginHostTest, PluginExportsOnlyItsEntryPointsAndLooksNothingUpBeforeTheHook)
{
    qvp::Library lib;
    ASSERT_TRUE(lib.load(QFile::encodeName(kProbe).toStdString())) << lib.errorText();
    // These four names are looked up by string at run time, so renaming one still compiles and
    // shows up only here.
    for (const char* symbol : {"__QViInstallCreateHook__", "getFactory", "__CreateProc__", "__ModuleMngr__"})
        EXPECT_NE(lib.resolve(symbol), nullptr) << symbol;
    // Helpers used inside the plug-in must stay hidden. Several plug-ins carry the same names, and
    // exported ones could be bound across libraries.
    EXPECT_EQ(lib.resolve("createInstance"), nullptr);
    EXPECT_EQ(lib.resolve("qvCreateInterface"), nullptr);

    auto getFactory = lib.resolveFunction<QViClassFactory* (*)()>("getFactory");
    // This symbol is a variable and not a function: resolve gives its address, and its value is
    // read through the pointer. It is null until the hook has run.
    auto createProc = static_cast<QViCreateProc*>(lib.resolve("__CreateProc__"));
    EXPECT_EQ(*createProc, nullptr);
    QViClassFactory* factory = getFactory();
    ASSERT_NE(factory, nullptr);
    // A marker that is neither null nor a real address. It is only compared, and shows that a
    // refused queryInterface leaves the output untouched.
    void* out = reinterpret_cast<void*>(0x9);
    EXPECT_EQ(factory->queryInterface(QStringLiteral("QViClassFactory"), &out), 1);
    EXPECT_EQ(out, reinterpret_cast<void*>(0x9));

    void* a = nullptr;
    void* b = nullptr;
    // Both calls must give the same object, also when the factory is fetched anew. Each success
    // counts as one reference, which is why there are two releases further down.
    ASSERT_EQ(factory->createInstance(QStringLiteral("QViStartup"), &a), 0);
    ASSERT_EQ(getFactory()->createInstance(QStringLiteral("QViStartup"), &b), 0);
    EXPECT_EQ(a, b);
    auto* startup = static_cast<QViStartup*>(a);
    // Without the hook every lookup fails: registering the types reaches nobody.
    startup->registerTypes();
    // The probe asks for QViMain first and does nothing more when it gets none, so this call must
    // simply return.
    startup->selectionChanged();
    EXPECT_EQ(host->lookupCount(), 0);
    startup->release();
    startup->release();

    // The same marker with the opposite result: createInstance clears the output when it does not
    // know the name, while queryInterface above left it alone.
    void* unknown = reinterpret_cast<void*>(0x9);
    EXPECT_EQ(factory->createInstance(QStringLiteral("QViSettings"), &unknown), 1);
    EXPECT_EQ(unknown, nullptr);
    void* again = nullptr;
    ASSERT_EQ(factory->createInstance(QStringLiteral("QViAppExec"), &again), 0); // the object is still alive
    static_cast<QViAppExec*>(again)->release();
}

// Both libraries export the same symbol names in one process. The test compares addresses and
// stored values to show that neither plug-in uses the other's variables.
TEST_F(PluginHostTest, TwoPluginsEachReachTheirOwnCreateProcedureAndState)
{
    ASSERT_TRUE(host->loadPlugin(kProbe)) << host->lastError().toStdString();
    ASSERT_TRUE(host->loadPlugin(kProbe2)) << host->lastError().toStdString();
    EXPECT_EQ(host->moduleNames(), (QStringList{"qvprobe", "qvprobe2"}));

    // The dynamic loader does not load a library twice for the same path. These handles therefore
    // show the variables the host has already filled, not fresh copies.
    qvp::Library one(QFile::encodeName(kProbe).toStdString());
    qvp::Library two(QFile::encodeName(kProbe2).toStdString());
    // Must hold before the next lines, which read through the resolved addresses without a further
    // check.
    ASSERT_TRUE(one.isLoaded() && two.isLoaded());
    // One dereference: the symbol's address leads to the stored module manager pointer, which is
    // then compared with the one the host gave to that module.
    void* mm1 = *static_cast<void**>(one.resolve("__ModuleMngr__"));
    void* mm2 = *static_cast<void**>(two.resolve("__ModuleMngr__"));
    EXPECT_EQ(mm1, host->moduleManagerOf(QStringLiteral("qvprobe")));
    EXPECT_EQ(mm2, host->moduleManagerOf(QStringLiteral("qvprobe2")));
    EXPECT_NE(mm1, mm2);
    // Compares the addresses of the two variables, not their contents.
    EXPECT_NE(one.resolve("__CreateProc__"), two.resolve("__CreateProc__"));

    host->setSetting(QStringLiteral("UserPrivilege"), QStringLiteral("Operator"));
    auto* s1 = iface<QViStartup>(QStringLiteral("qvprobe"), "QViStartup");
    auto* s2 = iface<QViStartup>(QStringLiteral("qvprobe2"), "QViStartup");
    ASSERT_TRUE(s1 && s2);
    EXPECT_NE(static_cast<void*>(s1), static_cast<void*>(s2));
    // Drops the calls recorded during loading and interface lookup, so that entry 0 is the first
    // lookup made by selectionChanged.
    host->clearCalls();
    // The plug-in loaded last is called first. If lookups went through a shared procedure, the
    // module names in the call list would not follow this order.
    s2->selectionChanged();
    s1->selectionChanged();
    const QStringList calls = host->calls();
    // Guards the access to entry 0 below.
    ASSERT_GE(calls.size(), 2);
    EXPECT_EQ(calls[0], QStringLiteral("qvprobe2: lookup QViMain"));
    EXPECT_TRUE(calls.contains(QStringLiteral("qvprobe: lookup QViMain")));
    EXPECT_EQ(host->logPage(QStringLiteral("Output")),
              (QStringList{"qvprobe2 sees privilege 'Operator'", "qvprobe sees privilege 'Operator'"}));
    s1->release();
    s2->release();
    EXPECT_EQ(host->outstandingReferences(), 0);
}

// The reference count must return to zero after each step and not just at the end, so a leak shows
// up next to the operation that caused it.
TEST_F(PluginHostTest, EveryLookupOfTheProbeIsReleasedAfterEachOperation)
{
    ASSERT_TRUE(host->loadPlugin(kProbe));
    host->setProjectPath(QStringLiteral("/tmp/probeproject"));
    // One plug-in is loaded, so one registration is expected. The names and actions checked below
    // are those the probe sets in registerTypes.
    ASSERT_EQ(host->registerModules(), 1);
    EXPECT_EQ(host->outstandingReferences(), 0);
    EXPECT_EQ(host->typeDisplayName(QStringLiteral("ProbeRecord")), QStringLiteral("Probe Application"));
    EXPECT_EQ(host->moduleOfType(QStringLiteral("ProbeRecord")), QStringLiteral("qvprobe"));
    EXPECT_EQ(host->typeProperty(QStringLiteral("ProbeRecord"), QStringLiteral("moduleName")).toString(),
              QStringLiteral("qvprobe"));
    EXPECT_EQ(host->typeActions(QStringLiteral("ProbeRecord")),
              (QStringList{"Generate=Generate application", "Execute=Execute application"}));

    auto* create = iface<QViAppCreate>(QStringLiteral("qvprobe"), "QViAppCreate");
    QString created;
    // The empty template name means that the record starts without a template. The key list
    // becomes execution parameters, which applicationValue reads back below through a new lookup.
    ASSERT_TRUE(create->createApplication(QStringLiteral("P1"), QString(), {{"InstrumentName", "QV1"}}, &created));
    EXPECT_EQ(created, QStringLiteral("P1"));
    EXPECT_EQ(host->outstandingReferences(), 0); // the interface the test holds is the plug-in's
    EXPECT_EQ(create->applicationValue(QStringLiteral("P1"), QString(), QStringLiteral("InstrumentName")),
              QStringLiteral("QV1"));
    EXPECT_TRUE(create->setApplicationValue(QStringLiteral("P1"), QString(), QStringLiteral("Mode"), QStringLiteral("Automatic")));
    // The configuration has to exist before it can be told to refuse. The probe then builds a
    // record, fails to add it and must release it, together with the template P1 that it holds at
    // that moment.
    host->createTestConfiguration(QStringLiteral("P2"));
    host->setConfigurationRefuses(QStringLiteral("P2"), true);
    EXPECT_FALSE(create->createApplication(QStringLiteral("P2"), QStringLiteral("P1"), {}, &created));
    create->release();
    EXPECT_EQ(host->outstandingReferences(), 0);

    auto* gen = iface<QViAppGen>(QStringLiteral("qvprobe"), "QViAppGen");
    EXPECT_TRUE(gen->generateApplication(QStringLiteral("P1")));
    // An unknown id ends in the failed record lookup. This path must give back the database
    // reference as well.
    EXPECT_FALSE(gen->generateApplication(QStringLiteral("Nope")));
    gen->release();
    EXPECT_EQ(host->outstandingReferences(), 0);

    auto* archive = iface<QViArchive>(QStringLiteral("qvprobe"), "QViArchive");
    // The list holds values, so it can still be read after the interface is released.
    const QvArchiveItemList items = archive->archiveFiles(false);
    archive->release();
    // Only P1 is listed, because P2 never got its record.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].applicationId, QStringLiteral("P1"));
    EXPECT_TRUE(items[0].filePath.endsWith(QStringLiteral("/P1/P1.gen")));
    EXPECT_EQ(host->outstandingReferences(), 0);

    // Save the project (the probe writes its own applications) and load it into a fresh host.
    const QByteArray xml = host->projectXml();
    EXPECT_EQ(host->outstandingReferences(), 0);
    // The reset comes first so that the two hosts never exist together. A plain assignment would
    // build the new host before destroying the old one.
    host.reset();
    host = std::make_unique<QVHost>();
    ASSERT_TRUE(host->loadPlugin(kProbe));
    host->registerModules();
    ASSERT_TRUE(host->loadProjectText(xml, QStringLiteral("/tmp/probeproject"))) << host->lastError().toStdString();
    EXPECT_EQ(host->outstandingReferences(), 0);
    QViApplication* record = host->record(QStringLiteral("P1"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getClassName(), QStringLiteral("ProbeRecord"));
    // Mode was set through setApplicationValue before the save, so finding it here shows that
    // execution parameters survive the trip through the XML.
    EXPECT_EQ(record->execParamValue(QStringLiteral("Mode")), QStringLiteral("Automatic"));
    // P1 was generated before the save, and the reloaded record must still count as up to date.
    EXPECT_TRUE(record->isContentsUpToDate());
}

TEST_F(PluginHostTest, ProbeExecutionRunsFakeexecAndReportsThroughTheJobSignals)
{
    QTemporaryDir work;
    const QString script = work.filePath(QStringLiteral("script.txt"));
    {
        // The inner block closes the file, which writes out its buffer before fakeexec reads it.
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("args\nstatus 1 taps 3\n");
    }
    // Set before the job starts, because a child process gets its environment at launch.
    qputenv("QV_FAKEEXEC_SCRIPT", QFile::encodeName(script));
    ASSERT_TRUE(host->loadPlugin(kProbe));
    host->registerModules();
    QFile fixture(QStringLiteral(QV_SOURCE_DIR "/../../outside/host/tests/data/project.xml"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    // The temporary directory serves as the project directory, so generated files land there and
    // vanish with it.
    ASSERT_TRUE(host->loadProjectText(fixture.readAll(), work.path())) << host->lastError().toStdString();

    auto* create = iface<QViAppCreate>(QStringLiteral("qvprobe"), "QViAppCreate");
    QString created;
    // ProbeArgs is split at the bar and not at blanks: "two words|x" becomes the two arguments
    // "two words" and "x".
    ASSERT_TRUE(create->createApplication(QStringLiteral("Empty"), QString(),
                                          {{"InstrumentName", "QV1 [usb:1]"}, {"ProbeArgs", "two words|x"},
                                           {"WorkDir", work.path()}},
                                          &created));
    create->release();
    auto* exec = iface<QViAppExec>(QStringLiteral("qvprobe"), "QViAppExec");
    // True means only that the host accepted the job, not that it has ended. The last argument is
    // false, so the probe picks the test executable and not the infrastructure one.
    ASSERT_TRUE(exec->execute(QStringLiteral("Empty"), QStringLiteral("Empty"), true, false));
    // The job may still be running here. Its signals go to the plug-in object itself and must
    // arrive without this reference.
    exec->release();
    // The output lines reach the log through signals, so the log is complete only after this wait.
    ASSERT_TRUE(host->waitForJobs());
    // The variable belongs to the whole test process. Left in place, it would reach children
    // started by later tests.
    qunsetenv("QV_FAKEEXEC_SCRIPT");

    const QString gen = QDir(work.path()).filePath(QStringLiteral("Empty/Empty.gen"));
    // The stdout lines follow the order in which the probe builds the argument list: the fixed
    // option, the extra arguments, then the full path of the generated file.
    EXPECT_EQ(host->logPage(QStringLiteral("Output")),
              (QStringList{"Empty stdout: -M2", "Empty stdout: two words", "Empty stdout: x", "Empty stdout: " + gen,
                           "Empty finished: exit 65 state 2"}));
    EXPECT_EQ(host->logPage(QStringLiteral("Execution Log")).size(), 2);
    EXPECT_EQ(host->outstandingReferences(), 0);
}

#ifdef QVHOST_WITH_GUI
// Runs qvhost as a separate process, so the plug-in is loaded there and the fixture's own host
// plays no part.
TEST_F(PluginHostTest, QvhostWritesAPngOfAPluginWidget)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("page.png"));
    const qvp::ProcessResult r = qvp::runProcess(
        QV_BINARY_DIR "/bin/qvhost",
        {"--plugins", QFile::encodeName(kPlugins).toStdString(), "--widget", "qvprobe:Probe Page", "--png",
         QFile::encodeName(png).toStdString(), "--quiet"},
        {}, 60000);
    // The exit code means something only if the process ended by itself, so the state is checked
    // first.
    ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
    EXPECT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
    QImage image(png);
    // A missing or unreadable file gives a null image, which has no pixel to read below.
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 100);
    EXPECT_GE(image.height(), 50);
    // Something is drawn: not every pixel has the same colour.
    const QRgb first = image.pixel(0, 0);
    bool varied = false;
    // Samples every third pixel both ways and stops at the first difference. A picture of 100 by
    // 50 needs at most 34 * 17 = 578 reads.
    for (int y = 0; y < image.height() && !varied; y += 3)
        for (int x = 0; x < image.width() && !varied; x += 3)
            varied = image.pixel(x, y) != first;
    EXPECT_TRUE(varied);
}

// Checks the printed list of controls against the picture, so a control that is reported as shown
// but not painted also fails.
TEST_F(PluginHostTest, QvhostDrawsEveryControlOfTheIOPinsPage)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("iopins.png"));
    const qvp::ProcessResult r = qvp::runProcess(
        QV_BINARY_DIR "/bin/qvhost",
        {"--plugins", QFile::encodeName(kPlugins).toStdString(), "--widget", "qvprobe:I/O Pins", "--png",
         QFile::encodeName(png).toStdString(), "--controls", "--quiet"},
        {}, 60000);
    ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
    ASSERT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
    QImage image(png);
    ASSERT_FALSE(image.isNull());

    // "control: NAME CLASS x,y WxH shown|hidden enabled|disabled [TEXT]"
    QMap<QString, QStringList> controls;
    // Splitting at blanks and dropping three words leaves position, size, visibility, state and
    // text. For example "control: A B 10,20 80x16 shown enabled All TAPs" is stored under A as
    // "10,20", "80x16", "shown", "enabled", "All", "TAPs". If a name is printed twice, the later
    // line wins.
    for (const QString& line : QString::fromStdString(r.output).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("control: ")))
            controls.insert(line.section(QLatin1Char(' '), 1, 1), line.split(QLatin1Char(' ')).mid(3));
    // The binary texts mirror the numbers in ProbeIOPinsPage: 5 is 0b0101, 3 is 0b0011, 1 is
    // 0b0001 and 31 is 0b11111. A change there needs a change here.
    const std::pair<const char*, const char*> expected[] = {
        {"buttonGroup19", "Parallel I/O Pins"}, {"IOAllTaps", "All TAPs"}, {"textLabelTap", "TAP:"},
        {"IOTapNr", ""}, {"textLabelControl", "Control:"}, {"textLabelData", "Data:"}, {"UseWriteIO", "Write I/O:"},
        {"WriteIOControl", "0b0101"}, {"WriteIOData", "0b0011"}, {"UseReadIO", "Read I/O:"},
        {"ReadIOControl", "0b0001"}, {"ReadIOData", "0b11111"}, {"ApplyButton", "&Apply Now"}};
    for (const auto& [name, text] : expected) {
        ASSERT_TRUE(controls.contains(QLatin1String(name))) << name << "\n" << r.output;
        const QStringList f = controls.value(QLatin1String(name));
        // Four fields are enough because the text may be missing, as for IOTapNr.
        ASSERT_GE(f.size(), 4) << name;
        EXPECT_EQ(f[2].toStdString(), "shown") << name;
        EXPECT_EQ(f[3].toStdString(), "enabled") << name;
        // Joining with blanks undoes the split, so "Parallel", "I/O" and "Pins" are one text
        // again. With no field left the result is the empty string.
        EXPECT_EQ(f.mid(4).join(QLatin1Char(' ')).toStdString(), text) << name;
        // The control lies inside the picture and something is drawn where it is.
        const QStringList at = f[1].split(QLatin1Char('x'));
        const QStringList xy = f[0].split(QLatin1Char(','));
        ASSERT_EQ(at.size(), 2) << name;
        ASSERT_EQ(xy.size(), 2) << name;
        const QRect rect(xy[0].toInt(), xy[1].toInt(), at[0].toInt(), at[1].toInt());
        // toInt gives 0 for text that is not a number, so an unreadable size ends up here as an
        // empty rectangle.
        EXPECT_FALSE(rect.isEmpty()) << name;
        EXPECT_TRUE(image.rect().contains(rect)) << name;
        const QRgb first = image.pixel(rect.topLeft());
        bool varied = false;
        // QRect's right and bottom edges are inclusive: x 10 and width 80 give right 89, hence the
        // <=. Each pixel counts here, since a small label may have few coloured ones.
        for (int y = rect.top(); y <= rect.bottom() && !varied; ++y)
            for (int x = rect.left(); x <= rect.right() && !varied; ++x)
                varied = image.pixel(x, y) != first;
        EXPECT_TRUE(varied) << name;
    }
}

// Covers the whole path in one qvhost run: load a project, create a record, execute it and save.
TEST_F(PluginHostTest, QvhostCreatesExecutesAndSavesAnApplication)
{
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("saved.xml"));
    const QString record = dir.filePath(QStringLiteral("record.txt"));
    qvp::ProcessOptions options;
    // The child process cannot see the variable set on the fixture's host, so FAKEEXEC is passed
    // in its environment.
    options.environment = {{"FAKEEXEC", QV_BINARY_DIR "/bin/fakeexec"},
                           {"QV_FAKEEXEC_RECORD", QFile::encodeName(record).toStdString()},
                           {"QV_FAKEEXEC_SCRIPT", ""}};
    const qvp::ProcessResult r = qvp::runProcess(
        QV_BINARY_DIR "/bin/qvhost",
        {"--plugins", QFile::encodeName(kPlugins).toStdString(), "--project",
         QV_SOURCE_DIR "/../../outside/host/tests/data/project.xml", "--create", "qvprobe:Empty", "--key",
         "InstrumentName=QV1", "--key", "WorkDir=" + QFile::encodeName(dir.path()).toStdString(), "--execute", "Empty",
         "--save", QFile::encodeName(saved).toStdString()},
        options, 60000);
    ASSERT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
    EXPECT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
    EXPECT_NE(r.output.find("Output: Empty finished: exit 0 state 2"), std::string::npos) << r.output;
    // The run must not report any interface that was looked up and kept.
    EXPECT_EQ(r.output.find("not released"), std::string::npos) << r.output;
    QFile rec(record);
    ASSERT_TRUE(rec.open(QIODevice::ReadOnly));
    // The line break pins the whole argument, so a longer one that merely starts with -M2 does not
    // match.
    EXPECT_TRUE(rec.readAll().contains("arg=-M2\n"));
    QFile project(saved);
    ASSERT_TRUE(project.open(QIODevice::ReadOnly));
    const QByteArray xml = project.readAll();
    // A plain text search: it matches only if name is the element's sole attribute and is written
    // in double quotes.
    EXPECT_TRUE(xml.contains("<Module name=\"qvprobe\">")) << xml.constData();
    EXPECT_TRUE(xml.contains("class=\"ProbeRecord\"")) << xml.constData();
}

// The probe's createWidget returns null for an id it does not know, and qvhost must turn that into
// an error exit with a message.
TEST_F(PluginHostTest, QvhostRefusesAWidgetNobodyMakes)
{
    const qvp::ProcessResult r = qvp::runProcess(
        QV_BINARY_DIR "/bin/qvhost",
        {"--plugins", QFile::encodeName(kPlugins).toStdString(), "--widget", "qvprobe:No Such Page", "--quiet"}, {},
        60000);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.errorOutput.find("made no widget"), std::string::npos) << r.errorOutput;
}
#endif

} // namespace
