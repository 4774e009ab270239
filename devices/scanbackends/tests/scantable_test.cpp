// The operations that both back-ends offer, run through one table of cases on each of them: the
// blaster back-end (libquimbel over the cable stand-in) and the CSE back-end (librestik over the
// client library stand-in), both on TAP 1 of x5.board (U1 nearest TDI, U2 nearest TDO). Each case
// is checked where it matters: the state the simulated TAP is really in, and the data a following
// scan reads from it.
#include "scanwords.h"

#include <scanfunction/sfl.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>

namespace {

// The operations as exported by name; those a back-end lacks stay null.
struct Backend {
    std::string name;
    void* library = nullptr;
    int32_t (*open_sfl)(const char*) = nullptr;
    int32_t (*close_sfl)() = nullptr;
    int32_t (*tms_reset)(uint32_t) = nullptr;
    int32_t (*move_to_state)(uint32_t, uint32_t) = nullptr;
    int32_t (*scan_dr)(uint32_t, const uint16_t*, uint16_t, uint16_t*) = nullptr;
    int32_t (*scan_ir)(uint32_t, const uint16_t*, uint16_t, uint16_t*) = nullptr;
    int32_t (*scan_to_pause_dr)(uint32_t, const uint16_t*, uint16_t, uint16_t*) = nullptr;
    int32_t (*scan_to_pause_ir)(uint32_t, const uint16_t*, uint16_t, uint16_t*) = nullptr;
    int32_t (*scan_set_stop_state)(uint32_t, uint32_t) = nullptr;
    int32_t (*wait_tck)(uint32_t) = nullptr;
    int32_t (*sfl_runtest)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) = nullptr;
    int32_t (*multi_scan_ir)(uint32_t, const uint16_t*, uint16_t, uint32_t) = nullptr;
    int32_t (*scan_set_buffering)(uint32_t) = nullptr;
    int32_t (*sfl_error_nbr)() = nullptr;
    int32_t (*x_sflHandle)() = nullptr;
    const char* (*tapState)() = nullptr;                   // the client stand-in's
    const char* (*cableTapState)(int32_t) = nullptr;       // the cable stand-in's

    template <class F>
    void bind(F& f, const char* symbol)
    {
        f = reinterpret_cast<F>(::dlsym(library, symbol));
    }

    // The state of the simulated TAP once everything sent has reached it.
    std::string state()
    {
        if (tapState) {
            const char* s = tapState();
            return s ? s : "<none>";
        }
        EXPECT_EQ(scan_set_buffering(2), 0) << "flush and wait";
        void* cable = ::dlopen(QV_QUARTUS_DIR "/bin64/libjtag_hw_simblaster.so", RTLD_NOW | RTLD_NOLOAD);
        if (!cable)
            return "<no cable>";
        cableTapState = reinterpret_cast<const char* (*)(int32_t)>(::dlsym(cable, "jtag_hw_simblaster_tap_state"));
        const char* s = cableTapState ? cableTapState(x_sflHandle()) : nullptr;
        ::dlclose(cable);
        return s ? s : "<none>";
    }
};

// IR values of the chain: U2 (4 bits) is shifted first, then U1 (5 bits).
const Words kBypassIr = {0x01FF};
const Words kIdcodeIr = {0x001E}; // U2 IDCODE 1110, U1 IDCODE 00001
const uint32_t kIdU2 = 0x4BA00477u, kIdU1 = 0x16435041u;

// The results of operations run in order: 0 when all were done.
int32_t all(std::initializer_list<int32_t> results)
{
    for (int32_t r : results)
        if (r != 0)
            return r;
    return 0;
}

class ScanTable : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        ::setenv("QUARTUS_ROOTDIR", QV_QUARTUS_DIR, 1);
        ::setenv("JTAG_HW_SIMBLASTER_BOARD", QV_BOARD, 1);
        ::setenv("CSEJTAG_BOARD", QV_BOARD, 1);
        ::unsetenv("JTAG_HW_SIMBLASTER");
        ::unsetenv("CSEJTAG_FAIL");
        b.name = GetParam();
        b.library = ::dlopen(b.name == "quimbel" ? QV_QUIMBEL : QV_RESTIK, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(b.library, nullptr) << ::dlerror();
        b.bind(b.open_sfl, "open_sfl");
        b.bind(b.close_sfl, "close_sfl");
        b.bind(b.tms_reset, "tms_reset");
        b.bind(b.move_to_state, "move_to_state");
        b.bind(b.scan_dr, "scan_dr");
        b.bind(b.scan_ir, "scan_ir");
        b.bind(b.scan_to_pause_dr, "scan_to_pause_dr");
        b.bind(b.scan_to_pause_ir, "scan_to_pause_ir");
        b.bind(b.scan_set_stop_state, "scan_set_stop_state");
        b.bind(b.wait_tck, "wait_tck");
        b.bind(b.sfl_runtest, "sfl_runtest");
        b.bind(b.multi_scan_ir, "multi_scan_ir");
        b.bind(b.scan_set_buffering, "scan_set_buffering");
        b.bind(b.sfl_error_nbr, "sfl_error_nbr");
        b.bind(b.x_sflHandle, "x_sflHandle");
        b.bind(b.tapState, "CseJtagSim_TapState");
        ASSERT_EQ(b.open_sfl(b.name == "quimbel" ? "simblaster[USB-1]" : "usb"), 0) << b.sfl_error_nbr();
    }
    void TearDown() override
    {
        if (b.library) {
            b.close_sfl();
            ::dlclose(b.library);
        }
    }

    // What the instruction in force makes a 64-bit DR scan from Run-Test/Idle read: "IDCODE" (both
    // identification codes), "BYPASS" (two bypass bits of 0, then TDI) or "other".
    std::string register64()
    {
        if (b.move_to_state(1, SFL_STATE_RTI) != 0)
            return "move failed";
        const Words in = {0x1234, 0x5678, 0x9ABC, 0x0DEF};
        Words out(4);
        if (b.scan_dr(1, in.data(), 64, out.data()) != 0)
            return "scan failed " + std::to_string(b.sfl_error_nbr());
        if (bits(out, 0, 32) == kIdU2 && bits(out, 32, 32) == kIdU1)
            return "IDCODE";
        if (bits(out, 0, 2) == 0 && bits(out, 2, 30) == bits(in, 0, 30) && bits(out, 32, 30) == bits(in, 30, 30))
            return "BYPASS";
        return "other";
    }

    Backend b;
};

TEST_P(ScanTable, OperationsReachTheStatesAndDataTheyName)
{
    struct Case {
        const char* name;
        const char* only; // the back-end that has the operation, null for both
        std::function<int32_t(Backend&)> run;
        const char* state;    // of the simulated TAP afterwards
        const char* register_; // what a DR scan from Run-Test/Idle then reads (null: not checked)
    };
    // A path through Capture-IR without a shift leaves the captured IR values as the instruction.
    const char* const kIrCaptured = nullptr;
    static Words tdo(4);
    const Case cases[] = {
        {"scan_to_pause_dr", nullptr, [](Backend& b) { return b.scan_to_pause_dr(1, nullptr, 64, tdo.data()); },
         "DRPAUSE", "IDCODE"},
        {"scan_to_pause_ir", nullptr, [](Backend& b) { return b.scan_to_pause_ir(1, kBypassIr.data(), 9, nullptr); },
         "IRPAUSE", "BYPASS"},
        {"move_to_state 1", nullptr, [](Backend& b) { return b.move_to_state(1, 1); }, "RESET", "IDCODE"},
        {"move_to_state 2", nullptr, [](Backend& b) { return b.move_to_state(1, 2); }, "IDLE", "IDCODE"},
        {"move_to_state 3", nullptr, [](Backend& b) { return b.move_to_state(1, 3); }, "DRPAUSE", "IDCODE"},
        {"move_to_state 4", nullptr, [](Backend& b) { return b.move_to_state(1, 4); }, "IRPAUSE", kIrCaptured},
        {"move_to_state from Pause-IR to Pause-DR", nullptr,
         [](Backend& b) { return all({b.move_to_state(1, 4), b.move_to_state(1, 3)}); }, "DRPAUSE", kIrCaptured},
        {"move_to_state from Pause-DR to Test-Logic-Reset", nullptr,
         [](Backend& b) { return all({b.move_to_state(1, 3), b.move_to_state(1, 1)}); }, "RESET", "IDCODE"},
        {"wait_tck in Test-Logic-Reset", nullptr,
         [](Backend& b) { return all({b.scan_set_stop_state(1, 0), b.move_to_state(1, 1), b.wait_tck(7)}); }, "RESET",
         "IDCODE"},
        {"wait_tck in Run-Test/Idle", nullptr, [](Backend& b) { return b.wait_tck(7); }, "IDLE", "IDCODE"},
        {"wait_tck in Pause-DR", nullptr,
         [](Backend& b) { return all({b.scan_set_stop_state(3, 0), b.move_to_state(1, 3), b.wait_tck(7)}); }, "DRPAUSE",
         "IDCODE"},
        {"sfl_runtest in Run-Test/Idle ending in Pause-DR", "restik",
         [](Backend& b) { return b.sfl_runtest(1, 2, 10, 0, 3); }, "DRPAUSE", "IDCODE"},
        {"sfl_runtest in Test-Logic-Reset ending in Pause-IR", "restik",
         [](Backend& b) { return b.sfl_runtest(1, 1, 10, 0, 4); }, "IRPAUSE", kIrCaptured},
        {"stop state 1, then scan_ir", nullptr,
         [](Backend& b) { return all({b.scan_set_stop_state(1, 0), b.scan_ir(1, kBypassIr.data(), 9, nullptr)}); },
         "RESET", "IDCODE"},
        {"stop state 2, then scan_ir", nullptr,
         [](Backend& b) { return all({b.scan_set_stop_state(2, 0), b.scan_ir(1, kBypassIr.data(), 9, nullptr)}); }, "IDLE",
         "BYPASS"},
        {"stop state 3, then scan_ir", nullptr,
         [](Backend& b) { return all({b.scan_set_stop_state(3, 0), b.scan_ir(1, kBypassIr.data(), 9, nullptr)}); },
         "DRPAUSE", "BYPASS"},
        {"stop state 4, then scan_ir", nullptr,
         [](Backend& b) { return all({b.scan_set_stop_state(4, 0), b.scan_ir(1, kBypassIr.data(), 9, nullptr)}); },
         "IRPAUSE", kIrCaptured},
        {"stop state 1, then scan_dr", nullptr,
         [](Backend& b) { return all({b.scan_set_stop_state(1, 0), b.scan_dr(1, nullptr, 64, tdo.data())}); }, "RESET",
         "IDCODE"},
        {"stop state 3, then scan_dr", nullptr,
         [](Backend& b) { return all({b.scan_set_stop_state(3, 0), b.scan_dr(1, nullptr, 64, tdo.data())}); }, "DRPAUSE",
         "IDCODE"},
        {"stop state 4, then scan_dr", nullptr,
         [](Backend& b) { return all({b.scan_set_stop_state(4, 0), b.scan_dr(1, nullptr, 64, tdo.data())}); }, "IRPAUSE", kIrCaptured},
        {"multi_scan_ir: the last block is the instruction", "quimbel",
         [](Backend& b) {
             const Words blocks = {kIdcodeIr[0], kBypassIr[0]};
             return b.multi_scan_ir(1, blocks.data(), 9, 2);
         },
         "IDLE", "BYPASS"},
        {"multi_scan_ir: IDCODE after BYPASS", "quimbel",
         [](Backend& b) {
             const Words blocks = {kBypassIr[0], kIdcodeIr[0]};
             return b.multi_scan_ir(1, blocks.data(), 9, 2);
         },
         "IDLE", "IDCODE"},
    };
    for (const Case& c : cases) {
        if (c.only && b.name != c.only)
            continue;
        SCOPED_TRACE(b.name + ": " + c.name);
        // From Run-Test/Idle with the default stop state and the identification codes selected.
        ASSERT_EQ(b.scan_set_stop_state(2, 0), 0);
        ASSERT_EQ(b.tms_reset(1), 0);
        ASSERT_EQ(b.move_to_state(1, 2), 0);
        tdo.assign(4, 0xFFFF);
        EXPECT_EQ(c.run(b), 0) << b.sfl_error_nbr();
        EXPECT_EQ(b.state(), c.state);
        if (std::string(c.name).find("scan_dr") != std::string::npos ||
            std::string(c.name).find("scan_to_pause_dr") != std::string::npos) {
            EXPECT_EQ(bits(tdo, 0, 32), kIdU2) << "the scan's own TDO";
            EXPECT_EQ(bits(tdo, 32, 32), kIdU1);
        }
        ASSERT_EQ(b.scan_set_stop_state(2, 0), 0);
        if (c.register_) {
            EXPECT_EQ(register64(), c.register_);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ScanTable, ::testing::Values("quimbel", "restik"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
