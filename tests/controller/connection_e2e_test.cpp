// Infrastructure programs through connection files, end to end on x5.board: what a run reports for
// a board TAP it cannot reach, and for a connection file's own compares.
#include "e2e_support.h"

#include <qvplatform/process.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>

using namespace x5;

namespace {

const Family kFamilies[] = {Family::QV5820, Family::QV58x2};

std::string bits32(std::uint32_t v)
{
    std::string s;
    for (int i = 31; i >= 0; --i)
        s += ((v >> i) & 1u) ? '1' : '0';
    return s;
}

} // namespace

// Tester TAP 1 on board TAP 2 and nothing on board TAP 1 (U1 and U2): the programs could never see
// a wrong IDCODE or a broken chain there, so both compilers refuse the file as the test compile does.
TEST_F(EndToEnd, InfrastructureCompileRefusesABoardTapNoChannelReaches)
{
    std::ofstream(path("x5.con"), std::ios::binary)
        << "CON_SYNTAX_VERSION 1.0\nTRST_FREE\nTESTER_CHANNEL TAP1 TAP2 END_TESTER_CHANNEL\n";
    for (Family family : kFamilies) {
        SCOPED_TRACE(familyName(family));
        EXPECT_EQ(compile(family, "-c x5.gen"), 13);
        const std::string log = readText(path("compile.log"));
        EXPECT_NE(log.find(" Error :  no tester tap for board tap 1\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("Compilation completed!"), std::string::npos) << log;
        for (const char* name : {"infra", "ident", "capture", "trst", "bsreg"}) {
            std::ifstream bsx(path(std::string(name) + ".bsx"));
            EXPECT_FALSE(bsx.good()) << name;
        }
    }
}

// The cascade's INIT sequence reads both IDCODEs of TAP1 (a compare of the connection file). With a
// wrong U1 IDCODE the ident program names the failing bits under the channel's DR record and in U1's
// IDCODE; bsreg, whose BRC file has no record for that compare, leaves it uncompared and measures
// every register as it is: no device is blamed for it.
TEST_F(EndToEnd, BsregNeverBlamesADeviceForAConnectionFileCompare)
{
    // IR: U1 and U2 on IDCODE (drive only: L and H); DR: both IDCODEs, U2 (nearest TDO) at the end.
    const std::uint32_t u1 = 0x16435041, u2 = 0x4BA00477, wrong = u1 ^ (1u << 4);
    std::ofstream(path("x5.con"), std::ios::binary)
        << "CON_SYNTAX_VERSION 1.0\nTESTER_CHANNEL TAP1\n"
           "  INIT_SEQ\n    IR LLLLHHHHL\n    DR " << bits32(u1) << bits32(u2) << "\n  END_INIT_SEQ\n"
           "  IR_SHIFT TAP1 END_IR_SHIFT\n  DR_SHIFT TAP1 END_DR_SHIFT\n"
           "END_TESTER_CHANNEL\nTESTER_CHANNEL TAP2 TAP2 END_TESTER_CHANNEL\n";
    for (Family family : kFamilies) {
        SCOPED_TRACE(familyName(family));
        ASSERT_EQ(compile(family, "-c x5.gen"), 12) << readText(path("compile.log")); // no TRST test
        expectProgramsPassOnBothPods(family, {"ident", "bsreg"});

        controllers();
        char text[32];
        std::snprintf(text, sizeof text, "idcode U1 0x%08X", wrong);
        fault(text);
        RunResult r = run(family, "ident");
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.failTaps, 1u);
        ErrorFile e = decode(family, "ident");
        // Bit 4 of U1, which follows U2's 32 bits: bit 36 of the init record and of TAP1's IDCODEs.
        std::vector<std::string> lines{"DR  INF1 36", "IDENT    TAP1 36"};
        EXPECT_EQ(e.lines, lines) << e.text;

        r = run(family, "bsreg");
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.failTaps, 0u);
        e = decode(family, "bsreg");
        EXPECT_EQ(e.errors, 0) << e.text;
        ASSERT_EQ(e.measure.size(), 3u) << e.text;
        for (const std::string& line : e.measure)
            EXPECT_NE(line.find(") PASS"), std::string::npos) << line;
    }
}

// controller_demo on a board whose TAP1 holds a linker (CortexMx, IR 4) between U1 and TDO that the
// GEN file leaves out and the connection file's cascade gives as 4 bits of path data: the board fits
// what the test scans and runs; a linker of another instruction length, or a device the IR path has
// no place for, is refused before the run. The connection file's keywords count in any case.
TEST_F(EndToEnd, DemoFitsACascadeToTheConnectionFilesPath)
{
    const std::string bsdl = "${QV_SHARED_DATA_DIR}/bsdl/";
    const std::string u1 = "  device U1 " + bsdl + "STM32L431_433_443_LQFP64.bsdl idcode 0x16435041\n";
    const std::string rest = "tap 2\n  device U3 " + bsdl + "STM32U575_U585_LQFP64.bsd idcode 0x26482041\n";
    std::string gen = readText(path("x5.gen"));
    gen.erase(gen.find("U2 TRST"), gen.find("U1 TRST") - gen.find("U2 TRST"));
    std::ofstream(path("one.gen"), std::ios::binary) << gen;
    // The keywords of a connection file in any case, as the compilers read them.
    const std::string con = "CON_SYNTAX_VERSION 1.0\nTESTER_CHANNEL TAP1\n  IR_SHIFT TAP1 8889 END_IR_SHIFT\n"
                            "  DR_SHIFT TAP1 0 END_DR_SHIFT\nEND_TESTER_CHANNEL\nTESTER_CHANNEL TAP2 TAP2 END_TESTER_CHANNEL\n";
    std::string lower = con;
    for (const char* word : {"IR_SHIFT", "DR_SHIFT", "TESTER_CHANNEL"})
        for (std::size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1))
            for (std::size_t i = at; i < at + std::strlen(word); ++i)
                lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[i])));
    const struct {
        const char* name;
        std::string board;
        int rc;
        const char* line;
    } cases[] = {
        {"the linker of the path data", "board b\ntap 1\n" + u1 + "  device L1 " + bsdl + "CortexMx.bsd idcode 0x4BA00477\n" + rest,
         0, ""},
        {"a linker of 5 instruction bits",
         "board b\ntap 1\n" + u1 + "  device L1 " + bsdl + "STM32L431_433_443_LQFP64.bsdl idcode 0x16435041\n" + rest, 3,
         "TAP1: the connection file's path data of 4 instruction bits is no run of devices in the board's chain L1 U1 "
         "from TDO"},
        {"no linker", "board b\ntap 1\n" + u1 + rest, 3,
         "TAP1: the connection file's path data of 4 instruction bits is no run of devices in the board's chain U1 from "
         "TDO"},
        {"a device beyond the path",
         "board b\ntap 1\n  device L0 " + bsdl + "CortexMx.bsd idcode 0x4BA00477\n" + u1 + "  device L1 " + bsdl +
             "CortexMx.bsd idcode 0x4BA00477\n" + rest,
         3, "TAP1: the board's chain L1 U1 L0 from TDO holds devices that the connection file's IR path does not have"},
    };
    for (const std::string& text : {con, lower})
        for (Family family : {Family::QV5820, Family::QV58x2}) {
            SCOPED_TRACE(std::string(familyName(family)) + "\n" + text);
            std::ofstream(path("one.con"), std::ios::binary | std::ios::trunc) << text;
            ASSERT_EQ(compile(family, "-c one.gen"), 12) << readText(path("compile.log")); // no TRST test
            for (const auto& c : cases) {
                SCOPED_TRACE(c.name);
                std::ofstream(path("other.board"), std::ios::binary | std::ios::trunc) << c.board;
                qvp::Process demo;
                ASSERT_TRUE(demo.start(CONTROLLER_DEMO, {path("other.board"), path("ident")})) << demo.errorText();
                const int rc = demo.wait();
                const std::string out = demo.output() + demo.errorOutput();
                EXPECT_EQ(rc, c.rc) << out;
                if (c.rc == 3) {
                    EXPECT_NE(out.find(std::string(": ") + c.line + "\n"), std::string::npos) << out;
                } else {
                    EXPECT_NE(out.find("ERRORS 0"), std::string::npos) << out;
                }
            }
        }
}
