// The I2C exports as the run time loads them, on the simulated board data/serial.board:
// libpelvarn_64 over libvexa_64, the scan-access library and the scan-function library's board
// with its EEPROMs, watched through the board's transfer log and the run time's call log.
#include "serialproject.h"

#include <kavren/vexa.h>
#include <pelvarn/i2c.h>
#include <pelvarn/spi.h>
#include <pirrel/pirrelsim.h>
#include <qvplatform/process.h>
#include <vexa/vexasim.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

class I2cBoard : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QV_SHARED_DATA_DIR", QV_SHARED_DATA_DIR, 1);
        dir = std::filesystem::temp_directory_path() / ("pelvarn_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(pelvarntest::writeSerialProject(dir.string(), QV_SHARED_DATA_DIR));
        open(QV_SOURCE_DIR "/data/serial.board");
    }
    // Opens the project on the board file and creates the two bus interfaces; cnn (the text of
    // the project's connection data, for both of its files) is read first when given.
    void open(const std::string &board, const char *cnn = nullptr)
    {
        setenv("PIRREL_BOARD", board.c_str(), 1);
        VexaSim_Reset();
        ASSERT_EQ(0, vexa_Initialize(dir.string().c_str(), "serialboard", "boardsim", 1)) << lastError();
        if (cnn) {
            for (const char *name : {"serialboard.cnn", "serialboardRTI.cnn"})
                std::ofstream(dir / name) << cnn;
            ASSERT_EQ(0, vexa_ReadCNNData()) << lastError();
        }
        // One scan of the whole board first, as a script's set-up does: it takes every TAP into
        // EXTEST together. (Entering EXTEST one TAP at a time under single-TAP mode leaves the
        // scan interface's control-cell drives one scan late, which no bus would survive.)
        ASSERT_EQ(0, vexa_AccessBoard()) << lastError();
        // The bus lines by alias, as a script names them.
        VexaSim_SetAlias("SCL", "B1.U1.PA0");
        VexaSim_SetAlias("SDA", "B1.U1.PA1");
        VexaSim_SetAlias("SCLX", "B1.U1.PB6");
        VexaSim_SetAlias("SDAX", "B1.U2.PB6");
        ASSERT_EQ(0, VexaI2c_CreateInterface("bus", "SCL", "SDA")) << lastError();
        ASSERT_EQ(0, VexaI2c_CreateInterface("two", "SCLX", "SDAX")) << lastError();
        PirrelSim_ClearTransferLog();
    }
    void close()
    {
        VexaI2c_RemoveInterface("bus");
        VexaI2c_RemoveInterface("two");
        vexa_CloseVexa();
    }
    void TearDown() override
    {
        close();
        std::filesystem::remove_all(dir);
    }

    static std::string lastError()
    {
        int code = 0;
        const char *text = vexa_GetLastError(&code);
        return std::to_string(code) + " " + (text ? text : "");
    }
    static Log transfers()
    {
        Log log;
        for (int32_t i = 0; i < PirrelSim_TransferLogCount(); ++i)
            log.push_back(PirrelSim_TransferLogLine(i));
        PirrelSim_ClearTransferLog();
        return log;
    }
    static Log vexaLog()
    {
        Log log;
        for (int32_t i = 0; i < VexaSim_CallLogCount(); ++i)
            log.push_back(VexaSim_CallLogLine(i));
        return log;
    }
    static size_t count(const Log &log, const std::string &prefix)
    {
        return static_cast<size_t>(
            std::count_if(log.begin(), log.end(), [&](const std::string &l) { return l.rfind(prefix, 0) == 0; }));
    }

    std::filesystem::path dir;
};

// Write and read back in every optimize mode and both SDA modes; a missing slave is no failure.
TEST_F(I2cBoard, EepromRoundTripInEveryMode)
{
    ASSERT_EQ(0, VexaI2c_SetDevice("bus", 0x50));
    for (int optimize = 0; optimize <= 3; ++optimize)
        for (int sda = 0; sda <= 1; ++sda) {
            SCOPED_TRACE("optimize " + std::to_string(optimize) + " sda " + std::to_string(sda));
            ASSERT_EQ(0, VexaI2c_SetOptimizeMode("bus", optimize));
            ASSERT_EQ(0, VexaI2c_SetSdaMode("bus", sda));
            const uint32_t reg = 0x10 * (1 + optimize * 2 + sda);
            ASSERT_EQ(0, VexaI2c_SetFirstRegisterAddress("bus", reg));
            const uint8_t data[3] = {uint8_t(reg), 0x5A, uint8_t(0x80 | optimize)};
            uint8_t ack = 0, back[3] = {};
            EXPECT_EQ(0, VexaI2c_WriteRegisters("bus", data, 3, &ack)) << lastError();
            EXPECT_EQ(1, ack);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(data[i], PirrelSim_BusByte("E1", reg + i));
            EXPECT_EQ(0, VexaI2c_ReadRegisters("bus", back, 3, &ack)) << lastError();
            EXPECT_EQ(1, ack);
            EXPECT_TRUE(std::equal(data, data + 3, back));
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", reg);
            EXPECT_EQ((Log{"S", "0xA0", "ACK", hex, "ACK", hex, "ACK", "0x5A", "ACK", Log{"0x80", "0x81", "0x82", "0x83"}[optimize],
                           "ACK", "P", "S", "0xA0", "ACK", hex, "ACK", "Sr", "0xA1", "ACK", hex, "ACK", "0x5A", "ACK",
                           Log{"0x80", "0x81", "0x82", "0x83"}[optimize], "NACK", "P"}),
                      transfers());
            ASSERT_EQ(0, VexaI2c_SetDevice("bus", 0x51));
            ack = 1;
            EXPECT_EQ(0, VexaI2c_ReadRegisters("bus", back, 1, &ack));
            EXPECT_EQ(0, ack);
            ASSERT_EQ(0, VexaI2c_SetDevice("bus", 0x50));
            transfers();
        }
}

// 16-bit register addresses on the bus whose lines lie on two TAPs, with and without repeated
// START; the 10-bit slave's two address bytes.
TEST_F(I2cBoard, AddressesAndTheBusOnTwoTaps)
{
    ASSERT_EQ(0, PirrelSim_SetBusByte("E3", 0x1234, 0xAB));
    ASSERT_EQ(0, PirrelSim_SetBusByte("E3", 0x1235, 0xCD));
    ASSERT_EQ(0, VexaI2c_SetDevice("two", 0x50));
    ASSERT_EQ(0, VexaI2c_SetRegisterAddressMode("two", 16));
    ASSERT_EQ(0, VexaI2c_SetFirstRegisterAddress("two", 0x1234));
    // Single-TAP mode on TAP 2 beforehand: the transfer needs both TAPs and switches it off, then
    // puts it back.
    ASSERT_EQ(0, vexa_SetSingleTapMode(2, 1)) << lastError();
    for (int repeated : {1, 0}) {
        SCOPED_TRACE(repeated);
        ASSERT_EQ(0, VexaI2c_SetRepeatedStartMode("two", repeated));
        VexaSim_ClearCallLog();
        uint8_t bytes[2] = {};
        EXPECT_EQ(0, VexaI2c_ReadRegisters("two", bytes, 2, nullptr)) << lastError();
        EXPECT_EQ(0xAB, bytes[0]);
        EXPECT_EQ(0xCD, bytes[1]);
        Log expected{"S", "0xA0", "ACK", "0x12", "ACK", "0x34", "ACK"};
        for (const std::string &e : repeated ? Log{"Sr"} : Log{"P", "S"})
            expected.push_back(e);
        for (const char *e : {"0xA1", "ACK", "0xAB", "ACK", "0xCD", "NACK", "P"})
            expected.push_back(e);
        EXPECT_EQ(expected, transfers());
        const Log log = vexaLog();
        EXPECT_EQ(1u, count(log, "vexa_SetSingleTapMode(0, 0) = 0"));
        EXPECT_EQ("vexa_SetSingleTapMode(2, 1) = 0", *std::find_if(log.rbegin(), log.rend(), [](const std::string &l) {
            return l.rfind("vexa_SetSingleTapMode", 0) == 0;
        }));
        EXPECT_EQ(0u, count(log, "vexa_AccessTap")); // optimized reads scan the whole board
    }

    ASSERT_EQ(0, PirrelSim_SetBusByte("E2", 0x33, 0x99));
    ASSERT_EQ(0, VexaI2c_SetDeviceAddressMode("bus", 10));
    ASSERT_EQ(0, VexaI2c_SetDevice("bus", 0x2A5));
    ASSERT_EQ(0, VexaI2c_SetFirstRegisterAddress("bus", 0x33));
    uint8_t byte = 0, ack = 0;
    EXPECT_EQ(0, VexaI2c_ReadRegisters("bus", &byte, 1, &ack)) << lastError();
    EXPECT_EQ(1, ack);
    EXPECT_EQ(0x99, byte);
    EXPECT_EQ((Log{"S", "0xF4", "ACK", "0xA5", "ACK", "0x33", "ACK", "Sr", "0xF5", "ACK", "0x99", "NACK", "P"}), transfers());
}

// Pins on one TAP: immediate transfers scan only that TAP, optimized reads sample with one
// vexa_AccessTap each, and a failing one still leaves the run time's modes as they were.
TEST_F(I2cBoard, OneTapScansAndAFailingTapAccess)
{
    PirrelSim_SetCallLog(1);
    PirrelSim_ClearCallLog();
    VexaSim_ClearCallLog();
    ASSERT_EQ(0, VexaI2c_SetDevice("bus", 0x50));
    uint8_t byte = 0;
    ASSERT_EQ(0, VexaI2c_ReadRegisters("bus", &byte, 1, nullptr)) << lastError();
    size_t tap1 = 0, tap2 = 0;
    for (int32_t i = 0; i < PirrelSim_CallLogCount(); ++i) {
        const std::string line = PirrelSim_CallLogLine(i);
        tap1 += line.rfind("scan_dr(1,", 0) == 0;
        tap2 += line.rfind("scan_dr(2,", 0) == 0;
    }
    PirrelSim_SetCallLog(0);
    EXPECT_GT(tap1, 0u);
    EXPECT_EQ(0u, tap2);
    // Three acknowledges and eight data bits are read in the optimized way: the scan that raises
    // SCL and the one that lowers it, each with its capture.
    EXPECT_EQ(22u, count(vexaLog(), "vexa_AccessTap(1)"));

    vexa_SetIAMode(0);
    vexa_SetFastMode(0);
    ASSERT_EQ(0, VexaSim_FailNext("vexa_AccessTap", 77, "no scan"));
    EXPECT_EQ(77, VexaI2c_ReadRegisters("bus", &byte, 1, nullptr));
    int code = 0;
    EXPECT_STREQ("no scan", vexa_GetLastError(&code));
    EXPECT_EQ(77, code);
    EXPECT_EQ(0, vexa_GetIAMode());
    EXPECT_EQ(0, vexa_GetFastMode());
    int tap = -1, mode = -1;
    ASSERT_EQ(0, vexa_GetSingleTapMode(&tap, &mode));
    EXPECT_EQ(0, mode);
    // The interface works again afterwards.
    EXPECT_EQ(0, VexaI2c_ReadRegisters("bus", &byte, 1, nullptr)) << lastError();
}

// A transfer whose set-up fails (the one-TAP scan mode cannot be set) sends nothing: it reports no
// acknowledge and a discovery no slave, whatever the caller's variables held before.
TEST_F(I2cBoard, ATransferWhoseSetUpFailsAcknowledgesNothing)
{
    ASSERT_EQ(0, VexaI2c_SetDevice("bus", 0x50));
    const uint8_t data = 0x21;
    uint8_t ack = 9, byte = 0;
    for (int optimize : {0, 1}) { // the modes that scan one TAP at a time
        ASSERT_EQ(0, VexaI2c_SetOptimizeMode("bus", optimize));
        for (int kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(std::string(kind == 0 ? "write" : kind == 1 ? "read" : "discovery") + ", optimize " +
                         std::to_string(optimize));
            ASSERT_EQ(0, VexaSim_FailNext("vexa_SetSingleTapMode", 66, "no mode"));
            ack = 9;
            uint32_t found = 77, retVal = 0;
            int r = 0;
            if (kind == 0) {
                r = VexaI2c_WriteRegisters("bus", &data, 1, &ack);
            } else if (kind == 1) {
                r = VexaI2c_ReadRegisters("bus", &byte, 1, &ack);
            } else {
                VexaI2c_SlaveDiscovery("bus", &found, &retVal);
                r = static_cast<int>(retVal);
            }
            EXPECT_EQ(66, r);
            if (kind < 2) {
                EXPECT_EQ(0, ack);
            } else {
                EXPECT_EQ(0u, found);
            }
            // The next transfer is acknowledged.
            ASSERT_EQ(0, VexaI2c_WriteRegisters("bus", &data, 1, &ack)) << lastError();
            EXPECT_EQ(1, ack);
        }
    }
}

// Discovery finds exactly the slaves present (7- and 10-bit, immediate and recorded), the general
// call reaches the EEPROM, and a bus clear frees a slave stuck holding SDA low.
TEST_F(I2cBoard, DiscoveryResetAndClearBus)
{
    for (int optimize : {1, 3}) {
        SCOPED_TRACE(optimize);
        ASSERT_EQ(0, VexaI2c_SetOptimizeMode("bus", optimize));
        uint32_t found = 99, retVal = 99;
        ASSERT_EQ(0, VexaI2c_SetDeviceAddressMode("bus", 7));
        const uint16_t *list = VexaI2c_SlaveDiscovery("bus", &found, &retVal);
        EXPECT_EQ(0u, retVal) << lastError();
        ASSERT_EQ(1u, found);
        EXPECT_EQ(0x50, list[0]);
    }
    // 10-bit probes (two address bytes each) immediately on the bus with the 10-bit slave, and
    // recorded on the bus without one.
    uint32_t found = 99, retVal = 99;
    ASSERT_EQ(0, VexaI2c_SetOptimizeMode("bus", 1));
    ASSERT_EQ(0, VexaI2c_SetDeviceAddressMode("bus", 10));
    const uint16_t *list = VexaI2c_SlaveDiscovery("bus", &found, &retVal);
    EXPECT_EQ(0u, retVal) << lastError();
    ASSERT_EQ(1u, found);
    EXPECT_EQ(0x2A5, list[0]);
    ASSERT_EQ(0, VexaI2c_SetOptimizeMode("two", 3));
    ASSERT_EQ(0, VexaI2c_SetDeviceAddressMode("two", 10));
    EXPECT_EQ(nullptr, VexaI2c_SlaveDiscovery("two", &found, &retVal));
    EXPECT_EQ(0u, found);
    EXPECT_EQ(0u, retVal) << lastError();
    ASSERT_EQ(0, VexaI2c_SetDeviceAddressMode("bus", 7));

    const int32_t resets = PirrelSim_BusResets("E1");
    EXPECT_EQ(0, VexaI2c_SoftwareReset("bus"));
    EXPECT_EQ(resets + 1, PirrelSim_BusResets("E1"));

    ASSERT_EQ(0, VexaI2c_SetSdaMode("bus", 1));
    ASSERT_EQ(0, PirrelSim_AddFault("i2chold E1"));
    ASSERT_EQ(0, PirrelSim_NetLevel("SDA"));
    EXPECT_EQ(0, VexaI2c_ClearBus("bus")) << lastError();
    EXPECT_EQ(1, PirrelSim_NetLevel("SDA"));
    uint32_t mode = 0;
    EXPECT_EQ(0, VexaI2c_GetSdaMode("bus", &mode));
    EXPECT_EQ(1u, mode);
    ASSERT_EQ(0, VexaI2c_SetDevice("bus", 0x50));
    uint8_t byte = 0, ack = 0;
    EXPECT_EQ(0, VexaI2c_ReadRegisters("bus", &byte, 1, &ack));
    EXPECT_EQ(1, ack);
}

// A bus whose line does not go high when released (SDA or SCL shorted low, or no pull-up on a board
// whose open nets float low) is a bus error in every optimize and SDA mode, for every kind of
// transfer: never acknowledged data of 0x00, all NACKs or 112 slaves found.
TEST_F(I2cBoard, ALineThatStaysLowIsABusError)
{
    // The same board without the pull-up of SDA, its open nets floating low.
    const std::string floating = (dir / "nopullup.board").string();
    {
        std::ifstream in(QV_SOURCE_DIR "/data/serial.board");
        std::ofstream out(floating);
        out << "float 0\n";
        for (std::string line; std::getline(in, line);)
            out << (line == "net SDA U1.PA1 pullup" ? "net SDA U1.PA1" : line) << "\n";
    }
    struct Case {
        const char *what;
        const char *fault; // null: the board without the pull-up
        const char *line;
    } cases[] = {
        {"good board", "", nullptr},
        {"SDA stuck low", "stuck SDA 0", "SDA"},
        {"SCL stuck low", "stuck SCL 0", "SCL"},
        {"SDA without pull-up", nullptr, "SDA"},
    };
    for (const Case &c : cases) {
        if (!c.fault) {
            close();
            open(floating);
        }
        if (c.fault && *c.fault) {
            ASSERT_EQ(0, PirrelSim_AddFault(c.fault)) << c.fault;
        }
        for (int optimize = 0; optimize <= 3; ++optimize)
            for (int sda = 0; sda <= 1; ++sda) {
                SCOPED_TRACE(std::string(c.what) + ", optimize " + std::to_string(optimize) + " sda " +
                             std::to_string(sda));
                ASSERT_EQ(0, VexaI2c_SetOptimizeMode("bus", optimize));
                ASSERT_EQ(0, VexaI2c_SetSdaMode("bus", sda));
                ASSERT_EQ(0, VexaI2c_SetDevice("bus", 0x50));
                const int expected = c.line ? 2 : 0;
                auto said = [&](int r) {
                    if (!c.line)
                        return r == 0 ? std::string() : lastError();
                    int code = 0;
                    const char *text = vexa_GetLastError(&code);
                    const std::string want = std::string("bus error: ") + c.line + " stays low";
                    return text && std::string(text).find(want) != std::string::npos ? std::string() : lastError();
                };
                const uint8_t data[2] = {0x40, 0x12};
                uint8_t ack = 9, back[2] = {0xEE, 0xEE};
                int r = VexaI2c_WriteRegisters("bus", data, 2, &ack);
                EXPECT_EQ(expected, r) << "write";
                EXPECT_EQ("", said(r)) << "write";
                EXPECT_EQ(c.line ? 0 : 1, ack) << "write"; // a bus error acknowledges nothing
                ack = 9;
                r = VexaI2c_ReadRegisters("bus", back, 2, &ack);
                EXPECT_EQ(expected, r) << "read";
                EXPECT_EQ("", said(r)) << "read";
                EXPECT_EQ(c.line ? 0 : 1, ack) << "read";
                if (!c.line) {
                    EXPECT_EQ(0x40, back[0]);
                }
                uint32_t found = 99, retVal = 99;
                const uint16_t *list = VexaI2c_SlaveDiscovery("bus", &found, &retVal);
                EXPECT_EQ(uint32_t(expected), retVal) << "discovery";
                EXPECT_EQ(c.line ? 0u : 1u, found) << "discovery";
                EXPECT_EQ(c.line != nullptr, list == nullptr);
                r = VexaI2c_SoftwareReset("bus");
                EXPECT_EQ(expected, r) << "reset";
                EXPECT_EQ("", said(r)) << "reset";
                r = VexaI2c_ClearBus("bus");
                EXPECT_EQ(expected, r) << "clear";
                EXPECT_EQ("", said(r)) << "clear";
            }
        PirrelSim_ClearFaults();
    }
}

// A line that sticks low part-way through a write or a read (in a byte, at an acknowledge, at the
// repeated START), in every optimize mode: the transfer fails with the bus error, or passes only
// when the line stuck after the STOP was seen, and a failed transfer never reports an acknowledge.
TEST_F(I2cBoard, ALineThatSticksPartWayAcknowledgesNothing)
{
    ASSERT_EQ(0, VexaI2c_SetDevice("bus", 0x50));
    static int calls, at;
    static const char *fault;
    const uint8_t data[2] = {0x40, 0x12};
    uint8_t ack = 9, back[2] = {};
    const std::function<int()> transfers[] = {
        [&] { return VexaI2c_WriteRegisters("bus", data, 2, &ack); },
        [&] { return VexaI2c_ReadRegisters("bus", back, 2, &ack); },
    };
    for (const char *line : {"SDA", "SCL"})
        for (int optimize = 0; optimize <= 3; ++optimize)
            for (int kind = 0; kind < 2; ++kind) {
                ASSERT_EQ(0, VexaI2c_SetOptimizeMode("bus", optimize));
                // The run-time calls of a good transfer, and ten points spread over them.
                calls = 0;
                at = -1;
                VexaSim_SetCallHook([](const char *, void *) { ++calls; }, nullptr);
                ASSERT_EQ(0, transfers[kind]()) << lastError();
                const int total = calls;
                int failures = 0;
                const std::string stuck = std::string("stuck ") + line + " 0";
                fault = stuck.c_str();
                for (int point = 1; point <= 10; ++point) {
                    SCOPED_TRACE(stuck + (kind ? ", read" : ", write") + ", optimize " + std::to_string(optimize) +
                                 ", call " + std::to_string(total * point / 11) + " of " + std::to_string(total));
                    calls = 0;
                    at = total * point / 11;
                    VexaSim_SetCallHook(
                        [](const char *, void *) {
                            if (++calls == at)
                                PirrelSim_AddFault(fault);
                        },
                        nullptr);
                    ack = 9;
                    const int r = transfers[kind]();
                    VexaSim_SetCallHook(nullptr, nullptr);
                    PirrelSim_ClearFaults();
                    EXPECT_TRUE(r == 0 || r == 2) << lastError();
                    if (r) {
                        ++failures;
                        int code = 0;
                        EXPECT_NE(std::string::npos, std::string(vexa_GetLastError(&code)).find("bus error: "));
                        EXPECT_EQ(0, ack);
                    } else {
                        EXPECT_EQ(1, ack);
                    }
                    // The bus works again once the line is free (a read cut in a byte leaves the
                    // EEPROM holding SDA: a bus clear frees it).
                    ASSERT_EQ(0, VexaI2c_ClearBus("bus")) << lastError();
                }
                EXPECT_GE(failures, 9);
            }
}

} // namespace
namespace {

// An independent decoder reads the board's trace of a write and a read in every optimize mode.
TEST_F(I2cBoard, SigrokDecodesTheTraces)
{
    ASSERT_STRNE(QV_SIGROK_CLI, "QV_SIGROK_CLI-NOTFOUND") << "sigrok-cli is needed; scripts/setup installs it";
    const std::string vcd = (dir / "t.vcd").string();
    ASSERT_EQ(0, VexaI2c_SetDevice("bus", 0x50));
    ASSERT_EQ(0, VexaI2c_SetFirstRegisterAddress("bus", 0x40));
    const std::string expected = "Start\nWrite\nAddress write: 50\nACK\nData write: 40\nACK\nData write: 12\nACK\n"
                                 "Data write: C3\nACK\nStop\nStart\nWrite\nAddress write: 50\nACK\nData write: 40\nACK\n"
                                 "Start repeat\nRead\nAddress read: 50\nACK\nData read: 12\nACK\nData read: C3\nNACK\nStop\n";
    for (int optimize = 0; optimize <= 3; ++optimize) {
        SCOPED_TRACE(optimize);
        ASSERT_EQ(0, VexaI2c_SetOptimizeMode("bus", optimize));
        ASSERT_EQ(0, PirrelSim_TraceVcd(vcd.c_str(), "SCL,SDA"));
        const uint8_t data[2] = {0x12, 0xC3};
        uint8_t back[2] = {};
        ASSERT_EQ(0, VexaI2c_WriteRegisters("bus", data, 2, nullptr)) << lastError();
        ASSERT_EQ(0, VexaI2c_ReadRegisters("bus", back, 2, nullptr)) << lastError();
        ASSERT_EQ(0, PirrelSim_TraceVcd("", ""));
        const qvp::ProcessResult run = qvp::runProcess(
            QV_SIGROK_CLI,
            {"-I", "vcd", "-i", vcd, "-P", "i2c:scl=SCL:sda=SDA", "-A",
             "i2c=start:repeat-start:stop:address-write:address-read:data-write:data-read:ack:nack"},
            {}, 60000);
        ASSERT_EQ(0, run.exitCode) << run.errorOutput << run.errorText;
        std::string decoded = run.output;
        for (size_t at; (at = decoded.find("i2c-1: ")) != std::string::npos;)
            decoded.erase(at, 7);
        EXPECT_EQ(expected, decoded);
    }
}

} // namespace

namespace {

// The SPI exports on the board's flashes: one per SPI mode and bit order on a shared bus, each
// selected by its own SS pin.
class SpiBoard : public I2cBoard {
protected:
    void SetUp() override
    {
        I2cBoard::SetUp();
        if (HasFatalFailure())
            return;
        spiSetUp();
    }
    // The project opened again on the board file, with the connection data cnn read when given.
    void reopen(const std::string &board, const char *cnn)
    {
        VexaSpi_RemoveInterface("spi");
        close();
        open(board, cnn);
        if (!HasFatalFailure())
            spiSetUp();
    }
    void spiSetUp()
    {
        VexaSim_SetAlias("SCK", "B1.U1.PB0");
        VexaSim_SetAlias("MOSI", "B1.U1.PB1");
        VexaSim_SetAlias("MISO", "B1.U1.PB2");
        const char *ss[] = {"B1.U1.PB5", "B1.U1.PB7", "B1.U1.PB8", "B1.U1.PB9", "B1.U1.PB10", "B1.U1.PC2", "B1.U1.PC3", "B1.U2.PC3"};
        for (int k = 0; k < 8; ++k)
            VexaSim_SetAlias(("SS" + std::to_string(k)).c_str(), ss[k]);
        VexaSim_SetAlias("DI", "B1.U1.PC0");
        VexaSim_SetAlias("DO", "B1.U1.PC0");
        VexaSim_SetAlias("SSW", "B1.U1.PC1");
        ASSERT_EQ(0, VexaSpi_CreateInterface("spi", "SCK", "MISO", "MOSI")) << lastError();
    }
    void TearDown() override
    {
        VexaSpi_RemoveInterface("spi");
        VexaSpi_RemoveInterface("wire");
        I2cBoard::TearDown();
    }
    // Binds flash k (SPI mode k % 4, most significant bit first for k < 4) and initialises.
    void select(int k)
    {
        ASSERT_EQ(0, VexaSpi_SetDevice("spi", ("SS" + std::to_string(k)).c_str())) << lastError();
        ASSERT_EQ(0, VexaSpi_SetCpolMode("spi", (k % 4) >> 1));
        ASSERT_EQ(0, VexaSpi_SetCphaMode("spi", k & 1));
        ASSERT_EQ(0, VexaSpi_SetBitMode("spi", k < 4 ? 1 : 0));
        ASSERT_EQ(0, VexaSpi_SetSsMode("spi", k == 5 ? 1 : 0)); // F5 selects at 1
        ASSERT_EQ(0, VexaSpi_InitInterface("spi")) << lastError();
    }
};

// Identification, write enable, page program and read back with a partial last byte, for every
// flash (SPI mode, bit order, SS on either TAP) in every optimize mode.
TEST_F(SpiBoard, FlashInEveryModeOrderAndOptimize)
{
    for (int k = 0; k < 8; ++k) {
        select(k);
        const std::string flash = "F" + std::to_string(k);
        for (int optimize = 0; optimize <= 3; ++optimize) {
            SCOPED_TRACE(flash + " optimize " + std::to_string(optimize));
            ASSERT_EQ(0, VexaSpi_SetOptimizeMode("spi", optimize));
            uint8_t id[4] = {0x9F, 0, 0, 0}, got[8] = {};
            ASSERT_EQ(0, VexaSpi_WriteRead("spi", id, got, 32)) << lastError();
            EXPECT_EQ(0x5A, got[1]);
            EXPECT_EQ(0x40, got[2]);
            EXPECT_EQ(0x10 + k, got[3]);

            const uint8_t address = static_cast<uint8_t>(0x10 * optimize);
            const uint8_t wren = 0x06;
            const uint8_t program[7] = {0x02, 0x00, uint8_t(k), address, 0xC3, uint8_t(0x18 + optimize), 0x7E};
            ASSERT_EQ(0, VexaSpi_Write("spi", &wren, 8)) << lastError();
            ASSERT_EQ(0, VexaSpi_Write("spi", program, 56)) << lastError();
            EXPECT_EQ(0xC3, PirrelSim_BusByte(flash.c_str(), k * 256 + address));
            ASSERT_EQ(0, PirrelSim_SetBusByte(flash.c_str(), k * 256 + address + 3, 0xA6));
            // Three whole bytes and four bits of the fourth: they land in its low bits.
            const uint8_t read[8] = {0x03, 0x00, uint8_t(k), address};
            ASSERT_EQ(0, VexaSpi_WriteRead("spi", read, got, 60)) << lastError();
            EXPECT_EQ(0xC3, got[4]);
            EXPECT_EQ(0x18 + optimize, got[5]);
            EXPECT_EQ(0x7E, got[6]);
            EXPECT_EQ(k < 4 ? 0x0A : 0x06, got[7]);
        }
    }
    transfers();
    select(0);
    uint8_t id[4] = {0x9F, 0, 0, 0}, got[4] = {};
    ASSERT_EQ(0, VexaSpi_WriteRead("spi", id, got, 32));
    EXPECT_EQ((Log{"S", "0x9F", "0x00/0x5A", "0x00/0x40", "0x00/0x10", "P"}), transfers());
}

// A debug-only part kept in BYPASS ahead of U1 on TAP 1 (in the project and on the board): the
// transfers run as on the board without it.
TEST_F(SpiBoard, TransfersOnATapThatAlsoHoldsADeviceInBypass)
{
    VexaSpi_RemoveInterface("spi");
    close();
    ASSERT_TRUE(pelvarntest::writeSerialProject(dir.string(), QV_SHARED_DATA_DIR, true));
    const std::string aheadBoard = (dir / "ahead.board").string();
    {
        std::ifstream in(QV_SOURCE_DIR "/data/serial.board");
        std::ofstream out(aheadBoard);
        for (std::string line; std::getline(in, line);) {
            out << line << "\n";
            if (line == "tap 1")
                out << "  device U9 ${QV_SHARED_DATA_DIR}/bsdl/CortexMx.bsd\n";
        }
    }
    open(aheadBoard);
    ASSERT_FALSE(HasFatalFailure());
    spiSetUp();
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_EQ(0, VexaI2c_SetDevice("bus", 0x50));
    const uint8_t data[3] = {0x20, 0xA5, 0x3C};
    uint8_t ack = 0, back[3] = {};
    ASSERT_EQ(0, VexaI2c_SetFirstRegisterAddress("bus", 0x20));
    EXPECT_EQ(0, VexaI2c_WriteRegisters("bus", data, 3, &ack)) << lastError();
    EXPECT_EQ(1, ack);
    EXPECT_EQ(0xA5, PirrelSim_BusByte("E1", 0x21));
    EXPECT_EQ(0, VexaI2c_ReadRegisters("bus", back, 3, &ack)) << lastError();
    EXPECT_TRUE(std::equal(data, data + 3, back));
    for (int k : {0, 7}) { // F7's select is on the other TAP
        SCOPED_TRACE("F" + std::to_string(k));
        select(k);
        uint8_t id[4] = {0x9F, 0, 0, 0}, got[4] = {};
        ASSERT_EQ(0, VexaSpi_WriteRead("spi", id, got, 32)) << lastError();
        EXPECT_EQ(0x5A, got[1]);
        EXPECT_EQ(0x40, got[2]);
        EXPECT_EQ(0x10 + k, got[3]);
    }
}

// A 1 KiB continuous read.
TEST_F(SpiBoard, ContinuousRead)
{
    select(0);
    for (uint32_t i = 0; i < 1024; ++i)
        ASSERT_EQ(0, PirrelSim_SetBusByte("F0", 0x400 + i, (i * 7 + 3) & 0xFF));
    std::vector<uint8_t> out(4 + 1024, 0), in(4 + 1024, 0);
    out[1] = 0x00;
    out[2] = 0x04;
    out[0] = 0x03;
    ASSERT_EQ(0, VexaSpi_WriteRead("spi", out.data(), in.data(), 8 * 1028)) << lastError();
    for (uint32_t i = 0; i < 1024; ++i)
        ASSERT_EQ((i * 7 + 3) & 0xFF, in[4 + i]) << i;
}

// A transfer that fails part-way leaves SS active (and SCK where it was); the next transfer
// starts from a released select, so the flash takes it as a new command.
TEST_F(SpiBoard, ATransferAfterAFailedOneStartsFromAReleasedSelect)
{
    for (int k : {0, 3, 5}) {
        select(k);
        for (int optimize : {0, 1}) {
            SCOPED_TRACE("F" + std::to_string(k) + " optimize " + std::to_string(optimize));
            ASSERT_EQ(0, VexaSpi_SetOptimizeMode("spi", optimize));
            const uint8_t id[4] = {0x9F, 0, 0, 0};
            uint8_t got[4] = {};
            ASSERT_EQ(0, VexaSpi_WriteRead("spi", id, got, 32)) << lastError();
            EXPECT_EQ(0x5A, got[1]);
            // A high drive after the 11th pin drive fails: SS is active by then, SCK part-way
            // through a byte.
            static int drives;
            drives = 0;
            VexaSim_SetCallHook(
                [](const char *function, void *) {
                    if (std::string(function) == "vexa_DriveVar" && ++drives == 11)
                        VexaSim_FailNext("vexa_DriveHigh", 55, "lost");
                },
                nullptr);
            EXPECT_EQ(55, VexaSpi_WriteRead("spi", id, got, 32));
            VexaSim_SetCallHook(nullptr, nullptr);
            std::fill(got, got + 4, 0xEE);
            ASSERT_EQ(0, VexaSpi_WriteRead("spi", id, got, 32)) << lastError();
            EXPECT_EQ(0x00, got[0]);
            EXPECT_EQ(0x5A, got[1]);
            EXPECT_EQ(0x40, got[2]);
            EXPECT_EQ(0x10 + k, got[3]);
        }
    }
}

// A WriteRead whose scan fails at any of its DR scans, in every optimize mode, leaves the pins
// wherever that scan left them (SS active, SCK part-way, the record of their levels out of step);
// the next transfer sets every pin first and reads the flash's whole ID.
TEST_F(SpiBoard, AFailedScanAtAnyPointIsFollowedByAGoodTransfer)
{
    auto scans = [] {
        size_t n = 0;
        for (int32_t i = 0; i < PirrelSim_CallLogCount(); ++i)
            n += std::string(PirrelSim_CallLogLine(i)).rfind("scan_dr(", 0) == 0;
        return n;
    };
    // The failing transfer: the ID command and one byte of the answer (a byte boundary, the select
    // at both ends, the chain check after it).
    const uint8_t command[2] = {0x9F, 0x00};
    const uint8_t id[4] = {0x9F, 0, 0, 0};
    for (int k : {0, 5}) {
        select(k);
        for (int optimize = 0; optimize <= 3; ++optimize) {
            ASSERT_EQ(0, VexaSpi_SetOptimizeMode("spi", optimize));
            uint8_t got[4] = {};
            PirrelSim_SetCallLog(1);
            PirrelSim_ClearCallLog();
            ASSERT_EQ(0, VexaSpi_WriteRead("spi", command, got, 16)) << lastError();
            const size_t n = scans();
            PirrelSim_SetCallLog(0);
            ASSERT_EQ(0x5A, got[1]);
            for (size_t at = 0; at < n; ++at) {
                SCOPED_TRACE("F" + std::to_string(k) + " optimize " + std::to_string(optimize) + ", DR scan " +
                             std::to_string(at + 1) + " of " + std::to_string(n) + " fails");
                ASSERT_EQ(0, PirrelSim_InjectError("scan_dr", 1, 64, static_cast<int32_t>(at)));
                // The last scan is the one the release flushes: its failure fails the transfer too.
                EXPECT_NE(0, VexaSpi_WriteRead("spi", command, got, 16));
                PirrelSim_ClearInjections();
                std::fill(got, got + 4, 0xEE);
                ASSERT_EQ(0, VexaSpi_WriteRead("spi", id, got, 32)) << lastError();
                EXPECT_EQ(0x00, got[0]);
                EXPECT_EQ(0x5A, got[1]);
                EXPECT_EQ(0x40, got[2]);
                EXPECT_EQ(0x10 + k, got[3]);
            }
        }
    }
}

// A driven line that does not follow its drive (MOSI or SCK stuck at either level, the select held
// inactive) is a bus error naming the line, for a WriteRead and a Write in every optimize mode and
// SPI mode: never an answer of zeros that passes. Once the fault is gone the flash answers again.
TEST_F(SpiBoard, ADrivenLineThatDoesNotFollowIsABusError)
{
    struct Case {
        const char *fault; // "" the good board
        const char *line;
    } cases[] = {
        {"", nullptr},           {"stuck MOSI 0", "MOSI"}, {"stuck MOSI 1", "MOSI"},
        {"stuck SCK 0", "SCK"},  {"stuck SCK 1", "SCK"},   {"stuck %s %d", "SS"},
    };
    for (int k : {0, 3, 5}) {
        select(k);
        const std::string ss = k == 0 ? "SS" : "SS" + std::to_string(k);
        const int inactive = k == 5 ? 0 : 1;
        for (const Case &c : cases) {
            char fault[32];
            std::snprintf(fault, sizeof fault, c.fault, ss.c_str(), inactive);
            if (*fault) {
                ASSERT_EQ(0, PirrelSim_AddFault(fault)) << fault;
            }
            for (int optimize = 0; optimize <= 3; ++optimize) {
                SCOPED_TRACE("F" + std::to_string(k) + " " + (*fault ? fault : "good board") + ", optimize " +
                             std::to_string(optimize));
                ASSERT_EQ(0, VexaSpi_SetOptimizeMode("spi", optimize));
                auto said = [&](int r) {
                    if (!c.line)
                        return r == 0 ? std::string() : lastError();
                    int code = 0;
                    const std::string text = vexa_GetLastError(&code);
                    const std::string want = std::string("bus error: ") + c.line + " pin '";
                    return code == 2 && text.find(want) != std::string::npos ? std::string() : lastError();
                };
                const uint8_t id[4] = {0x9F, 0, 0, 0};
                uint8_t got[4] = {0xEE, 0xEE, 0xEE, 0xEE};
                int r = VexaSpi_WriteRead("spi", id, got, 32);
                EXPECT_EQ(c.line ? 2 : 0, r) << "write / read";
                EXPECT_EQ("", said(r)) << "write / read";
                if (!c.line) {
                    EXPECT_EQ(0x5A, got[1]);
                    EXPECT_EQ(0x10 + k, got[3]);
                }
                const uint8_t wren = 0x06;
                r = VexaSpi_Write("spi", &wren, 8);
                EXPECT_EQ(c.line ? 2 : 0, r) << "write";
                EXPECT_EQ("", said(r)) << "write";
            }
            PirrelSim_ClearFaults();
        }
        const uint8_t id[4] = {0x9F, 0, 0, 0};
        uint8_t got[4] = {};
        ASSERT_EQ(0, VexaSpi_WriteRead("spi", id, got, 32)) << lastError();
        EXPECT_EQ(0x10 + k, got[3]);
    }
}

// A lost TDO (a device whose TDO stays high, or low) would read as all-ones or all-zeros data of a
// bus that answers: a transfer checks the chain of its TAPs before it reports success, whether the chain was broken
// before the interface's first transfer or after a good one, with the project's connection data
// read or without. With a connection path through a device the project does not describe (U9,
// kept in BYPASS by the path, ahead of U1), that device losing its TDO fails the transfer too.
TEST_F(SpiBoard, ALostTdoFailsTheTransferWithTheScanChainError)
{
    const char *direct = "SYNTAX_VERSION 1.2\nDESIGN serialboard\nTESTER_CHANNEL TAP1\nTAP1\nEND_TESTER_CHANNEL\n"
                         "TESTER_CHANNEL TAP2\nTAP2\nEND_TESTER_CHANNEL\n";
    const char *path = "SYNTAX_VERSION 1.2\nDESIGN serialboard\nTESTER_CHANNEL TAP1\nINIT_SEQ\nMV RTI\nEND_INIT_SEQ\n"
                       "IR_SHIFT\nHHHH TAP1\nEND_IR_SHIFT\nDR_SHIFT\n0 TAP1\nEND_DR_SHIFT\nEND_TESTER_CHANNEL\n"
                       "TESTER_CHANNEL TAP2\nTAP2\nEND_TESTER_CHANNEL\n";
    const std::string serial = QV_SOURCE_DIR "/data/serial.board", aheadBoard = (dir / "ahead.board").string();
    {
        std::ifstream in(serial);
        std::ofstream out(aheadBoard);
        for (std::string line; std::getline(in, line);) {
            out << line << "\n";
            if (line == "tap 1")
                out << "  device U9 ${QV_SHARED_DATA_DIR}/bsdl/CortexMx.bsd\n";
        }
    }
    const struct {
        const char *what, *board, *cnn, *lost, *text;
    } projects[] = {
        {"without connection data", nullptr, nullptr, nullptr, nullptr},
        {"with connection data", serial.c_str(), direct, nullptr, nullptr},
        {"through a device ahead", aheadBoard.c_str(), path, "broken U9", "TAP1: the bits shifted in do not come out"},
    };
    for (const auto &project : projects) {
    SCOPED_TRACE(project.what);
    if (project.board) {
        reopen(project.board, project.cnn);
        ASSERT_FALSE(HasFatalFailure());
    }
    select(0);
    ASSERT_EQ(0, VexaI2c_SetDevice("bus", 0x50));
    ASSERT_EQ(0, VexaI2c_SetDevice("two", 0x50));
    const struct {
        const char *what;
        std::function<int()> transfer;
    } transfers[] = {
        {"I2C write",
         [] {
             const uint8_t data = 0x11;
             return VexaI2c_WriteRegisters("bus", &data, 1, nullptr);
         }},
        {"I2C read",
         [] {
             uint8_t byte = 0;
             return VexaI2c_ReadRegisters("bus", &byte, 1, nullptr);
         }},
        {"I2C read, SDA on TAP 2",
         [] {
             uint8_t byte = 0;
             return VexaI2c_ReadRegisters("two", &byte, 1, nullptr);
         }},
        {"I2C discovery",
         [] {
             uint32_t found = 0, retVal = 0;
             VexaI2c_SlaveDiscovery("bus", &found, &retVal);
             return static_cast<int>(retVal);
         }},
        {"SPI write / read",
         [] {
             const uint8_t id[4] = {0x9F, 0, 0, 0};
             uint8_t got[4] = {};
             return VexaSpi_WriteRead("spi", id, got, 32);
         }},
    };
    // With connection data one optimize mode, the one that buffers scans most.
    const std::vector<int> modes = project.cnn ? std::vector<int>{3} : std::vector<int>{1, 3};
    for (const auto &t : transfers)
        for (int optimize : modes)
            // Through the device ahead: one I2C and one SPI transfer of TAP 1.
            if (!project.lost || std::string(t.what) == "I2C read" || std::string(t.what) == "SPI write / read")
            for (bool goodFirst : {false, true})
                for (const char *held : {"", " 0"}) { // TDO held at 1 (open), or at 0
                SCOPED_TRACE(std::string(t.what) + " optimize " + std::to_string(optimize) +
                             (goodFirst ? ", after a good one" : ", broken from the start") +
                             (*held ? ", TDO at 0" : ", TDO at 1"));
                ASSERT_EQ(0, VexaI2c_SetOptimizeMode("bus", optimize));
                ASSERT_EQ(0, VexaI2c_SetOptimizeMode("two", optimize));
                ASSERT_EQ(0, VexaSpi_SetOptimizeMode("spi", optimize));
                if (goodFirst) {
                    ASSERT_EQ(0, t.transfer()) << lastError();
                }
                const bool second = std::string(t.what).find("TAP 2") != std::string::npos;
                const bool ahead = project.lost && !second;
                const std::string lost = ahead ? project.lost : second ? "broken U2" : "broken U1";
                ASSERT_EQ(0, PirrelSim_AddFault((lost + held).c_str()));
                EXPECT_EQ(5030, t.transfer());
                int code = 0;
                const std::string text = vexa_GetLastError(&code);
                EXPECT_EQ(5030, code);
                EXPECT_NE(text.find(ahead    ? project.text
                                    : second ? "TAP2: device B1.U2 does not answer"
                                             : "TAP1: device B1.U1 does not answer"),
                          std::string::npos)
                    << text;
                PirrelSim_ClearFaults();
                // U1's pins were driven with the bits the lost TDO fed it: the first transfer after
                // may still find its bus so (a bus error). The lost TDO fed U1's instruction
                // register too (all ones, BYPASS), which a data scan of the first transfer after
                // finds in its lead bits (the chain's error: the data scans check their own bits).
                if (ahead) {
                    const int settling = t.transfer();
                    EXPECT_TRUE(settling == 0 || settling == 2 || settling == 5030) << settling;
                }
                ASSERT_EQ(0, t.transfer()) << lastError();
            }
    }
}

// A TDO that is lost for a few scans and comes back (a marginal contact) inside a transfer: every
// transfer either fails or gives the true value (the flash's ID, the EEPROM's bytes, the bytes a
// write left in it with their acknowledge), whatever scans the loss covers, in every optimize mode,
// with the project's connection data read; and the next transfer on the healed chain is right.
// The chain check at the end of a transfer sees the healed chain: only the captures of the scans
// whose results are used can tell (each read bit is seen with its clock at both levels).
TEST_F(SpiBoard, ATdoLostForAFewScansNeverGivesWrongData)
{
    const char *direct = "SYNTAX_VERSION 1.2\nDESIGN serialboard\nTESTER_CHANNEL TAP1\nTAP1\nEND_TESTER_CHANNEL\n"
                         "TESTER_CHANNEL TAP2\nTAP2\nEND_TESTER_CHANNEL\n";
    reopen(QV_SOURCE_DIR "/data/serial.board", direct);
    ASSERT_FALSE(HasFatalFailure());
    select(0);
    ASSERT_EQ(0, VexaI2c_SetDevice("bus", 0x50));
    ASSERT_EQ(0, VexaI2c_SetFirstRegisterAddress("bus", 0x20));
    const uint8_t stored[3] = {0x00, 0xFF, 0x96};
    ASSERT_EQ(0, VexaI2c_WriteRegisters("bus", stored, 3, nullptr)) << lastError();
    // The loss: U1's TDO (every line of both buses is on U1) open (reads 1) or held low from DR scan
    // `first` of the transfer for `count` scans, set and cleared between the run time's calls.
    // A data-register scan of the scan-function library, whole or up to Pause-DR (the run time's
    // immediate and multi-scan ways).
    static const auto isDrScan = [](const std::string &line) {
        return line.rfind("scan_dr(", 0) == 0 || line.rfind("scan_to_pause_dr(", 0) == 0;
    };
    static struct {
        int32_t logged, scans, first, count;
        const char *fault;
        bool on;
    } loss;
    auto drScans = [] {
        int32_t n = 0;
        for (int32_t i = 0; i < PirrelSim_CallLogCount(); ++i)
            n += isDrScan(PirrelSim_CallLogLine(i));
        return n;
    };
    // After each run-time call: the TDO is lost for the scans first .. first + count - 1.
    auto hook = [](const char *, void *) {
        for (; loss.logged < PirrelSim_CallLogCount(); ++loss.logged)
            loss.scans += isDrScan(PirrelSim_CallLogLine(loss.logged));
        const bool lost = loss.scans >= loss.first && loss.scans < loss.first + loss.count;
        if (lost != loss.on) {
            lost ? PirrelSim_AddFault(loss.fault) : PirrelSim_ClearFaults();
            loss.on = lost;
        }
    };
    const struct {
        const char *what;
        // "" a failure (unless pass) or the true value, else what was wrong.
        std::function<std::string(bool pass)> transfer;
    } transfers[] = {
        {"SPI ID",
         [](bool pass) {
             const uint8_t id[4] = {0x9F, 0, 0, 0};
             uint8_t got[4] = {0xEE, 0xEE, 0xEE, 0xEE};
             const int r = VexaSpi_WriteRead("spi", id, got, 32);
             if (pass && r != 0)
                 return lastError();
             if (r != 0 || (got[0] == 0x00 && got[1] == 0x5A && got[2] == 0x40 && got[3] == 0x10))
                 return std::string();
             char text[64];
             std::snprintf(text, sizeof text, "0, got %02x%02x%02x%02x", got[0], got[1], got[2], got[3]);
             return std::string(text);
         }},
        {"I2C read",
         [&](bool pass) {
             uint8_t ack = 0, back[3] = {0xEE, 0xEE, 0xEE};
             const int r = VexaI2c_ReadRegisters("bus", back, 3, &ack);
             if (pass && r != 0)
                 return lastError();
             if (r != 0 || (ack == 1 && std::equal(back, back + 3, stored)))
                 return std::string();
             char text[64];
             std::snprintf(text, sizeof text, "0, ack %d, got %02x %02x %02x", ack, back[0], back[1], back[2]);
             return std::string(text);
         }},
        {"I2C write",
         [](bool pass) {
             const uint8_t data[2] = {0x3C, 0xC3};
             for (int i = 0; i < 2; ++i)
                 PirrelSim_SetBusByte("E1", 0x40 + i, 0);
             uint8_t ack = 0;
             EXPECT_EQ(0, VexaI2c_SetFirstRegisterAddress("bus", 0x40));
             const int r = VexaI2c_WriteRegisters("bus", data, 2, &ack);
             EXPECT_EQ(0, VexaI2c_SetFirstRegisterAddress("bus", 0x20));
             if (pass && r != 0)
                 return lastError();
             if (r != 0 || (ack == 1 && PirrelSim_BusByte("E1", 0x40) == 0x3C && PirrelSim_BusByte("E1", 0x41) == 0xC3))
                 return std::string();
             return "0, ack " + std::to_string(ack) + " (the write did not land as answered)";
         }},
    };
    for (const auto &t : transfers)
        for (int optimize = 0; optimize <= 3; ++optimize) {
            ASSERT_EQ(0, VexaSpi_SetOptimizeMode("spi", optimize));
            ASSERT_EQ(0, VexaI2c_SetOptimizeMode("bus", optimize));
            PirrelSim_SetCallLog(1);
            PirrelSim_ClearCallLog();
            ASSERT_EQ("", t.transfer(true)) << t.what << " on the good board";
            const int32_t n = drScans();
            for (int32_t count : {1, 3, 20})
                for (int32_t first : {0, n / 2, std::max(0, n - count)})
                    for (const char *fault : {"broken U1", "broken U1 0"}) {
                        SCOPED_TRACE(std::string(t.what) + ", optimize " + std::to_string(optimize) + ", " + fault + " for " +
                                     std::to_string(count) + " scans from scan " + std::to_string(first) + " of " +
                                     std::to_string(n));
                        PirrelSim_ClearCallLog();
                        loss = {0, 0, first, count, fault, false};
                        if (first == 0) {
                            ASSERT_EQ(0, PirrelSim_AddFault(fault));
                            loss.on = true;
                        }
                        VexaSim_SetCallHook(hook, nullptr);
                        EXPECT_EQ("", t.transfer(false));
                        VexaSim_SetCallHook(nullptr, nullptr);
                        PirrelSim_ClearFaults();
                        // A failed I2C transfer may leave the slave holding SDA: the next transfer
                        // finds a bus error, and a bus clear ends it.
                        EXPECT_EQ("", t.transfer(false)) << "next";
                        if (std::string(t.what) != "SPI ID") {
                            ASSERT_EQ(0, VexaI2c_ClearBus("bus")) << lastError();
                        }
                        EXPECT_EQ("", t.transfer(true)) << "after the loss";
                    }
            PirrelSim_SetCallLog(0);
        }
}

// One bidirectional data pin: the three-wire flash's answer after a Write, with SS driven by the
// script itself (SS mode 4).
TEST_F(SpiBoard, ThreeWireAnswerAfterAWrite)
{
    ASSERT_EQ(0, PirrelSim_SetBusByte("FW", 0x10, 0x3C));
    ASSERT_EQ(0, PirrelSim_SetBusByte("FW", 0x11, 0xA5));
    ASSERT_EQ(0, VexaSpi_CreateInterface("wire", "SCK", "DI", "DO")) << lastError();
    ASSERT_EQ(0, VexaSpi_SetSsMode("wire", 4));
    for (int optimize = 0; optimize <= 3; ++optimize) {
        SCOPED_TRACE(optimize);
        ASSERT_EQ(0, VexaSpi_SetOptimizeMode("wire", optimize));
        ASSERT_EQ(0, vexa_DriveLow("SSW"));
        // The address ends in a 0 bit, which the master leaves on the data pin.
        const uint8_t read[4] = {0x03, 0x00, 0x00, 0x10};
        ASSERT_EQ(0, VexaSpi_Write("wire", read, 32)) << lastError();
        uint8_t got[2] = {};
        ASSERT_EQ(0, VexaSpi_Read("wire", got, 16)) << lastError();
        ASSERT_EQ(0, vexa_DriveHigh("SSW"));
        EXPECT_EQ(0x3C, got[0]);
        EXPECT_EQ(0xA5, got[1]);
    }
}

} // namespace
namespace {

// sigrok-cli's SPI decoder reads the traced bytes both ways for every flash (every SPI mode, bit
// order and select polarity), each in another optimize mode; stacked with its flash decoder it
// names the commands.
TEST_F(SpiBoard, SigrokDecodesTheTraces)
{
    ASSERT_STRNE(QV_SIGROK_CLI, "QV_SIGROK_CLI-NOTFOUND") << "sigrok-cli is needed; scripts/setup installs it";
    const std::string vcd = (dir / "s.vcd").string();
    auto decode = [&](const std::vector<std::string> &args) {
        std::vector<std::string> all{"-I", "vcd", "-i", vcd};
        all.insert(all.end(), args.begin(), args.end());
        const qvp::ProcessResult run = qvp::runProcess(QV_SIGROK_CLI, all, {}, 60000);
        EXPECT_EQ(0, run.exitCode) << run.errorOutput << run.errorText;
        std::string text;
        for (size_t at = 0, end; (end = run.output.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = run.output.substr(at, end - at);
            text += (text.empty() ? "" : " ") + line.substr(line.find(": ") + 2);
        }
        return text;
    };
    for (int k = 0; k < 8; ++k) {
        const std::string flash = "F" + std::to_string(k), ss = k == 0 ? "SS" : "SS" + std::to_string(k);
        SCOPED_TRACE(flash);
        select(k);
        ASSERT_EQ(0, VexaSpi_SetOptimizeMode("spi", k % 4));
        ASSERT_EQ(0, PirrelSim_SetBusByte(flash.c_str(), 0x20, 0xC0 | k));
        ASSERT_EQ(0, PirrelSim_SetBusByte(flash.c_str(), 0x21, 0x3C));
        ASSERT_EQ(0, PirrelSim_TraceVcd(vcd.c_str(), ("SCK,MOSI,MISO," + ss).c_str()));
        const uint8_t id[4] = {0x9F}, read[6] = {0x03, 0x00, 0x00, 0x20};
        uint8_t got[6] = {};
        ASSERT_EQ(0, VexaSpi_WriteRead("spi", id, got, 32)) << lastError();
        ASSERT_EQ(0, VexaSpi_WriteRead("spi", read, got, 48)) << lastError();
        ASSERT_EQ(0, PirrelSim_TraceVcd("", ""));
        const std::string spi = "spi:clk=SCK:mosi=MOSI:miso=MISO:cs=" + ss + ":cpol=" + std::to_string((k % 4) >> 1) +
                                ":cpha=" + std::to_string(k & 1) + ":bitorder=" + (k < 4 ? "msb" : "lsb") +
                                "-first:cs_polarity=" + (k == 5 ? "active-high" : "active-low");
        EXPECT_EQ("9F 00 00 00 03 00 00 20 00 00", decode({"-P", spi, "-A", "spi=mosi-data"}));
        char miso[64];
        std::snprintf(miso, sizeof miso, "00 5A 40 %02X 00 00 00 00 %02X 3C", 0x10 + k, 0xC0 | k);
        EXPECT_EQ(miso, decode({"-P", spi, "-A", "spi=miso-data"}));
        if (k == 0) {
            const std::string named = decode({"-P", spi + ",spiflash", "-A", "spiflash"});
            EXPECT_NE(std::string::npos, named.find("Command: Read identification (RDID)")) << named;
            EXPECT_NE(std::string::npos, named.find("Command: Read data (READ)")) << named;
        }
    }
}

} // namespace
