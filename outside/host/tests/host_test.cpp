// The host stand-in: services from the project fixture, test configurations, project files, jobs.
#include <istorn/qvrecords.h>
#include <morvask/designboard.h>
#include <morvask/part.h>
#include <qvframework/qvappdlg.h>
#include <qvframework/qvmjob.h>
#include <qvframework/qvplugin.h>
#include <qvhost/host.h>

#include <qvprompter/prompter.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <qvplatform/filesizelimit.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <functional>

#ifdef QVHOST_WITH_GUI
#include <QApplication>
#include <QPixmap>
#include <QTabWidget>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <gtest/gtest.h>

namespace {

QString fixture()
{
    return QStringLiteral(QV_SOURCE_DIR "/tests/data/project.xml");
}

// The program that the job tests start. It plays back a script named in the environment, so a test
// decides its output and exit code.
QString fakeexec()
{
    return QStringLiteral(QV_BINARY_DIR "/bin/fakeexec");
}

// Gives each test a fresh host with the fixture project loaded and makes that host the one that
// QVService lookups in this program reach. Tests therefore change the project freely without
// affecting one another.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<QVHost>();
        // Set before the project is loaded. The instrument test relies on it: instrument 1 must
        // answer this very path for ExecTst.
        host->setVariable(QStringLiteral("FAKEEXEC"), fakeexec());
        ASSERT_TRUE(host->loadProject(fixture())) << host->lastError().toStdString();
        // This test program looks services up as a plug-in does.
        __QViInstallCreateHook__(host->hostManager(), &QVHost::createProc);
    }
    void TearDown() override
    {
        // The hook goes before the host does, so no lookup can reach a host that is already
        // destroyed.
        __QViInstallCreateHook__(nullptr, nullptr);
        host.reset();
    }

    // The order of these members matters. The application keeps a reference to argc and uses argv,
    // so both must be built before app and outlive it; host comes last and is gone before the
    // application in any case.
    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    TestApplication app{argc, argv};
    std::unique_ptr<QVHost> host;
};

// The inner block ends the life of the services and held objects, so their references are given
// back before the count is compared with 0 below.
TEST_F(HostTest, ServicesAnswerFromTheProjectAndEveryLookupIsCounted)
{
    {
        QVService<QViMain> main;
        ASSERT_TRUE(main);
        EXPECT_EQ(main->value("UserPrivilege"), QStringLiteral("Engineer"));
        EXPECT_EQ(main->value("Unset"), QString());
        EXPECT_EQ(main->projectValue("ProjectLoadType"), QStringLiteral("Production"));
        // Written through the service and read from the host itself, which shows that both work on
        // one store of settings.
        main->setValue("Gang", "2");
        EXPECT_EQ(host->setting("Gang"), QStringLiteral("2"));

        QVService<QViDatabase> db;
        ASSERT_TRUE(db);
        EXPECT_EQ(db->projectPath(), QFileInfo(fixture()).absolutePath());
        // Counts applications, not test configurations: the fixture also has configurations such
        // as "Empty" that hold none. The test of taking and dropping builds on this 1.
        EXPECT_EQ(db->applicationCount(), 1);
        QVHeld<QViApplication> current;
        // An empty id asks for the current application. The answer is a result code, 0 when one
        // was handed out and 1 when there is none, as the lookups of "Nope" and of index 1 show.
        ASSERT_EQ(db->application(QString(), 0, current.out()), 0);
        EXPECT_EQ(current->getApplicationId(), QStringLiteral("Logic1"));
        EXPECT_EQ(current->getClassName(), QStringLiteral("QVLogicTest"));
        EXPECT_FALSE(current->isStatusUpToDate());
        EXPECT_FALSE(current->generateApplication());
        QVHeld<QViTestConfiguration> cfg;
        ASSERT_EQ(current->getTestConfigJTi(cfg.out()), 0);
        EXPECT_EQ(cfg->id(), QStringLiteral("Logic1"));
        QVHeld<QViApplication> none;
        EXPECT_EQ(db->application(QStringLiteral("Nope"), 0, none.out()), 1);
        // Indexes start at 0, so with one application index 1 is the first one past the end.
        EXPECT_EQ(db->applicationAt(1, 0, none.out()), 1);

        QVHeld<QViBoard> board;
        ASSERT_EQ(db->board(QStringLiteral("B1"), board.out()), 0);
        ASSERT_NE(board->part(QStringLiteral("U1"), 1), nullptr);
        EXPECT_EQ(board->part(QStringLiteral("U1"), 1)->getModelName(), QStringLiteral("M29W800"));
        EXPECT_EQ(board->part(QStringLiteral("U9"), 1), nullptr);
        // Checked while board, cfg and current are still held. Without it, a counter that stays at
        // 0 would also pass the check after the block.
        EXPECT_GT(host->outstandingReferences(), 0);
    }
    EXPECT_EQ(host->outstandingReferences(), 0);
    // The two services looked up above are the least that must be counted; the comparison leaves
    // room for more.
    EXPECT_GE(host->lookupCount(), 2);
    EXPECT_TRUE(host->calls().contains(QStringLiteral("test: QViMain::value(UserPrivilege)")));
}

TEST_F(HostTest, InstrumentsExecutablesAndOptionPages)
{
    // The fixture has two instruments: QV1 in first place, which is a Tester, and Prog2 in second,
    // which is both a Tester and a FlashProgrammer. The indexes below follow from that.
    QVService<QViInstrument> ins;
    ASSERT_TRUE(ins);
    EXPECT_EQ(ins->instruments(QStringLiteral("Tester")),
              (QStringList{"QV1 [usb:1]", "Prog2 [lan:10.0.0.2]"}));
    EXPECT_EQ(ins->instruments(QStringLiteral("FlashProgrammer")), QStringList{"Prog2 [lan:10.0.0.2]"});
    // Indexes start at 1 and 0 means not found. The name is accepted with or without its bracketed
    // address.
    EXPECT_EQ(ins->indexOf(QStringLiteral("QV1 [usb:1]"), QStringLiteral("Tester")), 1);
    // The index counts through the whole list of instruments, not through those of the asked kind:
    // Prog2 is the sole FlashProgrammer and still answers 2.
    EXPECT_EQ(ins->indexOf(QStringLiteral("Prog2"), QStringLiteral("FlashProgrammer")), 2);
    // QV1 exists but is not of this kind, so the kind alone turns the answer into 0.
    EXPECT_EQ(ins->indexOf(QStringLiteral("QV1"), QStringLiteral("FlashProgrammer")), 0);
    EXPECT_EQ(ins->indexOf(QStringLiteral("Nope"), QString()), 0);
    // The keys are a comma-separated choice. Instrument 1 has no ExecBec, as the next check shows,
    // so the search goes on to ExecIce.
    EXPECT_EQ(ins->executable(1, QStringLiteral("ExecBec,ExecIce"), QString()), QStringLiteral("ExecIce"));
    EXPECT_EQ(ins->executable(1, QStringLiteral("ExecBec"), QString()), QString());
    // 0 is the index for no instrument, and asking for its executable gives an empty name.
    EXPECT_EQ(ins->executable(0, QStringLiteral("ExecTst"), QString()), QString());
    EXPECT_EQ(ins->executablePath(1, QStringLiteral("ExecTst")), fakeexec());
    EXPECT_EQ(ins->defaultOptions(1, QStringLiteral("ExecTst")), QStringLiteral("-h -v2"));
    // The second argument is a bit mask: bit 0x4 is set in the features of instrument 1 and bit
    // 0x2 is not.
    EXPECT_TRUE(ins->hasFeature(1, 0x4));
    EXPECT_FALSE(ins->hasFeature(1, 0x2));
    EXPECT_EQ(ins->property(QStringLiteral("MaxTaps.1")), QStringLiteral("4"));

    QVService<QViInstrumentManip> manip;
    // The name is matched without regard to letter case, and the answer is the bare name in the
    // project's own spelling, without the address.
    EXPECT_EQ(manip->resolveName(QStringLiteral("qv1 [usb:1]")), QStringLiteral("QV1"));
    EXPECT_EQ(manip->preferredInstrument(1), QStringLiteral("QV1"));

    QVService<QViInstrumentEx> ex;
    QStringList texts;
    // Page numbers run from 0 to 3. The caller owns the page it gets, and a page that the project
    // does not configure comes back as null; here that is so for 1 and 2, which leaves the texts
    // of 0 and 3.
    for (int i = 0; i < 4; ++i) {
        std::unique_ptr<QViOptionPage> page(ex->makeOptionPage(i, nullptr, 0));
        if (page)
            texts.append(QString::number(i) + QLatin1Char('=') + page->optionText());
    }
    EXPECT_EQ(texts, (QStringList{"0=-tck 10", "3=-tap 1"}));
}

// A dialog for the option pages: the framework's base with nothing of its own.
class PageOwner : public QVAppDlg {
public:
    PageOwner() : QVAppDlg(nullptr, nullptr) {}
};

TEST_F(HostTest, OptionPagesKeepAConfiguredSettingsBlockAndReadTheDialogsFlags)
{
    // Page 0 has no flags attribute and page 2 has one. That difference decides whether a page
    // gets a settings block at all.
    const QByteArray xml = "<QVProject><OptionPage index=\"0\" option=\" -tck\"/>"
                           "<OptionPage index=\"2\" option=\" -pod\" flags=\"0x10000040\"/></QVProject>";
    ASSERT_TRUE(host->loadProjectText(xml, QDir::tempPath())) << host->lastError().toStdString();
    EXPECT_TRUE(host->projectXml().contains("flags=\"0x10000040\"")) << host->projectXml().toStdString();
    PageOwner owner;
    // The dialog holds one flag, under key 6. The recorded call flags(6=yes) further down proves
    // that the page read it from here.
    owner.pageFlags.insert(6, true);
    QVService<QViInstrumentEx> ex;
    std::unique_ptr<QViOptionPage> tck(ex->makeOptionPage(0, nullptr, 0));
    std::unique_ptr<QViOptionPage> pod(ex->makeOptionPage(2, nullptr, 0));
    // Both pages are dereferenced from here on, so a null one has to end the test.
    ASSERT_TRUE(tck && pod);
    EXPECT_EQ(tck->settingsBlock(), nullptr);
    ASSERT_NE(pod->settingsBlock(), nullptr);
    EXPECT_EQ(pod->settingsBlock()->header[0], 0x10000040);
    EXPECT_EQ(pod->settingsBlock()->header[4], -1); // the rest as a new block
    pod->refresh(); // no dialog yet: nothing read
    pod->setDialog(&owner);
    pod->refresh();
    QStringList podCalls;
    // Keeps the calls of page 2 and cuts off what stands before the operation, so the expected
    // list holds bare operations in the order they were made. The first refresh() stands alone and
    // the second is followed by the flag it read.
    for (const QString& c : host->calls())
        if (c.contains(QLatin1String("OptionPage2::")))
            podCalls << c.section(QStringLiteral("OptionPage2::"), 1);
    EXPECT_EQ(podCalls, (QStringList{"refresh()", "setDialog()", "refresh()", "flags(6=yes)"}));

    // Changing the flags on the host affects pages made afterwards, which is why a new page is
    // asked for here. With the flags cleared it has no block.
    host->clearOptionPageFlags(2);
    std::unique_ptr<QViOptionPage> bare(ex->makeOptionPage(2, nullptr, 0));
    EXPECT_EQ(bare->settingsBlock(), nullptr);
    // A value of 0 is still a value: it is saved as flags="0x0", unlike cleared flags, which leave
    // no attribute behind.
    host->setOptionPageFlags(0, 0);
    EXPECT_TRUE(host->projectXml().contains("flags=\"0x0\""));
    EXPECT_FALSE(host->projectXml().contains("flags=\"0x10000040\""));

    // Taken after the changes above, so the comparison shows that a refused load keeps the state
    // of the moment and not merely the last loaded file.
    const QByteArray before = host->projectXml();
    EXPECT_FALSE(host->loadProjectText("<QVProject><OptionPage index=\"2\" option=\"x\" flags=\"lots\"/></QVProject>",
                                       QDir::tempPath()));
    EXPECT_EQ(host->lastError(), QStringLiteral("Project XML, line 1: <OptionPage> flags 'lots' is not a number"));
    EXPECT_EQ(host->projectXml(), before);
}

// The same path items and folders are set once on the host and then read along three ways: the
// path service, the model factory and the saved XML.
TEST_F(HostTest, ModelServicesNameTheModulesPathItemsAndTheFactoryFolders)
{
    host->setPathItems({{"Parts", "/lib/parts"}, {"Mine", "/home/me/models"}});
    host->setSetting("ModelLibPath", "/lib/models");
    host->setSetting("BsdlLibPath", "/lib/bsdl");
    QVService<QViPathAdmin> paths;
    ASSERT_TRUE(paths);
    EXPECT_EQ(paths->pathItems(), (QList<QvPathItem>{{"Parts", "/lib/parts"}, {"Mine", "/home/me/models"}}));
    QVService<QViVersion> version;
    ASSERT_TRUE(version);
    EXPECT_EQ(version->moduleNames(QString()), host->moduleNames());
    QVService<QViDatabase> db;
    QVModelFactory factory;
    // The database fills the caller's factory object from the host's project path, the two library
    // settings and the path items; 0 means it did.
    ASSERT_EQ(db->setupModelFactory(&factory, 0), 0);
    EXPECT_EQ(factory.projectPath, host->projectPath());
    EXPECT_EQ(factory.modelLibPath, QStringLiteral("/lib/models"));
    EXPECT_EQ(factory.bsdlLibPath, QStringLiteral("/lib/bsdl"));
    EXPECT_EQ(factory.pathItems.size(), 2);
    // The path items are part of the saved project.
    QDomDocument saved;
    // Parsed instead of searched as text, so the check does not depend on spacing. Looking at the
    // second element also shows that the order of the items is kept.
    ASSERT_TRUE(saved.setContent(host->projectXml()));
    const QDomElement second = saved.documentElement().firstChildElement("PathItem").nextSiblingElement("PathItem");
    EXPECT_EQ(second.attribute("name"), QStringLiteral("Mine"));
    EXPECT_EQ(second.attribute("path"), QStringLiteral("/home/me/models"));
}

TEST_F(HostTest, RecordsReachTheProjectsBoardsByIndex)
{
    QViApplication* record = host->record(QStringLiteral("Logic1"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->getBoardCount(), 1);
    {
        QVHeld<QViBoard> board;
        ASSERT_EQ(record->getBoardJTi(0, board.out()), 0);
        EXPECT_EQ(board->id(), QStringLiteral("B1"));
    }
    // The record has one board, so the valid index is 0 and these two lie directly on either side
    // of it. A refused index answers 1 and leaves the caller's pointer null.
    for (int index : {-1, 1}) {
        QViBoard* none = nullptr;
        EXPECT_EQ(record->getBoardJTi(index, &none), 1) << index;
        EXPECT_EQ(none, nullptr);
    }
    EXPECT_FALSE(record->hasParallelIOFlyingProbeTest());
}

// The rows run in order against one host and depend on it: the fourth fills "Empty", which is why
// the same record class is refused in the fifth. Reordering them changes the expected answers.
TEST_F(HostTest, TestConfigurationTakesDropsAndRefusesAsScripted)
{
    // The fixture already has live records, and the count covers the whole program, so the checks
    // below use differences from this number.
    const int before = QVApplication::liveRecords();
    QVService<QViDatabase> db;
    struct Case {
        const char* cfg;
        const char* cls;
        bool taken;
    } cases[] = {
        {"Closed", "QVFlashTest", false},
        {"OnlyFlash", "QVLogicTest", false},
        {"OnlyFlash", "QVFlashTest", true},
        {"Empty", "QVMemoryTest", true},
        {"Empty", "QVMemoryTest", false}, // holds one already
        {"Logic1", "QVLogicTest", false},
    };
    for (const Case& c : cases) {
        QVHeld<QViTestConfiguration> cfg;
        ASSERT_EQ(db->testConfiguration(QString::fromLatin1(c.cfg), cfg.out()), 0) << c.cfg;
        QVApplication* record = qvCreateRecord(QString::fromLatin1(c.cls), QString::fromLatin1(c.cfg));
        // A configuration that takes the record owns it from then on. One that refuses leaves it
        // with the caller, who has to release it, or the live count below would be too high.
        const bool taken = cfg->addApplication(record, 1);
        EXPECT_EQ(taken, c.taken) << c.cfg << " " << c.cls;
        if (!taken)
            record->release();
    }
    // Two rows are taken, "OnlyFlash" and the first "Empty", so two more records are alive. The
    // four refused ones have been released. With the fixture's own application that makes 1 + 2 =
    // 3.
    EXPECT_EQ(QVApplication::liveRecords(), before + 2);
    EXPECT_EQ(db->applicationCount(), 3);

    QVHeld<QViTestConfiguration> empty;
    ASSERT_EQ(db->testConfiguration(QStringLiteral("Empty"), empty.out()), 0);
    // Taking moves the record out of the configuration and into the hands of the test. It stays
    // alive, so the live count does not change until the record is dropped.
    QViApplication* taken = empty->takeApplication();
    ASSERT_NE(taken, nullptr);
    QVHeld<QViTestConfiguration> none;
    EXPECT_EQ(taken->getTestConfigJTi(none.out()), 1); // in no configuration once taken
    QVHeld<QViApplication> held;
    EXPECT_EQ(empty->configApplication(0, held.out()), 1);
    EXPECT_EQ(QVApplication::liveRecords(), before + 2); // taken, not deleted
    ASSERT_TRUE(empty->addApplication(taken, 1));        // put back
    // Dropping deletes the record, where taking would hand it out. One of the two added records is
    // left, the one in "OnlyFlash", and "Empty" has nothing more to give.
    empty->dropApplication();
    EXPECT_EQ(QVApplication::liveRecords(), before + 1);
    EXPECT_EQ(empty->takeApplication(), nullptr);
}

TEST_F(HostTest, SavedProjectLoadsIntoAFreshHostUnchanged)
{
    QVFlashTest* flash = new QVFlashTest(QStringLiteral("OnlyFlash"));
    // The blank in the file name checks that a parameter value comes through the XML in one piece.
    flash->setExecParamValue(QStringLiteral("ImageLoadFileName"), QStringLiteral("a b.bin"));
    ASSERT_TRUE(flash->appendAndSetMemoryElement(QVMemoryElement("B1", "U1")));
    // The host owns the record from here on. The pointer stays usable for the comparisons at the
    // end because the host keeps the record alive.
    ASSERT_TRUE(host->addRecord(QStringLiteral("OnlyFlash"), flash));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("saved.xml"));
    ASSERT_TRUE(host->saveProject(file)) << host->lastError().toStdString();

    QVHost other;
    ASSERT_TRUE(other.loadProject(file)) << other.lastError().toStdString();
    // The project path differs (the file's folder); everything else is the same.
    other.setProjectPath(host->projectPath());
    // Comparing the whole XML covers what is not checked by name below. The project path had to be
    // made equal first, as it differs for a reason that has nothing to do with the save.
    EXPECT_EQ(other.projectXml(), host->projectXml());
    // The cast succeeds only if the loader made a record of the saved class and not of a base
    // class.
    auto* loaded = dynamic_cast<QVFlashTest*>(other.record(QStringLiteral("OnlyFlash")));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->memoryElementList, flash->memoryElementList);
    EXPECT_EQ(loaded->execParams(), flash->execParams());
}

// A module whose library does not load: the failure is named, and its project and settings
// elements (and those of a module nobody knows) are written back byte for byte.
TEST_F(HostTest, ElementsOfModulesNotLoadedAreKeptByteForByte)
{
    QTemporaryDir plugins;
    QFile broken(plugins.filePath(QStringLiteral("libbrokenmodule.so")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a library\n");
    broken.close();
    // loadPlugins answers the number of modules loaded. A library that fails does not stop it; the
    // failure is added to a list under the name of the file.
    EXPECT_EQ(host->loadPlugins(plugins.path()), 0);
    ASSERT_EQ(host->loadFailures().size(), 1);
    EXPECT_TRUE(host->loadFailures().first().startsWith(QStringLiteral("libbrokenmodule.so: Cannot load ")))
        << host->loadFailures().first().toStdString();

    // Written so that parsing and writing it anew would show: three blanks before an attribute,
    // both kinds of quotes, attributes out of alphabetical order, a comment, an entity and a
    // letter outside ASCII. Only a copy of the original bytes passes.
    const QByteArray brokenElement = "<Module   name=\"brokenmodule\" zeta='1' alpha=\"2\">\n"
                                     "     <Data b=\"x\" a=\"y\">caf\xc3\xa9 &amp; more</Data><!-- kept -->\n"
                                     "   <Empty/></Module>";
    // No library of this name was even tried, so this covers a module that is unknown, next to one
    // that failed to load.
    const QByteArray unknownElement = "<Module name=\"nosuchmodule\"/>";
    const QByteArray project = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QVProject version=\"2.0.0.0.0\">\n  "
                               + brokenElement + "\n\t" + unknownElement + "\n</QVProject>\n";
    ASSERT_TRUE(host->loadProjectText(project, QStringLiteral("/tmp"))) << host->lastError().toStdString();
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.xml")), second = dir.filePath(QStringLiteral("second.xml"));
    ASSERT_TRUE(host->saveProject(first)) << host->lastError().toStdString();
    QFile saved(first);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    EXPECT_TRUE(text.contains(brokenElement)) << text.toStdString();
    EXPECT_TRUE(text.contains(unknownElement)) << text.toStdString();
    // and again from the saved file in a fresh host
    QVHost other;
    ASSERT_TRUE(other.loadProject(first)) << other.lastError().toStdString();
    // The second round reads what the first one wrote. It would catch a change that appears only
    // when kept elements are kept again.
    ASSERT_TRUE(other.saveProject(second));
    QFile again(second);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    const QByteArray textAgain = again.readAll();
    EXPECT_TRUE(textAgain.contains(brokenElement));
    EXPECT_TRUE(textAgain.contains(unknownElement));

    // The settings are a separate document with their own load and save, so the same element is
    // sent through them as well.
    ASSERT_TRUE(host->loadSettingsText("<QVSettings>" + brokenElement + "</QVSettings>"));
    EXPECT_TRUE(host->settingsXml().contains(brokenElement)) << host->settingsXml().toStdString();
}

// A full disk (a file-size limit with its signal ignored) and outputs that are no regular files:
// the project and the settings saves fail, say why, and leave what was there.
TEST_F(HostTest, SavesFailOnAShortWriteAndOnOutputsThatAreNoRegularFiles)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo")), node = dir.filePath(QStringLiteral("node"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    // Making a device node usually needs special rights. Without them the node is left out, both
    // in the loop and in the file count at the end.
    const bool haveNode = ::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    // Both saves have the same form, so the checks below run once for each and the table holds
    // nothing but the call.
    struct Save {
        const char* name;
        std::function<bool(const QString&)> save;
    } const saves[] = {
        {"project", [this](const QString& f) { return host->saveProject(f); }},
        {"settings", [this](const QString& f) { return host->saveSettings(f); }},
    };
    // settings of some size: an element of a module not loaded, kept
    ASSERT_TRUE(host->loadSettingsText("<QVSettings><Module name=\"nosuchmodule\"><Data v=\"" + QByteArray(1000, 'x')
                                       + "\"/></Module></QVSettings>"));
    for (const Save& s : saves) {
        SCOPED_TRACE(s.name);
        const QString old = dir.filePath(QStringLiteral("old.xml"));
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("previous");
        f.close();
        {
            // The limit holds for this block. It is below the size of either saved document, so
            // the write stops part of the way; it must be over before the save further down, which
            // is expected to succeed.
            const qvp::FileSizeLimit limit(256);
            ASSERT_TRUE(limit.set());
            EXPECT_FALSE(s.save(old));
        }
        EXPECT_TRUE(host->lastError().startsWith(QStringLiteral("Cannot write "))) << host->lastError().toStdString();
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The old content is whole although the write failed midway, so the save cannot have
        // truncated the target before it had the new text complete.
        EXPECT_EQ(f.readAll(), QByteArray("previous"));
        f.close();
        for (const QString& target : {fifo, node}) {
            if (target == node && !haveNode)
                continue;
            EXPECT_FALSE(s.save(target));
            EXPECT_TRUE(host->lastError().endsWith(QStringLiteral(": not a regular file"))) << host->lastError().toStdString();
            // lstat looks at the entry itself. It shows that the FIFO or the device was not
            // replaced by a regular file, as a save that renames a new file over its target would
            // do.
            struct stat info{};
            ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &info), 0);
            EXPECT_FALSE(S_ISREG(info.st_mode));
        }
        ASSERT_TRUE(s.save(old)) << host->lastError().toStdString();
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Shows that the limit was a real one: a document of 256 bytes or less would have been
        // written in full, and the failure above would have had another cause.
        EXPECT_GT(f.size(), 256);
        f.close();
    }
    // old.xml and the FIFO make 2, and the device node, where it could be made, is the third. A
    // temporary file left by a failed save would raise the number. The System filter is needed for
    // the entries that are no regular files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), haveNode ? 3 : 2); // no leftovers
}

// The cases fail at different stages: XML that does not parse, a wrong root element, a record
// class that does not exist and a record whose own content is bad. At each of them the project
// must stay whole.
TEST_F(HostTest, BadProjectFilesAreRefusedAndLeaveTheProjectAsItWas)
{
    const QByteArray before = host->projectXml();
    struct Case {
        const char* xml;
        const char* error;
    } cases[] = {
        {"<QVProject><Board id='B'>", "line"},
        {"<Other/>", "root element"},
        {"<QVProject><TestConfiguration id='X'><Application><Record class='NoSuchClass'/></Application>"
         "</TestConfiguration></QVProject>",
         "cannot be read"},
        {"<QVProject><TestConfiguration id='X'><Application><Record class='QVLogicTest'>"
         "<Required assignment='bad'/></Record></Application></TestConfiguration></QVProject>",
         "cannot be read"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(host->loadProjectText(QByteArray(c.xml), QStringLiteral("/tmp"))) << c.xml;
        // A fragment is enough here, as the point is which stage refused. The exact wording with
        // the line is checked in the test of what a project cannot hold.
        EXPECT_TRUE(host->lastError().contains(QString::fromLatin1(c.error))) << host->lastError().toStdString();
        EXPECT_EQ(host->projectXml(), before);
    }
    // A file that cannot be opened follows the same rule: the load fails and the loaded project
    // remains.
    EXPECT_FALSE(host->loadProject(QStringLiteral("/nonexistent/project.xml")));
    EXPECT_EQ(host->projectXml(), before);
}

// An unreadable file gives an empty array, the same as an empty file. Callers compare with content
// that is not empty, or check for that first, so a failed read cannot pass as a match.
QByteArray fileBytes(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A project as the host writes it, holding what the host does not read (unknown attributes and
// elements at every level, text, comments, the element of a module that is not loaded) and paths
// with ${NAME}: opened and saved, it gives back the bytes it was read from, whether the variables
// are set or not, while the services hand the paths out expanded.
TEST_F(HostTest, AProjectSavesToTheBytesItWasReadFrom)
{
    // This local name hides the function fixture() for the rest of the test; the project used here
    // is another one.
    const QString fixture = QStringLiteral(QV_SOURCE_DIR "/tests/data/kept_project.xml");
    const QByteArray original = fileBytes(fixture);
    ASSERT_FALSE(original.isEmpty());
    QTemporaryDir dir;
    for (const bool variables : {true, false}) {
        SCOPED_TRACE(variables ? "variables set" : "variables unset");
        // The file moves along with the loop: the first pass reads the fixture and writes
        // first.xml, the second reads first.xml and writes second.xml. Both results are compared
        // with the fixture's bytes.
        QString file = fixture;
        for (const char* name : {"first.xml", "second.xml"}) {
            QVHost other;
            if (variables) {
                other.setVariable(QStringLiteral("FAKEEXEC"), fakeexec());
                other.setVariable(QStringLiteral("QV_MODELS"), QStringLiteral("/opt/models"));
            }
            ASSERT_TRUE(other.loadProject(file)) << other.lastError().toStdString();
            file = dir.filePath(QString::fromLatin1(name));
            ASSERT_TRUE(other.saveProject(file)) << other.lastError().toStdString();
            EXPECT_EQ(fileBytes(file).toStdString(), original.toStdString());
            // Without the variables there is no expanded path to expect, so this round ends with
            // the byte comparison.
            if (!variables)
                continue;
            void* p = nullptr;
            // service() hands out an untyped pointer with a reference on it. The cast must name
            // the interface that was asked for, and the reference is given back by hand, since no
            // QVService does it here.
            ASSERT_EQ(other.service(QStringLiteral("QViInstrument"), &p), 0);
            auto* instruments = static_cast<QViInstrument*>(p);
            EXPECT_EQ(instruments->executablePath(1, QStringLiteral("ExecTst")), fakeexec());
            instruments->release();
            ASSERT_EQ(other.service(QStringLiteral("QViPathAdmin"), &p), 0);
            auto* paths = static_cast<QViPathAdmin*>(p);
            EXPECT_EQ(paths->pathItems(), (QList<QvPathItem>{{"Models", "/opt/models/lib"}}));
            paths->release();
        }
    }
}

// An application whose record stands in its module's element keeps only what the host does not
// read: it opens without a record, and the save writes that content back in its place. An empty
// application (no record, nothing else) still cannot be read.
TEST_F(HostTest, AnApplicationWithoutItsRecordKeepsWhatItHolds)
{
    // The mark attribute and the Note element are what the host does not read. They are the
    // content that sets this application apart from an empty one.
    const QByteArray xml = "<QVProject version=\"2.0.0.0.0\"><TestConfiguration id=\"T\"><Application mark=\"m\">"
                           "<Note>kept</Note></Application></TestConfiguration></QVProject>";
    ASSERT_TRUE(host->loadProjectText(xml, QStringLiteral("/tmp"))) << host->lastError().toStdString();
    // The configuration is there, but it has no record to give, so the answer is null and not an
    // error of the load.
    EXPECT_EQ(host->record(QStringLiteral("T")), nullptr);
    const QByteArray saved = host->projectXml();
    // The expected text has one blank of indentation for each level: Application stands at depth 2
    // and Note at depth 3.
    EXPECT_TRUE(saved.contains("<Application mark=\"m\">\n   <Note>kept</Note>\n  </Application>")) << saved.constData();
    QVHost other;
    ASSERT_TRUE(other.loadProjectText(saved, QStringLiteral("/tmp"))) << other.lastError().toStdString();
    // A second host reads the saved text and writes the same again, so the first save has already
    // reached the final form.
    EXPECT_EQ(other.projectXml(), saved);
    EXPECT_FALSE(other.loadProjectText("<QVProject><TestConfiguration id=\"T\"><Application/></TestConfiguration></QVProject>",
                                       QStringLiteral("/tmp")));
    EXPECT_TRUE(other.lastError().contains(QStringLiteral("cannot be read"))) << other.lastError().toStdString();
}

// What a project cannot hold (two elements under one name, a number that is none) is refused with
// the element and its line, and the project stays as it was. Each faulty element stands on line 3.
TEST_F(HostTest, WhatAProjectCannotHoldIsRefusedWithTheElementAndItsLine)
{
    const QByteArray before = host->projectXml();
    const QByteArray deep = "<Module name='m'>\n" + QByteArray("<a>").repeated(300) + QByteArray("</a>").repeated(300) + "</Module>";
    const struct {
        QByteArray body;
        const char* error;
    } cases[] = {
        {"<Board id='B'><Net name='N'/>\n<Net name='N'/></Board>", "a second <Net name=\"N\"> on board 'B'"},
        {"<Board id='B'><Part name='U1' model='A'/>\n<Part name='U1' model='B'/></Board>",
         "a second <Part name=\"U1\"> on board 'B'"},
        {"<Board id='B'/>\n<Board id='B'/>", "a second <Board id=\"B\">"},
        {"<Setting key='K' value='1'/>\n<Setting key='K' value='2'/>", "a second <Setting key=\"K\">"},
        {"<Setting key='K' value='1'/>\n<Setting value='2'/>", "<Setting> without a key"},
        {"<Instrument name='Q'><Executable key='ExecTst' path='a'/>\n<Executable key='ExecTst' path='b'/></Instrument>",
         "a second <Executable key=\"ExecTst\"> in instrument 'Q'"},
        {"<PreferredInstrument name='A'/>\n<PreferredInstrument name='B'/>", "a second <PreferredInstrument>"},
        {"<OptionPage index='1'/>\n<OptionPage index='1'/>", "a second <OptionPage index=\"1\">"},
        {"<OptionPage index='0'/>\n<OptionPage index='first'/>", "<OptionPage> index 'first' is not a page number from 0 to 3"},
        {"<Module name='x'/>\n<Module name='X'/>", "a second <Module name=\"X\">"},
        {"<TestConfiguration id='T'/>\n<TestConfiguration id='T'/>", "a second <TestConfiguration id=\"T\">"},
        {"<TestConfiguration id='T'><Application/>\n<Application/></TestConfiguration>",
         "a second <Application> in test configuration 'T'"},
        {"<TestConfiguration id='T'><Application><Record class='QVLogicTest'/>\n<Record class='QVFlashTest'/>"
         "</Application></TestConfiguration>",
         "a second <Record> in the application of test configuration 'T'"},
        {"<TestConfiguration id='T'><Application><Record class='QVLogicTest' id='A'/></Application></TestConfiguration>\n"
         "<TestConfiguration id='U'><Application><Record class='QVLogicTest' id='A'/></Application></TestConfiguration>",
         "a second <Record id=\"A\">"},
        {"<Board id='B'><Part name='U1' model='M'>\n<Memory type='Flash' bits='16bit'/></Part></Board>",
         "<Memory> bits '16bit' is not a number"},
        {"<Board id='B'><Part name='U1' model='M'><Memory type='Flash'>\n<Mode name='P' flags='f'/></Memory></Part></Board>",
         "<Mode> flags 'f' is not a number"},
        {"<Instrument name='P'/>\n<Instrument name='Q' features='many'/>", "<Instrument> features 'many' is not a number"},
        {"<Board id='B'>\n<Net name='N' flags='0xZZ'/></Board>", "<Net> flags '0xZZ' is not a number"},
        {"<Board id='B'>\n<Net name='N' state='high'/></Board>", "<Net> state 'high' is not a number"},
        {"<Board id='B'>\n<Net name='N' ctl='1 x'/></Board>", "<Net> ctl '1 x' is not a list of numbers"},
        {"<Board id='B'><Net name='N'>\n<Pin part='U1' type='in'/></Net></Board>", "<Pin> type 'in' is not a number"},
        {"<Setting key='A'/>\n<OptionPage index='1' flags='x'/>", "<OptionPage> flags 'x' is not a number"},
        // yes/no words the reader does not know, of the host's elements and of a record's
        {"<Board id='B'>\n<Net name='N' bscan='maybe'/></Board>", "<Net> bscan 'maybe' is not yes or no"},
        {"<Board id='B'>\n<Part name='U1' model='M' vora='perhaps'/></Board>", "<Part> vora 'perhaps' is not yes or no"},
        {"<Board id='B'><Net name='N'>\n<Pin part='U1' ac='y'/></Net></Board>", "<Pin> ac 'y' is not yes or no"},
        {"<Setting key='A'/>\n<TestConfiguration id='T' refuses='never'/>", "<TestConfiguration> refuses 'never' is not yes or no"},
        {"<TestConfiguration id='T'><Application><Record class='QVLogicTest' id='T' cfg='T'>\n<State status='y'/>"
         "</Record></Application></TestConfiguration>",
         "<State> status 'y' is not yes or no"},
        {"<TestConfiguration id='T'><Application><Record class='QVLogicTest' id='T' cfg='T'><State status='yes'/>\n"
         "<Options bsd='Y'/></Record></Application></TestConfiguration>",
         "<Options> bsd 'Y' is not yes or no"},
        {"<TestConfiguration id='T'><Application><Record class='QVInterconnectTest' id='T' cfg='T'>\n"
         "<Interconnect safePatterns='on'/></Record></Application></TestConfiguration>",
         "<Interconnect> safePatterns 'on' is not yes or no"},
        {deep, "elements nested deeper than 256 levels"},
        // ids become folder and file names: none may name a path
        {"<Setting key='A'/>\n<TestConfiguration id='../../../tmp/x/victim'/>",
         "<TestConfiguration id=\"../../../tmp/x/victim\"> names a path (it holds a path separator)"},
        {"<Setting key='A'/>\n<TestConfiguration id='..'/>", "<TestConfiguration id=\"..\"> names a path (it names a folder of a path)"},
        {"<TestConfiguration id='T'><Application>\n<Record class='QVLogicTest' id='a\\b' cfg='T'/></Application></TestConfiguration>",
         "<Record id=\"a\\b\"> names a path (it holds a path separator)"},
        {"<TestConfiguration id='T'><Application>\n<Record class='QVLogicTest' id='C:x' cfg='T'/></Application></TestConfiguration>",
         "<Record id=\"C:x\"> names a path (it begins with a drive)"},
        {"<TestConfiguration id='T'><Application>\n<Record class='QVLogicTest' id='T' cfg='/abs'/></Application></TestConfiguration>",
         "<Record cfg=\"/abs\"> names a path (it holds a path separator)"},
    };
    for (const auto& c : cases) {
        // The trace is cut to 120 characters because the deeply nested body is more than 2000
        // long.
        SCOPED_TRACE(c.body.left(120).toStdString());
        EXPECT_FALSE(host->loadProjectText("<QVProject>\n" + c.body + "\n</QVProject>\n", QDir::tempPath()));
        // The whole message is compared, since the user finds the place in the file by the element
        // and the line it names.
        EXPECT_EQ(host->lastError(), QStringLiteral("Project XML, line 3: ") + QString::fromUtf8(c.error));
        EXPECT_EQ(host->projectXml(), before);
    }
}

// An id that names a path is refused wherever it would become a folder or file name of the project;
// ids that only look like one ("a..b", "v1.2", a colon later on) are names.
TEST_F(HostTest, IdsThatNameAPathAreRefused)
{
    // These cover separators of both kinds, the two folder names "." and "..", and a single letter
    // followed by a colon, which counts as a drive.
    for (const char* id : {"../x", "/abs", "a\\b", "..", ".", "C:", "c:x"}) {
        SCOPED_TRACE(id);
        // The fault is returned as a text and an empty text means that the id is fine. Creating a
        // configuration has to agree with that answer, and a refused id must not turn up in the
        // list.
        EXPECT_FALSE(QVHost::idPathFault(QString::fromLatin1(id)).isEmpty());
        EXPECT_FALSE(host->createTestConfiguration(QString::fromLatin1(id)));
        EXPECT_FALSE(host->testConfigurationIds().contains(QString::fromLatin1(id)));
    }
    // The near misses: dots inside a name or in front of more text, and a colon that follows two
    // letters. In "ab:c" it is in third place, so there is no drive.
    for (const char* id : {"a..b", "v1.2", "Net-(U1-Pad2)", "ab:c", "..x"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(QVHost::idPathFault(QString::fromLatin1(id)).isEmpty());
        EXPECT_TRUE(host->createTestConfiguration(QString::fromLatin1(id)));
    }
    // A record whose application id names a path is refused by its configuration and stays the
    // caller's.
    ASSERT_TRUE(host->createTestConfiguration(QStringLiteral("T")));
    QVApplication* record = qvCreateRecord(QStringLiteral("QVLogicTest"), QStringLiteral("T"));
    ASSERT_TRUE(record);
    // The configuration id "T" stays good and the application id alone is changed, so it must be
    // the application id that makes addRecord refuse.
    record->setApplicationId(QStringLiteral("../T"));
    EXPECT_FALSE(host->addRecord(QStringLiteral("T"), record));
    EXPECT_EQ(host->record(QStringLiteral("T")), nullptr);
    record->release();
}

// The yes/no words the records write and read load in any letter case and are saved as the writer
// writes them.
TEST_F(HostTest, KnownYesNoWordsLoadInAnyCase)
{
    ASSERT_TRUE(host->loadProjectText(
        "<QVProject><Board id='B'><Part name='U1' model='M' vora='YES'/><Net name='N' bscan='True'/></Board>"
        "<TestConfiguration id='T' refuses='0'/><TestConfiguration id='L'><Application>"
        "<Record class='QVLogicTest' id='L' cfg='L'><State status='OK' base='No' contents='false' tapcon='1'/>"
        "<Options bsd='Fail'/></Record></Application></TestConfiguration></QVProject>",
        QDir::tempPath()))
        << host->lastError().toStdString();
    // YES, True, OK and 1 are read as yes; No, false, Fail and 0 are read as no. The save writes
    // plain yes or no for them, whichever word was read.
    const QByteArray xml = host->projectXml();
    EXPECT_TRUE(xml.contains("vora=\"yes\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("bscan=\"yes\"")) << xml.toStdString();
    // For refuses, no is the state that the save leaves out, so '0' is not written back as a word.
    EXPECT_FALSE(xml.contains("refuses=")) << xml.toStdString();
    // The attributes come out in alphabetical order, although the input begins with status.
    EXPECT_TRUE(xml.contains("<State base=\"no\" contents=\"no\" status=\"yes\" tapcon=\"yes\"/>")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("bsd=\"no\"")) << xml.toStdString();
}

// An entity of the document's DTD inside a module element that no loaded module takes is kept with
// its text expanded: the save opens again (the DTD is not written back). A FIFO given as the project
// is refused at once, without waiting for a writer.
TEST_F(HostTest, KeptModuleEntitiesAndAFifoProject)
{
    QTemporaryDir dir;
    // The entity is used in an attribute and in text, since both have to be expanded. Its value
    // contains an escaped ampersand, which must still be escaped once the text is written out.
    const QByteArray project = "<?xml version=\"1.0\"?>\n<!DOCTYPE QVProject [<!ENTITY co \"Acme &amp; Co\">]>\n"
                               "<QVProject><Module name='nosuchmodule'><Owner name='&co;'>made by &co;</Owner></Module>"
                               "</QVProject>\n";
    ASSERT_TRUE(host->loadProjectText(project, dir.path())) << host->lastError().toStdString();
    const QString saved = dir.filePath(QStringLiteral("saved.xml"));
    ASSERT_TRUE(host->saveProject(saved)) << host->lastError().toStdString();
    QVHost other;
    // Opening the saved file is the real proof: a reference left in it would name an entity that
    // nothing declares any more, and the parser would refuse it.
    ASSERT_TRUE(other.loadProject(saved)) << other.lastError().toStdString();
    const QByteArray xml = other.projectXml();
    EXPECT_FALSE(xml.contains("&co;")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("Acme &amp; Co")) << xml.toStdString();

    const QString fifo = dir.filePath(QStringLiteral("project.xml"));
    // No process has the other end open. Opening such a FIFO for reading the ordinary way blocks
    // until a writer comes, so a load without the check would hang the test and not merely fail
    // it.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    EXPECT_FALSE(other.loadProject(fifo));
    EXPECT_EQ(other.lastError(), QStringLiteral("Cannot open project '%1': not a regular file").arg(fifo));
    EXPECT_EQ(other.projectXml(), xml);
}

// A state that the next open would refuse is not saved: the save fails with the reason and the
// file that was there stays.
TEST_F(HostTest, AProjectTheNextOpenWouldRefuseIsNotSaved)
{
    // Each row brings a host into one state that its calls allow but a project file cannot hold.
    // The reason names the element or configuration concerned.
    const struct {
        const char* name;
        // Returns void, as ASSERT_TRUE needs that. A failed one leaves only this function; the
        // loop below goes on, and its own checks report as well.
        std::function<void(QVHost&)> make;
        const char* reason;
    } cases[] = {
        {"a record under another configuration",
         [](QVHost& h) { ASSERT_TRUE(h.addRecord(QStringLiteral("Empty"), new QVLogicTest(QStringLiteral("Other")))); },
         "the record of test configuration 'Empty' names configuration 'Other'"},
        {"two records of one application id",
         [](QVHost& h) {
             // The record belongs to "Empty" by its configuration, so that check passes. Its
             // application id is the one that the record of "Logic1" has, and the clash between
             // the two is what stops the save.
             auto* record = new QVLogicTest(QStringLiteral("Empty"));
             record->setApplicationId(QStringLiteral("Logic1"));
             ASSERT_TRUE(h.addRecord(QStringLiteral("Empty"), record));
         },
         "the records of test configurations 'Logic1' and 'Empty' have one application id 'Logic1'"},
        {"a setting without a key", [](QVHost& h) { h.setSetting(QString(), QStringLiteral("x")); },
         "a <Setting> without a key"},
        {"a character XML cannot hold", [](QVHost& h) { h.setSetting(QStringLiteral("K"), QStringLiteral("a\x01")); },
         "<Setting> holds the character U+0001, which a project file cannot hold"},
    };
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("project.xml"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile old(file);
        // Written anew for each case, so that the comparison at the end of the loop speaks for
        // this case alone.
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("previous");
        old.close();
        // A new host for each case keeps the bad states apart; with one host, the first fault
        // would be reported again in the later rows.
        QVHost other;
        ASSERT_TRUE(other.loadProject(fixture())) << other.lastError().toStdString();
        c.make(other);
        EXPECT_FALSE(other.saveProject(file));
        EXPECT_EQ(other.lastError(), QStringLiteral("The project cannot be saved: ") + QString::fromUtf8(c.reason));
        EXPECT_EQ(fileBytes(file), QByteArray("previous"));
    }
}

// The lookups fail for three different reasons: a service the host was told to refuse, a module
// nobody knows and a service nobody knows. In each case the QVService object is simply empty.
TEST_F(HostTest, RefusedServicesAndUnknownModulesAnswerOne)
{
    // Must come before the lookup, since a QVService asks the host when it is constructed.
    host->refuseService(QStringLiteral("QViMainJob"));
    QVService<QViMainJob> jobs;
    EXPECT_FALSE(jobs);
    EXPECT_EQ(jobs.result(), QVInterface::QViResultNotAvailable);
    QVService<QViMain> unknownModule(QStringLiteral("QViMain"), QStringLiteral("nomodule"));
    EXPECT_FALSE(unknownModule);
    QVService<QViMain> unknownService(QStringLiteral("QViNoSuchService"));
    EXPECT_FALSE(unknownService);
    // None of the three lookups was granted, so the count stays at 0 and there is no reference to
    // give back.
    EXPECT_EQ(host->grantedCount(), 0);
}

// The block gives the viewer services back before the outstanding references are compared with 0.
TEST_F(HostTest, ViewersRecordTheirCallsAndDiagnosticsCanBeUnavailable)
{
    {
        QVService<QViZUR2> results;
        EXPECT_EQ(results->show(QStringLiteral("Logic1"), true, false), 1);
        EXPECT_EQ(results->showInfrastructure(QStringLiteral("Logic1")), 1);
        QVService<QViBSDI> diag;
        EXPECT_GT(diag->open(QStringLiteral("Logic1"), 0), 0);
        // Affects the service already held: the same open() answered a number above 0 before and
        // now answers 0, its sign of failure.
        host->setDiagnosticsUnavailable(true);
        EXPECT_EQ(diag->open(QStringLiteral("Logic1"), 0), 0);
        QVService<QViMainViewEx> view;
        EXPECT_EQ(view->openViewer(nullptr, 2, QStringLiteral("Report"), QStringLiteral("Application"),
                                   QStringLiteral("Logic1"), QString()),
                  1);
    }
    const QList<qvhost::ViewerCall> calls = host->viewerCalls();
    // Five calls are made and four are recorded. The open() that was refused as unavailable leaves
    // no entry, so the call of openViewer is number 3.
    ASSERT_EQ(calls.size(), 4);
    EXPECT_EQ(calls[0].service + "::" + calls[0].operation + "(" + calls[0].arguments.join(",") + ")",
              QStringLiteral("QViZUR2::show(Logic1,true,false)"));
    EXPECT_EQ(calls[2].service, QStringLiteral("QViBSDI"));
    // Numbers are recorded as text and an empty argument keeps its place. The parent widget passed
    // first is not in the list.
    EXPECT_EQ(calls[3].arguments, (QStringList{"2", "Report", "Application", "Logic1", ""}));
    EXPECT_EQ(host->outstandingReferences(), 0);
}

// The two queued answers are used up in order, one for each chooser: first a folder, then a
// cancel.
TEST_F(HostTest, FolderChooserGoesThroughThePrompter)
{
    // Has to exist before the chooser is called. Nothing hands it to the host, so constructing it
    // is what makes it answer.
    QVScriptedPrompter prompter;
    prompter.answerFile(QStringLiteral("/tmp/chosen"));
    prompter.answerCancel();
    QVService<QViMainProcessAdv> adv;
    QString folder = QStringLiteral("before");
    EXPECT_TRUE(adv->chooseDirectory(nullptr, QStringLiteral("/tmp"), folder, QStringLiteral("Working Directory")));
    EXPECT_EQ(folder, QStringLiteral("/tmp/chosen"));
    EXPECT_FALSE(adv->chooseDirectory(nullptr, QStringLiteral("/tmp"), folder, QStringLiteral("Again")));
    // After a cancel the folder still has the value from the first call: the argument is changed
    // on acceptance alone.
    EXPECT_EQ(folder, QStringLiteral("/tmp/chosen"));
    ASSERT_EQ(prompter.prompts().size(), 2);
    EXPECT_EQ(prompter.prompts()[0].kind, QVPrompter::Prompt::Directory);
    EXPECT_EQ(prompter.prompts()[0].caption, QStringLiteral("Working Directory"));
    EXPECT_EQ(prompter.prompts()[0].directory, QStringLiteral("/tmp"));
}

// Notes the host's events by overriding event(), so it needs no slots and no Q_OBJECT. The entries
// of events and lists belong together by index.
class EventCatcher : public QObject {
public:
    QList<int> events;
    QList<QList<QStringList>> lists;
    bool event(QEvent* e) override
    {
        // Qt reserves the numbers below 1000 for its own events and programs use those from 1000
        // on. The cast relies on events above that number being QVHostEvent objects.
        if (int(e->type()) > 1000) {
            events.append(int(e->type()));
            lists.append(static_cast<QVHostEvent*>(e)->lists());
        }
        // Passed on in either case, so Qt's own handling of events goes on as usual.
        return QObject::event(e);
    }
};

// Two events are sent and one arrives. The catcher asked for ApplicationIdsChanged, which is 1007,
// and for 1010, but not for PartNamesChanged.
TEST_F(HostTest, SubscribersReceiveTheHostEventsTheyAskedForWithTheirLists)
{
    EventCatcher catcher;
    {
        QVService<QViSubscribe> sub;
        sub->subscribe(&catcher, ApplicationIdsChanged);
        sub->subscribe(&catcher, ApplicationIdsChanged); // counts once
        sub->subscribe(&catcher, 1010);
    }
    host->notify(ApplicationIdsChanged, {{"New1", ""}, {"Old1", "Old2"}});
    host->notify(PartNamesChanged, {{"U9"}, {"U1"}, {"B1"}});
    // The events arrive through the event loop, so the lists are filled here and not inside
    // notify().
    QCoreApplication::processEvents();
    EXPECT_EQ(catcher.events, QList<int>{1007});
    EXPECT_EQ(catcher.lists, (QList<QList<QStringList>>{{{"New1", ""}, {"Old1", "Old2"}}}));
    {
        QVService<QViSubscribe> sub;
        sub->unsubscribeAll(&catcher, 1);
    }
    // The catcher had asked for 1010, so without the unsubscribing this event would be added to
    // the list.
    host->notify(1010);
    QCoreApplication::processEvents();
    EXPECT_EQ(catcher.events, QList<int>{1007});
}

// Two things are remembered apart from each other: the module of a type and the module that added
// a single action. The action's own module comes first and the type's module is the fallback.
TEST_F(HostTest, ModuleForActionNamesTheModuleThatAddedTheActionElseTheTypesModule)
{
    QVService<QViTypeActions> types;
    types->addAction(QStringLiteral("T1"), QStringLiteral("Caption"), QStringLiteral("Generate"), QStringLiteral("Gen"));
    EXPECT_EQ(types->moduleOfType(QStringLiteral("T1")), QStringLiteral("test")); // the first to register it
    types->setTypeModule(QStringLiteral("T1"), QStringLiteral("Other"));
    EXPECT_EQ(types->moduleOfType(QStringLiteral("T1")), QStringLiteral("Other"));
    // "Generate" was added by this program and stays with it, although the type has since been
    // given to another module. "Execute" was added by nobody, so the type's module answers.
    EXPECT_EQ(types->moduleForAction(QStringLiteral("T1"), QStringLiteral("Generate")), QStringLiteral("test"));
    EXPECT_EQ(types->moduleForAction(QStringLiteral("T1"), QStringLiteral("Execute")), QStringLiteral("Other"));
    EXPECT_EQ(types->moduleForAction(QStringLiteral("T2"), QStringLiteral("Generate")), QString());
    EXPECT_EQ(types->moduleOfType(QStringLiteral("T2")), QString());
}

TEST_F(HostTest, StartupPathIsTheProgramsFolderUnlessTheProjectSetsIt)
{
    QVService<QViMain> main;
    EXPECT_EQ(main->value(QStringLiteral("StartupPath")), QCoreApplication::applicationDirPath());
    // The same service object gives the new value right after this, so the setting is looked up at
    // each call and not kept from the first one.
    host->setSetting(QStringLiteral("StartupPath"), QStringLiteral("/opt/suite"));
    EXPECT_EQ(main->value(QStringLiteral("StartupPath")), QStringLiteral("/opt/suite"));
}

#ifdef QVHOST_WITH_GUI
// Items carry an icon (a pixmap): widget build only.
TEST_F(HostTest, TheProjectTreeKeepsItemsAndFindsTheCurrentApplicationsItemOfAType)
{
    QVService<QViMainProjectEx> tree;
    // Both items have the same type and differ in the last part of their path, which is what ties
    // an item to an application.
    const int other = tree->addItem("Applications", {"Apps", "Other"}, "M", "OptItem", "Flying Probes", QString(),
                                    QPixmap(), 1);
    const int current = tree->addItem("Applications", {"Apps", "Logic1"}, "M", "OptItem", "Flying Probes", QString(),
                                      QPixmap(), 1);
    EXPECT_NE(other, current);
    // The fixture's current application is Logic1, so its item is chosen although the other one
    // was added first.
    EXPECT_EQ(tree->itemOfType(QStringLiteral("OptItem")), current);
    EXPECT_EQ(tree->itemOfType(QStringLiteral("Nothing")), 0);
    // Memory1 has no item in the tree, which brings in the fallback to the first item of the type.
    host->setCurrentApplication(QStringLiteral("Memory1"));
    EXPECT_EQ(tree->itemOfType(QStringLiteral("OptItem")), other); // the first one
    tree->addItemAction("M", "OptItem", "Import", "ImportOpt");
    tree->addItemAction("m", "OptItem", "Import", "ImportOpt"); // module names compare without case
    EXPECT_EQ(host->itemActions().size(), 1);
    tree->removeItem(other, 0);
    ASSERT_EQ(host->projectItems().size(), 1);
    // The item that stays keeps its id when the one before it is removed, so an id is no position
    // in the list.
    EXPECT_EQ(host->projectItems()[0].id, current);
    // value(0) gives an empty text for an empty list, so a missing line fails the comparison
    // instead of the program.
    EXPECT_EQ(host->projectTreeLines().value(0),
              QStringLiteral("item %1 Applications/Apps/Logic1 M:OptItem 'Flying Probes' none").arg(current));
    tree->setItemStatus("Logic1", "Zudo (Single)", 1, 6, "Executing...", 0, QString());
    tree->setExecuting(1);
    EXPECT_EQ(host->itemStatus(QStringLiteral("Logic1")), QStringLiteral("Zudo (Single)|6|Executing..."));
    EXPECT_TRUE(host->isExecuting());
}

// Needs Q_OBJECT, as the host connects to the slot by its text and Qt finds it through the
// meta-object.
class ViewWatcher : public QObject {
    Q_OBJECT
public:
    QList<QWidget*> seen;
public slots:
    void activated(QWidget* w) { seen.append(w); }
};

TEST_F(HostTest, TheViewAreaKeepsItsWindowsAndTellsReceiversWhichIsActive)
{
    ViewWatcher watcher;
    auto* first = new QWidget;
    auto* second = new QWidget;
    {
        QVService<QViMainView> view;
        // The leading 1 is what Qt's SLOT() macro puts in front of a signature to mark a slot.
        // Receivers are passed as text, so the text has to have it.
        view->connectCurrentView(&watcher, "1activated (QWidget *)");
        view->connectCurrentView(&watcher, "1activated (QWidget *)"); // counts once
        view->addWindow(first, QString());
    }
    {
        QVService<QViMainViewEx> viewEx;
        viewEx->connectActivated(&watcher, "1activated(QWidget*)");
        viewEx->addView(second, 2, "Zudo", "Application", "Logic1", QString());
    }
    // The second spelling of the slot is a second connection, made after the first window came.
    EXPECT_EQ(watcher.seen, (QList<QWidget*>{first, second, second}));
    EXPECT_EQ(host->activeView(), second);
    EXPECT_EQ(host->views(), (QList<QWidget*>{first, second}));
    watcher.seen.clear();
    EXPECT_TRUE(host->activateView(first));
    EXPECT_EQ(host->activeView(), first);
    // Both connections are still in place, so one activation is reported twice.
    EXPECT_EQ(watcher.seen, (QList<QWidget*>{first, first}));
    // Deleting a window takes it out of the list. No other window becomes active in its place: the
    // active view is null although the second one is still there.
    delete first;
    EXPECT_EQ(host->views(), QList<QWidget*>{second});
    EXPECT_EQ(host->activeView(), nullptr);
    QWidget outsider;
    // A widget that was not added to the view area cannot be made active.
    EXPECT_FALSE(host->activateView(&outsider));

    QVService<QViMainMenuEx> menu;
    QWidget* window = menu->mainWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window, host->mainWindow());
}

TEST_F(HostTest, OptionPagesAddThemselvesAsTabsAndRecordTheirOperations)
{
    QTabWidget tabs;
    QVService<QViInstrumentEx> ex;
    // Page 3 is one of the two that the fixture configures; for a page that is not configured the
    // result would be null.
    std::unique_ptr<QViOptionPage> page(ex->makeOptionPage(3, nullptr, 0));
    ASSERT_TRUE(page);
    page->addTo(&tabs, QStringLiteral("TAP"));
    page->init();
    page->collect();
    ASSERT_EQ(tabs.count(), 1);
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("TAP"));
    const QStringList calls = host->calls();
    EXPECT_TRUE(calls.contains(QStringLiteral("test: OptionPage3::addTo(TAP)")));
    EXPECT_TRUE(calls.contains(QStringLiteral("test: OptionPage3::collect()")));
    // Deletes the page object while the tab widget is still alive. The tab must stay, or the
    // dialog would lose it when the page goes.
    page.reset();
    EXPECT_EQ(tabs.count(), 1); // the tab widget owns the page widget
}
#endif

// ---- jobs -----------------------------------------------------------------------------------

struct JobWatch : public QObject {
    QStringList out, err, started;
    QList<int> exitCodes;
    // -1 means that no end was reported, so it cannot be mistaken for the states 2 and 12 that the
    // tests expect.
    int state = -1;
    // Call this before the job is run. The connections use this object as their context, so they
    // end with it and a later signal cannot reach a watch that is gone.
    void connectTo(QVmJob* job)
    {
        QObject::connect(job, &QVmJob::SignalStarted, this, [this](QVmJob*, const QString& s) { started << s; });
        QObject::connect(job, &QVmJob::SignalStdout, this, [this](QVmJob*, const QString& s) { out << s; });
        QObject::connect(job, &QVmJob::SignalStderr, this, [this](QVmJob*, const QString& s) { err << s; });
        QObject::connect(job, &QVmJob::SignalFinished, this, [this](QVmJob* j, const QString&, int code) {
            exitCodes << code;
            // Read inside the handler, because the host deletes the job after its end and the
            // tests look at the state later than that.
            state = j->state;
        });
    }
};

// Adds a working folder and the scripted helper program. A test writes what the program shall do
// with writeScript, starts it as a job and reads with recorded() what the program was given.
class JobTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        ASSERT_TRUE(work.isValid());
        script = work.filePath(QStringLiteral("script.txt"));
        recordFile = work.filePath(QStringLiteral("record.txt"));
        // A started program inherits this environment, so the variables have to be set before a
        // job runs. They name the script to play, the file to write the record to and the variable
        // whose value goes into that record.
        qputenv("QV_FAKEEXEC_SCRIPT", QFile::encodeName(script));
        qputenv("QV_FAKEEXEC_RECORD", QFile::encodeName(recordFile));
        qputenv("QV_FAKEEXEC_ENV", "VoraTaps");
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so the variables would otherwise still be
        // set for the tests that follow.
        qunsetenv("QV_FAKEEXEC_SCRIPT");
        qunsetenv("QV_FAKEEXEC_RECORD");
        qunsetenv("QV_FAKEEXEC_ENV");
        HostTest::TearDown();
    }
    void writeScript(const QByteArray& text)
    {
        // Opening for writing alone truncates the file, so a second call in a test replaces the
        // script. The text is on disk once f is destroyed at the end of the function.
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Gives an empty list when there is no record, so a program that did not run fails the
    // comparison with the expected lines.
    QStringList recorded()
    {
        QFile f(recordFile);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The caller gets a job that nothing owns yet. Passing it to run() hands it over to the host,
    // which deletes it in the end, whether or not the job could start.
    QVmJob* makeJob(const QStringList& args, unsigned flags = 0x2004, const QString& env = QString())
    {
        return new QVmJob(fakeexec(), args, work.path(), QStringLiteral("JTAG Job"), QStringLiteral("Logic1"),
                          QStringLiteral("Logic1.gen"), QStringLiteral("Logic1"), false, QString(), QString(), flags, 0,
                          env, QString(), QString());
    }
    QTemporaryDir work;
    QString script;
    QString recordFile;
};

TEST_F(JobTest, JobRunsWithArgumentsThatHoldBlanksAndDeliversOutputAndExitCode)
{
    // The script covers both output streams, a tab, terminal escapes and an exit code that is put
    // together from a status and two taps.
    writeScript("stdout first line\nstderr warn\\tx\nstdout \\e[5mstep\\e[0m\nstatus 1 taps 2+4\n");
    JobWatch watch;
    QVmJob* job = makeJob({QStringLiteral("-M2"), QStringLiteral("a file.gen"), QStringLiteral("\"q\"")}, 0x2004,
                          QStringLiteral("VoraTaps=3"));
    watch.connectTo(job);
    // Becomes null when the job is deleted, so the deletion can be checked without touching the
    // dead object.
    QPointer<QVmJob> alive(job);
    {
        QVService<QViMainJob> jobs;
        ASSERT_TRUE(jobs);
        // 1 means that the job was taken. It says nothing yet about how the program ends.
        EXPECT_EQ(jobs->run(job), 1);
    }
    EXPECT_TRUE(watch.started.isEmpty()); // reported from the event loop, after run() returned
    ASSERT_TRUE(host->waitForJobs());
    EXPECT_TRUE(alive.isNull()); // the host deleted the job
    EXPECT_EQ(watch.out, (QStringList{"first line", "\x1b[5mstep\x1b[0m"}));
    EXPECT_EQ(watch.err, QStringList{"warn\tx"});
    ASSERT_EQ(watch.exitCodes.size(), 1);
    // The status 1 sits in the lowest four bits and the taps above them. Taps 2 and 4 set the bits
    // worth 2 and 8, which is 0xA; shifted by four that is 160, and with the status 161, the
    // number in the log line below.
    EXPECT_EQ(watch.exitCodes[0], 1 | (0xA << 4));
    EXPECT_EQ(watch.state, 2);
    // The folder is compared in canonical form, because the temporary folder may be reached
    // through a symbolic link. The argument with a blank and the one with quotes must each arrive
    // as one word, unchanged.
    EXPECT_EQ(recorded(), (QStringList{"cwd=" + QDir(work.path()).canonicalPath(), "arg=-M2", "arg=a file.gen",
                                       "arg=\"q\"", "env:VoraTaps=3", "end"}));
    // The job mirrored start and finish to the execution log (not the output: flags 0x1/0x2 clear)
    // and gave its log service back.
    const QStringList log = host->logPage(QStringLiteral("Execution Log"));
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("Started: "))) << log[0].toStdString();
    EXPECT_TRUE(log[1].contains(QStringLiteral("exit code 161"))) << log[1].toStdString();
    EXPECT_EQ(host->outstandingReferences(), 0);
}

TEST_F(JobTest, EchoFlagsMirrorOutputToTheExecutionLog)
{
    writeScript("stdout out\nstderr err\nexit 0\n");
    QVService<QViMainJob> jobs;
    // Both echo flags are added to the usual 0x2004. Without them the log has just the start and
    // the finish, as the test before this one shows.
    ASSERT_EQ(jobs->run(makeJob({}, 0x2004 | 0x1 | 0x2)), 1);
    ASSERT_TRUE(host->waitForJobs());
    const QStringList log = host->logPage(QStringLiteral("Execution Log"));
    EXPECT_TRUE(log.contains(QStringLiteral("out")));
    EXPECT_TRUE(log.contains(QStringLiteral("err")));
}

TEST_F(JobTest, CancelledJobEndsWithStateTwelve)
{
    // The script prints and then waits, so the program cannot finish by itself before it is
    // cancelled.
    writeScript("stdout waiting\nwait\nexit 0\n");
    JobWatch watch;
    QVmJob* job = makeJob({});
    watch.connectTo(job);
    // Cancelling from the first output makes sure that the program is running by then; a cancel
    // right after run() would depend on timing.
    QObject::connect(job, &QVmJob::SignalStdout, host.get(), [this] {
        const QList<int> ids = host->activeJobIds();
        ASSERT_EQ(ids.size(), 1);
        EXPECT_TRUE(host->cancelJob(ids[0]));
    });
    QVService<QViMainJob> jobs;
    ASSERT_EQ(jobs->run(job), 1);
    ASSERT_TRUE(host->waitForJobs());
    EXPECT_EQ(watch.out, QStringList{"waiting"});
    // A cancelled job ends in state 12, where one that ran to its end has 2.
    EXPECT_EQ(watch.state, 12);
    // An id that belongs to no job is answered with false.
    EXPECT_FALSE(host->cancelJob(12345));
    EXPECT_TRUE(host->logPage(QStringLiteral("Execution Log")).last().startsWith(QStringLiteral("Cancelled: ")));
}

TEST_F(JobTest, LauncherJobsRunThroughHarlundAndAreCancelledThroughItsEvent)
{
    // The folder in which the launcher is found. It has to be set before the first job that
    // carries the launcher flag is run.
    qputenv("BST64", QByteArray(QV_BINARY_DIR "/bin"));
    writeScript("stdout through the launcher\nexit 6\n");
    JobWatch watch;
    // The flag 0x1000000 is what separates these jobs from those started directly. The output, the
    // exit code and the arguments must come through the launcher just the same.
    QVmJob* job = makeJob({QStringLiteral("a b")}, 0x2004 | 0x1000000 | 0x1); // output echoed to the log
    watch.connectTo(job);
    {
        QVService<QViMainJob> jobs;
        ASSERT_EQ(jobs->run(job), 1);
    }
    ASSERT_TRUE(host->waitForJobs());
    EXPECT_EQ(watch.out, QStringList{"through the launcher"});
    EXPECT_EQ(watch.exitCodes, QList<int>{6});
    EXPECT_EQ(recorded().mid(0, 2), (QStringList{"cwd=" + QDir(work.path()).canonicalPath(), "arg=a b"}));
    EXPECT_TRUE(host->logPage(QStringLiteral("Execution Log")).contains(QStringLiteral("through the launcher")));

    // A cancel interrupts the child through the launcher: it ends with its own code.
    writeScript("sigint exit 3\nstdout waiting\nwait\n");
    JobWatch cancelled;
    // The script installed for this job leaves with code 3 when it is interrupted and waits
    // otherwise, so a 3 at the end proves that the interrupt reached the child.
    QVmJob* waiting = makeJob({}, 0x2004 | 0x1000000);
    cancelled.connectTo(waiting);
    QObject::connect(waiting, &QVmJob::SignalStdout, host.get(), [this] {
        const QList<int> ids = host->activeJobIds();
        ASSERT_EQ(ids.size(), 1);
        EXPECT_TRUE(host->cancelJob(ids[0]));
    });
    {
        QVService<QViMainJob> jobs;
        ASSERT_EQ(jobs->run(waiting), 1);
    }
    ASSERT_TRUE(host->waitForJobs());
    EXPECT_EQ(cancelled.exitCodes, QList<int>{3});
    // The exit code and the state tell different things: the child ended with its own code, and
    // the job still counts as cancelled.
    EXPECT_EQ(cancelled.state, 12);

    // A word holding a double quote refuses the job.
    QVService<QViMainJob> jobs;
    // Refused with 0 before anything is started. A job without the launcher takes quotes in its
    // arguments, as the first job test shows, so this limit belongs to the launcher.
    EXPECT_EQ(jobs->run(makeJob({QStringLiteral("a\"b")}, 0x2004 | 0x1000000)), 0);
    qunsetenv("BST64");
}

// What a plug-in gives the job's output view while the host delivers the job's end is its report of
// the run; the program's own lines before, even one that reads like a result, are not.
TEST_F(JobTest, TheLinesGivenTheOutputViewAtAJobsEndAreItsResult)
{
    // The program prints a line that reads like a failed result but ends with 0. If output were
    // taken for the result, the two would contradict each other.
    writeScript("stdout Test Execution Failed\nexit 0\n");
    QVmJob* job = makeJob({});
    QObject context;
    // Stands for a plug-in that shows the output as it comes. These lines are appended to the same
    // view as the result, so only the time at which they arrive tells them apart.
    QObject::connect(job, &QVmJob::SignalStdout, &context, [](QVmJob* j, const QString& text) {
        j->outputView->append(text);
    });
    QObject::connect(job, &QVmJob::SignalFinished, &context, [](QVmJob* j, const QString&, int exitCode) {
        j->outputView->append(exitCode == 0 ? QStringLiteral("Test Execution Passed") : QStringLiteral("Test Execution Failed"));
    });
    {
        QVService<QViMainJob> jobs;
        ASSERT_EQ(jobs->run(job), 1);
    }
    ASSERT_TRUE(host->waitForJobs());
    const QMap<int, QStringList> results = host->jobResults();
    // One job ran, so the map has one entry, with the lines appended while its end was delivered.
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first(), QStringList{"Test Execution Passed"});
    // The earlier line is not lost: it is in the log although the echo flags are clear, because it
    // was appended to the view.
    EXPECT_TRUE(host->logPage(QStringLiteral("Execution Log")).contains(QStringLiteral("Test Execution Failed")));
}

TEST_F(JobTest, RefusedOrUnstartableJobsAnswerZeroAndAreDeleted)
{
    QVService<QViMainJob> jobs;
    host->setRefuseJobs(true);
    QPointer<QVmJob> refused(makeJob({}));
    // run() owns the job even when it answers 0. The caller must not use or delete it afterwards,
    // and the null pointer below confirms that it is gone.
    EXPECT_EQ(jobs->run(refused), 0);
    EXPECT_TRUE(refused.isNull());
    // Switched off again so that the next two jobs get as far as the start and fail there for
    // reasons of their own.
    host->setRefuseJobs(false);
    QPointer<QVmJob> missing(new QVmJob(QStringLiteral("/nonexistent/program"), {}, work.path(), QString(), QString(),
                                        QString(), QString(), false, QString(), QString(), 0x2004, 0, QString(),
                                        QString(), QString()));
    EXPECT_EQ(jobs->run(missing), 0);
    EXPECT_TRUE(missing.isNull());
    // A working folder that is not there is named, not blamed on the program that is there.
    const QString gone = work.filePath(QStringLiteral("gone"));
    QPointer<QVmJob> noFolder(new QVmJob(fakeexec(), {}, gone, QString(), QString(), QString(), QString(), false,
                                         QString(), QString(), 0x2004, 0, QString(), QString(), QString()));
    EXPECT_EQ(jobs->run(noFolder), 0);
    EXPECT_TRUE(noFolder.isNull());
    const QString log = host->logPage(QStringLiteral("Execution Log")).join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("working folder '%1': No such file or directory").arg(gone))) << log.toStdString();
    EXPECT_EQ(host->activeJobs(), 0);
}

// Offers slots with different parameters, so a test can see which one was called and with what.
// Q_OBJECT is needed because the host finds them by the text it is given.
class ProcessEnd : public QObject {
    Q_OBJECT
public:
    QList<int> codes;
    QStringList ends;
public slots:
    void OnProcessEnd(int code) { codes.append(code); }
    void ProcessReady(QVmJob* job, const QString& text, int code)
    {
        // Writes down whether a job came along, the text and the code in one line. The process
        // service passes no job, so its lines begin with "none".
        ends << QStringLiteral("%1 %2 %3").arg(job ? QStringLiteral("job") : QStringLiteral("none"), text).arg(code);
    }
    void Plain() { ends << QStringLiteral("plain"); }
};

// The slot text decides what is delivered: job, text and code, the code alone, or nothing. Extra
// blanks and missing parentheses make no difference, and an unknown slot is passed over while the
// process still runs to its end.
TEST_F(JobTest, ProcessReceiversGetWhatTheirSlotTakes)
{
    writeScript("exit 4\n");
    struct Case {
        const char* slot;
        QStringList ends;
        QList<int> codes;
    };
    const QString finished = QStringLiteral("Finished: ") + fakeexec() + QStringLiteral(" (exit code 4)");
    const Case cases[] = {
        {"1ProcessReady( QVmJob *, const QString &, int )", {"none " + finished + " 4"}, {}},
        {"1ProcessReady(QVmJob*,const QString&,int)", {"none " + finished + " 4"}, {}},
        {"1OnProcessEnd(int)", {}, {4}},
        {"1Plain()", {"plain"}, {}},
        {"1Plain", {"plain"}, {}},
        {"1Missing(int)", {}, {}},
    };
    for (const Case& c : cases) {
        ProcessEnd receiver;
        {
            QVService<QViMainProcess> process;
            // Set before the start and under the same id, which is what links the receiver to the
            // process. The id 1 can be used again in each round because the round before waited
            // for its process to end.
            process->setReceiver(1, &receiver, c.slot);
            ASSERT_TRUE(process->start(1, work.path(), fakeexec(), false));
        }
        ASSERT_TRUE(host->waitForJobs());
        EXPECT_EQ(receiver.ends, c.ends) << c.slot;
        EXPECT_EQ(receiver.codes, c.codes) << c.slot;
    }
    // A receiver that is gone by the end is not called.
    {
        // Destroyed at the end of this block, before the event loop has delivered the end of the
        // process. The host must notice that and still finish the job.
        auto receiver = std::make_unique<ProcessEnd>();
        QVService<QViMainProcess> process;
        process->setReceiver(1, receiver.get(), "1Plain()");
        ASSERT_TRUE(process->start(1, work.path(), fakeexec(), false));
    }
    EXPECT_TRUE(host->waitForJobs());
}

TEST_F(JobTest, ProcessServiceRunsACommandLineAndCallsTheReceiverWithTheExitCode)
{
    writeScript("stdout shown\nexit 3\n");
    ProcessEnd receiver;
    QVService<QViMainProcess> process;
    process->setReceiver(1, &receiver, "1OnProcessEnd(int)");
    // The program's path is quoted in case the build folder has a blank in it. The quoted pair of
    // words has to reach the program as one argument, without the quotes.
    const QString command = QLatin1Char('"') + fakeexec() + QStringLiteral("\" -a \"two words\"");
    ASSERT_TRUE(process->start(1, work.path(), command, true));
    // While a process with this id is running, a second start under it is refused; the single exit
    // code below shows that the first was not disturbed.
    EXPECT_FALSE(process->start(1, work.path(), command, true)); // id 1 runs already
    ASSERT_TRUE(host->waitForJobs());
    EXPECT_EQ(receiver.codes, QList<int>{3});
    // No variable was passed along, so the helper notes VoraTaps as unset, in contrast to the job
    // that was given VoraTaps=3.
    EXPECT_EQ(recorded(), (QStringList{"cwd=" + QDir(work.path()).canonicalPath(), "arg=-a", "arg=two words",
                                       "env:VoraTaps=(unset)", "end"}));
    // The last argument of start() was true here, and the program's output is in the log.
    EXPECT_TRUE(host->logPage(QStringLiteral("Execution Log")).contains(QStringLiteral("shown")));
    // A command line of blanks has no program in it, so nothing is started.
    EXPECT_FALSE(process->start(2, work.path(), QStringLiteral("   "), false));
}

TEST_F(JobTest, MalformedScriptEndsWithItsOwnExitCode)
{
    // A status takes four bits of the exit code, so 15 is the highest that fits and 16 has to be
    // refused.
    writeScript("status 16\n");
    JobWatch watch;
    QVmJob* job = makeJob({});
    watch.connectTo(job);
    QVService<QViMainJob> jobs;
    ASSERT_EQ(jobs->run(job), 1);
    ASSERT_TRUE(host->waitForJobs());
    // The helper reports a bad script with 125 and a line on its error output, so a mistake in a
    // script shows up as such and not as an odd result of the host.
    EXPECT_EQ(watch.exitCodes, QList<int>{125});
    ASSERT_FALSE(watch.err.isEmpty());
    EXPECT_TRUE(watch.err[0].contains(QStringLiteral("bad status")));
}

} // namespace

#include "host_test.moc"

// Stands after the unnamed namespace, whose names, HostTest among them, can still be used in this
// file.
TEST_F(HostTest, TheDatabaseGivesDesignBoardsRenameStepsAndChecksRecordsAfterLoading)
{
    const QByteArray xml =
        "<QVProject><Board id=\"B1\"><Net name=\"N1\" flags=\"0x21\"><Pin part=\"U1\" id=\"P3\" number=\"3\" type=\"2\" "
        "dir=\"1\" ac=\"yes\"/><Pin part=\"U2\" id=\"P1\" number=\"1\"/></Net><Net name=\"N2\"/></Board>"
        "<TestConfiguration id=\"T\"><Application><Record class=\"QVApplication\"/></Application></TestConfiguration>"
        "</QVProject>";
    ASSERT_TRUE(host->loadProjectText(xml, QDir::tempPath())) << host->lastError().toStdString();
    auto* record = dynamic_cast<QVApplication*>(host->record(QStringLiteral("T")));
    ASSERT_NE(record, nullptr);
    // Loading calls the record's check once for each load, after the record has been read.
    EXPECT_EQ(record->operationCount(QStringLiteral("postLoadCheck")), 1);

    QViDatabase* db = nullptr;
    // Asked for directly, so the reference has to be given back by the release() further down.
    ASSERT_EQ(host->service(QStringLiteral("QViDatabase"), reinterpret_cast<void**>(&db)), 0);
    EXPECT_EQ(db->designBoard(QStringLiteral("B9")), nullptr);
    DesignBoard* board = db->designBoard(QStringLiteral("B1"));
    ASSERT_NE(board, nullptr);
    const DesignNet* n1 = board->net(QStringLiteral("N1"), 1);
    ASSERT_NE(n1, nullptr);
    EXPECT_EQ(n1->getFlags(), 0x21u);
    ASSERT_EQ(n1->getPins().size(), 2);
    EXPECT_EQ(n1->firstPin()->getPartName(), QStringLiteral("U1"));
    // A net without pins is a valid net; its first pin is null and has to be checked before use.
    EXPECT_EQ(board->net(QStringLiteral("N2"), 1)->firstPin(), nullptr);
    DesignPinRecord pin;
    // A pin is found by its part and either its id or its number, with the unused one left empty.
    // Here the number 3 finds the pin that has the id P3.
    ASSERT_TRUE(board->pinRecord(QStringLiteral("U1"), QString(), QStringLiteral("3"), pin));
    EXPECT_EQ(pin.type, 2);
    EXPECT_EQ(pin.direction, 1);
    EXPECT_TRUE(pin.ac);
    EXPECT_EQ(pin.firstText, QStringLiteral("3"));
    EXPECT_EQ(pin.secondText, QStringLiteral("P3"));
    // N1 has two pins, P3 on U1 and P1 on U2, and the answer is the first of them. N2 has none and
    // gives null.
    EXPECT_EQ(board->devicePin(QStringLiteral("N1"))->id, QStringLiteral("P3"));
    EXPECT_EQ(board->devicePin(QStringLiteral("N2")), nullptr);
    EXPECT_FALSE(board->pinRecord(QStringLiteral("U1"), QStringLiteral("P9"), QString(), pin));

    // Steps are names to go through on the way when a new name is still taken by something that is
    // itself being renamed. In the swap, B1 cannot become B2 while B2 exists, so both move to a
    // free name first.
    const struct {
        QStringList boards, oldNames, newNames;
        bool steps;
    } cases[] = {
        {{}, {"B1", "B2"}, {"B2", "B1"}, true},      // a swap
        {{}, {"B1", "B2"}, {"B3", "B1"}, true},      // B1 is taken before it is free
        {{}, {"B1", "B2"}, {"B3", ""}, false},       // a rename and a removal
        {{}, {"B1"}, {"B1"}, false},                 // nothing renamed
        {{"X", "Y"}, {"U1", "U2"}, {"U2", "U1"}, false}, // parts of two boards
        {{"X", "X"}, {"U1", "U2"}, {"U2", "U1"}, true},
    };
    for (const auto& c : cases) {
        QStringList steps;
        if (c.boards.isEmpty())
            db->boardRenameSteps(c.oldNames, c.newNames, steps);
        else
            db->partRenameSteps(c.boards, c.oldNames, c.newNames, steps);
        // No steps means that the renames can be done directly, or that the lists do not describe
        // plain renames within one board.
        EXPECT_EQ(!steps.isEmpty(), c.steps) << c.oldNames.join(',').toStdString() << " " << c.newNames.join(',').toStdString();
        if (!c.steps)
            continue;
        // There is one step for each old name, at the same index.
        ASSERT_EQ(steps.size(), c.oldNames.size());
        for (qsizetype i = 0; i < steps.size(); ++i) {
            // A step must be free at both ends: it may not be an old name, which could still be in
            // use, nor a new name, which another entry will need.
            EXPECT_FALSE(c.oldNames.contains(steps[i]) && c.newNames[i] != c.oldNames[i]);
            EXPECT_FALSE(c.newNames.contains(steps[i]));
        }
    }
    db->release();

    // The flags and pins of a net survive a save.
    QVHost other;
    // Nothing has been changed since the load, so a difference here would come from the way nets
    // and pins are written or read.
    ASSERT_TRUE(other.loadProjectText(host->projectXml(), QDir::tempPath()));
    EXPECT_EQ(other.projectXml(), host->projectXml());
}
