// The Cortex-A/R library on the simulated debug port with Cortex-A/R cores (boardsim's cortexar
// model), through the run time's service table. The handle is read through the library's header.
#include "../src/nessvar.h"

#include <targets/openocd.h>
#include <targets/targettest.h>

#include <debug/cortexar.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <vector>

extern "C" {
// Runs the library's exported C functions against a simulated debug port and checks the outcome
// from three sides: the fields of the handle, the state of the core model, and the log of run-time
// service calls. The fixture builds a board from text or a file, creates the handle and empties
// the log, so a test sees only the calls that follow. Most operations need a successful EnterDebug
// first, and several tests prove the refusal without it. A test that needs another board calls
// TearDown before opening it, because handle, model and log belong to one board at a time.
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
const ProcessorRecord *const *GetInfo(void);
}

namespace {

using boardsim::debug::CortexAr;
using boardsim::debug::CortexArDebug;

// The variable reference stays in the string as written, since C++ does not expand it; it is
// resolved by whatever reads the board text.
const std::string kCortexMx = "${QV_SHARED_DATA_DIR}/bsdl/CortexMx.bsd";

// Handle and board are replaced together by open or openFile. After TearDown the old handle and
// references to the old model must not be used, which is why the tests fetch model() again after
// each reopening.
class Nessvar : public targettest::TargetTest {
protected:
    // A board of the cortexar model with its tokens on the device of the given BSDL.
    void open(const std::string &tokens, const char *key = nullptr, const std::string &bsdl = kCortexMx)
    {
        // The tokens land at the end of the debug line, so they can only extend that directive:
        // "ap 0 apb" gives "debug U1 cortexar ap 0 apb". Tokens are separated by spaces, and a
        // caller that appends one must supply the space itself.
        openText("board ar\ntap 1\n  device U1 " + bsdl + "\nprocessor U1\ndebug U1 cortexar " + tokens + "\n");
        // Without a key the plain Init is used, so the library's default processor applies.
        // ASSERT_EQ returns from this helper only; the calling test carries on after a failed
        // Init.
        ASSERT_EQ(key ? InitEx(&handle, services, key, "ar", "U1", 0) : Init(&handle, services, "ar", "U1"), 0);
        // Drops the lines Init logged, so that selects() and the exact step lists contain only
        // later traffic.
        vexasim::clearServiceLog();
    }
    void openFile(const std::string &name, const char *key = nullptr)
    {
        // The qualification is needed: this method hides the base class's openFile, and an
        // unqualified call would call itself without end.
        TargetTest::openFile(std::string(QV_SOURCE_DIR) + "/data/" + name);
        // Boards from files are addressed with an empty scope, whereas the boards built by open
        // are named "ar".
        ASSERT_EQ(key ? InitEx(&handle, services, key, "", "U1", 0) : Init(&handle, services, "", "U1"), 0);
        vexasim::clearServiceLog();
    }
    // The cast from void * is unchecked. It holds only after a successful Init and while library
    // and test are compiled with the same layout of nessvar::CortexAr.
    nessvar::CortexAr &h() { return *static_cast<nessvar::CortexAr *>(handle); }
    static CortexAr &model()
    {
        return *debugModel<CortexAr>();
    }
    std::vector<uint32_t> debugBases()
    {
        // Keeps the order of coreList, and the comparisons are by order too: the i.MX 6D row
        // expects 0x02150000 before 0x80001000.
        std::vector<uint32_t> out;
        for (const nessvar::CoreEntry &e : h().coreList)
            out.push_back(e.debugBase);
        return out;
    }
    static bool logged(const std::string &line)
    {
        // Compares whole lines, result included, so "... = 10" does not match a line that ends in
        // another status.
        const std::vector<std::string> &log = vexasim::serviceLog();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    // The SELECT values written, in order.
    static std::vector<uint32_t> selects()
    {
        // A SELECT write shows up as two log lines: the address variable set to 0b10, then the
        // data variable set to the value. The first arms the search and the second is collected.
        std::vector<uint32_t> out;
        bool armed = false;
        for (const std::string &l : vexasim::serviceLog()) {
            // An address line with other bits disarms again, so the data of a CTRL/STAT or RDBUFF
            // scan is not taken for a SELECT value.
            if (l.find("DP_ADDRESS\", ") != std::string::npos)
                armed = l.find("\"0b10\"") != std::string::npos;
            else if (armed && l.find("DP_DATA\", \"0b") != std::string::npos) {
                // Takes the 32 binary digits after "0b". Digits 00000001 followed by 24 zeros give
                // 0x01000000, which is access port 1 in bits 31:24 with bank 0. Disarming
                // afterwards yields one value per address line.
                out.push_back(static_cast<uint32_t>(std::stoul(l.substr(l.find("0b") + 2, 32), nullptr, 2)));
                armed = false;
            }
        }
        return out;
    }
};

TEST_F(Nessvar, InitFormsTheInstructionsByTheRegisterLength)
{
    // Behind the ICEPick the four-bit opcode 1010 gets six leading ones, the BYPASS code of the
    // other device in the chain, and the 35-bit data register grows by that device's single bypass
    // bit to 36.
    struct Case {
        std::string bsdl, tokens;
        const char *dpacc;
        int bits;
    } cases[] = {
        {kCortexMx, "ap 0 apb", "\"QV_CORTEXAR_DPACC\", \"1010\", 35", 35},
        {std::string(QV_SOURCE_DIR) + "/data/icepick.bsd", "icepick ap 0 apb", "\"QV_CORTEXAR_DPACC\", \"1111111010\", 36", 36},
    };
    for (const Case &c : cases) {
        // The second pass needs the first board gone. On the first pass nothing is open yet, so
        // TearDown has to cope with that as well.
        TearDown();
        // Built by hand instead of through open(), because open() clears the log and the lines
        // under test are the ones Init writes.
        openText("board ar\ntap 1\n  device U1 " + c.bsdl + "\nprocessor U1\ndebug U1 cortexar " + c.tokens + "\n");
        ASSERT_EQ(Init(&handle, services, "ar", "U1"), 0);
        std::vector<std::string> defined;
        // Keeps lines that begin with DefineInstruction and cuts out the part from the instruction
        // name up to the empty last argument, leaving name, opcode and length, as in the dpacc
        // column.
        for (const std::string &l : vexasim::serviceLog())
            if (l.rfind("DefineInstruction", 0) == 0)
                defined.push_back(l.substr(l.find("\"QV_"), l.find(", \"\")") - l.find("\"QV_")));
        // An assertion, not an expectation, since the next lines index into the vector and would
        // read past its end if fewer were defined.
        ASSERT_EQ(defined.size(), 6u);
        EXPECT_EQ(defined[0], c.dpacc);
        // Both rows expect the same four-bit opcode and 32 bits, so this instruction is not padded
        // for the ICEPick.
        EXPECT_EQ(defined[4], "\"QV_CORTEXM3_DURO_IDCODE\", \"0010\", 32");
        EXPECT_EQ(h().icePickPresent, c.bits == 36);
    }
    // The length query decides Init's result; a later definition failing gives 2.
    for (auto [status, result] : {std::pair{2227, 12}, {2217, 14}, {5, 16}}) {
        // Starts as null so that the check below can show that a failing Init hands out no handle.
        // The board is still the one from the last row of the loop, the ICEPick one.
        void *other = nullptr;
        vexasim::injectStatus("GetInstructionLength", status);
        EXPECT_EQ(Init(&other, services, "ar", "U1"), result);
        EXPECT_EQ(other, nullptr);
    }
    void *other = nullptr;
    vexasim::injectStatus("DefineInstruction", 13);
    EXPECT_EQ(Init(&other, services, "ar", "U1"), 2);

    std::vector<std::string> keys;
    // The table carries no count; a null pointer ends it. The order matters too, as the two checks
    // below pick entries by position: index 8 is the Visconti5 and 14 the TRAVEO.
    for (const ProcessorRecord *const *r = GetInfo(); *r; ++r)
        keys.push_back((*r)->key);
    EXPECT_EQ(keys, (std::vector<std::string>{"CORTEXA5", "CORTEXA7", "CORTEXA8", "CORTEXA9", "CORTEXA15", "CORTEXR4",
                                              "CORTEXR5", "CORTEXR7", "Visconti5 - CORTEXR4", "i.MX 6 - Cortex-A9",
                                              "i.MX 6L - Cortex-A7", "i.MX 6D - Cortex-A9", "i.MX 6S - Cortex-A9",
                                              "i.MX 7D - Cortex-A7", "TRAVEO - Cortex-R5", "BCM63138"}));
    EXPECT_EQ(GetInfo()[8]->addressWidth, 64);
    EXPECT_STREQ(GetInfo()[14]->description, "Cypress TRAVEO Cortex-R5");
}

// The search for access ports and cores, one ROM layout a row.
TEST_F(Nessvar, TopologyOfRomLayouts)
{
    // A ROM table entry holds an offset from its own table in the upper bits and the present and
    // format flags in the lowest two. 0x00010003 in the table at 0x80000000 therefore leads to
    // 0x80010000, where the core is placed.
    const std::string oneCore = " rom 1 0x80000000 0x00010003 core 1 0x80010000 0xC09 oslock";
    // In the port columns -1 means that no such port was found, and text is compared only for rows
    // that fail. The nested row shows the arithmetic: entry 0x00001003 leads to a second table at
    // 0x80001000, whose entry 0x0000F003 leads on to 0x80001000 + 0xF000 = 0x80010000. Entry
    // 0x00005003 leads to 0x80005000; with nothing there the search goes on, but with that address
    // refused it ends in an error.
    struct Case {
        const char *name;
        std::string tokens;
        const char *key;
        int32_t result;
        const char *text;
        int32_t ahb, apb, axi;
        std::vector<uint32_t> bases;
    } cases[] = {
        {"idr fails, the DP check passes", "ap 0 ahb ap 1 apb base 0x80000003" + oneCore + " ap 2 jtag failidr ap 3 axi",
         nullptr, 0, "", 0, 1, -1, {0x80010000}},
        {"a table pointing at itself", "ap 0 apb base 0x80000003 rom 0 0x80000000 0x00000003 ap 1 apb base 0x80000003" + oneCore,
         nullptr, 0, "", -1, 1, -1, {0x80010000}},
        {"two AHB ports", "ap 0 ahb ap 1 apb base 0x80000003" + oneCore + " ap 2 ahb ap 4 axi", nullptr, 0, "", 0, 1, 4,
         {0x80010000}},
        {"a later AHB5 port", "ap 0 ahb ap 1 apb base 0x80000003" + oneCore + " ap 2 ahb5", nullptr, 0, "", 2, 1, -1,
         {0x80010000}},
        {"absent component", "ap 1 apb base 0x80000003 rom 1 0x80000000 0x00005003,0x00010003 core 1 0x80010000 0xC09 oslock",
         nullptr, 0, "", -1, 1, -1, {0x80010000}},
        {"nested tables", "ap 1 apb base 0x80000003 rom 1 0x80000000 0x00001003,0x00002003 rom 1 0x80001000 0x0000F003 "
                          "core 1 0x80010000 0xC07 oslock component 1 0x80002000 0x906",
         nullptr, 0, "", -1, 1, -1, {0x80010000}},
        {"i.MX 6S", "chip imx6s", "i.MX 6S - Cortex-A9", 0, "", 0, -1, -1, {0x82150000}},
        {"i.MX 6", "chip imx6", "i.MX 6 - Cortex-A9", 0, "", 0, 1, -1, {0x80001000}},
        {"i.MX 6D", "chip imx6d", "i.MX 6D - Cortex-A9", 0, "", 0, 1, -1, {0x02150000, 0x80001000}},
        {"i.MX 7D", "chip imx7d", "i.MX 7D - Cortex-A7", 0, "", 0, 1, -1, {0x80061000, 0x80062000}},
        {"Visconti5", "chip visconti5", "Visconti5 - CORTEXR4", 0, "", -1, 0, -1, {0x80001000}},
        {"i.MX 6L stops at one core", "chip imx6l", "i.MX 6L - Cortex-A7", 0, "", 0, 1, -1, {0x80001000}},
        {"BCM63138", "chip bcm63138", "BCM63138", 0, "", 0, 1, -1, {0x80030000, 0x80034000}},
        {"TRAVEO without cores", "chip traveo", "TRAVEO - Cortex-R5", 0, "", 0, 1, -1, {0x80090000}},
        {"a refused table entry", "ap 1 apb base 0x80000003 rom 1 0x80000000 0x00005003 refuse 1 0x80005000", nullptr, 2,
         "Error: Topology Detection error.", -1, 1, -1, {}},
        {"no power", "nopowerack ap 1 apb base 0x80000003" + oneCore, nullptr, 2,
         "Failed to initialize target into debug mode. Unable to set power", -1, -1, -1, {}},
        {"no cores", "ap 1 apb base 0x80000003 rom 1 0x80000000 0", nullptr, 2,
         "Failed to initialize target into debug mode", -1, 1, -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(c.tokens, c.key);
        // Failing rows go through the same checks below as passing ones. A port found before the
        // failure stays in the handle: the refused entry still leaves apb at 1, while the row
        // without power has found none.
        EXPECT_EQ(EnterDebug(handle), c.result);
        if (c.result) {
            EXPECT_EQ(message(), c.text);
        }
        EXPECT_EQ(h().ahbAp, c.ahb);
        EXPECT_EQ(h().apbAp, c.apb);
        EXPECT_EQ(h().axiAp, c.axi);
        EXPECT_EQ(debugBases(), c.bases);
        const std::vector<uint32_t> s = selects();
        if (std::string(c.name) == "idr fails, the DP check passes") {
            // 0x030000F0 selects port 3 in bits 31:24 and register bank 0xF in bits 7:4, the bank
            // of the IDR. Port 3 is an AXI port on this board, and the row expects axi to stay -1
            // because the scan stopped at port 2.
            EXPECT_EQ(std::count(s.begin(), s.end(), 0x030000F0u), 0) << "no AP after the failing one is read";
        }
        if (std::string(c.name) == "i.MX 6S") {
            // Masks out the port number, so bank 0xF of whichever port counts.
            EXPECT_EQ(std::count_if(s.begin(), s.end(), [](uint32_t v) { return (v & 0xF0u) == 0xF0u; }), 0)
                << "no IDR is read";
        }
        // The chips' set-up on the reset register: bits 24:22 cleared, or the word copied there.
        const std::string name = c.name;
        // Bits 24:22 are the mask 0x01C00000; the expected word has them clear and bit 0 still
        // set.
        if (name == "i.MX 6S" || name == "i.MX 6") {
            EXPECT_EQ(core().read(0x020D8000, 4), 0x00000001u);
        }
        if (name == "i.MX 6D") {
            EXPECT_EQ(core().read(0x020D8000, 4), 0x12345678u);
        }
        // Looked at only after success, because a failing row may have no core in the model at
        // all, as in "no cores".
        if (c.result == 0) {
            EXPECT_TRUE(model().core(0)->core().halted());
        }
        // Each row opens its own board, so this one is closed within the loop.
        TearDown();
    }
}

TEST_F(Nessvar, EnterDebugBehindTheIcePick)
{
    openFile("a9icepick.board");
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    EXPECT_TRUE(model().icePickConnected());
    // The connect steps, in order.
    std::vector<std::string> steps;
    // The log also holds the ordinary scans. Only waits, scans with an option and the two ICEPICK
    // values are kept, which lets the comparison below pin their exact order and number.
    for (const std::string &l : vexasim::serviceLog())
        if (l == "Wait(100) = 0" || l.rfind("ScanWithOption(", 0) == 0 || l.rfind("SetVariableText(\"U1.ICEPICK", 0) == 0)
            steps.push_back(l);
    EXPECT_EQ(steps, (std::vector<std::string>{"Wait(100) = 0", "SetVariableText(\"U1.ICEPICK_SETUP_VAL\", \"0x89\") = 0",
                                               "ScanWithOption(0) = 0",
                                               "SetVariableText(\"U1.ICEPICK_CONNECT_VAL\", \"0xA0002108\") = 0",
                                               "ScanWithOption(-1) = 0", "Wait(100) = 0"}));
    // The interface-module probe asks for a variable never defined and EnterDebug goes on.
    EXPECT_TRUE(logged("GetVariableText(\"U1.IDCODE\") = 10"));
    // Both cores on the board have to be unlocked and halted, not only the one the handle goes on
    // to work with.
    for (size_t i = 0; i < 2; ++i) {
        CortexArDebug &d = *model().core(i);
        EXPECT_FALSE(d.softwareLocked());
        EXPECT_FALSE(d.osLocked());
        // The mask is 0x4000 for HDBGen, 0x2000 for ITRen, 2 for restarted and 1 for halted.
        // Without ITRen the core would not execute the instructions that the register moves feed
        // it.
        EXPECT_EQ(d.dscr() & 0x6003u, 0x6003u) << "HDBGen, ITRen, halted, restarted";
        EXPECT_TRUE(d.core().halted());
    }
    // After the loop over the cores the handle must be back on the first one, reached through port
    // 1, the APB port.
    EXPECT_EQ(h().debugBase, 0x80010000u);
    EXPECT_EQ(h().currentAp, 1);
    EXPECT_EQ(ExitDebug(handle), 0);
    EXPECT_TRUE(model().core(0)->core().halted()) << "ExitDebug does not resume";
}

TEST_F(Nessvar, RegistersThroughTheCommunicationsChannel)
{
    openFile("a9icepick.board");
    uint32_t v = 0;
    // Called before EnterDebug on purpose: the operation must be refused with the message below.
    EXPECT_EQ(ReadMemory8(handle, 0x1000, &v), 2);
    EXPECT_EQ(message(), "Error: Run function EnterDebug() first.");
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    CortexArDebug &d = *model().core(0);
    boardsim::Processor &cpu = d.core();
    // A known PC, so that the later check can tell whether a register move disturbed it.
    cpu.setPc(0x8000);
    ASSERT_EQ(WriteRegister(handle, 3, 0x13572468), 0) << message();
    // The model hands registers out as 64-bit values, whatever the width of the core.
    uint64_t r3 = 0;
    cpu.readRegister(3, &r3);
    EXPECT_EQ(r3, 0x13572468u);
    // Set directly in the model, so the read below is tested without relying on WriteRegister.
    cpu.writeRegister(5, 0xCAFEF00D);
    EXPECT_EQ(ReadRegister(handle, 5, &v), 0) << message();
    EXPECT_EQ(v, 0xCAFEF00Du);
    // 21 % 16 = 5, hence the value just placed in R5.
    EXPECT_EQ(ReadRegister(handle, 21, &v), 0) << "numbers above 15 are taken modulo 16";
    EXPECT_EQ(v, 0xCAFEF00Du);
    EXPECT_EQ(cpu.pc(), 0x8000u) << "register moves leave the PC";

    // Number 100 is an exception to the modulo rule, which would make it R4: its value is executed
    // on the core as one instruction. 0xE1A00000 is MOV R0, R0 and changes nothing.
    const size_t before = d.itrLog().size();
    EXPECT_EQ(WriteRegister(handle, 100, 0xE1A00000), 0);
    // The new part of the log must be exactly this one word, with no transfer instructions around
    // it.
    EXPECT_EQ(std::vector<uint32_t>(d.itrLog().begin() + before, d.itrLog().end()), std::vector<uint32_t>{0xE1A00000});

    EXPECT_EQ(ReadPC(handle, &v), 0) << message();
    // In ARM state an instruction reads the PC as its own address plus 8, so 0x8000 comes back as
    // 0x8008. The library passes that on uncorrected, and a caller who writes back what ReadPC
    // gave moves the PC by 8.
    EXPECT_EQ(v, 0x8008u) << "what MOV R0, PC leaves";
    EXPECT_EQ(WritePC(handle, 0x9000), 0) << message();
    EXPECT_EQ(cpu.pc(), 0x9000u);
    EXPECT_EQ(ReadPC(handle, &v), 0);
    EXPECT_EQ(v, 0x9008u);
}

TEST_F(Nessvar, RegisterFailuresAreFailures)
{
    struct Case {
        const char *knob;
        bool write;
    } cases[] = {{"nocomplete", false}, {"nocomplete", true}, {"rxstuck", true}};
    // The knob goes last on the debug line and EnterDebug still has to succeed with it; only the
    // register transfer afterwards may time out.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.knob) + (c.write ? " write" : " read"));
        open(std::string("ap 1 apb base 0x80000003 rom 1 0x80000000 0x00010003 core 1 0x80010000 0xC15 oslock ") + c.knob);
        ASSERT_EQ(EnterDebug(handle), 0) << message();
        // A marker value: a transfer that fails must leave the caller's variable alone.
        uint32_t v = 0x77;
        // The core never takes the word out of the channel. The first write finds room, and the
        // second, the one under test, waits until it times out.
        if (std::string(c.knob) == "rxstuck") {
            ASSERT_EQ(WriteRegister(handle, 2, 1), 0) << "the first write finds the channel empty";
        }
        EXPECT_EQ(c.write ? WriteRegister(handle, 2, 5) : ReadRegister(handle, 2, &v), 2);
        EXPECT_EQ(message(), "Error: timeout in accessing register");
        EXPECT_EQ(v, 0x77u);
        TearDown();
    }
}

TEST_F(Nessvar, MemoryRoutes)
{
    openFile("a9icepick.board");
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    boardsim::Processor &cpu = model().core(0)->core();
    uint32_t v = 0;
    cpu.clearBusLog();
    // The window includes its upper end: offset 4096, address 0x80011000, still goes through the
    // APB port and leaves no trace on the bus. Offset 4100 is the first word beyond it.
    EXPECT_EQ(ReadMemory32(handle, 0x80010000 + 4096, &v), 0);
    EXPECT_TRUE(cpu.busLog().empty()) << "the debug window goes through the core's port";
    EXPECT_EQ(ReadMemory32(handle, 0x80010000 + 4100, &v), 0);
    // Beyond it through the AHB port, one bus access: the posted read's data comes from RDBUFF.
    ASSERT_EQ(cpu.busLog().size(), 1u) << "beyond it through the AHB port";
    EXPECT_EQ(cpu.busLog()[0].address, 0x80011004u);
    // A block through the port reads each word once.
    cpu.clearBusLog();
    // Four words. The list of addresses shows that none is fetched twice and that nothing is read
    // past the end of the block.
    uint8_t block[16] = {};
    ASSERT_EQ(SaveMemory(handle, 0x2000, block, sizeof block), 0) << message();
    std::vector<uint64_t> read;
    for (const boardsim::BusAccess &a : cpu.busLog())
        read.push_back(a.address);
    EXPECT_EQ(read, (std::vector<uint64_t>{0x2000, 0x2004, 0x2008, 0x200C}));
    // Checks the byte lanes: the halfword at 0x2002 fills bits 31:16 and the byte at 0x2001 bits
    // 15:8. Address 0x2000 stays zero, which gives 0xBEEF5A00.
    ASSERT_EQ(WriteMemory16(handle, 0x2002, 0xBEEF), 0);
    ASSERT_EQ(WriteMemory8(handle, 0x2001, 0x5A), 0);
    EXPECT_EQ(cpu.read(0x2000, 4), 0xBEEF5A00u);
    EXPECT_EQ(ReadMemory16(handle, 0x2002, &v), 0);
    EXPECT_EQ(v, 0xBEEFu);
    uint32_t id = 0;
    EXPECT_EQ(GetDebugID(handle, &id), 0);
    EXPECT_EQ(id, 0x24770011u) << "the IDR of the AHB port";

    // Without an AHB port every access runs on the core.
    TearDown();
    openFile("r5.board");
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    CortexArDebug &r5 = *model().core(0);
    // Three widths next to each other, little-endian: the word at 0x3000, the halfword at 0x3004
    // and the byte at 0x3007. Address 0x3006 is left out and reads as the 00 in
    // 0x5600123489ABCDEF, so a store that is too wide would show.
    ASSERT_EQ(WriteMemory32(handle, 0x3000, 0x89ABCDEF), 0) << message();
    ASSERT_EQ(WriteMemory16(handle, 0x3004, 0x1234), 0) << message();
    ASSERT_EQ(WriteMemory8(handle, 0x3007, 0x56), 0) << message();
    EXPECT_EQ(r5.core().read(0x3000, 8), 0x5600123489ABCDEFu);
    struct Read {
        int32_t (*read)(void *, uint32_t, uint32_t *);
        uint32_t address, value;
    } reads[] = {{ReadMemory32, 0x3000, 0x89ABCDEF}, {ReadMemory16, 0x3004, 0x1234}, {ReadMemory8, 0x3007, 0x56}};
    for (const Read &r : reads) {
        EXPECT_EQ(r.read(handle, r.address, &v), 0) << message();
        EXPECT_EQ(v, r.value);
    }
    // The odd address must be rejected before an instruction is sent to the core, hence the
    // unchanged length of the log.
    const size_t words = r5.itrLog().size();
    EXPECT_EQ(WriteMemory16(handle, 0x3001, 1), 2);
    EXPECT_EQ(message(), "Error: Incorrect address alignment");
    EXPECT_EQ(r5.itrLog().size(), words) << "nothing executed";
    EXPECT_EQ(GetDebugID(handle, &id), 0);
    EXPECT_EQ(id, 0x24770002u) << "the IDR of the APB port without an AHB one";

    // BCM63138 reaches memory through its APB port.
    TearDown();
    open("chip bcm63138", "BCM63138");
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    // Leaves only the read's own traffic, so that the first SELECT value belongs to it.
    vexasim::clearServiceLog();
    // Neither result nor value is of interest, only the route: 0x01000000 is port 1, the APB port
    // on this chip. At least one SELECT write must follow, as front() needs a non-empty vector.
    ReadMemory32(handle, 0x1000, &v);
    EXPECT_EQ(selects().front(), 0x01000000u);
}

TEST_F(Nessvar, BlocksThroughThePortAndThroughTheCore)
{
    // At address 0x43FD the 1030 bytes split into 3 single bytes up to 0x4400, 256 words (1024
    // bytes) and 3 bytes at the end.
    std::vector<uint8_t> image(1030);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 13 + 1);
    openFile("a9icepick.board");
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    boardsim::Processor &cpu = model().core(0)->core();
    ASSERT_EQ(LoadMemory(handle, 0x43FD, image.data(), 1030), 0) << message();
    std::vector<uint8_t> back(1030);
    cpu.readBlock(0x43FD, back.data(), back.size());
    EXPECT_EQ(back, image);
    // The second pattern differs from the first at each index, since 13i + 1 and 5i + 3 are never
    // equal modulo 256. Data left in back from the first half therefore cannot pass as a
    // successful SaveMemory.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 5 + 3);
    cpu.writeBlock(0x43FD, image.data(), image.size());
    vexasim::clearServiceLog();
    ASSERT_EQ(SaveMemory(handle, 0x43FD, back.data(), 1030), 0) << message();
    EXPECT_EQ(back, image);
    // Counts writes of TAR, the port register at address bits 0b01, with the same two-line method
    // as selects(). 3 + 256 + 3 = 262 means that the address is set afresh for each transfer
    // instead of relying on the port's increment.
    size_t tars = 0;
    bool armed = false;
    for (const std::string &l : vexasim::serviceLog()) {
        if (l.rfind("SetVariableText(\"U1.AP_ADDRESS\"", 0) == 0)
            armed = l.find("\"0b01\"") != std::string::npos;
        else if (armed && l.rfind("SetVariableText(\"U1.AP_DATA\"", 0) == 0)
            ++tars, armed = false;
    }
    EXPECT_EQ(tars, 3u + 256u + 3u) << "one TAR a byte and a word";

    TearDown();
    openFile("r5.board");
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    CortexArDebug &r5 = *model().core(0);
    // From 0x5001 the 13 bytes are 3 singles up to 0x5004, two words up to 0x500C and 2 singles.
    // That is why exactly two word stores and two word loads are expected in the instruction log.
    const std::vector<uint8_t> small(image.begin(), image.begin() + 13);
    ASSERT_EQ(LoadMemory(handle, 0x5001, small.data(), 13), 0) << message();
    std::vector<uint8_t> got(13);
    r5.core().readBlock(0x5001, got.data(), 13);
    EXPECT_EQ(got, small);
    EXPECT_EQ(std::count(r5.itrLog().begin(), r5.itrLog().end(), 0xE8A00002u), 2) << "two STMIA R0!, {R1}";
    // Without this the buffer would still hold the right bytes from the check above, and
    // SaveMemory would pass without doing anything.
    std::fill(got.begin(), got.end(), 0);
    ASSERT_EQ(SaveMemory(handle, 0x5001, got.data(), 13), 0) << message();
    EXPECT_EQ(got, small);
    EXPECT_EQ(std::count(r5.itrLog().begin(), r5.itrLog().end(), 0xE8B00002u), 2) << "two LDMIA R0!, {R1}";
}

// A bus fault behind the AHB port fails that call with the sticky error (under the library's own
// number: 1011 is the topology search's), clears it, and the next access works; on a slow access
// port too, with the power-up requests kept.
TEST_F(Nessvar, BusFaultThroughThePortIsAStickyError)
{
    // An empty string adds no token and gives the port's normal speed; the others make it answer
    // with more and more WAIT responses.
    for (const char *waits : {"", "waits 1", "waits 5", "waits 100"}) {
        SCOPED_TRACE(std::string("port: ") + waits);
        open(std::string("icepick ap 0 ahb ap 1 apb base 0x80000003 rom 1 0x80000000 0x00010003 core 1 0x80010000 0xC09 "
                         "oslock ") + waits,
             nullptr, std::string(QV_SOURCE_DIR) + "/data/icepick.bsd");
        ASSERT_EQ(EnterDebug(handle), 0) << message();
        const boardsim::debug::Dap &dap = model().dap();
        // Remembers which of bits 30, 28 and 26 EnterDebug left set. The two power-up requests,
        // 0x50000000, must be among them, or the later comparison would prove nothing.
        const uint32_t requests = dap.ctrlStat() & 0x54000000u;
        EXPECT_EQ(requests & 0x50000000u, 0x50000000u);
        boardsim::Processor &cpu = model().core(0)->core();
        // One word outside the fault region with a known value, to show after each fault that the
        // port delivers real data again.
        cpu.write(0x2000, 0x600DF00D, 4);
        cpu.addFaultRegion(0x3000, 0x3FFF);
        std::vector<uint8_t> bytes(12, 0x5A);
        uint32_t v = 0x77;
        // The two block calls start at 0x2FF8, so the words at 0x2FF8 and 0x2FFC succeed and only
        // the third, at 0x3000, faults. A fault late in a block must fail the whole call. The
        // lambdas use v and bytes by reference.
        struct Case {
            const char *what;
            std::function<int32_t()> call;
        } cases[] = {
            {"ReadMemory32", [&] { return ReadMemory32(handle, 0x3000, &v); }},
            {"ReadMemory16", [&] { return ReadMemory16(handle, 0x3FFE, &v); }},
            {"WriteMemory8", [&] { return WriteMemory8(handle, 0x3001, 1); }},
            {"SaveMemory", [&] { return SaveMemory(handle, 0x2FF8, bytes.data(), 12); }},
            {"LoadMemory", [&] { return LoadMemory(handle, 0x2FF8, bytes.data(), 12); }},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(c.call(), 2);
            EXPECT_EQ(h().errorCode, 1014);
            EXPECT_EQ(message(), "Error: memory access faulted (sticky error)");
            EXPECT_EQ(v, 0x77u);
            // 0x32 covers the sticky overrun, compare and error flags, bits 1, 4 and 5. Left set,
            // they would make the port refuse further accesses.
            EXPECT_EQ(dap.ctrlStat() & 0x32u, 0u) << "the sticky flags are cleared";
            // Adds bits 0, 2 and 3 to the request bits: overrun detection and the transfer mode
            // have to stay off once the flags are cleared.
            EXPECT_EQ(dap.ctrlStat() & 0x5400000Du, requests) << "the requests kept, no transfer mode set";
            // The next accesses, a write first: its check must not see the flags just cleared.
            ASSERT_EQ(WriteMemory32(handle, 0x2004, 0x5A5A0001), 0) << message();
            EXPECT_EQ(cpu.read(0x2004, 4), 0x5A5A0001u);
            uint32_t good = 0;
            ASSERT_EQ(ReadMemory32(handle, 0x2000, &good), 0) << message();
            EXPECT_EQ(good, 0x600DF00Du);
        }
        TearDown();
    }
}

// Board faults: no debug system, a core that never halts, is powered down or held in reset fail
// EnterDebug, and every operation after it fails (a failed EnterDebug leaves no core to work on:
// 1012); a data abort of a read or write through the core is the sticky error (1014).
TEST_F(Nessvar, FaultsAreFailures)
{
    // One sound core on port 0, with no AHB port, so memory is reached through the core. The
    // variants add one knob to it and differ in nothing else.
    const std::string r5 = "ap 0 apb base 0x80000003 rom 0 0x80000000 0x00010003 core 0 0x80010000 0xC15 oslock";
    const std::string nohalt = r5 + " nohalt", down = r5 + " powereddown", reset = r5 + " inreset";
    const char *const downText = "Failed to initialize target into debug mode. The core is powered down or held in reset";
    uint32_t v = 0;
    std::vector<uint8_t> bytes(8);
    // The lambdas read handle when they are called, so one table serves all rows although each row
    // has its own board and handle. The list in after holds the operations that must be refused
    // once EnterDebug has failed.
    const FaultTable table{
        .board = "board ar\ntap 1\n",
        .device = kCortexMx,
        .model = "cortexar",
        .scope = "ar",
        .address = 0x3000,
        .goodAddress = 0x2000,
        .gateCode = 1012,
        .read = [&](uint32_t a, uint32_t *out) { return ReadMemory32(handle, a, out); },
        .write = [&](uint32_t a, uint32_t value) { return WriteMemory32(handle, a, value); },
        .after = {[&] { return ReadRegister(handle, 1, &v); }, [&] { return WriteRegister(handle, 1, 5); },
                  [&] { return ReadPC(handle, &v); }, [&] { return WritePC(handle, 0x100); },
                  [&] { return ReadMemory32(handle, 0x2000, &v); }, [&] { return ReadMemory8(handle, 0x2000, &v); },
                  [&] { return WriteMemory8(handle, 0x2000, 1); },
                  [&] { return SaveMemory(handle, 0x2000, bytes.data(), 8); },
                  [&] { return LoadMemory(handle, 0x2000, bytes.data(), 8); },
                  [&] { return RunProgram(handle, 0x2000, bytes.data(), 8, 0x2000, 0); }},
        .afterGoodEntry =
            [&] {
                EXPECT_EQ(ReadRegister(handle, 1, &v), 0) << message();
                EXPECT_TRUE(model().core(0)->core().halted());
            },
    };
    // After the name and the tokens come result and error code of EnterDebug, then result and code
    // of the accesses, then extra tokens and the message. The last row enters debug normally and
    // fails only at the faulting address. The token strings are named variables above, which keeps
    // their c_str() pointers valid throughout the call.
    checkFaultRows(table, {
                              {"good core", r5.c_str(), 0, 0, 0, 0},
                              {"no debug system", nullptr, 2, 1003, 2, 1012, "",
                               "Failed to initialize target into debug mode"},
                              {"never halts", nohalt.c_str(), 2, 1005, 2, 1012, "", "Failed to halt the processor"},
                              {"powered down", down.c_str(), 2, 1015, 2, 1012, "", downText},
                              {"held in reset", reset.c_str(), 2, 1015, 2, 1012, "", downText},
                              {"bus fault on read and write", r5.c_str(), 0, 0, 2, 1014, " fault 0x3000..0x3FFF"},
                          });
}

// A load or store through the core that takes a data abort fails with the sticky error, leaves
// the value and the memory as they were, and the next access works.
TEST_F(Nessvar, DataAbortThroughTheCoreIsAStickyError)
{
    openFile("r5.board");
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    boardsim::Processor &cpu = model().core(0)->core();
    cpu.write(0x2000, 0x600DF00D, 4);
    // Written before the region starts to fault, so that the check at the end can show that none
    // of the failing stores got through.
    cpu.write(0x3000, 0x11223344, 4);
    cpu.addFaultRegion(0x3000, 0x3FFF);
    std::vector<uint8_t> bytes(12, 0x5A);
    uint32_t v = 0x77;
    struct Case {
        const char *what;
        std::function<int32_t()> call;
    } cases[] = {
        {"ReadMemory32", [&] { return ReadMemory32(handle, 0x3000, &v); }},
        {"ReadMemory16", [&] { return ReadMemory16(handle, 0x3FFE, &v); }},
        {"ReadMemory8", [&] { return ReadMemory8(handle, 0x3001, &v); }},
        {"WriteMemory32", [&] { return WriteMemory32(handle, 0x3000, 1); }},
        {"WriteMemory8", [&] { return WriteMemory8(handle, 0x3001, 1); }},
        {"SaveMemory", [&] { return SaveMemory(handle, 0x2FF8, bytes.data(), 12); }},
        {"LoadMemory", [&] { return LoadMemory(handle, 0x2FF8, bytes.data(), 12); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), 2);
        EXPECT_EQ(h().errorCode, 1014);
        EXPECT_EQ(message(), "Error: memory access faulted (sticky error)");
        EXPECT_EQ(v, 0x77u);
        // Bits 6 and 7 of DSCR are the sticky synchronous and asynchronous abort flags. Left set,
        // they would make the next good access look like a fault.
        EXPECT_EQ(model().core(0)->dscr() & 0xC0u, 0u) << "the sticky abort is cleared";
        uint32_t good = 0;
        ASSERT_EQ(ReadMemory32(handle, 0x2000, &good), 0) << message();
        EXPECT_EQ(good, 0x600DF00Du);
    }
    EXPECT_EQ(cpu.read(0x3000, 4), 0x11223344u);
}

// OpenOCD's cortex_a target on the same board: it finds the core's debug block through the ROM
// table, examines it (DBGDIDR, MIDR, DBGPRSR, the OS lock), halts it and reads a word of memory and
// R1; nessvar reads the same two values. The model follows the architecture, not only this
// library's sequences.
TEST_F(Nessvar, OpenOcdSeesTheSameCore)
{
    // Memory word and R1 are planted by the board text, because OpenOCD and the library each run
    // on their own instance of the board and can agree only on what the text contains.
    const std::string tokens = "ap 0 ahb ap 1 apb base 0x80000003 rom 1 0x80000000 0x00010003 core 1 0x80010000 0xC09 "
                               "oslock memory 0x2000 0x600DF00D register 1 0xCAFEF00D";
    // The same text that open() builds, spelled out because OpenOCD needs it before the fixture
    // opens its board.
    const std::string board = "board ar\ntap 1\n  device U1 " + kCortexMx + "\nprocessor U1\ndebug U1 cortexar " + tokens + "\n";
    const targettest::OpenOcdRun r = targettest::runOpenOcd(
        board,
        {"jtag newtap ar cpu -irlen 4", "dap create ar.dap -chain-position ar.cpu",
         "target create ar.cpu cortex_a -dap ar.dap"},
        {"halt", "echo \"state [ar.cpu curstate]\"", "mdw 0x2000 1", "echo \"r1 [reg r1]\""});
    // A machine without OpenOCD skips the test instead of failing it.
    if (!r.ran)
        GTEST_SKIP() << "openocd is not installed (scripts/setup installs it)";
    EXPECT_TRUE(targettest::exitedWell(r.status)) << r.output;
    EXPECT_TRUE(targettest::exitedWell(r.serverStatus));
    EXPECT_NE(r.output.find("ar.cpu: hardware has 6 breakpoints, 4 watchpoints"), std::string::npos)
        << "examined: " << r.output;
    EXPECT_NE(r.output.find("state halted"), std::string::npos) << r.output;
    const std::map<uint32_t, uint32_t> words = r.words();
    // Stops here if OpenOCD printed no such word; at() further down would throw otherwise.
    ASSERT_EQ(words.count(0x2000), 1u) << r.output;
    // The match keeps iterators into r.output instead of copies, so r has to outlive its use.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.output, m, std::regex("r1 r1 \\(/32\\): (0x[0-9a-fA-F]+)"))) << r.output;
    const uint32_t openOcdR1 = static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16));

    open(tokens);
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    uint32_t word = 0, r1 = 0;
    ASSERT_EQ(ReadMemory32(handle, 0x2000, &word), 0) << message();
    ASSERT_EQ(ReadRegister(handle, 1, &r1), 0) << message();
    // Compares the two readers with each other first and with the planted values afterwards, so a
    // failure shows whether one reader or the board is off.
    EXPECT_EQ(words.at(0x2000), word);
    EXPECT_EQ(openOcdR1, r1);
    EXPECT_EQ(word, 0x600DF00Du);
    EXPECT_EQ(r1, 0xCAFEF00Du);
}

TEST_F(Nessvar, RunProgramRestartsTheCore)
{
    openFile("a9icepick.board");
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    // Little-endian 0xEAFFFFFE, a branch to itself: the offset of -2 words cancels the 8 bytes by
    // which the PC runs ahead. The core can run freely and its PC still reads 0x6000.
    const uint8_t code[8] = {0xFE, 0xFF, 0xFF, 0xEA, 0, 0, 0, 0};
    // A stop address other than 0 is refused, and the message must say so.
    EXPECT_EQ(RunProgram(handle, 0x6000, code, 8, 0x6000, 4), 2);
    EXPECT_EQ(message(), "Error: StopAddress not supported. Set to 0x0");
    boardsim::Processor &cpu = model().core(0)->core();
    ASSERT_EQ(RunProgram(handle, 0x6000, code, 8, 0x6000, 0), 0) << message();
    EXPECT_FALSE(cpu.halted());
    EXPECT_EQ(cpu.pc(), 0x6000u);
    EXPECT_EQ(cpu.read(0x6000, 4), 0xEAFFFFFEu);

    // The core is running after the first part, so the failure case starts from a fresh board and
    // a new EnterDebug.
    TearDown();
    openFile("a9icepick.board");
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    // Injected only after EnterDebug has succeeded, so that the false word reaches RunProgram's
    // own check of the halt and not the entry.
    vexasim::injectCapture("U1.DP_DATA", qvtarget::bitText(0x00000001, 32)); // an AP read's data comes from RDBUFF
    EXPECT_EQ(RunProgram(handle, 0x6000, code, 8, 0x6000, 0), 2);
    EXPECT_EQ(message(), "Failed to halt the processor");
}

} // namespace
