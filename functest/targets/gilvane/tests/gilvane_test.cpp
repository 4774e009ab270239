// The C28x library on the simulated DSP debug logic, through the run time's service table.
#include <targets/faulttable.h>
#include <targets/targettest.h>

#include "debug/c28x.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

extern "C" {
// C linkage carries no parameter types, so the linker accepts a declaration here that disagrees
// with the library. Change these lines together with the exports.
int32_t EnterDebug(void *);
int32_t ExitDebug(void *);
int32_t GetDebugID(void *, int32_t *);
int32_t ReadRegister(void *, int32_t, int32_t *);
int32_t WriteRegister(void *, int32_t, int32_t);
int32_t ReadPC(void *, int32_t *);
int32_t WritePC(void *, int32_t);
int32_t ReadMemory(void *, uint32_t, int32_t *);
int32_t ReadMemory16(void *, uint32_t, int32_t *);
int32_t ReadMemory32(void *, uint32_t, int32_t *);
int32_t WriteMemory(void *, uint32_t, uint32_t);
int32_t WriteMemory16(void *, uint32_t, uint32_t);
int32_t WriteMemory32(void *, uint32_t, uint32_t);
int32_t LoadMemory(void *, uint32_t, const uint8_t *, uint32_t);
int32_t SaveMemory(void *, uint32_t, uint8_t *, uint32_t);
const ProcessorRecord *const *GetInfo(void);
}

namespace {

// QV_SOURCE_DIR has to be a string literal, since it is joined to the path by literal
// concatenation.
const std::string kBoard = QV_SOURCE_DIR "/data/dsp.board";

// The 38 digits of a GPSR word.
std::string word(uint32_t command, uint32_t data)
{
    // Bit 37 goes first, so the six command digits lead and the 32 data digits follow: word(51,
    // 0x12345678) begins with "110011". The command is widened before the shift, as shifting a
    // 32-bit value by 32 is undefined.
    std::string d;
    const uint64_t w = uint64_t(command) << 32 | data;
    for (int i = 37; i >= 0; --i)
        d += (w >> i) & 1 ? '1' : '0';
    return d;
}

// Fixture with the dsp board open and a library handle on its device U1. Tests act through the
// exports, then check the result on the simulated core and in the service log.
class Gilvane : public targettest::TargetTest {
protected:
    // Stops short of EnterDebug, so a test chooses the state of the target first. The null scope
    // appears in the log as "".
    void SetUp() override
    {
        openFile(kBoard);
        ASSERT_EQ(Init(&handle, services, nullptr, "U1"), 0);
    }
    // Looked up on every call because some tests replace the board; a reference kept across
    // TearDown would belong to the old one. U1 must carry the C28x model, as the cast result is
    // dereferenced directly.
    boardsim::debug::C28x &model() { return *dynamic_cast<boardsim::debug::C28x *>(device().debugLogic()); }
    boardsim::Device &device() { return *sessionBoard().findDevice("U1"); }
    void enter()
    {
        // Clearing the log afterwards drops the set-up scans, so that scans()[0] is the first scan
        // of the call under test.
        ASSERT_EQ(EnterDebug(handle), 0) << message();
        vexasim::clearServiceLog();
    }
    // The words shifted by ScanInstructionData since the last call, as "command:data" digits.
    std::vector<std::string> scans()
    {
        std::vector<std::string> out;
        for (const std::string &l : vexasim::serviceLog())
            if (l.rfind("ScanInstructionData(", 0) == 0) {
                // The digits are the last quoted argument, so the last quote of the line closes
                // them and the one before opens them. The status after the parenthesis holds no
                // quotes to disturb this.
                const size_t close = l.rfind('"'), open = l.rfind('"', close - 1);
                out.push_back(l.substr(open + 1, close - open - 1));
            }
        // Reading consumes the log: a later scans() or count() sees nothing logged before this
        // point.
        vexasim::clearServiceLog();
        return out;
    }
    size_t count(const std::string &service)
    {
        // The "(" in the prefix keeps a longer service name from matching a shorter one, as
        // Service20 would match Service2. The log is left as it was.
        return std::count_if(vexasim::serviceLog().begin(), vexasim::serviceLog().end(),
                             [&](const std::string &l) { return l.rfind(service + "(", 0) == 0; });
    }
};

TEST_F(Gilvane, RecordInitAndNullHandles)
{
    const ProcessorRecord *const *info = GetInfo();
    ASSERT_NE(info[0], nullptr);
    EXPECT_STREQ(info[0]->description, "C28x uProc module");
    EXPECT_STREQ(info[0]->vendor, "Texas Instruments");
    // Both widths in one number: 16 * 100 + 24 = 1624.
    EXPECT_EQ(info[0]->dataWidth * 100 + info[0]->addressWidth, 1624);
    // The null entry ends the table for whoever walks it.
    EXPECT_EQ(info[1], nullptr);

    // The one instruction: 38 ones, register length 1, no variables.
    Close(&handle);
    vexasim::clearServiceLog();
    ASSERT_EQ(Init(&handle, services, "dsp", "U1"), 0);
    // Comparing the whole log also proves that Init makes no other service call.
    EXPECT_EQ(vexasim::serviceLog(), (std::vector<std::string>{"DefineInstruction(\"dsp\", \"U1\", \"QV_C28x_GPSRWRITE\", \"" +
                                                               std::string(38, '1') + "\", 1, \"\") = 0"}));
    // Unknown scope, unknown device and null device have separate codes, and a failed Init must
    // leave the caller's pointer null.
    void *other = nullptr;
    EXPECT_EQ(Init(&other, services, "nowhere", "U1"), 12);
    EXPECT_EQ(Init(&other, services, "dsp", "U9"), 14);
    EXPECT_EQ(Init(&other, services, "dsp", nullptr), 13);
    EXPECT_EQ(other, nullptr);

    // A null handle gives 2 in every export.
    int32_t v = 0;
    uint8_t b[4] = {};
    // ReadMemory and WriteMemory are aliases of the 16-bit exports, so these calls cover those as
    // well.
    for (int32_t r : {EnterDebug(nullptr), ExitDebug(nullptr), GetDebugID(nullptr, &v), ReadRegister(nullptr, 1, &v),
                      WriteRegister(nullptr, 1, 1), ReadPC(nullptr, &v), WritePC(nullptr, 1), ReadMemory(nullptr, 0, &v),
                      ReadMemory32(nullptr, 0, &v), WriteMemory(nullptr, 0, 1), WriteMemory32(nullptr, 0, 1),
                      LoadMemory(nullptr, 0, b, 4), SaveMemory(nullptr, 0, b, 4)})
        EXPECT_EQ(r, 2);
    char text[8];
    EXPECT_EQ(GetErrorMessage(nullptr, text, sizeof text), 2);
}

TEST_F(Gilvane, EnterDebugWritesRegister11WithTheCapturedValue)
{
    // A known start value shows that EnterDebug writes back what it captured with bit 0x40 added:
    // 0x1234 | 0x40 = 0x1274.
    ASSERT_TRUE(core().writeRegister(11, 0x1234));
    vexasim::clearServiceLog();
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    EXPECT_TRUE(model().debugEnabled());
    EXPECT_TRUE(core().halted());
    uint64_t r11 = 0;
    core().readRegister(11, &r11);
    EXPECT_EQ(r11, 0x1274u);

    // Twelve set-up scans, the capture, then the 16-bit register write (51, 49, 63).
    const std::string end = word(63, 0xFFFFFFFF);
    // A capture shifts 38 ones, the same digits as command 63 with all data bits set, so `end`
    // stands for both. The third `end` in a row is the capture after the twelve set-up scans, and
    // the last one is the capture that confirms the register write.
    EXPECT_EQ(scans(), (std::vector<std::string>{end, word(61, 99), end, word(61, 0x604A), end, word(62, 0x4AA), end,
                                                 word(59, 0x80FF), end, word(59, 0x80000000), end, end, end,
                                                 word(51, 0x1274), word(49, 0x7A00000B), end, end}));

    // One GPSR scan in full: command 51 with 0x12345678 as "110011" and the 32 data digits.
    ASSERT_EQ(WriteMemory32(handle, 0x100, 0x12345678), 0);
    const std::vector<std::string> &log = vexasim::serviceLog();
    // Guards the iterator range below, which would run past a shorter log.
    ASSERT_GE(log.size(), 8u);
    const std::vector<std::string> first(log.begin(), log.begin() + 8);
    EXPECT_EQ(first, (std::vector<std::string>{
                         "SetModeB(1) = 0", "SetModeD(1) = 0", "SetMode(0) = 0",
                         "SelectInstruction(\"\", \"U1\", \"QV_C28x_GPSRWRITE\") = 0",
                         "ScanInstructionData(\"\", \"U1\", \"QV_C28x_GPSRWRITE\", \"110011" +
                             std::string("00010010001101000101011001111000") + "\") = 0",
                         "SetMode(1) = 0", "SelectInstruction(\"\", \"U1\", \"QV_C28x_GPSRWRITE\") = 0", "Wait(5) = 0"}));
    // Word address 0x100 is byte address 0x200 in the core.
    EXPECT_EQ(core().read(0x200, 4), 0x12345678u);

    // ExitDebug lets the core run again.
    EXPECT_EQ(ExitDebug(handle), 0);
    EXPECT_FALSE(core().halted());
}

TEST_F(Gilvane, BadMinistatusRetriesUpToElevenAttempts)
{
    // Service20 runs after each bad attempt. With 2 bad ones the third succeeds after 2 calls;
    // with 10 the eleventh and last still succeeds; with 11 every attempt is used up and the
    // result is 2.
    struct Case {
        unsigned badAttempts;
        bool always;
        int32_t result;
        size_t service20;
    } cases[] = {{2, false, 0, 2}, {10, false, 0, 10}, {11, false, 2, 11}, {0, true, 2, 11}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.badAttempts);
        TearDown(); // a fresh board for each case
        openFile(kBoard);
        ASSERT_EQ(Init(&handle, services, nullptr, "U1"), 0);
        model().knobs().badAttempts = c.badAttempts;
        model().knobs().alwaysBad = c.always;
        EXPECT_EQ(EnterDebug(handle), c.result);
        EXPECT_EQ(count("Service20"), c.service20);
        // A success needs one attempt more than the Service20 calls, 2 + 1 = 3; a failure stops at
        // the limit, min(11 + 1, 11) = 11.
        EXPECT_EQ(model().enableAttempts(), std::min(c.service20 + 1, size_t(11)));
        if (c.result != 0) {
            EXPECT_EQ(message(), "Error accessing debug mode");
        }
    }
}

TEST_F(Gilvane, RegistersAndProgramCounter)
{
    // The upper half is set so that a 16-bit read can be told from a 32-bit one: ReadRegister must
    // give 0x1234 alone.
    ASSERT_TRUE(core().writeRegister(5, 0xABCD1234));
    core().setPc(0x3F8123);
    enter();
    int32_t v = 0;
    // ReadRegister is the 16-bit read of 0x7A000005 (command 53), then the capture.
    ASSERT_EQ(ReadRegister(handle, 5, &v), 0);
    EXPECT_EQ(v, 0x1234);
    std::vector<std::string> s = scans();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], word(53, 0x7A000005));
    EXPECT_EQ(s[1], std::string(38, '1'));
    // WriteRegister writes 32 bits (command 50).
    ASSERT_EQ(WriteRegister(handle, 5, 0x0BADF00D), 0);
    // A write shifts the data latch, the write command, the end and the capture, so its command is
    // at index 1; a read has its command at index 0.
    EXPECT_EQ(scans()[1], word(50, 0x7A000005));
    uint64_t r = 0;
    core().readRegister(5, &r);
    EXPECT_EQ(r, 0x0BADF00Du);
    // ReadPC and WritePC: 32 bits of register 0x140.
    ASSERT_EQ(ReadPC(handle, &v), 0);
    EXPECT_EQ(v, 0x3F8123);
    EXPECT_EQ(scans()[0], word(54, 0x7A000140));
    ASSERT_EQ(WritePC(handle, 0x3F8000), 0);
    EXPECT_EQ(scans()[1], word(50, 0x7A000140));
    EXPECT_EQ(core().pc(), 0x3F8000u);
}

TEST_F(Gilvane, MemoryCountsSixteenBitWords)
{
    enter();
    // Word address A is byte 2A of the processor's little-endian memory.
    ASSERT_EQ(WriteMemory32(handle, 0x8000, 0x11223344), 0);
    ASSERT_EQ(WriteMemory16(handle, 0x8002, 0xBEEF), 0);
    ASSERT_EQ(WriteMemory(handle, 0x8003, 0x12345), 0);
    // One 8-byte read shows all three writes: word 0x8000 is byte 0x10000, 0x8002 is 0x10004 and
    // 0x8003 is 0x10006. Of 0x12345 the 16-bit write keeps 0x2345.
    EXPECT_EQ(core().read(0x10000, 8), 0x2345BEEF11223344u);
    // Byte 0x10010 is word 0x8008, so the low half 0xF00D is found there and the high half 0xCAFE
    // at 0x8009.
    core().write(0x10010, 0xCAFEF00D, 4);
    int32_t v = 0;
    ASSERT_EQ(ReadMemory32(handle, 0x8008, &v), 0);
    EXPECT_EQ(static_cast<uint32_t>(v), 0xCAFEF00Du);
    ASSERT_EQ(ReadMemory16(handle, 0x8009, &v), 0);
    EXPECT_EQ(v, 0xCAFE);
    ASSERT_EQ(ReadMemory(handle, 0x8008, &v), 0);
    EXPECT_EQ(v, 0xF00D);

    // The identification word is memory word 0x882.
    vexasim::clearServiceLog();
    ASSERT_EQ(GetDebugID(handle, &v), 0);
    EXPECT_EQ(v, 0x0028C0DE);
    EXPECT_EQ(scans()[0], word(54, 0x79000882));
}

TEST_F(Gilvane, FailuresAndTheirMessages)
{
    enter();
    // A bad ministatus: reads fail with 1003 and leave the out value alone.
    model().knobs().alwaysBad = true;
    // A marker value that must survive the failed read.
    int32_t v = 7;
    EXPECT_EQ(GetDebugID(handle, &v), 2);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(message(), "Error: invalid ministatus (0x1)");
    model().knobs().alwaysBad = false;

    // Run-time failures: the library's part, then the run time's text without a blank (or the
    // status when the run time has none); 1006 and 1007 have no text of their own.
    struct Case {
        const char *what;
        // A plain function pointer, so the lambdas capture nothing and get the handle as their
        // argument.
        int32_t (*call)(void *);
        const char *text;
        const char *expected;
    } cases[] = {
        {"WriteRegister", [](void *h) { return WriteRegister(h, 3, 1); }, "scan failed: cable lost",
         "Error, unknown error code 1006scan failed: cable lost"},
        {"ReadPC", [](void *h) { int32_t x; return ReadPC(h, &x); }, "", "Error, unknown error code 1007 VEXA ErrorCode = 2300"},
        {"WriteMemory16", [](void *h) { return WriteMemory16(h, 0, 1); }, "lost", "Error: Memory write failedlost"},
        {"ReadMemory32", [](void *h) { int32_t x; return ReadMemory32(h, 0, &x); }, "lost", "Error: Memory read failedlost"},
        {"EnterDebug", [](void *h) { return EnterDebug(h); }, "lost", "Error accessing debug modelost"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vexasim::injectStatus("ScanInstructionData", 2300, c.text);
        EXPECT_EQ(c.call(handle), 2);
        EXPECT_EQ(message(), c.expected);
    }

    // ExitDebug sets no code of its own: a fresh handle reports the run time's failure alone.
    void *fresh = nullptr;
    // ExitDebug does not ask for an earlier EnterDebug, so it reaches the run time even on this
    // handle.
    ASSERT_EQ(Init(&fresh, services, nullptr, "U1"), 0);
    char text[64];
    ASSERT_EQ(GetErrorMessage(fresh, text, sizeof text), 0);
    EXPECT_STREQ(text, "Error, unknown error code 0");
    // Selecting the instruction is the first call of a scan whose status is checked, so ExitDebug
    // fails before any word is shifted.
    vexasim::injectStatus("SelectInstruction", 2219, "unknown instruction");
    EXPECT_EQ(ExitDebug(fresh), 2);
    ASSERT_EQ(GetErrorMessage(fresh, text, sizeof text), 0);
    EXPECT_STREQ(text, "VEXA error occured: unknown instruction");
    EXPECT_EQ(GetErrorMessage(fresh, text, 0), 10);
    EXPECT_EQ(GetErrorMessage(fresh, nullptr, 5), 11);
    Close(&fresh);
}

// What a functional test sees on a bad board: every fault is a failure with its own code, and
// nothing reaches the target before a successful EnterDebug.
TEST_F(Gilvane, FaultsAreFailures)
{
    enum Fault { None, NoDebugSystem, NeverHalts, ReadFault, WriteFault };
    struct Case {
        const char *name;
        Fault fault;
        // Pairs of result and error code for EnterDebug, the read and the write, in that order. A
        // read fault keeps its own code 1003, while a write reports 1004 whatever stopped it.
        targettest::FaultResults want;
    } cases[] = {
        {"good core", None, {0, 0, 0, 0, 0, 0}},
        {"no debug system (device in BYPASS)", NoDebugSystem, {2, 1000, 2, 1008, 2, 1008}},
        {"never halts", NeverHalts, {2, 1000, 2, 1008, 2, 1008}},
        {"bus fault on read", ReadFault, {0, 0, 2, 1003, 0, 0}},
        {"bus fault on write", WriteFault, {0, 0, 0, 0, 2, 1004}},
    };
    // The core counts bytes, hence the factor 2 below. Separate words let a fault on one access
    // leave the other working.
    constexpr uint32_t kRead = 0x8000, kWrite = 0x9000; // 16-bit word addresses
    TearDown(); // each case on a fresh board
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault == NoDebugSystem)
            openText("board dsp\ntap 1\n  device U1 " + std::string(QV_SOURCE_DIR) +
                     "/data/c28x.bsd\nprocessor U1 debugid 0x0028C0DE registers 32\n");
        else
            openFile(kBoard);
        ASSERT_EQ(Init(&handle, services, nullptr, "U1"), 0);
        if (c.fault == NeverHalts)
            model().knobs().alwaysBad = true;
        core().write(2 * kRead, 0xA5A5, 2);
        if (c.fault == ReadFault)
            core().addFaultRegion(2 * kRead, 2 * kRead + 1);
        if (c.fault == WriteFault)
            core().addFaultRegion(2 * kWrite, 2 * kWrite + 1);
        int32_t v = 0x77;
        targettest::expectFaultResults(
            *static_cast<qvtarget::DebugHandle *>(handle), c.want, 1008, [&] { return EnterDebug(handle); },
            [&] { return ReadMemory16(handle, kRead, &v); }, [&] { return WriteMemory16(handle, kWrite, 0x1234); });
        EXPECT_EQ(v, c.want.read ? 0x77 : 0xA5A5) << "a failed read leaves the out value alone";
        // A refused write must leave the word at its initial zero.
        EXPECT_EQ(core().read(2 * kWrite, 2), c.want.write ? 0u : 0x1234u);
        TearDown();
    }

    // A register the core does not have refuses the write: a failure, not success.
    openFile(kBoard);
    ASSERT_EQ(Init(&handle, services, nullptr, "U1"), 0);
    enter();
    EXPECT_EQ(WriteRegister(handle, 40, 5), 2);
    EXPECT_EQ(message(), "Error, unknown error code 1006");
    // Success here shows that a refused write does not end the debug session.
    EXPECT_EQ(WriteRegister(handle, 31, 5), 0) << "the next write is done again";
}

TEST_F(Gilvane, LoadMemoryWritesWordsTwoAddressesApart)
{
    enter();
    const uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(LoadMemory(handle, 0x100, block, 8), 0);
    const std::vector<std::string> s = scans();
    // Each write: latch, write, end, then the capture whose ministatus tells that it was done.
    ASSERT_EQ(s.size(), 8u);
    EXPECT_EQ(s[1], word(50, 0x79000100));
    EXPECT_EQ(s[3], std::string(38, '1'));
    EXPECT_EQ(s[5], word(50, 0x79000102));
    EXPECT_EQ(core().read(0x200, 8), 0x0807060504030201u);

    uint8_t back[8] = {};
    ASSERT_EQ(SaveMemory(handle, 0x100, back, 8), 0);
    EXPECT_TRUE(std::equal(back, back + 8, block));
}

TEST_F(Gilvane, OddLengthsStayInsideTheBlockAndTheRange)
{
    enter();
    // After one whole word, 5 leaves a single byte, 6 a 16-bit write and 7 both. For 5 the last
    // byte 0x14 is merged with the held 0xAA and written as 0xAA14, so byte 0x405 stays unchanged.
    for (uint32_t length = 5; length <= 7; ++length) {
        SCOPED_TRACE(length);
        // Memory around the range holds 0xAA; the block is exactly as long as asked, so the
        // sanitizer build sees any read past it.
        for (uint64_t a = 0x400; a < 0x410; ++a)
            core().write(a, 0xAA, 1);
        std::unique_ptr<uint8_t[]> block(new uint8_t[length]);
        for (uint32_t i = 0; i < length; ++i)
            block[i] = static_cast<uint8_t>(0x10 + i);
        ASSERT_EQ(LoadMemory(handle, 0x200, block.get(), length), 0) << message();
        for (uint32_t i = 0; i < length; ++i)
            EXPECT_EQ(core().read(0x400 + i, 1), 0x10u + i) << i;
        for (uint64_t a = 0x400 + length; a < 0x410; ++a)
            EXPECT_EQ(core().read(a, 1), 0xAAu) << "byte " << a << " beyond the range";

        std::unique_ptr<uint8_t[]> back(new uint8_t[length]);
        // 0x55 is outside the pattern 0x10 to 0x16, so a byte SaveMemory fails to fill shows up.
        std::fill(back.get(), back.get() + length, 0x55);
        ASSERT_EQ(SaveMemory(handle, 0x200, back.get(), length), 0) << message();
        for (uint32_t i = 0; i < length; ++i)
            EXPECT_EQ(back[i], 0x10 + i) << i;
    }
}

} // namespace
