// The QV5820 build: its two exports only, names formed from the RVM name, and the version line.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "decoder_support.h"

using namespace korvidtest;

// Both file names are loaded in turn, so a missing library under either one fails here. RTLD_NOW
// resolves the function references at load, which turns a missing symbol into a dlopen error
// instead of a later crash.
TEST(Korvid5820, ExportsExactlyItsTwoEntriesUnderBothNames)
{
    for (const char* file : {"libkorvid5820_64.so", "libkorvid5820.so"}) {
        std::string path = std::string(QV_BINARY_DIR) + "/lib/" + file;
        void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        EXPECT_NE(dlsym(lib, "Korvid5820_Execute"), nullptr);
        EXPECT_NE(dlsym(lib, "korvid5820"), nullptr);
        // dlsym on a handle also searches the libraries it depends on, so a nullptr shows that
        // none of these names comes in through a dependency either.
        for (const char* absent : {"Korvid58x2_Execute", "Korvid58x2_Ext_Execute", "Korvid58x2_StepInit",
                                   "Korvid58x2_StepExec", "Korvid58x2_StepExit", "EngineContext_Send"})
            EXPECT_EQ(dlsym(lib, absent), nullptr) << absent;
        dlclose(lib);
    }
    // The reverse check: the QV58x2 library must have its five entries and must not carry
    // korvid5820.
    void* lib = dlopen((std::string(QV_BINARY_DIR) + "/lib/libkorvid58x2.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"Korvid58x2_Execute", "Korvid58x2_Ext_Execute", "Korvid58x2_StepInit",
                             "Korvid58x2_StepExec", "Korvid58x2_StepExit"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    EXPECT_EQ(dlsym(lib, "korvid5820"), nullptr);
    dlclose(lib);
}

TEST(Korvid5820, FormsEveryNameFromTheRvmName)
{
    Scratch dir;
    dir.copyFixture("test_v5.brc", "board.brc");
    // Bits 0 and 9 of the first vector are set against an EVM of zeros, which gives the two
    // failures N0 and N9 expected below.
    dir.writeBytes("board.rvm", {0x01, 0x02, 0, 0, 0, 0, 0, 0});
    dir.writeBytes("board.evm", std::vector<uint8_t>(8, 0));
    MessageLog log;
    Info info;
    info.source = dir.path("board.rvm");
    info.err = dir.path("out.err");
    info.brc = info.evm = info.rvm = "/nonexistent/ignored"; // not read by this entry
    ASSERT_EQ(korvid5820(&log.context, info.get()), 0) << log.codes();
    EXPECT_EQ(info.info.errorCount, 2);
    std::string err = dir.read("out.err");
    EXPECT_EQ(err.substr(0, err.find('\n')), "! korvid5820 result decoder 1.0");
    EXPECT_NE(err.find("VECTOR   1    TAP1  N0        100\nVECTOR   1    TAP1  N9        109    7\n"), std::string::npos)
        << err;
    EXPECT_EQ(log.context.result, 0);
}

TEST(Korvid5820, ParameterChecks)
{
    MessageLog log;
    Info info;
    info.err = "/tmp/x.err";
    info.source = "/" + std::string(252, 'r'); // 253 characters: too long, said as such
    EXPECT_EQ(korvid5820(&log.context, info.get()), 1);
    info.source.clear();
    EXPECT_EQ(korvid5820(&log.context, info.get()), 1);
    // One log serves both calls, so the codes stand in call order: 101 for the overlong name, then
    // 128 for the empty one.
    EXPECT_EQ(log.codes(), "101 128");
}

TEST(Korvid5820, ExecuteTakesTheNamesOfTheRecord)
{
    Scratch dir;
    MessageLog log;
    Info info;
    // The four names have different stems, so a decode that formed them from one another would
    // miss its files. Bit 2 of byte 6 is the single failure.
    info.brc = dir.copyFixture("test_v5.brc", "a.brc");
    info.rvm = dir.writeBytes("b.rvm", {0x00, 0x00, 0, 0, 0, 0, 0x04, 0});
    info.evm = dir.writeBytes("c.evm", std::vector<uint8_t>(8, 0));
    info.err = dir.path("d.err");
    ASSERT_EQ(Korvid5820_Execute(&log.context, info.get()), 0) << log.codes();
    EXPECT_EQ(info.info.errorCount, 1);
    EXPECT_NE(dir.read("d.err").find("! FLAGS \n"), std::string::npos);
}
