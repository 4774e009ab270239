// The XScale library on the simulated debug logic: the handler loaded into the mini instruction
// cache, the words exchanged through DBGRX and DBGTX, on the virtual clock.
#include <targets/targettest.h>

#include <qvplatform/clock.h>

#include <string>
#include <vector>

extern "C" {
// C linkage carries no parameter types, so a prototype here that drifts from the library's export
// still links and then passes wrong arguments.
int32_t EnterDebug(void *);
int32_t ExitDebug(void *);
int32_t GetDebugID(void *, uint32_t *);
int32_t ReadMemory(void *, uint32_t, uint32_t *);
int32_t WriteMemory(void *, uint32_t, uint32_t);
int32_t WriteMemory8(void *, uint32_t, uint32_t);
int32_t WriteMemory16(void *, uint32_t, uint32_t);
int32_t WriteMemory32(void *, uint32_t, uint32_t);
}

namespace {

// Fixture for a one-device board whose core has the XScale debug model; the tests judge the
// library by its return codes, the service log and the simulated memory.
class XScale : public targettest::TargetTest {
protected:
    // An empty name makes an unnamed board: Init then drops the scope it was given, and variables
    // are called "U1.ldic_grp" instead of "pxa.U1.ldic_grp". The options go to the debug model as
    // they stand.
    void open(const std::string &options, const std::string &name = "")
    {
        // EnterDebug sleeps in 100 ms steps until five seconds have passed, which the virtual
        // clock spares the test run.
        qvp::clock::useVirtualClock();
        openText("board " + name + "\ntap 1\n  device U1 " QV_SOURCE_DIR "/data/pxa27x.bsd\nprocessor U1\n" +
                 "debug U1 xscale " + options + "\n");
        ASSERT_EQ(Init(&handle, services, name.empty() ? "ignored" : name.c_str(), "U1"), 0)
            << ::testing::PrintToString(vexasim::serviceLog());
    }
    // Returns the logged calls that begin with the prefix, in call order, with the result after "
    // = " cut off so that only name and arguments are compared.
    std::vector<std::string> calls(const std::string &prefix)
    {
        std::vector<std::string> out;
        for (const std::string &l : vexasim::serviceLog())
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l.substr(0, l.find(" = ")));
        return out;
    }
};

TEST_F(XScale, TheHandlerLoadsAndAnswers)
{
    open("");
    uint32_t id = 7;
    EXPECT_EQ(GetDebugID(handle, &id), 0);
    EXPECT_EQ(id, 0x19265013u) << "before EnterDebug: read from the chain";
    const qvp::clock::Duration before = qvp::clock::now();
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    EXPECT_GE(qvp::clock::now() - before, std::chrono::seconds(5));
    EXPECT_EQ(GetDebugID(handle, &id), 0);
    EXPECT_EQ(id, 0x19265013u);

    // Unnamed board: no scope in the names. Eight lines, each after Wait(200); parity per word.
    const std::vector<std::string> loads = calls("SetVariableText(\"U1.ldic_grp\"");
    // One trial word that checks the variable, then a line command before words 0, 8, ... 56
    // (eight of them), then the 57 handler words.
    ASSERT_EQ(loads.size(), 1u + 8 + 57);
    // A full line takes nine entries, so entry 64 is the eighth line's command: word 56 lies at
    // byte 224, and 224 >> 5 = 7, the 111 before the fixed 000011.
    EXPECT_EQ(loads[1 + 7 * 9], "SetVariableText(\"U1.ldic_grp\", \"0b" + std::string(24, '0') + "111000011\")");
    EXPECT_NE(loads[2].find("\"0b011101110000111101111111000010000\""), std::string::npos) << "0xEE1EFE10: parity 0";
    EXPECT_NE(loads[3].find("\"0b101011010111111111111111111111101\""), std::string::npos) << "0x5AFFFFFD: parity 1";
    int waits = 0;
    const std::vector<std::string> &log = vexasim::serviceLog();
    for (size_t i = 0; i + 1 < log.size(); ++i)
        if (log[i].rfind("Wait(200)", 0) == 0) {
            ++waits;
            EXPECT_NE(log[i + 1].find("000011\")"), std::string::npos) << "a line command follows";
        }
    EXPECT_EQ(waits, 8);

    // Commands 12, 16, 20 and 24 reach the memory.
    EXPECT_EQ(WriteMemory32(handle, 0xA0000000, 0x12345678), 0);
    EXPECT_EQ(WriteMemory16(handle, 0xA0000004, 0xBEEF), 0);
    EXPECT_EQ(WriteMemory8(handle, 0xA0000006, 0x5A), 0);
    // The bytes are little-endian: the halfword lands at offset 4, the byte at offset 6, and
    // offset 7 was never written, hence the leading 00.
    EXPECT_EQ(core().read(0xA0000000, 8), 0x005ABEEF12345678u);
    uint32_t v = 0;
    EXPECT_EQ(ReadMemory(handle, 0xA0000004, &v), 0) << message();
    EXPECT_EQ(v, 0x005ABEEFu);
    EXPECT_EQ(ExitDebug(handle), 0);
}

TEST_F(XScale, AHandlerThatDoesNotAnswerA5)
{
    open("flip 54"); // MOV r7, #0xA5 becomes MOV r7, #0xA4
    EXPECT_EQ(EnterDebug(handle), 2);
    EXPECT_EQ(message(), "Failed to initialize target into debug mode");
    // The first handle and board must be gone before open runs again; the framework calls TearDown
    // once more when the test ends.
    TearDown();
    open("");
    // The handler is intact this time and only the captured word differs: bit 0 says ready, and
    // the 32 bits above the low three hold 0xA4.
    vexasim::injectCapture("U1.dbgtx_grp", "0b0" + std::string("00000000000000000000000010100100") + "001");
    EXPECT_EQ(EnterDebug(handle), 2);
    EXPECT_EQ(message(), "Failed to initialize target into debug mode");
}

TEST_F(XScale, WordsAndTheirFailures)
{
    // The handler is gone once the core is reset under it: DBGTX never gets ready.
    open("", "pxa");
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    // The library does not notice this reset, so its entered flag stays set and ReadMemory gets
    // past that check to poll DBGTX.
    ASSERT_EQ(services->SetDeviceLine("pxa", "U1", 1, 0), 0);
    vexasim::clearServiceLog();
    uint32_t v = 0;
    EXPECT_EQ(ReadMemory(handle, 0x100, &v), 2);
    EXPECT_EQ(message(), "Error: JTAG-DP access timed out");
    EXPECT_EQ(calls("GetVariableText(\"pxa.U1.dbgtx_grp\"").size(), 1001u);

    vexasim::clearServiceLog();
    vexasim::injectStatus("SetVariableText", 5);
    EXPECT_EQ(WriteMemory8(handle, 0x100, 1), 2);
    // Only WriteMemory32 stops at the first failed word; the other writes send command, address
    // and value regardless, then return 2 without reading the DCSR.
    EXPECT_EQ(calls("SetVariableText(\"pxa.U1.dbgrx_grp\"").size(), 3u) << "all three words are sent";
    vexasim::clearServiceLog();
    vexasim::injectStatus("SetVariableText", 5);
    EXPECT_EQ(WriteMemory32(handle, 0x100, 1), 2);
    EXPECT_EQ(calls("SetVariableText(\"pxa.U1.dbgrx_grp\"").size(), 1u) << "the first failure stops";
}

// Board faults: no debug system and a handler that never answers fail EnterDebug, and every word
// after it fails (1011); a data abort of the handler is the DCSR's sticky abort (1010).
TEST_F(XScale, FaultsAreFailures)
{
    // The lambdas read the fixture's handle when they are called, so they follow whichever board
    // is open by then.
    const FaultTable table{
        .board = "board pxa\ntap 1\n",
        .device = QV_SOURCE_DIR "/data/pxa27x.bsd",
        .model = "xscale",
        .scope = "pxa",
        .address = 0xA0001000,
        .goodAddress = 0xA0000000,
        .gateCode = 1011,
        .read = [&](uint32_t a, uint32_t *out) { return ReadMemory(handle, a, out); },
        .write = [&](uint32_t a, uint32_t value) { return WriteMemory32(handle, a, value); },
        .after = {[&] { return WriteMemory(handle, 0xA0000000, 1); }, [&] { return WriteMemory16(handle, 0xA0000000, 1); },
                  [&] { return WriteMemory8(handle, 0xA0000000, 1); }},
        .beforeOpen = [] { qvp::clock::useVirtualClock(); },
    };
    // In the two middle rows EnterDebug fails with 1003, so each access is refused with 1011
    // before a word is sent. In the last row it succeeds, and the fault range covers .address but
    // not .goodAddress.
    checkFaultRows(table, {
                              {"good core", "", 0, 0, 0, 0},
                              {"no debug system", nullptr, 2, 1003, 2, 1011},
                              {"never halts: no handler answer", "txnever", 2, 1003, 2, 1011},
                              {"bus fault on read and write", "", 0, 0, 2, 1010, " fault 0xA0001000..0xA0001FFF"},
                          });
}

} // namespace
