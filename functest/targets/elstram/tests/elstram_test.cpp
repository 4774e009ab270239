// The RH850 library on the simulated debug registers, through the run time's service table.
#include <targets/faulttable.h>
#include <targets/targettest.h>

#include <qvplatform/installpath.h>

#include "debug/rh850.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
// C linkage carries no parameter types, so these declarations must be kept equal to the library's
// exports by hand: a mismatch would still link.
int32_t InitEx(void **, const RunTimeServices *, const char *, const char *, const char *, int32_t);
int32_t EnterDebug(void *);
int32_t ExitDebug(void *);
int32_t GetDebugID(void *, int32_t *);
int32_t ReadMemory(void *, uint32_t, int32_t *);
int32_t ReadMemory8(void *, uint32_t, int32_t *);
int32_t ReadMemory16(void *, uint32_t, int32_t *);
int32_t ReadMemory32(void *, uint32_t, int32_t *);
int32_t WriteMemory(void *, uint32_t, uint32_t);
int32_t WriteMemory8(void *, uint32_t, uint32_t);
int32_t WriteMemory16(void *, uint32_t, uint32_t);
int32_t WriteMemory32(void *, uint32_t, uint32_t);
const ProcessorRecord *const *GetInfo(void);
}

namespace {

const std::string kBoard = QV_SOURCE_DIR "/data/rh850.board";
// The four words all differ, so a swapped or repeated word shows in the ID inputs.
const char *const kId = "0123456789ABCDEF02468ACE13579BDF";

class Elstram : public targettest::TargetTest {
protected:
    void SetUp() override
    {
        // The process number in the name keeps test processes running at the same time from
        // overwriting each other's settings.
        settings = std::string(QV_BINARY_DIR) + "/elstram_settings_" + std::to_string(::getpid()) + ".ini";
        std::remove(settings.c_str());
        // Must be set before EnterDebug, which reads the ID code anew at each call. A test can
        // therefore change the setting on an open handle.
        setenv("QV_SETTINGS", settings.c_str(), 1);
        openFile(kBoard);
        ASSERT_EQ(Init(&handle, services, nullptr, "U1"), 0);
    }
    void TearDown() override
    {
        TargetTest::TearDown();
        std::remove(settings.c_str());
    }
    // Looked up at each call and not stored, because a test may open another board halfway
    // through.
    boardsim::debug::Rh850 &model()
    {
        return *debugModel<boardsim::debug::Rh850>();
    }
    // The model's ID code and the library's setting.
    void useId(const char *model, const char *setting)
    {
        // Eight digits make one word, the first eight going to idCode[0]: "01234567" becomes
        // 0x01234567. The text must have all 32 digits. The parameter hides the method of the same
        // name, hence this->.
        for (int k = 0; k < 4; ++k)
            this->model().knobs().idCode[k] = static_cast<uint32_t>(std::stoul(std::string(model).substr(8 * k, 8), nullptr, 16));
        std::remove(settings.c_str()); // no setting: the library's default
        if (setting) {
            ASSERT_TRUE(qvp::writeSetting("elstram", "IdCode", setting));
        }
    }
    // The values written to one variable, in order, taken from the service log. The 34 characters
    // after the opening quote are "0b" and 32 binary digits, so this fits 32-bit variables only.
    std::vector<std::string> setsOf(const char *variable)
    {
        std::vector<std::string> out;
        const std::string head = std::string("SetVariableText(\"") + variable + "\", \"";
        for (const std::string &l : vexasim::serviceLog())
            if (l.rfind(head, 0) == 0)
                out.push_back(l.substr(head.size(), 34));
        return out;
    }

    std::string settings;
};

std::string bits(uint32_t v) { return qvtarget::bitText(v, 32); }

TEST_F(Elstram, RecordsAndDefinitions)
{
    const ProcessorRecord *const *info = GetInfo();
    ASSERT_NE(info[0], nullptr);
    ASSERT_NE(info[1], nullptr);
    EXPECT_STREQ(info[0]->key, "RH850_F1X");
    EXPECT_STREQ(info[1]->description, "Renesas RH850/D1x family");
    EXPECT_EQ(info[2], nullptr);

    Close(&handle);
    // Cleared after Close and before Init, so the log holds the definitions alone.
    vexasim::clearServiceLog();
    ASSERT_EQ(Init(&handle, services, "mcu", "U1"), 0);
    const std::vector<std::string> &log = vexasim::serviceLog();
    // Two variable groups, then 32 instructions in the order of the library's list. Instruction n,
    // counted from 0, is therefore at log[n + 2]: the control register checked below is number 14
    // and stands at 16.
    ASSERT_EQ(log.size(), 34u);
    EXPECT_EQ(log[0], "DefineGroup(\"mcu.U1.RH850_IDCODE\", \"mcu.U1.[31..0]\") = 0");
    EXPECT_EQ(log[1], "DefineGroup(\"mcu.U1.RH850_DATA32\", \"mcu.U1.[31..0]\") = 0");
    EXPECT_EQ(log[2], "DefineInstruction(\"mcu\", \"U1\", \"QV_RH850_IDCODE\", \"00000100\", 32, \"\") = 0");
    EXPECT_EQ(log[16], "DefineInstruction(\"mcu\", \"U1\", \"QV_RH850_DBG_CTRLP\", \"00001100\", 32, \"\") = 0");
    EXPECT_EQ(log[33], "DefineInstruction(\"mcu\", \"U1\", \"QV_RH850_EXT_DCU_OPEN_DBG_STAT\", \"11111010\", 32, \"\") = 0");

    // A null handle gives 2 everywhere.
    int32_t v = 0;
    for (int32_t r : {EnterDebug(nullptr), ExitDebug(nullptr), GetDebugID(nullptr, &v), ReadMemory8(nullptr, 0, &v),
                      WriteMemory(nullptr, 0, 0)})
        EXPECT_EQ(r, 2);
}

TEST_F(Elstram, EnterDebugUnlocksAndEnablesTheMemoryAccessUnit)
{
    useId(kId, kId);
    vexasim::clearServiceLog();
    ASSERT_EQ(EnterDebug(handle), 0) << message();
    EXPECT_TRUE(model().unlocked());
    EXPECT_TRUE(model().mauEnabled());
    // The library writes 0x70000002 and then 0x70000003 to this register; the second value has to
    // remain.
    EXPECT_EQ(model().value(boardsim::debug::Rh850::kJcuControl), 0x70000003u);
    // The four words that reached the ID inputs, IN0 first.
    const std::vector<std::pair<unsigned, uint32_t>> want{{0xF0, 0x01234567}, {0xF1, 0x89ABCDEF}, {0xF2, 0x02468ACE},
                                                          {0xF3, 0x13579BDF}};
    // 0xF0 to 0xF3 are the instruction codes of the four ID inputs, 11110000 to 11110011 in
    // binary.
    EXPECT_EQ(model().idInputLog(), want);
    // Each access: modes, select, waits, the data word.
    const std::vector<std::string> &log = vexasim::serviceLog();
    // The comparison below takes ten entries by iterator, so a shorter log has to end the test
    // here.
    ASSERT_GE(log.size(), 10u);
    // The first two calls prepare the session and the other eight are one complete register read.
    // An absent scope is passed to SelectInstruction as an empty text, while the variable name
    // leaves out both scope and dot.
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 10),
              (std::vector<std::string>{"SetMode(0) = 0", "SetModeB(1) = 0", "SetMode(1) = 0", "Service83(1) = 0",
                                        "SelectInstruction(\"\", \"U1\", \"QV_RH850_JCU_CTRL\") = 0", "Wait(22) = 0",
                                        "GetVariableText(\"U1.RH850_DATA32\") = 0 \"0b" + std::string(32, '0') + "\"",
                                        "Wait(9) = 0", "SetMode(0) = 0", "Service83(-1) = 0"}));

    // Bit 0 of MAU_VER: the target cannot be debugged, with a reason.
    model().knobs().mauVersion = 0x11;
    // MAU_VER is the last register read, so the whole sequence runs, unlock included, before bit 0
    // of 0x11 turns the result into a failure.
    EXPECT_EQ(EnterDebug(handle), 2);
    EXPECT_EQ(message(), "Failed to initialize target into debug mode");
}

TEST_F(Elstram, AWrongIdLeavesTheTargetLockedAndTheResultAsItWas)
{
    // Only the last digit differs from the model's code. EnterDebug still succeeds, because it
    // reads the unlock status without letting it decide the result.
    useId(kId, "0123456789ABCDEF02468ACE13579BD0");
    EXPECT_EQ(EnterDebug(handle), 0);
    EXPECT_FALSE(model().unlocked());
    // A locked unit refuses memory: the bus sees nothing, and its status fails the access.
    core().clearBusLog();
    int32_t v = -1;
    // The register accesses themselves succeed here. The failure comes from the status read at the
    // end, and the out value is written only after that check.
    EXPECT_EQ(ReadMemory32(handle, 0x100, &v), 2);
    EXPECT_EQ(v, -1);
    EXPECT_EQ(message(), "Error: Memory read failed");
    EXPECT_TRUE(core().busLog().empty());

    // Without a setting the ID is all ones, which a device without a code of its own takes.
    useId("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", nullptr);
    EXPECT_EQ(EnterDebug(handle), 0);
    EXPECT_TRUE(model().unlocked());
}

TEST_F(Elstram, AMalformedIdSendsNothing)
{
    // Too short, the right length with a last character that is no hexadecimal digit, and one
    // digit too many.
    for (const char *setting : {"0123", "0123456789ABCDEF02468ACE13579BDG", "0123456789ABCDEF02468ACE13579BDF0"}) {
        SCOPED_TRACE(setting);
        ASSERT_TRUE(qvp::writeSetting("elstram", "IdCode", setting));
        vexasim::clearServiceLog();
        EXPECT_EQ(EnterDebug(handle), 2);
        // The setting is checked before the first service call, so even the mode stays untouched.
        EXPECT_TRUE(vexasim::serviceLog().empty());
        EXPECT_EQ(message(), "Failed to initialize target into debug mode");
    }
}

TEST_F(Elstram, TheIdIsNeverShown)
{
    // The model holds another code, so the ID is sent but does not unlock. EnterDebug must keep it
    // out of its messages in that case too.
    useId("00000000000000000000000000000000", kId);
    // Both halves in upper case, the first also in lower case, three single words, and one word in
    // decimal, so a number printed in another form is found as well.
    const std::vector<std::string> forms{"0123456789ABCDEF", "0123456789abcdef", "02468ACE13579BDF", "01234567", "89ABCDEF",
                                         "13579BDF", std::to_string(0x89ABCDEFu)};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::vector<std::string> texts;
    EXPECT_EQ(EnterDebug(handle), 0);
    texts.push_back(message());
    vexasim::injectStatus("SetVariableText", 2300, "scan failed", 5);
    EXPECT_EQ(EnterDebug(handle), 2);
    texts.push_back(message());
    // This failure comes after all four ID words were written, so its message is produced with the
    // ID already used.
    model().knobs().mauVersion = 1;
    EXPECT_EQ(EnterDebug(handle), 2);
    texts.push_back(message());
    texts.push_back(testing::internal::GetCapturedStdout());
    texts.push_back(testing::internal::GetCapturedStderr());
    for (const std::string &t : texts)
        for (const std::string &f : forms)
            EXPECT_EQ(t.find(f), std::string::npos) << t;
    // The injected "scan failed" is absent, since this library reports the run time's status as a
    // number and does not ask for its text.
    EXPECT_EQ(texts[1], "VEXA error occurred:  VEXA ErrorCode = 2300");
}

TEST_F(Elstram, VariantsChooseTheControlWords)
{
    struct Case {
        const char *key; // null: Init
        bool d1xModel;
        // The control word expected for a 16-bit write, the middle one of the variant's three
        // write words.
        uint32_t write16;
        // Whether the write arrives. It does when the words chosen by the key match the model's
        // variant.
        bool reaches;
    } cases[] = {
        {nullptr, false, 0xD1080000, true},
        {"rh850_d1x", true, 0xD0080000, true},
        {"RH850_F1X", false, 0xD1080000, true},
        {"rh850_d1x", false, 0xD0080000, false}, // D1x words on an F1x: refused
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key ? c.key : "Init");
        Close(&handle);
        // Without a key the library keeps the F1x words. The lower-case key shows that the choice
        // of D1x ignores case.
        ASSERT_EQ(c.key ? InitEx(&handle, services, c.key, nullptr, "U1", 0) : Init(&handle, services, nullptr, "U1"), 0);
        model().knobs().d1x = c.d1xModel;
        ASSERT_EQ(EnterDebug(handle), 0);
        // Zeroed directly in the core, so a refused write can be recognised by the 0 that remains.
        core().write(0x200, 0, 4);
        vexasim::clearServiceLog();
        // A write the unit refused fails (its status after the write).
        EXPECT_EQ(WriteMemory16(handle, 0x202, 0xBEEF), c.reaches ? 0 : 2);
        const std::vector<std::string> sets = setsOf("U1.RH850_DATA32");
        // A memory write sets the data variable three times: address, control word, data. The
        // control and status reads that follow set nothing, and the log was cleared after
        // EnterDebug, so its writes are not counted.
        ASSERT_EQ(sets.size(), 3u);
        EXPECT_EQ(sets[0], bits(0x202));
        EXPECT_EQ(sets[1], bits(c.write16));
        EXPECT_EQ(sets[2], bits(0xBEEF));
        // Address 0x202 is the upper half of the little-endian word at 0x200, so 0xBEEF reads back
        // as 0xBEEF0000.
        EXPECT_EQ(core().read(0x200, 4), c.reaches ? 0xBEEF0000u : 0u);
    }
}

// What a functional test sees on a bad board: every fault is a failure with its own code, and
// no memory access goes out before a successful EnterDebug.
TEST_F(Elstram, FaultsAreFailures)
{
    enum Fault { None, NoDebugSystem, Locked, NotDebuggable, ReadFault, WriteFault };
    struct Case {
        const char *name;
        Fault fault;
        // Result and error code in pairs, for EnterDebug, the read and the write. A failed
        // EnterDebug gives {2, 1001} and then 1002 for both accesses, which stop before touching a
        // register.
        targettest::FaultResults want;
    } cases[] = {
        {"good core", None, {0, 0, 0, 0, 0, 0}},
        {"no debug system (device in BYPASS)", NoDebugSystem, {2, 1001, 2, 1002, 2, 1002}},
        {"debug logic stays locked (ID code refused)", Locked, {0, 0, 2, 1003, 2, 1004}},
        {"target cannot be debugged (MAU_VER bit 0)", NotDebuggable, {2, 1001, 2, 1002, 2, 1002}},
        {"bus fault on read", ReadFault, {0, 0, 2, 1003, 0, 0}},
        {"bus fault on write", WriteFault, {0, 0, 0, 0, 2, 1004}},
    };
    // Two separate words, so a fault region on one leaves the other access working.
    constexpr uint32_t kRead = 0x2000, kWrite = 0x3000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Ends what SetUp or the previous round opened and removes the settings file. SetUp is not
        // run again, so each round opens its own board and handle.
        TearDown();
        // This board still has a processor, so core() can be used below, but no debug registers
        // that answer. MAU_VER then reads 0, which EnterDebug takes as no debug mode.
        if (c.fault == NoDebugSystem)
            openText("board mcu\ntap 1\n  device U1 " + std::string(QV_SOURCE_DIR) +
                     "/data/rh850.bsd\nprocessor U1 debugid 0x8500F1F1\n");
        else
            openFile(kBoard);
        ASSERT_EQ(Init(&handle, services, nullptr, "U1"), 0);
        // The model gets a code of its own while the library falls back to its default of all
        // ones, so the two differ.
        if (c.fault == Locked)
            useId(kId, nullptr);
        if (c.fault == NotDebuggable)
            model().knobs().mauVersion = 0x11;
        core().write(kRead, 0x12345678, 4);
        if (c.fault == ReadFault)
            core().addFaultRegion(kRead, kRead + 3);
        if (c.fault == WriteFault)
            core().addFaultRegion(kWrite, kWrite + 3);
        // A value that the preset memory does not hold, so an unwanted write to the out value
        // shows.
        int32_t v = 0x77;
        targettest::expectFaultResults(
            *static_cast<qvtarget::DebugHandle *>(handle), c.want, 1002, [&] { return EnterDebug(handle); },
            [&] { return ReadMemory32(handle, kRead, &v); }, [&] { return WriteMemory32(handle, kWrite, 0xCAFEF00D); });
        EXPECT_EQ(v, c.want.read ? 0x77 : 0x12345678) << "a failed read leaves the out value alone";
        // Read from the core directly, past the library: after a failed write the word must still
        // be 0.
        EXPECT_EQ(core().read(kWrite, 4), c.want.write ? 0u : 0xCAFEF00Du);
    }
}

TEST_F(Elstram, MemoryOfEachWidthWithoutAlignmentChecks)
{
    ASSERT_EQ(EnterDebug(handle), 0);
    // Little-endian, so 0x1000 holds 0x11 and 0x1007 holds 0x88. Each byte names its position: the
    // 16-bit read at 0x1001 takes 0x22 and 0x33 and gives 0x3322.
    core().write(0x1000, 0x8877665544332211u, 8);
    struct Case {
        int32_t (*read)(void *, uint32_t, int32_t *);
        uint32_t address;
        uint32_t value;
    } reads[] = {{ReadMemory8, 0x1003, 0x44}, {ReadMemory16, 0x1001, 0x3322}, {ReadMemory32, 0x1004, 0x88776655},
                 {ReadMemory, 0x1000, 0x44332211}};
    for (const Case &c : reads) {
        int32_t v = 0;
        ASSERT_EQ(c.read(handle, c.address, &v), 0);
        // The library returns a signed value, and 0x88776655 is negative as one, so it is compared
        // as unsigned.
        EXPECT_EQ(static_cast<uint32_t>(v), c.value) << std::hex << c.address;
    }
    // Bits above the width are dropped: 0x1AB stores AB, and 0x12345 below stores 2345. Read as
    // eight bytes from 0x2000, the untouched 00 comes lowest, then AB, 2345 and CAFEF00D.
    ASSERT_EQ(WriteMemory8(handle, 0x2001, 0x1AB), 0);
    ASSERT_EQ(WriteMemory16(handle, 0x2002, 0x12345), 0);
    ASSERT_EQ(WriteMemory(handle, 0x2004, 0xCAFEF00D), 0);
    EXPECT_EQ(core().read(0x2000, 8), 0xCAFEF00D2345AB00u);
    int32_t id = 0;
    ASSERT_EQ(GetDebugID(handle, &id), 0);
    EXPECT_EQ(static_cast<uint32_t>(id), 0x8500F1F1u);
    EXPECT_EQ(ExitDebug(handle), 0);
}

// A register access returns at its first failing service, without the closing calls after it. A
// failed select or set leaves mode 1. A failed capture leaves mode 0, because the read resets the
// mode before it looks at the status, but its Service83(-1) is still left out.
TEST_F(Elstram, AFailingAccessLeavesTheModesWhereItStopped)
{
    ASSERT_EQ(EnterDebug(handle), 0);
    struct Case {
        const char *service;
        int skip;
        int32_t mode;     // the run time's mode afterwards
        // A memory read begins with two register writes, address and control word, and each
        // releases once. When the third access fails, the count is therefore 2; when the first
        // fails, it is 0.
        size_t release;   // Service83(-1) calls
    } cases[] = {
        {"SelectInstruction", 0, 1, 0}, // the address write's select
        {"SetVariableText", 0, 1, 0},   // the address write's set
        {"GetVariableText", 0, 0, 2},   // the status read's capture, after two writes
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.service);
        vexasim::injectStatus(c.service, 2217, "", c.skip);
        vexasim::clearServiceLog();
        int32_t v = 5;
        EXPECT_EQ(ReadMemory32(handle, 0x100, &v), 2);
        EXPECT_EQ(v, 5);
        EXPECT_EQ(services->GetMode(), c.mode);
        EXPECT_EQ(std::count(vexasim::serviceLog().begin(), vexasim::serviceLog().end(), "Service83(-1) = 0"),
                  static_cast<long>(c.release));
        EXPECT_EQ(message(), "VEXA error occurred:  VEXA ErrorCode = 2217");
    }
    char text[4];
    // A length of 0 and a null buffer have results of their own, 10 and 11, and are no crash. A
    // short buffer is no error: four bytes take "VEX" and the terminator, and the result is 0.
    EXPECT_EQ(GetErrorMessage(handle, text, 0), 10);
    EXPECT_EQ(GetErrorMessage(handle, nullptr, 4), 11);
    ASSERT_EQ(GetErrorMessage(handle, text, sizeof text), 0);
    EXPECT_STREQ(text, "VEX");
}

} // namespace
