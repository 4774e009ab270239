// The project archive list of NAND programs: the image item only when an image is named, each
// SENTHIK file with its cnn and bsx files, the fixed names, the eight file names even when empty,
// the instrument definition and the compiled-data folder (a link loop in it ends).
#include "nandtestsupport.h"

namespace nand {
namespace {

class ArchiveTest : public NandTest {
protected:
    QString appFolder(const QString& id) const { return projectPath + QLatin1Char('/') + id + QLatin1Char('/'); }
    QStringList archive()
    {
        auto a = held<QViArchive>(kModule, "QViArchive");
        return cluster::describeArchive(a->archiveFiles(false));
    }
};

// The items after the SENTHIK files: the fixed names, the eight names of the record (in the form
// "<id>|<path>|1|1", given by the caller), the instrument definition and the compiled files.
QStringList tail(const QString& id, const QString& folder, const QStringList& names, const QStringList& compiled)
{
    QStringList list;
    for (const char* f : {"capture.bsx", "capture.brc", "capture.pat", "ident.bsx", "ident.brc", "ident.pat", "infra.bsx",
                          "infra.brc", "infra.cnn", "infra.pat", "trst.bsx", "trst.brc", "trst.pat", "bsreg.bsx",
                          "bsreg.brc"}) {
        const bool nine = !qstrcmp(f, "infra.bsx") || !qstrcmp(f, "infra.pat");
        list.append(QStringLiteral("%1|%2%3|1|%4").arg(id, folder, QLatin1String(f)).arg(nine ? 9 : 1));
    }
    for (const QString& n : names)
        list.append(QStringLiteral("%1|%2|1|1").arg(id, n));
    list.append(QStringLiteral("%1|%2BoundaryScanInstrumentDefinition.xml|1|1").arg(id, folder));
    for (const QString& c : compiled)
        list.append(QStringLiteral("%1|%2|1|1").arg(id, c));
    return list;
}

TEST_F(ArchiveTest, ListsTheImageTheSenthikFilesAndEveryNameOfAnApplication)
{
    loadNand();
    QVNANDFlashProgram* record = addNand(QStringLiteral("N1"));
    ASSERT_NE(record, nullptr);
    ASSERT_NE(addRecord<QVFlashTest>(QStringLiteral("F1")), nullptr); // another type: nothing
    const QString f = appFolder(QStringLiteral("N1"));
    record->setExecParamValue(QStringLiteral("ImageLoadFileName"), QStringLiteral("images/boot.bin"));
    record->setSenthikFileList({QVApplicationFile(QStringLiteral("first"), QStringLiteral("one.sent"), QString()),
                                QVApplicationFile(QStringLiteral("second"), QStringLiteral("progs/two.sent"), QString())});
    // Names the record leaves empty are still listed.
    record->setFileName(QStringLiteral("ioc"), QString());
    record->setFileName(QStringLiteral("xref"), QString());

    const QStringList compiled = cluster::makeCompiledDataFolder(f);

    QStringList expected{QStringLiteral("N1|%1images/boot.bin|1000|5").arg(f)};
    for (const char* base : {"one", "progs/two"})
        for (const char* ext : {".sent", ".cnn", ".bsx"})
            expected.append(QStringLiteral("N1|%1%2%3|1|1").arg(f, QLatin1String(base), QLatin1String(ext)));
    const QStringList names{QString(),        f + "N1.iox", f + "N1.cfg",       f + "N1.con",
                            f + "N1.gen",     QString(),    f + "infra.xref",   f + "N1.xdl"};
    expected += tail(QStringLiteral("N1"), f, names, compiled);
    EXPECT_EQ(archive(), expected);

    // Without an image name there is no image item.
    record->setExecParamValue(QStringLiteral("ImageLoadFileName"), QString());
    expected.removeFirst();
    EXPECT_EQ(archive(), expected);

    host->refuseService(QStringLiteral("QViDatabase"));
    EXPECT_TRUE(archive().isEmpty());
}

} // namespace
} // namespace nand
