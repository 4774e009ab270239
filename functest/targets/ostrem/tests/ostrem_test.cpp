// The Cortex-M library on the simulated DAP and Cortex-M core of CortexMx.bsd, through the run
// time's service table.
#include <targets/openocd.h>
#include <targets/targettest.h>

#include <debug/cortexm.h>

#include <algorithm>
#include <map>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
// These declarations must match the library's exports by hand: with C linkage the linker compares
// names only, so a changed parameter type would still link and pass wrong arguments.
int32_t InitEx(void **, const RunTimeServices *, const char *, const char *, const char *, int32_t);
int32_t EnterDebug(void *);
int32_t ExitDebug(void *);
int32_t GetDebugID(void *, uint32_t *);
int32_t ReadRegister(void *, uint32_t, uint32_t *);
int32_t WriteRegister(void *, uint32_t, uint32_t);
int32_t ReadPC(void *, uint32_t *);
int32_t WritePC(void *, uint32_t);
int32_t ReadMemory8(void *, uint32_t, uint32_t *);
int32_t ReadMemory16(void *, uint32_t, uint32_t *);
int32_t ReadMemory32(void *, uint32_t, uint32_t *);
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

using boardsim::debug::CortexMBus;
using boardsim::debug::MemAp;
using targettest::exitedWell;
using targettest::OpenOcdRun;

// Tests judge an export from two sides: the service log shows what was asked of the run time, and
// the simulated core shows what arrived. A test that needs several boards calls TearDown itself
// and opens the next one, so TearDown must bear being run again when the test ends.
class Ostrem : public targettest::TargetTest {
protected:
    // The Cortex-M board with the options of its debug line, and a handle for the key.
    void open(const std::string &options, const char *key = nullptr)
    {
        // The options are appended to the debug line, so they may hold several settings separated
        // by spaces, such as "ap 0 ap 2 netx90", but no line of another kind.
        openText("board cm\ntap 1\n  device U1 ${QV_SHARED_DATA_DIR}/bsdl/CortexMx.bsd\nprocessor U1\ndebug U1 cortexm " +
                 options + "\n");
        // A failed assertion here leaves open() but not the test that called it, which then goes
        // on with whatever handle it has.
        ASSERT_EQ(key ? InitEx(&handle, services, key, "cm", "U1", 0) : Init(&handle, services, "cm", "U1"), 0);
        // Initialisation fills the log with definitions; clearing it lets a test read the log as
        // the traffic of its own calls.
        vexasim::clearServiceLog();
    }
    static boardsim::DebugLogic *logic()
    {
        return debugModel();
    }
    // The board must have a MemAp at number n, since the result of the cast is dereferenced
    // directly.
    static MemAp &ap(unsigned n = 0)
    {
        return *dynamic_cast<MemAp *>(boardsim::debug::cortexMDap(logic())->ap(n));
    }
    // Looks for log entries that begin with an instruction selection or a scan. A refusal test
    // uses it to show that a call was turned down before any traffic, so the log must be cleared
    // just before that call.
    static bool sent()
    {
        for (const std::string &l : vexasim::serviceLog())
            if (l.rfind("SelectInstruction", 0) == 0 || l.rfind("Scan", 0) == 0)
                return true;
        return false;
    }
    // Writes to a register of the DP ("DP_") or an AP ("AP_") by its address text, in order.
    static std::vector<uint32_t> writes(const std::string &port, const std::string &address)
    {
        // The log is read as pairs: an ADDRESS entry arms the search if it names the wanted
        // register, and the next DATA entry with 32 digits is taken and disarms it. Data set
        // before its address is not counted, and the RnW variable is not looked at.
        std::vector<uint32_t> out;
        bool armed = false;
        for (const std::string &l : vexasim::serviceLog()) {
            const std::string a = "SetVariableText(\"cm.U1." + port + "ADDRESS\", \"";
            const std::string d = "SetVariableText(\"cm.U1." + port + "DATA\", \"0b";
            // The closing quote is part of the comparison, so the address text must match whole
            // and not merely as the start of a longer one. Another address disarms the search.
            if (l.rfind(a, 0) == 0)
                armed = l.compare(a.size(), address.size() + 1, address + "\"") == 0;
            else if (armed && l.rfind(d, 0) == 0 && l.size() >= d.size() + 32) {
                // The 32 digits after "0b" are read as binary, highest bit first: 01010100
                // 00000000 00000000 00110010 gives 0x54000032.
                out.push_back(static_cast<uint32_t>(std::stoul(l.substr(d.size(), 32), nullptr, 2)));
                armed = false;
            }
        }
        return out;
    }
    static std::vector<boardsim::BusAccess> busWrites()
    {
        std::vector<boardsim::BusAccess> out;
        for (const boardsim::BusAccess &a : core().busLog())
            if (a.write)
                out.push_back(a);
        return out;
    }
};

// The order of definitions is compared as a whole list, so an added, dropped or moved definition
// fails here even if the library still works.
TEST_F(Ostrem, InitDefinesVariablesThenInstructionsByKey)
{
    open("");
    // The flag tells whether the key adds the interface module's two groups and two instructions.
    // Keys match in either case, and "no such core" is not refused: it initialises with the plain
    // set of three instructions.
    struct Case {
        const char *key;
        bool module;
    } cases[] = {{"cortexm7_swd", true}, {"STM32F7_SWD", true}, {"CORTEXM4", false}, {"no such core", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // A second handle on the same board, apart from the fixture's own; it is closed at the end
        // of the round.
        void *h = nullptr;
        vexasim::clearServiceLog();
        ASSERT_EQ(InitEx(&h, services, c.key, "cm", "U1", 0), 0);
        // Every variable before the first instruction, each in its order.
        std::vector<std::string> defined;
        // A variable or group entry is cut at its first comma, leaving the function and the name,
        // while an instruction becomes one fixed word because its details are compared separately
        // below.
        for (const std::string &l : vexasim::serviceLog())
            if (l.rfind("DefineGroup", 0) == 0 || l.rfind("DefineVariable", 0) == 0 || l.rfind("DefineInstruction", 0) == 0)
                defined.push_back(l.rfind("DefineInstruction", 0) == 0 ? "instruction" : l.substr(0, l.find(',')));
        std::vector<std::string> expected = {
            "DefineGroup(\"cm.U1.DP_DATA\"",  "DefineGroup(\"cm.U1.DP_ADDRESS\"", "DefineVariable(\"cm.U1.DP_RnW\"",
            "DefineGroup(\"cm.U1.DP_ACK\"",   "DefineGroup(\"cm.U1.AP_DATA\"",    "DefineGroup(\"cm.U1.AP_ADDRESS\"",
            "DefineVariable(\"cm.U1.AP_RnW\"", "DefineGroup(\"cm.U1.AP_ACK\"",    "DefineGroup(\"cm.U1.AHB_AP_ID\""};
        if (c.module)
            expected.insert(expected.end(), {"DefineGroup(\"cm.U1.IDCODE\"", "DefineGroup(\"cm.U1.CONNECT_SWD\""});
        expected.insert(expected.end(), c.module ? 5 : 3, "instruction");
        EXPECT_EQ(defined, expected);
        std::vector<std::string> instructions;
        // The cut runs from "QV_" up to the empty last argument, which leaves the name, the opcode
        // and the register length, such as QV_CORTEXM3_DPACC", "1010", 35.
        for (const std::string &l : vexasim::serviceLog())
            if (l.rfind("DefineInstruction", 0) == 0)
                instructions.push_back(l.substr(l.find("QV_"), l.find(", \"\")") - l.find("QV_")));
        // The 35 bits of a JTAG-DP access are 32 of data, 2 of address and the read/write bit, the
        // same split as the DATA, ADDRESS and RnW variables above.
        std::vector<std::string> expectedInstructions = {"QV_CORTEXM3_DPACC\", \"1010\", 35",
                                                         "QV_CORTEXM3_APACC\", \"1011\", 35",
                                                         "QV_CORTEXM3_ABORT\", \"1000\", 35"};
        if (c.module)
            expectedInstructions.insert(expectedInstructions.end(), {"QV_CORTEXM3_DURO_IDCODE\", \"0010\", 32",
                                                                     "QV_CORTEXM3_CONNECT_SWD\", \"1100\", 16"});
        EXPECT_EQ(instructions, expectedInstructions);
        Close(&h);
    }
    // The first instruction definition decides Init's result.
    for (auto [status, result] : {std::pair{2227, 12}, {2217, 14}, {13, 16}}) {
        // A failing Init must leave the handle null, so there is nothing to close in these rounds.
        void *h = nullptr;
        vexasim::injectStatus("DefineInstruction", status);
        EXPECT_EQ(Init(&h, services, "cm", "U1"), result);
        EXPECT_EQ(h, nullptr);
    }
    void *h = nullptr;
    // The same status 13 that gives 16 on the first definition gives the general result 2 when a
    // later one meets it.
    vexasim::injectStatus("DefineInstruction", 13, "", 1);
    EXPECT_EQ(Init(&h, services, "cm", "U1"), 2);

    std::vector<std::string> keys;
    // The table ends with a null pointer, not with a count, and its order is part of what is
    // checked: entry 8 is CORTEXM4_SWD and entry 10 is MT2523.
    for (const ProcessorRecord *const *r = GetInfo(); *r; ++r) {
        EXPECT_EQ((*r)->reserved, nullptr);
        keys.push_back((*r)->key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"CORTEXM3", "CORTEXM0", "CORTEXM1", "CORTEXM4", "CORTEXM7",
                                              "CORTEXM0_SWD", "CORTEXM1_SWD", "CORTEXM3_SWD", "CORTEXM4_SWD",
                                              "CORTEXM7_SWD", "MT2523", "NETX90"}));
    EXPECT_STREQ(GetInfo()[8]->description, "ARM Cortex-M4 via Serial Wire Debug");
    EXPECT_STREQ(GetInfo()[10]->vendor, "Mediatek");
}

// The key alone chooses the access port: the board puts the ID on AP 3, so a read through AP 0
// would not find it.
TEST_F(Ostrem, DebugIdOfTheKeysAccessPort)
{
    open("ap 3 idr 0x14770011", "MT2523");
    uint32_t id = 0;
    ASSERT_EQ(GetDebugID(handle, &id), 0) << message();
    EXPECT_EQ(id, 0x14770011u);
    // Address texts are bits 3 and 2 of the register address, so 0b10 is SELECT at 0x8. The value
    // holds AP 3 in its top byte and bank 0xF0, where the ID register at 0xFC lies.
    EXPECT_EQ(writes("DP_", "0b10"), std::vector<uint32_t>{0x030000F0});
    // 0b01 is CTRL/STAT. The value joins the requests 0x54000000 with the sticky flags 0x32, which
    // a JTAG-DP clears when ones are written to them.
    EXPECT_EQ(writes("DP_", "0b01"), std::vector<uint32_t>{0x54000032});
}

TEST_F(Ostrem, AccessLayerFailuresReachTheMessage)
{
    // The first two rows spoil the acknowledge on the board; the third leaves the board good and
    // spoils the captured data instead.
    struct Case {
        const char *options;
        bool longCapture;
        const char *text;
    } cases[] = {
        {"ack 001", false, "Error: JTAG-DP access timed out"},
        {"ack 100", false, "Error: JTAG-DP access returns unknown ack value"},
        {"", true, "Internal error (1000)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        open(c.options);
        // The capture has 33 digits, a one and 32 zeros, which is one more than the 32-bit data
        // group holds.
        if (c.longCapture)
            vexasim::injectCapture("cm.U1.DP_DATA", "0b1" + std::string(32, '0')); // an AP read's data comes from RDBUFF
        // The start value 7 is a marker: a failing call must leave the caller's variable as it
        // was.
        uint32_t id = 7;
        EXPECT_EQ(GetDebugID(handle, &id), 2);
        EXPECT_EQ(id, 7u);
        EXPECT_EQ(message(), c.text);
        TearDown();
    }
}

TEST_F(Ostrem, EnterDebugHaltsTheCore)
{
    open("");
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    EXPECT_TRUE(core().halted());
    EXPECT_EQ(writes("DP_", "0b01"), std::vector<uint32_t>{0x54000032});
    // The low three bits of the CSW give the access size, and 2 means words. Only the first CSW
    // write is compared here.
    EXPECT_EQ(writes("AP_", "0b00").front(), 0x23000002u);
    // 0b11 is the data register. One word is expected in all: DHCSR takes a write only with the
    // key 0xA05F in its upper half, and the 3 enables debug and requests the halt.
    const std::vector<uint32_t> data = writes("AP_", "0b11");
    EXPECT_EQ(data, std::vector<uint32_t>{0xA05F0003});
    EXPECT_EQ(ExitDebug(handle), 0);
    EXPECT_TRUE(core().halted()) << "ExitDebug does not resume the core";

    // The three failures come from the halt, the processor and the acknowledge. The first has a
    // text of its own, while the other two share the general one.
    struct Case {
        const char *options;
        const char *board;
        const char *text;
    } cases[] = {
        {"nohalt", "", "Error initializing target, failed to halt the processor"},
        {"", "fault broken U1\n", "Failed to initialize target into debug mode"},
        {"ack 100", "", "Failed to initialize target into debug mode"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        // The previous board is still open at this point; the last one of the loop is left to the
        // fixture's TearDown.
        TearDown();
        // The board text is built here because open() has no place for a line after the debug
        // line, which the fault row needs.
        openText("board cm\ntap 1\n  device U1 ${QV_SHARED_DATA_DIR}/bsdl/CortexMx.bsd\nprocessor U1\ndebug U1 cortexm " +
                 std::string(c.options) + "\n" + c.board);
        ASSERT_EQ(Init(&handle, services, "cm", "U1"), 0);
        // The mode is set to 1 first, so that the 0 found afterwards must come from the failing
        // call and not from the starting state.
        services->SetMode(1);
        EXPECT_EQ(EnterDebug(handle), 2);
        EXPECT_EQ(message(), c.text);
        EXPECT_EQ(services->GetMode(), 0) << "a failing export leaves the mode at 0";
    }
}

TEST_F(Ostrem, InterfaceModuleIsCheckedAndSwitched)
{
    // The key and the board must agree. A wrong module ID is reported by name, while a module on
    // the board with a key that does not ask for it ends in the general text, because the module
    // was not switched.
    struct Case {
        const char *options;
        const char *key;
        int32_t result;
        const char *text;
    } cases[] = {
        {"module", "CORTEXM3_SWD", 0, ""},
        {"moduleid 0x19DC810E", "cortexm3_swd", 2, "Error: Invalid or missing QV1249/rzc-407 module"},
        {"module", "CORTEXM3", 2, "Failed to initialize target into debug mode"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.options) + " " + c.key);
        open(c.options, c.key);
        EXPECT_EQ(EnterDebug(handle), c.result);
        if (c.result) {
            EXPECT_EQ(message(), c.text);
        }
        // Halting and switching go together with success: a refused module must leave the core
        // running and the module untouched.
        EXPECT_EQ(core().halted(), c.result == 0);
        EXPECT_EQ(boardsim::debug::cortexMDap(logic())->moduleSwitched(), c.result == 0);
        TearDown();
    }
}

TEST_F(Ostrem, RegistersThroughTheDebugCoreRegisters)
{
    open("");
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    ASSERT_EQ(WriteRegister(handle, 0, 0x1234ABCD), 0) << message();
    // Register 15 is the program counter, so this write must show up in the core's pc() as well as
    // through ReadPC.
    ASSERT_EQ(WriteRegister(handle, 15, 0x20000100), 0) << message();
    uint64_t r0 = 0;
    core().readRegister(0, &r0);
    EXPECT_EQ(r0, 0x1234ABCDu);
    EXPECT_EQ(core().pc(), 0x20000100u);
    uint32_t v = 0, pc = 0;
    // 16 modulo 16 is 0, so this reads back the value written to register 0 above.
    EXPECT_EQ(ReadRegister(handle, 16, &v), 0);
    EXPECT_EQ(v, 0x1234ABCDu) << "register numbers are taken modulo 16";
    EXPECT_EQ(ReadRegister(handle, 15, &v), 0);
    EXPECT_EQ(ReadPC(handle, &pc), 0);
    EXPECT_EQ(v, pc);
    EXPECT_EQ(WritePC(handle, 0x20000200), 0);
    EXPECT_EQ(core().pc(), 0x20000200u);

    TearDown();
    open("notready");
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    vexasim::clearServiceLog();
    EXPECT_EQ(ReadRegister(handle, 3, &v), 2);
    EXPECT_EQ(message(), "Error: timeout in accessing register");
    // The binary text is 0xE000EDF0, the address of DHCSR. A poll sets it once, so counting these
    // entries counts the polls and pins the limit after which the read gives up.
    size_t dhcsrReads = 0;
    for (const std::string &l : vexasim::serviceLog())
        dhcsrReads += l == "SetVariableText(\"cm.U1.AP_DATA\", \"0b11100000000000001110110111110000\") = 0";
    EXPECT_EQ(dhcsrReads, 999u) << "TAR set to DHCSR once a poll";
    EXPECT_EQ(WriteRegister(handle, 3, 1), 2);
}

// Writes of three sizes are laid side by side in eight bytes, then read back in three sizes, so a
// wrong byte lane or a size left over from the call before would show.
TEST_F(Ostrem, MemoryExportsAndTheirRefusals)
{
    open("");
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    ASSERT_EQ(WriteMemory32(handle, 0x20000000, 0x89ABCDEF), 0);
    ASSERT_EQ(WriteMemory16(handle, 0x20000006, 0x1357), 0);
    ASSERT_EQ(WriteMemory8(handle, 0x20000005, 0x24), 0);
    EXPECT_EQ(ap().csw(), 0x23000002u) << "the CSW is set back to words";
    // In little-endian order the lower word is 0x89ABCDEF. In the upper one byte 4 is still 0,
    // byte 5 is 0x24 and bytes 6 and 7 are 0x1357, which gives 0x13572400.
    EXPECT_EQ(core().read(0x20000000, 8), 0x1357240089ABCDEFu);
    // A narrow read returns its value in the low bits, not in its bus lane: the bytes at
    // 0x20000000 are EF CD AB 89, so the one at offset 2 comes back as 0xAB.
    struct Read {
        int32_t (*read)(void *, uint32_t, uint32_t *);
        uint32_t address, value;
    } reads[] = {{ReadMemory8, 0x20000002, 0xAB}, {ReadMemory16, 0x20000006, 0x1357}, {ReadMemory32, 0x20000004, 0x13572400}};
    for (const Read &r : reads) {
        uint32_t v = 0;
        core().clearBusLog();
        EXPECT_EQ(r.read(handle, r.address, &v), 0);
        EXPECT_EQ(v, r.value);
        // One bus access: the posted read's data comes from RDBUFF, not from a second read.
        ASSERT_EQ(core().busLog().size(), 1u) << "read at " << std::hex << r.address;
        EXPECT_FALSE(core().busLog()[0].write);
        EXPECT_EQ(core().busLog()[0].address, r.address);
    }
    core().clearBusLog();
    ASSERT_EQ(WriteMemory32(handle, 0x20000010, 0x600DF00D), 0);
    EXPECT_EQ(core().busLog().size(), 1u) << "one bus access per write";
    vexasim::clearServiceLog();
    // A halfword at an odd address is refused before anything is sent, which is why the log was
    // cleared on the line before.
    EXPECT_EQ(WriteMemory16(handle, 0x20000001, 1), 2);
    EXPECT_EQ(message(), "Error: Incorrect address alignment");
    EXPECT_FALSE(sent());

    // Three states give three answers: a null handle 2, a handle that was never initialised 1, and
    // an open one 2 with a message.
    EXPECT_EQ(SetBreakpoint(nullptr, 0), 2);
    qvtarget::DebugHandle fresh;
    EXPECT_EQ(SetBreakpoint(&fresh, 0), 1);
    // The null result pointer shows that the handle is tested before the result is written.
    EXPECT_EQ(ReadMemory32(&fresh, 0, nullptr), 1);
    EXPECT_EQ(SetBreakpoint(handle, 0x100), 2);
    EXPECT_EQ(message(), "Error: Function not implemented");
}

TEST_F(Ostrem, BlocksSplitAndPipelined)
{
    open("");
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    const uint8_t seven[7] = {1, 2, 3, 4, 5, 6, 7};
    core().clearBusLog();
    // The block is cut at word borders: two single bytes bring 0x20000002 up to 0x20000004, one
    // word covers the next four, and one byte remains, 2 + 4 + 1 = 7.
    ASSERT_EQ(LoadMemory(handle, 0x20000002, seven, 7), 0) << message();
    std::vector<std::pair<uint64_t, unsigned>> moves;
    for (const boardsim::BusAccess &a : busWrites())
        moves.push_back({a.address, a.bytes});
    EXPECT_EQ(moves, (std::vector<std::pair<uint64_t, unsigned>>{
                         {0x20000002, 1}, {0x20000003, 1}, {0x20000004, 4}, {0x20000008, 1}}));
    EXPECT_EQ(core().read(0x20000002, 7), 0x07060504030201u);

    std::vector<uint8_t> image(2048);
    // i * 7 alone repeats every 256 bytes. Adding i / 256 makes the pages differ, so byte 0 is 0
    // and byte 256 is 1, and data taken from a wrong page is noticed.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7 + i / 256);
    // The image goes straight into the core and the logs are cleared after it, so they hold the
    // traffic of SaveMemory alone.
    core().writeBlock(0x20000000, image.data(), image.size());
    core().clearBusLog();
    vexasim::clearServiceLog();
    std::vector<uint8_t> back(2048);
    ASSERT_EQ(SaveMemory(handle, 0x20000000, back.data(), 2048), 0) << message();
    EXPECT_EQ(back, image);
    // 0b01 is the address register TAR. Its automatic increment is guaranteed only inside a
    // kilobyte, so 2048 bytes need it set twice, 0x400 apart.
    EXPECT_EQ(writes("AP_", "0b01"), (std::vector<uint32_t>{0x20000000, 0x20000400}));
    // 2048 bytes are 512 words, and the last one starts at 0x20000000 + 0x7FC.
    const std::vector<boardsim::BusAccess> &log = core().busLog();
    EXPECT_EQ(log.size(), 512u) << "each word read once, nothing posted beyond a run or the block";
    EXPECT_EQ(log.back().address, 0x200007FCu);

    // A failing word ends the block with its result.
    vexasim::injectStatus("GetVariableText", 2300, "", 40);
    EXPECT_EQ(SaveMemory(handle, 0x20000000, back.data(), 2048), 2);
}

// EnterDebug is not called first: RunProgram halts the core itself, loads the code and starts it,
// and the two fault boards at the end stop it at the halt and at the start.
TEST_F(Ostrem, RunProgramRestartsTheCore)
{
    open("");
    // Thumb halfwords with the low byte first: 0xBF00 twice, which does nothing, then 0xE7FE, a
    // branch to itself, so the program never runs past its end.
    const uint8_t code[8] = {0x00, 0xBF, 0x00, 0xBF, 0xFE, 0xE7, 0x00, 0x00};
    // The last argument is the stop address, and any value but 0 is refused before the code is
    // loaded.
    EXPECT_EQ(RunProgram(handle, 0x20000000, code, 8, 0x20000001, 4), 2);
    EXPECT_EQ(message(), "Error: StopAddress not supported. Set to 0x0");
    EXPECT_FALSE(sent());
    ASSERT_EQ(RunProgram(handle, 0x20000000, code, 8, 0x20000000, 0), 0) << message();
    EXPECT_FALSE(core().halted());
    EXPECT_EQ(core().pc(), 0x20000000u);
    EXPECT_EQ(core().read(0x20000000, 8), 0x0000E7FEBF00BF00u);

    for (auto [options, text] : {std::pair{"nohalt", "Failed to halt the processor"}, {"norun", "Failed to start the processor"}}) {
        TearDown();
        open(options);
        EXPECT_EQ(RunProgram(handle, 0x20000000, code, 8, 0x20000000, 0), 2);
        EXPECT_EQ(message(), text);
    }
}

TEST_F(Ostrem, NetxEntryAndProtectedWrites)
{
    open("ap 0 ap 2 netx90", "NETX90");
    // These registers of the breakpoint and watchpoint units are filled with ones, so the zeros
    // found after EnterDebug must have been written by it. One of them, 0xE0002008, gets a value
    // instead.
    for (uint32_t a : {0xE0002008u, 0xE0002024u, 0xE0001028u, 0xE0001058u, 0xE000200Cu})
        core().write(a, 0xFFFFFFFF, 4);
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    EXPECT_EQ(core().read(0xE0002008, 4), 0x800170A1u);
    for (uint32_t a : {0xE000200Cu, 0xE0002024u, 0xE0001028u, 0xE0001058u})
        EXPECT_EQ(core().read(a, 4), 0u) << std::hex << a;
    CortexMBus &bus = *boardsim::debug::cortexMBus(logic());
    // Bit 24 enables the trace and watchpoint units; the comparison is exact, so no vector catch
    // bit may stay set.
    EXPECT_EQ(bus.demcr(), 0x01000000u);
    uint32_t v = 0;
    vexasim::clearServiceLog();
    ASSERT_EQ(ReadMemory8(handle, 0x100, &v), 0);
    // The byte read changes the size bits to 0 and then puts them back to 2, on a base that
    // differs from the 0x23000000 of the other keys.
    EXPECT_EQ(writes("AP_", "0b00"), (std::vector<uint32_t>{0xA2000020, 0xA2000022})) << "the CSW base of the chip";

    // A protected register takes its value after the key; a plain write would not.
    ASSERT_EQ(WriteMemory32(handle, 0xFF401100, 0x00C0FFEE), 0) << message();
    EXPECT_EQ(core().read(0xFF401100, 4), 0x00C0FFEEu);
    // An equal value returns at once, after the delay.
    vexasim::clearServiceLog();
    ASSERT_EQ(WriteMemory32(handle, 0xFF401100, 0x00C0FFEE), 0);
    // A reference to the live log, not a copy: after a later clear it shows the new entries, and
    // the checks further down rely on that.
    const std::vector<std::string> &log = vexasim::serviceLog();
    EXPECT_EQ(log.back(), "Delay(2) = 0");
    EXPECT_TRUE(writes("AP_", "0b01") == std::vector<uint32_t>{0xFF401100}) << "no access key read";

    // Mode 17 makes only the next write a protected one.
    vexasim::clearServiceLog();
    // Register 70 is no core register here but a switch inside the library, and it must be set
    // again for another protected write.
    ASSERT_EQ(WriteRegister(handle, 70, 17), 0);
    EXPECT_TRUE(log.empty()) << "register 70 sends nothing";
    ASSERT_EQ(WriteMemory32(handle, 0x20000000, 5), 0);
    // The top byte of SELECT is the access port number, so 0x02000000 is AP 2 and the plain write
    // after it goes back to AP 0.
    EXPECT_EQ(writes("DP_", "0b10").front(), 0x02000000u) << "the protected write selects AP 2";
    vexasim::clearServiceLog();
    ASSERT_EQ(WriteMemory32(handle, 0x20000004, 6), 0);
    EXPECT_EQ(writes("DP_", "0b10").front(), 0u) << "the next one is plain";
    EXPECT_EQ(core().read(0x20000000, 8), 0x0000000600000005u);
    // A block read on the chip: its reads too go without acknowledge checks, the last word from RDBUFF.
    std::vector<uint8_t> saved(8);
    ASSERT_EQ(SaveMemory(handle, 0x20000000, saved.data(), 8), 0) << message();
    EXPECT_EQ(saved, (std::vector<uint8_t>{5, 0, 0, 0, 6, 0, 0, 0}));

    // An AP read whose RDBUFF read fails fails.
    v = 0x5A5A;
    // The 6 picks the scan that brings the data. If the library's number of scans before it
    // changes, this number must follow; the check of the entry two places before the failure shows
    // whether the right scan was hit.
    vexasim::injectStatus("Scan", 2300, "", 6);
    vexasim::clearServiceLog();
    EXPECT_EQ(ReadMemory32(handle, 0x20000000, &v), 2);
    EXPECT_EQ(v, 0x5A5Au);
    const auto failed = std::find(log.begin(), log.end(), "Scan() = 2300");
    // Guards the step back of two entries below, which needs at least two entries before the
    // failing scan.
    ASSERT_GE(failed - log.begin(), 2);
    EXPECT_EQ(*(failed - 2), "SetVariableText(\"cm.U1.DP_ADDRESS\", \"0b11\") = 0") << "the RDBUFF read failed";

    TearDown();
    // On the locked chip a protected write waits for access that never comes and times out,
    // leaving the memory unchanged. The two addresses, one word apart, pin where this protected
    // range starts.
    open("ap 0 ap 2 netx90 locked", "NETX90");
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    EXPECT_EQ(WriteMemory32(handle, 0xFF401204, 1), 0) << "0xFF401204 is not protected";
    EXPECT_EQ(WriteMemory32(handle, 0xFF401208, 1), 2);
    EXPECT_EQ(message(), "Error: timeout in accessing register");
    EXPECT_EQ(core().read(0xFF401208, 4), 0u);
}

// Board faults: no debug system, a core that never halts and a bus fault are failures, and nothing
// reaches the core before a successful EnterDebug (1012).
TEST_F(Ostrem, FaultsAreFailures)
{
    // The table's calls capture these by reference, so they are declared before it and outlive it.
    // The handle is reached through the fixture, so a call uses the one open at that moment.
    uint32_t v = 0;
    std::vector<uint8_t> bytes(8);
    const FaultTable table{
        .board = "board cm\ntap 1\n",
        .device = "${QV_SHARED_DATA_DIR}/bsdl/CortexMx.bsd",
        .model = "cortexm",
        .scope = "cm",
        .address = 0x20001000,
        .goodAddress = 0x20000000,
        .gateCode = 1012,
        .read = [&](uint32_t a, uint32_t *out) { return ReadMemory32(handle, a, out); },
        .write = [&](uint32_t a, uint32_t value) { return WriteMemory32(handle, a, value); },
        .after = {[&] { return ReadRegister(handle, 1, &v); }, [&] { return WriteRegister(handle, 1, 5); },
                  [&] { return ReadPC(handle, &v); }, [&] { return WritePC(handle, 0x100); },
                  [&] { return ReadMemory8(handle, 0x20000000, &v); },
                  [&] { return WriteMemory16(handle, 0x20000000, 1); },
                  [&] { return SaveMemory(handle, 0x20000000, bytes.data(), 8); },
                  [&] { return LoadMemory(handle, 0x20000000, bytes.data(), 8); }},
    };
    // The number pairs are a result and its code, first for entry and then for the access. A
    // failed entry (1003, 1008) makes the access end in 1012; after a good entry the bus fault
    // itself gives 1011.
    checkFaultRows(table, {
                              {"good core", "", 0, 0, 0, 0},
                              {"no debug system", nullptr, 2, 1003, 2, 1012},
                              {"never halts", "nohalt", 2, 1008, 2, 1012},
                              {"bus fault on read and write", "", 0, 0, 2, 1011, " fault 0x20001000..0x20001FFF"},
                          });
}

// A bus fault under a memory export fails that call with the sticky error, clears it, and the
// next access works; before the check, the read gave 0 with success and every later access of the
// session did nothing. On a slow access port too: the check sees the CTRL/STAT the faulting access
// left, and clearing the flags keeps the power-up requests.
TEST_F(Ostrem, BusFaultIsAStickyErrorOfThatCall)
{
    for (const char *waits : {"", "waits 1", "waits 5", "waits 100"}) {
        SCOPED_TRACE(std::string("port: ") + waits);
        open(waits);
        // The reference belongs to the board just opened and must be taken again after each open.
        const boardsim::debug::Dap &dap = *boardsim::debug::cortexMDap(logic());
        ASSERT_EQ(EnterDebug(handle), 0) << message();
        const uint32_t requests = dap.ctrlStat() & 0x54000000u;
        EXPECT_EQ(requests, 0x54000000u);
        core().write(0x20000000, 0x600DF00D, 4);
        core().addFaultRegion(0x20001000, 0x20001FFF);
        std::vector<uint8_t> bytes(16, 0xA5);
        uint32_t v = 0x77;
        // The single accesses include the region's last byte, 0x20001FFF. The blocks start below
        // it and run in: SaveMemory has two good words first, and LoadMemory has three bytes and
        // one word before it reaches 0x20001000.
        struct Case {
            const char *what;
            std::function<int32_t()> call;
        } cases[] = {
            {"ReadMemory32", [&] { return ReadMemory32(handle, 0x20001000, &v); }},
            {"ReadMemory8", [&] { return ReadMemory8(handle, 0x20001FFF, &v); }},
            {"WriteMemory32", [&] { return WriteMemory32(handle, 0x20001004, 1); }},
            {"WriteMemory16", [&] { return WriteMemory16(handle, 0x20001002, 1); }},
            {"SaveMemory", [&] { return SaveMemory(handle, 0x20000FF8, bytes.data(), 16); }},
            {"LoadMemory", [&] { return LoadMemory(handle, 0x20000FF9, bytes.data(), 15); }},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(c.call(), 2);
            EXPECT_EQ(message(), "Error: memory access faulted (sticky error)");
            // All the reads share v, so the marker 0x77 must last through every case; it is
            // overwritten only after the loop.
            EXPECT_EQ(v, 0x77u);
            EXPECT_EQ(dap.ctrlStat() & 0x32u, 0u) << "the sticky flags are cleared";
            // The mask adds 0x0D to the requests: bit 0 is overrun detection and bits 2 and 3 are
            // the transfer mode. Equality with the requests alone means that these three bits are
            // 0.
            EXPECT_EQ(dap.ctrlStat() & 0x5400000Du, requests) << "the requests kept, no transfer mode set";
            // The next accesses, a write first: its check must not see the flags just cleared.
            ASSERT_EQ(WriteMemory32(handle, 0x20000004, 0x5A5A0001), 0) << message();
            EXPECT_EQ(core().read(0x20000004, 4), 0x5A5A0001u);
            uint32_t good = 0;
            ASSERT_EQ(ReadMemory32(handle, 0x20000000, &good), 0) << message();
            EXPECT_EQ(good, 0x600DF00Du);
        }
        // The session goes on: registers, writes and reads beside the region.
        ASSERT_EQ(WriteMemory32(handle, 0x20000FFC, 0x12345678), 0);
        ASSERT_EQ(ReadMemory32(handle, 0x20000FFC, &v), 0);
        EXPECT_EQ(v, 0x12345678u);
        ASSERT_EQ(WriteRegister(handle, 1, 0xABCD), 0) << message();
        ASSERT_EQ(ReadRegister(handle, 1, &v), 0) << message();
        EXPECT_EQ(v, 0xABCDu);
        TearDown();
    }
}


// OpenOCD's cortex_m target on the board, image loaded into U1's memory at 0x20000000.
OpenOcdRun runOpenOcd(const std::string &board, const std::vector<uint8_t> &image, const std::vector<std::string> &after)
{
    // The commands build on one another: the DAP names the tap, and the target names the DAP. The
    // instruction length 4 fits the four-digit opcodes the library defines.
    return targettest::runOpenOcd(board,
                                  {"jtag newtap cm cpu -irlen 4", "dap create cm.dap -chain-position cm.cpu",
                                   "target create cm.cpu cortex_m -dap cm.dap"},
                                  after, {{"U1", 0x20000000, image}});
}

// Returns the shared board file with the options put at the end of its first "processor U1" line.
// They must begin with a space, and the file must contain that line, since the position found is
// not tested.
std::string boardText(const std::string &processorOptions = "")
{
    std::stringstream text;
    text << std::ifstream(std::string(QV_SOURCE_DIR) + "/data/cortexm.board").rdbuf();
    std::string board = text.str();
    const std::string line = "processor U1";
    board.insert(board.find(line) + line.size(), processorOptions);
    return board;
}

// OpenOCD drives the same board through the remote-bitbang server: it halts the core, reads the
// memory image ostrem reads, and its own writes read back. The model follows the architecture,
// not only this library's sequences.
TEST_F(Ostrem, OpenOcdSeesTheSameCore)
{
    std::vector<uint8_t> image(1024);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7 + 3);
    // 256 words cover the 1024-byte image. The write goes to 0x20000800, well past its end, so it
    // cannot disturb the words compared later.
    const OpenOcdRun r = runOpenOcd(boardText(), image,
                                    {"halt", "echo \"state [cm.cpu curstate]\"", "mdw 0x20000000 256",
                                     "mww 0x20000800 0xDEADBEEF", "mdw 0x20000800 1"});
    if (!r.ran)
        GTEST_SKIP() << "openocd is not installed (scripts/setup installs it)";
    EXPECT_TRUE(exitedWell(r.status)) << r.output;
    EXPECT_TRUE(exitedWell(r.serverStatus));
    EXPECT_NE(r.output.find("state halted"), std::string::npos) << r.output;
    std::map<uint32_t, uint32_t> words = r.words();
    EXPECT_EQ(words[0x20000800], 0xDEADBEEFu) << "mww then mdw round-trips";

    // ostrem on the same board file and image reads what OpenOCD read.
    open("");
    core().writeBlock(0x20000000, image.data(), image.size());
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    std::vector<uint8_t> saved(1024);
    ASSERT_EQ(SaveMemory(handle, 0x20000000, saved.data(), 1024), 0) << message();
    for (uint32_t i = 0; i < 256; ++i) {
        // Bytes are joined with the lowest first: 3, 10, 17 and 24 give 0x18110A03. The top byte
        // is made unsigned before the shift, because a promoted int could be shifted into its sign
        // bit.
        const uint32_t mine = saved[4 * i] | saved[4 * i + 1] << 8 | saved[4 * i + 2] << 16 | uint32_t(saved[4 * i + 3]) << 24;
        // The presence test comes first, because indexing the map would add a missing word as 0
        // and hide the reason for the mismatch.
        ASSERT_EQ(words.count(0x20000000 + 4 * i), 1u) << r.output;
        EXPECT_EQ(words[0x20000000 + 4 * i], mine) << i;
    }
}

// The same memory fault seen by OpenOCD: its read of the faulting word reports the sticky error,
// and its next read works; ostrem's answer on the same board is the sticky error, then the word.
TEST_F(Ostrem, OpenOcdSeesTheSameBusFault)
{
    const std::vector<uint8_t> image = {0x0D, 0xF0, 0x0D, 0x60};
    // The catch keeps the failed read from ending the script, so the read after it still runs.
    const OpenOcdRun r = runOpenOcd(boardText(" fault 0x20001000..0x20001FFF"), image,
                                    {"halt", "catch {mdw 0x20001000 1}", "mdw 0x20000000 1"});
    if (!r.ran)
        GTEST_SKIP() << "openocd is not installed (scripts/setup installs it)";
    EXPECT_TRUE(exitedWell(r.status)) << r.output;
    EXPECT_NE(r.output.find("Error: JTAG-DP STICKY ERROR"), std::string::npos) << r.output;
    // The text stops before the last digit of the address, so a report of 0x20001000 or of another
    // address in the same 16 bytes matches.
    EXPECT_NE(r.output.find("Error: Failed to read memory at 0x2000100"), std::string::npos) << r.output;
    // The whole map is compared, so the faulting read must not have printed a word either.
    EXPECT_EQ(r.words(), (std::map<uint32_t, uint32_t>{{0x20000000, 0x600DF00D}})) << r.output;

    openText(boardText(" fault 0x20001000..0x20001FFF"));
    ASSERT_EQ(Init(&handle, services, "cm", "U1"), 0);
    core().writeBlock(0x20000000, image.data(), image.size());
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    uint32_t v = 0;
    EXPECT_EQ(ReadMemory32(handle, 0x20001000, &v), 2);
    EXPECT_EQ(message(), "Error: memory access faulted (sticky error)");
    ASSERT_EQ(ReadMemory32(handle, 0x20000000, &v), 0) << message();
    EXPECT_EQ(v, 0x600DF00Du);
}

// Blocks at the edges of a fault region, on both sides: OpenOCD reads the words right below and
// right above it and fails on the blocks that reach into it; ostrem's SaveMemory of the same words
// on the same board answers the same, each good block with no bus access outside it. The region
// starts inside a kilobyte, where a read posted past the block's end would land in it.
TEST_F(Ostrem, OpenOcdAndOstremAgreeAtTheFaultEdges)
{
    const std::string board = boardText(" fault 0x20001010..0x20001FFF");
    std::vector<uint8_t> below(16), above(16);
    // One pattern rises from 0x10 and the other falls from 0xF0. They share no value, so data from
    // the wrong side of the region cannot pass.
    for (size_t i = 0; i < 16; ++i) {
        below[i] = static_cast<uint8_t>(0x10 + i * 3);
        above[i] = static_cast<uint8_t>(0xF0 - i * 5);
    }
    // The shared function is called directly because two images are loaded, one on either side of
    // the region. The echo lines print 1 when the read inside the catch failed: one block faults
    // in its last two words, the other in its first two.
    const OpenOcdRun r = targettest::runOpenOcd(
        board,
        {"jtag newtap cm cpu -irlen 4", "dap create cm.dap -chain-position cm.cpu",
         "target create cm.cpu cortex_m -dap cm.dap"},
        {"halt", "mdw 0x20001000 4", "mdw 0x20002000 4", "echo \"into [expr {[catch {mdw 0x20001008 4}] != 0}]\"",
         "echo \"out of [expr {[catch {mdw 0x20001FF8 4}] != 0}]\""},
        {{"U1", 0x20001000, below}, {"U1", 0x20002000, above}});
    if (!r.ran)
        GTEST_SKIP() << "openocd is not installed (scripts/setup installs it)";
    EXPECT_TRUE(exitedWell(r.status)) << r.output;
    EXPECT_NE(r.output.find("into 1"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("out of 1"), std::string::npos) << r.output;
    const std::map<uint32_t, uint32_t> theirs = r.words();

    openText(board);
    ASSERT_EQ(Init(&handle, services, "cm", "U1"), 0);
    core().writeBlock(0x20001000, below.data(), below.size());
    core().writeBlock(0x20002000, above.data(), above.size());
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    std::map<uint32_t, uint32_t> mine;
    for (uint32_t at : {0x20001000u, 0x20002000u}) {
        SCOPED_TRACE(at);
        // Clearing here drops the accesses of EnterDebug and of the block before, so the list
        // below can be compared exactly.
        core().clearBusLog();
        std::vector<uint8_t> saved(16);
        ASSERT_EQ(SaveMemory(handle, at, saved.data(), 16), 0) << message();
        for (uint32_t i = 0; i < 4; ++i)
            mine[at + 4 * i] = saved[4 * i] | saved[4 * i + 1] << 8 | saved[4 * i + 2] << 16 |
                               uint32_t(saved[4 * i + 3]) << 24;
        std::vector<uint64_t> reads;
        for (const boardsim::BusAccess &a : core().busLog())
            reads.push_back(a.address);
        EXPECT_EQ(reads, (std::vector<uint64_t>{at, at + 4, at + 8, at + 12})) << "the block's words only";
    }
    // Both maps must hold the same eight words, so the blocks that failed in OpenOCD may not have
    // added any.
    EXPECT_EQ(mine, theirs) << r.output;
    // The first block has two good words before the fault and the second has two after it; either
    // way the call fails as a whole.
    for (uint32_t at : {0x20001008u, 0x20001FF8u}) {
        SCOPED_TRACE(at);
        std::vector<uint8_t> saved(16);
        EXPECT_EQ(SaveMemory(handle, at, saved.data(), 16), 2);
        EXPECT_EQ(message(), "Error: memory access faulted (sticky error)");
    }
}

} // namespace
