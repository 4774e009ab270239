// NAND programs in the project document (names, versions and round trips are the template's, shown
// with the cluster plug-ins): the image and working-folder names written into an archive, and
// relocated when an old-style archive is restored.
#include "nandtestsupport.h"

namespace nand {
namespace {

// The execution parameters a record wrote into its element.
QMap<QString, QString> writtenParams(const QDomElement& element)
{
    QMap<QString, QString> params;
    const QDomNodeList list = element.elementsByTagName(QStringLiteral("P"));
    for (int i = 0; i < list.count(); ++i)
        params.insert(list.at(i).toElement().attribute(QStringLiteral("k")), list.at(i).toElement().attribute(QStringLiteral("v")));
    return params;
}

TEST_F(NandTest, SavingIntoAnArchiveWritesTheImageAndWorkingFolderAsTheArchiveNeedsThem)
{
    loadNand();
    QVNANDFlashProgram* record = addNand(QStringLiteral("N1"));
    ASSERT_NE(record, nullptr);
    auto gen = held<QViAppGen>(kModule, "QViAppGen");
    const QString app = projectPath + QStringLiteral("/N1/");

    struct Case {
        const char* mode;
        QString load;
        QString image; // "ImageFileName"
        QString savedLoad, savedImage, savedWorkDir;
    };
    const Case cases[] = {
        // A new archive: relative to the application, or the bare file name for a file elsewhere;
        // the working folder becomes "<test configuration>/<application>".
        {"new", app + "img/boot.bin", app + "img/boot.bin", "img/boot.bin", "img/boot.bin", "N1/N1"},
        {"new", "/elsewhere/boot.bin", "/elsewhere/boot.bin", "boot.bin", "boot.bin", "N1/N1"},
        {"new", "img/boot.bin", "chosen.bin", "img/boot.bin", "chosen.bin", "N1/N1"},
        // An old archive: relative to the project, a file elsewhere as its full path; no working folder.
        {"old", "img/boot.bin", "img/boot.bin", "N1/img/boot.bin", "N1/img/boot.bin", "keep"},
        {"old", "/elsewhere/boot.bin", "other.bin", "/elsewhere/boot.bin", "other.bin", "keep"},
        // No archive: as stored.
        {"", "img/boot.bin", "img/boot.bin", "img/boot.bin", "img/boot.bin", "keep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.load.toStdString());
        host->setProjectValue(QStringLiteral("SaveAsFromArchiver"), QString::fromLatin1(c.mode));
        record->setExecParamValue(QStringLiteral("ImageLoadFileName"), c.load);
        record->setExecParamValue(QStringLiteral("ImageFileName"), c.image);
        record->setExecParamValue(QStringLiteral("WorkDir"), QStringLiteral("keep"));
        QDomDocument doc;
        QDomElement e = doc.createElement(QStringLiteral("A"));
        doc.appendChild(e);
        ASSERT_TRUE(gen->saveApplication(QStringLiteral("N1"), e, QVProjectVersion(QStringLiteral("2.0.0.0.0"))));
        const QMap<QString, QString> written = writtenParams(e);
        EXPECT_EQ(written.value(QStringLiteral("ImageLoadFileName")), c.savedLoad);
        EXPECT_EQ(written.value(QStringLiteral("ImageFileName")), c.savedImage);
        EXPECT_EQ(written.value(QStringLiteral("WorkDir")), c.savedWorkDir);
        // The record keeps its own values.
        EXPECT_EQ(record->execParamValue(QStringLiteral("ImageLoadFileName")), c.load);
        EXPECT_EQ(record->execParamValue(QStringLiteral("ImageFileName")), c.image);
        EXPECT_EQ(record->execParamValue(QStringLiteral("WorkDir")), QStringLiteral("keep"));
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(NandTest, RestoringAnOldArchiveRelocatesTheImageIntoTheApplication)
{
    loadNand();
    host->createTestConfiguration(QStringLiteral("N1"));
    host->createTestConfiguration(QStringLiteral("N2"));
    host->setProjectValue(QStringLiteral("LoadFromArchiver"), QStringLiteral("old"));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QByteArray(R"(<Module name="zenpiko">
  <A T="N1"><Record class="QVNANDFlashProgram" id="N1"><ExecParams>
    <P k="ImageLoadFileName" v="N1/img/boot.bin"/><P k="ImageFileName" v="N1/img/boot.bin"/></ExecParams></Record></A>
  <A T="N2"><Record class="QVNANDFlashProgram" id="N2"><ExecParams>
    <P k="ImageLoadFileName" v="N2/img/boot.bin"/><P k="ImageFileName" v="mine.bin"/></ExecParams></Record></A>
</Module>)")));
    QDomElement section = doc.documentElement();
    {
        auto persist = held<QViDatabasePersist>(kModule, "QViDatabasePersist");
        EXPECT_TRUE(persist->load(section));
    }
    ASSERT_NE(nandOf(QStringLiteral("N1")), nullptr);
    ASSERT_NE(nandOf(QStringLiteral("N2")), nullptr);
    EXPECT_EQ(nandOf(QStringLiteral("N1"))->execParamValue(QStringLiteral("ImageLoadFileName")), QStringLiteral("img/boot.bin"));
    EXPECT_EQ(nandOf(QStringLiteral("N1"))->execParamValue(QStringLiteral("ImageFileName")), QStringLiteral("img/boot.bin"));
    EXPECT_EQ(nandOf(QStringLiteral("N2"))->execParamValue(QStringLiteral("ImageLoadFileName")), QStringLiteral("img/boot.bin"));
    EXPECT_EQ(nandOf(QStringLiteral("N2"))->execParamValue(QStringLiteral("ImageFileName")), QStringLiteral("mine.bin"));
}

} // namespace
} // namespace nand
