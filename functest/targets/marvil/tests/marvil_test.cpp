// The MIPS32 microcontroller library on the simulated EJTAG port, through the run time's service
// table over the simulated board.
#include <targets/frame.h>
#include <targets/targettest.h>
#include <vexa/vexaservices.h>

#include <boardsim/board.h>
#include <pirrel/pirrelsim.h>

#include "debug/ejtag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

extern "C" {
// The exports are declared by hand with C linkage, so the linker matches them by name alone: a
// parameter list that differs from the library's still builds and passes wrong arguments at run
// time. Init, InitEx and Close take the address of the handle, the operations the handle itself.
int32_t Init(void **, const RunTimeServices *, const char *, const char *);
int32_t InitEx(void **, const RunTimeServices *, const char *, const char *, const char *, int32_t);
int32_t Close(void **);
int32_t EnterDebug(void *);
int32_t ExitDebug(void *);
int32_t GetDebugID(void *, int32_t *);
int32_t ReadRegister(void *, int32_t, int32_t *);
int32_t WriteRegister(void *, int32_t, int32_t);
int32_t ReadMemory(void *, uint32_t, int32_t *);
int32_t ReadMemory8(void *, uint32_t, int32_t *);
int32_t ReadMemory16(void *, uint32_t, int32_t *);
int32_t ReadMemory32(void *, uint32_t, int32_t *);
int32_t WriteMemory8(void *, uint32_t, uint32_t);
int32_t WriteMemory16(void *, uint32_t, uint32_t);
int32_t WriteMemory32(void *, uint32_t, uint32_t);
int32_t LoadMemory(void *, uint32_t, const uint8_t *, uint32_t);
int32_t SaveMemory(void *, uint32_t, uint8_t *, uint32_t);
int32_t GetErrorMessage(void *, char *, int32_t);
const ProcessorRecord *const *GetInfo(void);
}

namespace {

const std::string kData = QV_SOURCE_DIR "/data";
// The MIPS word for JR $31. It closes the instruction sequences expected in the word logs below;
// with $31 holding 0xFF200200 it sends the core back to the address where the debug port feeds it
// the next words.
constexpr uint32_t kJr = 0x03E00008;

// Opens the library on device U1 of a simulated board and gives the tests two views of each
// operation: the service calls the library made, and the words, registers and memory the simulated
// core ended up with.
class Marvil : public ::testing::Test {
protected:
    // The order matters: the board has to be open before the service table is attached, and Init
    // needs that table. A fatal assertion ends SetUp at once, so the later members then keep their
    // null initial values.
    void SetUp() override
    {
        table = SflInit("boardsim", 0);
        ASSERT_NE(table, nullptr);
        const std::string text = "board=" + kData + "/mcu.board";
        ASSERT_EQ(SFL_OP(table, open_sfl)(text.c_str()), 0) << PirrelSim_BoardError();
        services = vexasim::attachServices();
        ASSERT_NE(services, nullptr);
        ASSERT_EQ(Init(&handle, services, nullptr, "U1"), 0);
    }
    void TearDown() override
    {
        // gtest runs TearDown even after a fatal failure in SetUp, hence the test of table. The
        // library handle is closed first, while the board and the services it was opened on still
        // exist.
        Close(&handle);
        if (table) {
            SFL_OP(table, close_sfl)();
            SflExit(table);
        }
    }
    boardsim::Board &board() { return *static_cast<boardsim::Board *>(PirrelSim_SessionBoard(nullptr)); }
    boardsim::Processor &core() { return *board().processor("U1"); }
    boardsim::debug::Ejtag &port()
    {
        return *dynamic_cast<boardsim::debug::Ejtag *>(board().findDevice("U1")->debugLogic());
    }
    // Enters debug mode and then empties both logs, so a test that compares them sees just the
    // traffic of its own operations. The assertion returns from this helper alone; the calling
    // test runs on after a failed entry.
    void enter()
    {
        ASSERT_EQ(EnterDebug(handle), 0) << message();
        port().clearWordLog();
        vexasim::clearServiceLog();
    }
    std::string message()
    {
        char text[2048] = {};
        EXPECT_EQ(GetErrorMessage(handle, text, sizeof text), 0);
        return text;
    }
    // Returns the logged calls without their results and empties the log, so the next use sees
    // later calls only. An entry "Scan() = 0" becomes "Scan()"; an entry without " = " is kept
    // whole, because find then gives npos.
    std::vector<std::string> calls()
    {
        std::vector<std::string> out;
        for (const std::string &l : vexasim::serviceLog())
            out.push_back(l.substr(0, l.find(" = ")));
        vexasim::clearServiceLog();
        return out;
    }

    SflHandle table = nullptr;
    const RunTimeServices *services = nullptr;
    void *handle = nullptr;
};

TEST_F(Marvil, OneRecordAndAnyKeyActsAsInit)
{
    const ProcessorRecord *const *info = GetInfo();
    ASSERT_NE(info[0], nullptr);
    EXPECT_STREQ(info[0]->key, "PIC32");
    EXPECT_STREQ(info[0]->description, "PIC32 family");
    EXPECT_STREQ(info[0]->vendor, "Microchip");
    EXPECT_EQ(info[1], nullptr);

    // The fixture's handle is closed and opened again with a clean log, which makes the calls of a
    // plain Init the reference for the InitEx runs below.
    Close(&handle);
    vexasim::clearServiceLog();
    ASSERT_EQ(Init(&handle, services, nullptr, "U1"), 0);
    const std::vector<std::string> byInit = calls();
    EXPECT_EQ(byInit.size(), 20u);
    EXPECT_EQ(byInit[0], "DefineGroup(\"U1.MIPS32_IDCODE\", \"U1.[31..0]\")");
    EXPECT_EQ(byInit[8], "DefineGroup(\"U1.MIPS32_PCSAMPLE\", \"U1.[48..0]\")");
    // A known key, an unknown one and one of 300 characters must lead to the same calls as Init.
    // The log is not emptied after Close(&other), so the second and third rounds would also show
    // calls made by Close.
    for (const std::string &key : std::vector<std::string>{"PIC32", "no such processor", std::string(300, 'k')}) {
        void *other = nullptr;
        ASSERT_EQ(InitEx(&other, services, key.c_str(), nullptr, "U1", 0), 0);
        EXPECT_EQ(calls(), byInit);
        Close(&other);
    }
    // A null handle answers 2, an uninitialised one 1 (the frame's check).
    int32_t v = 0;
    EXPECT_EQ(ReadMemory32(nullptr, 0, &v), 2);
    EXPECT_EQ(WriteRegister(nullptr, 5, 0), 2);
}

TEST_F(Marvil, EnterDebugResetsIntoDebugModeAndReadsTheDebugRegister)
{
    vexasim::clearServiceLog();
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    const std::vector<std::string> log = calls();
    // Just the fixed opening of the session is compared, up to the first read of the control
    // register. What follows it is checked through its effect on the port and the core.
    const std::vector<std::string> head(log.begin(), log.begin() + 13);
    // The session begins by taking the run time's verdict on what came before it.
    EXPECT_EQ(head, (std::vector<std::string>{
                        "Service62(\"\", \"U1\")", "SetMode(0)", "SelectInstruction(\"\", \"U1\", \"QV_MTAP_SW_ETAP\")", "Scan()",
                        "SelectInstruction(\"\", \"U1\", \"QV_MIPS32_EJTAGBOOT\")", "Scan()",
                        "SelectInstruction(\"\", \"U1\", \"QV_MIPS32_CONTROL\")",
                        "SetVariableText(\"U1.MIPS32_CTRL\", \"0b00000000000101010000000000000000\")", "Scan()",
                        "SetVariableText(\"U1.MIPS32_CTRL\", \"0b10000000000001001101000000000000\")", "Scan()",
                        "Scan()", "GetVariableText(\"U1.MIPS32_CTRL\")"}));
    EXPECT_TRUE(port().etapSelected());
    EXPECT_TRUE(port().debugMode());
    EXPECT_EQ(core().resetCount(), 1u);
    // The JR after the fetch answers the store of the Debug register, not a fetch: eight words.
    EXPECT_EQ(port().wordLog(), (std::vector<uint32_t>{0x3C04FF20, 0x349F0200, kJr, 0x3C030000, 0x4002B800,
                                                         0xAC820000, kJr, kJr}));
    // These values come from the first two words of the log: 0x3C04FF20 is LUI $4, 0xFF20 and
    // gives 0xFF200000; 0x349F0200 is ORI $31, $4, 0x0200 and gives 0xFF200200, the return address
    // for the closing JR.
    uint64_t r4 = 0, r31 = 0;
    core().readRegister(4, &r4);
    core().readRegister(31, &r31);
    EXPECT_EQ(r4, 0xFF200000u);
    EXPECT_EQ(r31, 0xFF200200u);

    int32_t id = 0;
    EXPECT_EQ(GetDebugID(handle, &id), 0);
    EXPECT_NE(id, 0);
    EXPECT_EQ(ExitDebug(handle), 0);
    EXPECT_FALSE(port().debugMode());
}

TEST_F(Marvil, EnterDebugFailures)
{
    using Knobs = boardsim::debug::Ejtag::Knobs;
    // Each row breaks the simulated port in one way and names the error text expected for it, so
    // the four ways of failing to enter debug mode stay distinguishable to the user.
    struct Case {
        const char *what;
        Knobs knobs;
        const char *text;
    } cases[] = {
        {"no debug segment", {true, false, false, false},
         "Failed to initialize target into debug mode. Not possible for this processor"},
        {"no processor access", {false, true, false, false}, "Error, processor access failure occurred (1010)"},
        {"no debug mode", {false, false, true, false}, "Failed to initialize target into debug mode"},
        {"store elsewhere", {false, false, false, true}, "Error, unable to read (1016)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The port is reset before the knobs of the row are set, so the state left by the previous
        // failed entry does not reach this one.
        port().reset();
        port().knobs() = c.knobs;
        vexasim::clearServiceLog();
        EXPECT_EQ(EnterDebug(handle), 2);
        EXPECT_EQ(message(), c.text);
        const std::vector<std::string> log = calls();
        const auto reads = std::count(log.begin(), log.end(), "GetVariableText(\"U1.MIPS32_CTRL\")");
        if (c.knobs.noDebugMode) {
            // The wait for debug mode is bounded: a core that never gets there costs 201 reads of
            // the control register before EnterDebug gives up.
            EXPECT_EQ(reads, 201);
        }
        if (c.knobs.noProcessorAccess) {
            EXPECT_EQ(reads, 1 + 6) << "the break poll, then six reads of the first access";
        }
    }
}

TEST_F(Marvil, RunTimeFailureEndsTheExportAndGivesItsText)
{
    // The export answers its own failure code 2, not the injected status 2300; the injected text
    // reaches the user behind the library's prefix.
    vexasim::injectStatus("Scan", 2300, "scan broke", 2);
    EXPECT_EQ(EnterDebug(handle), 2);
    EXPECT_EQ(message(), "VEXA error occurred: scan broke");
}

TEST_F(Marvil, MemoryWordsReachPhysicalMemoryThroughTheUncachedSegment)
{
    enter();
    ASSERT_EQ(WriteMemory32(handle, 0x1D008004, 0xDEADBEEF), 0) << message();
    const std::vector<uint32_t> &words = port().wordLog();
    // Physical 0x1D008004 is reached through its uncached address 0xBD008004. SW sign-extends its
    // 16-bit offset, so 0x8004 counts as -0x7FFC and the upper half loaded into $1 is one higher:
    // 0xBD010000 - 0x7FFC = 0xBD008004. The value is built in $2 from 0xDEAD and 0xBEEF.
    EXPECT_EQ(words, (std::vector<uint32_t>{0x3C01BD01, 0x3C02DEAD, 0x3442BEEF, 0xAC228004, kJr}));
    EXPECT_EQ(core().read(0x1D008004, 4), 0xDEADBEEFu);

    int32_t v = 0;
    // 0x9D008004 is the cached address of the same physical word, so the read has to return what
    // was written through 0x1D008004. The halfword at 0x1D008006 is the upper one, 0xDEAD, as the
    // core is little-endian.
    EXPECT_EQ(ReadMemory(handle, 0x9D008004, &v), 0) << message();
    EXPECT_EQ(static_cast<uint32_t>(v), 0xDEADBEEFu);
    EXPECT_EQ(ReadMemory16(handle, 0x1D008006, &v), 0);
    EXPECT_EQ(v, static_cast<int32_t>(0xFFFFDEAD)) << "sign-extended";

    core().write(0x2000, 0x80, 1);
    EXPECT_EQ(ReadMemory8(handle, 0x2000, &v), 0);
    EXPECT_EQ(v, -128);
    // $2 holds the library's scratch value: the byte just read.
    EXPECT_EQ(ReadRegister(handle, 2, &v), 0);
    EXPECT_EQ(v, -128);
}

// A load or store into a fault region of the processor is a data bus error in debug mode: the
// model sets DExcCode 7 in the Debug register, leaves memory and the load's register as they were,
// and the core's next fetch is the debug exception vector (the reset clears the code).
TEST_F(Marvil, BusFaultIsADataBusErrorOfTheCore)
{
    core().addFaultRegion(0x1D009000, 0x1D009FFF);
    enter();
    EXPECT_EQ(port().exceptionCode(), 0u);
    EXPECT_EQ(WriteMemory32(handle, 0x1D009000, 0xDEADBEEF), 2);
    EXPECT_EQ(message(), "Error, data bus error on memory access (1040)");
    EXPECT_EQ(port().exceptionCode(), 7u);
    EXPECT_EQ(core().read(0x1D009000, 4), 0u) << "nothing was stored";
    const boardsim::BusAccess &store = core().busLog().back();
    EXPECT_TRUE(store.write && store.faulted && store.address == 0x1D009000);

    enter();
    EXPECT_EQ(port().exceptionCode(), 0u) << "debug entry resets the core";
    ASSERT_EQ(WriteMemory32(handle, 0x1D008000, 7), 0) << message(); // $2 holds 7
    // Seeded with a value that is neither 0 nor the 7 in memory, so the check after the failed
    // read shows that the library cleared it.
    int32_t v = 0x77;
    int32_t before = 0;
    ASSERT_EQ(ReadRegister(handle, 2, &before), 0);
    EXPECT_EQ(ReadMemory32(handle, 0x1D009004, &v), 2);
    EXPECT_EQ(message(), "Error, data bus error on memory access (1040)");
    EXPECT_EQ(v, 0) << "no stale value";
    EXPECT_EQ(port().exceptionCode(), 7u);
    EXPECT_TRUE(core().busLog().back().faulted);
    uint64_t r2 = 0;
    core().readRegister(2, &r2);
    EXPECT_EQ(static_cast<int32_t>(r2), before) << "the load's register keeps its value";
    ASSERT_EQ(ReadMemory32(handle, 0x1D008000, &v), 0) << "the next access works: " << message();
    EXPECT_EQ(v, 7);
}

TEST_F(Marvil, AlignmentAndRegisterNumbers)
{
    enter();
    int32_t v = 7;
    EXPECT_EQ(WriteMemory16(handle, 0x1001, 0xABCD), 2);
    EXPECT_EQ(message(), "Error, incorrect address alignment");
    EXPECT_EQ(ReadMemory32(handle, 0x1002, &v), 2);
    EXPECT_EQ(v, 0) << "the caller's value is cleared first";
    // Only the low byte of 0x1AB may be stored. It goes to the odd address 0x1001, so the halfword
    // at 0x1000 reads 0xAB00 and its low byte is untouched.
    EXPECT_EQ(WriteMemory8(handle, 0x1001, 0x1AB), 0) << message();
    EXPECT_EQ(core().read(0x1000, 2), 0xAB00u);

    // Two kinds of refusal: 0, 2, 4 and 31 are real registers that may not be written, while 32
    // and the negative numbers are no registers. Both must be caught before a word reaches the
    // core.
    struct Case {
        int32_t number;
        const char *text;
    } refused[] = {{0, "Error, not allowed to use this register"},  {2, "Error, not allowed to use this register"},
                   {4, "Error, not allowed to use this register"},  {31, "Error, not allowed to use this register"},
                   {32, "Error, invalid register number"},          {-1, "Error, invalid register number"},
                   {-24, "Error, invalid register number"}};
    for (const Case &c : refused) {
        SCOPED_TRACE(c.number);
        port().clearWordLog();
        EXPECT_EQ(WriteRegister(handle, c.number, 0x55), 2);
        EXPECT_EQ(message(), c.text);
        EXPECT_TRUE(port().wordLog().empty()) << "nothing handed to the core";
    }
    uint64_t r31 = 0;
    core().readRegister(31, &r31);
    EXPECT_EQ(r31, 0xFF200200u);

    EXPECT_EQ(WriteRegister(handle, 8, static_cast<int32_t>(0xCAFEF00D)), 0) << message();
    uint64_t r8 = 0;
    core().readRegister(8, &r8);
    EXPECT_EQ(r8, 0xCAFEF00Du);
    EXPECT_EQ(ReadRegister(handle, 8, &v), 0);
    EXPECT_EQ(static_cast<uint32_t>(v), 0xCAFEF00Du);
    // The low five bits of -24 are 01000, which is 8, so this reads the register written just
    // above. WriteRegister refuses the same number.
    EXPECT_EQ(ReadRegister(handle, -24, &v), 0) << "a negative number reads by its low five bits";
    EXPECT_EQ(static_cast<uint32_t>(v), 0xCAFEF00Du);
    EXPECT_EQ(ReadRegister(handle, 32, &v), 2);
    EXPECT_EQ(message(), "Error, invalid register number");
}

TEST_F(Marvil, BlocksWithOddHeadsAndTails)
{
    enter();
    const std::vector<uint8_t> block = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // The 11 bytes cover 0x1003 to 0x100D: one byte up to the word boundary at 0x1004, two whole
    // words, then two bytes at 0x100C. The neighbours 0x1002 and 0x100E show whether a partial
    // word was written too wide.
    ASSERT_EQ(LoadMemory(handle, 0x1003, block.data(), static_cast<uint32_t>(block.size())), 0) << message();
    std::vector<uint8_t> in(block.size());
    core().readBlock(0x1003, in.data(), in.size());
    EXPECT_EQ(in, block);
    EXPECT_EQ(core().read(0x1002, 1), 0u) << "nothing before the block";
    EXPECT_EQ(core().read(0x100E, 1), 0u) << "nothing after it";

    const std::vector<uint8_t> model = {0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7};
    // Seven bytes from 0x2001 are three single bytes and one whole word at 0x2004, so here the
    // block has an odd head but no tail.
    core().writeBlock(0x2001, model.data(), model.size());
    std::vector<uint8_t> out(model.size());
    ASSERT_EQ(SaveMemory(handle, 0x2001, out.data(), static_cast<uint32_t>(out.size())), 0) << message();
    EXPECT_EQ(out, model);
}

// Board faults: no debug system and a core that never enters debug mode fail EnterDebug, and every
// operation on the core after it fails with the same debug-entry error (1001); a bus fault is the
// core's data bus error (1040).
class MarvilFaults : public targettest::TargetTest {};

TEST_F(MarvilFaults, FaultsAreFailures)
{
    // The lambdas below capture these two by reference, so they have to live until checkFaultRows
    // has returned.
    int32_t v = 0;
    uint8_t bytes[8] = {};
    const FaultTable table{
        .board = "board mcu\ntap 1\n",
        .device = kData + "/mtap.bsd",
        .model = "ejtag",
        .scope = "mcu",
        .address = 0x1D009000,
        .goodAddress = 0x1D008000,
        .gateCode = 1001,
        // The value of a failed read is the library's 0 (checked above); the table keeps it apart.
        .read =
            [&](uint32_t a, uint32_t *out) {
                int32_t word = 0;
                const int32_t r = ReadMemory32(handle, a, &word);
                if (r == 0)
                    *out = static_cast<uint32_t>(word);
                return r;
            },
        .write = [&](uint32_t a, uint32_t value) { return WriteMemory32(handle, a, value); },
        .after = {[&] { return ReadRegister(handle, 5, &v); }, [&] { return WriteRegister(handle, 5, 1); },
                  [&] { return ReadMemory8(handle, 0x1D008000, &v); },
                  [&] { return WriteMemory16(handle, 0x1D008000, 1); },
                  [&] { return SaveMemory(handle, 0x1D008000, bytes, 8); },
                  [&] { return LoadMemory(handle, 0x1D008000, bytes, 8); }},
    };
    // In each row the first pair of numbers is the result and error code of EnterDebug, the second
    // that of the accesses after it. The fault range of the last row covers .address but not
    // .goodAddress, so entry succeeds there and just the accesses inside the range fail with 1040.
    checkFaultRows(table, {
                              {"good core", "", 0, 0, 0, 0, " registers 32"},
                              {"no debug system", nullptr, 2, 1001, 2, 1001, " registers 32"},
                              {"never halts", "nodebugmode", 2, 1001, 2, 1001, " registers 32"},
                              {"bus fault on read and write", "", 0, 0, 2, 1040,
                               " registers 32 fault 0x1D009000..0x1D009FFF"},
                          });
}

} // namespace
