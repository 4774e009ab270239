// The access layer on the simulated JTAG-DP of a Cortex-M board, through the run time's service
// table: acknowledges and budgets, captures, byte lanes, block addressing, the DP check.
#include <targets/adiv5.h>
#include <targets/targettest.h>

#include <debug/cortexm.h>

#include <functional>
#include <string>
#include <vector>

extern "C" int32_t Close(void **handle) { return qvtarget::closeHandle(handle); }
extern "C" int32_t GetErrorMessage(void *, char *, int32_t) { return 0; }

namespace {

class Adiv5 : public targettest::TargetTest {
protected:
    // A board with the cortexm model and its options; the port set up as ostrem sets it up.
    void open(const std::string &options, int32_t budget = 1001)
    {
        openText("board cm\ntap 1\n  device U1 ${QV_SHARED_DATA_DIR}/bsdl/CortexMx.bsd\nprocessor U1\ndebug U1 cortexm " +
                 options + "\n");
        port.services = services;
        ASSERT_EQ(qvtarget::takeNames(port, "cm", "U1"), 0);
        port.dpacc = "QV_CORTEXM3_DPACC";
        port.apacc = "QV_CORTEXM3_APACC";
        port.abort = "QV_CORTEXM3_ABORT";
        port.budget = budget;
        ASSERT_EQ(port.defineVariables(), 0);
        ASSERT_EQ(port.defineInstructions(), 0);
        port.initialised = 1;
        vexasim::clearServiceLog();
    }
    static size_t scans()
    {
        size_t n = 0;
        for (const std::string &l : vexasim::serviceLog())
            n += l.rfind("Scan()", 0) == 0;
        return n;
    }
    // The values written to one register: the data text that follows each setting of the
    // address variable to that register's address, on DPACC or APACC.
    static std::vector<std::string> written(const std::string &addressVariable, const std::string &dataVariable,
                                            const std::string &address)
    {
        std::vector<std::string> out;
        bool armed = false;
        const std::string a = "SetVariableText(\"" + addressVariable + "\", ";
        const std::string d = "SetVariableText(\"" + dataVariable + "\", \"";
        for (const std::string &l : vexasim::serviceLog()) {
            if (l.rfind(a, 0) == 0)
                armed = l.find("\"" + address + "\"") != std::string::npos;
            else if (armed && l.rfind(d, 0) == 0) {
                out.push_back(l.substr(d.size(), 34));
                armed = false;
            }
        }
        return out;
    }
    static std::string bits(uint32_t v) { return qvtarget::bitText(v, 32); }
    static boardsim::DebugLogic *cpuLogic()
    {
        return debugModel();
    }

    adiv5::Port port;
};

TEST_F(Adiv5, AcknowledgesAndBudgets)
{
    struct Case {
        const char *options;
        int32_t budget;
        bool ctrlStatForm;
        int32_t code;
        size_t scans;
    } cases[] = {
        {"ack 001", 1001, false, adiv5::kTimeout, 1001},
        {"ack 001", 101, false, adiv5::kTimeout, 101},
        {"ack 100", 1001, false, adiv5::kUnknownAck, 1},
        {"ack 110", 101, false, adiv5::kUnknownAck, 1},
        // A DP read judges the acknowledge of its first scan too (the scan that did not take the
        // request is not followed by one that reads stale data).
        {"ack 001", 101, true, adiv5::kTimeout, 101},
        {"ack 100", 101, true, adiv5::kUnknownAck, 1},
        {"ack 110", 101, true, adiv5::kCtrlStatAck, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.options) + " budget " + std::to_string(c.budget) + (c.ctrlStatForm ? " ctrl" : ""));
        open(c.options, c.budget);
        uint32_t v = 0;
        EXPECT_EQ(c.ctrlStatForm ? port.readCtrlStat(&v) : port.writeDp(adiv5::kCtrlStat, 0x50000000), 2);
        EXPECT_EQ(port.errorCode, c.code);
        EXPECT_EQ(scans(), c.scans);
        port.errorCode = 0;
        TearDown();
    }
    // WAITs within the budget delay the accesses but lose nothing, posted reads included.
    open("waits 7");
    uint32_t v = 0;
    ASSERT_EQ(port.writeMemory(0x2000, 0xCAFEF00D, 32), 0);
    ASSERT_EQ(port.readMemory(0x2000, &v, 32), 0);
    EXPECT_EQ(v, 0xCAFEF00Du);
    ASSERT_EQ(port.readMemory(0x2001, &v, 8), 0);
    EXPECT_EQ(v, 0xF0u);
    const uint32_t words[3] = {0x11111111, 0x22222222, 0x33333333};
    uint32_t back[3] = {};
    ASSERT_EQ(port.writeBlock(0x2004, words, 3), 0);
    ASSERT_EQ(port.readBlock(0x2000, back, 3), 0);
    EXPECT_EQ(std::vector<uint32_t>(back, back + 3), (std::vector<uint32_t>{0xCAFEF00D, 0x11111111, 0x22222222}));
}

TEST_F(Adiv5, CapturedTextsAndTheirFailures)
{
    open("");
    uint32_t v = 0;
    vexasim::injectCapture(port.dpData, "0b" + std::string(33, '1'));
    EXPECT_EQ(port.readDp(adiv5::kCtrlStat, &v), 2);
    EXPECT_EQ(port.errorCode, adiv5::kCapture);
    // A failing run-time call ends the access with its status; the library's code stays.
    port.errorCode = 0;
    vexasim::injectStatus("Scan", 2300);
    EXPECT_EQ(port.writeDp(adiv5::kSelect, 0), 2);
    EXPECT_EQ(port.runTimeError, 2300);
    EXPECT_EQ(port.errorCode, 0);
    // The power-up requests are acknowledged in the next read.
    ASSERT_EQ(port.writeDp(adiv5::kCtrlStat, 0x50000000), 0);
    ASSERT_EQ(port.readDp(adiv5::kCtrlStat, &v), 0);
    EXPECT_EQ(v, 0xF0000000u);
}

TEST_F(Adiv5, MemoryAccessOnByteLanes)
{
    open("");
    boardsim::Processor &cpu = core();
    ASSERT_EQ(port.writeMemory(0x1003, 0xAB, 8), 0);
    EXPECT_EQ(written(port.apAddress, port.apData, "0b11"), std::vector<std::string>{bits(0xAB000000)});
    ASSERT_EQ(port.writeMemory(0x1000, 0xBEEF, 16), 0);
    ASSERT_EQ(port.writeMemory(0x1004, 0x12345678, 32), 0);
    EXPECT_EQ(cpu.read(0x1000, 8), 0x12345678AB00BEEFu);
    struct Read {
        uint32_t address;
        int width;
        uint32_t value;
    } reads[] = {{0x1003, 8, 0xAB}, {0x1001, 8, 0xBE}, {0x1002, 16, 0xAB00}, {0x1004, 32, 0x12345678}, {0x1006, 16, 0x1234}};
    for (const Read &r : reads) {
        uint32_t v = 0;
        EXPECT_EQ(port.readMemory(r.address, &v, r.width), 0);
        EXPECT_EQ(v, r.value) << std::hex << r.address << " " << std::dec << r.width;
    }
    // Byte and halfword accesses set the CSW back to words.
    auto *ap = dynamic_cast<boardsim::debug::MemAp *>(boardsim::debug::cortexMDap(cpuLogic())->ap(0));
    ASSERT_NE(ap, nullptr);
    EXPECT_EQ(ap->csw(), 0x23000002u);

    vexasim::clearServiceLog();
    struct Bad {
        uint32_t address;
        int width;
        int32_t code;
    } bad[] = {{0x1001, 16, adiv5::kAlignment}, {0x1002, 32, adiv5::kAlignment}, {0x1000, 64, adiv5::kWidth}};
    for (const Bad &b : bad) {
        uint32_t v = 0;
        EXPECT_EQ(port.writeMemory(b.address, 0, b.width), 2);
        EXPECT_EQ(port.errorCode, b.code);
        EXPECT_EQ(port.readMemory(b.address, &v, b.width), 2);
    }
    EXPECT_TRUE(vexasim::serviceLog().empty()) << "a refused access sends nothing";
}

TEST_F(Adiv5, WordBlocksAddressEachKilobyte)
{
    open("");
    const uint32_t words[] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    ASSERT_EQ(port.writeBlock(0x3F8, words, 4), 0);
    EXPECT_EQ(written(port.apAddress, port.apData, "0b01"), (std::vector<std::string>{bits(0x3F8), bits(0x400)}));
    EXPECT_EQ(core().read(0x3F8, 8), 0x2222222211111111u);
    EXPECT_EQ(core().read(0x400, 8), 0x4444444433333333u);

    vexasim::clearServiceLog();
    core().clearBusLog();
    uint32_t back[4] = {};
    ASSERT_EQ(port.readBlock(0x3F8, back, 4), 0);
    EXPECT_EQ(std::vector<uint32_t>(back, back + 4), std::vector<uint32_t>(words, words + 4));
    EXPECT_EQ(written(port.apAddress, port.apData, "0b01"), (std::vector<std::string>{bits(0x3F8), bits(0x400)}));
    // The last word before the boundary and the block's last word come from RDBUFF: the bus sees
    // the block's words and nothing else (no read posted at the 1 KB wrap or past the end).
    std::vector<uint64_t> reads;
    for (const boardsim::BusAccess &a : core().busLog())
        reads.push_back(a.address);
    EXPECT_EQ(reads, (std::vector<uint64_t>{0x3F8, 0x3FC, 0x400, 0x404}));

    // One word, and a block whose only word is the last of its kilobyte.
    for (uint32_t at : {0x200u, 0x3FCu}) {
        SCOPED_TRACE(at);
        core().clearBusLog();
        uint32_t one = 0;
        ASSERT_EQ(port.readBlock(at, &one, 1), 0);
        EXPECT_EQ(one, core().read(at, 4));
        ASSERT_EQ(core().busLog().size(), 1u);
        EXPECT_EQ(core().busLog()[0].address, at);
    }
}

// A DP read on a slow access port: the scans that answer WAIT after an AP access drop the read's
// request and capture the result of the access before it; the value is the register's.
TEST_F(Adiv5, DpReadsWaitForTheirOwnResult)
{
    for (const char *waits : {"waits 1", "waits 5", "waits 100"}) {
        SCOPED_TRACE(waits);
        open(waits);
        boardsim::debug::Dap &dap = *boardsim::debug::cortexMDap(cpuLogic());
        ASSERT_EQ(port.writeDp(adiv5::kCtrlStat, 0x50000000), 0);
        uint32_t v = 0;
        ASSERT_EQ(port.readAp(adiv5::kIdr, &v), 0);
        EXPECT_EQ(v, dap.ap(0)->idr());
        ASSERT_EQ(port.readDp(adiv5::kSelect, &v), 0);
        EXPECT_EQ(v, 0xF0u);
        ASSERT_EQ(port.writeAp(adiv5::kTar, 0x1234), 0);
        ASSERT_EQ(port.readDp(adiv5::kDpIdr, &v), 0);
        EXPECT_EQ(v, 0x4BA00477u) << "DPIDR, not SELECT read before";
        ASSERT_EQ(port.readAp(adiv5::kTar, &v), 0);
        EXPECT_EQ(v, 0x1234u);
        ASSERT_EQ(port.writeAp(adiv5::kCsw, 0x23000002), 0);
        ASSERT_EQ(port.readDp(adiv5::kCtrlStat, &v), 0);
        EXPECT_EQ(v & ~0x40u, dap.ctrlStat()) << "CTRL/STAT (READOK aside), not RDBUFF's zero";
        ASSERT_EQ(port.writeAp(adiv5::kCsw, 0x23000002), 0);
        ASSERT_EQ(port.readCtrlStat(&v), 0) << "the nessvar form";
        EXPECT_EQ(v & ~0x40u, dap.ctrlStat());
        TearDown();
    }
}

// A bus fault under a memory access or block fails that call with the sticky error, clears the
// flag and leaves the next access working; each case is followed by a good read. On a slow port
// too: the check reads the CTRL/STAT the faulting access left (not the capture of a scan that
// answered WAIT), and clears the flags without touching the power-up requests.
TEST_F(Adiv5, StickyErrorFailsTheAccessAndIsCleared)
{
    for (const char *waits : {"", "waits 1", "waits 5", "waits 100"}) {
        SCOPED_TRACE(std::string("port: ") + waits);
        open(waits);
        boardsim::debug::Dap &dap = *boardsim::debug::cortexMDap(cpuLogic());
        core().write(0x2000, 0x600DF00D, 4);
        core().addFaultRegion(0x3000, 0x3FFF);
        ASSERT_EQ(port.writeDp(adiv5::kCtrlStat, 0x50000000), 0);
        const uint32_t words[2] = {1, 2};
        uint32_t v = 0x77, back[2] = {0x77, 0x77};
        struct Case {
            const char *what;
            std::function<int32_t()> access;
        } cases[] = {
            {"write 32", [&] { return port.writeMemory(0x3000, 5, 32); }},
            {"read 32", [&] { return port.readMemory(0x3004, &v, 32); }},
            {"read 8", [&] { return port.readMemory(0x3FFF, &v, 8); }},
            {"write 16", [&] { return port.writeMemory(0x3002, 5, 16); }},
            {"block into the region", [&] { return port.writeBlock(0x2FFC, words, 2); }},
            {"block read from the region", [&] { return port.readBlock(0x3FF8, back, 2); }},
            {"block read into the region", [&] { return port.readBlock(0x2FFC, back, 2); }},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            // A DP read just before: its result is what a scan that answered WAIT would capture.
            uint32_t id = 0;
            ASSERT_EQ(port.readDp(adiv5::kDpIdr, &id), 0);
            EXPECT_EQ(id, 0x4BA00477u);
            port.errorCode = 0;
            EXPECT_EQ(c.access(), 2);
            EXPECT_EQ(port.errorCode, adiv5::kStickyError);
            EXPECT_EQ(v, 0x77u) << "a failing read hands out nothing";
            EXPECT_EQ(dap.ctrlStat(), 0xF0000000u) << "the flags are cleared, the power-up requests kept, nothing else set";
            // The next accesses work, a write first: its check must not see the flags just cleared.
            ASSERT_EQ(port.writeMemory(0x2004, 0x5A5A0001u, 32), 0) << "a good write after the fault passes";
            EXPECT_EQ(core().read(0x2004, 4), 0x5A5A0001u);
            uint32_t good = 0;
            ASSERT_EQ(port.readMemory(0x2000, &good, 32), 0);
            EXPECT_EQ(good, 0x600DF00Du);
        }
        EXPECT_EQ(core().read(0x2FFC, 4), 1u) << "the block's words before the fault arrived";
        // Accesses beside the region pass, blocks that end right below it or start right above it too.
        ASSERT_EQ(port.writeMemory(0x2FFC, 9, 32), 0);
        ASSERT_EQ(port.readMemory(0x4000, &v, 32), 0);
        EXPECT_EQ(v, 0u);
        ASSERT_EQ(port.readBlock(0x2FF8, back, 2), 0) << port.errorCode;
        EXPECT_EQ(back[1], 9u);
        ASSERT_EQ(port.readBlock(0x4000, back, 2), 0) << port.errorCode;
        // A region that starts inside a kilobyte: a block that ends right below it never reaches it.
        core().addFaultRegion(0x5010, 0x501F);
        core().write(0x500C, 0x0BADCAFE, 4);
        ASSERT_EQ(port.readBlock(0x5008, back, 2), 0) << port.errorCode;
        EXPECT_EQ(back[1], 0x0BADCAFEu);
        EXPECT_EQ(port.readBlock(0x500C, back, 2), 2);
        EXPECT_EQ(port.errorCode, adiv5::kStickyError);
        EXPECT_EQ(dap.ctrlStat(), 0xF0000000u);
        TearDown();
    }
}

TEST_F(Adiv5, DpCheckAndItsRecovery)
{
    open("", 101);
    EXPECT_EQ(port.checkDp(), 0);
    EXPECT_TRUE(written(port.dpAddress, port.dpData, "0b01").empty()) << "an OK answer needs no recovery";

    // Any other answer: CTRL/STAT written back with the power-up requests, then with the sticky
    // flags cleared.
    vexasim::clearServiceLog();
    vexasim::injectCapture(port.dpAck, "0b100");
    EXPECT_EQ(port.checkDp(), 0);
    EXPECT_EQ(written(port.dpAddress, port.dpData, "0b01"), (std::vector<std::string>{bits(0x50000000), bits(0xF0000032)}));

    // A CTRL/STAT that stays zero cannot be recovered.
    vexasim::injectCapture(port.dpAck, "0b100");
    vexasim::injectCapture(port.dpData, bits(0));
    vexasim::injectCapture(port.dpData, bits(0));
    EXPECT_EQ(port.checkDp(), 2);
    EXPECT_EQ(port.errorCode, adiv5::kDpInit);
}

TEST(ArmDebugBoardLines, RefuseWhatTheyCannotModel)
{
    const std::string bsdl = std::string(QV_SHARED_DATA_DIR) + "/bsdl/";
    struct Case {
        std::string device, options, error;
    } cases[] = {
        {"CortexMx.bsd", "cortexm waits x", "b.board(4): bad cortexm value 'waits x'"},
        {"CortexMx.bsd", "cortexm ack 2", "b.board(4): bad cortexm value 'ack 2'"},
        {"CortexMx.bsd", "cortexm halt", "b.board(4): bad cortexm option 'halt'"},
        {"CortexMx.bsd", "cortexar icepick", "b.board(4): the cortexar model behind an ICEPick needs a device with a 6-bit"},
        {"CortexMx.bsd", "cortexar ap 0 ahbx", "b.board(4): bad access port type 'ahbx'"},
        {"CortexMx.bsd", "cortexar ap 0 jtag rom 0 0x80000000 0", "b.board(4): access port 0 is not a memory port"},
        {"CortexMx.bsd", "cortexar ap 0 apb core 0 0x80000010 0xC09", "b.board(4): 'core AP ADDRESS ...' expected"},
        {"CortexMx.bsd", "cortexar chip imx9", "b.board(4): unknown chip 'imx9'"},
        {"STM32L431_433_443_LQFP64.bsdl", "cortexm", "b.board(4): the cortexm model needs a device with a 4-bit instruction register"},
    };
    for (const Case &c : cases) {
        std::string error;
        const std::string text = "tap 1\n  device U1 " + bsdl + c.device + "\nprocessor U1\ndebug U1 " + c.options + "\n";
        EXPECT_EQ(boardsim::Board::fromText(text, ".", "b.board", &error), nullptr);
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    }
}

} // namespace
