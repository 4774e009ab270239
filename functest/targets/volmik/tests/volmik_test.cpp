// The ARM9 library on the simulated EmbeddedICE logic, through the run time's service table.
#include <targets/targettest.h>

#include <string>
#include <vector>

extern "C" {
// C linkage carries no parameter types, so these declarations must be kept equal to the exports by
// hand: a changed argument list would still link and go wrong only at run time.
int32_t EnterDebug(void *);
int32_t ExitDebug(void *);
int32_t ReadRegister(void *, uint32_t, uint32_t *);
int32_t WriteRegister(void *, uint32_t, uint32_t);
int32_t ReadPC(void *, uint32_t *);
int32_t WritePC(void *, uint32_t);
int32_t ReadMemory(void *, uint32_t, uint32_t *);
int32_t WriteMemory8(void *, uint32_t, uint32_t);
int32_t WriteMemory16(void *, uint32_t, uint32_t);
int32_t WriteMemory32(void *, uint32_t, uint32_t);
int32_t LoadMemory(void *, uint32_t, uint8_t *, uint32_t);
int32_t SaveMemory(void *, uint32_t, uint8_t *, uint32_t);
}

namespace {

class Volmik : public targettest::TargetTest {
protected:
    // Builds a board with one TAP and one device, U1, whose debug model takes the given options,
    // then opens the library on it. A failed ASSERT here returns from open only, and the test body
    // carries on.
    void open(const std::string &options)
    {
        openText("board arm\ntap 1\n  device U1 " QV_SOURCE_DIR "/data/arm9.bsd\nprocessor U1\ndebug U1 arm9 " +
                 options + "\n");
        ASSERT_EQ(Init(&handle, services, "arm", "U1"), 0);
    }
};

TEST_F(Volmik, RegistersAreSavedAndPutBack)
{
    open("");
    // Each register gets a value of its own, so a mixed-up register number shows: r7 must read
    // 0x107. r15 is left out.
    for (unsigned n = 0; n < 15; ++n)
        core().writeRegister(n, 0x100 + n);
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    uint32_t v = 0;
    EXPECT_EQ(ReadRegister(handle, 7, &v), 0);
    EXPECT_EQ(v, 0x107u);
    // Changes the live register but not the saved copy, which is why r5 must be 0x105 again after
    // ExitDebug.
    EXPECT_EQ(WriteRegister(handle, 5, 0xCAFE), 0);
    EXPECT_EQ(ReadRegister(handle, 5, &v), 0);
    EXPECT_EQ(v, 0xCAFEu);
    ASSERT_EQ(ExitDebug(handle), 0);
    uint64_t r5 = 0;
    core().readRegister(5, &r5);
    EXPECT_EQ(r5, 0x105u) << "ExitDebug puts back what EnterDebug saved";
    EXPECT_FALSE(core().halted());
}

TEST_F(Volmik, StatesThatDoNotSwitch)
{
    // The result 2 is kFailed, and the text shows which step gave up. The row with "ack 1001" sits
    // on the limit of the halt poll, which fails on its 1001st read whatever that read shows.
    struct Case {
        const char *options;
        int32_t result;
        const char *text;
    } cases[] = {
        {"thumb", 0, ""},
        {"jazelle", 0, ""},
        {"jazelle stuck", 2, "Error in switching from jazelle to arm mode"},
        {"stuck", 2, "Error in switching from thumb to arm mode"},
        {"ack 1001", 2, "Error accessing debug mode"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        open(c.options);
        EXPECT_EQ(EnterDebug(handle), c.result);
        if (c.result) {
            EXPECT_EQ(message(), c.text);
        }
        // Called by hand so that the next row opens a fresh board. The framework calls it once
        // more after the test body, so it has to bear being run twice.
        TearDown();
    }
}

TEST_F(Volmik, BlocksAndBytes)
{
    open("");
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    core().write(0x1000, 0x44332211, 4);
    core().write(0x1004, 0x88776655, 4);
    uint8_t block[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // An unaligned start inside one word: 0x1000 holds 0x44332211, and its bytes 2 and 3 are 0x33
    // and 0x44. The 0xEE filler shows whether a byte beyond the length was written.
    EXPECT_EQ(SaveMemory(handle, 0x1002, block, 2), 0) << message();
    EXPECT_EQ(block[0], 0x33);
    EXPECT_EQ(block[1], 0x44);
    EXPECT_EQ(block[2], 0xEE);
    block[0] = block[1] = 0xEE;
    EXPECT_EQ(SaveMemory(handle, 0x1001, block, 1), 0);
    EXPECT_EQ(block[0], 0x22);
    EXPECT_EQ(block[1], 0xEE) << "nothing beyond the byte asked for";

    uint8_t nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    core().clearBusLog();
    EXPECT_EQ(LoadMemory(handle, 0x3000, nine, 9), 0) << message();
    std::vector<std::string> writes;
    for (const boardsim::BusAccess &a : core().busLog())
        if (a.write)
            writes.push_back(std::to_string(a.bytes) + "@" + std::to_string(a.address - 0x3000));
    // The log is compared in order and by width, so splitting a word into bytes, or storing a
    // whole word for the ninth byte, would fail here although memory might look right.
    EXPECT_EQ(writes, (std::vector<std::string>{"4@0", "4@4", "1@8"}));
    EXPECT_EQ(core().read(0x3000, 8), 0x0807060504030201u);
    EXPECT_EQ(core().read(0x3008, 1), 9u);
    uint8_t back[9] = {};
    // Goes through the word loop twice and then takes the last byte from a word read at 0x3008.
    EXPECT_EQ(SaveMemory(handle, 0x3000, back, 9), 0) << message();
    EXPECT_EQ(std::vector<uint8_t>(back, back + 9), std::vector<uint8_t>(nine, nine + 9));
}

TEST_F(Volmik, AReadThatNeverCompletes)
{
    open("nocomplete");
    // Entry still succeeds with this option: halting looks at bit 0 of the status, and the
    // register transfers need no system-speed access.
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    // Drops the status reads made by the halt poll, which would otherwise be counted below.
    vexasim::clearServiceLog();
    uint32_t v = 0;
    EXPECT_EQ(ReadMemory(handle, 0x1000, &v), 2);
    EXPECT_EQ(message(), "Error accessing memory for read");
    int statusReads = 0;
    for (const std::string &l : vexasim::serviceLog())
        statusReads += l.rfind("GetVariableText(\"arm.U1.DSR\")", 0) == 0;
    // complete fails on its 1001st status read. A smaller count would mean that the wait was cut
    // short, by an all-ones status or by a chain check that got no answer.
    EXPECT_EQ(statusReads, 1001);
}

// A system-speed access into a fault region of the processor is aborted: it never shows as over,
// so the export fails as an access that never completes does; the next access works.
TEST_F(Volmik, BusFaultAbortsTheSystemSpeedAccess)
{
    open("");
    core().addFaultRegion(0x4000, 0x4FFF);
    core().write(0x3000, 0xA5A5F00D, 4);
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    uint32_t v = 0;
    EXPECT_EQ(ReadMemory(handle, 0x4000, &v), 2);
    EXPECT_EQ(message(), "Error accessing memory for read");
    // An aborted access does not end the session: the core stays halted, so the later calls need
    // no new EnterDebug.
    EXPECT_TRUE(core().halted());
    EXPECT_EQ(WriteMemory32(handle, 0x4004, 1), 2);
    EXPECT_EQ(core().read(0x4004, 4), 0u) << "nothing was stored";
    ASSERT_EQ(ReadMemory(handle, 0x3000, &v), 0) << message();
    EXPECT_EQ(v, 0xA5A5F00Du);
}

// Board faults: no debug system and a core that never acknowledges fail EnterDebug, and every
// operation on the core after it fails with the same debug-entry error (1000); a bus fault aborts
// the system-speed access (1010 on a read, 1011 on a write).
TEST_F(Volmik, FaultsAreFailures)
{
    uint32_t v = 0;
    uint8_t bytes[8] = {};
    // address lies inside the fault region used by the last row and goodAddress outside it.
    // gateCode is the error that an operation reports when the core was not entered, and after
    // lists the calls to be tried in that state.
    const FaultTable table{
        .board = "board arm\ntap 1\n",
        .device = QV_SOURCE_DIR "/data/arm9.bsd",
        .model = "arm9",
        .scope = "arm",
        .address = 0x4000,
        .goodAddress = 0x3000,
        .gateCode = 1000,
        .read = [&](uint32_t a, uint32_t *out) { return ReadMemory(handle, a, out); },
        .write = [&](uint32_t a, uint32_t value) { return WriteMemory32(handle, a, value); },
        .after = {[&] { return ReadRegister(handle, 1, &v); }, [&] { return WriteRegister(handle, 1, 5); },
                  [&] { return ReadPC(handle, &v); }, [&] { return WritePC(handle, 0x100); },
                  [&] { return WriteMemory8(handle, 0x2000, 1); }, [&] { return WriteMemory16(handle, 0x2000, 1); },
                  [&] { return SaveMemory(handle, 0x2000, bytes, 8); }, [&] { return LoadMemory(handle, 0x2000, bytes, 8); },
                  [&] { return ExitDebug(handle); }},
    };
    // The positional rows give the name, the debug options, then result and error code for entry
    // and for access. Reads and writes fail with different codes on a bus fault, hence the
    // separate writeCode in the last row.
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
                               .accessCode = 1010,
                               .processor = " fault 0x4000..0x4FFF",
                               .writeCode = 1011},
                          });
}

} // namespace
