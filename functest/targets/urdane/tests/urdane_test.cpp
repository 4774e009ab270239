// The MPC5xx/8xx library on the simulated interface module and development port, through the run
// time's service table.
#include <targets/faulttable.h>
#include <targets/targettest.h>

#include "debug/devport.h"

#include <algorithm>
#include <string>
#include <vector>

extern "C" {
int32_t InitEx(void **, const RunTimeServices *, const char *, const char *, const char *, int32_t);
int32_t EnterDebug(void *);
int32_t ExitDebug(void *);
int32_t GetDebugID(void *, int32_t *);
int32_t ReadRegister(void *, int32_t, int32_t *);
int32_t WriteRegister(void *, int32_t, int32_t);
int32_t ReadMemory(void *, uint32_t, int32_t *);
int32_t ReadMemory8(void *, uint32_t, int32_t *);
int32_t ReadMemory16(void *, uint32_t, int32_t *);
int32_t ReadMemory32(void *, uint32_t, int32_t *);
int32_t WriteMemory(void *, uint32_t, uint32_t);
int32_t WriteMemory8(void *, uint32_t, uint32_t);
int32_t WriteMemory16(void *, uint32_t, uint32_t);
int32_t WriteMemory32(void *, uint32_t, uint32_t);
int32_t LoadMemory(void *, uint32_t, const uint8_t *, uint32_t);
int32_t SaveMemory(void *, uint32_t, uint8_t *, uint32_t);
int32_t RunProgram(void *, uint32_t, const uint8_t *, uint32_t, uint32_t, uint32_t);
int32_t SetBreakpoint(void *, uint32_t);
const ProcessorRecord *const *GetInfo(void);
}

namespace {

using boardsim::debug::DevPort;

const std::string kData = QV_SOURCE_DIR "/data";

// A board with the module and the port, the devport options given.
std::string board(const std::string &options, const std::string &device = "")
{
    return "tap 1\n  device U1 " + kData + "/rzc406.bsd " + device +
           "\nprocessor U1 registers 32 fault 0x00F00000..0x00F0FFFF\ndebug U1 devport " + options + "\n";
}

class Urdane : public targettest::TargetTest {
protected:
    void SetUp() override { open(kData + "/mpc.board"); }
    void open(const std::string &file, const char *key = "MPC500")
    {
        openFile(file);
        ASSERT_EQ(InitEx(&handle, services, key, nullptr, "U1", 0), 0);
    }
    void reopenText(const std::string &text, const char *key = "MPC500")
    {
        TearDown();
        openText(text);
        ASSERT_EQ(InitEx(&handle, services, key, nullptr, "U1", 0), 0);
    }
    DevPort &model()
    {
        return *debugModel<DevPort>();
    }
    void enter()
    {
        ASSERT_EQ(EnterDebug(handle), 0) << message();
        vexasim::clearServiceLog();
        model().clearFrames();
    }
    // Memory of the big-endian processor.
    uint32_t memory(uint32_t address, unsigned bytes)
    {
        uint32_t v = 0;
        for (unsigned i = 0; i < bytes; ++i)
            v = v << 8 | static_cast<uint32_t>(core().read(address + i, 1));
        return v;
    }
    std::vector<uint32_t> words(DevPort::Kind kind)
    {
        std::vector<uint32_t> out;
        for (const DevPort::Frame &f : model().frames())
            if (f.kind == kind)
                out.push_back(f.word);
        return out;
    }
};

TEST_F(Urdane, KeysRecordsDefinitionsAndNullHandles)
{
    const ProcessorRecord *const *info = GetInfo();
    ASSERT_NE(info[0], nullptr);
    ASSERT_NE(info[1], nullptr);
    EXPECT_EQ(info[2], nullptr);
    EXPECT_STREQ(info[0]->key, "MPC500");
    EXPECT_STREQ(info[0]->shortName, "MPC5xx");
    EXPECT_STREQ(info[1]->key, "MPC800");
    EXPECT_STREQ(info[1]->description, "MPC8xx family");
    EXPECT_STREQ(info[1]->vendor, "NXP");
    EXPECT_EQ(info[1]->dataWidth * 100 + info[1]->addressWidth, 3232);

    // A key of neither record gives 17 before anything reaches the run time.
    Close(&handle);
    vexasim::clearServiceLog();
    void *other = nullptr;
    EXPECT_EQ(InitEx(&other, services, "MPC555", nullptr, "U1", 0), 17);
    EXPECT_EQ(other, nullptr);
    EXPECT_TRUE(vexasim::serviceLog().empty());

    // Keys are compared without regard to case; the variables and instructions as the module has them.
    ASSERT_EQ(InitEx(&handle, services, "mpc800", "mpc", "U1", 0), 0);
    const std::vector<std::string> &log = vexasim::serviceLog();
    ASSERT_EQ(log.size(), 18u);
    EXPECT_EQ(log[0], "DefineGroup(\"mpc.U1.ID_DATA\", \"mpc.U1.[31..0]\") = 0");
    EXPECT_EQ(log[3], "DefineVariable(\"mpc.U1.SP_DATAVALID\", \"mpc.U1.[73]\") = 0");
    EXPECT_EQ(log[10], "DefineGroup(\"mpc.U1.SP_TXDATA\", \"mpc.U1.[66..35]\") = 0");
    EXPECT_EQ(log[14], "DefineGroup(\"mpc.U1.SP_RXDATA\", \"mpc.U1.[31..0]\") = 0");
    EXPECT_EQ(log[15], "DefineInstruction(\"mpc\", \"U1\", \"QV_MPC5XX_IDCODE\", \"00000010\", 32, \"\") = 0");
    EXPECT_EQ(log[16], "DefineInstruction(\"mpc\", \"U1\", \"QV_MPC5XX_FREQREG\", \"00010011\", 27, \"\") = 0");
    EXPECT_EQ(log[17], "DefineInstruction(\"mpc\", \"U1\", \"QV_MPC5XX_SPIPROG\", \"00100001\", 74, \"\") = 0");
    EXPECT_EQ(Init(&other, services, "nowhere", "U1"), 12);
    EXPECT_EQ(Init(&other, services, "mpc", "U9"), 14);
    EXPECT_EQ(Init(&other, services, "mpc", nullptr), 13);
    EXPECT_EQ(other, nullptr);

    // A null handle gives 2 in every export.
    int32_t v = 0;
    uint8_t b[4] = {};
    for (int32_t r : {EnterDebug(nullptr), ExitDebug(nullptr), GetDebugID(nullptr, &v), ReadRegister(nullptr, 1, &v),
                      WriteRegister(nullptr, 1, 1), ReadMemory(nullptr, 0, &v), ReadMemory8(nullptr, 0, &v),
                      WriteMemory16(nullptr, 0, 1), LoadMemory(nullptr, 0, b, 4), SaveMemory(nullptr, 0, b, 4),
                      RunProgram(nullptr, 0, b, 4, 0, 0), SetBreakpoint(nullptr, 0)})
        EXPECT_EQ(r, 2);
    char text[8];
    EXPECT_EQ(GetErrorMessage(nullptr, text, sizeof text), 2);
}

TEST_F(Urdane, EnterDebugResetsIntoDebugModeAndStopsTheWatchdog)
{
    struct Case {
        const char *key;
        std::string options;
        uint32_t base, sypcr, value;
    } cases[] = {
        {"MPC500", "immr 0x01000A22 sypcr 0xFFFFFF0F", 0x00400000, 0x006FC004, 0xFFFFFF0B},
        {"MPC800", "mpc8xx immr 0xFF002000 sypcr 0x00000FFF", 0xFF000000, 0xFF000004, 0x00000FFB},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        reopenText(board(c.options), c.key);
        ASSERT_EQ(model().sypcrAddress(), c.sypcr);
        ASSERT_EQ(EnterDebug(handle), 0) << message();
        EXPECT_EQ(model().frequency(), 10000000u);
        EXPECT_EQ(core().resetCount(), 1u);
        EXPECT_TRUE(core().halted());
        EXPECT_EQ(memory(c.sypcr, 4), c.value);
        // The second reset frame is the first the port sees (the first goes while the reset is held),
        // then IMMR through DPDR, the watchdog register read and written back from the internal base.
        const std::vector<DevPort::Frame> &f = model().frames();
        ASSERT_GE(f.size(), 7u);
        EXPECT_EQ(f[0].kind, DevPort::Kind::Command);
        EXPECT_EQ(f[0].word, 0u);
        EXPECT_EQ(f[1].word, 0x7C1E9AA6u);
        EXPECT_EQ(f[2].word, 0x7C169BA6u);
        EXPECT_EQ(f[5].word, 0x3D600000u | c.sypcr >> 16);
        EXPECT_EQ(f[6].word, 0x616B0000u | (c.sypcr & 0xFFFF));
    }
}

TEST_F(Urdane, EnterDebugFailures)
{
    struct Case {
        std::string board;
        const char *text;
    } cases[] = {
        {board("", "idcode 0x168FE11F"), "Error: Invalid or missing QV1249/rzc-406 module"},
        {board("nocpu"), "Error: No target CPU found (check connection)"},
        {board("notready"), "Error: CPU debug status not Ready"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        reopenText(c.board);
        EXPECT_EQ(EnterDebug(handle), 2);
        EXPECT_EQ(message(), c.text);
    }
}

// What a functional test sees on a bad board: every fault is a failure with its own code, and
// nothing reaches the processor before a successful EnterDebug.
TEST_F(Urdane, FaultsAreFailures)
{
    enum Fault { None, ReadFault, WriteFault, LoadFault };
    struct Case {
        const char *name;
        std::string board;
        Fault fault;
        targettest::FaultResults want;
    } cases[] = {
        {"good core", board(""), None, {0, 0, 0, 0, 0, 0}},
        {"no debug system (module in BYPASS)",
         "tap 1\n  device U1 " + kData + "/rzc406.bsd\nprocessor U1 registers 32\n", None, {2, 1022, 2, 1011, 2, 1011}},
        {"no processor behind the module", board("nocpu"), None, {2, 1020, 2, 1011, 2, 1011}},
        {"never halts (port never ready)", board("notready"), None, {2, 1021, 2, 1011, 2, 1011}},
        {"bus fault on read", board(""), ReadFault, {0, 0, 2, 1024, 0, 0}},
        {"bus fault on write", board(""), WriteFault, {0, 0, 0, 0, 2, 1024}},
        {"block load into a fault region", board(""), LoadFault, {0, 0, 0, 0, 0, 0}},
    };
    constexpr uint32_t kRead = 0x2000, kWrite = 0x3000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reopenText(c.board);
        core().write(kRead, 0x78563412, 4); // big-endian on the processor's bus: 0x12345678
        if (c.fault == ReadFault)
            core().addFaultRegion(kRead, kRead + 3);
        if (c.fault == WriteFault)
            core().addFaultRegion(kWrite, kWrite + 3);
        if (c.fault == LoadFault)
            core().addFaultRegion(kWrite + 0x108, kWrite + 0x10B);
        int32_t v = 0x77;
        targettest::expectFaultResults(
            *static_cast<qvtarget::DebugHandle *>(handle), c.want, 1011, [&] { return EnterDebug(handle); },
            [&] { return ReadMemory32(handle, kRead, &v); }, [&] { return WriteMemory32(handle, kWrite, 0xCAFEF00D); });
        EXPECT_EQ(v, c.want.read ? 0x77 : 0x12345678) << "a failed read leaves the out value alone";
        EXPECT_EQ(memory(kWrite, 4), c.want.write ? 0u : 0xCAFEF00Du);
        if (c.fault == WriteFault) {
            // The fault is reported by the write itself, and the next access is answered again.
            EXPECT_EQ(WriteMemory8(handle, kWrite + 1, 5), 2);
            EXPECT_EQ(message(), "Error: CPU invalid debug status (0x2)");
            EXPECT_EQ(WriteMemory32(handle, kWrite + 4, 0x11223344), 0) << message();
            EXPECT_EQ(memory(kWrite + 4, 4), 0x11223344u);
        }
        if (c.fault == LoadFault) {
            // The fault seen by the block's end command (the third of four words) and by a data
            // frame (the third of eight): each load fails with the exception, ends its block, and
            // every later export at good addresses works.
            std::vector<uint8_t> block(32);
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = static_cast<uint8_t>(i + 1);
            for (uint32_t length : {16u, 32u}) {
                SCOPED_TRACE(length);
                EXPECT_EQ(LoadMemory(handle, kWrite + 0x100, block.data(), length), 2);
                EXPECT_EQ(message(), "Error: CPU invalid debug status (0x2)");
                EXPECT_FALSE(model().blockLoad());
                EXPECT_EQ(ReadMemory32(handle, kRead, &v), 0) << message();
                EXPECT_EQ(v, 0x12345678);
                EXPECT_EQ(WriteMemory32(handle, kWrite + 0x200, 0xCAFEF00D), 0) << message();
                EXPECT_EQ(memory(kWrite + 0x200, 4), 0xCAFEF00Du);
                EXPECT_EQ(LoadMemory(handle, kWrite + 0x300, block.data(), 10), 0) << message();
                std::vector<uint8_t> back(10);
                EXPECT_EQ(SaveMemory(handle, kWrite + 0x300, back.data(), 10), 0) << message();
                EXPECT_EQ(back, std::vector<uint8_t>(block.begin(), block.begin() + 10));
            }
        }
    }
}

TEST_F(Urdane, FrameMarkerAlternatesAcrossEveryFrame)
{
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    int32_t v = 0;
    ASSERT_EQ(ReadRegister(handle, 3, &v), 0);
    std::vector<int> marks;
    size_t scans = 0;
    for (const std::string &l : vexasim::serviceLog()) {
        if (l.rfind("SetVariableInt(\"U1.SP_DATAVALID\", ", 0) == 0)
            marks.push_back(l[l.find(", ") + 2] - '0');
        scans += l == "Scan() = 0";
    }
    // Two reset frames, IMMR (4), watchdog read (6) and write (5, then the two no-ops whose
    // captures bring the write's answers), then the register read (3).
    ASSERT_EQ(marks.size(), 22u);
    EXPECT_EQ(scans, marks.size() + 2); // the identification and the clock scans carry no frame
    for (size_t i = 0; i < marks.size(); ++i)
        EXPECT_EQ(marks[i], i % 2 == 0 ? 1 : 0) << i;

    // A scan that repeats the last frame reaches the port no more.
    const size_t frames = model().frames().size();
    ASSERT_EQ(services->Scan(), 0);
    EXPECT_EQ(model().frames().size(), frames);
    ASSERT_TRUE(core().writeRegister(3, 0x600DF00D));
    ASSERT_EQ(ReadRegister(handle, 3, &v), 0) << message();
    EXPECT_EQ(static_cast<uint32_t>(v), 0x600DF00Du);
}

TEST_F(Urdane, GeneralPurposeRegisters)
{
    enter();
    for (int32_t n = 0; n < 32; ++n)
        ASSERT_EQ(WriteRegister(handle, n, static_cast<int32_t>(0x01010101u * n + 0x8000u)), 0) << n;
    // Each write is lis rn, then ori rn, rn, then two no-ops whose captures bring their answers.
    ASSERT_EQ(words(DevPort::Kind::Instruction).size(), 128u);
    EXPECT_EQ(words(DevPort::Kind::Instruction)[20], 0x3CA00505u);
    EXPECT_EQ(words(DevPort::Kind::Instruction)[21], 0x60A58505u);
    EXPECT_EQ(words(DevPort::Kind::Instruction)[22], 0x7C000038u);
    EXPECT_EQ(words(DevPort::Kind::Instruction)[23], 0x7C000038u);
    for (unsigned n = 0; n < 32; ++n) {
        uint64_t held = 0;
        core().readRegister(n, &held);
        EXPECT_EQ(held, 0x01010101u * n + 0x8000u) << n;
    }
    for (unsigned n = 0; n < 32; ++n)
        core().writeRegister(n, 0xA5000000u | n << 8 | n);
    for (int32_t n = 0; n < 32; ++n) {
        int32_t v = 0;
        ASSERT_EQ(ReadRegister(handle, n, &v), 0) << n;
        EXPECT_EQ(static_cast<uint32_t>(v), 0xA5000000u | uint32_t(n) << 8 | uint32_t(n));
    }

    // Register 32 is refused before anything is sent, with the out value 0.
    vexasim::clearServiceLog();
    int32_t v = 7;
    EXPECT_EQ(ReadRegister(handle, 32, &v), 2);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(WriteRegister(handle, 32, 1), 2);
    EXPECT_TRUE(vexasim::serviceLog().empty());
    EXPECT_EQ(message(), "Error: invalid register number");

    // The identification word is IMMR.
    ASSERT_EQ(GetDebugID(handle, &v), 0);
    EXPECT_EQ(static_cast<uint32_t>(v), 0x01000A22u);
}

TEST_F(Urdane, MemoryAccessesOfEachWidth)
{
    enter();
    struct Alignment {
        const char *what;
        int32_t (*call)(void *);
        int32_t result;
    } alignment[] = {
        {"WriteMemory32 +2", [](void *h) { return WriteMemory32(h, 0x1002, 1); }, 2},
        {"WriteMemory16 +1", [](void *h) { return WriteMemory16(h, 0x1001, 1); }, 2},
        {"ReadMemory32 +2", [](void *h) { int32_t x; return ReadMemory32(h, 0x1002, &x); }, 2},
        {"ReadMemory +1", [](void *h) { int32_t x; return ReadMemory(h, 0x1001, &x); }, 2},
    };
    for (const Alignment &a : alignment) {
        SCOPED_TRACE(a.what);
        vexasim::clearServiceLog();
        EXPECT_EQ(a.call(handle), a.result);
        EXPECT_TRUE(vexasim::serviceLog().empty());
        EXPECT_EQ(message(), "Error: Incorrect address allignment");
    }

    ASSERT_EQ(WriteMemory8(handle, 0x1002, 0x5A), 0) << message();
    ASSERT_EQ(WriteMemory32(handle, 0x1004, 0x11223344), 0) << message();
    ASSERT_EQ(WriteMemory16(handle, 0x100A, 0xBEEF), 0) << message();
    ASSERT_EQ(WriteMemory(handle, 0x100C, 0xCAFEF00D), 0) << message();
    EXPECT_EQ(memory(0x1000, 4), 0x00005A00u);
    EXPECT_EQ(memory(0x1004, 4), 0x11223344u);
    EXPECT_EQ(memory(0x1008, 4), 0x0000BEEFu);
    EXPECT_EQ(memory(0x100C, 4), 0xCAFEF00Du);

    struct Read {
        int32_t (*call)(void *, uint32_t, int32_t *);
        uint32_t address, value;
    } reads[] = {{ReadMemory8, 0x1002, 0x5A}, {ReadMemory8, 0x1007, 0x44}, {ReadMemory16, 0x1002, 0x5A00},
                 {ReadMemory16, 0x100A, 0xBEEF}, {ReadMemory32, 0x1004, 0x11223344}, {ReadMemory, 0x100C, 0xCAFEF00D}};
    for (const Read &r : reads) {
        SCOPED_TRACE(r.address);
        int32_t v = 0;
        ASSERT_EQ(r.call(handle, r.address, &v), 0) << message();
        EXPECT_EQ(static_cast<uint32_t>(v), r.value);
    }

    // A load from a faulting region is answered with an exception.
    int32_t v = 0;
    EXPECT_EQ(ReadMemory32(handle, 0x00F00010, &v), 2);
    EXPECT_EQ(message(), "Error: CPU invalid debug status (0x2)");
}

TEST_F(Urdane, LoadMemorySplitsIntoBytesAndBlockWords)
{
    enter();
    core().write(0x2009, 0xEE, 1);
    const uint8_t block[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    ASSERT_EQ(LoadMemory(handle, 0x2003, block, 6), 0) << message();
    // One byte store at 0x2003, the block (one word from bytes 1 to 4, big-endian, then the closing
    // word 0), one byte store at 0x2008.
    EXPECT_EQ(words(DevPort::Kind::Data), (std::vector<uint32_t>{0x02030405, 0}));
    EXPECT_EQ(words(DevPort::Kind::Command), (std::vector<uint32_t>{0xC6000000, 0x86000000}));
    const std::vector<uint32_t> ins = words(DevPort::Kind::Instruction);
    EXPECT_EQ(std::count(ins.begin(), ins.end(), 0x998B0000u), 2);
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(core().read(0x2003 + i, 1), block[i]) << i;
    EXPECT_EQ(core().read(0x2009, 1), 0xEEu);

    // A 4 KiB block with an odd head and tail, and saved back.
    std::vector<uint8_t> big(4096);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    ASSERT_EQ(LoadMemory(handle, 0x3001, big.data(), 4096), 0) << message();
    for (size_t i = 0; i < big.size(); ++i)
        ASSERT_EQ(core().read(0x3001 + i, 1), big[i]) << i;
    std::vector<uint8_t> back(4096 - 4, 0);
    ASSERT_EQ(SaveMemory(handle, 0x3003, back.data(), static_cast<uint32_t>(back.size())), 0) << message();
    EXPECT_TRUE(std::equal(back.begin(), back.end(), big.begin() + 2));
}

TEST_F(Urdane, RunProgramLoadsSetsTheStartAndLetsTheCoreRun)
{
    enter();
    const uint8_t program[8] = {0x38, 0x60, 0x00, 0x01, 0x48, 0x00, 0x00, 0x00};
    int32_t r = RunProgram(handle, 0x4000, program, 8, 0x4000, 0x100);
    EXPECT_EQ(r, 2);
    EXPECT_TRUE(vexasim::serviceLog().empty());
    EXPECT_EQ(message(), "Error: StopAddress not supported. Set to 0x0");

    ASSERT_EQ(RunProgram(handle, 0x4000, program, 8, 0x4004, 0), 0) << message();
    EXPECT_EQ(model().starts(), std::vector<uint32_t>{0x4004});
    EXPECT_FALSE(core().halted());
    EXPECT_EQ(core().pc(), 0x4004u);
    EXPECT_EQ(memory(0x4000, 4), 0x38600001u);
    EXPECT_EQ(words(DevPort::Kind::Instruction).back(), 0x4C000064u);
}

TEST_F(Urdane, ARejectedBlockFrameEndsTheLoad)
{
    enter();
    // The module loses the command that starts the block (the fifth frame: lis and ori of r30, addi,
    // mtspr 26), so the port takes the data words for frames outside a block load. No frame follows
    // the block here: only the block's own checks can see it.
    model().knobs().loseFrame = 5;
    const uint8_t block[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(LoadMemory(handle, 0x5000, block, 12), 2);
    EXPECT_EQ(message(), "Error: CPU invalid debug status (0x1)");
    EXPECT_EQ(memory(0x5000, 4), 0u);

    // RunProgram stops there too: the core is not started.
    enter();
    model().knobs().loseFrame = 5;
    EXPECT_EQ(RunProgram(handle, 0x5000, block, 12, 0x5000, 0), 2);
    EXPECT_EQ(message(), "Error: CPU invalid debug status (0x1)");
    EXPECT_TRUE(model().starts().empty());
    EXPECT_TRUE(core().halted());
    EXPECT_EQ(words(DevPort::Kind::Instruction).size(), 4u);
}

TEST_F(Urdane, MessagesOfTheLibraryAndTheRunTime)
{
    EXPECT_EQ(message(), "Error, invalid error code 0");
    EXPECT_EQ(SetBreakpoint(handle, 0x1000), 2);
    EXPECT_EQ(message(), "Error: Function not implemented");
    // A run-time failure follows the library's text directly.
    vexasim::injectStatus("Scan", 2300, "scan failed: cable lost");
    EXPECT_EQ(EnterDebug(handle), 2);
    EXPECT_EQ(message(), "Error: Function not implementedscan failed: cable lost");

    void *fresh = nullptr;
    ASSERT_EQ(Init(&fresh, services, nullptr, "U1"), 0);
    vexasim::injectStatus("SelectInstruction", 2219, "unknown instruction");
    EXPECT_EQ(EnterDebug(fresh), 2);
    char text[64];
    ASSERT_EQ(GetErrorMessage(fresh, text, sizeof text), 0);
    EXPECT_STREQ(text, "VEXA error occurred: unknown instruction");
    ASSERT_EQ(GetErrorMessage(fresh, text, 6), 0);
    EXPECT_STREQ(text, "VEXA ");
    vexasim::injectStatus("SelectInstruction", 2219);
    EXPECT_EQ(EnterDebug(fresh), 2);
    ASSERT_EQ(GetErrorMessage(fresh, text, sizeof text), 0);
    EXPECT_STREQ(text, "VEXA error occurred:  VEXA ErrorCode = 2219");
    EXPECT_EQ(GetErrorMessage(fresh, text, 0), 10);
    EXPECT_EQ(GetErrorMessage(fresh, nullptr, 5), 11);
    Close(&fresh);
}

} // namespace
