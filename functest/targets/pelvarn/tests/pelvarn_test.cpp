/*
 * Tests a C interface for I2C transfers by running it against a fake run time that carries
 * simulated EEPROMs and a bus monitor. The fixture binds the fake before a test and unbinds it
 * afterwards, once the interfaces the test created are removed. Calls go through the exports into
 * the fake, and the checks then look at three things: return codes with the last error text, the
 * monitor's log of bus events, and the run-time calls and scans the fake recorded. Some tests go
 * below the exports and hand a self-made interface object to the engine functions, to count scans
 * for one bit or to inspect the recorded plan.
 */
#include "fakeruntime.h"
#include "i2cengine.h"

#include <pelvarn/i2c.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// Starts the messages the extension makes itself. Errors that come from the run time are passed on
// without it, so a comparison with or without P also checks who reported the failure.
const std::string P = "VEXA Serial Protocol Extensions: ";

// Shared set-up: the bound fake, the interfaces to clean up and the helpers. Interfaces are
// addressed by name through the exports, so a test holds no handle that would release them.
class I2c : public ::testing::Test {
protected:
    FakeBus fake;
    // Names whose creation returned 0. A set keeps a name once even when a test removes the
    // interface and creates it again.
    std::set<std::string> created;

    void SetUp() override { pelvarn::bindRuntime(&fakeRuntime()); }
    void TearDown() override
    {
        // Removal comes before the unbinding below, so these exports still run with the fake
        // bound.
        for (const std::string &name : created)
            VexaI2c_RemoveInterface(name.c_str());
        pelvarn::bindRuntime(nullptr);
    }
    int create(const std::string &name, const char *scl = "SCL", const char *sda = "SDA")
    {
        // The code is handed back unchanged, which lets tests use this helper for creations that
        // are expected to fail; those leave no entry to clean up.
        const int r = VexaI2c_CreateInterface(name.c_str(), scl, sda);
        if (r == 0)
            created.insert(name);
        return r;
    }
    // Puts a simulated EEPROM on the fake bus. The container holds pointers, so the returned
    // reference stays good when a test adds further slaves.
    boardsim::I2cEeprom &eeprom(boardsim::I2cEeprom::Config config = {})
    {
        fake.slaves.push_back(std::make_unique<boardsim::I2cEeprom>(config));
        return *fake.slaves.back();
    }
    std::vector<std::string> busLog()
    {
        // Copies the log before clearing it. A call therefore returns just the events since the
        // previous call, and a transfer whose log is not fetched shows up in the next comparison.
        auto log = fake.monitor.log();
        fake.monitor.clearLog();
        return log;
    }
    // Compares whole call texts, arguments included: "DriveVar(SDA,0)" does not count
    // "DriveVar(SDA,1)".
    size_t count(const std::string &call) const { return std::count(fake.calls.begin(), fake.calls.end(), call); }
};

using Log = std::vector<std::string>;

TEST_F(I2c, NamesLookupAndMessages)
{
    ASSERT_EQ(0, create("bus"));
    // Names are exact keys: another case or a leading blank is another interface.
    EXPECT_EQ(0, create("Bus"));
    EXPECT_EQ(0, create(" bus"));

    // Longer than the longest message, to force the cut checked below.
    const std::string longName(3000, 'n');
    // Null and blank names share one message, while a name that is merely unknown is quoted. The
    // name with %s must come back as typed, so it may not be used as a format string. A trailing
    // blank makes a different name, just as the leading one does above.
    struct Case {
        const char *name;
        std::string text;
    } cases[] = {
        {nullptr, P + "illegal I2C interface name specification"},
        {" \t", P + "illegal I2C interface name specification"},
        {"no%sne", P + "'no%sne' is not a valid I2C interface name"},
        {"bus ", P + "'bus ' is not a valid I2C interface name"},
    };
    for (const Case &c : cases) {
        uint16_t address = 0;
        EXPECT_EQ(2, VexaI2c_GetDevice(c.name, &address));
        EXPECT_EQ(c.text, fake.lastText);
        EXPECT_EQ(2, fake.lastCode);
    }
    EXPECT_EQ(2, VexaI2c_SoftwareReset(longName.c_str()));
    // The message is cut to 2047 characters and its last three, from index 2044, become the dots.
    // This is an ASSERT because substr throws when the start lies beyond the end of the text.
    ASSERT_EQ(2047u, fake.lastText.size());
    EXPECT_EQ(fake.lastText.substr(2044), "...");
    EXPECT_EQ(fake.lastText.substr(0, P.size() + 1), P + "'");

    // A second export on a busy interface fails at once; afterwards the interface works again.
    fake.hook = [](const std::string &) {
        // Runs from inside a run-time call of the reset below, while that export still has the
        // interface locked. The lambda captures nothing, so it reaches the fake through bus().
        EXPECT_EQ(2, VexaI2c_SetParam("bus", "x", 1));
        EXPECT_EQ(P + "I2C interface 'bus' in use / locked", bus().lastText);
    };
    EXPECT_EQ(0, VexaI2c_SoftwareReset("bus"));
    EXPECT_EQ(0, VexaI2c_SetParam("bus", "x", 1));

    // Parameters: one value per exact name.
    EXPECT_EQ(0, VexaI2c_SetParam("bus", "Speed", 1));
    // The second value replaces the first, so the read below gives 7 and not 1.
    EXPECT_EQ(0, VexaI2c_SetParam("bus", "Speed", 7));
    uint32_t value = 0;
    EXPECT_EQ(0, VexaI2c_GetParam("bus", "Speed", &value));
    EXPECT_EQ(7u, value);
    // Parameter names are case-sensitive too, and a failed lookup names both the parameter and the
    // interface.
    EXPECT_EQ(2, VexaI2c_GetParam("bus", "speed", &value));
    EXPECT_EQ(P + "parameter name 'speed' not found on I2C interface 'bus'", fake.lastText);
    EXPECT_EQ(2, VexaI2c_GetParam("bus", "Speed", nullptr));
    EXPECT_EQ(P + "illegal ParamValue parameter getting parameter on I2C interface 'bus'", fake.lastText);
    EXPECT_EQ(2, VexaI2c_SetParam("bus", nullptr, 1));
    EXPECT_EQ(P + "illegal ParamName parameter setting parameter on I2C interface 'bus'", fake.lastText);
    // Parameters go with their interface.
    EXPECT_EQ(0, VexaI2c_RemoveInterface("bus"));
    created.erase("bus");
    ASSERT_EQ(0, create("bus"));
    // The interface has the same name but is a new one, so the value 7 stored before the removal
    // must not reappear.
    EXPECT_EQ(2, VexaI2c_GetParam("bus", "Speed", &value));
}

// An export may change the run time's modes while it works but must leave them as found, whether
// it succeeds, rejects an argument or fails in the middle of a transfer.
TEST_F(I2c, EveryExportPutsTheRunTimeModesBack)
{
    eeprom();
    ASSERT_EQ(0, create("bus"));
    // Set once before the loop, so an export that fails to restore a value is caught in its own
    // trace.
    fake.iaMode = 0;
    fake.fastMode = 0;
    fake.singleTap = 3;
    fake.singleTapMode = 1;
    uint8_t bytes[4] = {1, 2, 3, 4};
    uint8_t ack = 0;
    uint32_t found = 0, retVal = 0, mode = 0;
    // The order matters: the failing scan comes last because it arms a failure that is not
    // disarmed again, and the checks after the loop look at the error it leaves.
    const std::vector<std::pair<const char *, std::function<int()>>> exports = {
        {"write", [&] { return VexaI2c_WriteRegisters("bus", bytes, 4, &ack); }},
        {"read", [&] { return VexaI2c_ReadRegisters("bus", bytes, 4, &ack); }},
        {"bad read", [&] { return VexaI2c_ReadRegisters("bus", bytes, 0, &ack); }},
        {"reset", [&] { return VexaI2c_SoftwareReset("bus"); }},
        {"clear", [&] { return VexaI2c_ClearBus("bus"); }},
        {"discovery", [&] { return VexaI2c_SlaveDiscovery("bus", &found, &retVal) ? 0 : 1; }},
        {"bad mode", [&] { return VexaI2c_SetBitMode("bus", 5); }},
        {"get", [&] { return VexaI2c_GetBitMode("bus", &mode); }},
        {"failing scan",
         [&] {
             // Makes the fake's DriveLow fail with code 77, so the transfer breaks off with pins
             // and modes already in use.
             fake.failName = "DriveLow";
             fake.failCode = 77;
             return VexaI2c_WriteRegisters("bus", bytes, 1, &ack);
         }},
    };
    for (auto &[what, run] : exports) {
        SCOPED_TRACE(what);
        run();
        EXPECT_EQ(0, fake.iaMode);
        EXPECT_EQ(0, fake.fastMode);
        EXPECT_EQ(3, fake.singleTap);
        EXPECT_EQ(1, fake.singleTapMode);
    }
    // The last failure is the run time's own text, handed back after the modes were restored.
    EXPECT_EQ(77, fake.lastCode);
    EXPECT_EQ("fake failure of DriveLow", fake.lastText);
    // Being the last call shows that the error is set after the modes are restored; a restoring
    // call made later could otherwise replace it.
    EXPECT_EQ("SetLastError(77)", fake.calls.back());
    EXPECT_EQ(2, VexaI2c_SetBitMode("bus", 5));
    EXPECT_EQ(P + "invalid bit mode 5 on I2C interface 'bus'", fake.lastText);
}

TEST_F(I2c, CreateBindsPins)
{
    // Pins are compared after their names are resolved: SCL evaluates to U1.PA0, so naming that
    // variable directly for SDA is the same pin twice. The unknown variable returns the run time's
    // own code 10 and its text, not the extension's code 2.
    struct Case {
        const char *scl, *sda;
        int code;
        std::string text;
    } cases[] = {
        {"", "SDA", 2, P + "illegal SCL pin name specification"},
        {"SCL", " ", 2, P + "illegal SDA pin name specification"},
        {"SCL", "U1.PA0", 2,
         P + "SCL pin 'SCL' and SDA pin 'U1.PA0' are not allowed to evaluate to the same system variable 'U1.PA0'"},
        {"SCL", "nope", 10, "unknown variable 'nope'"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.code, create("x", c.scl, c.sda));
        EXPECT_EQ(c.text, fake.lastText);
        EXPECT_EQ(c.code, fake.lastCode);
    }
    EXPECT_EQ(2, VexaI2c_GetDevice("x", nullptr)); // nothing was registered
    ASSERT_EQ(0, create("bus"));
    // A second creation is refused and does not replace the existing interface.
    EXPECT_EQ(2, create("bus"));
    EXPECT_EQ(P + "redefinition of I2C interface 'bus'", fake.lastText);

    // Without boards the part before the pin is the device on the empty board; with boards a
    // variable needs a board part.
    EXPECT_NE(fake.calls.end(), std::find(fake.calls.begin(), fake.calls.end(), "GetDeviceTap(,U1)"));
    // With a board present, the two parts of U1.PA0 are too few for board, device and pin, so no
    // device name is found. B1.U1.PA0 below has all three.
    fake.boardCount = 1;
    EXPECT_EQ(2, create("b"));
    EXPECT_EQ(P + "no valid device name found in system variable 'U1.PA0'", fake.lastText);
    fake.aliases["SCL"] = "B1.U1.PA0";
    fake.aliases["SDA"] = "B1.U1.PA1";
    EXPECT_EQ(0, create("b"));
    EXPECT_NE(fake.calls.end(), std::find(fake.calls.begin(), fake.calls.end(), "GetDeviceTap(B1,U1)"));
    // A single part leaves nothing to split off as the pin, which gives another message than a
    // missing device. SCL still resolves, so the error is about SDA.
    fake.aliases["SDA"] = "PA1";
    EXPECT_EQ(2, create("c"));
    EXPECT_EQ(P + "no valid pin name found in system variable 'PA1'", fake.lastText);
}

// Limiting scans to one TAP works only if both pins sit on it, so the test covers a shared TAP
// first and then two different ones.
TEST_F(I2c, ImmediateTransfersScanOnlyThePinsTap)
{
    eeprom();
    ASSERT_EQ(0, create("bus"));
    uint8_t bytes[2] = {0x11, 0x22};
    ASSERT_EQ(0, VexaI2c_WriteRegisters("bus", bytes, 2, nullptr));
    // Checked first because all_of is true for an empty list, and the next line would then prove
    // nothing.
    ASSERT_FALSE(fake.scannedTaps.empty());
    EXPECT_TRUE(std::all_of(fake.scannedTaps.begin(), fake.scannedTaps.end(), [](int t) { return t == 1; }));
    EXPECT_EQ(0, fake.singleTapMode);
    EXPECT_GT(count("AccessTap(1)"), 0u); // optimized reads of the acknowledges

    // Pins on two TAPs: single-TAP mode is off during the transfer and back afterwards.
    fake.aliases["SDA2"] = "U2.PA1";
    // Places SDA on TAP 2 while SCL stays on TAP 1. The fake must also be told which variable now
    // acts as SDA, or the simulated bus would follow the old pin.
    fake.deviceTaps["U2"] = 2;
    fake.sdaVariable = "U2.PA1";
    ASSERT_EQ(0, create("two", "SCL", "SDA2"));
    // Single-TAP mode is on beforehand, so the transfer has to switch it off and then bring back
    // both the mode and the selected TAP.
    fake.singleTap = 1;
    fake.singleTapMode = 1;
    fake.scannedTaps.clear();
    ASSERT_EQ(0, VexaI2c_WriteRegisters("two", bytes, 2, nullptr));
    // The fake notes 0 for a scan that is not limited to one TAP.
    EXPECT_TRUE(std::all_of(fake.scannedTaps.begin(), fake.scannedTaps.end(), [](int t) { return t == 0; }));
    EXPECT_EQ(1, fake.singleTapMode);
    EXPECT_EQ(1, fake.singleTap);
}

// Compares the exact order of events on the wire. Device 0x50 shifted left by one gives 0xA0 for
// writing, and the set lowest bit gives 0xA1 for reading.
TEST_F(I2c, BusSequences)
{
    eeprom({0x50, false, 256, 1, 16});
    ASSERT_EQ(0, create("bus"));
    ASSERT_EQ(0, VexaI2c_SetDevice("bus", 0x50));
    ASSERT_EQ(0, VexaI2c_SetFirstRegisterAddress("bus", 0x07));
    uint8_t bytes[3] = {};
    // No data and a null buffer are accepted: the transfer ends after the device and register
    // addresses.
    EXPECT_EQ(0, VexaI2c_WriteRegisters("bus", nullptr, 0, nullptr));
    EXPECT_EQ((Log{"S", "0xA0", "ACK", "0x07", "ACK", "P"}), busLog());

    EXPECT_EQ(0, VexaI2c_ReadRegisters("bus", bytes, 3, nullptr));
    // The register address is sent as a write, then a repeated START turns the bus around. The
    // master acknowledges the first two bytes and answers the last with NACK, which tells the
    // slave to stop sending.
    EXPECT_EQ((Log{"S", "0xA0", "ACK", "0x07", "ACK", "Sr", "0xA1", "ACK", "0xFF", "ACK", "0xFF", "ACK", "0xFF", "NACK", "P"}),
              busLog());

    // Without repeated START the address phase ends in a STOP, and the read begins with a START of
    // its own.
    ASSERT_EQ(0, VexaI2c_SetRepeatedStartMode("bus", 0));
    EXPECT_EQ(0, VexaI2c_ReadRegisters("bus", bytes, 1, nullptr));
    EXPECT_EQ((Log{"S", "0xA0", "ACK", "0x07", "ACK", "P", "S", "0xA1", "ACK", "0xFF", "NACK", "P"}), busLog());

    // Mode 0 sends no register address, so the read needs no write phase and the slave continues
    // from its own position.
    ASSERT_EQ(0, VexaI2c_SetRegisterAddressMode("bus", 0));
    EXPECT_EQ(0, VexaI2c_ReadRegisters("bus", bytes, 1, nullptr));
    EXPECT_EQ((Log{"S", "0xA1", "ACK", "0xFF", "NACK", "P"}), busLog());

    // The START byte procedure: START, 0x01 with its acknowledge clock, repeated START.
    ASSERT_EQ(0, VexaI2c_SetRepeatedStartMode("bus", 1));
    ASSERT_EQ(0, VexaI2c_SetStartProcedureMode("bus", 1));
    EXPECT_EQ(0, VexaI2c_WriteRegisters("bus", nullptr, 0, nullptr));
    EXPECT_EQ((Log{"S", "0x01", "NACK", "Sr", "0xA0", "ACK", "P"}), busLog());
    ASSERT_EQ(0, VexaI2c_SetStartProcedureMode("bus", 0));

    // Least significant bit first: 0xA5 is clocked 1,0,1,0,0,1,0,1; 0x01 shows as 0x80.
    ASSERT_EQ(0, VexaI2c_SetBitMode("bus", 0));
    const uint8_t data[2] = {0xA5, 0x01};
    fake.sclRises.clear();
    EXPECT_EQ(0, VexaI2c_WriteRegisters("bus", data, 2, nullptr));
    // Three bytes take nine clocks each, eight bits and an acknowledge, which makes 27. The slice
    // below starts at index 10, so it skips the nine clocks of the address byte and one further
    // rise.
    ASSERT_GE(fake.sclRises.size(), 27u);
    EXPECT_EQ((std::vector<int>{1, 0, 1, 0, 0, 1, 0, 1}), std::vector<int>(fake.sclRises.begin() + 10, fake.sclRises.begin() + 18));
    // The monitor assembles bytes most significant bit first, so the address 0xA0 shows mirrored
    // as 0x05 and no slave answers. 0xA5 reads the same both ways. The transfer still runs to its
    // STOP and returns 0.
    EXPECT_EQ((Log{"S", "0x05", "NACK", "0xA5", "NACK", "0x80", "NACK", "P"}), busLog());
}

// Acknowledged in every optimize mode, with and without the START byte procedure, for a device
// that answers and one that does not: the START byte's acknowledge clock (no device answers it)
// never counts, in the recorded modes neither.
TEST_F(I2c, AcknowledgedInEveryModeWithAndWithoutTheStartByte)
{
    auto &rom = eeprom({0x50, false, 256, 1, 16});
    // The same value the loop writes, so the expected read stays the same in every round.
    rom.memory()[0x07] = 0x3C;
    ASSERT_EQ(0, create("bus"));
    ASSERT_EQ(0, VexaI2c_SetFirstRegisterAddress("bus", 0x07));
    for (int optimize = 0; optimize <= 3; ++optimize)
        for (int procedure : {0, 1})
            for (uint16_t device : {0x50, 0x51}) {
                SCOPED_TRACE("optimize " + std::to_string(optimize) + " start byte " + std::to_string(procedure) +
                             " device 0x" + (device == 0x50 ? std::string("50") : std::string("51")));
                ASSERT_EQ(0, VexaI2c_SetOptimizeMode("bus", optimize));
                ASSERT_EQ(0, VexaI2c_SetStartProcedureMode("bus", procedure));
                ASSERT_EQ(0, VexaI2c_SetDevice("bus", device));
                const uint8_t expected = device == 0x50 ? 1 : 0;
                const uint8_t data = 0x3C;
                // Neither 0 nor 1, so an export that leaves the output untouched fails both
                // expectations.
                uint8_t ack = 9;
                EXPECT_EQ(0, VexaI2c_WriteRegisters("bus", &data, 1, &ack));
                EXPECT_EQ(expected, ack) << "write";
                const Log head = procedure ? Log{"S", "0x01", "NACK", "Sr"} : Log{"S"};
                const std::string ackText = expected ? "ACK" : "NACK";
                Log written = head;
                // A missing device does not shorten the write: register and data bytes still
                // follow, each with NACK. Device 0x51 appears as 0xA2.
                written.insert(written.end(), {device == 0x50 ? "0xA0" : "0xA2", ackText, "0x07", ackText, "0x3C", ackText, "P"});
                EXPECT_EQ(written, busLog());
                uint8_t byte = 0;
                ack = 9;
                EXPECT_EQ(0, VexaI2c_ReadRegisters("bus", &byte, 1, &ack));
                EXPECT_EQ(expected, ack) << "read";
                // With no slave pulling SDA low, the released line reads as ones.
                EXPECT_EQ(expected ? 0x3C : 0xFF, byte);
                // Drops the events of the read, which would otherwise stand in front of the next
                // round's write.
                busLog();
            }
}

TEST_F(I2c, PushPullSdaDrivesOnlyChanges)
{
    eeprom();
    ASSERT_EQ(0, create("bus"));
    ASSERT_EQ(0, VexaI2c_SetDevice("bus", 0x50));
    // Leaves just the address byte and one data byte on the bus, which keeps the drives countable.
    ASSERT_EQ(0, VexaI2c_SetRegisterAddressMode("bus", 0));
    ASSERT_EQ(0, VexaI2c_SetSdaMode("bus", 1));
    const uint8_t data = 0xFF;
    // Calls made during set-up must not enter the count below.
    fake.calls.clear();
    uint8_t ack = 0;
    ASSERT_EQ(0, VexaI2c_WriteRegisters("bus", &data, 1, &ack));
    EXPECT_EQ(1, ack);
    // 0xA0 after the START (SDA low): 1, 0, 1, 0 need a drive each; 0xFF after the acknowledge
    // (SDA released) needs one.
    EXPECT_EQ(5u, count("DriveVar(SDA,0)") + count("DriveVar(SDA,1)"));
}

// Uses an interface object that is not registered, so scans can be counted for one bit without
// START, address or STOP around it.
TEST_F(I2c, ScansPerBitWithOptimize)
{
    pelvarn::I2cInterface d;
    d.name = "engine";
    d.sclPin = "SCL";
    d.sdaPin = "SDA";
    fake.iaMode = 1;
    // Both lines are taken as low, which fixes the cost of the first step: SDA has to change
    // before the clock pulse.
    d.sclState = 0;
    d.sdaState = 0;
    // The steps share one object and depend on their order. Writing 1 after 0 takes three scans,
    // one for SDA and two for the clock; writing 1 again finds SDA already high and takes two.
    struct Step {
        const char *what;
        std::function<int()> run;
        int scans;
    } steps[] = {
        {"bit 1 after 0", [&] { return pelvarn::writeBit(d, 1); }, 3},
        {"bit 1 again", [&] { return pelvarn::writeBit(d, 1); }, 2},
        {"read bit", [&] { int v = 0; return pelvarn::readBit(d, &v, pelvarn::kDataSample); }, 2},
    };
    for (Step &s : steps) {
        SCOPED_TRACE(s.what);
        const int before = fake.scans;
        EXPECT_EQ(0, s.run());
        EXPECT_EQ(s.scans, fake.scans - before);
    }
    // Without optimize a read bit costs five scans.
    d.optimizeMode = 0;
    const int before = fake.scans;
    int v = 0;
    EXPECT_EQ(0, pelvarn::readBit(d, &v, pelvarn::kDataSample));
    EXPECT_EQ(5, fake.scans - before);

    // A failing scan in an optimized read still restores the IA mode.
    d.optimizeMode = 1;
    // Selects single-TAP scanning, so the optimized read goes through AccessTap, the call armed to
    // fail below.
    d.wantedSingleTapMode = 1;
    d.wantedTap = 1;
    fake.failName = "AccessTap";
    fake.failCode = 41;
    EXPECT_EQ(41, pelvarn::readBit(d, &v, pelvarn::kAckSample));
    EXPECT_EQ(1, fake.iaMode);
    // The failure is kept in the interface object as well as returned.
    EXPECT_EQ(41, d.error.code);
}

// In optimize mode 3 the pin changes of a transfer are first recorded as steps and then run
// together, so no immediate drive call may appear.
TEST_F(I2c, RecordedTransfersRunAsOneMultiScan)
{
    auto &rom = eeprom();
    rom.memory()[0x20] = 0x5A;
    rom.memory()[0x21] = 0xC3;
    ASSERT_EQ(0, create("bus"));
    ASSERT_EQ(0, VexaI2c_SetDevice("bus", 0x50));
    ASSERT_EQ(0, VexaI2c_SetFirstRegisterAddress("bus", 0x20));
    ASSERT_EQ(0, VexaI2c_SetOptimizeMode("bus", 3));
    fake.calls.clear();
    uint8_t bytes[2] = {}, ack = 0;
    ASSERT_EQ(0, VexaI2c_ReadRegisters("bus", bytes, 2, &ack));
    EXPECT_EQ(0x5A, bytes[0]);
    EXPECT_EQ(0xC3, bytes[1]);
    EXPECT_EQ(1, ack);
    size_t prepares = 0, runs = 0;
    for (const std::string &c : fake.calls) {
        // Compares just the start and the end of the call text, leaving the arguments between them
        // open. rfind with position 0 tests for a prefix.
        prepares += c.rfind("PrepareMultiScan(", 0) == 0 && c.find(",SCL,SDA)") != std::string::npos;
        runs += c.rfind("AccessBoardMultiScan(", 0) == 0 && c.find(",0xFFFFFFFF)") != std::string::npos;
        const bool immediate = c.rfind("DriveLow(", 0) == 0 || c.rfind("DriveHigh(", 0) == 0 ||
                               c.rfind("HighZ(", 0) == 0 || c.rfind("DriveVar(", 0) == 0;
        EXPECT_FALSE(immediate) << c;
    }
    EXPECT_EQ(1u, prepares);
    EXPECT_EQ(1u, runs);
    // One run-time call per run of levels on each line (neighbouring runs differ in level).
    size_t levelRuns = 0;
    // Entries of -2 are left out. A run begins at the first entry or where the value changes:
    // 0,0,1,1,0 would be three runs and so three calls.
    for (const std::vector<int> *plan : {&fake.planScl, &fake.planSda})
        for (size_t i = 0; i < plan->size(); ++i)
            levelRuns += (*plan)[i] != -2 && (i == 0 || (*plan)[i] != (*plan)[i - 1]);
    EXPECT_EQ(levelRuns, count("DriveVarMultiScan(SCL)") + count("HighZMultiScan(SCL)") + count("DriveVarMultiScan(SDA)") +
                             count("HighZMultiScan(SDA)"));

    // A missing slave: the acknowledge samples say NACK.
    ASSERT_EQ(0, VexaI2c_SetDevice("bus", 0x51));
    ASSERT_EQ(0, VexaI2c_ReadRegisters("bus", bytes, 1, &ack));
    EXPECT_EQ(0, ack);

    // The recorder refuses masks the engine never makes.
    pelvarn::I2cInterface d;
    d.name = "rec";
    // Each mask asks for operations that exclude one another. The message shows the bits of the
    // offending group, so 0xC1 is reported as 0xC0, without its valid SCL bit.
    const std::pair<uint32_t, std::string> masks[] = {
        {0x03, "invalid multi scan SCL pin operation mask 0x00000003"},
        {0x18, "invalid multi scan SDA pin operation mask 0x00000018"},
        {0xC1, "invalid multi scan SDA read operation mask 0x000000C0"},
        {0x101, "invalid multi scan operation mask 0x00000101"},
    };
    for (const auto &[mask, text] : masks) {
        EXPECT_EQ(2, pelvarn::recordI2cStep(d, mask));
        EXPECT_EQ("VEXA Serial Protocol Extensions Internal Error: " + text + " on I2C interface 'rec'", d.error.text);
    }
    // A refused mask must leave the plan as it was, or the steps recorded next would be shifted.
    EXPECT_EQ(0u, d.plan.stepCount);
    // A step that changes no pin still counts and lengthens the runs.
    ASSERT_EQ(0, pelvarn::recordI2cStep(d, 0x01 | 0x20));
    ASSERT_EQ(0, pelvarn::recordI2cStep(d, 0x00));
    ASSERT_EQ(0, pelvarn::recordI2cStep(d, 0x02 | 0x80));
    EXPECT_EQ(3u, d.plan.stepCount);
    // SCL gets one operation at step 0 and another at step 2, so its first run covers two steps.
    // SDA is set at step 0 alone and keeps one run of three. The acknowledge sample is stored by
    // its step index, counted from zero, hence 2.
    ASSERT_EQ(2u, d.plan.runs[pelvarn::kSclPin].size());
    EXPECT_EQ(2u, d.plan.runs[pelvarn::kSclPin][0].count);
    EXPECT_EQ(3u, d.plan.runs[pelvarn::kSdaPin][0].count);
    EXPECT_EQ((std::vector<uint32_t>{2}), d.plan.samples[pelvarn::kAckSample]);
}

TEST_F(I2c, EepromRoundTripInEveryMode)
{
    auto &rom = eeprom({0x50, false, 256, 1, 16});
    ASSERT_EQ(0, create("bus"));
    ASSERT_EQ(0, VexaI2c_SetDevice("bus", 0x50));
    for (int optimize = 0; optimize <= 3; ++optimize)
        for (int sda = 0; sda <= 1; ++sda) {
            SCOPED_TRACE("optimize " + std::to_string(optimize) + " sda " + std::to_string(sda));
            ASSERT_EQ(0, VexaI2c_SetOptimizeMode("bus", optimize));
            ASSERT_EQ(0, VexaI2c_SetSdaMode("bus", sda));
            // Gives each combination its own row, from 0x10 for optimize 0 with SDA mode 0 up to
            // 0x80 for optimize 3 with SDA mode 1. Data left by an earlier round cannot make a
            // failed write look good.
            const uint32_t reg = 0x10 * (1 + optimize * 2 + sda);
            ASSERT_EQ(0, VexaI2c_SetFirstRegisterAddress("bus", reg));
            // The first and last bytes vary with the round; 0x00 and 0xFF hold SDA at one level
            // for a whole byte, which matters where only changes are driven.
            const uint8_t data[4] = {uint8_t(reg), 0x00, 0xFF, uint8_t(0x80 | optimize)};
            uint8_t ack = 0, back[4] = {};
            EXPECT_EQ(0, VexaI2c_WriteRegisters("bus", data, 4, &ack));
            EXPECT_EQ(1, ack);
            EXPECT_TRUE(std::equal(data, data + 4, rom.memory().begin() + reg));
            EXPECT_EQ(0, VexaI2c_ReadRegisters("bus", back, 4, &ack));
            EXPECT_EQ(1, ack);
            EXPECT_TRUE(std::equal(data, data + 4, back));
            // A missing slave: no failure, but not acknowledged.
            ASSERT_EQ(0, VexaI2c_SetDevice("bus", 0x51));
            EXPECT_EQ(0, VexaI2c_WriteRegisters("bus", data, 1, &ack));
            EXPECT_EQ(0, ack);
            // The next round expects the existing slave again.
            ASSERT_EQ(0, VexaI2c_SetDevice("bus", 0x50));
        }
}

TEST_F(I2c, SixteenAndTenBitAddresses)
{
    auto &rom = eeprom({0x50, false, 0x2000, 2, 32});
    rom.memory()[0x1234] = 0xAB;
    rom.memory()[0x1235] = 0xCD;
    auto &ten = eeprom({0x2A5, true, 256, 1, 16});
    ten.memory()[0x33] = 0x99;
    ASSERT_EQ(0, create("bus"));
    ASSERT_EQ(0, VexaI2c_SetDevice("bus", 0x50));
    ASSERT_EQ(0, VexaI2c_SetRegisterAddressMode("bus", 16));
    ASSERT_EQ(0, VexaI2c_SetFirstRegisterAddress("bus", 0x1234));
    uint8_t bytes[2] = {};
    EXPECT_EQ(0, VexaI2c_ReadRegisters("bus", bytes, 2, nullptr));
    EXPECT_EQ(0xAB, bytes[0]);
    EXPECT_EQ(0xCD, bytes[1]);
    // The 16-bit register address goes out high byte first: 0x12, then 0x34.
    EXPECT_EQ((Log{"S", "0xA0", "ACK", "0x12", "ACK", "0x34", "ACK", "Sr", "0xA1", "ACK", "0xAB", "ACK", "0xCD", "NACK", "P"}),
              busLog());

    // The mode has to change before the address is set, since 0x2A5 is out of range in 7-bit mode.
    ASSERT_EQ(0, VexaI2c_SetDeviceAddressMode("bus", 10));
    ASSERT_EQ(0, VexaI2c_SetDevice("bus", 0x2A5));
    ASSERT_EQ(0, VexaI2c_SetRegisterAddressMode("bus", 8));
    ASSERT_EQ(0, VexaI2c_SetFirstRegisterAddress("bus", 0x33));
    uint8_t ack = 0;
    EXPECT_EQ(0, VexaI2c_ReadRegisters("bus", bytes, 1, &ack));
    EXPECT_EQ(1, ack);
    EXPECT_EQ(0x99, bytes[0]);
    // 0x2A5 has the top bits 10 and the low byte 0xA5. The first byte is 11110, then 10, then the
    // write bit: 0xF4. After the repeated START that byte alone is sent again with the read bit,
    // 0xF5.
    EXPECT_EQ((Log{"S", "0xF4", "ACK", "0xA5", "ACK", "0x33", "ACK", "Sr", "0xF5", "ACK", "0x99", "NACK", "P"}), busLog());
}

TEST_F(I2c, DiscoveryResetAndClearBus)
{
    ASSERT_EQ(0, create("bus"));
    // Starting at 99 shows that both outputs are really written as 0. Finding nobody returns a
    // null list but is not a failure.
    uint32_t found = 99, retVal = 99;
    // An empty bus.
    EXPECT_EQ(nullptr, VexaI2c_SlaveDiscovery("bus", &found, &retVal));
    EXPECT_EQ(0u, found);
    EXPECT_EQ(0u, retVal);

    auto &rom = eeprom({0x50, false, 256, 1, 16});
    eeprom({0x23, false, 256, 1, 16});
    eeprom({0x2A5, true, 256, 1, 16});
    // Covers a mode with immediate scans and the recorded one. The START byte must not make an
    // address look answered.
    for (int optimize : {1, 3})
        for (int procedure : {0, 1}) {
            SCOPED_TRACE("optimize " + std::to_string(optimize) + " start byte " + std::to_string(procedure));
            ASSERT_EQ(0, VexaI2c_SetOptimizeMode("bus", optimize));
            ASSERT_EQ(0, VexaI2c_SetStartProcedureMode("bus", procedure));
            ASSERT_EQ(0, VexaI2c_SetDeviceAddressMode("bus", 7));
            uint16_t *list = VexaI2c_SlaveDiscovery("bus", &found, &retVal);
            EXPECT_EQ(0u, retVal);
            ASSERT_EQ(2u, found);
            // The list is in ascending order, although the slave at 0x50 was added first. The
            // 10-bit slave does not appear here, nor the 7-bit ones in the search below.
            EXPECT_EQ((std::vector<uint16_t>{0x23, 0x50}), std::vector<uint16_t>(list, list + found));
            ASSERT_EQ(0, VexaI2c_SetDeviceAddressMode("bus", 10));
            list = VexaI2c_SlaveDiscovery("bus", &found, &retVal);
            EXPECT_EQ(0u, retVal);
            ASSERT_EQ(1u, found);
            EXPECT_EQ(0x2A5, list[0]);
        }
    // Undoes two of the loop's settings. The optimize mode stays at 3, so the reset and the bus
    // clear below run with it.
    ASSERT_EQ(0, VexaI2c_SetDeviceAddressMode("bus", 7));
    ASSERT_EQ(0, VexaI2c_SetStartProcedureMode("bus", 0));
    // With no list to return, the code goes out through RetVal. When RetVal itself is null, the
    // last error text is what tells the caller.
    EXPECT_EQ(nullptr, VexaI2c_SlaveDiscovery("bus", nullptr, &retVal));
    EXPECT_EQ(2u, retVal);
    EXPECT_EQ(P + "illegal DiscoveredSlaves parameter discovering slaves on I2C interface 'bus'", fake.lastText);
    EXPECT_EQ(nullptr, VexaI2c_SlaveDiscovery("bus", &found, nullptr));
    EXPECT_EQ(P + "illegal RetVal parameter discovering slaves on I2C interface 'bus'", fake.lastText);

    EXPECT_EQ(0, VexaI2c_SoftwareReset("bus"));
    EXPECT_EQ(1, rom.resets());

    // A slave stuck holding SDA low is freed by the nine clocks of a bus clear, in push-pull mode too.
    ASSERT_EQ(0, VexaI2c_SetSdaMode("bus", 1));
    rom.holdSdaLow();
    // Recomputes the line levels, so the held SDA is visible before any transfer takes place.
    fake.settle();
    ASSERT_EQ(0, fake.sda);
    EXPECT_EQ(0, VexaI2c_ClearBus("bus"));
    EXPECT_FALSE(rom.holdingSda());
    EXPECT_EQ(1, fake.sda);
    uint32_t mode = 0;
    // Clearing the bus must leave the configured push-pull mode in place.
    EXPECT_EQ(0, VexaI2c_GetSdaMode("bus", &mode));
    EXPECT_EQ(1u, mode);
    uint8_t byte = 0, ack = 0;
    ASSERT_EQ(0, VexaI2c_SetDevice("bus", 0x50));
    EXPECT_EQ(0, VexaI2c_ReadRegisters("bus", &byte, 1, &ack));
    EXPECT_EQ(1, ack);
}

TEST_F(I2c, SettersAndGetters)
{
    ASSERT_EQ(0, create("bus"));
    // One rejected value per setter and one null pointer per getter. The texts are compared in
    // full, including the number format: 0x80 is printed with three digits as 0x080.
    struct Case {
        const char *what;
        std::function<int()> set;
        std::string text; // empty: accepted
    } cases[] = {
        {"address 0x80 in 7-bit", [] { return VexaI2c_SetDevice("bus", 0x80); },
         "device address 0x080 out of range setting device on I2C interface 'bus'"},
        {"start -1", [] { return VexaI2c_SetStartProcedureMode("bus", -1); }, "invalid start procedure mode -1 on I2C interface 'bus'"},
        {"address mode 8", [] { return VexaI2c_SetDeviceAddressMode("bus", 8); }, "invalid device address mode 8 on I2C interface 'bus'"},
        {"register mode 12", [] { return VexaI2c_SetRegisterAddressMode("bus", 12); },
         "invalid register address mode 12 on I2C interface 'bus'"},
        {"scl 2", [] { return VexaI2c_SetSclMode("bus", 2); }, "invalid SCL pin mode 2 on I2C interface 'bus'"},
        {"sda -3", [] { return VexaI2c_SetSdaMode("bus", -3); }, "invalid SDA pin mode -3 on I2C interface 'bus'"},
        {"optimize 4", [] { return VexaI2c_SetOptimizeMode("bus", 4); }, "invalid optimize mode 4 on I2C interface 'bus'"},
        {"repeated -1", [] { return VexaI2c_SetRepeatedStartMode("bus", -1); },
         "invalid repeated start mode -1 on I2C interface 'bus'"},
        {"get start null", [] { return VexaI2c_GetStartProcedureMode("bus", nullptr); },
         "illegal Mode parameter getting start procedure mode from I2C interface 'bus'"},
        {"get sda null", [] { return VexaI2c_GetSdaMode("bus", nullptr); }, "illegal Mode Parameter getting SDA pin mode on I2C interface 'bus'"},
        {"get register null", [] { return VexaI2c_GetFirstRegisterAddress("bus", nullptr); },
         "illegal RegisterAddress parameter getting first regsiter address on I2C interface 'bus'"},
        {"get device null", [] { return VexaI2c_GetDevice("bus", nullptr); },
         "illegal DeviceAddress parameter getting device on I2C interface 'bus'"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(2, c.set());
        EXPECT_EQ(P + c.text, fake.lastText);
    }
    uint16_t address = 0;
    uint32_t value = 0;
    // 0x80 is valid with ten bits. Going back to 7-bit mode keeps just the low seven bits of the
    // stored address, which leaves 0x00.
    ASSERT_EQ(0, VexaI2c_SetDeviceAddressMode("bus", 10));
    EXPECT_EQ(0, VexaI2c_SetDevice("bus", 0x80));
    ASSERT_EQ(0, VexaI2c_SetDeviceAddressMode("bus", 7));
    EXPECT_EQ(0, VexaI2c_GetDevice("bus", &address));
    EXPECT_EQ(0x00, address);
    // Switching to 8-bit register addresses cuts the stored 0x1234 to 0x34.
    EXPECT_EQ(0, VexaI2c_SetFirstRegisterAddress("bus", 0x1234));
    EXPECT_EQ(0, VexaI2c_SetRegisterAddressMode("bus", 8));
    EXPECT_EQ(0, VexaI2c_GetFirstRegisterAddress("bus", &value));
    EXPECT_EQ(0x34u, value);
    // Setting an address does not cut it: even in 8-bit mode the full 32 bits are read back. The
    // cut above comes from the mode change.
    EXPECT_EQ(0, VexaI2c_SetFirstRegisterAddress("bus", 0xFFFFFFFF));
    EXPECT_EQ(0, VexaI2c_GetFirstRegisterAddress("bus", &value));
    EXPECT_EQ(0xFFFFFFFFu, value);
    // Defaults of a new interface.
    ASSERT_EQ(0, create("fresh"));
    const std::pair<int32_t (*)(const char *, uint32_t *), uint32_t> defaults[] = {
        {VexaI2c_GetStartProcedureMode, 0}, {VexaI2c_GetSdaMode, 0}, {VexaI2c_GetSclMode, 0},
        {VexaI2c_GetBitMode, 1}, {VexaI2c_GetRepeatedStartMode, 1}, {VexaI2c_GetDeviceAddressMode, 7},
        {VexaI2c_GetRegisterAddressMode, 8}, {VexaI2c_GetOptimizeMode, 1}};
    for (const auto &[get, expected] : defaults) {
        EXPECT_EQ(0, get("fresh", &value));
        EXPECT_EQ(expected, value);
    }
}

} // namespace
