// The ARM7 library on the simulated EmbeddedICE logic, through the run time's service table.
#include <targets/targettest.h>

#include <string>
#include <vector>

extern "C" {
// C linkage keeps parameter types out of the symbol names, so a signature here that differs from
// the library's would still link; the two have to be changed together.
int32_t EnterDebug(void *);
int32_t ExitDebug(void *);
int32_t GetDebugID(void *, uint32_t *);
int32_t ReadRegister(void *, uint32_t, uint32_t *);
int32_t WriteRegister(void *, uint32_t, uint32_t);
int32_t ReadPC(void *, uint32_t *);
int32_t WritePC(void *, uint32_t);
int32_t ReadMemory(void *, uint32_t, uint32_t *);
int32_t WriteMemory8(void *, uint32_t, uint32_t);
int32_t WriteMemory16(void *, uint32_t, uint32_t);
int32_t WriteMemory32(void *, uint32_t, uint32_t);
}

namespace {

// A test that needs a second board calls TearDown itself and then open again, which builds a new
// board and a new handle.
class Quarvel : public targettest::TargetTest {
protected:
    // The ARM7 board with the given options of its debug line.
    void open(const std::string &options)
    {
        // The options end the debug line, so open("ack 200") gives "debug U1 arm7 ack 200".
        openText("board arm\ntap 1\n  device U1 " QV_SOURCE_DIR "/data/arm7.bsd\nprocessor U1\ndebug U1 arm7 " +
                 options + "\n");
        ASSERT_EQ(Init(&handle, services, "arm", "U1"), 0);
    }
};

TEST_F(Quarvel, RegisterWriteStuffsItsWordsWithTheirOptions)
{
    open("");
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    // Drops the scans of EnterDebug, so that the log holds the calls of WriteRegister alone.
    vexasim::clearServiceLog();
    ASSERT_EQ(WriteRegister(handle, 3, 0x12345678), 0);
    std::vector<std::string> stuffed;
    for (const std::string &l : vexasim::serviceLog()) {
        // Collects each stuffed word as 0b and 32 digits, 34 characters, and appends the option of
        // the scan that follows it. The option starts at character 15, right after
        // "ScanWithOption(". Scans before the first word, such as the one that selects the chain,
        // are left out.
        if (l.rfind("SetVariableText(\"arm.U1.DBGREG_DATA\"", 0) == 0)
            stuffed.push_back(l.substr(l.find("0b"), 34));
        else if (l.rfind("ScanWithOption", 0) == 0 && !stuffed.empty())
            stuffed.back() += " " + l.substr(15, l.find(')') - 15);
    }
    // The words are LDR r3, [PC] (0xE59F3000), a NOP, the value 0x12345678 and a NOP. An extra
    // scan would show up as a further number behind its word.
    EXPECT_EQ(stuffed, (std::vector<std::string>{"0b11100101100111110011000000000000 1",
                                                 "0b11100001101000000000000000000000 2",
                                                 "0b00010010001101000101011001111000 1",
                                                 "0b11100001101000000000000000000000 2"}));
    uint64_t r3 = 0;
    // The model is asked directly before ReadRegister is used, so that an error common to the
    // library's write and read cannot hide itself.
    core().readRegister(3, &r3);
    EXPECT_EQ(r3, 0x12345678u);
    uint32_t v = 0;
    EXPECT_EQ(ReadRegister(handle, 3, &v), 0);
    EXPECT_EQ(v, 0x12345678u);
}

// Checks both sides of the limit: an acknowledge at read 200 is still accepted, while one at read
// 201 comes too late.
TEST_F(Quarvel, DebugAcknowledgeWithinTwoHundredReads)
{
    open("ack 200");
    EXPECT_EQ(EnterDebug(handle), 0) << message();
    TearDown();
    open("ack 201");
    EXPECT_EQ(EnterDebug(handle), 2);
    EXPECT_EQ(message(), "Error accessing debug mode");
}

TEST_F(Quarvel, ThumbStateIsLeftOrReported)
{
    open("thumb");
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    // The bound is 0x20 and not 0 itself, which leaves room for the counter to move on after it
    // was written.
    EXPECT_LT(core().pc(), 0x20u) << "the program counter was set to 0 after the switch";
    uint32_t pc = 1;
    EXPECT_EQ(ReadPC(handle, &pc), 0);
    TearDown();
    // Here the Thumb bit never clears, so EnterDebug uses up its passes and reports the ARM state
    // error instead of the debug mode error.
    open("stuck");
    EXPECT_EQ(EnterDebug(handle), 2);
    EXPECT_EQ(message(), "Error accessing ARM state");
}

TEST_F(Quarvel, MemoryAtSystemSpeed)
{
    open("");
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    EXPECT_EQ(WriteMemory32(handle, 0x2000, 0x12345678), 0) << message();
    EXPECT_EQ(WriteMemory16(handle, 0x2004, 0xBEEF), 0) << message();
    EXPECT_EQ(WriteMemory8(handle, 0x2006, 0x5A), 0) << message();
    // One little-endian read covers the three writes: 0x12345678 at 0x2000, 0xBEEF at 0x2004 and
    // 0x5A at 0x2006. The top byte, 0x2007, is still 0, which shows that the byte write did not
    // spill over.
    EXPECT_EQ(core().read(0x2000, 8), 0x005ABEEF12345678u);
    core().write(0x3000, 0xA5A5F00D, 4);
    uint32_t v = 0;
    EXPECT_EQ(ReadMemory(handle, 0x3000, &v), 0) << message();
    EXPECT_EQ(v, 0xA5A5F00Du);
    EXPECT_EQ(ExitDebug(handle), 0);
    EXPECT_FALSE(core().halted());

    // An access that never completes, and one into a fault region of the processor (aborted: the
    // completion poll never sees it over), fail with the code of the export; after the fault the
    // core is still in debug state, nothing was stored and the next access works.
    for (const bool fault : {false, true}) {
        SCOPED_TRACE(fault ? "fault region" : "nocomplete");
        TearDown();
        open(fault ? "" : "nocomplete");
        core().addFaultRegion(0x4000, 0x4FFF);
        // Written again because open has built a new board, whose memory does not hold the earlier
        // value.
        core().write(0x3000, 0xA5A5F00D, 4);
        // The nocomplete run uses 0x2000, outside the fault region, so its failure can only come
        // from the missing completion.
        const uint32_t at = fault ? 0x4000 : 0x2000;
        struct Case {
            int32_t (*write)(void *, uint32_t, uint32_t);
            const char *text;
        } cases[] = {{WriteMemory32, "Error accessing memory for write32"},
                     {WriteMemory16, "Error accessing memory for write16"},
                     {WriteMemory8, "Error accessing memory for write8"}};
        for (const Case &c : cases) {
            // Every case begins with its own halt, so that it does not depend on the state the
            // failed access before it left behind.
            ASSERT_EQ(EnterDebug(handle), 0) << message();
            EXPECT_EQ(c.write(handle, at, 1), 2);
            EXPECT_EQ(message(), c.text);
        }
        ASSERT_EQ(EnterDebug(handle), 0) << message();
        EXPECT_EQ(ReadMemory(handle, at, &v), 2);
        EXPECT_EQ(message(), "Error accessing memory for read");
        if (fault) {
            // The first two checks look at the model itself; the read at 0x3000 then shows that
            // the library can go on without a new EnterDebug.
            EXPECT_TRUE(core().halted());
            EXPECT_EQ(core().read(0x4000, 4), 0u) << "nothing was stored";
            ASSERT_EQ(ReadMemory(handle, 0x3000, &v), 0) << message();
            EXPECT_EQ(v, 0xA5A5F00Du);
        }
    }
}

TEST_F(Quarvel, InitAndMessages)
{
    open("nocomplete");
    // Starts as a non-null value, so the null check below proves that Init cleared it.
    void *h = reinterpret_cast<void *>(0x1);
    const std::string longScope(256, 's');
    EXPECT_EQ(Init(&h, services, longScope.c_str(), "U1"), 12);
    EXPECT_EQ(h, nullptr);
    testing::internal::CaptureStdout();
    // The board has no U9, so the device lookup fails, which gives both the printed line and the
    // result 15.
    EXPECT_EQ(Init(&h, services, "arm", "U9"), 15);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "DeclareAllGroups: get device TAP error\n");
    // This is the message of the handle from open, on which nothing has failed yet; the failed
    // Init calls did not touch it.
    EXPECT_EQ(message(), "Error, unknown error code0");
    uint32_t id = 0;
    // Called before EnterDebug on purpose: reading the identification does not need a halted core.
    EXPECT_EQ(GetDebugID(handle, &id), 0);
    EXPECT_EQ(id, 0x3F0F0F0Fu);
    // A run-time status without text follows the library's text of the older failure directly.
    ASSERT_EQ(EnterDebug(handle), 0);
    // A failed access does not clear the entered flag, so ReadPC below gets past its check and
    // reaches the injected scan status.
    EXPECT_EQ(WriteMemory32(handle, 0x2000, 1), 2);
    vexasim::injectStatus("ScanWithOption", 2215);
    uint32_t pc = 0;
    EXPECT_EQ(ReadPC(handle, &pc), 2);
    EXPECT_EQ(message(), "Error accessing memory for write32 VEXA ErrorCode = 2215");
}

// Board faults: no debug system and a core that never acknowledges fail EnterDebug, and every
// operation on the core after it fails with the same debug-entry error (1000); a bus fault aborts
// the system-speed access (1002 on a read, 1003 on a write).
TEST_F(Quarvel, FaultsAreFailures)
{
    // Declared outside the table because the lambdas capture it by reference and run later, inside
    // checkFaultRows.
    uint32_t v = 0;
    // gateCode is the code of an operation refused for want of a successful EnterDebug. address
    // lies inside the fault region of the last row and goodAddress outside it. The after list
    // holds the core operations that read and write do not already cover.
    const FaultTable table{
        .board = "board arm\ntap 1\n",
        .device = QV_SOURCE_DIR "/data/arm7.bsd",
        .model = "arm7",
        .scope = "arm",
        .address = 0x4000,
        .goodAddress = 0x3000,
        .gateCode = 1000,
        .read = [&](uint32_t a, uint32_t *out) { return ReadMemory(handle, a, out); },
        .write = [&](uint32_t a, uint32_t value) { return WriteMemory32(handle, a, value); },
        .after = {[&] { return ReadRegister(handle, 1, &v); }, [&] { return WriteRegister(handle, 1, 5); },
                  [&] { return ReadPC(handle, &v); }, [&] { return WritePC(handle, 0x100); },
                  [&] { return WriteMemory8(handle, 0x2000, 1); }, [&] { return WriteMemory16(handle, 0x2000, 1); }},
    };
    // The positional rows give name, debug options, then result and code of EnterDebug, then
    // result and code of the access. "ack 0" stands for a core that never acknowledges, not for
    // one that does so at once. In the bus fault row the entry succeeds and only the access fails,
    // with a separate writeCode because a write reports 1003 where a read reports 1002.
    checkFaultRows(table, {
                              {"good core", "", 0, 0, 0, 0},
                              {.name = "no debug system: a 4-bit IR without these opcodes",
                               .debug = nullptr,
                               .enter = 2,
                               .enterCode = 1000,
                               .access = 2,
                               .accessCode = 1000,
                               .bsdl = "${QV_SHARED_DATA_DIR}/bsdl/CortexMx.bsd"},
                              {"never halts", "ack 0", 2, 1000, 2, 1000},
                              {.name = "bus fault on read and write",
                               .debug = "",
                               .enter = 0,
                               .enterCode = 0,
                               .access = 2,
                               .accessCode = 1002,
                               .processor = " fault 0x4000..0x4FFF",
                               .writeCode = 1003},
                          });
}

} // namespace
