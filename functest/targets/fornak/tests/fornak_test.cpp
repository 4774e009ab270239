// The FPGA translator library on the simulated translator, through the run time's service table
// over the simulated board.
#include <targets/targettest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
// The names carry no C++ mangling, so the linker does not compare these hand-written signatures
// with the library's definitions. A change to an export's parameters has to be repeated here.
int32_t Init(void **, const RunTimeServices *, const char *, const char *);
int32_t InitEx(void **, const RunTimeServices *, const char *, const char *, const char *, int32_t);
int32_t Close(void **);
int32_t EnterDebug(void *);
int32_t ExitDebug(void *);
int32_t ReadMemory(void *, uint32_t, uint32_t *);
int32_t ReadMemory8(void *, uint32_t, uint32_t *);
int32_t ReadMemory16(void *, uint32_t, uint32_t *);
int32_t ReadMemory32(void *, uint32_t, uint32_t *);
int32_t WriteMemory(void *, uint32_t, uint32_t);
int32_t WriteMemory8(void *, uint32_t, uint32_t);
int32_t WriteMemory16(void *, uint32_t, uint32_t);
int32_t WriteMemory32(void *, uint32_t, uint32_t);
int32_t GetErrorMessage(void *, char *, int32_t);
const ProcessorRecord *const *GetInfo(void);
}

namespace {

// Adjacent string literals are joined, so QV_SOURCE_DIR has to expand to a literal and not to a
// variable.
const std::string kData = QV_SOURCE_DIR "/data";

// The fixture opens a board for each test and reads two logs: the service calls made by the
// library, and the bus accesses made by the simulated core. The handle, the services table,
// message() and code() are inherited.
class Fornak : public targettest::TargetTest {
protected:
    void open(const std::string &board) { openFile(kData + "/" + board); }
    // Reaches the simulated memory without any service call, so a test can seed or check a word
    // independently of the code under test.
    boardsim::Processor &bus() { return core(); }
    // The service calls since the last clear, without results.
    std::vector<std::string> calls(const char *prefix = "")
    {
        // Searching backwards from position 0 makes rfind a pure prefix test, and the empty
        // default prefix matches every entry. An entry without " = " is kept whole, because substr
        // then receives npos as its length.
        std::vector<std::string> out;
        for (const std::string &l : vexasim::serviceLog())
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l.substr(0, l.find(" = ")));
        // The whole log is dropped, including entries the prefix did not match. Two calls in a row
        // with different prefixes therefore do not see the same history.
        vexasim::clearServiceLog();
        return out;
    }
};

TEST_F(Fornak, GetInfoListsThirteenTranslators)
{
    // The walk relies on the null entry that ends the table; without it the loop would run past
    // the array.
    const ProcessorRecord *const *table = GetInfo();
    std::vector<std::string> keys;
    for (; *table; ++table) {
        EXPECT_EQ((*table)->reserved, nullptr);
        EXPECT_EQ((*table)->dataWidth, 32);
        EXPECT_EQ((*table)->addressWidth, 64);
        keys.push_back((*table)->key);
    }
    // Comparing whole vectors fixes the count and the order as well as the names. The library also
    // accepts the key "Altera", which has no record of its own and so does not appear here.
    EXPECT_EQ(keys, (std::vector<std::string>{"ALTERA_TRANSLATOR", "Spartan3", "Spartan6", "Virtex", "Virtex-E", "Virtex2",
                                              "Virtex4", "Virtex5", "Virtex6", "Virtex7", "Artix7", "Kintex7", "Zynq"}));
}

TEST_F(Fornak, KeysChooseTheOpcode)
{
    open("cyclone.board");
    // A marker that is neither null nor a real handle, so a failed InitEx that stored null would
    // be noticed. It is compared and never dereferenced.
    void *const untouched = reinterpret_cast<void *>(0x1);
    // The lower-case "virtex5" finds "Virtex5", so case does not matter in a key. Result 17 comes
    // from the key lookup, before anything is defined; 16 comes later, from the instruction
    // definition, when the key was known but its opcode was refused.
    struct Case {
        std::string key;
        int32_t result;
        const char *opcode;
    } cases[] = {
        {"virtex5", 0, "1111000010"},
        {"ALTERA_TRANSLATOR", 0, "0000001110"},
        {"Zynq", 16, nullptr}, // a 6-bit opcode: the 10-bit device refuses the definition
        {"Kintex8", 17, nullptr},
        {std::string(256, 'A'), 17, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.substr(0, 20));
        vexasim::clearServiceLog();
        void *h = untouched;
        EXPECT_EQ(InitEx(&h, services, c.key.c_str(), nullptr, "U1", 0), c.result);
        if (c.result != 0) {
            EXPECT_EQ(h, untouched) << "the caller's variable stays";
            // Nothing was created, and h still holds the marker, which must not reach Close.
            continue;
        }
        // The log was cleared just before InitEx, so exactly one entry means one definition per
        // handle. The assertion also guards the log[0] below.
        const std::vector<std::string> log = calls("DefineInstruction");
        ASSERT_EQ(log.size(), 1u);
        // The 10-bit device refuses opcodes of other lengths; the definition names the opcode.
        EXPECT_NE(log[0].find(std::string("\"QV_TRANSLATOR\", \"") + c.opcode + "\", 36, \"\""), std::string::npos)
            << log[0];
        Close(&h);
    }
}

TEST_F(Fornak, InitFailuresAndNames)
{
    open("cyclone.board");
    // 255 and 256 characters lie on the two sides of the name length limit.
    const std::string longest(255, 's'), tooLong(256, 's'), device255(255, 'd');
    // The result tells which step refused: 12 the scope, 13 a null device, 14 the device name, 15
    // a variable, 16 the instruction. An inject string names the service made to fail, and an
    // empty one injects nothing.
    struct Case {
        const char *what;
        const char *scope, *device;
        std::string inject;
        int32_t result;
    } cases[] = {
        {"null device", nullptr, nullptr, "", 13},
        {"scope of 256", tooLong.c_str(), "U1", "", 12},
        {"device of 256", nullptr, tooLong.c_str(), "", 14},
        {"unknown scope", "other", "U1", "", 12},
        {"unknown device", nullptr, "U9", "", 14},
        {"refused variable", nullptr, "U1", "DefineGroup", 15},
        {"refused instruction", nullptr, "U1", "DefineInstruction", 16},
        {"scope of 255 passes the length test", longest.c_str(), "U1", "", 12},
        {"device of 255 passes the length test", nullptr, device255.c_str(), "", 14},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.inject.empty())
            vexasim::injectStatus(c.inject, 5);
        void *h = nullptr;
        EXPECT_EQ(Init(&h, services, c.scope, c.device), c.result);
        EXPECT_EQ(h, nullptr);
    }
    // A null scope names the variables by the device alone; names are used verbatim.
    vexasim::clearServiceLog();
    ASSERT_EQ(Init(&handle, services, nullptr, "U1"), 0);
    EXPECT_EQ(calls("Define"), (std::vector<std::string>{
                                   "DefineGroup(\"U1.TRANSLATOR_DATA\", \"U1.[31..0]\")",
                                   "DefineGroup(\"U1.TRANSLATOR_INSTRUCTION\", \"U1.[35..32]\")",
                                   "DefineInstruction(\"\", \"U1\", \"QV_TRANSLATOR\", \"0000001110\", 36, \"\")"}));
    // The percent signs have to arrive in the variable name unchanged, which shows that the scope
    // is not used as a format string. The scope does not exist on the board, hence 12, but the
    // first definition is logged before that refusal.
    void *h = nullptr;
    EXPECT_EQ(Init(&h, services, "%s%n", "U1"), 12);
    EXPECT_NE(calls("DefineGroup")[0].find("\"%s%n.U1.TRANSLATOR_DATA\""), std::string::npos);

    // Close nulls the variable and accepts a null one.
    EXPECT_EQ(Close(&handle), 0);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(Close(&handle), 0);
    EXPECT_EQ(Close(nullptr), 0);
}

TEST_F(Fornak, ErrorMessages)
{
    open("cyclone.board");
    ASSERT_EQ(Init(&handle, services, "fpga", "U1"), 0);
    EXPECT_EQ(message(), "Error, invalid error code 0");
    char text[64] = {};
    // With both arguments bad the length is judged first: a zero length gives 10 even though the
    // buffer is null, and the null buffer gives 11 only once the length is usable.
    EXPECT_EQ(GetErrorMessage(handle, nullptr, 0), 10);
    EXPECT_EQ(GetErrorMessage(handle, nullptr, 8), 11);
    EXPECT_EQ(GetErrorMessage(nullptr, text, 8), 2);

    // Without a successful entry the read below would stop at error 1003 and never get to the
    // alignment check.
    ASSERT_EQ(EnterDebug(handle), 0);
    uint32_t v = 0;
    EXPECT_EQ(ReadMemory32(handle, 0x1002, &v), 2);
    EXPECT_EQ(message(), "Error: Incorrect address alignment");
    // The write's first Service18, which sends the address, takes this fault. A service failure
    // does not replace the library's error code, so the alignment text from the read before stays
    // and the service's text is appended to it, with the empty separator between them.
    vexasim::injectStatus("Service18", 77, "the cable fell off");
    EXPECT_EQ(WriteMemory32(handle, 0x1000, 1), 2);
    const std::string full = "Error: Incorrect address alignmentthe cable fell off";
    EXPECT_EQ(message(), full);
    // The length includes the terminating null. Length 1 yields an empty string, 8 yields "Error:
    // ", and the text's size plus one is the first length that holds all of it.
    for (int32_t length = 1; length <= static_cast<int32_t>(full.size()) + 1; ++length) {
        // One extra element beyond the stated length holds a '#', which an overrun by a single
        // byte would overwrite.
        std::vector<char> buffer(static_cast<size_t>(length) + 1, '#');
        EXPECT_EQ(GetErrorMessage(handle, buffer.data(), length), 0);
        EXPECT_EQ(std::string(buffer.data()), full.substr(0, static_cast<size_t>(length) - 1));
        EXPECT_EQ(buffer[static_cast<size_t>(length)], '#') << "nothing beyond the length";
    }
    // A status injected without text is reported by its number instead.
    vexasim::injectStatus("Service18", 78);
    EXPECT_EQ(WriteMemory32(handle, 0x1000, 1), 2);
    EXPECT_EQ(message(), "Error: Incorrect address alignment VEXA ErrorCode = 78");
}

TEST_F(Fornak, MemoryThroughTheTranslator)
{
    open("cyclone.board");
    ASSERT_EQ(Init(&handle, services, "fpga", "U1"), 0);
    uint32_t v = 0;
    EXPECT_EQ(ReadMemory(nullptr, 0, &v), 2);
    vexasim::clearServiceLog();
    ASSERT_EQ(EnterDebug(handle), 0);
    std::vector<std::string> entry = calls();
    // The session begins by taking the run time's verdict on what came before it.
    ASSERT_FALSE(entry.empty());
    EXPECT_EQ(entry.front(), "Service62(\"fpga\", \"U1\")");
    entry.erase(entry.begin());
    // Then one read round-trip at address 0: the start, an idle scan, rounds until the answer.
    const std::vector<std::string> roundTrip(entry.begin() + std::min<size_t>(entry.size(), 10), entry.end());
    // Ten calls make up the set-up: mode, selection, two for the start command, and three each for
    // address and width. The round trip was copied out before this cut, and the min keeps a short
    // log from producing an iterator past the end.
    entry.resize(std::min<size_t>(entry.size(), 10));
    EXPECT_EQ(roundTrip, (std::vector<std::string>{
                             "SetVariableText(\"fpga.U1.TRANSLATOR_INSTRUCTION\", \"0b1011\")", "Service18()",
                             "SetVariableText(\"fpga.U1.TRANSLATOR_INSTRUCTION\", \"0b0000\")", "Scan()", "Scan()",
                             "GetVariableText(\"fpga.U1.TRANSLATOR_INSTRUCTION\")", "Scan()",
                             "GetVariableText(\"fpga.U1.TRANSLATOR_INSTRUCTION\")"}));
    EXPECT_EQ(entry, (std::vector<std::string>{
                           "SetMode(0)",
                           "SelectInstruction(\"fpga\", \"U1\", \"QV_TRANSLATOR\")",
                           "SetVariableText(\"fpga.U1.TRANSLATOR_INSTRUCTION\", \"0b1000\")",
                           "Service18()",
                           "SetVariableText(\"fpga.U1.TRANSLATOR_INSTRUCTION\", \"0b0001\")",
                           "SetVariableText(\"fpga.U1.TRANSLATOR_DATA\", \"0b00000000000000000000000000000000\")",
                           "Service18()",
                           "SetVariableText(\"fpga.U1.TRANSLATOR_INSTRUCTION\", \"0b0100\")",
                           "SetVariableText(\"fpga.U1.TRANSLATOR_DATA\", \"0b00000000000000000000000000000011\")",
                           "Service18()"}));

    bus().write(0x1000, 0x11223344, 4);
    // The seeding write must not be counted among the library's own accesses.
    bus().clearBusLog();
    EXPECT_EQ(WriteMemory16(handle, 0x1002, 0xBEEF), 0);
    ASSERT_EQ(bus().busLog().size(), 2u) << "the write, then its read back";
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(bus().busLog()[i].write, i == 0);
        EXPECT_EQ(bus().busLog()[i].address, 0x1002u);
        EXPECT_EQ(bus().busLog()[i].bytes, 2u);
    }
    // Address 0x1002 is the upper half of the little-endian word at 0x1000, so 0x11223344 becomes
    // 0xBEEF3344 and the lower half stays.
    EXPECT_EQ(bus().read(0x1000, 4), 0xBEEF3344u);
    const std::vector<std::string> after = calls("SetVariableText(\"fpga.U1.TRANSLATOR_DATA\"");
    // Width 2, the address, the value, the word address below, width 3.
    ASSERT_EQ(after.size(), 5u);
    EXPECT_NE(after[0].find("0b00000000000000000000000000000010\""), std::string::npos);
    EXPECT_NE(after[1].find("0b00000000000000000001000000000010\""), std::string::npos);
    EXPECT_NE(after[2].find("0b00000000000000001011111011101111\""), std::string::npos);
    EXPECT_NE(after[3].find("0b00000000000000000001000000000000\""), std::string::npos);
    EXPECT_NE(after[4].find("0b00000000000000000000000000000011\""), std::string::npos);

    // The word 0xBEEF3344 lies in memory as 44 33 EF BE, so the byte at 0x1001 is 0x33 and the
    // halfword at 0x1002 is 0xBEEF. ReadMemory is an alias of ReadMemory32 and must agree with it.
    struct Read {
        int32_t (*fn)(void *, uint32_t, uint32_t *);
        uint32_t address, value;
    } reads[] = {{ReadMemory8, 0x1001, 0x33}, {ReadMemory16, 0x1002, 0xBEEF}, {ReadMemory32, 0x1000, 0xBEEF3344},
                 {ReadMemory, 0x1000, 0xBEEF3344}};
    for (const Read &r : reads) {
        v = 0;
        EXPECT_EQ(r.fn(handle, r.address, &v), 0) << message();
        EXPECT_EQ(v, r.value);
    }
    vexasim::clearServiceLog();
    EXPECT_EQ(ReadMemory32(handle, 0x1002, &v), 2);
    EXPECT_TRUE(calls().empty()) << "a misaligned access shifts nothing";

    EXPECT_EQ(ReadMemory32(handle, 0x3000, &v), 2);
    EXPECT_EQ(message(), "Error: JTAG-DP access returns unknown ack value");
    // The byte at offset 1 fills bits 8 to 15, giving 0x5A00. It also shows that the session
    // survives the failed read before it.
    EXPECT_EQ(WriteMemory8(handle, 0x2001, 0x5A), 0);
    EXPECT_EQ(bus().read(0x2000, 4), 0x5A00u);
}

TEST_F(Fornak, ReadAnswersWithinAThousandRounds)
{
    open("cyclone.board");
    ASSERT_EQ(Init(&handle, services, "fpga", "U1"), 0);
    ASSERT_EQ(EnterDebug(handle), 0);
    uint32_t v = 0;
    // Idle answers until the 1000th round; a good answer there passes.
    for (int i = 0; i < 999; ++i)
        vexasim::injectCapture("fpga.U1.TRANSLATOR_INSTRUCTION", "0b0000");
    // This is the answer of round 1000, the last one the wait allows. Only the instruction
    // variable is overridden; the data word still comes from the simulated bus.
    vexasim::injectCapture("fpga.U1.TRANSLATOR_INSTRUCTION", "0b1001");
    bus().write(0x100, 0xA5A5A5A5, 4);
    EXPECT_EQ(ReadMemory32(handle, 0x100, &v), 0) << message();
    EXPECT_EQ(v, 0xA5A5A5A5u);

    for (int i = 0; i < 1000; ++i)
        vexasim::injectCapture("fpga.U1.TRANSLATOR_INSTRUCTION", "0b0000");
    vexasim::clearServiceLog();
    // A marker value: a failed read must leave the caller's variable alone.
    v = 7;
    EXPECT_EQ(ReadMemory32(handle, 0x100, &v), 2);
    EXPECT_EQ(v, 7u);
    EXPECT_EQ(message(), "Error: timeout in accessing register");
    // One text per round and none for the data, because a timeout returns before the data variable
    // is read.
    EXPECT_EQ(calls("GetVariableText").size(), 1000u);

    // A failed data capture returns no value: the answer comes in the second round (the third
    // capture), the data capture is the third text read.
    vexasim::injectStatus("GetVariableText", 9, "", 2);
    vexasim::clearServiceLog();
    v = 7;
    EXPECT_EQ(ReadMemory32(handle, 0x100, &v), 2);
    EXPECT_EQ(v, 7u);
    EXPECT_EQ(calls("GetVariableText").size(), 3u);
}

// Board faults, one row each: EnterDebug's result and code, then a word read and a word write
// (result, code, and whether the write reached the bus). EnterDebug waits for one read answer, so
// a missing translator fails there; a write reads its address back, so a faulting bus fails it.
// Nothing is sent before a successful EnterDebug (1003).
TEST_F(Fornak, FaultsAreFailures)
{
    // No newline ends this text, so a row can append a fault range to the processor line before
    // the translator line begins.
    const std::string head = "board fpga\ntap 1\n  device U1 ${QV_SHARED_DATA_DIR}/bsdl/10CL025U256.bsd\nprocessor U1";
    const std::string translator = "\ndebug U1 translator opcode 0000001110 rounds ";
    const char *const notEntered = "Failed to initialize target into debug mode";
    const char *const faulted = "Error: JTAG-DP access returns unknown ack value";
    // A null refused injects nothing, and a null writeText skips the message comparison. In the
    // bus fault row EnterDebug still succeeds, because its probe reads address 0, outside the
    // faulting range. In the last row a refused service fails EnterDebug without setting a code,
    // hence 0, and the accesses after it report 1003.
    struct Case {
        const char *name;
        std::string board;
        const char *refused; // a service EnterDebug finds refused
        int32_t enter, enterCode, read, readCode, write, writeCode;
        const char *writeText;
        bool lands;
    } cases[] = {
        {"good translator", head + translator + "3\n", nullptr, 0, 0, 0, 0, 0, 0, nullptr, true},
        {"no translator", head + "\n", nullptr, 2, 1003, 2, 1003, 2, 1003, notEntered, false},
        {"a read never answers", head + translator + "0\n", nullptr, 2, 1003, 2, 1003, 2, 1003, notEntered, false},
        {"bus fault on read and write", head + " fault 0x3000..0x3FFF" + translator + "3\n", nullptr, 0, 0, 2, 1001, 2,
         1001, faulted, false},
        {"failed EnterDebug", head + translator + "3\n", "SelectInstruction", 2, 0, 2, 1003, 2, 1003, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openText(c.board);
        ASSERT_EQ(Init(&handle, services, "fpga", "U1"), 0);
        // Gives access to errorCode, which keeps its value across later calls. It is zeroed before
        // each step, so that a code left by the step before cannot pass for a new one.
        qvtarget::DebugHandle &h = *static_cast<qvtarget::DebugHandle *>(handle);
        // Written straight into the simulated memory, so the seed is in place even where the
        // translator is absent or its accesses fault.
        bus().write(0x3000, 0x11223344, 4);
        uint32_t v = 0x77;
        EXPECT_EQ(ReadMemory32(handle, 0x3000, &v), 2) << "before any EnterDebug";
        EXPECT_EQ(code(), 1003);
        vexasim::clearServiceLog();
        EXPECT_EQ(WriteMemory32(handle, 0x3000, 1), 2);
        EXPECT_TRUE(calls().empty()) << "nothing sent";
        if (c.refused)
            vexasim::injectStatus(c.refused, 5);
        h.errorCode = 0;
        EXPECT_EQ(EnterDebug(handle), c.enter);
        EXPECT_EQ(code(), c.enterCode);
        if (c.enterCode) {
            EXPECT_EQ(message(), notEntered);
        }
        h.errorCode = 0;
        EXPECT_EQ(ReadMemory32(handle, 0x3000, &v), c.read);
        EXPECT_EQ(code(), c.readCode);
        EXPECT_EQ(v, c.read ? 0x77u : 0x11223344u);
        h.errorCode = 0;
        EXPECT_EQ(WriteMemory32(handle, 0x3000, 0xA5A5A5A5), c.write);
        EXPECT_EQ(code(), c.writeCode);
        if (c.writeText) {
            EXPECT_EQ(message(), c.writeText);
        }
        // Read directly from the simulated memory, so the check holds in rows where the library
        // itself cannot read.
        EXPECT_EQ(bus().read(0x3000, 4), c.lands ? 0xA5A5A5A5u : 0x11223344u);
        if (c.enter == 0) {
            // The session goes on beside the fault, narrow writes included.
            EXPECT_EQ(WriteMemory32(handle, 0x2000, 0x600DF00D), 0) << message();
            // 0x2FFF is the last byte below the faulting range, and the address restored
            // afterwards, 0x2FFC, is outside it too.
            EXPECT_EQ(WriteMemory8(handle, 0x2FFF, 0x5A), 0) << message();
            // In the fault row this write fails, yet the word width is still restored after it.
            // The 32-bit read that follows depends on that.
            EXPECT_EQ(WriteMemory16(handle, 0x3002, 0x5A5A), c.lands ? 0 : 2);
            EXPECT_EQ(ReadMemory32(handle, 0x2000, &v), 0) << message();
            EXPECT_EQ(v, 0x600DF00Du);
        }
        // Each row needs a fresh board and handle, so the clean-up runs by hand here. The test
        // framework calls it once more after the last row, so it has to tolerate being repeated.
        TearDown();
    }
}

} // namespace
