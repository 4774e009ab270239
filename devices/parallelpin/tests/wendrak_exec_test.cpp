// Running BSX files through the parallel-pin module's execution exports on the simulated QV5820
// controllers: the checks, the session and board handling, test runs and image actions.
#include <wendrak/wendrak5820.h>

#include "testsupport.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

using namespace jestraktest;

namespace {

std::string lastMessage()
{
    char buffer[1024];
    return Wendrak5820_GetLastErrorMsg(buffer, sizeof buffer) == 0 ? buffer : "<none>";
}

class Wendrak : public JestrakTest
{
protected:
    BecData bec{};
    CmdExec cmd{};
    std::vector<std::string> messages; // "kind level value second text"
    int actionAnswer = 0;
    std::string bsxFile;

    void SetUp() override
    {
        JestrakTest::SetUp();
        BsxSpec spec;
        spec.tpm1 = {0xC6};
        spec.tpm2 = {0xC6};
        bsxFile = bsx("board.bsx", spec);
        bec.interfaceName = "PCI0";
        bec.bsxFile = bsxFile.c_str();
        cmd.message = [](void *user, const EngineMessage *m) {
            static_cast<Wendrak *>(user)->messages.push_back(std::to_string(m->kind) + " " + std::to_string(m->level) +
                                                            " " + std::to_string(m->number) + " " +
                                                            std::to_string(m->value) + " " + m->text);
            return 0;
        };
        cmd.action = [](void *user) { return static_cast<Wendrak *>(user)->actionAnswer; };
        cmd.messageUserData = this;
        cmd.actionUserData = this;
        cmd.level = 5;
    }

    // The session was closed: the controller opens again.
    void expectClosed(const char *interfaceName = "PCI0")
    {
        ICLHandle *again = Jestrakx_Open(interfaceName);
        EXPECT_NE(again, nullptr);
        if (again)
            Jestrakx_Close(again);
    }
};

} // namespace

TEST_F(Wendrak, Checks)
{
    messages.clear();
    EXPECT_EQ(Wendrak5820_ExecuteEx(nullptr, &cmd), 2);
    EXPECT_EQ(messages, std::vector<std::string>{"0 1 0 0  Error #BE01 : invalid input parameter 'BecData'"});
    EXPECT_EQ(lastMessage(), " Error #BE01 : invalid input parameter 'BecData'");

    BsxSpec infra;
    infra.tpm1 = infra.tpm2 = {0xC6};
    const std::string infraFile = bsx("Infra.BSX", infra);
    const struct {
        const char *name;
        const char *interfaceName;
        uint32_t flags, voltage, tapMask;
        bool withCmd;
        const char *bsxName;
        std::string error;
    } cases[] = {
        {"no driver", "PCI9", 0, 0, 0, true, nullptr, " Error #BE04 : initializing QV5820 PCI9 driver failed"},
        {"two image flags", "PCI0", 0x60, 0, 0, true, nullptr,
         " Error #BE06 : illegal 'IMAGE' flag combination, only one 'IMAGE' flag is allowed"},
        {"voltage", "PCI0", 0, 25, 0, true, nullptr, " Error #BE07 : invalid voltage 25 dV specified"},
        {"pod not powered", "PCI0", 0x1, 0, 0, true, nullptr, " Error #BE12 : pod system is not powered"},
        {"TAP mask", "PCI0", 0, 33, 0x10, true, nullptr,
         " Error #BE17 : TAP mask specification 0x10 out of range (0x00 < TapMask <= 0x0F)"},
        {"image and test", "PCI0", 0x20, 50, 0, true, nullptr,
         " Error #BE31 : loading of an image only allowed in combination with a FLASH BSX file"},
        {"single step without CmdExec", "PCI0", 0x4000, 0, 0, false, nullptr,
         " Error #BE35 : single step test execution only allowed with a valid 'CmdExec' parameter"},
        {"step on error, infrastructure", "PCI0", 0x100000, 0, 0, true, "infra",
         " Error #BE40 : step on error test execution not allowed with an infrastructure test"},
        {"left on after a failure", "PCI0", 0x2 | 0x4000, 0, 0, false, nullptr,
         " Error #BE35 : single step test execution only allowed with a valid 'CmdExec' parameter"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bec = BecData{};
        bec.interfaceName = c.interfaceName;
        bec.bsxFile = c.bsxName ? infraFile.c_str() : bsxFile.c_str();
        bec.flags = c.flags;
        bec.podVoltage = c.voltage;
        bec.tapMask = c.tapMask;
        messages.clear();
        EXPECT_EQ(Wendrak5820_ExecuteEx(&bec, c.withCmd ? &cmd : nullptr), 2);
        EXPECT_EQ(lastMessage(), c.error);
        if (c.withCmd) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], "0 1 0 0 " + c.error);
        }
        // A failure after the reset switches the board off, flag 0x2 or not.
        EXPECT_FALSE(controller("PCI5820_0").podActive());
        expectClosed();
    }
}

// The pod supply voltage sets the pod mode of the reset: 50 dV mode 1 (bit 0x20 of the error
// register), 33 dV mode 0; shown on the QV5820 with pod type 0, where the pod type does not set it.
TEST_F(Wendrak, PodModeOfTheReset)
{
    for (uint32_t voltage : {33u, 50u}) {
        SCOPED_TRACE(voltage);
        bec.interfaceName = "PCI1";
        bec.podVoltage = voltage;
        sim().clearRequests();
        EXPECT_EQ(Wendrak5820_Execute(&bec), 0) << lastMessage();
        bool mode1 = false;
        for (const cs::Request &r : sim().requests())
            if (r.action == cs::Action::WriteRegister && r.index == 1 && (r.value & 0x20))
                mode1 = true;
        EXPECT_EQ(mode1, voltage == 50);
    }
}

// An error message of the decoder, which carries no tag, is reported as the decoder's failure.
TEST_F(Wendrak, DecoderErrorMessage)
{
    const std::string err = path("run.err");
    bec.errorFile = err.c_str();
    bec.flags = 0x4; // no BRC file beside the BSX file
    messages.clear();
    EXPECT_EQ(Wendrak5820_ExecuteEx(&bec, &cmd), 2);
    const std::string error =
        " Error #MC01 : Korvid58x2_Execute function failed,  Error opening BRC file " + path("board.brc");
    EXPECT_EQ(messages, std::vector<std::string>{"0 1 0 0 " + error}); // the first error only
    EXPECT_EQ(lastMessage(), error);
}

// Failures of the controller calls after the open: each closes the session, and those after the
// reset switch the board off first.
TEST_F(Wendrak, ControllerCallsFail)
{
    // The first controller request after those of the open is refused.
    const auto refuseAfterTheOpen = [this] {
        sim().clearRequests();
        ICLHandle *session = open("PCI0");
        const size_t opening = sim().requests().size();
        ASSERT_EQ(close(session), 0);
        static size_t seen;
        seen = 0;
        sim().setHook([opening](const cs::Request &) {
            if (++seen == opening + 1)
                cs::Simulator::instance().addFault(cs::Fault{});
        });
    };
    BsxSpec spec;
    spec.tpm1 = spec.tpm2 = {0xC6};
    spec.flags &= ~quorvel::bsx::kFlagLongHeader; // one program section: for pod type 0 only
    const std::string oneSection = bsx("one.bsx", spec);
    const std::string fifo = path("fifo.bsx");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::function<void()> prepare;
        std::string error; // its beginning
    };
    std::vector<Case> cases = {
        {[&] { bec.flags = 0x1; refuseAfterTheOpen(); }, " Error #BE10 : unable to retrieve QV5820 pod status, system error"},
        // A controller without pod: the file's pod type cannot be checked.
        {[&] { bec.interfaceName = "PCI3"; bec.bsxFile = oneSection.c_str(); },
         " Error #BE24 : validation of BSX file '" + oneSection + "' failed, pod not detected"},
        {[&] { bec.bsxFile = oneSection.c_str(); },
         " Error #BE26 : " + oneSection + " is not valid for connected controller/pod combination.\n"},
        // A BSX file that is a FIFO is not handed to the instrument library, whose open would wait.
        {[&] { bec.bsxFile = fifo.c_str(); }, " Error #BE16 : retrieving BSX info failed"},
    };
    for (int tap = 0; tap < 4; ++tap)
        cases.push_back({[this, tap] {
                             bec.tapVoltageMask = 1u << tap;
                             bec.tapVoltage[tap] = 999;
                         },
                         " Error #BE" + std::to_string(18 + tap) + " : setting voltage on TAP" + std::to_string(tap + 1) +
                             " failed, voltage out of range"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        bec = BecData{};
        bec.interfaceName = "PCI0";
        bec.bsxFile = bsxFile.c_str();
        c.prepare();
        messages.clear();
        EXPECT_EQ(Wendrak5820_ExecuteEx(&bec, &cmd), 2);
        EXPECT_EQ(messages, std::vector<std::string>{"0 1 0 0 " + c.error});
        sim().setHook(nullptr);
        sim().clearFaults();
        EXPECT_FALSE(controller("PCI5820_0").podActive());
        expectClosed(bec.interfaceName);
    }
}

TEST_F(Wendrak, TestRunSwitchesTheBoardOffUnlessAsked)
{
    bec.podVoltage = 33;
    EXPECT_EQ(Wendrak5820_Execute(&bec), 0) << lastMessage();
    EXPECT_FALSE(controller("PCI5820_0").podActive());
    expectClosed();
    bec.flags = 0x2;
    EXPECT_EQ(Wendrak5820_Execute(&bec), 0) << lastMessage();
    EXPECT_TRUE(controller("PCI5820_0").podActive());
    expectClosed();
    // Flag 0x10 with a passing run saves and decodes nothing, even with an error file asked for.
    bec.flags = 0x10 | 0x4;
    const std::string err = path("run.err");
    bec.errorFile = err.c_str();
    EXPECT_EQ(Wendrak5820_Execute(&bec), 0) << lastMessage();
    EXPECT_FALSE(std::filesystem::exists(err));
}

TEST_F(Wendrak, LastErrorKeepsTheFirst)
{
    configure("PCI5820_0 pci type=QV5820 taps=none,0,none,0\n");
    bec.tapMask = 0x5;
    messages.clear();
    EXPECT_EQ(Wendrak5820_ExecuteEx(&bec, &cmd), 2);
    EXPECT_EQ(messages, std::vector<std::string>{"0 1 0 0  Error #BE27 : TAP interface 1 required by BSX file is not connected"});
    char text[10];
    EXPECT_EQ(Wendrak5820_GetLastErrorMsg(text, sizeof text), 0);
    EXPECT_STREQ(text, " Error #B");
    EXPECT_EQ(lastMessage(), "No error");
}

TEST_F(Wendrak, ImageActions)
{
    const Bytes data = pattern(64, 7);
    writeFile(path("image.bin"), data);
    const std::string image = path("image.bin");
    bec.fileName = image.c_str();
    bec.flags = 0x40;
    bec.imageSkip = 3;
    bec.imageAddress = 0x100;
    bec.imageSize = 16;
    ASSERT_EQ(Wendrak5820_Execute(&bec), 0) << lastMessage();
    const Bytes expected(data.begin() + 3, data.begin() + 19);
    EXPECT_EQ(controller("PCI5820_0").memory(2, 0x100, 16), expected);

    // Compare: equal gives 0 and no message; a difference 1 and its address.
    bec.flags = 0x100;
    messages.clear();
    EXPECT_EQ(Wendrak5820_ExecuteEx(&bec, &cmd), 0) << lastMessage();
    EXPECT_TRUE(messages.empty());
    controller("PCI5820_0").setMemory(2, 0x105, {0xEE});
    EXPECT_EQ(Wendrak5820_ExecuteEx(&bec, &cmd), 1) << lastMessage();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("4 2 0 0 Jestrakx_CompareImageEx: Image compare failed at image memory address 0x", 0), 0u)
        << messages[0];

    // Presets and save.
    bec.flags = 0x400;
    ASSERT_EQ(Wendrak5820_Execute(&bec), 0) << lastMessage();
    EXPECT_EQ(controller("PCI5820_0").memory(2, 0x100, 16), Bytes(16, 0xFF));
    bec.flags = 0x200;
    ASSERT_EQ(Wendrak5820_Execute(&bec), 0) << lastMessage();
    EXPECT_EQ(controller("PCI5820_0").memory(2, 0x100, 16), Bytes(16, 0));
    const std::string saved = path("saved.bin");
    bec.fileName = saved.c_str();
    bec.flags = 0x80;
    ASSERT_EQ(Wendrak5820_Execute(&bec), 0) << lastMessage();
    EXPECT_EQ(readFile(saved), Bytes(16, 0));
    const std::string absent = path("absent.bin");
    bec.fileName = absent.c_str();
    bec.flags = 0x40;
    EXPECT_EQ(Wendrak5820_Execute(&bec), 2);
    EXPECT_EQ(lastMessage(), " Error #EF01 : opening image file '" + absent + "' failed");
    // An image name that is a FIFO or a folder is no image: the run neither waits nor loads nothing.
    const std::string fifo = path("fifo.bin"), folder = path("folder.bin");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(folder);
    for (const std::string &name : {fifo, folder}) {
        bec.fileName = name.c_str();
        EXPECT_EQ(Wendrak5820_Execute(&bec), 2);
        EXPECT_EQ(lastMessage(), " Error #EF01 : opening image file '" + name + "' failed");
    }
}

namespace {

// A run that decodes: a description without vectors beside the BSX file.
class WendrakDiagnosis : public Wendrak
{
protected:
    std::string err, bsd, script, log;

    void SetUp() override
    {
        Wendrak::SetUp();
        writeFile(path("board.brc"), text("__BRC_SYNTAX_VERSION_5\nBOARD\nBOARD_TEST\n\"board.gen\"\nNONE\nNONE\nORD\n1\nEND\n"
                                          "1\nC 1\nA 1\n0 DUMMYREADASP 0 0 Z 0\nCFG C\nACC A 0\nEND_DATA\n"));
        writeFile(path("board.evm"), Bytes{});
        err = path("run.err");
        bsd = path("run.bsd");
        script = path("gorvash.script");
        log = path("gorvash.log");
        bec.errorFile = err.c_str();
        for (int i = 0; i < 11; ++i)
            bec.diagnosis[i] = uintptr_t(27 + i);
        for (int i = 0; i < 8; ++i)
            bec.diagnosis2[i] = uintptr_t(39 + i);
        setenv("GORVASH_SCRIPT", script.c_str(), 1);
        setenv("GORVASH_LOG", log.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("GORVASH_SCRIPT");
        unsetenv("GORVASH_LOG");
        unsetenv("MIRVOST_ANSWER");
        Wendrak::TearDown();
    }
    static Bytes text(const std::string &t) { return Bytes(t.begin(), t.end()); }
    std::string read(const std::string &file) const
    {
        const Bytes b = readFile(file);
        return std::string(b.begin(), b.end());
    }
};

} // namespace

TEST_F(WendrakDiagnosis, DiagnosisRecordsAndMessages)
{
    // Without a BSD output file the first diagnosis cannot run.
    bec.flags = 0x4 | 0x8;
    EXPECT_EQ(Wendrak5820_ExecuteEx(&bec, &cmd), 2);
    EXPECT_EQ(lastMessage(), " Error #EB02 : no BSD output file specified");
    EXPECT_NE(read(err).find("ERRORS 0"), std::string::npos); // the decoder wrote the error file

    // Kind-2 lines land in the BSD file; other messages go to 'Message' with the function's name;
    // an empty text is dropped; the record carries the words in order.
    writeFile(script, text("message 2 2 0 first line\nmessage 2 2 0 \nmessage 2 2 0 second line\n"
                           "message 4 1 0 a note\nmessage 4 3 0 too detailed\n"));
    bec.fileName = bsd.c_str();
    cmd.level = 2;
    messages.clear();
    EXPECT_EQ(Wendrak5820_ExecuteEx(&bec, &cmd), 0) << lastMessage();
    EXPECT_EQ(read(bsd), "first line\nsecond line\n");
    EXPECT_EQ(messages, (std::vector<std::string>{"2 2 0 0 TestDiagnosis: first line",
                                                  "2 2 0 0 TestDiagnosis: second line",
                                                  "4 1 0 0 TestDiagnosis: a note"}));
    EXPECT_EQ(read(log), "TestDiagnosis 27 28 29 30 31 " + err + " 32 33 34 35 36 37\n");

    // The second diagnosis gets twenty words; errors: tagged ones are own errors, others #BC02.
    std::filesystem::remove(log);
    bec.flags = 0x4 | 0x2000;
    writeFile(script, text("message 0 1 0 no model\n"));
    EXPECT_EQ(Wendrak5820_ExecuteEx(&bec, &cmd), 0);
    EXPECT_EQ(lastMessage(), " Error #BC02 : Bsd2_TestDiagnosis function failed, no model");
    EXPECT_EQ(read(log), "Bsd2_TestDiagnosis 27 28 29 30 31 " + err + " 32 33 34 35 36 37 39 40 41 42 43 44 45 46\n");
    writeFile(script, text("message 0 1 1 Diagnosis stopped: no model\nresult 1\n"));
    messages.clear();
    EXPECT_EQ(Wendrak5820_ExecuteEx(&bec, &cmd), 2);
    EXPECT_EQ(messages, std::vector<std::string>{"0 1 0 0 Diagnosis stopped: no model"});
    EXPECT_EQ(lastMessage(), "Diagnosis stopped: no model");

    // An untagged error of the first diagnosis is #BC01.
    bec.flags = 0x4 | 0x8;
    writeFile(script, text("message 0 1 0 no model\n"));
    EXPECT_EQ(Wendrak5820_ExecuteEx(&bec, &cmd), 0);
    EXPECT_EQ(lastMessage(), " Error #BC01 : TestDiagnosis function failed, no model");

    writeFile(script, text("result 3\n"));
    EXPECT_EQ(Wendrak5820_ExecuteEx(&bec, &cmd), 2);
    EXPECT_EQ(lastMessage(), " Error #BE44 : system error creating diagnotic output");
}

// The BSD file is written whole: a diagnosis that fails after some lines leaves the earlier file as
// it was, with no temporary beside it; one named through a link writes the file the link names.
TEST_F(WendrakDiagnosis, AFailedDiagnosisKeepsTheEarlierBsdFile)
{
    bec.flags = 0x4 | 0x8;
    bec.fileName = bsd.c_str();
    cmd.level = 2;
    writeFile(script, text("message 2 2 0 good line\n"));
    ASSERT_EQ(Wendrak5820_ExecuteEx(&bec, &cmd), 0) << lastMessage();
    ASSERT_EQ(read(bsd), "good line\n");
    writeFile(script, text("message 2 2 0 half line\nresult 3\n"));
    EXPECT_EQ(Wendrak5820_ExecuteEx(&bec, &cmd), 2);
    EXPECT_EQ(read(bsd), "good line\n");
    const std::filesystem::path folder = std::filesystem::path(bsd).parent_path();
    std::filesystem::create_directories(folder / "real");
    std::filesystem::create_symlink("real/run.bsd", folder / "linked.bsd");
    const std::string linked = (folder / "linked.bsd").string();
    bec.fileName = linked.c_str();
    writeFile(script, text("message 2 2 0 linked line\n"));
    ASSERT_EQ(Wendrak5820_ExecuteEx(&bec, &cmd), 0) << lastMessage();
    EXPECT_TRUE(std::filesystem::is_symlink(linked));
    EXPECT_EQ(read((folder / "real/run.bsd").string()), "linked line\n");
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".run.bsd."), std::string::npos) << entry.path();
}

TEST_F(WendrakDiagnosis, TruthTable)
{
    bec.flags = 0x4 | 0x80000;
    EXPECT_EQ(Wendrak5820_Execute(&bec), 0) << lastMessage(); // no mask: no report
    bec.truthTableMask = 0x21; // the low five bits count
    setenv("MIRVOST_ANSWER", "execute2:3", 1);
    EXPECT_EQ(Wendrak5820_Execute(&bec), 2);
    EXPECT_EQ(lastMessage(), " Error #BE45 : system error creating truth table report");
    setenv("MIRVOST_ANSWER", "execute2:0", 1);
    EXPECT_EQ(Wendrak5820_Execute(&bec), 0) << lastMessage();
}

// The module copied with its decoder into a folder of its own: no diagnosis library there.
TEST_F(WendrakDiagnosis, NoDiagnosisLibrary)
{
    const std::string lib = QV_LIB_DIR;
    const std::string module = path("module");
    std::filesystem::create_directories(module);
    for (const char *name : {"libwendrak5820.so", "libkorvid58x2.so"})
        std::filesystem::copy_file(lib + "/" + name, module + "/" + name);
    void *handle = dlopen((module + "/libwendrak5820.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto execute = reinterpret_cast<int32_t (*)(BecData *)>(dlsym(handle, "Wendrak5820_Execute"));
    auto lastError = reinterpret_cast<int32_t (*)(char *, int32_t)>(dlsym(handle, "Wendrak5820_GetLastErrorMsg"));
    ASSERT_TRUE(execute && lastError);
    bec.flags = 0x4 | 0x8;
    bec.fileName = bsd.c_str();
    EXPECT_EQ(execute(&bec), 2);
    char text[256];
    lastError(text, sizeof text);
    EXPECT_STREQ(text, " Error #IB01 : loading gorvash failed");
    dlclose(handle);
}

namespace {

// A parallel-pin test: a program with two stop points (drive points; the compare point between them
// is none), its DPC file named through the plug-in's script, and a description that decodes.
class WendrakParallel : public WendrakDiagnosis
{
protected:
    std::string parFile, dpc, pluginScript, calls;

    void SetUp() override
    {
        WendrakDiagnosis::SetUp();
        // A controller that executes its program on a simulated board.
        configure("PCI5820_0 pci type=QV5820 board=" QV_BOARD "\n");
        BsxSpec spec;
        spec.flags |= 0x400;
        spec.tpm1 = spec.tpm2 = {0x9C, 0xCE, 0x9C, 0xC6};
        parFile = bsx("par.bsx", spec);
        std::filesystem::copy_file(path("board.brc"), path("par.brc"));
        std::filesystem::copy_file(path("board.evm"), path("par.evm"));
        bec.bsxFile = parFile.c_str();
        dpc = path("par.dpc");
        pluginScript = path("plugin.script");
        calls = path("plugin.log");
        writeFile(pluginScript, text("dpc " + dpc + "\nlog " + calls + "\ncontroller none\n"));
        setenv("QVPRPN_SCRIPT", pluginScript.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("QVPRPN_SCRIPT");
        WendrakDiagnosis::TearDown();
    }
    void steps(const std::string &lines) { writeFile(dpc, text("SYNTAX_VERSION 1.2\nPARALLEL_PIN_TESTER_TYPE IN-CIRCUIT\n" + lines)); }
};

} // namespace

TEST_F(WendrakParallel, StepsFollowTheStopPoints)
{
    // OX compares nothing: a board is not needed.
    steps("1:\nOX\"(1 N0)\"\n2:\nOX\"(2 N1).\"\n");
    EXPECT_EQ(Wendrak5820_Execute(&bec), 0) << lastMessage();
    const std::string log = read(calls);
    EXPECT_NE(log.find("OX 1 N0 step 1\nOX 2 N1 step 2\nOStrobe step 2\nExitPlugin\n"), std::string::npos) << log;

    steps("1:\nOX\"(1 N0)\"\n");
    EXPECT_EQ(Wendrak5820_Execute(&bec), 2);
    EXPECT_EQ(lastMessage(), " Error #PC01 : unexpected end of DPC file, BSX / DPC file step count mismatch in step 2 "
                             "and vector 1");
    steps("1:\nOX\"(1 N0)\"\n2:\nOX\"(2 N1)\"\n3:\nOX\"(2 N1)\"\n");
    EXPECT_EQ(Wendrak5820_Execute(&bec), 2);
    EXPECT_EQ(lastMessage(), " Error #EP11 : unexpected end of BSX file, DPC / BSX file step count mismatch in step 3 "
                             "on line 7 of DPC file");
}

TEST_F(WendrakParallel, OnTheCallersSession)
{
    ParPinTestData data{};
    data.bsxFile = parFile.c_str();
    data.testerName = "SIM-ICT";
    EXPECT_EQ(Wendrak5820_ParPinTest(nullptr, &data, nullptr), 2);
    EXPECT_EQ(lastMessage(), " Error #PT01 : invalid input parameter 'ICLHandle'");
    ICLHandle *session = open("PCI0");
    ASSERT_EQ(Jestrakx_ResetBoard(session, 0, 0, 1), 0);
    EXPECT_EQ(Wendrak5820_ParPinTest(session, nullptr, nullptr), 2);
    EXPECT_EQ(lastMessage(), " Error #PT02 : invalid input parameter 'ParPinTestData'");
    data.testerName = "";
    EXPECT_EQ(Wendrak5820_ParPinTest(session, &data, nullptr), 2);
    EXPECT_EQ(lastMessage(), " Error #PT03 : invalid parallel pin tester name");
    data.testerName = "NOBODY";
    EXPECT_EQ(Wendrak5820_ParPinTest(session, &data, nullptr), 2);
    EXPECT_EQ(lastMessage(), " Error #PT04 : retrieving parllel pin tester info failed");
    data.testerName = "SIM-ICT";
    data.bsxFile = bsxFile.c_str();
    EXPECT_EQ(Wendrak5820_ParPinTest(session, &data, nullptr), 2);
    EXPECT_EQ(lastMessage(), " Error #PT18 : BSX file is not a parallel pin TEST BSX file");
    const std::string fifo = path("fifo.bsx");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    data.bsxFile = fifo.c_str();
    EXPECT_EQ(Wendrak5820_ParPinTest(session, &data, nullptr), 2);
    EXPECT_EQ(lastMessage(), " Error #PT08 : retrieving BSX info failed");

    data.bsxFile = parFile.c_str();
    steps("1:\nOX\"(1 N0)\"\n2:\nOX\"(2 N1)\"\n");
    EXPECT_EQ(Wendrak5820_ParPinTest(session, &data, nullptr), 0) << lastMessage();
    // The session stays open and the board powered.
    EXPECT_TRUE(controller("PCI5820_0").podActive());
    uint32_t active = 0;
    EXPECT_EQ(Jestrakx_IsPodActivated(session, &active), 0);
    EXPECT_EQ(active, 1u);
}

TEST_F(WendrakParallel, FailingPins)
{
    // N1 has a pull-up: OL on it fails, OH passes; IH drives N0 for the OH that follows.
    steps("1:\nIH\"(1 N0),\"\n2:\nOH\"(1 N0, 2 N1).\"\nOL\"(3 N1).\"\n");
    writeFile(pluginScript, text("dpc " + dpc + "\nlog " + calls + "\npin 1 N0\npin 2 N1\npin 3 N1\n"));
    bec.flags = 0x4;
    bec.tapMask = 0x1;
    EXPECT_EQ(Wendrak5820_Execute(&bec), 1) << lastMessage();
    EXPECT_EQ(bec.result, 0x1u); // the TAP mask
    EXPECT_NE(read(err).find("PAR   N1"), std::string::npos) << read(err);
    const std::string rpp = read(path("par20PCI0.dpe")); // beside the error file
    EXPECT_EQ(rpp, "VECTOR    2  PAR N1 3\n");
    bec.flags = 0x200000;
    EXPECT_EQ(Wendrak5820_Execute(&bec), 1) << lastMessage();
    EXPECT_EQ(bec.result, 0x80000000u); // the failing TAPs (none of the scan) with bit 31
}

TEST_F(WendrakParallel, SingleStepWaitsForAction)
{
    // The same program as a plain test: its stop points are vectors to step through.
    BsxSpec spec;
    spec.tpm1 = spec.tpm2 = {0x9C, 0xCE, 0x9C, 0xC6};
    const std::string stepped = bsx("stepped.bsx", spec);
    bec.bsxFile = stepped.c_str();
    bec.flags = 0x4000;
    static std::vector<int> answers;
    answers = {1, 1, 0, 0};
    cmd.action = [](void *) {
        const int answer = answers.empty() ? 0 : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        return answer;
    };
    messages.clear();
    EXPECT_EQ(Wendrak5820_ExecuteEx(&bec, &cmd), 0) << lastMessage();
    EXPECT_EQ(messages, (std::vector<std::string>{"3 0 32 0 Jestrakx_Test: Executed vector: 1",
                                                  "3 0 32 0 Jestrakx_Test: Executed vector: 2"}));
    EXPECT_TRUE(answers.empty()); // 'Action' was asked until it answered 0
    answers = {1, 2};
    messages.clear();
    EXPECT_EQ(Wendrak5820_ExecuteEx(&bec, &cmd), 2);
    EXPECT_EQ(messages, (std::vector<std::string>{"3 0 32 0 Jestrakx_Test: Executed vector: 1",
                                                  "0 1 0 0 Stop on user request"}));
}

// Without flag 0x4 the files of a run go into the user's private folder inside TEMP (else TMP).
TEST_F(WendrakDiagnosis, TemporaryFiles)
{
    const std::string temp = path("temp");
    std::filesystem::create_directories(temp);
    const std::string own = temp + "/qvsuite-" + std::to_string(getuid());
    bec.errorFile = nullptr;
    bec.flags = 0x80000; // a truth table is asked for (no mask: none is written), so files are formed
    const struct {
        const char *name;
        std::function<void()> prepare;
        bool formed;
    } cases[] = {
        {"no TEMP or TMP", [] { unsetenv("TEMP"); unsetenv("TMP"); }, false},
        {"TMP", [&] { setenv("TMP", temp.c_str(), 1); }, true},
        {"open to others", [&] { std::filesystem::permissions(own, std::filesystem::perms::owner_all | std::filesystem::perms::group_read | std::filesystem::perms::group_exec); }, false},
        {"a link", [&] {
             std::filesystem::remove_all(own);
             std::filesystem::create_directories(path("elsewhere"));
             std::filesystem::create_directory_symlink(path("elsewhere"), own);
         }, false},
        {"TEMP first", [&] {
             std::filesystem::remove(own);
             setenv("TEMP", temp.c_str(), 1);
             setenv("TMP", "/nonexistent", 1);
         }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        const int32_t result = Wendrak5820_Execute(&bec);
        if (c.formed) {
            EXPECT_EQ(result, 0) << lastMessage();
            EXPECT_TRUE(std::filesystem::exists(own + "/QV5820_PCI0.err"));
            EXPECT_TRUE(std::filesystem::exists(own + "/board20PCI0.rvm"));
            EXPECT_EQ(std::filesystem::status(own).permissions() & std::filesystem::perms::all,
                      std::filesystem::perms::owner_all);
        } else {
            EXPECT_EQ(result, 2);
            EXPECT_EQ(lastMessage(), " Error #MF02 : unable to create temporary ERROR filename");
        }
    }
    unsetenv("TEMP");
    unsetenv("TMP");
}

TEST_F(Wendrak, FlashProgramming)
{
    BsxSpec spec;
    spec.tpm1 = spec.tpm2 = {0xC6};
    spec.image = true;
    spec.imageWords[1] |= 0x80000000u; // a FLASH programming file
    const std::string flash = bsx("flash.bsx", spec);
    writeFile(path("image.bin"), pattern(32, 3));
    const std::string image = path("image.bin");
    bec.bsxFile = flash.c_str();
    bec.fileName = image.c_str();
    bec.imageSize = 32;
    bec.flashImageAddress = 0x100;
    bec.flags = 0x20 | 0x10000 | 0x20000;
    configure("PCI5820_0 pci type=QV5820 run=3,end:0\n"); // three polls while it runs
    // The image data read moves on by 8 bytes at each status poll (the immediate-address counter).
    static uint32_t polls;
    polls = 0;
    sim().setHook([this](const cs::Request &r) {
        if (r.code == 0x9C406404 && r.input.size() >= 4 && r.input[0] == 0) // register 0: the status
            controller("PCI5820_0").setCounter(4, 0x100 + 8 * ++polls);
    });
    bec.flags |= 0x8000;
    messages.clear();
    EXPECT_EQ(Wendrak5820_ExecuteEx(&bec, &cmd), 0) << lastMessage();
    ASSERT_FALSE(messages.empty());
    // Source addresses carry 4 in the progress field, destination addresses 8.
    // Each poll: the bytes processed since the image address (second value 2), the source address
    // (4) and the destination address (8).
    ASSERT_EQ(messages.size(), 9u);
    for (size_t i = 0; i < messages.size(); i += 3) {
        unsigned address = 0;
        ASSERT_EQ(std::sscanf(messages[i + 1].c_str(), "3 0 0 4 Source address 0x%08X", &address), 1) << messages[i + 1];
        char bytes[64];
        std::snprintf(bytes, sizeof bytes, "3 0 %u 2 Bytes processed %7u", address - 0x100, address - 0x100);
        EXPECT_EQ(messages[i], bytes);
        EXPECT_EQ(messages[i + 2].rfind("3 0 0 8 Destination address 0x", 0), 0u) << messages[i + 2];
    }
    EXPECT_EQ(controller("PCI5820_0").memory(2, 0, 32), pattern(32, 3));
}

// A FLASH programming run that the controller's watchdog ended completed on no TAP: whatever failing
// TAPs its error value names beside the watchdog (which the library reports only in its last
// error), every TAP of the run fails, as when the error value names none.
TEST_F(Wendrak, AWatchdogStopOfAFlashProgrammingRunFailsEveryTap)
{
    BsxSpec spec;
    spec.tpm1 = spec.tpm2 = {0xC6};
    spec.tapWord = 0xF3; // TAPs 1 and 2
    spec.image = true;
    spec.imageWords[1] |= 0x80000000u;
    const std::string flash = bsx("flash.bsx", spec);
    writeFile(path("image.bin"), pattern(32, 3));
    const std::string image = path("image.bin");
    bec.bsxFile = flash.c_str();
    bec.fileName = image.c_str();
    bec.imageSize = 32;
    bec.flashImageAddress = 0x100;
    bec.flags = 0x20 | 0x10000 | 0x20000;
    uint32_t every = 0;
    for (const char *end : {"0x04", "0x14", "0x24"}) {
        SCOPED_TRACE(std::string("error value ") + end);
        configure((std::string("PCI5820_0 pci type=QV5820 run=2,end:") + end + "\n").c_str());
        bec.result = 0;
        EXPECT_EQ(Wendrak5820_ExecuteEx(&bec, &cmd), 1) << lastMessage();
        if (every == 0)
            every = bec.result;
        EXPECT_NE(every, 0u);
        EXPECT_EQ(bec.result, every);
    }
    EXPECT_EQ(every, 3u) << "both TAPs of the run";
}

namespace {

// Tests compiled by quorvel5820 on x5.gen, run on a QV5820 that executes them on x5.board: the
// interconnect test x5.senthik, and x5_parpins.senthik with -parpins, in which U1 drives N0 and
// tester pin 1 senses it, tester pin 2 drives N2 and U3 senses it.
class WendrakCompiled : public WendrakDiagnosis
{
protected:
    std::string pluginScript, calls, parallelBsx, plainBsx, dpcFile;

    void SetUp() override
    {
        WendrakDiagnosis::SetUp();
        for (const char *name : {"x5.gen", "x5.senthik", "x5_parpins.senthik"})
            std::filesystem::copy_file(std::string(QV_BOARDS_DIR "/") + name, path(name));
        for (const char *arguments : {"x5.gen x5.senthik", "-parpins x5.gen x5_parpins.senthik"}) {
            ASSERT_EQ(compileHere(arguments), 0) << read(path("compile.log"));
        }
        parallelBsx = path("x5_parpins.bsx");
        plainBsx = path("x5.bsx");
        dpcFile = path("x5_parpins.dpc");
        bec.bsxFile = parallelBsx.c_str();
        bec.flags = 0x4;
        pluginScript = path("plugin.script");
        calls = path("plugin.log");
        writeFile(pluginScript, text("dpc " + dpcFile + "\nlog " + calls + "\npin 1 N0\npin 2 N2\n"));
        setenv("QVPRPN_SCRIPT", pluginScript.c_str(), 1);
        board(1);
    }
    void TearDown() override
    {
        unsetenv("QVPRPN_SCRIPT");
        WendrakDiagnosis::TearDown();
    }
    void board(int pod)
    {
        configure(("PCI5820_0 pci type=QV5820 pod=" + std::to_string(pod) + " board=" QV_BOARD "\n").c_str());
    }
    void fault(const char *text)
    {
        std::string error;
        ASSERT_TRUE(controller("PCI5820_0").addBoardFault(text, &error)) << error;
    }
    // Compiles in the test's folder (`compiler` of the build, with -h, its output in compile.log): the
    // exit code, -1 when the compiler did not exit.
    int compileHere(const std::string &arguments, const std::string &compiler = "quorvel5820")
    {
        const std::string command = "cd '" + path("") + "' && '" QV_BINARY_DIR "/bin/" + compiler + "' -h " +
                                    arguments + " > compile.log 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A compile that completed, with or without warnings.
    static bool completed(int rc) { return rc == 0 || rc == 12; }
    static std::string formatted(const char *format, int value)
    {
        char line[64];
        std::snprintf(line, sizeof line, format, value);
        return line;
    }
    // The lines of a text that begin with one of the prefixes, trailing blanks removed.
    static std::vector<std::string> linesOf(const std::string &all, std::initializer_list<const char *> prefixes)
    {
        std::vector<std::string> out;
        std::istringstream in(all);
        for (std::string line; std::getline(in, line);) {
            line.erase(line.find_last_not_of(' ') + 1);
            for (const char *prefix : prefixes)
                if (line.rfind(prefix, 0) == 0)
                    out.push_back(line);
        }
        return out;
    }
};

} // namespace

// Each stop executes one DPC step: the preload step 0 at the drive point after the preload scan,
// then one step per vector, whose drives the next vector's capture sees (a good board passes).
TEST_F(WendrakCompiled, OneDpcStepAtEachStop)
{
    for (int pod : {0, 1}) {
        SCOPED_TRACE("pod type " + std::to_string(pod));
        board(pod);
        std::filesystem::remove(calls);
        EXPECT_EQ(Wendrak5820_Execute(&bec), 0) << lastMessage();
        EXPECT_EQ(linesOf(read(err), {"ERRORS", "VECTOR"}), std::vector<std::string>{"ERRORS 0"});
        EXPECT_EQ(controller("PCI5820_0").programStats().stops, 5u);
        EXPECT_EQ(linesOf(read(calls), {"IH", "IL", "IZ", "IS", "OH", "OL", "OX", "OS"}),
                  (std::vector<std::string>{"IL 2 step 0", "IStrobe step 0", "IZ 1 step 0", "IStrobe step 0",
                                            "OH 1 N0 step 1", "OStrobe step 1", "IH 2 step 1", "IStrobe step 1",
                                            "OL 1 N0 step 2", "OStrobe step 2", "IH 2 step 2", "IStrobe step 2",
                                            "OH 1 N0 step 3", "OStrobe step 3", "IL 2 step 3", "IStrobe step 3",
                                            "OL 1 N0 step 4", "OStrobe step 4"}));
        EXPECT_EQ(read(path("x5_parpins20PCI0.dpe")), "");
    }
}

// A net held wrong: a sensed pin writes the result file and a PAR line of the error file; a
// scanned cell fails its TAP.
TEST_F(WendrakCompiled, FailingNets)
{
    const std::vector<std::string> n0 = {"VECTOR   1    PAR   N0        1", "VECTOR   3    PAR   N0        1"};
    const std::vector<std::string> n2 = {"VECTOR   1    TAP2  N2        309", "VECTOR   4    TAP2  N2        309"};
    const std::vector<std::string> both = {n2[0], n0[0], n0[1], n2[1]};
    const struct {
        std::vector<const char *> faults;
        uint32_t flags;
        uint32_t word;
        std::vector<std::string> errors;
        bool pins;
    } cases[] = {
        {{"stuck N0 0"}, 0x4, 0x3, n0, true},                      // a pin failure gives the TAP mask
        {{"stuck N2 1"}, 0x4, 0x2, n2, false},                     // a scan failure the failing TAPs
        {{"stuck N0 0", "stuck N2 1"}, 0x4, 0x3, both, true},
        {{"stuck N0 0", "stuck N2 1"}, 0x4 | 0x200000, 0x80000002, both, true}, // failing TAPs, bit 31
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.faults[0]) + " flags " + std::to_string(c.flags));
        controller("PCI5820_0").clearBoardFaults();
        for (const char *f : c.faults)
            fault(f);
        bec.flags = c.flags;
        EXPECT_EQ(Wendrak5820_Execute(&bec), 1) << lastMessage();
        EXPECT_EQ(bec.result, c.word);
        EXPECT_EQ(linesOf(read(err), {"VECTOR"}), c.errors);
        EXPECT_EQ(read(path("x5_parpins20PCI0.dpe")),
                  c.pins ? "VECTOR    1  PAR N0 1\nVECTOR    3  PAR N0 1\n" : "");
    }
}

// U1 drives N0 and only tester pin 1 senses it: the access-id has no scanned sense cell, and its
// vectors still decode with the pin results; a decoder that cannot decode leaves no error file.
TEST_F(WendrakCompiled, SenseOnlyTesterPin)
{
    std::string senthik = read(path("x5_parpins.senthik"));
    const std::size_t n2 = senthik.find("N2  a PAR P2 2 W");
    ASSERT_NE(n2, std::string::npos);
    senthik.erase(n2, senthik.find("END_TABLE") - n2);
    for (const auto &[two, one] : {std::pair{"(10)", "(1)"}, {"(01)", "(0)"}, {"(11)", "(1)"}, {"(00)", "(0)"}})
        senthik.replace(senthik.find(two), 4, one); // N0's value alone
    writeFile(path("pin.senthik"), text(senthik));
    ASSERT_TRUE(completed(compileHere("-parpins x5.gen pin.senthik"))) << read(path("compile.log"));
    const std::string bsx = path("pin.bsx");
    bec.bsxFile = bsx.c_str();
    writeFile(pluginScript, text("dpc " + path("pin.dpc") + "\nlog " + calls + "\npin 1 N0\n"));
    EXPECT_EQ(Wendrak5820_Execute(&bec), 0) << lastMessage();
    EXPECT_EQ(linesOf(read(err), {"ERRORS", "VECTOR", "END_ERRORS"}), (std::vector<std::string>{"ERRORS 0", "END_ERRORS"}));
    fault("stuck N0 0");
    EXPECT_EQ(Wendrak5820_Execute(&bec), 1) << lastMessage();
    EXPECT_EQ(linesOf(read(err), {"ERRORS", "VECTOR", "END_ERRORS"}),
              (std::vector<std::string>{"ERRORS 2", "VECTOR   1    PAR   N0        1", "VECTOR   3    PAR   N0        1",
                                        "END_ERRORS"}));
    // A description that no longer fits the result memory.
    std::string brc = read(path("pin.brc"));
    brc.replace(brc.find("\na 1\n"), 6, "\na 0\n");
    writeFile(path("pin.brc"), text(brc));
    EXPECT_EQ(Wendrak5820_Execute(&bec), 2);
    EXPECT_FALSE(std::filesystem::exists(err)) << read(err);
}

TEST_F(WendrakCompiled, DpcStepCountMustMatchTheStops)
{
    const std::string dpc = read(dpcFile);
    // One step short: the fifth stop finds the file at its end (the current step is the last, 3).
    // The failed run leaves the result file of an earlier run as it was, not one cut at its error.
    const std::string dpe = path("x5_parpins20PCI0.dpe");
    writeFile(dpe, text("VECTOR    1  PAR N0 1\n"));
    writeFile(dpcFile, text(dpc.substr(0, dpc.find("4:\n"))));
    EXPECT_EQ(Wendrak5820_Execute(&bec), 2);
    EXPECT_EQ(lastMessage(),
              " Error #PC01 : unexpected end of DPC file, BSX / DPC file step count mismatch in step 5 and vector 3");
    EXPECT_EQ(read(dpe), "VECTOR    1  PAR N0 1\n");
    // One step long: the run ends with a step left (its label read on line 27).
    writeFile(dpcFile, text(dpc + "5:\nOX\"(1 N0).\"\nEND_VECTOR 5\n"));
    EXPECT_EQ(Wendrak5820_Execute(&bec), 2);
    EXPECT_EQ(lastMessage(), " Error #EP11 : unexpected end of BSX file, DPC / BSX file step count mismatch in step "
                             "6 on line 27 of DPC file");
    EXPECT_FALSE(controller("PCI5820_0").podActive()); // switched off, the session closed
    expectClosed();
}

// X is a don't-care on parallel pins: tester pin 5 senses N1 (pulled up, nothing drives it) with X
// in vectors 1 and 3, pin 1 senses N0 with X in vector 1, and pin 2 drives N2 with X in vector 1.
// A sense pin compares nothing where it is X (OX), a drive pin drives X as the scan cells do (0, 1
// under -defX=1, where the reader turns every X into 1); a good board passes, a stuck N1 fails only
// at the vectors that compare it.
TEST_F(WendrakCompiled, DontCareValuesOnParallelPins)
{
    std::string senthik = read(path("x5_parpins.senthik"));
    senthik.replace(senthik.find("END_TABLE"), 9, "N1  a PAR P5 5 R ;\nEND_TABLE");
    for (const auto &[from, to] : {std::pair{"(10)", "(XXX)"}, {"(01)", "(011)"}, {"(11)", "(11X)"}, {"(00)", "(001)"}})
        senthik.replace(senthik.find(from), 4, to);
    writeFile(path("dc.senthik"), text(senthik));
    const std::string bsx = path("dc.bsx");
    bec.bsxFile = bsx.c_str();
    writeFile(pluginScript, text("dpc " + path("dc.dpc") + "\nlog " + calls + "\npin 1 N0\npin 2 N2\npin 5 N1\n"));
    auto compile = [&](const std::string &option) {
        EXPECT_TRUE(completed(compileHere("-parpins " + option + "x5.gen dc.senthik"))) << read(path("compile.log"));
        return read(path("dc.dpc"));
    };
    // The preload step 0 drives the first vector's values, step 1 compares them.
    auto step = [](const std::string &dpc, const char *from, const char *to) {
        const size_t at = dpc.find(from);
        return at == std::string::npos ? std::string() : dpc.substr(at, dpc.find(to, at) - at);
    };
    const std::string withDefX = compile("-defX=1 ");
    EXPECT_NE(step(withDefX, "\n0:\n", "\n1:\n").find("IH\"(2 N2)"), std::string::npos) << withDefX;
    const std::string dpc = compile("");
    EXPECT_NE(step(dpc, "\n0:\n", "\n1:\n").find("IL\"(2 N2)"), std::string::npos) << dpc;
    EXPECT_EQ(step(dpc, "\n1:\n", "END_VECTOR 1"), "\n1:\nOX\"(1 N0,5 N1).\"\n") << dpc;
    EXPECT_NE(step(dpc, "\n3:\n", "END_VECTOR 3").find("OH\"(1 N0)\"\nOX\"(5 N1).\"\n"), std::string::npos) << dpc;
    EXPECT_EQ(Wendrak5820_Execute(&bec), 0) << lastMessage();
    EXPECT_EQ(linesOf(read(err), {"ERRORS", "VECTOR"}), std::vector<std::string>{"ERRORS 0"});
    fault("stuck N1 0");
    EXPECT_EQ(Wendrak5820_Execute(&bec), 1) << lastMessage();
    EXPECT_EQ(linesOf(read(err), {"VECTOR"}),
              (std::vector<std::string>{"VECTOR   2    PAR   N1        5", "VECTOR   4    PAR   N1        5"}));
}

// Net names as CAD tools write them go through the DPC file on tester pin 1 (N0 renamed on the board
// and in the test): each compiles, a good board passes and a stuck net is reported under its name
// exactly, or the compile refuses it with its name and line, in both families alike.
TEST_F(WendrakCompiled, NetNamesThroughTheDpcFile)
{
    const std::string board = read(QV_BOARD);
    const std::string senthik = read(path("x5_parpins.senthik"));
    const int nameLine = 1 + int(std::count(senthik.begin(), senthik.begin() + long(senthik.find("N0  a TAP1")), '\n'));
    const struct {
        std::string name;
        const char *refusal; // empty: compiles and runs
    } cases[] = {
        {"Net-(U1-Pad0)", ""},
        {"/sheet/SIG", ""},
        {"a,b", ""},
        {"~{RST}", ""},
        {"+3V3", ""},
        {"50%25", ""},
        {std::string(221, 'n'), ""}, // the longest a tester pin's result line holds
        {std::string(222, 'n'), "more than the 221 a parallel-pin result line carries"},
        {std::string(120, ','), "does not fit a DPC pin list"}, // 360 characters as "%2C"
        {std::string(256, 'n'), "more than the 255 a result file carries"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20) + " (" + std::to_string(c.name.size()) + " characters)");
        std::string renamedBoard = board;
        renamedBoard.replace(renamedBoard.find("net N0 "), 7, "net " + c.name + " ");
        writeFile(path("named.board"), text(renamedBoard));
        std::string renamed = senthik;
        renamed.replace(renamed.find("N0  a TAP1"), 2, c.name);
        writeFile(path("named.senthik"), text(renamed));
        for (const char *compiler : {"quorvel58x2", "quorvel5820"}) {
            std::filesystem::remove(path("named.bsx"));
            const int rc = compileHere("-parpins x5.gen named.senthik", compiler);
            const std::string log = read(path("compile.log"));
            if (*c.refusal) {
                EXPECT_EQ(rc, 13) << compiler << "\n" << log;
                EXPECT_NE(log.find(" Error line " + std::to_string(nameLine) + " :  net name \"" + c.name.substr(0, 60)),
                          std::string::npos) << compiler << "\n" << log;
                EXPECT_NE(log.find(c.refusal), std::string::npos) << compiler << "\n" << log;
                EXPECT_FALSE(std::filesystem::exists(path("named.bsx"))) << compiler;
            } else {
                EXPECT_TRUE(completed(rc)) << compiler << "\n" << log;
            }
        }
        if (*c.refusal)
            continue;
        configure(("PCI5820_0 pci type=QV5820 pod=1 board=" + path("named.board") + "\n").c_str());
        const std::string bsx = path("named.bsx");
        bec.bsxFile = bsx.c_str();
        writeFile(pluginScript, text("dpc " + path("named.dpc") + "\nlog " + calls + "\npin 1 " + c.name + "\npin 2 N2\n"));
        EXPECT_EQ(Wendrak5820_Execute(&bec), 0) << lastMessage();
        EXPECT_EQ(linesOf(read(err), {"ERRORS", "VECTOR"}), std::vector<std::string>{"ERRORS 0"});
        fault(("stuck " + c.name + " 0").c_str());
        EXPECT_EQ(Wendrak5820_Execute(&bec), 1) << lastMessage();
        const std::vector<std::string> failures = linesOf(read(err), {"VECTOR"});
        ASSERT_EQ(failures.size(), 2u) << read(err);
        for (const std::string &line : failures) {
            std::istringstream fields(line);
            std::string vector, number, par, net, pin;
            fields >> vector >> number >> par >> net >> pin;
            EXPECT_EQ(par, "PAR") << line;
            EXPECT_EQ(net, c.name) << line;
            EXPECT_EQ(pin, "1") << line;
        }
    }
}

// One tester pin given to two nets would drive one and sense the other: the compile refuses it,
// naming the pin and both nets, in both families.
TEST_F(WendrakCompiled, ATesterPinOnTwoNetsIsRefused)
{
    std::string senthik = read(path("x5_parpins.senthik"));
    senthik.replace(senthik.find("a PAR P2 2 W"), 12, "a PAR P1 1 W");
    writeFile(path("twice.senthik"), text(senthik));
    for (const char *compiler : {"quorvel5820", "quorvel58x2"}) {
        SCOPED_TRACE(compiler);
        std::filesystem::remove(path("twice.bsx"));
        EXPECT_EQ(compileHere("-parpins x5.gen twice.senthik", compiler), 13) << read(path("compile.log"));
        EXPECT_NE(read(path("compile.log")).find(" tester pin 1 given to two nets, N0 and N2"), std::string::npos)
            << read(path("compile.log"));
        EXPECT_FALSE(std::filesystem::exists(path("twice.bsx")));
    }
}

// A run that was refused on its way (its DPC file cut short, one step long, a line that is no
// command, no DPC file or one that is a FIFO or a folder, no tester plug-in) has no verdict: the earlier run's passing error file goes.
TEST_F(WendrakCompiled, ARefusedRunLeavesNoEarlierPassingErrorFile)
{
    const std::string dpc = read(dpcFile);
    std::string junk = dpc;
    junk.insert(junk.find("1:\n") + 3, "OH junk\n");
    const struct {
        const char *code;
        std::string dpc;
        std::string script;
        uint32_t tester;
    } cases[] = {
        {"#PC01", dpc.substr(0, dpc.find("4:\n")), "", 0},
        {"#EP11", dpc + "5:\nOX\"(1 N0).\"\nEND_VECTOR 5\n", "", 0},
        {"#PC17", junk, "", 0},
        {"#EP02", dpc, "dpc " + path("none.dpc") + "\n", 0},
        {"#EP02", dpc, "dpc " + path("fifo.dpc") + "\n", 0},
        {"#EP02", dpc, "dpc " + path("folder.dpc") + "\n", 0},
        {"#LP01", dpc, "", 7},
    };
    const std::string script = read(pluginScript);
    ASSERT_EQ(::mkfifo(path("fifo.dpc").c_str(), 0600), 0);
    std::filesystem::create_directories(path("folder.dpc"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        writeFile(dpcFile, text(dpc));
        writeFile(pluginScript, text(script));
        bec.testerNumber = 0;
        ASSERT_EQ(Wendrak5820_Execute(&bec), 0) << lastMessage();
        ASSERT_EQ(linesOf(read(err), {"ERRORS"}), std::vector<std::string>{"ERRORS 0"});
        writeFile(dpcFile, text(c.dpc));
        writeFile(pluginScript, text(script + c.script));
        bec.testerNumber = c.tester;
        EXPECT_EQ(Wendrak5820_Execute(&bec), 2);
        EXPECT_NE(lastMessage().find(c.code), std::string::npos) << lastMessage();
        EXPECT_FALSE(std::filesystem::exists(err)) << read(err);
    }
}

// Every way the calls return 2 before a run begins (a BSX file that cannot be read, a TAP mask out of
// range, a program for another pod, no session of the caller's, and on the caller's session a tester
// name that is empty or unknown, a program for another pod or without parallel pins) leaves no earlier passing error
// file either: it went when the call began.
TEST_F(WendrakCompiled, ARefusalBeforeTheStartLeavesNoEarlierPassingErrorFile)
{
    BsxSpec spec;
    spec.tpm1 = spec.tpm2 = {0xC6};
    spec.flags &= ~quorvel::bsx::kFlagLongHeader; // one program section: for pod type 0 only
    const std::string otherPod = bsx("one.bsx", spec);
    const std::string fifo = path("fifo.bsx");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = path("missing.bsx");
    // On a session of the caller's, opened and closed around the call.
    const auto pinTestData = [&](const char *tester, const std::string &file) {
        ParPinTestData data{};
        data.bsxFile = file.c_str();
        data.testerName = tester;
        data.flags = 0x4;
        data.errorFile = err.c_str();
        return data;
    };
    const auto parPinTest = [&](const char *tester, const std::string &file) {
        ICLHandle *session = open("PCI0");
        if (!session || Jestrakx_ResetBoard(session, 0, 0, 1) != 0)
            return -1;
        ParPinTestData data = pinTestData(tester, file);
        const int32_t result = Wendrak5820_ParPinTest(session, &data, nullptr);
        Jestrakx_SwitchOffBoard(session);
        return close(session) == 0 ? result : -1;
    };
    const auto execute = [&](const std::string &file, uint32_t tapMask) {
        bec.bsxFile = file.c_str();
        bec.tapMask = tapMask;
        return Wendrak5820_Execute(&bec);
    };
    const struct {
        const char *code;
        std::function<int32_t()> failing;
    } cases[] = {
        {"#BE16", [&] { return execute(missing, 0); }},
        {"#BE16", [&] { return execute(fifo, 0); }},
        {"#BE17", [&] { return execute(parallelBsx, 0x10); }},
        {"#BE26", [&] { return execute(otherPod, 0); }},
        {"#PT01",
         [&] {
             ParPinTestData data = pinTestData("SIM-ICT", parallelBsx);
             return Wendrak5820_ParPinTest(nullptr, &data, nullptr);
         }},
        {"#PT03", [&] { return parPinTest("", parallelBsx); }},
        {"#PT04", [&] { return parPinTest("NOBODY", parallelBsx); }},
        {"#PT08", [&] { return parPinTest("SIM-ICT", fifo); }},
        {"#PT13", [&] { return parPinTest("SIM-ICT", otherPod); }},
        {"#PT18", [&] { return parPinTest("SIM-ICT", plainBsx); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        // The passing run before it: through the same call.
        const bool onSession = std::string(c.code).rfind("#PT", 0) == 0;
        ASSERT_EQ(onSession ? parPinTest("SIM-ICT", parallelBsx) : execute(parallelBsx, 0), 0) << lastMessage();
        ASSERT_EQ(linesOf(read(err), {"ERRORS"}), std::vector<std::string>{"ERRORS 0"});
        EXPECT_EQ(c.failing(), 2);
        EXPECT_NE(lastMessage().find(c.code), std::string::npos) << lastMessage();
        EXPECT_FALSE(std::filesystem::exists(err)) << read(err);
    }
}

// An earlier error file that the call cannot remove (write-protected here; another account's in a
// sticky folder alike) refuses the call before the controller is opened or the program read, naming
// the file and the reason, and leaves the file as it was.
TEST_F(WendrakCompiled, AnEarlierErrorFileThatCannotGoRefusesTheCall)
{
    writeFile(err, text("ERRORS 0\n"));
    ASSERT_EQ(::chmod(err.c_str(), 0444), 0);
    ParPinTestData data{};
    data.bsxFile = parallelBsx.c_str();
    data.testerName = "SIM-ICT";
    data.flags = 0x4;
    data.errorFile = err.c_str();
    const struct {
        const char *code;
        std::function<int32_t()> call;
    } cases[] = {
        {"#BE47", [&] { return Wendrak5820_Execute(&bec); }},
        // Before the session is looked at: no session of the caller's is needed to be refused.
        {"#PT29", [&] { return Wendrak5820_ParPinTest(nullptr, &data, nullptr); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.call(), 2);
        EXPECT_NE(lastMessage().find(std::string(c.code) + " : The earlier error file " + err +
                                     " cannot be removed (write-protected)"),
                  std::string::npos)
            << lastMessage();
        EXPECT_EQ(read(err), "ERRORS 0\n");
    }
}

// A net that changes hands (x5_handover.senthik): tester pin 3 drives N1 and senses it in access id
// a, then U3 drives it and pin 4 senses it in b. Each preload step releases the pins its access id
// does not drive, and a pin that drives and senses keeps driving: a good board passes with and
// without the Sample/Preload phases, and a stuck net fails at the pins and cells that sense it.
TEST_F(WendrakCompiled, ANetHandedFromATesterPinToAScanDriver)
{
    std::filesystem::copy_file(QV_BOARDS_DIR "/x5_handover.senthik", path("x5_handover.senthik"));
    writeFile(pluginScript, text("dpc " + path("x5_handover.dpc") + "\nlog " + calls + "\npin 3 N1\npin 4 N1\n"));
    const std::string bsx = path("x5_handover.bsx");
    bec.bsxFile = bsx.c_str();
    for (const char *option : {"", "-np ", "-nP "}) {
        SCOPED_TRACE(std::string("options ") + option);
        ASSERT_TRUE(completed(compileHere(std::string("-parpins ") + option + "x5.gen x5_handover.senthik")))
            << read(path("compile.log"));
        const std::string dpc = read(path("x5_handover.dpc"));
        EXPECT_NE(dpc.find("!tristate switched pins:\nIZ\"(3 N1,4 N1),\"\n"), std::string::npos) << dpc;
        controller("PCI5820_0").clearBoardFaults();
        EXPECT_EQ(Wendrak5820_Execute(&bec), 0) << lastMessage();
        EXPECT_EQ(linesOf(read(err), {"ERRORS", "VECTOR"}), std::vector<std::string>{"ERRORS 0"});
        fault("stuck N1 0");
        EXPECT_EQ(Wendrak5820_Execute(&bec), 1) << lastMessage();
        EXPECT_EQ(linesOf(read(err), {"ERRORS", "VECTOR"}),
                  (std::vector<std::string>{"ERRORS 6", "VECTOR   2    TAP2  N1        312",
                                            "VECTOR   2    PAR   N1        3", "VECTOR   4    TAP2  N1        312",
                                            "VECTOR   4    PAR   N1        3", "VECTOR   6    PAR   N1        4",
                                            "VECTOR   8    PAR   N1        4"}));
    }
}

// A flying-probe test compiled with a wiring list (x5_parpins.senthik, -fpt=FPGENERIC) runs through the
// flying-probe plug-in: the wiring list is all comment lines, the probes are placed by their tester
// pins, a good board passes and a stuck net fails at the probe that senses it.
TEST_F(WendrakCompiled, FlyingProbeTestWithAWiringList)
{
    writeFile(path("x5_parpins.opt"),
              text("<PROBE_GROUP_LIST>\n<PROBE_NET_GROUP> G1\n<N>N0</N> <R>1</R>\n<N>N2</N> <R>2</R>\n"
                   "</PROBE_NET_GROUP>\n</PROBE_GROUP_LIST>\n<WIRING_LIST>\n<PROBE_NET_GROUP> G1\n"
                   "<R>1</R> <P>101</P>\n<R>2</R> <P>102</P>\n</PROBE_NET_GROUP>\n</WIRING_LIST>\n"));
    ASSERT_TRUE(completed(compileHere("-fpt=FPGENERIC -fprobes=2 x5.gen x5_parpins.senthik"))) << read(path("compile.log"));
    const std::string dpc = read(dpcFile);
    EXPECT_NE(dpc.find("!<WIRING_LIST>\n"), std::string::npos) << dpc;
    writeFile(pluginScript, text("dpc " + dpcFile + "\nlog " + calls + "\npin 101 N0\npin 102 N2\n"));
    bec.testerNumber = 2;
    EXPECT_EQ(Wendrak5820_Execute(&bec), 0) << lastMessage();
    EXPECT_EQ(linesOf(read(err), {"ERRORS", "VECTOR"}), std::vector<std::string>{"ERRORS 0"});
    EXPECT_EQ(linesOf(read(calls), {"SetProbePosition"}), std::vector<std::string>{"SetProbePosition (101,102)"});
    fault("stuck N0 0");
    EXPECT_EQ(Wendrak5820_Execute(&bec), 1) << lastMessage();
    EXPECT_EQ(linesOf(read(err), {"VECTOR"}),
              (std::vector<std::string>{"VECTOR   1    PAR   N0      101", "VECTOR   3    PAR   N0      101"}));
}

// A flying probe that visits two nets: the wiring list puts tester pin 201 on N0 (sensed) in group 1
// and on N2 (driven) in group 2. The stand-in's probe follows the moves: a good board passes, a stuck
// N2 fails at the second group's vectors that drive it, a stuck N0 only where the probe touches N0,
// and a DPC whose pin id is not the probe on the net fails.
TEST_F(WendrakCompiled, AFlyingProbeMovedBetweenGroups)
{
    writeFile(path("x5_parpins.opt"),
              text("<PROBE_GROUP_LIST>\n<PROBE_NET_GROUP> G1\n<N>N0</N> <R>1</R>\n</PROBE_NET_GROUP>\n"
                   "<PROBE_NET_GROUP> G2\n<N>N2</N> <R>2</R>\n</PROBE_NET_GROUP>\n</PROBE_GROUP_LIST>\n"
                   "<WIRING_LIST>\n<PROBE_NET_GROUP> G1\n<R>1</R> <P>201</P>\n</PROBE_NET_GROUP>\n"
                   "<PROBE_NET_GROUP> G2\n<R>2</R> <P>201</P>\n</PROBE_NET_GROUP>\n</WIRING_LIST>\n"));
    ASSERT_TRUE(completed(compileHere("-fpt=FPGENERIC -fprobes=1 x5.gen x5_parpins.senthik"))) << read(path("compile.log"));
    const std::string dpc = read(dpcFile);
    EXPECT_NE(dpc.find("IL\"(201 N2)"), std::string::npos) << dpc;
    writeFile(pluginScript, text("dpc " + dpcFile + "\nlog " + calls + "\nposition 1 201 N0\nposition 2 201 N2\n"));
    bec.testerNumber = 2;
    EXPECT_EQ(Wendrak5820_Execute(&bec), 0) << lastMessage() << "\n" << read(err);
    EXPECT_EQ(linesOf(read(err), {"ERRORS", "VECTOR"}), std::vector<std::string>{"ERRORS 0"});
    EXPECT_EQ(linesOf(read(calls), {"SetProbePosition"}),
              (std::vector<std::string>{"SetProbePosition (201)", "SetProbePosition (201)"}));
    fault("stuck N2 1");
    EXPECT_EQ(Wendrak5820_Execute(&bec), 1) << lastMessage();
    EXPECT_EQ(linesOf(read(err), {"VECTOR"}),
              (std::vector<std::string>{"VECTOR   1    TAP2  N2        309", "VECTOR   4    TAP2  N2        309"}));
    controller("PCI5820_0").clearBoardFaults();
    fault("stuck N0 0");
    EXPECT_EQ(Wendrak5820_Execute(&bec), 1) << lastMessage();
    EXPECT_EQ(linesOf(read(err), {"VECTOR"}),
              (std::vector<std::string>{"VECTOR   1    PAR   N0      201", "VECTOR   3    PAR   N0      201"}));
    // A probe placed on the wrong net senses that net, whatever net the DPC names: on N2 in group 1
    // (undriven there) it fails where N0 is 0. A probe that the first move does not place is
    // lifted and senses nothing: every compare of group 1 fails.
    controller("PCI5820_0").clearBoardFaults();
    writeFile(pluginScript, text("dpc " + dpcFile + "\nlog " + calls + "\nposition 1 201 N2\nposition 2 201 N2\n"));
    EXPECT_EQ(Wendrak5820_Execute(&bec), 1) << lastMessage();
    EXPECT_EQ(linesOf(read(err), {"VECTOR"}),
              (std::vector<std::string>{"VECTOR   2    PAR   N0      201", "VECTOR   4    PAR   N0      201"}));
    writeFile(pluginScript, text("dpc " + dpcFile + "\nlog " + calls + "\nposition 2 201 N2\n"));
    EXPECT_EQ(Wendrak5820_Execute(&bec), 1) << lastMessage();
    EXPECT_EQ(linesOf(read(err), {"VECTOR"}).size(), 4u) << read(err);
}

// Step on error stops (and waits for 'Action') at the vectors that failed, by a pin or a scan;
// single step at every vector.
TEST_F(WendrakCompiled, StepModesAtEachVector)
{
    const struct {
        const char *fault;
        uint32_t flags;
        std::vector<int> values; // of "Executed vector: 1" to 4
    } cases[] = {
        {nullptr, 0x100000, {64, 64, 64, 64}},
        {"stuck N0 0", 0x100000, {32, 64, 32, 64}},
        {"stuck N2 1", 0x100000, {32, 64, 64, 32}},
        {nullptr, 0x4000, {32, 32, 32, 32}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.fault ? c.fault : "good board") + " flags " + std::to_string(c.flags));
        controller("PCI5820_0").clearBoardFaults();
        if (c.fault)
            fault(c.fault);
        bec.flags = 0x4 | c.flags;
        messages.clear();
        Wendrak5820_ExecuteEx(&bec, &cmd);
        std::vector<std::string> expected;
        for (size_t v = 0; v < c.values.size(); ++v)
            expected.push_back("3 0 " + std::to_string(c.values[v]) + " 0 Executed vector: " + std::to_string(v + 1));
        EXPECT_EQ(linesOf(std::accumulate(messages.begin(), messages.end(), std::string(),
                                          [](std::string a, const std::string &m) { return a + m + "\n"; }),
                          {"3 0"}),
                  expected);
    }
    // 'Action' answering 2 at a vector's end ends the run with that line of the DPC file.
    cmd.actionUserData = &messages;
    cmd.action = [](void *user) {
        const auto &sent = *static_cast<std::vector<std::string> *>(user);
        return !sent.empty() && sent.back().find("Executed vector") != std::string::npos ? 2 : 0;
    };
    messages.clear();
    EXPECT_EQ(Wendrak5820_ExecuteEx(&bec, &cmd), 2);
    EXPECT_EQ(lastMessage(), "Stop on user request on line 14 of DPC file");
}

// The interconnect test compiled without parallel pins: a good board passes, a stuck net fails
// the TAPs that sense it, with its cells in the error file.
TEST_F(WendrakCompiled, TestRun)
{
    bec.bsxFile = plainBsx.c_str();
    EXPECT_EQ(Wendrak5820_Execute(&bec), 0) << lastMessage();
    EXPECT_EQ(bec.result, 0u);
    EXPECT_EQ(linesOf(read(err), {"ERRORS", "VECTOR"}), std::vector<std::string>{"ERRORS 0"});
    fault("stuck N1 0");
    EXPECT_EQ(Wendrak5820_Execute(&bec), 1) << lastMessage();
    EXPECT_EQ(bec.result, 0x3u);
    // N1 reads 0 where vectors 2, 4, 5 and 8 of each configuration expect 1.
    std::vector<std::string> expected = {"ERRORS 8"};
    for (int v : {2, 4, 5, 8})
        expected.push_back(formatted("VECTOR %3d    TAP2  N1        312", v));
    for (int v : {10, 12, 13, 16})
        expected.push_back(formatted("VECTOR %3d    TAP1  N1        186", v));
    EXPECT_EQ(linesOf(read(err), {"ERRORS", "VECTOR"}), expected);
}

// A test run that the controller's watchdog stops (a budget too small for the test) fails every
// TAP and leaves an error file that is partial and counts the stop, in both kinds of run.
TEST_F(WendrakCompiled, AWatchdogStopLeavesAPartialErrorFile)
{
    configure("PCI5820_0 pci type=QV5820 pod=1 watchdog=200 board=" QV_BOARD "\n");
    for (const std::string *bsx : {&plainBsx, &parallelBsx}) {
        SCOPED_TRACE(*bsx);
        std::filesystem::remove(err);
        bec.bsxFile = bsx->c_str();
        EXPECT_EQ(Wendrak5820_Execute(&bec), 1) << lastMessage();
        const std::string text = read(err);
        EXPECT_NE(text.find("+PARTIAL "), std::string::npos) << text;
        EXPECT_NE(text.find(" ! partial results\n"), std::string::npos) << text;
        EXPECT_EQ(linesOf(text, {"WATCHDOG"}),
                  std::vector<std::string>{
                      "WATCHDOG ! the run was stopped by the controller watchdog: the results are incomplete"});
        EXPECT_EQ(linesOf(text, {"ERRORS 0"}), std::vector<std::string>{}) << text;
    }
}

// A program run beside the BRC and EVM files of another compile (board B swaps U3.PA0 and U3.PA1
// between N0 and N1): the program alone or with its BRC file, or a BRC file of other TAPs, is refused
// before the run (#BE46, naming the files and "re-compile"), with no error file; B's program and EVM
// beside A's BRC agree in all they share and are decoded; each program with its own files as before.
TEST_F(WendrakCompiled, AProgramBesideAnotherCompilesFilesIsRefused)
{
    namespace fs = std::filesystem;
    std::string senthik = read(path("x5.senthik"));
    const auto swap = [](std::string &text, const std::string &from, const std::string &to) {
        ASSERT_NE(text.find(from), std::string::npos) << from;
        text.replace(text.find(from), from.size(), to);
    };
    swap(senthik, "a TAP2 U3 315 R\n    b TAP2 U3 316 W", "a TAP2 U3 #R\n    b TAP2 U3 #W");
    swap(senthik, "a TAP2 U3 312 R\n    b TAP2 U3 313 W", "a TAP2 U3 315 R\n    b TAP2 U3 316 W");
    swap(senthik, "a TAP2 U3 #R\n    b TAP2 U3 #W", "a TAP2 U3 312 R\n    b TAP2 U3 313 W");
    const std::string b = path("b");
    fs::create_directories(b);
    writeFile(b + "/x5.senthik", text(senthik));
    fs::copy_file(path("x5.gen"), b + "/x5.gen");
    const std::string command = "cd '" + b + "' && '" QV_BINARY_DIR "/bin/quorvel5820' -h x5.gen x5.senthik > compile.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << read(b + "/compile.log");
    std::string oneTap = read(path("x5.brc"));
    swap(oneTap, "ORD\n1\n2\nEND", "ORD\n1\nEND");
    const struct {
        const char *name;
        std::vector<std::pair<std::string, std::string>> files;
        int32_t result;
    } cases[] = {
        {"program alone copied", {{b + "/x5.bsx", "x5.bsx"}}, 2},
        {"program and BRC copied", {{b + "/x5.bsx", "x5.bsx"}, {b + "/x5.brc", "x5.brc"}}, 2},
        {"BRC of other TAPs", {{"", "x5.brc"}}, 2},
        {"program and EVM copied", {{b + "/x5.bsx", "x5.bsx"}, {b + "/x5.evm", "x5.evm"}}, 1},
        {"own companions", {}, 1},
    };
    fault("stuck N1 0");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string run = path("run");
        fs::remove_all(run);
        fs::create_directories(run);
        for (const char *name : {"x5.bsx", "x5.brc", "x5.evm", "x5.gen", "x5.senthik"})
            fs::copy_file(path(name), run + "/" + name);
        for (const auto &[from, to] : c.files) {
            fs::remove(run + "/" + to);
            if (from.empty())
                writeFile(run + "/" + to, text(oneTap));
            else
                fs::copy_file(from, run + "/" + to);
        }
        const std::string program = run + "/x5.bsx";
        bec.bsxFile = program.c_str();
        writeFile(err, text("ERRORS 0\nEND_ERRORS\n"));
        EXPECT_EQ(Wendrak5820_Execute(&bec), c.result);
        const std::string said = lastMessage();
        if (c.result == 2) {
            EXPECT_NE(said.find(" Error #BE46 : " + program + ", " + run + "/x5.brc and " + run +
                                "/x5.evm are not of one compile: "),
                      std::string::npos) << said;
            EXPECT_NE(said.find("re-compile"), std::string::npos) << said;
            EXPECT_FALSE(fs::exists(err)) << read(err);
        } else {
            EXPECT_NE(read(err).find("\nVECTOR "), std::string::npos) << said << read(err);
        }
    }
}
