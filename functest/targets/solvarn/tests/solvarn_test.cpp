// The TriCore library on the simulated IO client, through the run time's service table.
#include <targets/cerberustest.h>
#include <targets/faulttable.h>


#include <memory>
#include <string>
#include <vector>

extern "C" {
// C linkage makes the linker match these declarations by name alone. If an export's parameters
// change in the library, this list must change too, or the calls still link and pass the wrong
// arguments.
int32_t EnterDebug(void *);
int32_t ExitDebug(void *);
int32_t GetDebugID(void *, uint32_t *);
int32_t ReadRegister(void *, uint32_t, uint32_t *);
int32_t WriteRegister(void *, uint32_t, uint32_t);
int32_t ReadPC(void *, uint32_t *);
int32_t WritePC(void *, uint32_t);
// ReadMemory and WriteMemory are aliases of ReadMemory32 and WriteMemory32 in the library, so a
// test through these names runs the 32-bit exports as well.
int32_t ReadMemory(void *, uint32_t, uint32_t *);
int32_t WriteMemory(void *, uint32_t, uint32_t);
int32_t LoadMemory(void *, uint32_t, const uint8_t *, uint32_t);
int32_t SaveMemory(void *, uint32_t, uint8_t *, uint32_t);
int32_t SetBreakpoint(void *, uint32_t);
int32_t RunProgram(void *, uint32_t, const uint8_t *, uint32_t, uint32_t, uint32_t);
}

namespace {

// The first two codes are in the library's groups. The third is in neither, so it gets the long
// connection sequence with the 0xF7E1xxxx addresses.
constexpr uint32_t kGroupA = 0x101E9083, kGroupB = 0x20088083, kNoGroup = 0x10188083;

class Solvarn : public targettest::CerberusTest {
protected:
    void open(uint32_t idcode, const std::string &options = "")
    {
        char id[16];
        std::snprintf(id, sizeof id, "0x%08X", idcode);
        openCerberus("tricore", id, options);
    }
    // A failed ASSERT_EQ leaves this helper but not the test that called it: the logs then stay
    // uncleared and the test goes on.
    void enter()
    {
        ASSERT_EQ(EnterDebug(handle), 0) << message();
        clear();
    }
    void clear() { clearLogs(); }
    // Gives the bus writes logged since the last clear as "address bytes value", for example
    // "0x1006 2 0xbeef" for a halfword; reads are left out.
    std::vector<std::string> writes()
    {
        std::vector<std::string> out;
        char text[64];
        for (const boardsim::BusAccess &a : core().busLog())
            if (a.write) {
                std::snprintf(text, sizeof text, "0x%llx %u 0x%llx", static_cast<unsigned long long>(a.address), a.bytes,
                              static_cast<unsigned long long>(a.value));
                out.push_back(text);
            }
        return out;
    }
    // Searching backwards from position 0 can match at the start of the entry alone, so a caller
    // may leave off the result, such as the " = 0" after a call.
    size_t count(const std::string &prefix)
    {
        size_t n = 0;
        for (const std::string &l : vexasim::serviceLog())
            n += l.rfind(prefix, 0) == 0;
        return n;
    }
};

using Commands = std::vector<std::string>;

TEST_F(Solvarn, TheSecondGroupConnectsOnceAndThenOnlyIdentifies)
{
    open(kGroupB);
    // The counts below are then those of EnterDebug, without the service calls made while the
    // session was opened.
    vexasim::clearServiceLog();
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    EXPECT_EQ(client().commandLog(), (Commands{"11", "0 0xc1", "11"})) << "the status after the connection";
    EXPECT_EQ(client().ioPath(), 1u);
    EXPECT_TRUE(core().halted());
    EXPECT_EQ(count("SetVariableText(\"tricore.U1.BYPASS_CHAIN\", \"0x12345678\")"), 1u);
    EXPECT_EQ(count("Delay"), 0u);

    clear();
    // The handle remembers that this group has connected, so the second call sets its status to 1
    // itself and sends no command.
    EXPECT_EQ(EnterDebug(handle), 0);
    EXPECT_TRUE(client().commandLog().empty());
    // The session start comes before SetMode, and the identification is still scanned. The binary
    // text is the group's own code: 0010 0000 0000 1000 1000 0000 1000 0011 is 0x20088083.
    EXPECT_EQ(vexasim::serviceLog(), (Commands{"Service62(\"tricore\", \"U1\") = 0 \"00000001\"", "SetMode(0) = 0",
                                               "SelectInstruction(\"tricore\", \"U1\", \"QV_Tricore_IDCODE\") = 0",
                                               "Scan() = 0",
                                               "GetVariableText(\"tricore.U1.CERBERUS_IO_32\") = 0 \"0b00100000000010001000000010000011\""}));
}

TEST_F(Solvarn, TheGroupDecidesTheSequenceAndTheAddresses)
{
    struct Case {
        uint32_t idcode;
        Commands enter;
        uint32_t pc, exit, exitValue;
    };
    // A delay follows each of the three code 14 commands. Selecting the IO path again between them
    // leaves no entry here, and the status that counts is the last "11".
    const Commands full{"11", "14 0x45c3", "11", "11", "14 0xcfc3", "11", "14 0x45c3", "11", "0 0xc1", "11", "11"};
    const Case cases[] = {{kGroupA, full, 0xF881FE08, 0xF881FD00, 0},
                          {kGroupB, {"11", "0 0xc1", "11"}, 0xFFFFFE08, 0xFFFFFD00, 21},
                          {kNoGroup, full, 0xF7E1FE08, 0xF7E1FD00, 0}};
    for (const Case &c : cases) {
        open(c.idcode);
        ASSERT_EQ(EnterDebug(handle), 0) << message();
        EXPECT_EQ(client().commandLog(), c.enter) << std::hex << c.idcode;
        // The long sequence has 11 commands and so 3 delays; the short one has 3 commands and
        // none.
        EXPECT_EQ(count("Delay(10000)"), c.enter.size() > 3 ? 3u : 0u);
        clear();
        core().setPc(0x80001234);
        uint32_t pc = 0;
        EXPECT_EQ(ReadPC(handle, &pc), 0);
        EXPECT_EQ(pc, 0x80001234u);
        char address[16];
        std::snprintf(address, sizeof address, "1 0x%x", c.pc);
        // Checked before WritePC, which would add its own commands to the same log.
        EXPECT_EQ(client().commandLog(), (Commands{address, "5"}));
        EXPECT_EQ(WritePC(handle, 0x80000100), 0);
        EXPECT_EQ(core().pc(), 0x80000100u);

        EXPECT_EQ(ExitDebug(handle), 0);
        char exit[32];
        std::snprintf(exit, sizeof exit, "0x%x 4 0x%x", c.exit, c.exitValue);
        // WritePC ran after the last clear, yet the resume write is expected alone: the model
        // keeps program counter writes out of its bus log. The exit value 21 appears as 0x15.
        EXPECT_EQ(writes(), (Commands{exit}));
        EXPECT_FALSE(core().halted());
        uint32_t id = 0;
        // GetDebugID does not ask for an entered session, so it must still answer after ExitDebug.
        EXPECT_EQ(GetDebugID(handle, &id), 0);
        EXPECT_EQ(id, c.idcode);
        // The group flags stay set in a handle once found, so each row needs a new one. The
        // framework calls TearDown again after the test, which must therefore bear a repeated
        // call.
        TearDown();
    }
}

TEST_F(Solvarn, MemoryWidthsAlignmentAndRegisters)
{
    open(kGroupA);
    enter();
    EXPECT_EQ(WriteMemory(handle, 0x1000, 0x12345678), 0);
    // Bit 1 of the address selects the halfword path: code 6 with the low 16 bits, where the
    // aligned word before used code 2.
    EXPECT_EQ(WriteMemory(handle, 0x1006, 0xBEEF), 0);
    EXPECT_EQ(writes(), (Commands{"0x1000 4 0x12345678", "0x1006 2 0xbeef"}));
    EXPECT_EQ(client().commandLog(), (Commands{"1 0x1000", "2 0x12345678", "11", "1 0x1006", "6 0xbeef", "11"}))
        << "each write, then the status that completes it";
    uint32_t v = 0;
    EXPECT_EQ(ReadMemory(handle, 0x1002, &v), 0);
    EXPECT_EQ(v, 0x1234u) << "the high half";
    EXPECT_EQ(ReadMemory(handle, 0x1004, &v), 0);
    // The halfword written at 0x1006 is the upper half of this word; the lower half was never
    // written and reads as zero.
    EXPECT_EQ(v, 0xBEEF0000u);

    clear();
    EXPECT_EQ(WriteMemory(handle, 0x1001, 1), 2);
    EXPECT_EQ(message(), "Error: Incorrect address allignment");
    // 0x1003 has bits 0 and 1 set. The odd-address check comes first, so the halfword path is not
    // reached.
    EXPECT_EQ(ReadMemory(handle, 0x1003, &v), 2);
    EXPECT_TRUE(client().commandLog().empty()) << "nothing sent";

    // The library passes the register number on as the bus address, without an alignment check.
    EXPECT_EQ(WriteRegister(handle, 0x40, 0xCAFEF00D), 0);
    EXPECT_EQ(ReadRegister(handle, 0x40, &v), 0);
    EXPECT_EQ(v, 0xCAFEF00Du);

    EXPECT_EQ(SetBreakpoint(handle, 0x100), 2);
    EXPECT_EQ(message(), "Error: Function is not implemented");

    const uint8_t image[] = {0xDE, 0xC0, 0xAD, 0x0B};
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunProgram(handle, 0x2000, image, 4, 0x2000, 0x2004), 0);
    // The four bytes form the little-endian word 0x0BADC0DE, and the library prints it without the
    // leading zero.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "data:0xbadc0de\n");
    EXPECT_EQ(core().read(0x2000, 4), 0x0BADC0DEu);
    EXPECT_EQ(core().pc(), 0x2000u);
    EXPECT_FALSE(core().halted());
}

// One row a board: EnterDebug's result and code, then a read's (a failed EnterDebug leaves
// nothing to read: 1006). A device without the debug system stays in BYPASS and answers zeros.
TEST_F(Solvarn, FaultsAreFailures)
{
    enum Fault { None, ReadFault, WriteFault };
    struct Case {
        const char *name;
        const char *options; // null: no debug system
        uint32_t idcode;
        Fault fault;
        // Three pairs of result and error code: EnterDebug, the read, the write.
        targettest::FaultResults want;
    } cases[] = {
        {"good", "", kGroupA, None, {0, 0, 0, 0, 0, 0}},
        {"no debug system", nullptr, kGroupA, None, {2, 1000, 2, 1006, 2, 1006}},
        {"no debug system, second group", nullptr, kGroupB, None, {2, 1000, 2, 1006, 2, 1006}},
        {"never halts", "nohalt", kGroupA, None, {2, 1000, 2, 1006, 2, 1006}},
        {"never halts, second group", "nohalt", kGroupB, None, {2, 1000, 2, 1006, 2, 1006}},
        {"answers never end", "never", kGroupA, None, {2, 1004, 2, 1006, 2, 1006}},
        {"bus fault on read", "", kGroupA, ReadFault, {0, 0, 2, 1004, 0, 0}},
        {"bus fault on write", "", kGroupA, WriteFault, {0, 0, 0, 0, 2, 1007}},
    };
    constexpr uint32_t kRead = 0x2000, kWrite = 0x3000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty text still means a board with the debug system; null takes the other branch,
        // which describes the board itself and has to call Init.
        if (c.options) {
            open(c.idcode, c.options);
        } else {
            char id[16];
            std::snprintf(id, sizeof id, "0x%08X", c.idcode);
            openText("board tricore\ntap 1\n  device U1 " + std::string(QV_SOURCE_DIR) +
                     "/../../cerberus/tests/data/cerberus.bsd idcode " + id + "\nprocessor U1\n");
            ASSERT_EQ(Init(&handle, services, "tricore", "U1"), 0);
        }
        core().write(kRead, 0x12345678, 4);
        // The end address is inclusive: the region covers one word, and the write at kWrite + 4
        // below must pass.
        if (c.fault == ReadFault)
            core().addFaultRegion(kRead, kRead + 3);
        if (c.fault == WriteFault)
            core().addFaultRegion(kWrite, kWrite + 3);
        // A value no good read gives here, to show that a failed read leaves the caller's variable
        // alone.
        uint32_t v = 0x77;
        testing::internal::CaptureStdout(); // a failed read prints its wait bits
        targettest::expectFaultResults(
            *static_cast<qvtarget::DebugHandle *>(handle), c.want, 1006, [&] { return EnterDebug(handle); },
            [&] { return ReadMemory(handle, kRead, &v); }, [&] { return WriteMemory(handle, kWrite, 0xCAFEF00D); });
        EXPECT_EQ(v, c.want.read ? 0x77u : 0x12345678u);
        EXPECT_EQ(core().read(kWrite, 4), c.want.write ? 0u : 0xCAFEF00Du);
        if (c.fault == WriteFault) {
            // Every write of the exports checks its completion; the status read clears the fault.
            const uint8_t block[4] = {1, 2, 3, 4};
            EXPECT_EQ(WriteMemory(handle, kWrite + 2, 0x5555), 2) << "halfword";
            // The register number is used as an address, so this write meets the same fault
            // region.
            EXPECT_EQ(WriteRegister(handle, kWrite, 5), 2);
            EXPECT_EQ(LoadMemory(handle, kWrite, block, 4), 2);
            EXPECT_EQ(message(), "Error: Memory write failed");
            EXPECT_EQ(WriteMemory(handle, kWrite + 4, 0x4321), 0) << message();
        }
        // Each capture must be ended before the next row starts one, since googletest allows one
        // at a time.
        testing::internal::GetCapturedStdout();
        TearDown();
    }
}

TEST_F(Solvarn, FailedReadsRecoverAndFail)
{
    // Wait bits that never end: the read's bus access faults.
    open(kGroupB);
    enter();
    core().write(0x1000, 0x12345678, 4);
    core().addFaultRegion(0x1000, 0x1FFF);
    uint32_t v = 7;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReadMemory(handle, 0x1000, &v), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "too many waitbits\n");
    EXPECT_EQ(v, 7u);
    EXPECT_EQ(message(), "Error: Too many waitbits in stream");
    EXPECT_EQ(client().commandLog(), (Commands{"1 0x1000", "5", "11", "11", "0 0xc1"})) << "the client recovered";

    clear();
    testing::internal::CaptureStdout();
    // The halfword read fails without the recovery commands of the word read, but prints the same
    // line.
    EXPECT_EQ(ReadMemory(handle, 0x1002, &v), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "too many waitbits\n");
    EXPECT_EQ(v, 7u);

    // Block transfers fail with the read and keep its reason.
    uint8_t block[8] = {};
    testing::internal::CaptureStdout();
    EXPECT_EQ(SaveMemory(handle, 0x1000, block, 8), 2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(message(), "Error: Too many waitbits in stream");
    TearDown();

    // A run-time failure keeps its status through the recovery and in the block transfers.
    open(kGroupB);
    enter();
    // The recovery makes run-time calls of its own, so the library saves this status before it and
    // puts it back afterwards.
    vexasim::injectStatus("GetVariableText", 2300, "scan failed");
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReadMemory(handle, 0x1000, &v), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "too many waitbits\n");
    // The two spaces come from joining two texts: the first ends with a space and the second
    // begins with one.
    EXPECT_EQ(message(), "VEXA error occurred:  VEXA ErrorCode = 2300") << "the run time is not asked for a text";
    vexasim::injectStatus("Scan", 2217, "", 1);
    testing::internal::CaptureStdout();
    // The first four bytes are a full word, so nothing is read beforehand; the word is printed and
    // then its write fails.
    EXPECT_EQ(LoadMemory(handle, 0x1000, block, 8), 2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(message(), "VEXA error occurred:  VEXA ErrorCode = 2217");
}

TEST_F(Solvarn, WaitBitCountsOnTheModel)
{
    for (const char *wait : {"wait 0", "wait 3", "wait 10"}) {
        open(kGroupA, wait);
        enter();
        core().write(0x3000, 0x89ABCDEF, 4);
        uint32_t v = 0;
        EXPECT_EQ(ReadMemory(handle, 0x3000, &v), 0) << wait << ": " << message();
        EXPECT_EQ(v, 0x89ABCDEFu) << wait;
        TearDown();
    }
}

// The last 1 to 3 bytes go out merged with what the target holds; nothing is read past the
// caller's block (exactly its length, for the sanitizer build) and nothing past the range changes.
TEST_F(Solvarn, OddLengthsStayInTheirBlocks)
{
    open(kGroupA);
    enter();
    // One full word and a tail of 1, 2 or 3 bytes. With 5 bytes the second word is read as
    // 0xAAAAAAAA and written as 0xAAAAAA14.
    for (uint32_t length : {5u, 6u, 7u}) {
        core().write(0x300, 0xAAAAAAAAAAAAAAAAu, 8);
        core().write(0x308, 0xAAAAAAAAAAAAAAAAu, 8);
        auto block = std::make_unique<uint8_t[]>(length);
        for (uint32_t i = 0; i < length; ++i)
            block[i] = static_cast<uint8_t>(0x10 + i);
        testing::internal::CaptureStdout();
        ASSERT_EQ(LoadMemory(handle, 0x300, block.get(), length), 0) << message();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.substr(0, out.find('\n')), "data:0x13121110");
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(core().read(0x300 + i, 1), i < length ? 0x10 + i : 0xAAu) << length << " bytes, byte " << i;
    }
    // Byte i at 0x600 + i holds i, so a wrong byte order or offset shows at once.
    core().write(0x600, 0x0706050403020100u, 8);
    auto saved = std::make_unique<uint8_t[]>(7);
    // Two whole words are read from the target, but the eighth byte must not be stored: the buffer
    // ends at seven.
    ASSERT_EQ(SaveMemory(handle, 0x600, saved.get(), 7), 0);
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(saved[i], i) << "byte " << i;
}

} // namespace
