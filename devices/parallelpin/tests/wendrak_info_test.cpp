// The parallel-pin module's exports that need no controller: the last error, DPC headers and the
// tester information of the plug-ins beside the module.
#include <wendrak/wendrak5820.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string lastError()
{
    char buffer[1024];
    return Wendrak5820_GetLastErrorMsg(buffer, sizeof buffer) == 0 ? buffer : "<none>";
}

// Each test gets an empty scratch folder before it runs and loses it afterwards, so files written
// by one test cannot be seen by another.
class WendrakInfo : public ::testing::Test
{
protected:
    fs::path folder;

    void SetUp() override
    {
        // Test name plus process id keeps test processes running at the same time apart. A
        // leftover folder can still carry the same name when the system reuses a process id, hence
        // the removal before the creation.
        folder = fs::temp_directory_path() /
                 ("wendrak_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                  std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        // A value inherited from the caller's environment would change what the plug-ins report;
        // the test that needs the variable sets it itself.
        unsetenv("QVPRPN_SCRIPT");
    }
    void TearDown() override { fs::remove_all(folder); }

    // Writes the content under the given name, replacing an earlier file of that name. The stream
    // is a temporary, so it is flushed and closed before the path is returned and the module can
    // read the whole file at once.
    std::string file(const std::string &name, const std::string &content)
    {
        const fs::path path = folder / name;
        std::ofstream(path) << content;
        return path.string();
    }
};

} // namespace

TEST_F(WendrakInfo, LastErrorMessage)
{
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(Wendrak5820_GetLastErrorMsg(nullptr, 10), 2);
    // A length of 1 has room for the terminator only and is refused like a null buffer. Neither
    // refusal becomes the stored error, as the next read shows.
    EXPECT_EQ(Wendrak5820_GetLastErrorMsg(buffer, 1), 2);
    // With length 8, seven characters and the terminator fit, so "No error" is cut to "No erro".
    EXPECT_EQ(Wendrak5820_GetLastErrorMsg(buffer, 8), 0);
    EXPECT_STREQ(buffer, "No erro");

    DpcInfo *info = nullptr;
    EXPECT_EQ(Wendrak5820_GetDpcInfo(nullptr, &info), 2);
    EXPECT_EQ(Wendrak5820_GetLastErrorMsg(buffer, 8), 0);
    EXPECT_STREQ(buffer, " Error "); // length - 1 characters
    EXPECT_EQ(lastError(), "No error"); // reading resets it
    // The missing output pointer is reported although the file does not exist either, so the
    // parameters are checked ahead of the file.
    EXPECT_EQ(Wendrak5820_GetDpcInfo("x.dpc", nullptr), 2);
    EXPECT_EQ(lastError(), " Error #GD02 : invalid DpcInfo parameter");
    EXPECT_EQ(Wendrak5820_GetDpcInfo((folder / "absent.dpc").c_str(), &info), 2);
    EXPECT_EQ(lastError(), " Error #GD03 : opening file '" + (folder / "absent.dpc").string() + "' failed");
    // A name that is no regular file is not opened: a FIFO would wait for a writer, a folder would
    // read as a file without a header.
    ASSERT_EQ(::mkfifo((folder / "fifo.dpc").c_str(), 0600), 0);
    fs::create_directories(folder / "folder.dpc");
    for (const char *name : {"fifo.dpc", "folder.dpc"}) {
        // Cleared for each name so that the null check below speaks for this call alone.
        info = nullptr;
        EXPECT_EQ(Wendrak5820_GetDpcInfo((folder / name).c_str(), &info), 2) << name;
        EXPECT_EQ(info, nullptr);
        EXPECT_EQ(lastError(), " Error #GD03 : opening file '" + (folder / name).string() + "' failed");
    }
}

TEST_F(WendrakInfo, DpcHeaders)
{
    const struct {
        const char *name;
        std::string content;
        int result;
        std::string error; // or the header as "version type probe count"
    } cases[] = {
        {"step first", "! comment\n\n1:\nIH\"(1 N1)\"\n", 0, "1.0 100 IN-CIRCUIT - 0"},
        {"in-circuit", "SYNTAX_VERSION 1.2\nPARALLEL_PIN_TESTER_TYPE in-circuit\n1:\n", 0, "1.2 120 in-circuit - 0"},
        {"flying probe", "syntax_version 1.25\n  PARALLEL_PIN_TESTER_TYPE FP\nFLYING_PROBE_TYPE TAKAYA\n"
                         "FLYING_PROBE_COUNT 4\n1:\n", 0, "1.25 125 FP TAKAYA 4"},
        {"comments only", "! nothing\n   ! more\n", 0, "- 0 - - 0"},
        {"bad version", "SYNTAX_VERSION 1.x\n", 2,
         " Error #DH02 : invalid DPC syntax version '1.x' on line 1 of DPC file"},
        {"three digits", "SYNTAX_VERSION 1.234\n", 2,
         " Error #DH02 : invalid DPC syntax version '1.234' on line 1 of DPC file"},
        {"tester type", "SYNTAX_VERSION 1.2\n! c\nTESTER IN-CIRCUIT\n", 2,
         " Error #DH06 : expected keyword 'PARALLEL_PIN_TESTER_TYPE' on line 3 of DPC file"},
        {"probe type", "SYNTAX_VERSION 1.2\nPARALLEL_PIN_TESTER_TYPE FP\n1:\n", 2,
         " Error #DH08 : expected keyword 'FLYING_PROBE_TYPE' on line 3 of DPC file"},
        {"probe count", "SYNTAX_VERSION 1.2\nPARALLEL_PIN_TESTER_TYPE FP\nFLYING_PROBE_TYPE T\nFLYING_PROBE_COUNT x\n",
         2, " Error #DH09 : expected keyword 'FLYING_PROBE_COUNT' on line 4 of DPC file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DpcInfo *info = nullptr;
        // Every row rewrites the same h.dpc. The temporary path string lives until the call has
        // returned, so its c_str() stays valid for it.
        ASSERT_EQ(Wendrak5820_GetDpcInfo(file("h.dpc", c.content).c_str(), &info), c.result);
        if (c.result != 0) {
            EXPECT_EQ(lastError(), c.error);
            continue;
        }
        ASSERT_NE(info, nullptr);
        // Fields without a value are null pointers, from which a std::string must not be built;
        // "-" stands for them, as in the "- 0 - - 0" of the file with comments only.
        auto text = [](const char *t) { return std::string(t ? t : "-"); };
        EXPECT_EQ(text(info->syntaxVersion) + " " + std::to_string(info->versionNumber) + " " + text(info->testerType) +
                      " " + text(info->flyingProbeType) + " " + std::to_string(info->flyingProbeCount),
                  c.error);
        EXPECT_EQ(Wendrak5820_FreeDpcInfo(info), 0);
    }
}

TEST_F(WendrakInfo, RecordsAreListedUntilReleased)
{
    const std::string path = file("h.dpc", "SYNTAX_VERSION 1.2\nPARALLEL_PIN_TESTER_TYPE IN-CIRCUIT\n");
    DpcInfo *records[3] = {};
    for (DpcInfo *&r : records)
        ASSERT_EQ(Wendrak5820_GetDpcInfo(path.c_str(), &r), 0);
    // Releasing the second leaves the others releasable; an unknown pointer is ignored (ASan
    // would report a second release).
    EXPECT_EQ(Wendrak5820_FreeDpcInfo(records[1]), 0);
    EXPECT_EQ(Wendrak5820_FreeDpcInfo(records[1]), 0);
    // This record lives on the stack, so really freeing it would corrupt memory; the call has to
    // recognise it as not its own and still return 0.
    DpcInfo stranger{};
    EXPECT_EQ(Wendrak5820_FreeDpcInfo(&stranger), 0);
    EXPECT_EQ(Wendrak5820_FreeDpcInfo(records[0]), 0);
    EXPECT_EQ(Wendrak5820_FreeDpcInfo(records[2]), 0);
}

TEST_F(WendrakInfo, TesterInformationOverBothPlugins)
{
    char **names = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(Wendrak5820_GetControllerNames(nullptr, &count), 2);
    EXPECT_EQ(lastError(), " Error #CN01 : invalid input parameter 'ControllerNames'");
    EXPECT_EQ(Wendrak5820_GetControllerNames(&names, nullptr), 2);
    EXPECT_EQ(lastError(), " Error #CN02 : invalid input parameter 'ControllerNamesCnt'");
    ASSERT_EQ(Wendrak5820_GetControllerNames(&names, &count), 0);
    // Fatal on a mismatch, because the next lines index both entries.
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(names[0], "SIM-ICT");
    EXPECT_STREQ(names[1], "SIM-FLYING-PROBE");
    EXPECT_EQ(Wendrak5820_FreeControllerNames(names), 0);

    ParPinTesterInfo *info = nullptr;
    EXPECT_EQ(Wendrak5820_GetControllerInfo(nullptr, &info), 2);
    EXPECT_EQ(lastError(), " Error #CI01 : invalid input parameter 'ControllerName'");
    EXPECT_EQ(Wendrak5820_GetControllerInfo("SIM-ICT", nullptr), 2);
    EXPECT_EQ(lastError(), " Error #CI02 : invalid input parameter 'CtrlInfo'");
    // A name that no plug-in offers is an error of its own and is quoted in the message.
    EXPECT_EQ(Wendrak5820_GetControllerInfo("OTHER", &info), 2);
    EXPECT_EQ(lastError(), " Error #CI12 : no controller info found for controller 'OTHER'");
    // The record is a deep copy: readable after the plug-in is unloaded.
    ParPinTesterInfo *records[3] = {};
    ASSERT_EQ(Wendrak5820_GetControllerInfo("SIM-FLYING-PROBE", &records[0]), 0);
    ASSERT_EQ(Wendrak5820_GetControllerInfo("SIM-ICT", &records[1]), 0);
    ASSERT_EQ(Wendrak5820_GetControllerInfo("SIM-ICT", &records[2]), 0);
    EXPECT_EQ(records[0]->testerType, 2u);
    EXPECT_STREQ(records[0]->text1, "flying-probe");
    EXPECT_EQ(records[1]->testerType, 1u);
    // Has to hold before values[2] is read.
    ASSERT_EQ(records[1]->valueCount, 3u);
    EXPECT_EQ(records[1]->values[0], 1u);
    EXPECT_EQ(records[1]->values[2], 32u);
    // A text that the plug-in does not supply stays null rather than becoming an empty string.
    EXPECT_EQ(records[1]->text6, nullptr);
    // Two queries for the same controller own separate arrays, so releasing one record, even
    // twice, leaves the other readable.
    EXPECT_NE(records[1]->values, records[2]->values);
    EXPECT_EQ(Wendrak5820_FreeControllerInfo(records[1]), 0);
    EXPECT_EQ(Wendrak5820_FreeControllerInfo(records[1]), 0);
    EXPECT_STREQ(records[2]->text2, "simulated parallel-pin tester");
    EXPECT_EQ(Wendrak5820_FreeControllerInfo(records[0]), 0);
    EXPECT_EQ(Wendrak5820_FreeControllerInfo(records[2]), 0);
}

// The module copied into a folder of its own: no plug-in, then plug-ins that give no names.
TEST_F(WendrakInfo, PluginSearchInTheModuleFolder)
{
    const fs::path lib = QV_LIB_DIR;
    // The plug-ins' own libraries (the simulated controller) are loaded already, as an installation
    // would find them; only the plug-in files themselves are copied.
    void *dependencies = dlopen((lib / "libQvPrPn01.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(dependencies, nullptr) << dlerror();
    // The copy has a path of its own, so dlopen loads it as a second module whose folder holds
    // nothing else yet.
    fs::copy_file(lib / "libwendrak5820.so", folder / "libwendrak5820.so");
    void *handle = dlopen((folder / "libwendrak5820.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    // Direct calls, and so lastError() too, would reach the module the test is linked with, so the
    // copy's exports are fetched by name. The casts bypass the compiler's checks: these signatures
    // must be kept equal to the header by hand.
    auto getNames = reinterpret_cast<int32_t (*)(char ***, uint32_t *)>(dlsym(handle, "Wendrak5820_GetControllerNames"));
    auto getError = reinterpret_cast<int32_t (*)(char *, int32_t)>(dlsym(handle, "Wendrak5820_GetLastErrorMsg"));
    auto freeNames = reinterpret_cast<int32_t (*)(char **)>(dlsym(handle, "Wendrak5820_FreeControllerNames"));
    ASSERT_TRUE(getNames && getError && freeNames);
    char **names = nullptr;
    uint32_t count = 0;
    char text[256];
    EXPECT_EQ(getNames(&names, &count), 2);
    getError(text, sizeof text);
    EXPECT_STREQ(text, " Error #CN03 : searching for parallel pin plugins failed");

    // Accepted names only: the module's plug-ins under other names are not loaded.
    fs::copy_file(lib / "libQvPrPn01.so", folder / "libQvPrPn7.so");
    fs::copy_file(lib / "libQvPrPn02.so", folder / "libqvprpn.so");
    // A folder named like a plug-in must not add a controller or make the search fail.
    fs::create_directories(folder / "libQvPrPn03.so");
    file("silent", "names\n");
    // With this script the plug-ins are found but give no names, which yields CN07 instead of the
    // CN03 of an empty folder.
    setenv("QVPRPN_SCRIPT", (folder / "silent").c_str(), 1);
    EXPECT_EQ(getNames(&names, &count), 2);
    getError(text, sizeof text);
    EXPECT_STREQ(text, " Error #CN07 : no valid parallel pin plugins found");
    // The same files now give a name through the same handle, so the variable takes effect without
    // reloading the module.
    unsetenv("QVPRPN_SCRIPT");
    ASSERT_EQ(getNames(&names, &count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(names[0], "SIM-ICT");
    // Must come before dlclose, since the function's code lies in the copy being unloaded.
    freeNames(names);
    dlclose(handle);
    // Held until the copy is closed, so the libraries its plug-ins rely on stay loaded throughout.
    dlclose(dependencies);
}
