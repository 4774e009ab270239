// The MPC5xxx/SPC5 library on the simulated OnCE and Nexus port, through the run time's service
// table.
#include <targets/targettest.h>

#include <qvplatform/library.h>

#include "debug/once.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

extern "C" {
int32_t EnterDebug(void *);
int32_t ExitDebug(void *);
int32_t ReadMemory(void *, uint32_t, int32_t *);
int32_t ReadMemory32(void *, uint32_t, int32_t *);
int32_t WriteMemory(void *, uint32_t, uint32_t);
int32_t WriteMemory32(void *, uint32_t, uint32_t);
const ProcessorRecord *const *GetInfo(void);
}

namespace {

const std::string kBoard = QV_SOURCE_DIR "/data/mpc5.board";

class Ilvard : public targettest::TargetTest {
protected:
    void SetUp() override
    {
        openFile(kBoard);
        ASSERT_EQ(Init(&handle, services, nullptr, "U1"), 0);
    }
    boardsim::debug::Once &model()
    {
        return *debugModel<boardsim::debug::Once>();
    }
    size_t count(const std::string &line)
    {
        return std::count(vexasim::serviceLog().begin(), vexasim::serviceLog().end(), line);
    }
    // The service calls since the last call whose names are listed.
    std::vector<std::string> only(std::initializer_list<const char *> names)
    {
        std::vector<std::string> out;
        for (const std::string &l : vexasim::serviceLog())
            for (const char *n : names)
                if (l.rfind(std::string(n) + "(", 0) == 0)
                    out.push_back(l);
        vexasim::clearServiceLog();
        return out;
    }
    std::string text(void *h, int32_t length = 256)
    {
        std::vector<char> buffer(static_cast<size_t>(std::max(length, 1)), '#');
        EXPECT_EQ(GetErrorMessage(h, buffer.data(), length), 0);
        return std::string(buffer.data());
    }
};

TEST_F(Ilvard, InitCodesAndNames)
{
    const ProcessorRecord *const *info = GetInfo();
    ASSERT_NE(info[1], nullptr);
    EXPECT_STREQ(info[0]->key, "MPC5000");
    EXPECT_STREQ(info[0]->description, "Qorivva/5xxx Power Architecture Automotive MCUs");
    EXPECT_STREQ(info[1]->vendor, "ST");
    EXPECT_EQ(info[2], nullptr);

    // A null scope names the variables by the device: dev.OCR.
    Close(&handle);
    vexasim::clearServiceLog();
    ASSERT_EQ(Init(&handle, services, nullptr, "U1"), 0);
    EXPECT_EQ(only({"DefineInstruction", "DefineGroup", "GetDeviceHandle"}),
              (std::vector<std::string>{
                  "DefineInstruction(\"\", \"U1\", \"ACCESS_ONCE\", \"10001\", 1, \"ONCE\") = 0",
                  "DefineInstruction(\"\", \"U1\", \"ONCE_BYPASS\", \"0000000000\", 1, \"ONCE_BYPASS\") = 0",
                  "DefineInstruction(\"\", \"U1\", \"ONCE_SET_OCR\", \"0000010010\", 32, \"OCR\") = 0",
                  "DefineInstruction(\"\", \"U1\", \"ONCE_ACCESS_NEXUS\", \"0001111100\", 8, \"NEXUS_32\") = 0",
                  "DefineGroup(\"U1.OCR\", \"U1.[0..31]\") = 0", "DefineGroup(\"U1.NEXUS_32\", \"U1.[31..0]\") = 0",
                  "DefineGroup(\"U1.NEXUS_8\", \"U1.[7..0]\") = 0", "GetDeviceHandle(\"\", \"U1\") = 0"}));

    // The codes of Init: the caller's variable is null after every failure.
    RunTimeServices old = *services;
    old.version = 3;
    const std::string longScope(300, 's');
    struct Case {
        const char *what;
        const RunTimeServices *table;
        const char *scope, *device;
        const char *inject;
        int32_t status, skip, result;
    } cases[] = {
        {"version 3", &old, "mcu", "U1", nullptr, 0, 0, 18},
        {"no table", nullptr, "mcu", "U1", nullptr, 0, 0, 1},
        {"no device", services, "mcu", nullptr, nullptr, 0, 0, 13},
        {"unknown scope", services, longScope.c_str(), "U1", nullptr, 0, 0, 12},
        {"unknown device", services, "mcu", "U9", nullptr, 0, 0, 14},
        {"first definition", services, "mcu", "U1", "DefineInstruction", 7, 0, 16},
        {"later definition", services, "mcu", "U1", "DefineInstruction", 2227, 2, 16},
        {"variable", services, "mcu", "U1", "DefineGroup", 10, 1, 15},
        {"device handle", services, "mcu", "U1", "GetDeviceHandle", 2217, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.inject)
            vexasim::injectStatus(c.inject, c.status, "", c.skip);
        void *other = &old;
        EXPECT_EQ(Init(&other, c.table, c.scope, c.device), c.result);
        EXPECT_EQ(other, nullptr);
    }
    EXPECT_EQ(Init(nullptr, services, "mcu", "U1"), 1);
}

TEST_F(Ilvard, EnterDebugRestoresTheModesInItsOrder)
{
    services->SetMode(3);
    services->SetModeB(4);
    services->SetModeC(5);
    services->SetModeD(6);
    services->Service81(7, 8);
    vexasim::clearServiceLog();
    ASSERT_EQ(EnterDebug(handle), 0) << text(handle);
    EXPECT_TRUE(model().debugMode());
    EXPECT_TRUE(model().onceSelected());
    const std::vector<std::string> calls =
        only({"SetMode", "SetModeB", "SetModeC", "SetModeD", "Service81", "Service82", "SelectInstruction"});
    ASSERT_GE(calls.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(calls.end() - 6, calls.end()),
              (std::vector<std::string>{"SelectInstruction(\"\", \"U1\", \"ONCE_ACCESS_NEXUS\") = 0", "Service81(7, 8) = 0",
                                        "SetMode(3) = 0", "SetModeD(6) = 0", "SetModeC(5) = 0", "SetModeB(4) = 0"}));
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 1), std::vector<std::string>{"Service82() = 0"});

    // ExitDebug lets the core run and gives the chain back to the JTAG controller.
    EXPECT_EQ(ExitDebug(handle), 0);
    EXPECT_FALSE(model().debugMode());
    EXPECT_FALSE(model().onceSelected());
    EXPECT_EQ(services->GetMode() * 1000 + services->GetModeB() * 100 + services->GetModeC() * 10 + services->GetModeD(),
              3456);
}

TEST_F(Ilvard, ATargetNeverInDebugModeFailsAfter257Checks)
{
    model().knobs().noDebugMode = true;
    vexasim::clearServiceLog();
    EXPECT_EQ(EnterDebug(handle), 2);
    EXPECT_EQ(count("SelectInstruction(\"\", \"U1\", \"ONCE_BYPASS\") = 0"), 257u);
    EXPECT_EQ(text(handle), "Failed to initialize target into debug mode");
    EXPECT_FALSE(model().onceSelected()) << "ExitDebug was called";
}

TEST_F(Ilvard, BigEndianMemoryThroughTheNexusPort)
{
    ASSERT_EQ(EnterDebug(handle), 0);
    // Bytes 12 34 56 78 in memory: RWD captures 0x12345678, which reads as 0x78563412.
    core().write(0x40000000, 0x78563412, 4);
    int32_t v = 0;
    ASSERT_EQ(ReadMemory32(handle, 0x40000000, &v), 0);
    EXPECT_EQ(static_cast<uint32_t>(v), 0x78563412u);
    using Access = boardsim::debug::Once::NexusAccess;
    const auto rwd = std::find_if(model().nexusLog().rbegin(), model().nexusLog().rend(),
                                  [](const Access &a) { return a.index == 10 && !a.write; }); // the RWD read
    ASSERT_NE(rwd, model().nexusLog().rend());
    EXPECT_EQ(rwd->value, 0x12345678u);
    EXPECT_EQ(model().oddLengthScans(), 0u);
    // The same from a capture the run time hands over.
    vexasim::injectCapture("U1.NEXUS_32", "0b00010010001101000101011001111000");
    ASSERT_EQ(ReadMemory(handle, 0x40000010, &v), 0);
    EXPECT_EQ(static_cast<uint32_t>(v), 0x78563412u);

    // WriteMemory32 of 0x11223344 sends the digits of 0x44332211, and memory holds 44 33 22 11.
    vexasim::clearServiceLog();
    ASSERT_EQ(WriteMemory32(handle, 0x40000004, 0x11223344), 0);
    EXPECT_EQ(only({"SetVariableText", "Service61"}),
              (std::vector<std::string>{
                  "SetVariableText(\"U1.NEXUS_8\", \"0x13\") = 0", "Service61(\"\", \"U1\", 32) = 0",
                  "SetVariableText(\"U1.NEXUS_32\", \"0b01000000000000000000000000000100\") = 0", "Service61(\"\", \"U1\", 8) = 0",
                  "SetVariableText(\"U1.NEXUS_8\", \"0x0F\") = 0", "Service61(\"\", \"U1\", 32) = 0",
                  "SetVariableText(\"U1.NEXUS_32\", \"0b11010000000000000000000000000000\") = 0", "Service61(\"\", \"U1\", 8) = 0",
                  "SetVariableText(\"U1.NEXUS_8\", \"0x15\") = 0", "Service61(\"\", \"U1\", 32) = 0",
                  "SetVariableText(\"U1.NEXUS_32\", \"0b01000100001100110010001000010001\") = 0", "Service61(\"\", \"U1\", 8) = 0",
                  // RWCS read back: its ERR bit tells whether the write was done.
                  "SetVariableText(\"U1.NEXUS_8\", \"0x0E\") = 0", "Service61(\"\", \"U1\", 32) = 0",
                  "SetVariableText(\"U1.NEXUS_32\", \"0x00000000\") = 0", "Service61(\"\", \"U1\", 8) = 0"}));
    EXPECT_EQ(core().read(0x40000004, 4), 0x11223344u);
    ASSERT_EQ(WriteMemory(handle, 0x40000008, 0xCAFEF00D), 0);
    ASSERT_EQ(ReadMemory32(handle, 0x40000008, &v), 0);
    EXPECT_EQ(static_cast<uint32_t>(v), 0xCAFEF00Du);
    EXPECT_EQ(model().oddLengthScans(), 0u);
}

// What a functional test sees on a bad board: every fault is a failure with its own code, and no
// memory access goes out before a successful EnterDebug (nor after ExitDebug).
TEST_F(Ilvard, FaultsAreFailures)
{
    enum Fault { None, NoDebugSystem, NeverHalts, ReadFault, WriteFault };
    struct Case {
        const char *name;
        Fault fault;
        int32_t init, enter, enterCode, read, readCode, write, writeCode;
    } cases[] = {
        {"good core", None, 0, 0, 0, 0, 0, 0, 0},
        // The OnCE instructions (10 bits) do not fit the device's own instruction register.
        {"no debug system (device in BYPASS)", NoDebugSystem, 16, 1, 0, 1, 0, 1, 0},
        {"never halts", NeverHalts, 0, 2, 1, 2, 1000, 2, 1000},
        {"bus fault on read", ReadFault, 0, 0, 0, 2, 1001, 0, 0},
        {"bus fault on write", WriteFault, 0, 0, 0, 0, 0, 2, 1002},
    };
    constexpr uint32_t kRead = 0x40000000, kWrite = 0x40001000;
    // The handle's codes by their texts (the library keeps its own handle).
    const std::map<int32_t, std::string> message{{1, "Failed to initialize target into debug mode"},
                                                 {1000, "Error: Run function EnterDebug() first."},
                                                 {1001, "Error: Memory read failed"},
                                                 {1002, "Error: Memory write failed"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        if (c.fault == NoDebugSystem)
            openText("board mcu\ntap 1\n  device U1 " + std::string(QV_SOURCE_DIR) + "/data/mpc5.bsd\nprocessor U1\n");
        else
            openFile(kBoard);
        ASSERT_EQ(Init(&handle, services, nullptr, "U1"), c.init);
        int32_t v = 0x77;
        if (c.init) {
            ASSERT_EQ(handle, nullptr);
            EXPECT_EQ(EnterDebug(handle), c.enter);
            EXPECT_EQ(ReadMemory32(handle, kRead, &v), c.read);
            EXPECT_EQ(WriteMemory32(handle, kWrite, 1), c.write);
            continue;
        }
        EXPECT_EQ(ReadMemory32(handle, kRead, &v), 2) << "before EnterDebug";
        EXPECT_EQ(text(handle), "Error: Run function EnterDebug() first.");
        EXPECT_EQ(WriteMemory32(handle, kWrite, 1), 2) << "before EnterDebug";
        EXPECT_EQ(text(handle), "Error: Run function EnterDebug() first.");
        if (c.fault == NeverHalts)
            model().knobs().noDebugMode = true;
        core().write(kRead, 0x78563412, 4);
        if (c.fault == ReadFault)
            core().addFaultRegion(kRead, kRead + 3);
        if (c.fault == WriteFault)
            core().addFaultRegion(kWrite, kWrite + 3);

        EXPECT_EQ(EnterDebug(handle), c.enter);
        if (c.enter) {
            EXPECT_EQ(text(handle), message.at(c.enterCode));
        }
        EXPECT_EQ(ReadMemory32(handle, kRead, &v), c.read);
        if (c.read) {
            EXPECT_EQ(text(handle), message.at(c.readCode));
        }
        EXPECT_EQ(static_cast<uint32_t>(v), c.read ? 0x77u : 0x78563412u) << "a failed read leaves the out value alone";
        EXPECT_EQ(WriteMemory32(handle, kWrite, 0xCAFEF00D), c.write);
        if (c.write) {
            EXPECT_EQ(text(handle), message.at(c.writeCode));
        }
        EXPECT_EQ(core().read(kWrite, 4), c.write ? 0u : 0xCAFEF00Du);
        if (c.enter == 0) {
            // After ExitDebug the core runs and the port is out of the chain again.
            EXPECT_EQ(ExitDebug(handle), 0);
            EXPECT_EQ(ReadMemory32(handle, kRead + 4, &v), 2);
            EXPECT_EQ(text(handle), "Error: Run function EnterDebug() first.");
        }
    }
}

TEST_F(Ilvard, AScanLongerThanTheRegisterLeavesItsLastBits)
{
    ASSERT_EQ(EnterDebug(handle), 0);
    // A 32-bit data scan where the port waits for its 8-bit register select: the select register
    // holds the last eight bits shifted in (0x13: a write of RWA), as a data register does.
    ASSERT_EQ(services->Service61("", "U1", 32), 0);
    ASSERT_EQ(services->SetVariableText("U1.NEXUS_32", "0x13000000"), 0);
    ASSERT_EQ(services->Service79(services->GetDeviceHandle("", "U1", nullptr), 0), 0);
    EXPECT_EQ(model().oddLengthScans(), 1u);
    EXPECT_TRUE(model().nexusLog().empty());
    // The port now takes RWA's data.
    ASSERT_EQ(services->Service61("", "U1", 32), 0);
    ASSERT_EQ(services->SetVariableText("U1.NEXUS_32", "0x00000100"), 0);
    ASSERT_EQ(services->Service79(services->GetDeviceHandle("", "U1", nullptr), 0), 0);
    ASSERT_EQ(model().nexusLog().size(), 1u);
    EXPECT_EQ(model().nexusLog()[0].index, 9u);
    EXPECT_TRUE(model().nexusLog()[0].write);
    EXPECT_EQ(model().nexusLog()[0].value, 0x100u);
    // The library's own accesses go on, their scans of the port's lengths.
    ASSERT_EQ(services->Service61("", "U1", 8), 0);
    ASSERT_EQ(WriteMemory32(handle, 0x100, 0x01020304), 0);
    EXPECT_EQ(core().read(0x100, 4), 0x01020304u);
    EXPECT_EQ(model().oddLengthScans(), 1u);
}

TEST_F(Ilvard, FailuresAndMessages)
{
    // Null handles: 1 from the operations, a fixed text from GetErrorMessage.
    int32_t v = 0;
    for (int32_t r : {EnterDebug(nullptr), ExitDebug(nullptr), ReadMemory32(nullptr, 0, &v), WriteMemory(nullptr, 0, 0)})
        EXPECT_EQ(r, 1);
    EXPECT_EQ(text(nullptr), "Unknown error in MPC5000 module");

    // Nothing to report: an empty text, not what the buffer held.
    EXPECT_EQ(text(handle), "");
    EXPECT_EQ(ReadMemory32(handle, 0, nullptr), 2);
    EXPECT_EQ(text(handle), "Bad parameter passed to a function (NULL pointer)");
    EXPECT_EQ(text(handle, 1), "") << "a length of 1 writes only the zero";
    EXPECT_EQ(text(handle, 4), "Bad");
    char untouched[4] = {'x', 'y', 'z', '\0'};
    EXPECT_EQ(GetErrorMessage(handle, untouched, 0), 0);
    EXPECT_STREQ(untouched, "xyz");
    EXPECT_EQ(GetErrorMessage(handle, nullptr, 10), 0);

    // A run-time failure: its text as an argument of the wording (a '%' stays as it is), or the
    // status alone when the run time has none or its table is older than version 2.
    vexasim::injectStatus("Service79", 2300, "scan %s failed");
    EXPECT_EQ(EnterDebug(handle), 2);
    EXPECT_EQ(text(handle), "VEXA error 'scan %s failed' (code 2300) in MPC5000 module");
    ASSERT_EQ(EnterDebug(handle), 0);
    vexasim::injectStatus("SetVariableText", 4711);
    EXPECT_EQ(WriteMemory32(handle, 0, 0), 2);
    EXPECT_EQ(text(handle), "VEXA error 4711 in MPC5000 module");
}

TEST_F(Ilvard, LoadsByItsThirtyTwoBitName)
{
    setenv("BST64", QV_BINARY_DIR "/lib", 1);
    qvp::Library library;
    ASSERT_TRUE(library.load("ilvard")) << library.errorText();
    EXPECT_NE(library.fileName().find("libilvard.so"), std::string::npos) << library.fileName();
    // Its own build of the same source: another file, the same processors.
    auto getInfo = reinterpret_cast<decltype(&GetInfo)>(library.resolve("GetInfo"));
    ASSERT_NE(getInfo, nullptr);
    EXPECT_NE(reinterpret_cast<void *>(getInfo), reinterpret_cast<void *>(&GetInfo)) << "a file of its own";
    const ProcessorRecord *const *mine = getInfo();
    const ProcessorRecord *const *wide = GetInfo();
    for (int i = 0; wide[i] || mine[i]; ++i) {
        ASSERT_TRUE(wide[i] && mine[i]) << i;
        EXPECT_STREQ(mine[i]->key, wide[i]->key);
        EXPECT_STREQ(mine[i]->description, wide[i]->description);
    }
}

} // namespace
