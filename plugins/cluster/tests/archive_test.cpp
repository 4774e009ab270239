// The archive list of each plug-in: the exact items (application id, path, code, kind) for a fixture
// application, optional names only when set, the compiled-data folder walked without following
// links to folders, the flash test's SENTHIK files and the memory cluster test's description file.
#include "clustertestsupport.h"

#include <qvtestplugin.h>

#include <QDir>
#include <QFile>

using namespace cluster;

namespace {

// All 15 names are expected for an application whatever its record holds. Their order is part of
// the check, because the tests compare whole lists, and the count of 15 enters the totals of the
// later tests.
const char* const kFixed[] = {"capture.bsx", "capture.brc", "capture.pat", "ident.bsx", "ident.brc",
                              "ident.pat",   "infra.bsx",   "infra.brc",   "infra.cnn", "infra.pat",
                              "trst.bsx",    "trst.brc",    "trst.pat",    "bsreg.bsx", "bsreg.brc"};
// The keys under which a record keeps its optional file names, 11 in all. A key need not match the
// file name: "infraxref" stands for infra.xref, while the others are the extension of a file named
// after the application id.
const char* const kOptionalKinds[] = {"opt", "ioc", "iox", "sent", "sdf", "slf", "dic", "con", "gen", "xref", "infraxref"};

// Gives each test short ways to build paths and to ask one plug-in for its list. A test first
// calls loadVariant, then adds records, then calls archive; what comes back is turned into text by
// describeArchive and compared with expectedItems.
class ArchiveTest : public ClusterTest {
protected:
    // The result ends in "/", so file names can be appended directly, and makeCompiledDataFolder
    // relies on that ending.
    QString appFolder(const QString& id) const { return projectPath + QLatin1Char('/') + id + QLatin1Char('/'); }
    static void touch(const QString& path) { touchFile(path); }
    QStringList makeCompiledData(const QString& id) { return makeCompiledDataFolder(appFolder(id)); }

    QvArchiveItemList archive(const char* module, bool skipSdfSlf)
    {
        // The interface reference lives only for this call and is released on return, before
        // TearDown checks that the host has no outstanding references. The items are returned by
        // value, so they outlive it.
        auto a = held<QViArchive>(module, "QViArchive");
        return a->archiveFiles(skipSdfSlf);
    }
};

// The items of one application: fixed names, then the optional names given, the file-base files
// (unless left out), the instrument definition file and the compiled files.
QStringList expectedItems(const QString& id, const QString& folder, const QStringList& before,
                          const QStringList& optional, bool fileBase, const QStringList& compiled)
{
    // Each entry has the form of describeArchive, "application|path|code|kind". The steps below
    // are in the order the plug-ins must keep, so moving one of them makes the comparisons fail
    // even if the same items are present.
    QStringList list;
    for (const QString& b : before)
        list.append(QStringLiteral("%1|%2|1|1").arg(id, b));
    for (const char* f : kFixed) {
        // Only infra.bsx and infra.pat carry kind 9. For L1 this gives "L1|<folder>infra.pat|1|9",
        // but "L1|<folder>infra.brc|1|1".
        const int kind = QLatin1String(f) == QLatin1String("infra.bsx") || QLatin1String(f) == QLatin1String("infra.pat") ? 9 : 1;
        list.append(QStringLiteral("%1|%2%3|1|%4").arg(id, folder, QLatin1String(f)).arg(kind));
    }
    list += optional;
    if (fileBase)
        for (const char* ext : {".cnn", ".bsx", ".brc", ".evm", ".pat", ".dpc"})
            list.append(QStringLiteral("%1|%2%1%3|1|1").arg(id, folder, QLatin1String(ext)));
    list.append(QStringLiteral("%1|%2BoundaryScanInstrumentDefinition.xml|1|1").arg(id, folder));
    for (const QString& c : compiled)
        list.append(QStringLiteral("%1|%2|1|1").arg(id, c));
    return list;
}

// One expected item of kind 1. The code is 1 unless given: item("C1", "/x", 101) yields
// "C1|/x|101|1".
QString item(const QString& id, const QString& path, int code = 1)
{
    return QStringLiteral("%1|%2|%3|1").arg(id, path).arg(code);
}

} // namespace

TEST_F(ArchiveTest, LogicTestListsEveryFileAndLeavesSdfAndSlfOutWhenAsked)
{
    loadVariant(kLogic);
    ASSERT_NE(addRecord<QVLogicTest>(QStringLiteral("L1")), nullptr);
    ASSERT_NE(addRecord<QVMemoryTest>(QStringLiteral("M1")), nullptr); // another type: nothing
    const QString f = appFolder(QStringLiteral("L1"));
    const QStringList compiled = makeCompiledData(QStringLiteral("L1"));

    // With SDF and SLF there are 11 names, without them 9. The two sit between the SENTHIK file
    // and the dictionary, so they are inserted in the middle and not appended.
    auto optional = [&](bool sdfSlf) {
        QStringList list;
        for (const char* ext : {"opt", "ioc", "iox", "sent"})
            list.append(item("L1", f + "L1." + ext));
        if (sdfSlf)
            list << item("L1", f + "L1.sdf") << item("L1", f + "L1.slf");
        list << item("L1", f + "L1.dic") << item("L1", f + "L1.con") << item("L1", f + "L1.gen")
             << item("L1", f + "L1.xref") << item("L1", f + "infra.xref");
        return list;
    };
    EXPECT_EQ(describeArchive(archive("dessup", false)), expectedItems("L1", f, {}, optional(true), true, compiled));
    EXPECT_EQ(describeArchive(archive("dessup", true)), expectedItems("L1", f, {}, optional(false), true, compiled));
}

TEST_F(ArchiveTest, OptionalNamesThatAreNotSetAndAMissingCompiledFolderAddNothing)
{
    loadVariant(kMemory);
    QVMemoryTest* record = addRecord<QVMemoryTest>(QStringLiteral("M1"));
    ASSERT_NE(record, nullptr);
    // A new record already has names for these kinds, as the other tests expect them without
    // setting them, so each one has to be cleared here. The file-base files stay in the expected
    // list because they follow from the application id.
    for (const char* kind : kOptionalKinds)
        record->setFileName(QString::fromLatin1(kind), QString());
    const QString f = appFolder(QStringLiteral("M1"));
    EXPECT_EQ(describeArchive(archive("feylor", false)), expectedItems("M1", f, {}, {}, true, {}));

    // A name set elsewhere is listed as the record gives it.
    record->setFileName(QStringLiteral("gen"), QStringLiteral("/data/shared.gen"));
    EXPECT_EQ(describeArchive(archive("feylor", false)),
              expectedItems("M1", f, {}, {item("M1", QStringLiteral("/data/shared.gen"))}, true, {}));
}

TEST_F(ArchiveTest, FlashTestListsEachSenthikFileWithItsEightCompanionsAndNoFileBaseFiles)
{
    loadVariant(kFlash);
    QVFlashTest* record = addRecord<QVFlashTest>(QStringLiteral("F1"));
    ASSERT_NE(record, nullptr);
    // The names are relative to the application folder, and a subfolder in them is kept:
    // "progs/two.sent" must come out as <folder>progs/two.sent. The first argument, "first" or
    // "second", appears in no expected path.
    record->setSenthikFileList({QVApplicationFile(QStringLiteral("first"), QStringLiteral("one.sent"), QString()),
                                QVApplicationFile(QStringLiteral("second"), QStringLiteral("progs/two.sent"), QString())});
    // With this one name cleared, the expected list below goes from F1.opt straight to F1.iox.
    record->setFileName(QStringLiteral("ioc"), QString());
    const QString f = appFolder(QStringLiteral("F1"));
    const QStringList compiled = makeCompiledData(QStringLiteral("F1"));

    // Each SENTHIK file gives nine items, itself and eight companions with the extension replaced,
    // so the two files put 18 items ahead of the fixed names.
    QStringList before;
    for (const QString& base : {QStringLiteral("one"), QStringLiteral("progs/two")}) {
        before.append(f + base + QStringLiteral(".sent"));
        for (const char* ext : {"dic", "cnn", "bsx", "brc", "evm", "dpc", "opt", "pat"})
            before.append(f + base + QLatin1Char('.') + QLatin1String(ext));
    }
    // No SENTHIK, SDF, SLF or dictionary name, whatever skipSdfSlf says.
    const QStringList optional{item("F1", f + "F1.opt"), item("F1", f + "F1.iox"), item("F1", f + "F1.con"),
                               item("F1", f + "F1.gen"), item("F1", f + "F1.xref"), item("F1", f + "infra.xref")};
    const QStringList expected = expectedItems("F1", f, before, optional, false, compiled);
    EXPECT_EQ(describeArchive(archive("baltrim", false)), expected);
    EXPECT_EQ(describeArchive(archive("baltrim", true)), expected);
}

TEST_F(ArchiveTest, MemoryClusterTestListsItsDescriptionFileWithCode101OrOneInTheOldMode)
{
    loadVariant(kCluster);
    QVMemoryClusterTest* record = addRecord<QVMemoryClusterTest>(QStringLiteral("C1"));
    ASSERT_NE(record, nullptr);
    record->setMcdFileName(QStringLiteral("cluster.mcd")); // inside the project
    const QString f = appFolder(QStringLiteral("C1"));

    // The description file takes the place the dictionary has in the logic test, between the
    // SENTHIK file and the CON file. Only its path and code vary between the checks, so they are
    // the parameters.
    auto expected = [&](const QString& mcd, int code) {
        QStringList optional;
        for (const char* ext : {"opt", "ioc", "iox", "sent"})
            optional.append(item("C1", f + "C1." + ext));
        optional.append(item("C1", mcd, code));
        optional << item("C1", f + "C1.con") << item("C1", f + "C1.gen") << item("C1", f + "C1.xref")
                 << item("C1", f + "infra.xref");
        return expectedItems("C1", f, {}, optional, true, {});
    };
    EXPECT_EQ(describeArchive(archive("ravolt", false)), expected(f + "cluster.mcd", 101));
    EXPECT_EQ(describeArchive(archive("ravolt", true)), expected(f + "cluster.mcd", 101)); // no SDF or SLF anyway

    // The value "new" gives the same result as no value at all; only "old" brings the code down to
    // 1, and only for a file inside the project.
    host->setProjectValue(QStringLiteral("SaveAsFromArchiver"), QStringLiteral("new"));
    EXPECT_EQ(describeArchive(archive("ravolt", false)), expected(f + "cluster.mcd", 101));
    host->setProjectValue(QStringLiteral("SaveAsFromArchiver"), QStringLiteral("old"));
    EXPECT_EQ(describeArchive(archive("ravolt", false)), expected(f + "cluster.mcd", 1));
    // Outside the project the file keeps code 101, also in the old mode.
    record->setMcdFileName(QStringLiteral("/elsewhere/cluster.mcd"));
    EXPECT_EQ(describeArchive(archive("ravolt", false)), expected(QStringLiteral("/elsewhere/cluster.mcd"), 101));

    // Without a description file nothing is listed for it.
    record->setMcdFileName(QString());
    // The list is built with a placeholder path, which is then taken out again. The code passed to
    // removeAll must be the same 101, since it is part of the text "C1|x|101|1"; with another code
    // nothing would be removed.
    QStringList without = expected(QStringLiteral("x"), 101);
    without.removeAll(item("C1", QStringLiteral("x"), 101));
    EXPECT_EQ(describeArchive(archive("ravolt", false)), without);
}

TEST_F(ArchiveTest, ApplicationsOfOtherTypesAndMissingServicesGiveNoItems)
{
    loadVariant(kLogic);
    ASSERT_NE(addRecord<QVMemoryTest>(QStringLiteral("M1")), nullptr);
    ASSERT_NE(addRecord<QVFlashTest>(QStringLiteral("F1")), nullptr);
    EXPECT_TRUE(archive("dessup", false).isEmpty());

    ASSERT_NE(addRecord<QVLogicTest>(QStringLiteral("L1")), nullptr);
    // 15 fixed names, 11 optional ones, 6 file-base files and the instrument definition file make
    // 33. No compiled folder was created, so it adds nothing. This full list also shows that the
    // empty ones below come from the refused service.
    EXPECT_EQ(archive("dessup", false).size(), 15 + 11 + 6 + 1);
    host->refuseService(QStringLiteral("QViTypeActions"));
    EXPECT_TRUE(archive("dessup", false).isEmpty());
    // The first service is allowed again before the second is refused, so each is shown to be
    // enough on its own to empty the list.
    host->refuseService(QStringLiteral("QViTypeActions"), false);
    host->refuseService(QStringLiteral("QViDatabase"));
    EXPECT_TRUE(archive("dessup", false).isEmpty());
}

TEST_F(ArchiveTest, ApplicationsAreListedOneAfterTheOther)
{
    loadVariant(kLogic);
    ASSERT_NE(addRecord<QVLogicTest>(QStringLiteral("L1")), nullptr);
    ASSERT_NE(addRecord<QVLogicTest>(QStringLiteral("L2")), nullptr);
    const QStringList first = makeCompiledData(QStringLiteral("L1"));
    touch(appFolder(QStringLiteral("L2")) + QStringLiteral("DaridoCompiledData/only.bsx"));
    const QvArchiveItemList items = archive("dessup", false);
    // Each application has 33 items besides its compiled files. The helper folder of L1 gives 6
    // and L2 has one, so the total is 66 + 6 + 1 = 73.
    ASSERT_EQ(items.size(), 2 * 33 + first.size() + 1);
    EXPECT_EQ(items.last().applicationId, QStringLiteral("L2"));
    EXPECT_EQ(items.last().filePath, appFolder(QStringLiteral("L2")) + QStringLiteral("DaridoCompiledData/only.bsx"));
    // Index 33 + 6 - 1 = 38 is the last item of L1. Its last compiled file must stand there, which
    // shows that L2 starts only after L1 is complete.
    EXPECT_EQ(items[33 + first.size() - 1].filePath, first.last());
}

TEST_F(ArchiveTest, CollectFilesRecursivelyFiltersAndWalksANamedSubdirectoryOnly)
{
    // The walk is called as a static function on plain folders, so this test loads no plug-in and
    // no project.
    const QString root = work.filePath(QStringLiteral("walk"));
    touch(root + QStringLiteral("/a.bsx"));
    touch(root + QStringLiteral("/a.brc"));
    touch(root + QStringLiteral("/One/b.bsx"));
    touch(root + QStringLiteral("/One/Two/c.bsx"));
    touch(root + QStringLiteral("/Other/d.bsx"));
    const QString second = work.filePath(QStringLiteral("second"));
    touch(second + QStringLiteral("/e.bsx"));
    touch(second + QStringLiteral("/One/f.bsx"));
    // The target is relative to the folder of the link, so One/Up leads back to the root of the
    // walk. Following it would come round to the same files again.
    ASSERT_EQ(::symlink("..", QFile::encodeName(root + QStringLiteral("/One/Up")).constData()), 0);

    QStringList out;
    // One start folder ends in "/" and the other does not, yet the paths must have single slashes.
    // The name "One" restricts only the first level: Other is skipped, but One/Two is walked.
    // Files of a folder come before those of its subfolders, and the start folders keep their
    // order.
    QVTestPlugIn::collectFilesRecursively({root + QStringLiteral("/"), second}, QStringLiteral("*.bsx"),
                                          QStringLiteral("One"), out);
    EXPECT_EQ(out, (QStringList{root + "/a.bsx", root + "/One/b.bsx", root + "/One/Two/c.bsx", second + "/e.bsx",
                                second + "/One/f.bsx"}));

    // A named subdirectory that is a link to a folder is not followed either.
    out.clear();
    // An empty pattern lets b.bsx through. Two/c.bsx is missing because that folder is not the
    // named one.
    QVTestPlugIn::collectFilesRecursively({root + QStringLiteral("/One")}, QString(), QStringLiteral("Up"), out);
    EXPECT_EQ(out, QStringList{root + "/One/b.bsx"});
    out.clear();
    // A start folder that does not exist adds nothing and is no error.
    QVTestPlugIn::collectFilesRecursively({work.filePath(QStringLiteral("missing"))}, QString(), QString(), out);
    EXPECT_TRUE(out.isEmpty());
}
