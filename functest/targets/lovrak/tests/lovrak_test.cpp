// The ColdFire library on the simulated BDM interface modules and processor, through the run time's
// service table.
#include <targets/faulttable.h>
#include <targets/targettest.h>

#include "debug/bdm.h"

#include <qvplatform/clock.h>

#include <algorithm>
#include <string>
#include <vector>

extern "C" {
// C linkage carries no parameter types, so the linker cannot notice a declaration here that
// differs from the library's definition. Keep the two in step by hand.
int32_t InitEx(void **, const RunTimeServices *, const char *, const char *, const char *, int32_t);
int32_t EnterDebug(void *);
int32_t ExitDebug(void *);
int32_t GetDebugID(void *, int32_t *);
int32_t ReadPC(void *, int32_t *);
int32_t WritePC(void *, int32_t);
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
const ProcessorRecord *const *GetInfo(void);
}

namespace {

using boardsim::debug::BdmModule;
using Words = std::vector<uint16_t>;

const std::string kData = QV_SOURCE_DIR "/data";

// Builds the text of a one-device board: `device` is appended to the device line and `options` to
// the debug line. board("", "nohalt"), for example, leaves the device line plain and ends the
// debug line with "bdm nohalt".
std::string board(const std::string &device, const std::string &options = "")
{
    return "tap 1\n  device U1 " + kData + "/bdm.bsd " + device + "\nprocessor U1\ndebug U1 bdm " + options + "\n";
}

class Lovrak : public targettest::TargetTest {
protected:
    void SetUp() override
    {
        // The virtual clock goes in before the board is opened, so a test can compare elapsed time
        // exactly, as the 20 ms check on EnterDebug does.
        qvp::clock::useVirtualClock();
        openFile(kData + "/duro.board");
        ASSERT_EQ(Init(&handle, services, nullptr, "U1"), 0);
    }
    // Replaces the fixture's board and handle in the middle of a test. The new handle has not
    // entered debug mode, so tests that need the processor call EnterDebug or enter() afterwards.
    void reopen(const std::string &text, bool isFile = false)
    {
        TearDown();
        if (isFile)
            openFile(text);
        else
            openText(text);
        ASSERT_EQ(InitEx(&handle, services, "ColdFire", nullptr, "U1", 0), 0);
    }
    BdmModule &model()
    {
        // Dereferences the model without a check, so call this only on a board whose text has a
        // bdm debug line.
        return *debugModel<BdmModule>();
    }
    // Enters debug mode and then empties both logs, so that what a test finds there comes from its
    // own calls and not from the entry sequence.
    void enter()
    {
        ASSERT_EQ(EnterDebug(handle), 0) << message();
        vexasim::clearServiceLog();
        model().clearWords();
    }
    // Words sent since the last call.
    Words sent()
    {
        // The copy has to be taken before clearWords() empties the model's log.
        Words w = model().words();
        model().clearWords();
        return w;
    }
    // Reads the model's memory directly, without the library, and joins the bytes with the lowest
    // address as the most significant. Bytes 00 5A BE EF from 0x2000 on give 0x005ABEEF.
    uint32_t memory(uint32_t address, unsigned bytes)
    {
        uint32_t v = 0;
        for (unsigned i = 0; i < bytes; ++i)
            v = v << 8 | static_cast<uint32_t>(core().read(address + i, 1));
        return v;
    }
};

TEST_F(Lovrak, AnyKeyTheRecordAndNullHandles)
{
    const ProcessorRecord *const *info = GetInfo();
    ASSERT_NE(info[0], nullptr);
    EXPECT_EQ(info[1], nullptr);
    EXPECT_STREQ(info[0]->key, "ColdFire");
    EXPECT_STREQ(info[0]->description, "ColdFire V2/3/4");
    EXPECT_STREQ(info[0]->vendor, "NXP");
    // One comparison for two fields: 32 * 100 + 32 is 3232.
    EXPECT_EQ(info[0]->dataWidth * 100 + info[0]->addressWidth, 3232);

    // The handle from SetUp is closed and the log emptied, so the ten entries counted below belong
    // to the InitEx call alone. That call succeeds with a key that is not in the table.
    Close(&handle);
    vexasim::clearServiceLog();
    ASSERT_EQ(InitEx(&handle, services, "no such processor", "cf", "U1", 0), 0);
    const std::vector<std::string> &log = vexasim::serviceLog();
    ASSERT_EQ(log.size(), 10u);
    EXPECT_EQ(log[0], "DefineVariable(\"cf.U1.RST\", \"cf.U1.[34]\") = 0");
    EXPECT_EQ(log[2], "DefineGroup(\"cf.U1.TX_DATA\", \"cf.U1.[32..17]\") = 0");
    EXPECT_EQ(log[4], "DefineGroup(\"cf.U1.RX_DATA\", \"cf.U1.[15..0]\") = 0");
    EXPECT_EQ(log[6], "DefineGroup(\"cf.U1.USERCODE\", \"cf.U1.[31..0]\") = 0");
    // The length 35 covers bits 34 to 0, which takes in the RST bit 34 checked in the first entry.
    EXPECT_EQ(log[7], "DefineInstruction(\"cf\", \"U1\", \"QV_COLDFIRE_BDM_MCF\", \"10000000\", 35, \"\") = 0");
    EXPECT_EQ(log[9], "DefineInstruction(\"cf\", \"U1\", \"QV_COLDFIRE_QV6112_USERCODE\", \"00000111\", 32, \"\") = 0");
    void *other = nullptr;
    // A refused InitEx must leave the caller's handle null as well as give its own result.
    EXPECT_EQ(InitEx(&other, services, "ColdFire", "nowhere", "U1", 0), 12);
    EXPECT_EQ(other, nullptr);

    int32_t v = 0;
    uint8_t b[4] = {};
    // The value pointers and the block are valid, which leaves the null handle as the one reason
    // for each call to fail.
    for (int32_t r : {EnterDebug(nullptr), ExitDebug(nullptr), GetDebugID(nullptr, &v), ReadPC(nullptr, &v),
                      WritePC(nullptr, 1), ReadMemory(nullptr, 0, &v), ReadMemory8(nullptr, 0, &v),
                      WriteMemory16(nullptr, 0, 1), LoadMemory(nullptr, 0, b, 4), SaveMemory(nullptr, 0, b, 4),
                      RunProgram(nullptr, 0, b, 4, 0, 0)})
        EXPECT_EQ(r, 2);
}

TEST_F(Lovrak, EnterDebugChecksTheModuleResetsAndHalts)
{
    // One board and what EnterDebug must make of it. `file` tells whether `board` is a path or the
    // board text itself, and `text` is compared only when a failure is expected.
    struct Case {
        std::string board;
        bool file;
        int32_t result;
        const char *text;
    } cases[] = {
        {kData + "/duro.board", true, 0, ""},
        {kData + "/vora.board", true, 0, ""},
        {board("idcode 0x19C8610F"), false, 2, "Error: Invalid or missing DURO318 in QV6112 VORA module"},
        {board("idcode 0x19C8610F usercode 0x25105124"), false, 2, "Error: Invalid or missing DURO318 in QV6112 VORA module"},
        {board("idcode 0x1113811F"), false, 2, "Error: Invalid or missing DURO module"},
        {board("", "nohalt"), false, 2, "Failed to halt the processor"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.board);
        reopen(c.board, c.file);
        // Taken after reopen(), so the difference measures EnterDebug and nothing before it.
        const qvp::clock::Duration before = qvp::clock::now();
        EXPECT_EQ(EnterDebug(handle), c.result);
        if (c.result != 0) {
            EXPECT_EQ(message(), c.text);
            continue;
        }
        // The reset pulse and its two waits on the suite's clock, then the halt through register 0.
        EXPECT_EQ(qvp::clock::now() - before, std::chrono::milliseconds(20));
        EXPECT_EQ(core().resetCount(), 1u);
        EXPECT_TRUE(core().halted());
        const Words w = model().words();
        // The halt is a read of debug-module register 0 (0x2D80), a write of 0x10 to it (0x2C80)
        // and a second read. Only the last eleven words are compared, which leaves the words
        // before them open, and the size check keeps the iterator arithmetic inside the log.
        const Words halt = {0x2D80, 0, 0, 0, 0x2C80, 0, 0x10, 0x2D80, 0, 0, 0};
        ASSERT_GE(w.size(), halt.size());
        EXPECT_TRUE(std::equal(halt.begin(), halt.end(), w.end() - halt.size()));
    }
}

// What a functional test sees on a bad board: every fault is a failure with its own code, and
// nothing reaches the processor before a successful EnterDebug.
TEST_F(Lovrak, FaultsAreFailures)
{
    enum Fault { None, ReadFault, WriteFault };
    // The expected values come in pairs of result and error code, for entering, reading and
    // writing in that order. {0, 0, 2, 1006, 0, 0} means that only the read fails, with code 1006.
    struct Case {
        const char *name;
        std::string board;
        Fault fault;
        targettest::FaultResults want;
    } cases[] = {
        {"good core", board(""), None, {0, 0, 0, 0, 0, 0}},
        {"no debug system (module in BYPASS)", "tap 1\n  device U1 " + kData + "/bdm.bsd\nprocessor U1\n", None,
         {2, 1005, 2, 1008, 2, 1008}},
        {"never halts", board("", "nohalt"), None, {2, 1005, 2, 1008, 2, 1008}},
        {"bus fault on read", board(""), ReadFault, {0, 0, 2, 1006, 0, 0}},
        {"bus fault on write", board(""), WriteFault, {0, 0, 0, 0, 2, 1006}},
    };
    // Separate addresses let one direction fault while the other still works.
    constexpr uint32_t kRead = 0x2000, kWrite = 0x3000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reopen(c.board);
        core().write(kRead, 0x78563412, 4); // big-endian on the processor's bus: 0x12345678
        if (c.fault == ReadFault)
            core().addFaultRegion(kRead, kRead + 3);
        if (c.fault == WriteFault)
            core().addFaultRegion(kWrite, kWrite + 3);
        // A marker that differs from the stored word, so an untouched out value can be told from a
        // good read.
        int32_t v = 0x77;
        targettest::expectFaultResults(
            *static_cast<qvtarget::DebugHandle *>(handle), c.want, 1008, [&] { return EnterDebug(handle); },
            [&] { return ReadMemory32(handle, kRead, &v); }, [&] { return WriteMemory32(handle, kWrite, 0xCAFEF00D); });
        EXPECT_EQ(v, c.want.read ? 0x77 : 0x12345678) << "a failed read leaves the out value alone";
        // A failed write must leave the model's word at zero, so the result and the memory have to
        // agree.
        EXPECT_EQ(memory(kWrite, 4), c.want.write ? 0u : 0xCAFEF00Du);
        if (c.fault == WriteFault) {
            // Every memory write and fill checks its end; the next write is answered again.
            const uint8_t block[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
            EXPECT_EQ(WriteMemory8(handle, kWrite + 1, 5), 2);
            // Twelve bytes from 0x2FFC make three words: the first lies below the region, the
            // second falls on 0x3000 and fails. The first word therefore stays written although
            // the call as a whole fails.
            EXPECT_EQ(LoadMemory(handle, kWrite - 4, block, 12), 2) << "the fill into the region";
            EXPECT_EQ(memory(kWrite - 4, 4), 0x01020304u) << "the write before it";
            EXPECT_EQ(message(), "Error: Invalid status from target");
            // 0x3004 is the first address past the region, so this shows that an earlier fault
            // does not stick to later writes.
            EXPECT_EQ(WriteMemory32(handle, kWrite + 4, 0x11223344), 0) << message();
            EXPECT_EQ(memory(kWrite + 4, 4), 0x11223344u);
        }
    }
}

TEST_F(Lovrak, MemoryAccessesOnTheWordLog)
{
    enter();
    ASSERT_EQ(WriteMemory32(handle, 0x12345678, 0x11223344), 0) << message();
    // The write, then two NOP words that clock out its end (command complete).
    EXPECT_EQ(sent(), (Words{0x1880, 0x1234, 0x5678, 0x1122, 0x3344, 0, 0}));
    EXPECT_EQ(memory(0x12345678, 4), 0x11223344u);

    // Misaligned: nothing is sent.
    vexasim::clearServiceLog();
    // 0x1234567A is even but not a multiple of four, so it is refused for 32 bits and accepted for
    // 16 bits below. The odd address is refused for 16 bits.
    int32_t v = 0;
    EXPECT_EQ(ReadMemory32(handle, 0x1234567A, &v), 2);
    EXPECT_EQ(WriteMemory16(handle, 0x12345679, 1), 2);
    EXPECT_TRUE(vexasim::serviceLog().empty());
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(message(), "Error: Incorrect address allignment");
    ASSERT_EQ(ReadMemory16(handle, 0x1234567A, &v), 0) << message();
    EXPECT_EQ(v, 0x3344);
    // A 16-bit read clocks two words after the address, where the 32-bit read further down needs
    // three, because its answer is one word shorter.
    EXPECT_EQ(sent(), (Words{0x1940, 0x1234, 0x567A, 0, 0}));

    ASSERT_EQ(WriteMemory16(handle, 0x2002, 0xBEEF), 0);
    // Only the low byte may arrive: 0x15A is stored as 0x5A, and the byte at 0x2000 stays zero.
    ASSERT_EQ(WriteMemory8(handle, 0x2001, 0x15A), 0);
    ASSERT_EQ(WriteMemory(handle, 0x2004, 0xCAFEF00D), 0);
    EXPECT_EQ(memory(0x2000, 4), 0x005ABEEFu);
    EXPECT_EQ(memory(0x2004, 4), 0xCAFEF00Du);
    struct Read {
        int32_t (*call)(void *, uint32_t, int32_t *);
        uint32_t address, value;
    } reads[] = {{ReadMemory8, 0x2001, 0x5A}, {ReadMemory8, 0x2003, 0xEF}, {ReadMemory16, 0x2000, 0x005A},
                 {ReadMemory32, 0x2000, 0x005ABEEF}, {ReadMemory, 0x2004, 0xCAFEF00D}};
    // The narrow reads must come back zero-extended: 0xEF is expected as 0x000000EF.
    for (const Read &r : reads) {
        SCOPED_TRACE(r.address);
        ASSERT_EQ(r.call(handle, r.address, &v), 0) << message();
        EXPECT_EQ(static_cast<uint32_t>(v), r.value);
    }
    sent();
    ASSERT_EQ(ReadMemory32(handle, 0x2004, &v), 0);
    EXPECT_EQ(sent(), (Words{0x1980, 0, 0x2004, 0, 0, 0}));

    // A read on a faulting region is answered with status 1.
    TearDown();
    // The text is written out because board() cannot add a fault range to the processor line.
    openText("tap 1\n  device U1 " + kData + "/bdm.bsd\nprocessor U1 fault 0x8000..0x80FF\ndebug U1 bdm\n");
    ASSERT_EQ(Init(&handle, services, nullptr, "U1"), 0);
    enter();
    EXPECT_EQ(ReadMemory32(handle, 0x8004, &v), 2);
    EXPECT_EQ(message(), "Error: Invalid status from target");
}

TEST_F(Lovrak, ProgramCounterAndAnswerStatus)
{
    enter();
    ASSERT_EQ(WritePC(handle, 0x00012344), 0);
    // The program counter is control register 0x80F, and its value follows as high word, then low
    // word.
    EXPECT_EQ(sent(), (Words{0x2880, 0, 0x80F, 0x0001, 0x2344}));
    EXPECT_EQ(core().pc(), 0x12344u);
    // Set in the model, behind the library's back, so the read cannot pass by returning a
    // remembered value. The top bit is set to check all 32 bits.
    core().setPc(0xABCD0010);
    int32_t v = 0;
    ASSERT_EQ(ReadPC(handle, &v), 0);
    EXPECT_EQ(static_cast<uint32_t>(v), 0xABCD0010u);
    EXPECT_EQ(sent(), (Words{0x2980, 0, 0x80F, 0, 0, 0}));
    // The identification is debug-module register 0, its halt bit set.
    ASSERT_EQ(GetDebugID(handle, &v), 0);
    EXPECT_EQ(v, 0x10);

    // Makes the model spoil an answer: the read must fail and leave the 7 in place.
    model().knobs().badAnswers = 1;
    v = 7;
    EXPECT_EQ(ReadPC(handle, &v), 2);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(message(), "Error: Invalid status from target");
}

TEST_F(Lovrak, LoadAndSaveMemoryWithBlockCommands)
{
    enter();
    const uint8_t block[10] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19};
    // Ten bytes become one addressed 32-bit write, one fill (0x1C80) that carries no address, and
    // two byte writes at 0x3008 and 0x3009.
    ASSERT_EQ(LoadMemory(handle, 0x3000, block, 10), 0) << message();
    // Every write and fill is followed by the NOP words that clock out its end.
    EXPECT_EQ(sent(), (Words{0x1880, 0, 0x3000, 0x1011, 0x1213, 0, 0, 0x1C80, 0x1415, 0x1617, 0, 0, 0x1800, 0, 0x3008,
                             0x18, 0, 0, 0x1800, 0, 0x3009, 0x19, 0, 0}));
    for (unsigned i = 0; i < 10; ++i)
        EXPECT_EQ(core().read(0x3000 + i, 1), block[i]) << i;
    uint8_t back[10] = {};
    ASSERT_EQ(SaveMemory(handle, 0x3000, back, 10), 0) << message();
    EXPECT_TRUE(std::equal(back, back + 10, block));
    const Words w = sent();
    // The two full words take one addressed read and one dump command (0x1D80), which continues
    // from it without an address.
    EXPECT_EQ(std::count(w.begin(), w.end(), 0x1D80), 1);
    EXPECT_EQ(std::count(w.begin(), w.end(), 0x1980), 1);

    // A longer block with a head and a tail.
    std::vector<uint8_t> big(1031);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 13 + 5);
    ASSERT_EQ(LoadMemory(handle, 0x4003, big.data(), static_cast<uint32_t>(big.size())), 0) << message();
    std::vector<uint8_t> saved(big.size());
    ASSERT_EQ(SaveMemory(handle, 0x4003, saved.data(), static_cast<uint32_t>(saved.size())), 0) << message();
    EXPECT_EQ(saved, big);
    // Load and save could share a mistake that cancels out in the round trip, so the bytes are
    // also compared in the model itself.
    for (size_t i = 0; i < big.size(); ++i)
        ASSERT_EQ(core().read(0x4003 + i, 1), big[i]) << i;
}

TEST_F(Lovrak, RunProgram)
{
    enter();
    const uint8_t program[8] = {0x70, 0x01, 0x4E, 0x71, 0x60, 0xFE, 0x4E, 0x71};
    // The last argument is the stop address. Anything but zero must be refused before a single
    // service call.
    EXPECT_EQ(RunProgram(handle, 0x5000, program, 8, 0x5000, 4), 2);
    EXPECT_TRUE(vexasim::serviceLog().empty());
    EXPECT_EQ(message(), "Error: StopAddress not supported. Set to 0x0");

    // The start address differs from the load address, so mixing them up would show. The word at
    // 0x5004, 0x60FE, is a branch to itself.
    ASSERT_EQ(RunProgram(handle, 0x5000, program, 8, 0x5004, 0), 0) << message();
    // In order: register 0 set to 0x10, control register 0x002 cleared, the two program words
    // loaded, the program counter set, register 0 cleared, and 0x0C00 to start the processor.
    EXPECT_EQ(sent(), (Words{0x2C80, 0, 0x10, 0x2880, 0, 0x002, 0, 0, 0x1880, 0, 0x5000, 0x7001, 0x4E71, 0, 0, 0x1C80,
                             0x60FE, 0x4E71, 0, 0, 0x2880, 0, 0x80F, 0, 0x5004, 0x2C80, 0, 0, 0x0C00}));
    EXPECT_EQ(model().starts(), std::vector<uint32_t>{0x5004});
    EXPECT_FALSE(core().halted());
    EXPECT_EQ(memory(0x5004, 4), 0x60FE4E71u);
    EXPECT_EQ(model().controlRegister(0x002), 0u);
}

TEST_F(Lovrak, RunTimeFailureMessages)
{
    enter();
    // No call has failed yet, so the code is still 0, which has no text of its own.
    EXPECT_EQ(message(), "Error, invalid error code 0");
    vexasim::injectStatus("ScanWithOption", 2300, "scan failed: cable lost");
    EXPECT_EQ(WritePC(handle, 0x100), 2);
    EXPECT_EQ(message(), "VEXA error occurred: scan failed: cable lost");
    int32_t v = 0;
    // Address 2 is misaligned, so this fails in the library and not in the run time. The expected
    // message still ends with the earlier run-time text, joined without a separator.
    EXPECT_EQ(ReadMemory32(handle, 2, &v), 2);
    EXPECT_EQ(message(), "Error: Incorrect address allignmentscan failed: cable lost");
}

} // namespace
