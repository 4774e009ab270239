// The blaster back-end through its exports, on the cable library stand-in (libjtag_hw_simblaster)
// that drives TAP 1 of the simulated board x5.board (U1 nearest TDI, U2 nearest TDO).
#include "scanwords.h"

#include <scanfunction/sfl.h>

#include <qvplatform/clock.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
int32_t open_sfl(const char*);
int32_t close_sfl();
// The x_ functions take a session number, which x_openSfl() returns through its first argument;
// the plain names work without one and allow a single open session.
int32_t x_openSfl(int32_t*, const char*);
int32_t x_closeSfl(int32_t);
int32_t x_tmsReset(int32_t, uint32_t);
int32_t x_scanGetState(int32_t, uint32_t, uint32_t*);
int32_t x_scanDr(int32_t, uint32_t, const uint16_t*, uint16_t, uint16_t*);
int32_t x_sflErrorNbr(int32_t);
int32_t tms_reset(uint32_t);
int32_t move_to_state(uint32_t, uint32_t);
int32_t scan_dr(uint32_t, const uint16_t*, uint16_t, uint16_t*);
int32_t scan_ir(uint32_t, const uint16_t*, uint16_t, uint16_t*);
int32_t scan_to_pause_dr(uint32_t, const uint16_t*, uint16_t, uint16_t*);
int32_t scan_to_pause_ir(uint32_t, const uint16_t*, uint16_t, uint16_t*);
// The arguments after the length are the TDO buffer, the expected bits and the mask. A mismatch
// does not fail the call; it is read through get_cmp_errors().
int32_t scan_dr_cmp(uint32_t, const uint16_t*, uint16_t, uint16_t*, const uint16_t*, const uint16_t*);
int32_t scan_ir_cmp(uint32_t, const uint16_t*, uint16_t, uint16_t*, const uint16_t*, const uint16_t*);
int32_t scanLdr(uint32_t, const uint16_t*, int32_t, uint16_t*, const uint16_t*, const uint16_t*);
int32_t multi_scan_dr(uint32_t, const uint16_t*, uint16_t, uint32_t, uint16_t*);
int32_t get_cmp_errors(uint32_t*);
int32_t clear_cmp_errors();
int32_t scan_set_stop_state(uint32_t, uint32_t);
int32_t scan_assume_state(uint32_t, uint32_t);
int32_t scan_get_state(uint32_t, uint32_t*);
int32_t set_scan_frequency(uint32_t);
int32_t wait_time(uint32_t, uint32_t);
int32_t scan_set_buffering(uint32_t);
int32_t sfl_error_nbr();
const char* sfl_error_msg();
int32_t sfl_get_interface_type(uint32_t*, uint32_t*, uint32_t*);
int32_t sfl_get_controller_info(const SflControllerInfo**);
int32_t sfl_get_controller_type(uint32_t*);
int32_t sfl_get_pod_type(uint32_t*);
}

namespace {

// Returns the cable library's log and empties it, so a call whose result is dropped serves to
// discard what came before. Tests do this just before the step they examine.
std::string cableLog()
{
    // RTLD_NOLOAD finds the library only if it is already loaded, so asking for the log cannot
    // load it by itself. The second try uses the full path, in case the bare name is not matched.
    void* lib = ::dlopen("libjtag_hw_simblaster.so", RTLD_NOW | RTLD_NOLOAD);
    if (!lib)
        lib = ::dlopen((std::string(QV_QUARTUS_DIR) + "/bin64/libjtag_hw_simblaster.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!lib)
        return "";
    auto get = reinterpret_cast<const char* (*)()>(::dlsym(lib, "jtag_hw_simblaster_log"));
    // Copied into a string before the log is cleared, since the returned pointer belongs to the
    // library.
    std::string text = get ? get() : "";
    if (auto clear = reinterpret_cast<void (*)()>(::dlsym(lib, "jtag_hw_simblaster_clear_log")))
        clear();
    ::dlclose(lib);
    return text;
}

// The TMS levels of the logged clocks and shifts, one character per TCK.
std::string tmsOf(const std::string& log)
{
    std::istringstream in(log);
    std::string line, out;
    while (std::getline(in, line)) {
        // A line "shift tms=0 n=7" adds seven zeros. Lines of another form, such as flush or
        // delay, match neither pattern and add nothing.
        int tms = 0, tdi = 0;
        unsigned n = 0;
        if (std::sscanf(line.c_str(), "clock tms=%d tdi=%d n=%u", &tms, &tdi, &n) == 3 ||
            std::sscanf(line.c_str(), "shift tms=%d n=%u", &tms, &n) == 2)
            out.append(n, tms ? '1' : '0');
    }
    return out;
}

class Quimbel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("QUARTUS_ROOTDIR", QV_QUARTUS_DIR, 1);
        ::setenv("JTAG_HW_SIMBLASTER_BOARD", QV_BOARD, 1);
        ::unsetenv("JTAG_HW_SIMBLASTER");
        char folder[] = "/tmp/quimbel_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        folder_ = folder;
        ::setenv("QV_SETTINGS", (folder_ + "/settings.ini").c_str(), 1);
    }
    // The result of the close is not checked, as many tests have closed their session already.
    void TearDown() override
    {
        close_sfl();
        std::system(("rm -rf '" + folder_ + "'").c_str());
    }
    // The options go into the environment and stay there for later opens in the same test; SetUp()
    // removes them for the next test. Since a second open is refused, a test must close before it
    // calls this again.
    void open(const char* options = nullptr)
    {
        if (options)
            ::setenv("JTAG_HW_SIMBLASTER", options, 1);
        ASSERT_EQ(open_sfl("simblaster[USB-1]"), 0) << sfl_error_nbr();
        // Drops what the open itself logged, so the tests see their own operations only.
        cableLog();
    }
    std::string folder_;
};

TEST_F(Quimbel, OpenFindsTheCableLibrary)
{
    cableLog();
    ASSERT_EQ(open_sfl("simblaster[USB-1]"), 0) << sfl_error_nbr();
    EXPECT_NE(cableLog().find("open [USB-1] session 1"), std::string::npos);
    // number and third start at 9, which is not an expected answer, so the checks show that they
    // were written.
    uint32_t type = 0, number = 9, third = 9;
    ASSERT_EQ(sfl_get_interface_type(&type, &number, &third), 0);
    EXPECT_EQ(type, 8u);
    EXPECT_EQ(number, 1u);
    EXPECT_EQ(third, 0u);
    // A second open is refused and leaves the first session alone.
    EXPECT_EQ(open_sfl("simblaster"), 1);
    EXPECT_EQ(sfl_error_nbr(), 4);
    EXPECT_EQ(tms_reset(1), 0);
    EXPECT_EQ(close_sfl(), 0);

    // The install-path look-up stands in when QUARTUS_ROOTDIR is not set; no port: number 0.
    ::unsetenv("QUARTUS_ROOTDIR");
    // SetUp() has pointed QV_SETTINGS at this file, so the look-up reads the test's own settings
    // and not the user's.
    std::FILE* f = std::fopen((folder_ + "/settings.ini").c_str(), "w");
    std::fprintf(f, "[Quartus]\nQuartus Install Directory=%s\n", QV_QUARTUS_DIR);
    std::fclose(f);
    ASSERT_EQ(open_sfl("simblaster"), 0) << sfl_error_nbr();
    ASSERT_EQ(sfl_get_interface_type(&type, &number, &third), 0);
    EXPECT_EQ(number, 0u);
    EXPECT_EQ(close_sfl(), 0);

    // Not found anywhere, or without a driver table: 308 and nothing stays loaded.
    ::setenv("QUARTUS_ROOTDIR", QV_QUARTUS_DIR, 1);
    EXPECT_EQ(open_sfl("nosuchcable[USB-1]"), 1);
    EXPECT_EQ(sfl_error_nbr(), 308);
    ::setenv("JTAG_HW_SIMBLASTER", "notable", 1);
    EXPECT_EQ(open_sfl("simblaster"), 1);
    EXPECT_EQ(sfl_error_nbr(), 308);
    ::unsetenv("JTAG_HW_SIMBLASTER");
    // Cable names that are no plain names never reach a file look-up.
    cableLog();
    // A path, a space, an empty name and a name of 104 characters all give 5, the wrong-parameter
    // error, and not the 308 of a library that was not found.
    for (const std::string& name : std::vector<std::string>{"../bin64/simblaster", "sim blaster", "", std::string(104, 'a')}) {
        EXPECT_EQ(open_sfl(name.c_str()), 1) << name;
        EXPECT_EQ(sfl_error_nbr(), 5) << name;
    }
    EXPECT_EQ(std::string(QV_QUARTUS_DIR).empty(), false);
    // Operations without an open session.
    EXPECT_EQ(tms_reset(1), 1);
    EXPECT_EQ(sfl_error_nbr(), 61);
}

TEST_F(Quimbel, SessionsStayApart)
{
    int32_t a = 0, b = 0;
    ASSERT_EQ(x_openSfl(&a, "simblaster[USB-1]"), 0);
    ASSERT_EQ(x_openSfl(&b, "simblaster[USB-2]"), 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(x_tmsReset(a, 1), 0);
    uint32_t sa = 9, sb = 9;
    EXPECT_EQ(x_scanGetState(a, 1, &sa), 0);
    EXPECT_EQ(x_scanGetState(b, 1, &sb), 0);
    // The reset on a shows up in a alone: a is in state 1, Test-Logic-Reset, while b still reports
    // 0, unknown.
    EXPECT_EQ(sa, 1u);
    EXPECT_EQ(sb, 0u);
    // Each session has its own board: b's TAP is still in an unknown state and refuses a scan.
    Words tdo(4);
    EXPECT_EQ(x_scanDr(b, 1, nullptr, 64, tdo.data()), 1);
    EXPECT_EQ(x_scanDr(a, 1, nullptr, 64, tdo.data()), 0);
    EXPECT_EQ(bits(tdo, 0, 32), 0x4BA00477u);
    EXPECT_EQ(x_closeSfl(a), 0);
    EXPECT_EQ(x_closeSfl(b), 0);
    // The number is no longer valid after the first close, so a second close is refused.
    EXPECT_EQ(x_closeSfl(b), 1);
}

TEST_F(Quimbel, TmsPaths)
{
    open();
    Words none(1);
    // Right after the open the state is unknown: scans fail with 308.
    EXPECT_EQ(scan_dr(1, none.data(), 1, nullptr), 1);
    EXPECT_EQ(sfl_error_nbr(), 308);
    // Each row sets the starting state, runs one operation and compares the exact TMS levels it
    // clocked and the state reported afterwards. States are 1 for Test-Logic-Reset, 2 for
    // Run-Test/Idle, 3 for Pause-DR and 4 for Pause-IR.
    struct Case {
        const char* name;
        uint32_t from; // state assumed first
        std::function<int32_t()> op;
        // One character per TCK, split by phase. For the 8-bit DR scan, 100 goes through Select-DR
        // and Capture-DR to Shift-DR, seven zeros shift seven bits, the 1 shifts the eighth while
        // leaving for Exit1-DR, and 10 goes through Update-DR to Run-Test/Idle. A scan continued
        // from Pause-DR starts with 1 0, through Exit2-DR back to Shift-DR, and captures nothing
        // new.
        const char* tms;
        uint32_t after;
    } cases[] = {
        {"tms_reset", 2, [] { return tms_reset(1); }, "11111", 1},
        {"TLR to RTI", 1, [] { return move_to_state(1, 2); }, "0", 2},
        {"TLR to TLR", 1, [] { return move_to_state(1, 1); }, "0111", 1},
        {"RTI to Pause-DR", 2, [] { return move_to_state(1, 3); }, "1010", 3},
        {"RTI to Pause-IR", 2, [] { return move_to_state(1, 4); }, "11010", 4},
        {"Pause-DR to RTI", 3, [] { return move_to_state(1, 2); }, "110", 2},
        {"Pause-IR to TLR", 4, [] { return move_to_state(1, 1); }, "11111", 1},
        {"DR scan of 8 bits", 2, [] { return scan_dr(1, nullptr, 8, nullptr); }, "100" "0000000" "1" "10", 2},
        {"IR scan of 3 bits from TLR", 1, [] { return scan_ir(1, nullptr, 3, nullptr); }, "0" "110" "0" "00" "1" "10", 2},
        {"DR scan to pause", 2, [] { return scan_to_pause_dr(1, nullptr, 4, nullptr); }, "100" "000" "1" "0", 3},
        {"DR scan continued from Pause-DR", 3, [] { return scan_dr(1, nullptr, 4, nullptr); }, "1" "0" "000" "1" "10", 2},
        {"DR scan of 0 bits from Pause-DR", 3, [] { return scan_dr(1, nullptr, 0, nullptr); }, "1" "10", 2},
        {"IR scan of 0 bits from Pause-IR", 4, [] { return scan_ir(1, nullptr, 0, nullptr); }, "1" "10", 2},
        {"IR scan from Pause-DR", 3, [] { return scan_to_pause_ir(1, nullptr, 2, nullptr); }, "11" "110" "0" "0" "1" "0", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(scan_assume_state(1, c.from), 0);
        // Emptied after the starting state is set, so the levels compared below come from the
        // operation alone.
        cableLog();
        EXPECT_EQ(c.op(), 0) << sfl_error_nbr();
        EXPECT_EQ(tmsOf(cableLog()), c.tms);
        uint32_t state = 0;
        EXPECT_EQ(scan_get_state(1, &state), 0);
        EXPECT_EQ(state, c.after);
    }
    // Stop states 1, 3 and 4 after a DR scan from RTI.
    const struct {
        uint32_t stop;
        // The path from Exit1-DR on: for stop state 3, 11010 goes through Update-DR, Select-DR,
        // Capture-DR and Exit1-DR to Pause-DR. For 4, one more 1 leads over to the IR side.
        const char* tail;
    } stops[] = {{1, "1111"}, {3, "11010"}, {4, "111010"}};
    for (const auto& s : stops) {
        ASSERT_EQ(scan_set_stop_state(s.stop, 0), 0);
        ASSERT_EQ(scan_assume_state(1, 2), 0);
        cableLog();
        EXPECT_EQ(scan_dr(1, nullptr, 2, nullptr), 0);
        // 100 enters Shift-DR; the 0 and the 1 shift the two bits, the second one while leaving.
        EXPECT_EQ(tmsOf(cableLog()), std::string("100" "0" "1") + s.tail) << s.stop;
    }
    EXPECT_EQ(scan_set_stop_state(5, 0), 1);
    EXPECT_EQ(sfl_error_nbr(), 45);
    // An illegal target of a move gives 308, unlike the illegal stop state above, which gives 45.
    EXPECT_EQ(move_to_state(1, 7), 1);
    EXPECT_EQ(sfl_error_nbr(), 308);
    EXPECT_EQ(tms_reset(2), 1);
    EXPECT_EQ(sfl_error_nbr(), 22);
}

TEST_F(Quimbel, DataOnTheBoard)
{
    open();
    ASSERT_EQ(tms_reset(1), 0);
    // IDCODE after reset: U2 nearest TDO, then U1.
    Words tdo(4);
    ASSERT_EQ(scan_dr(1, nullptr, 64, tdo.data()), 0);
    // The device nearest TDO comes out first, so U2's IDCODE fills the low 32 bits. In 16-bit
    // words that is 0x0477, then 0x4BA0.
    EXPECT_EQ(bits(tdo, 0, 32), 0x4BA00477u);
    EXPECT_EQ(bits(tdo, 32, 32), 0x16435041u);
    // A compare scan's TDO buffer gets the masked difference; a mismatch sets the flag until cleared.
    Words expected = {0x0477, 0x4BA0, 0x5041, 0x1643}, mask(4, 0xFFFF), diff(4, 0xAAAA);
    // diff starts as 0xAAAA in each word, so the zeros checked next must have been written by the
    // scan.
    ASSERT_EQ(scan_dr_cmp(1, nullptr, 64, diff.data(), expected.data(), mask.data()), 0);
    EXPECT_EQ(diff, Words(4, 0));
    uint32_t errors = 9;
    EXPECT_EQ(get_cmp_errors(&errors), 0);
    EXPECT_EQ(errors, 0u);
    // Flips bit 8 of the third word, which is bit 40 of the scan and lies in U1's IDCODE. The
    // difference must show up at that same place.
    expected[2] ^= 0x0100;
    ASSERT_EQ(scan_dr_cmp(1, nullptr, 64, diff.data(), expected.data(), mask.data()), 0);
    EXPECT_EQ(diff, (Words{0, 0, 0x0100, 0}));
    EXPECT_EQ(get_cmp_errors(&errors), 0);
    EXPECT_EQ(errors, 1u);
    mask[2] = 0xFEFF; // the differing bit is not compared: the flag stays until cleared
    ASSERT_EQ(scan_dr_cmp(1, nullptr, 64, nullptr, expected.data(), mask.data()), 0);
    EXPECT_EQ(get_cmp_errors(&errors), 0);
    EXPECT_EQ(errors, 1u);
    EXPECT_EQ(clear_cmp_errors(), 0);
    ASSERT_EQ(scan_dr_cmp(1, nullptr, 64, nullptr, expected.data(), mask.data()), 0);
    EXPECT_EQ(get_cmp_errors(&errors), 0);
    EXPECT_EQ(errors, 0u);

    // BYPASS on both devices (IR 5 + 4 bits of ones): TDO is TDI two bits later.
    Words ones(1, 0x01FF);
    ASSERT_EQ(scan_ir(1, ones.data(), 9, nullptr), 0);
    // Four different words, 0x369C, 0x48D0, 0x5B04 and 0x6D38, so a shift by a wrong number of
    // bits would show.
    Words in(4), out(4);
    for (unsigned i = 0; i < 4; ++i)
        in[i] = static_cast<uint16_t>(0x1234 * (i + 3));
    ASSERT_EQ(scan_dr(1, in.data(), 64, out.data()), 0);
    // The first two bits out come from the two bypass registers, not from in, so the comparison
    // starts at bit 2 of out.
    EXPECT_EQ(bits(out, 2, 30), bits(in, 0, 30));
}

TEST_F(Quimbel, LongScanCutAtFlushPointsWithDeliveryFromTheCableThread)
{
    open("thread");
    ASSERT_EQ(tms_reset(1), 0);
    Words ones(1, 0x01FF);
    ASSERT_EQ(scan_ir(1, ones.data(), 9, nullptr), 0);
    // Makes 626 words, of which the last holds just 3 bits (10003 - 625 * 16). The scan is longer
    // than two pieces of 4096 bits, which leaves 1811 for the third.
    const unsigned n = 10003;
    // out starts with all bits set, so the check at the end can tell that the 13 unused bits of
    // the last word were cleared.
    Words in((n + 15) / 16), out((n + 15) / 16, 0xFFFF);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<uint16_t>(i * 40503u);
    // Drops the flushes of the reset and the IR scan, which would spoil the count below.
    cableLog();
    ASSERT_EQ(scanLdr(1, in.data(), n, out.data(), nullptr, nullptr), 0) << sfl_error_nbr();
    for (unsigned i = 0; i + 2 < n; i += 29)
        ASSERT_EQ(bits(out, i + 2, 1), bits(in, i, 1)) << i;
    const std::string log = cableLog();
    std::size_t flushes = 0;
    for (std::size_t at = log.find("flush"); at != std::string::npos; at = log.find("flush", at + 1))
        ++flushes;
    EXPECT_EQ(flushes, 3u); // 4096 + 4096 + the rest
    EXPECT_EQ(out.back() >> (n % 16), 0) << "bits above the end are cleared";
}

TEST_F(Quimbel, QueuedIrScansAndExtraBits)
{
    open();
    ASSERT_EQ(tms_reset(1), 0);
    // Mode 1 lets scans that return no TDO wait in the queue; mode 2, further down, sends what is
    // waiting. The log shows the difference by its flush lines.
    ASSERT_EQ(scan_set_buffering(1), 0);
    cableLog();
    Words ones(1, 0x01FF);
    ASSERT_EQ(scan_ir(1, ones.data(), 9, nullptr), 0);
    EXPECT_EQ(cableLog().find("flush"), std::string::npos) << "a plain IR scan stays queued";
    ASSERT_EQ(scan_set_buffering(2), 0);
    EXPECT_NE(cableLog().find("flush"), std::string::npos);
    // The next open needs other cable options and would be refused while this session is open.
    close_sfl();

    open("extrabits=8");
    ASSERT_EQ(tms_reset(1), 0);
    Words tdo(2);
    // The cable was told to deliver extra bits, so a scan that reads TDO must fail with the
    // internal error 11 and not return data as if nothing had happened.
    EXPECT_EQ(scan_dr(1, nullptr, 32, tdo.data()), 1);
    EXPECT_EQ(sfl_error_nbr(), 11);
}

// A cable error part-way through a long scan: the scan fails, nothing of it is delivered later into
// other scans, and after a reset the next scan reads the right data, with no wait running into the
// delivery limit (10 s on the suite clock).
TEST_F(Quimbel, AFailedFlushEndsItsScansAndTheNextScanAfterAResetWorks)
{
    // The same checks run with delivery in the caller's thread and from the cable's own thread.
    for (const char* options : {"failflushat=2", "failflushat=2,thread"}) {
        SCOPED_TRACE(options);
        open(options);
        const auto start = qvp::clock::now();
        ASSERT_EQ(tms_reset(1), 0);
        const unsigned n = 10003; // three pieces: the second flush fails
        Words out((n + 15) / 16);
        EXPECT_EQ(scanLdr(1, nullptr, n, out.data(), nullptr, nullptr), 1);
        EXPECT_EQ(sfl_error_nbr(), 308);
        uint32_t state = 9;
        ASSERT_EQ(scan_get_state(1, &state), 0);
        EXPECT_EQ(state, 0u) << "where the TAP is after the lost clocks is not known";
        Words id(4);
        EXPECT_EQ(scan_dr(1, nullptr, 64, id.data()), 1) << "no scan from an unknown state";
        EXPECT_EQ(sfl_error_nbr(), 308);
        // The reset is what makes the state known again; the scan just before it was refused for
        // lack of that.
        ASSERT_EQ(tms_reset(1), 0);
        ASSERT_EQ(scan_dr(1, nullptr, 64, id.data()), 0) << sfl_error_nbr();
        EXPECT_EQ(bits(id, 0, 32), 0x4BA00477u);
        EXPECT_EQ(bits(id, 32, 32), 0x16435041u);
        // A second scan, because leftover TDO from the failed one could also turn up one scan
        // late.
        ASSERT_EQ(scan_dr(1, nullptr, 64, id.data()), 0) << "and the one after";
        EXPECT_EQ(bits(id, 32, 32), 0x16435041u);
        // Bounds the whole round, so that none of its steps can have waited for the full delivery
        // limit.
        EXPECT_LT(qvp::clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(close_sfl(), 0);
    }

    // A queued compare whose TDO the cable lost is not a pass.
    open("failflushat=1");
    ASSERT_EQ(tms_reset(1), 0);
    ASSERT_EQ(scan_set_buffering(1), 0);
    const Words ones(1, 0x01FF), expected(1, 0x0021), mask(1, 0x01FF);
    // Success here means no more than that the compare was queued. The lost TDO comes to light
    // when scan_set_buffering(2) sends the queue, and that call returns the error.
    ASSERT_EQ(scan_ir_cmp(1, ones.data(), 9, nullptr, expected.data(), mask.data()), 0) << "queued";
    EXPECT_EQ(scan_set_buffering(2), 1);
    EXPECT_EQ(sfl_error_nbr(), 308);
    uint32_t errors = 0;
    ASSERT_EQ(get_cmp_errors(&errors), 0);
    // The compare never saw its data and still counts as a mismatch; a caller that looks at this
    // flag alone must not read it as a match.
    EXPECT_EQ(errors, 1u);
}

TEST_F(Quimbel, AWaitForACableThatDeliversNothingIsBounded)
{
    open("stall");
    ASSERT_EQ(tms_reset(1), 0);
    Words id(4);
    auto start = qvp::clock::now();
    EXPECT_EQ(scan_dr(1, nullptr, 64, id.data()), 1);
    EXPECT_EQ(sfl_error_nbr(), 327);
    auto waited = qvp::clock::now() - start;
    // The lower bound shows that the scan waited for the full limit of 10 s, the upper one that it
    // then gave up.
    EXPECT_GE(waited, std::chrono::seconds(10));
    EXPECT_LT(waited, std::chrono::seconds(11));
    // Waits queued before the scan lengthen the limit by their time.
    ASSERT_EQ(tms_reset(1), 0);
    // Unit 0 is seconds, so the limit for the next scan becomes 10 + 3 = 13 s.
    ASSERT_EQ(wait_time(3, 0), 0);
    start = qvp::clock::now();
    EXPECT_EQ(scan_dr(1, nullptr, 64, id.data()), 1);
    waited = qvp::clock::now() - start;
    EXPECT_GE(waited, std::chrono::seconds(13));
    EXPECT_LT(waited, std::chrono::seconds(14));
    EXPECT_EQ(close_sfl(), 0);
}

// On the suite's virtual clock a caller waiting for the cable's delivery thread lets that thread
// finish before time moves on, also in a thread that had a cable deliver in it before (no "thread"
// option): the wait takes one yield of virtual time, however late the system runs the deliverer.
TEST_F(Quimbel, AWaitForTheDeliveryThreadTakesNoTimeAfterADeliveryInTheCallersThread)
{
    ASSERT_TRUE(qvp::clock::isVirtual());
    // The alternation makes each threaded round follow one whose delivery ran in this very thread,
    // which is the case that could confuse the wait.
    for (const char* options : {"", "thread", "", "thread"}) {
        SCOPED_TRACE(*options ? options : "(in the caller's thread)");
        open(options);
        ASSERT_EQ(tms_reset(1), 0);
        Words id(4);
        const auto start = qvp::clock::now();
        ASSERT_EQ(scan_dr(1, nullptr, 64, id.data()), 0) << sfl_error_nbr();
        EXPECT_EQ(bits(id, 32, 32), 0x16435041u);
        // One yield is the most that may pass; a wait that slept or polled on would move the
        // virtual clock further.
        EXPECT_LE(qvp::clock::now() - start, qvp::clock::yieldQuantum());
        EXPECT_EQ(close_sfl(), 0);
    }
}

// Sessions opened while another session's TDO comes in from the cable's thread: the table grows
// (16, 32, 64 slots) without moving a slot under the delivery, and every session number works.
TEST_F(Quimbel, TheSessionTableGrowsUnderDeliveries)
{
    ::setenv("JTAG_HW_SIMBLASTER", "thread", 1);
    int32_t busy = 0;
    ASSERT_EQ(x_openSfl(&busy, "simblaster[USB-1]"), 0);
    ASSERT_EQ(x_tmsReset(busy, 1), 0);
    // Written by the scanning thread alone and read here after the join, so it needs no lock.
    std::string scansWrong;
    std::thread scans([&] {
        Words id(4);
        for (int i = 0; i < 200 && scansWrong.empty(); ++i)
            if (x_scanDr(busy, 1, nullptr, 64, id.data()) != 0 || bits(id, 32, 32) != 0x16435041u)
                scansWrong = "scan " + std::to_string(i) + ": error " + std::to_string(x_sflErrorNbr(busy));
    });
    std::vector<int32_t> numbers;
    // 70 sessions plus the busy one make 71, enough to go past 16, 32 and 64 slots while the other
    // thread keeps scanning.
    for (int i = 0; i < 70; ++i) {
        int32_t number = 0;
        ASSERT_EQ(x_openSfl(&number, "simblaster[USB-2]"), 0) << i;
        numbers.push_back(number);
    }
    scans.join();
    EXPECT_EQ(scansWrong, "");
    for (int32_t number : numbers) {
        // A reset and a state query on each number show that the slots still lead to working
        // sessions after the table has grown.
        EXPECT_EQ(x_tmsReset(number, 1), 0) << number;
        uint32_t state = 0;
        EXPECT_EQ(x_scanGetState(number, 1, &state), 0) << number;
        EXPECT_EQ(state, 1u) << number;
    }
    std::vector<int32_t> sorted = numbers;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "numbers are unique";
    // The busy session took number 1, so the 70 others run from 2 to 71 without gaps.
    EXPECT_EQ(sorted.back(), 71) << "slots are taken in order";
    for (int32_t number : numbers)
        EXPECT_EQ(x_closeSfl(number), 0) << number;
    EXPECT_EQ(x_closeSfl(busy), 0);
    EXPECT_EQ(x_closeSfl(busy), 1);
    // A closed session number can still be asked for its error and answers 61, the execution
    // handle error.
    EXPECT_EQ(x_sflErrorNbr(busy), 61);
}

TEST_F(Quimbel, Answers)
{
    open();
    // A frequency of 1000 is answered with 12, returned directly as the result; 6000, which is
    // also the maxTck reported further down, is accepted.
    EXPECT_EQ(set_scan_frequency(1000), 12);
    EXPECT_EQ(set_scan_frequency(6000), 0);
    // The cable takes its delay in microseconds. 5000 s would be 5,000,000,000, more than 32 bits
    // hold, so it is capped at 4294967295; 3 ms become 3000, and 1499 ns become 1. Unit 4 is not
    // accepted and gives error 321.
    struct Wait {
        uint32_t value, unit;
        int32_t result;
        const char* logged; // the cable's delay, or the error number
        int error;
    } waits[] = {{5000, 0, 0, "delay 4294967295", 0}, {1499, 3, 0, "delay 1", 0}, {3, 1, 0, "delay 3000", 0},
                 {1, 4, 1, "", 321}};
    for (const Wait& w : waits) {
        // Emptied in each round, so a delay found below belongs to this wait and not to an earlier
        // one.
        cableLog();
        EXPECT_EQ(wait_time(w.value, w.unit), w.result) << w.value << " " << w.unit;
        if (*w.logged) {
            EXPECT_NE(cableLog().find(w.logged), std::string::npos) << w.logged;
        }
        EXPECT_EQ(sfl_error_nbr(), w.error);
    }
    // The result is -1 as a signed number; the cast lets it be compared with the pattern of all
    // ones.
    EXPECT_EQ(static_cast<uint32_t>(scan_set_buffering(128)), 0xFFFFFFFFu);
    EXPECT_EQ(scan_set_buffering(9), 1);
    EXPECT_EQ(sfl_error_nbr(), 27);
    // Error 27 has no text of its own here, unlike error 5 below.
    EXPECT_STREQ(sfl_error_msg(), "Unknown error");
    EXPECT_EQ(scan_set_buffering(7), 1);
    EXPECT_EQ(sfl_error_nbr(), 321);
    // Scans need a known state, so without the reset the next call could fail for that reason and
    // not for its block count of 0.
    ASSERT_EQ(tms_reset(1), 0);
    EXPECT_EQ(multi_scan_dr(1, nullptr, 8, 0, nullptr), 1);
    EXPECT_EQ(sfl_error_nbr(), 5);
    EXPECT_STREQ(sfl_error_msg(), "wrong parameter");
    // Three 32-bit blocks of IDCODE: each block captures again.
    Words three(6);
    // Three blocks of 32 bits fill 96 bits, which is six words. Without a new capture for each
    // block, the second would show U1's IDCODE instead of U2's again.
    ASSERT_EQ(multi_scan_dr(1, nullptr, 32, 3, three.data()), 0);
    EXPECT_EQ(bits(three, 0, 32), 0x4BA00477u);
    EXPECT_EQ(bits(three, 32, 32), 0x4BA00477u);
    EXPECT_EQ(bits(three, 64, 32), 0x4BA00477u);

    const SflControllerInfo* info = nullptr;
    ASSERT_EQ(sfl_get_controller_info(&info), 0);
    EXPECT_EQ(info->flags, 0x0003FC0Fu);
    EXPECT_EQ(info->maxTck, 6000u);
    EXPECT_EQ(info->tapTypes[0], 32u);
    uint32_t type = 0, pod = 0;
    EXPECT_EQ(sfl_get_controller_type(&type), 0);
    EXPECT_EQ(sfl_get_pod_type(&pod), 0);
    EXPECT_EQ(type, 6u);
    EXPECT_EQ(pod, 16u);
    // Closed so that the next open can start the cable with its delay function switched off.
    close_sfl();

    open("nodelay");
    // Without the cable's delay the wait is refused with 27, option not supported, and not
    // silently skipped.
    EXPECT_EQ(wait_time(1, 2), 1);
    EXPECT_EQ(sfl_error_nbr(), 27);
}

} // namespace
