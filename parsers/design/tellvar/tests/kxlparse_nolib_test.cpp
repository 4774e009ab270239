// The KXL parser object without delvik and vendrel: libtellvar copied alone into a folder, BST64
// and VOV32 unset, and a libdelvik in the current folder, which must not be used. Runs in a
// process of its own that has loaded no reader library.
#include "kxlparse_test_support.h"

#include <dlfcn.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(KxlParseWithoutReaders, EveryImportFailsWithTheLibraryFileNamed)
{
    ::unsetenv("BST64");
    ::unsetenv("VOV32");
    const fs::path lib = fs::path(QV_BINARY_DIR) / "lib";
    ScratchDir scratch;
    const fs::path bin = fs::path(scratch.path) / "bin";
    fs::create_directories(bin);
    fs::copy_file(lib / "libtellvar.so", bin / "libtellvar.so");
    // The current folder is a private one, so that tests running at the same time never see the decoy.
    const fs::path previous = fs::current_path();
    const fs::path cwd = fs::path(scratch.path) / "cwd";
    fs::create_directories(cwd);
    fs::copy_file(lib / "libdelvik.so", cwd / "libdelvik.so");
    fs::current_path(cwd);
    struct Back {
        fs::path folder;
        ~Back() { fs::current_path(folder); }
    } back{previous};

    void *handle = dlopen((bin / "libtellvar.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(handle) << dlerror();
    auto create = reinterpret_cast<CreateQVKxlParseProc>(dlsym(handle, "CreateQVKxlParse"));
    ASSERT_TRUE(create);
    {
        TestSink sink;
        KxlPtr kxl(create(&sink.sink));
        ASSERT_TRUE(kxl);
        writeFile(scratch.file("b.kxl"), "KXL_SYNTAX_VERSION \"2.0\";\nDESIGN_ADAPTER \"B\"\nPART_LIST\n    U1 IC;\nEND_PART_LIST\nNET_LIST\n    N1: U1 A 1;\n"
                                         "END_NET_LIST\nEND_DESIGN_ADAPTER\n");
        writeFile(scratch.file("b.nif"), "N1 GND;\n");
        ASSERT_TRUE(kxl->load(QString::fromStdString(scratch.file("b.kxl")))) << testing::PrintToString(sink.errors());
        sink.tc.log.messages.clear();
        const QString nif = QString::fromStdString(scratch.file("b.nif"));

        EXPECT_FALSE(kxl->importNifDif(QString::fromStdString(scratch.file("b.dif")), nif));
        EXPECT_EQ(sink.errors(), (std::vector<std::string>{"Error in accessing 'libdelvik.so'"}));
        EXPECT_TRUE(sink.notes().empty()); // neither the NIF nor the DIF file was read
        sink.tc.log.messages.clear();

        EXPECT_FALSE(kxl->importAdp(QString::fromStdString(scratch.file("b.adp"))));
        EXPECT_EQ(sink.errors(), (std::vector<std::string>{"Unable to load 'libvendrel.so'"}));
        sink.tc.log.messages.clear();

        EXPECT_FALSE(kxl->loadMif(QString::fromStdString(scratch.file("m.mif"))));
        EXPECT_EQ(sink.errors(), (std::vector<std::string>{"Error in accessing 'libdelvik.so'"}));
        EXPECT_EQ(sink.tc.ctx.errorCount, 3);

        // Looked up again at the next import: placed beside tellvar, delvik is found.
        fs::copy_file(lib / "libdelvik.so", bin / "libdelvik.so");
        sink.tc.log.messages.clear();
        EXPECT_TRUE(kxl->importNifDif(QString(), nif));
        EXPECT_TRUE(sink.errors().empty()) << testing::PrintToString(sink.errors());
        EXPECT_EQ(sink.notes().size(), 1u);
    }
}
