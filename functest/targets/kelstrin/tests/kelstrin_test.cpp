// The C166 library on the simulated IO client, through the run time's service table, on the
// virtual clock.
#include <targets/cerberustest.h>
#include <targets/faulttable.h>

#include <qvplatform/clock.h>

#include <memory>
#include <string>
#include <vector>

extern "C" {
// These prototypes are written out by hand. C linkage carries no parameter types, so a signature
// changed in the library still links here, and both places have to be edited together.
int32_t EnterDebug(void *);
int32_t ExitDebug(void *);
int32_t GetDebugID(void *, uint32_t *);
int32_t ReadRegister(void *, uint32_t, uint32_t *);
int32_t WriteRegister(void *, uint32_t, uint32_t);
int32_t ReadPC(void *, uint32_t *);
int32_t WritePC(void *, uint32_t);
// The library makes ReadMemory an alias of ReadMemory16, which is why the tests expect one 2-byte
// access from it.
int32_t ReadMemory(void *, uint32_t, uint32_t *);
int32_t ReadMemory32(void *, uint32_t, uint32_t *);
int32_t WriteMemory(void *, uint32_t, uint32_t);
int32_t WriteMemory32(void *, uint32_t, uint32_t);
int32_t LoadMemory(void *, uint32_t, const uint8_t *, uint32_t);
int32_t SaveMemory(void *, uint32_t, uint8_t *, uint32_t);
int32_t SetBreakpoint(void *, uint32_t);
int32_t RunProgram(void *, uint32_t, const uint8_t *, uint32_t, uint32_t, uint32_t);
}

namespace {

class Kelstrin : public targettest::CerberusTest {
protected:
    // The virtual clock is switched on before the board opens, so the pauses of EnterDebug run on
    // the clock that the tests read with qvp::clock::now().
    void open(const std::string &options = "")
    {
        qvp::clock::useVirtualClock();
        openCerberus("c166", "0x1018B083", options);
    }
    void enter()
    {
        // EnterDebug prints DBGSR with printf. The result is kept and the capture ended before the
        // first ASSERT, because an ASSERT returns at once and would leave stdout captured.
        testing::internal::CaptureStdout();
        const int32_t r = EnterDebug(handle);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(r, 0) << message();
        ASSERT_EQ(out, "DBGSR:0x9\n");
        // Drops the traffic of EnterDebug, so that what bus() and calls() return afterwards
        // belongs to the test's own steps.
        clearLogs();
    }
    // The bus accesses since the last clear: "w 0x200 2 0x1234", "r 0x1000 2".
    std::vector<std::string> bus()
    {
        std::vector<std::string> out;
        // The longest line is a write with two 16-digit values and a 10-digit size: 4 + 16 + 1 +
        // 10 + 3 + 16 = 50 characters and the terminator, which fits in 64.
        char text[64];
        for (const boardsim::BusAccess &a : core().busLog()) {
            if (a.write)
                std::snprintf(text, sizeof text, "w 0x%llx %u 0x%llx", static_cast<unsigned long long>(a.address), a.bytes,
                              static_cast<unsigned long long>(a.value));
            else
                std::snprintf(text, sizeof text, "r 0x%llx %u", static_cast<unsigned long long>(a.address), a.bytes);
            out.push_back(text);
        }
        return out;
    }
    std::vector<std::string> calls(const std::string &prefix)
    {
        std::vector<std::string> out;
        // rfind with position 0 can match at the start only, so this is a prefix test. Callers
        // that look for a variable include its closing quote, which keeps longer names with the
        // same beginning out.
        for (const std::string &l : vexasim::serviceLog())
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        return out;
    }
};

TEST_F(Kelstrin, EnterDebugResetsSelectsThePathAndHalts)
{
    open();
    vexasim::clearServiceLog();
    const qvp::clock::Duration before = qvp::clock::now();
    // The null test comes before anything else in EnterDebug: the result is 1, not the 2 of the
    // other exports, with no service called and no pause taken.
    EXPECT_EQ(EnterDebug(nullptr), 1);
    EXPECT_TRUE(vexasim::serviceLog().empty());
    EXPECT_EQ(qvp::clock::now(), before);

    enter();
    // Eleven pauses of 100 ms make 1100 ms; the bound of one second leaves room below that.
    EXPECT_GE(qvp::clock::now() - before, std::chrono::seconds(1)) << "eleven pauses on the suite's clock";
    EXPECT_EQ(client().resetPulses(), 2u);
    EXPECT_EQ(client().ioPath(), 2u);
    EXPECT_TRUE(core().halted());
    EXPECT_EQ(core().read(0xF0FC, 2), 9u);

    // The whole sequence again, as the run time sees it.
    testing::internal::CaptureStdout();
    // enter() has cleared the logs, so the lists below hold exactly one EnterDebug: two low-high
    // pulses of the reset line and two selections of the IO path.
    ASSERT_EQ(EnterDebug(handle), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(calls("SetDeviceLine"), (std::vector<std::string>{"SetDeviceLine(\"c166\", \"U1\", 1, 0) = 0",
                                                                "SetDeviceLine(\"c166\", \"U1\", 1, 1) = 0",
                                                                "SetDeviceLine(\"c166\", \"U1\", 1, 0) = 0",
                                                                "SetDeviceLine(\"c166\", \"U1\", 1, 1) = 0"}));
    EXPECT_EQ(calls("SetVariableText(\"c166.U1.IOPATH_CHAIN\"").size(), 2u);
    // 0x170 is written out as 24 binary digits. It equals (2 << 7) + 0x70, which the client logs
    // below as code 0 with the value 0x2.
    EXPECT_EQ(calls("SetVariableText(\"c166.U1.CERBERUS_IO_16\""),
              (std::vector<std::string>{"SetVariableText(\"c166.U1.CERBERUS_IO_16\", \"0b000000000000000101110000\") = 0"}));
    EXPECT_EQ(client().commandLog(),
              (std::vector<std::string>{"0 0x2", "11", "0 0x10000", "11", "1 0xf0fc", "2 0x9", "1 0xf0fc", "3"}))
        << "0x170 on the 16-bit register is code 0";

    // ExitDebug writes 0 over the 9 in DBGSR at 0xF0FC, which lets the core run again.
    EXPECT_EQ(ExitDebug(handle), 0);
    EXPECT_FALSE(core().halted());
    EXPECT_EQ(core().read(0xF0FC, 2), 0u);
    EXPECT_EQ(calls("Service20").size(), 1u);
}

TEST_F(Kelstrin, MemoryRegistersAndBreakpoint)
{
    open();
    enter();
    // Stored in little-endian order: 0x5678 at 0x1000 and 0x1234 at 0x1002. ReadMemory32 reads
    // both halves and adds the second shifted left by 16. This direct write does not show in the
    // bus log checked below.
    core().write(0x1000, 0x12345678, 4);
    uint32_t v = 0;
    EXPECT_EQ(ReadMemory32(handle, 0x1000, &v), 0);
    EXPECT_EQ(v, 0x12345678u);
    EXPECT_EQ(ReadMemory(handle, 0x1002, &v), 0);
    EXPECT_EQ(v, 0x1234u);
    EXPECT_EQ(bus(), (std::vector<std::string>{"r 0x1000 2", "r 0x1002 2", "r 0x1002 2"}));

    core().clearBusLog();
    const uint8_t four[] = {0x11, 0x22, 0x33, 0x44};
    // Two bytes make one halfword, the first as its low byte: 0x11 and 0x22 go out as 0x2211.
    EXPECT_EQ(LoadMemory(handle, 0x200, four, 4), 0);
    EXPECT_EQ(bus(), (std::vector<std::string>{"w 0x200 2 0x2211", "w 0x202 2 0x4433"}));

    core().clearBusLog();
    EXPECT_EQ(WriteMemory32(handle, 0x400, 0xCAFEF00D), 0);
    EXPECT_EQ(WriteMemory(handle, 0x404, 0x1BEEF), 0) << "the low 16 bits";
    EXPECT_EQ(bus(), (std::vector<std::string>{"w 0x400 2 0xf00d", "w 0x402 2 0xcafe", "w 0x404 2 0xbeef"}));

    core().clearBusLog();
    // The address is split over two registers: the low word 0x2345, then bits 16 to 23 with bit 15
    // set, 0x01 | 0x8000 = 0x8001. The control word follows when both halves are in place.
    EXPECT_EQ(SetBreakpoint(handle, 0x012345), 0);
    EXPECT_EQ(bus(), (std::vector<std::string>{"w 0xf0ee 2 0x2345", "w 0xf0ec 2 0x8001", "w 0xf0f0 2 0x2009"}));
    ASSERT_TRUE(core().breakpoint());
    EXPECT_EQ(*core().breakpoint(), 0x012345u);

    // A register number travels in the same address command as a memory address.
    EXPECT_EQ(WriteRegister(handle, 6, 0xBEEF), 0);
    EXPECT_EQ(ReadRegister(handle, 6, &v), 0);
    EXPECT_EQ(v, 0xBEEFu);
    EXPECT_EQ(GetDebugID(handle, &v), 0);
    EXPECT_EQ(v, 0x1018B083u);
}

TEST_F(Kelstrin, ProgramCounterAndRun)
{
    open();
    enter();
    testing::internal::CaptureStdout();
    // WritePC ends with an EnterDebug of its own, so it needs the stdout capture too.
    EXPECT_EQ(WritePC(handle, 0x012345), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "DBGSR:0x9\n") << "EnterDebug runs again";
    // The word of code 1 built from 0x014523, without the address form's bit 31.
    const std::vector<std::string> words = calls("SetVariableText(\"c166.U1.CERBERUS_IO_32\"");
    // front() on an empty vector is undefined, so this has to stop the test. The first entry is
    // the one wanted, because the EnterDebug inside WritePC writes the same variable again.
    ASSERT_FALSE(words.empty());
    // Exchanging the low bytes of 0x012345 gives 0x014523; (0x014523 << 7) + 0x71 = 0x00A291F1,
    // the binary text expected here.
    EXPECT_EQ(words.front(), "SetVariableText(\"c166.U1.CERBERUS_IO_32\", \"0b00000000101000101001000111110001\") = 0");
    EXPECT_EQ(core().pc(), 0x012345u);
    uint32_t pc = 0;
    EXPECT_EQ(ReadPC(handle, &pc), 0);
    // ReadPC joins two reads: 0x01 from the high word, shifted left by 16, and 0x2345 from the low
    // one.
    EXPECT_EQ(pc, 0x012345u);

    // A run whose load fails leaves the program counter alone.
    const uint8_t image[] = {1, 2, 3, 4, 5, 6};
    // The fault hits the first halfword of the load, and RunProgram returns before WritePC. It is
    // spent by then, so the good run below needs no clean-up.
    vexasim::injectStatus("Scan", 2300, "scan failed: cable lost", 1);
    EXPECT_EQ(RunProgram(handle, 0x500, image, sizeof image, 0x500, 0x504), 2);
    EXPECT_EQ(core().pc(), 0x012345u);
    EXPECT_EQ(message(), "VEXA error occured: scan failed: cable lost");

    // A good run: loaded, started, stopped at the breakpoint.
    testing::internal::CaptureStdout();
    // RunProgram goes through WritePC and so prints DBGSR. The start is 0x500 and the breakpoint
    // 0x504, where the core has to be found halted.
    EXPECT_EQ(RunProgram(handle, 0x500, image, sizeof image, 0x500, 0x504), 0) << message();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(core().read(0x500, 6), 0x060504030201u);
    EXPECT_EQ(core().pc(), 0x504u);
    EXPECT_TRUE(core().halted());
}

TEST_F(Kelstrin, WaitBitsAndMessages)
{
    struct Case {
        const char *options;
        bool works;
    } cases[] = {{"wait 0", true}, {"wait 9", true}, {"never", false}};
    for (const Case &c : cases) {
        open(c.options);
        EXPECT_EQ(message(), "Error, unknown error code 0") << "fresh handle";
        testing::internal::CaptureStdout();
        EXPECT_EQ(EnterDebug(handle), c.works ? 0 : 2) << c.options;
        testing::internal::GetCapturedStdout();
        if (!c.works) {
            EXPECT_EQ(message(), "Error accessing debug mode");
            // A fresh handle on the IO instruction EnterDebug selected.
            Close(&handle);
            // The new handle has not been through EnterDebug, so the read below is refused with
            // 1004 before it reaches the target, and v keeps its 0.
            ASSERT_EQ(Init(&handle, services, "c166", "U1"), 0);
        }
        core().write(0x2000, 0xA5A5, 2);
        uint32_t v = 0;
        EXPECT_EQ(ReadRegister(handle, 0x2000, &v), c.works ? 0 : 2) << c.options;
        EXPECT_EQ(v, c.works ? 0xA5A5u : 0u) << c.options;
        if (!c.works) {
            EXPECT_EQ(message(), "Error: Run function EnterDebug() first.") << "no debug mode, nothing read";
        }
        // Called by hand so that the next open() starts on a new board; the framework's own call
        // then belongs to the open() after the loop.
        TearDown();
    }
    // The library's text, then the run time's text without a blank.
    open();
    // The failing service call makes EnterDebug report 1000. The message is that code's text with
    // the run time's text joined on by an empty separator.
    vexasim::injectStatus("SetVariableText", 13, "bad value");
    EXPECT_EQ(EnterDebug(handle), 2);
    EXPECT_EQ(message(), "Error accessing debug modebad value");
}

// One row a board: EnterDebug's result and code, then a read's (a failed EnterDebug leaves
// nothing to read: 1004). A device without the debug system stays in BYPASS and answers zeros.
TEST_F(Kelstrin, FaultsAreFailures)
{
    enum Fault { None, ReadFault, WriteFault };
    struct Case {
        const char *name;
        const char *options; // null: no debug system
        Fault fault;
        targettest::FaultResults want;
    } cases[] = {
        {"good", "", None, {0, 0, 0, 0, 0, 0}},
        {"no debug system", nullptr, None, {2, 1000, 2, 1004, 2, 1004}},
        {"never halts", "nohalt", None, {2, 1000, 2, 1004, 2, 1004}},
        {"answers never end", "never", None, {2, 1000, 2, 1004, 2, 1004}},
        {"bus fault on read", "", ReadFault, {0, 0, 2, 1006, 0, 0}},
        {"bus fault on write", "", WriteFault, {0, 0, 0, 0, 2, 1005}},
    };
    // The two words lie apart, so a fault region on one leaves the other access working, as the
    // rows with a single failure need.
    constexpr uint32_t kRead = 0x2000, kWrite = 0x3000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qvp::clock::useVirtualClock();
        if (c.options) {
            open(c.options);
        } else {
            // This board has a tap device with an IDCODE but no simulated debug system. openText
            // does not create the handle, so Init is called here.
            openText("board c166\ntap 1\n  device U1 " + std::string(QV_SOURCE_DIR) +
                     "/../../cerberus/tests/data/cerberus.bsd idcode 0x1018B083\nprocessor U1\n");
            ASSERT_EQ(Init(&handle, services, "c166", "U1"), 0);
        }
        core().write(kRead, 0xA5A5, 2);
        // The region ends with the second byte of the word: kRead + 2 has to stay readable further
        // down.
        if (c.fault == ReadFault)
            core().addFaultRegion(kRead, kRead + 1);
        if (c.fault == WriteFault)
            core().addFaultRegion(kWrite, kWrite + 1);
        // A marker that a failing read must leave in place, since the exports write their result
        // only after success.
        uint32_t v = 0x77;
        testing::internal::CaptureStdout(); // EnterDebug prints DBGSR
        targettest::expectFaultResults(
            *static_cast<qvtarget::DebugHandle *>(handle), c.want, 1004, [&] { return EnterDebug(handle); },
            [&] { return ReadMemory(handle, kRead, &v); }, [&] { return WriteMemory(handle, kWrite, 0x1234); });
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(v, c.want.read ? 0x77u : 0xA5A5u);
        EXPECT_EQ(core().read(kWrite, 2), c.want.write ? 0u : 0x1234u);
        if (c.fault == ReadFault) {
            // Every read of the faulting word fails with its own text; the next good read works.
            std::vector<uint8_t> block(4);
            // Starts one halfword early: the low half reads well and the high half meets the
            // fault, so the whole read must fail.
            EXPECT_EQ(ReadMemory32(handle, kRead - 2, &v), 2);
            EXPECT_EQ(SaveMemory(handle, kRead, block.data(), 4), 2);
            EXPECT_EQ(message(), "Error: Memory read failed");
            core().write(kRead + 2, 0x5A5A, 2);
            EXPECT_EQ(ReadMemory(handle, kRead + 2, &v), 0) << message();
            EXPECT_EQ(v, 0x5A5Au);
        }
        if (c.fault == WriteFault) {
            // Every write of the exports checks its completion; the status read clears the fault.
            const uint8_t block[4] = {1, 2, 3, 4};
            // The 32-bit write also straddles the edge of the region. WriteRegister below reaches
            // the same fault because its number is sent as an address.
            EXPECT_EQ(WriteMemory32(handle, kWrite - 2, 0x11112222), 2);
            EXPECT_EQ(WriteRegister(handle, kWrite, 5), 2);
            EXPECT_EQ(LoadMemory(handle, kWrite - 2, block, 4), 2);
            EXPECT_EQ(message(), "Error: Memory write failed");
            EXPECT_EQ(WriteMemory(handle, kWrite + 2, 0x4321), 0) << message();
        }
        // After the last row the framework calls TearDown once more, so it must bear a second call
        // in a row.
        TearDown();
    }
}

// Odd lengths go out merged with what the target holds; nothing is read past the caller's block
// (the blocks are exactly their length, for the sanitizer build) and nothing past the range changes.
TEST_F(Kelstrin, OddLengthsStayInTheirBlocks)
{
    open();
    enter();
    for (uint32_t length : {5u, 6u, 7u}) {
        // Sixteen bytes of 0xAA surround the longest block, so a stray write on either the merged
        // byte or the bytes after it shows up.
        core().write(0x300, 0xAAAAAAAAAAAAAAAAu, 8);
        core().write(0x308, 0xAAAAAAAAAAAAAAAAu, 8);
        auto block = std::make_unique<uint8_t[]>(length);
        for (uint32_t i = 0; i < length; ++i)
            block[i] = static_cast<uint8_t>(0x10 + i);
        ASSERT_EQ(LoadMemory(handle, 0x300, block.get(), length), 0) << message();
        // With 5 bytes the last halfword goes out as (0xAAAA & 0xFF00) | 0x14 = 0xAA14, so byte 5
        // is written back with the value it had.
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(core().read(0x300 + i, 1), i < length ? 0x10 + i : 0xAAu) << length << " bytes, byte " << i;
    }
    // Byte i holds i. The seventh byte comes from the low half of 0x0706, and the 07 must be
    // dropped.
    core().write(0x600, 0x0706050403020100u, 8);
    auto saved = std::make_unique<uint8_t[]>(7);
    ASSERT_EQ(SaveMemory(handle, 0x600, saved.get(), 7), 0);
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(saved[i], i) << "byte " << i;
}

} // namespace
