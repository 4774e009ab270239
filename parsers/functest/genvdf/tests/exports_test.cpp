// The built library libmordik_64.so as a host uses it: loaded by file name, its five exports
// resolved by name, bevrik_64 found beside it (or not, in a folder of its own).
#include "writertestsupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <dlfcn.h>

#include <cstdlib>
#include <regex>

namespace {

struct Mordik {
    explicit Mordik(const std::string &path) : lib(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        EXPECT_NE(lib, nullptr) << dlerror();
    }
    ~Mordik()
    {
        if (lib)
            dlclose(lib);
    }
    template <class F> F get(const char *name)
    {
        void *p = lib ? dlsym(lib, name) : nullptr;
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<F>(p);
    }
    void *lib;
    decltype(&WriteGenFile) writeGen = get<decltype(&WriteGenFile)>("WriteGenFile");
    decltype(&WriteVdfFile) writeVdf = get<decltype(&WriteVdfFile)>("WriteVdfFile");
    decltype(&WriteAllFile) writeAll = get<decltype(&WriteAllFile)>("WriteAllFile");
    decltype(&ExportData) exportData = get<decltype(&ExportData)>("ExportData");
    decltype(&ImportData) importData = get<decltype(&ImportData)>("ImportData");
};

std::vector<void *> &blocks()
{
    static std::vector<void *> b;
    return b;
}
void *allocate(size_t size)
{
    blocks().push_back(std::malloc(size));
    return blocks().back();
}

TEST(Exports, BuiltLibraryWritesAndKeepsTheProject)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Mordik m(QV_MORDIK_LIBRARY);
    ASSERT_NE(m.lib, nullptr);
    // The engine-context functions it carries stay inside.
    EXPECT_EQ(dlsym(m.lib, "EngineContext_Error"), nullptr);

    Capture cap;
    Project p = sampleProject(dir.path().toStdString());
    ProjectData *record = p.build();
    ASSERT_EQ(m.writeAll(&cap.engine, record), 0) << ::testing::PrintToString(cap.messages);
    EXPECT_EQ(cap.engine.result, 0);
    EXPECT_EQ(readFile(p.gen), readFile(std::string(QV_SOURCE_DIR) + "/data/sample.gen"));
    EXPECT_EQ(cap.texts(3), (std::vector<std::string>{"Generate '" + p.gen + "' File", "Generate '" + p.vdf + "' File"}));
    std::remove(p.gen.c_str());
    EXPECT_EQ(m.writeVdf(&cap.engine, record), 0);
    EXPECT_FALSE(fileExists(p.gen));
    EXPECT_EQ(m.writeGen(&cap.engine, record), 0);
    EXPECT_TRUE(fileExists(p.gen));

    // The record saved beside the files comes back and writes the same GEN file.
    const std::string data = dir.filePath("board.dat").toStdString();
    ASSERT_EQ(m.exportData(&cap.engine, record, data.c_str()), 0);
    ProjectData back{};
    ASSERT_EQ(m.importData(&cap.engine, &back, data.c_str(), &allocate), 0);
    const std::string first = readFile(p.gen);
    std::remove(p.gen.c_str());
    EXPECT_EQ(m.writeGen(&cap.engine, &back), 0);
    EXPECT_EQ(readFile(p.gen), first);
    for (void *b : blocks())
        std::free(b);
    blocks().clear();

    // Without a context or a record nothing is done.
    EXPECT_EQ(m.writeGen(nullptr, record), 1);
    EXPECT_EQ(m.writeAll(&cap.engine, nullptr), 1);
    EXPECT_EQ(cap.engine.result, 2);
    EXPECT_TRUE(cap.texts(0).empty());
}

// A copy of the library in a folder without the BSDL access library of its width (and no BST64
// or VOV32) cannot load it, and names the file it looked for: the 64-bit build bevrik_64, the
// 32-bit build (libmordik.so) bevrik, even when the other width's file stands beside it.
TEST(Exports, BevrikMissingBesideTheLibrary)
{
    struct Build {
        const char *library, *copy, *other, *missing;
    } const builds[] = {
        {QV_MORDIK_LIBRARY, "libmordik_64.so", "libbevrik.so", "libbevrik_64.so"},
        {QV_MORDIK32_LIBRARY, "libmordik.so", "libbevrik_64.so", "libbevrik.so"},
    };
    for (const Build &b : builds) {
        SCOPED_TRACE(b.copy);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkdir("bin"));
        const QString copy = dir.filePath(QString("bin/") + b.copy);
        ASSERT_TRUE(QFile::copy(b.library, copy));
        // The other width's file beside it does not stand in for the one this build loads.
        ASSERT_TRUE(QFile::copy(QV_BEVRIK_LIBRARY, dir.filePath(QString("bin/") + b.other)));
        unsetenv("BST64");
        unsetenv("VOV32");
        Mordik m(copy.toStdString());
        ASSERT_NE(m.lib, nullptr);
        Capture cap;
        Project p = sampleProject(dir.path().toStdString());
        EXPECT_EQ(m.writeAll(&cap.engine, p.build()), 1);
        EXPECT_EQ(cap.engine.result, 2);
        const std::vector<std::string> errors = cap.texts(0);
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_EQ(errors[0], std::string("Unable to load '") + b.missing + "'");
        EXPECT_TRUE(std::regex_match(errors[1], std::regex("MS Error Code '[0-9]+'"))) << errors[1];
        EXPECT_FALSE(fileExists(p.gen));
        EXPECT_FALSE(fileExists(p.vdf));
    }
}

} // namespace
