// The CSE back-end through its exports, on the client library stand-in (libCseJtagClient) that
// drives TAP 1 of the simulated board x5.board (U1 nearest TDI, U2 nearest TDO).
#include "scanwords.h"

#include <scanfunction/sfl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
// The calls answer 0 on success and 1 on failure, with the reason left in sfl_error_nbr and
// sfl_error_msg. C linkage carries no parameter types, so a signature that differs from the
// library's would still link.
int32_t open_sfl(const char*);
int32_t close_sfl();
int32_t tms_reset(uint32_t);
int32_t move_to_state(uint32_t, uint32_t);
int32_t scan_dr(uint32_t, const uint16_t*, uint16_t, uint16_t*);
int32_t scan_ir(uint32_t, const uint16_t*, uint16_t, uint16_t*);
int32_t scan_tdio(uint32_t, const uint16_t*, uint16_t, uint16_t*);
// The length is 32 bits wide here, while scan_dr, scan_ir and scan_tdio can name at most 65535
// bits.
int32_t scanLdr(uint32_t, const uint16_t*, int32_t, uint16_t*, const uint16_t*, const uint16_t*);
int32_t wait_time(uint32_t, uint32_t);
int32_t sfl_error_nbr();
const char* sfl_error_msg();
int32_t sfl_get_interface_type(uint32_t*, uint32_t*, uint32_t*);
int32_t sfl_get_controller_info(const SflControllerInfo**);
int32_t sfl_handle();
const char* CseJtagSim_Log();
void CseJtagSim_ClearLog();
}

namespace {

class Restik : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("CSEJTAG_BOARD", QV_BOARD, 1);
        ::unsetenv("CSEJTAG_FAIL");
        CseJtagSim_ClearLog();
    }
    void TearDown() override
    {
        ::unsetenv("CSEJTAG_FAIL");
        // The handle is 0 while a session is open and -1 otherwise. A test stopped by an ASSERT
        // must not leave its session behind, since the next open_sfl would then be refused with
        // error 4.
        if (sfl_handle() == 0)
            close_sfl();
    }
    // Reading empties the log, so each call returns just the client calls made since the last one.
    // The text is copied before the clear.
    std::string log()
    {
        const std::string text = CseJtagSim_Log();
        CseJtagSim_ClearLog();
        return text;
    }
};

TEST_F(Restik, InterfaceStrings)
{
    struct Case {
        const char* text;
        int32_t result, error;
        const char* opened; // the client's open line
        // The unit comes from the digit, and is 1 without one: "usb" gives unit 1 and Port=USB21,
        // "USB3" gives unit 3 and Port=USB23.
        uint32_t type, unit;
    } cases[] = {
        {"usb", 0, 0, "target_open xilinx_platformusb Port=USB21 frequency=1500000", 10, 1},
        {"USB3", 0, 0, "target_open xilinx_platformusb Port=USB23 frequency=1500000", 10, 3},
        {"lpt2", 0, 0, "target_open xilinx_parallel Port=LPT2 frequency=1250000", 9, 2},
        {"usb0", 1, 5, nullptr, 0, 0},
        {"usbx", 1, 5, nullptr, 0, 0},
        {"com1", 1, 5, nullptr, 0, 0},
        {nullptr, 1, 5, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        // Drops what the previous case's close logged, or a refused string would not show an empty
        // log.
        log();
        EXPECT_EQ(open_sfl(c.text), c.result);
        EXPECT_EQ(sfl_error_nbr(), c.error);
        const std::string calls = log();
        if (!c.opened) {
            EXPECT_EQ(calls, "") << "nothing reaches the client library";
            continue;
        }
        // The newline pins the end of the line; without it 1500000 would also match 15000000.
        EXPECT_NE(calls.find(std::string(c.opened) + "\n"), std::string::npos) << calls;
        // The third value starts at 9 so that reading 0 proves the call wrote it.
        uint32_t type = 0, unit = 0, third = 9;
        EXPECT_EQ(sfl_get_interface_type(&type, &unit, &third), 0);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(unit, c.unit);
        EXPECT_EQ(third, 0u);
        EXPECT_EQ(open_sfl("usb"), 1);
        EXPECT_EQ(sfl_error_nbr(), 4);
        EXPECT_EQ(close_sfl(), 0);
    }
}

TEST_F(Restik, OpenFailuresAndRetries)
{
    // A failing open without a message is tried again without parameters.
    ::setenv("CSEJTAG_FAIL", "target_open_params", 1);
    testing::internal::CaptureStdout();
    ASSERT_EQ(open_sfl("usb"), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" Re-try call with no address param: CseJtag_target_open(null)\n"), std::string::npos) << out;
    // The newline right after the cable name tells the retry from the first attempt, whose line
    // goes on with the port and frequency.
    EXPECT_NE(log().find("target_open xilinx_platformusb\n"), std::string::npos);
    EXPECT_EQ(close_sfl(), 0);

    // With a message there is no retry; the client's words become the error text.
    ::setenv("CSEJTAG_FAIL", "target_open=256", 1);
    EXPECT_EQ(open_sfl("usb"), 1);
    EXPECT_EQ(sfl_error_nbr(), 100);
    EXPECT_STREQ(sfl_error_msg(), "Xilinx CSEJTAG Error: target_open failed");
    std::string calls = log();
    EXPECT_EQ(calls.find("target_open xilinx_platformusb\n"), std::string::npos) << calls;

    // A failure after the session exists undoes it: target closed, session destroyed, 100.
    ::setenv("CSEJTAG_FAIL", "target_lock", 1);
    EXPECT_EQ(open_sfl("usb"), 1);
    EXPECT_EQ(sfl_error_nbr(), 100);
    EXPECT_STREQ(sfl_error_msg(), "RESTIK: 100 - Xilinx CSEJTAG Returned Error");
    calls = log();
    // One search string for four lines checks their order and that nothing comes between them.
    EXPECT_NE(calls.find("target_lock 5000\ntarget_lock -> failed\ntarget_close\nsession_destroy\n"), std::string::npos)
        << calls;
    EXPECT_EQ(sfl_handle(), -1);

    // Close runs all three steps even when the first fails, and answers 0.
    ::setenv("CSEJTAG_FAIL", "target_unlock", 1);
    // The fault is set before the open but strikes only at the unlock, so the open still has to
    // succeed.
    ASSERT_EQ(open_sfl("usb"), 0);
    log();
    testing::internal::CaptureStdout();
    EXPECT_EQ(close_sfl(), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(" --close_sfl(): FAILED\n"), std::string::npos);
    EXPECT_EQ(log(), "target_unlock\ntarget_unlock -> failed\ntarget_close\nsession_destroy\n");
    EXPECT_EQ(sfl_error_nbr(), 100);
    EXPECT_EQ(sfl_handle(), -1);
}

TEST_F(Restik, ScansOnTheBoard)
{
    ASSERT_EQ(open_sfl("usb"), 0);
    testing::internal::CaptureStdout();
    ASSERT_EQ(tms_reset(1), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("SFLDLL> tms_reset()\n"), std::string::npos);
    Words tdo(4);
    // After the reset both devices select IDCODE, so 64 bits hold two codes of 32. U2 is nearest
    // TDO and comes out first.
    ASSERT_EQ(scan_dr(1, nullptr, 64, tdo.data()), 0);
    EXPECT_EQ(bits(tdo, 0, 32), 0x4BA00477u);
    EXPECT_EQ(bits(tdo, 32, 32), 0x16435041u);
    // BYPASS: TDO is TDI two bits later.
    const Words ones(1, 0x01FF);
    ASSERT_EQ(scan_ir(1, ones.data(), 9, nullptr), 0);
    Words in = {0x1234, 0xBEEF}, out(2);
    ASSERT_EQ(scan_dr(1, in.data(), 32, out.data()), 0);
    // Each device adds one bypass bit, so out bit 2 is in bit 0 and out bit 31 is in bit 29. The
    // last two input bits are still in the chain.
    EXPECT_EQ(bits(out, 2, 30), bits(in, 0, 30));
    // TDIO in Run-Test/Idle: the pins clock the TAP where it is; TDO is not driven there.
    Words tdio(2, 0);
    ASSERT_EQ(scan_tdio(1, in.data(), 20, tdio.data()), 0);
    // Twenty ones: an undriven TDO reads as 1.
    EXPECT_EQ(bits(tdio, 0, 20), 0xFFFFFu);
    ASSERT_EQ(scan_dr(1, in.data(), 32, out.data()), 0) << "still in Run-Test/Idle";
    EXPECT_EQ(bits(out, 2, 30), bits(in, 0, 30));

    log();
    const Words mask(1, 1);
    EXPECT_EQ(scanLdr(1, nullptr, 8, nullptr, nullptr, mask.data()), 1);
    EXPECT_EQ(sfl_error_nbr(), 5);
    EXPECT_EQ(scanLdr(1, nullptr, 524281, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(sfl_error_nbr(), 12);
    EXPECT_EQ(log(), "") << "refused before any client call";
    EXPECT_EQ(wait_time(10, 1), 1);
    EXPECT_EQ(sfl_error_nbr(), 321);
    EXPECT_STREQ(sfl_error_msg(), "RESTIK: 321 - Unknown error");
    // State 1 is valid on TAP 1, so error 22 is about the TAP number 2.
    EXPECT_EQ(move_to_state(2, 1), 1);
    EXPECT_EQ(sfl_error_nbr(), 22);

    const SflControllerInfo* info = nullptr;
    ASSERT_EQ(sfl_get_controller_info(&info), 0);
    EXPECT_EQ(info->flags, 0x00031C0Fu);
    EXPECT_EQ(info->maxTck, 24000u);
    // The clock values are in kHz: the open line's frequency=1500000 appears here as 1500.
    EXPECT_EQ(info->currentTck, 1500u);
    EXPECT_EQ(close_sfl(), 0);
    EXPECT_EQ(tms_reset(1), 1);
    EXPECT_EQ(sfl_error_nbr(), 61);
    // This session stays open at the end of the test and is closed by TearDown.
    ASSERT_EQ(open_sfl("lpt1"), 0);
    ASSERT_EQ(sfl_get_controller_info(&info), 0);
    EXPECT_EQ(info->secondType, 8u);
    EXPECT_EQ(info->maxTck, 5000u);
    EXPECT_EQ(info->minTck, 200u);
    EXPECT_EQ(info->currentTck, 1250u);
}

} // namespace
