// The library as the FOLVANE player meets it: loaded by name, its factory resolved by name; and the
// processor list missing beside it. This program does not link the library.
#include "folvane/qvifolvaneparser.h"

#include <qvplatform/library.h>

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cstdlib>
#include <string>

namespace {

const std::string kLibDir = std::string(QV_BINARY_DIR) + "/lib";

class HestrikLoading : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the folders given here are searched.
        unsetenv("BST64");
        unsetenv("VOV32");
        ASSERT_TRUE(dir.isValid());
    }

    // A folder with links to the library and to what it links, but no dalvorn (or the given file
    // under dalvorn's name).
    std::string folderWithout(const QString &dalvornStandIn = QString())
    {
        for (const char *name : {"libhestrik_64.so", "libkelmont_64.so"}) {
            EXPECT_TRUE(QFile::link(QString::fromStdString(kLibDir) + "/" + name, dir.filePath(name)));
        }
        if (!dalvornStandIn.isEmpty()) {
            EXPECT_TRUE(QFile::link(dalvornStandIn, dir.filePath("libdalvorn_64.so")));
        }
        return dir.path().toStdString();
    }

    static QViFolvaneParser *create(qvp::Library &library)
    {
        auto factory = library.resolveFunction<CreateQVFolvaneParserFunction>("CreateQVFolvaneParser");
        EXPECT_NE(factory, nullptr) << library.errorText();
        return factory ? factory() : nullptr;
    }

    QString ccsi()
    {
        const QString file = dir.filePath("t.ccsi");
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("CORE = ARM7\nBOARD = B1\n");
        return file;
    }

    QTemporaryDir dir;
};

TEST_F(HestrikLoading, LoadsByBothNamesAndAnswersItsInterfaceOnly)
{
    setenv("BST64", kLibDir.c_str(), 1);
    for (const char *name : {"hestrik_64", "hestrik"}) {
        SCOPED_TRACE(name);
        qvp::Library library;
        ASSERT_TRUE(library.load(name)) << library.errorText();
        EXPECT_EQ(library.resolve("QVFolvaneParser"), nullptr);
        QViFolvaneParser *parser = create(library);
        ASSERT_NE(parser, nullptr);
        EXPECT_EQ(parser->queryInterface("QViFolvaneParser"), static_cast<void *>(parser));
        EXPECT_EQ(parser->queryInterface("QViAuxParser"), nullptr);
        // The processor list lies beside the library.
        EXPECT_TRUE(parser->readCcsi(ccsi())) << parser->errorText().toStdString();
        EXPECT_EQ(parser->dataSize(), 32u);
        parser->destroy();
    }
}

TEST_F(HestrikLoading, MissingProcessorListFailsEveryCcsiRead)
{
    qvp::Library library;
    ASSERT_TRUE(library.load(folderWithout() + "/libhestrik_64.so")) << library.errorText();
    QViFolvaneParser *parser = create(library);
    ASSERT_NE(parser, nullptr);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(parser->readCcsi(ccsi()));
        EXPECT_EQ(parser->errorText(), "Error in accessing 'libdalvorn_64.so'");
        EXPECT_EQ(parser->board(), "B1"); // the file was read before the lookup
    }
    parser->destroy();
}

TEST_F(HestrikLoading, ProcessorLibraryWithoutItsEntryPoints)
{
    qvp::Library library;
    const std::string folder = folderWithout(QString::fromStdString(kLibDir) + "/libkelmont_64.so");
    ASSERT_TRUE(library.load(folder + "/libhestrik_64.so")) << library.errorText();
    QViFolvaneParser *parser = create(library);
    ASSERT_NE(parser, nullptr);
    EXPECT_FALSE(parser->readCcsi(ccsi()));
    EXPECT_EQ(parser->errorText(), "Error in accessing 'libdalvorn_64.so'");
    parser->destroy();
}

} // namespace
