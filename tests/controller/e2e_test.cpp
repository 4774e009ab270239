// The controller chain end to end on the simulated board (tests/data/boards/x5.*).
#include "e2e_support.h"

#include <brennik/brennikrecords.h>
#include <jestrak58x2sim/runner58x2.h>

#include <qvplatform/filesizelimit.h>
#include <qvplatform/clock.h>
#include <qvplatform/process.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

using namespace x5;
namespace fs = std::filesystem;

namespace {

const Family kFamilies[] = {Family::QV5820, Family::QV58x2};

} // namespace

TEST_F(EndToEnd, GoodBoardGivesNoErrors)
{
    controllers();
    for (Family family : kFamilies) {
        SCOPED_TRACE(familyName(family));
        ASSERT_EQ(compile(family, "x5.gen x5.senthik"), 0) << readText(path("compile.log"));
        const RunResult r = run(family, "x5");
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.failTaps, 0u);
        EXPECT_EQ(controller(family).programStats().compares, 48u); // 16 vectors, 3 sensed nets each
        const ErrorFile e = decode(family, "x5");
        EXPECT_EQ(e.errors, 0) << e.text;
        EXPECT_TRUE(e.lines.empty()) << e.text;
    }
}

namespace {

// The SENTHIK vectors of x5.senthik (characters for N0, N1, N2): vectors 1-8 under access id a
// (configuration c1: U1 drives, U3 senses on TAP2), vectors 9-16 the same under b (c2: U3 drives,
// U1 senses on TAP1).
const char* const kVectors[8] = {"100", "010", "001", "110", "011", "101", "000", "111"};
const int kSenseA[3] = {315, 312, 309}; // U3 input cells of PA0-PA2
const int kSenseB[3] = {189, 186, 183}; // U1 input cells of PA0-PA2

// What a net reads under a fault, from the drive values of the vector.
using Rule = int (*)(int net, const int drive[3]);

struct FaultCase {
    const char* name;
    const char* fault;
    Rule rule;
};

// The error lines a fault must give: every sensed cell whose net reads other than it was driven
// (net 0 under the name given).
std::vector<std::string> expectedLines(Rule rule, std::uint32_t* failTaps, const std::string& net0 = "N0")
{
    std::vector<std::string> lines;
    *failTaps = 0;
    for (int config = 0; config < 2; ++config) {
        for (int v = 0; v < 8; ++v) {
            int drive[3];
            for (int n = 0; n < 3; ++n)
                drive[n] = kVectors[v][n] - '0';
            for (int n = 0; n < 3; ++n) {
                if (rule(n, drive) == drive[n])
                    continue;
                const int tap = config == 0 ? 2 : 1;
                lines.push_back(formatErrorLine(unsigned(config * 8 + v + 1), tap, n == 0 ? net0 : "N" + std::to_string(n),
                                                config == 0 ? kSenseA[n] : kSenseB[n]));
                *failTaps |= 1u << (tap - 1);
            }
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

const FaultCase kFaults[] = {
    // U1.PA1 leaves N1: U3 reads the pull-up, U1's own input floats high.
    {"open", "open U1.PA1", [](int n, const int d[3]) { return n == 1 ? 1 : d[n]; }},
    // N0 and N2 become one node: a 0 on either wins.
    {"short", "short N0 N2", [](int n, const int d[3]) { return n == 1 ? d[1] : (d[0] & d[2]); }},
    {"stuck-0", "stuck N1 0", [](int n, const int d[3]) { return n == 1 ? 0 : d[n]; }},
    {"stuck-1", "stuck N2 1", [](int n, const int d[3]) { return n == 2 ? 1 : d[n]; }},
};

} // namespace

// Net names as CAD tools and users write them, for N0 of x5 (on the board and in the test): each
// compiles in both families and a net stuck at 0 is decoded on its net under its name exactly, or
// the compile refuses the name, quoting it with its line and the rule it breaks.
TEST_F(EndToEnd, NetNamesAreDecodedAsWrittenOrRefusedWithTheirLine)
{
    const std::string senthik = readText(path("x5.senthik"));
    const std::string board = readText(path("x5.board"));
    const std::size_t at = senthik.find("\nN0  a TAP1") + 1;
    const int line = 1 + int(std::count(senthik.begin(), senthik.begin() + long(at), '\n'));
    const struct {
        std::string name;
        const char* rule; // empty: compiles
    } cases[] = {
        {"Net-(U24-Pad15)", ""},
        {"/mcu/usb/GCK0", ""},
        {"~{RESET}", ""},
        {"+3V3", ""},
        {"A,B", ""},
        {std::string(255, 'n'), ""},
        {std::string(256, 'n'), "has 256 characters, more than the 255 a result file carries"},
        {std::string(1023, 'n'), "stands on a line longer than the 1023 characters a line may have"},
        {"!MIX_BYPASS", "starts with \"!\", which opens a comment"},
        {"a b", "holds a blank, which ends a name"},
        {"N=1", "holds \"=\", which reads as a blank"},
        {"X;Y", "holds \";\", which ends a net"},
    };
    std::uint32_t failTaps = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20) + " (" + std::to_string(c.name.size()) + " characters)");
        std::string renamed = senthik;
        renamed.replace(at, 2, c.name);
        std::ofstream(path("names.senthik"), std::ios::binary) << renamed;
        if (*c.rule) {
            for (Family family : kFamilies) {
                EXPECT_EQ(compile(family, "x5.gen names.senthik"), 13) << familyName(family);
                const std::string log = readText(path("compile.log"));
                const std::string shown = c.name.size() > 60 ? c.name.substr(0, 60) + "..." : c.name;
                EXPECT_NE(log.find(" Error line " + std::to_string(line) + " :  net name \"" +
                                   shown + "\" " + c.rule),
                          std::string::npos)
                    << familyName(family) << "\n" << log;
                EXPECT_FALSE(fs::exists(path("names.bsx")));
            }
            continue;
        }
        std::string renamedBoard = board;
        renamedBoard.replace(renamedBoard.find("net N0 "), 7, "net " + c.name + " ");
        std::ofstream(path("names.board"), std::ios::binary) << renamedBoard;
        board_ = "names.board";
        const std::vector<std::string> expected =
            expectedLines([](int n, const int d[3]) { return n == 0 ? 0 : d[n]; }, &failTaps, c.name);
        for (Family family : kFamilies) {
            SCOPED_TRACE(familyName(family));
            ASSERT_EQ(compile(family, "x5.gen names.senthik"), 0) << readText(path("compile.log"));
            controllers();
            ASSERT_TRUE(run(family, "names").ok);
            EXPECT_EQ(decode(family, "names").errors, 0);
            fault("stuck " + c.name + " 0");
            ASSERT_TRUE(run(family, "names").ok);
            const ErrorFile e = decode(family, "names");
            EXPECT_EQ(e.lines, expected) << e.text;
        }
    }
    // A name alone on its line before a comment that reads like an access point is no name with
    // blanks: the comment is not part of the line's words.
    std::string commented = senthik;
    commented.replace(at, 3, "N0 ! U1 drives: a TAP1 U1 190 W\n   ");
    std::ofstream(path("names.senthik"), std::ios::binary) << commented;
    for (Family family : kFamilies)
        EXPECT_EQ(compile(family, "x5.gen names.senthik"), 0) << familyName(family) << readText(path("compile.log"));
}

TEST_F(EndToEnd, InjectedFaultsListExactlyTheFailingCells)
{
    for (Family family : kFamilies)
        ASSERT_EQ(compile(family, "x5.gen x5.senthik"), 0) << readText(path("compile.log"));
    for (const FaultCase& k : kFaults) {
        std::uint32_t failTaps = 0;
        const std::vector<std::string> expected = expectedLines(k.rule, &failTaps);
        ASSERT_FALSE(expected.empty()) << k.name;
        for (Family family : kFamilies) {
            SCOPED_TRACE(std::string(familyName(family)) + " " + k.name);
            controllers();
            fault(k.fault);
            // The 58x2 compile overwrites the 5820 one: compile each family right before its run.
            ASSERT_EQ(compile(family, "x5.gen x5.senthik"), 0);
            const RunResult r = run(family, "x5");
            ASSERT_TRUE(r.ok);
            EXPECT_EQ(r.failTaps, failTaps);
            const ErrorFile e = decode(family, "x5");
            EXPECT_EQ(e.errors, static_cast<int>(expected.size()));
            EXPECT_EQ(e.lines, expected) << "rvm " << hexFile(r.rvm) << "\nevm " << hexFile(path("x5.evm"));
        }
    }
}

namespace {

// x5.senthik with the sense cells of one access-id removed: that access-id only drives.
std::string driveOnly(char id)
{
    std::string text = readText(std::string(QV_SOURCE_DIR) + "/../data/boards/x5.senthik");
    const std::string tap = id == 'a' ? "TAP2 U3" : "TAP1 U1";
    for (std::size_t at = text.find(std::string("\n    ") + id + " " + tap); at != std::string::npos;
         at = text.find(std::string("\n    ") + id + " " + tap, at)) {
        const std::size_t end = text.find('\n', at + 1);
        const bool last = text.compare(end - 2, 2, " ;") == 0;
        text.erase(at, end - at);
        if (last && text.compare(at - 2, 2, " ;") != 0)
            text.insert(at, " ;");
    }
    return text;
}

} // namespace

// A configuration whose access-id only drives: with a substitute sense cell (the default) and with
// the placeholder record (-nd), first or last in the description, the good board passes and a
// stuck net is found at the vectors of the access-id that senses it, in both families.
TEST_F(EndToEnd, DriveOnlyAccessIdDecodes)
{
    const std::vector<std::string> senseA = {formatErrorLine(2, 2, "N1", 312), formatErrorLine(4, 2, "N1", 312),
                                             formatErrorLine(5, 2, "N1", 312), formatErrorLine(8, 2, "N1", 312)};
    const std::vector<std::string> senseB = {formatErrorLine(10, 1, "N1", 186), formatErrorLine(12, 1, "N1", 186),
                                             formatErrorLine(13, 1, "N1", 186), formatErrorLine(16, 1, "N1", 186)};
    for (const char id : {'a', 'b'}) {
        std::ofstream(path("drive.senthik"), std::ios::binary | std::ios::trunc) << driveOnly(id);
        for (const char* options : {"", "-nd "}) {
            for (Family family : kFamilies) {
                SCOPED_TRACE(std::string(familyName(family)) + " drive-only " + id + " " + options);
                ASSERT_EQ(compile(family, std::string(options) + "x5.gen drive.senthik"), 12)
                    << readText(path("compile.log"));
                controllers();
                RunResult r = run(family, "drive");
                ASSERT_TRUE(r.ok);
                EXPECT_EQ(r.failTaps, 0u);
                ErrorFile e = decode(family, "drive");
                EXPECT_EQ(e.errors, 0) << e.text;
                fault("stuck N1 0");
                r = run(family, "drive");
                EXPECT_EQ(r.failTaps, id == 'a' ? 1u : 2u);
                e = decode(family, "drive");
                EXPECT_EQ(e.errors, 4) << e.text;
                EXPECT_EQ(e.lines, id == 'a' ? senseB : senseA) << readText(path("drive.brc"));
            }
        }
    }
}

// The demo has no parallel-pin tester: it refuses such a test rather than pass it on its scans.
TEST_F(EndToEnd, DemoRefusesParallelPinTests)
{
    for (Family family : kFamilies) {
        SCOPED_TRACE(familyName(family));
        ASSERT_EQ(compile(family, "-parpins x5.gen x5_parpins.senthik"), 0) << readText(path("compile.log"));
        for (const std::vector<std::string>& faults : {std::vector<std::string>{}, {"stuck N0 0"}}) {
            qvp::Process demo;
            ASSERT_TRUE(demo.start(CONTROLLER_DEMO, [&] {
                std::vector<std::string> a = {path("x5.board"), path("x5_parpins")};
                a.insert(a.end(), faults.begin(), faults.end());
                return a;
            }()));
            EXPECT_EQ(demo.wait(), 2);
            const std::string out = demo.output() + demo.errorOutput();
            EXPECT_NE(out.find("does not run parallel-pin tester steps"), std::string::npos) << out;
            EXPECT_FALSE(fs::exists(path("x5_parpins.err")));
        }
        // A test with no parallel pins whose flag word says single-step execution is impossible
        // (an access id that only drives, compiled with -nd) holds half of the parallel-pin bits:
        // the demo runs it.
        std::ofstream(path("drive.senthik"), std::ios::binary | std::ios::trunc) << driveOnly('b');
        ASSERT_EQ(compile(family, "-nd x5.gen drive.senthik"), 12) << readText(path("compile.log"));
        qvp::Process demo;
        ASSERT_TRUE(demo.start(CONTROLLER_DEMO, {path("x5.board"), path("drive"), "stuck N1 0"}));
        EXPECT_EQ(demo.wait(), 1) << demo.output() << demo.errorOutput();
        EXPECT_NE(readText(path("drive.err")).find("ERRORS 4"), std::string::npos) << demo.output();
    }
}

// The four-TAP board: U1 on TAP1 drives N0-N2, U3, U4 and U5 on TAP2, TAP3 and TAP4 sense them in
// every vector, so one vector's results hold cells of three TAPs. Opens that only one receiver
// sees, and wrong IDCODEs on TAP3 and TAP4, are named at their own TAP and cell.
TEST_F(EndToEnd, FourTapBoardNamesEachTapsFailures)
{
    board_ = "x4tap.board";
    tapMask_ = 15;
    // An open input reads 1: a receiver cut from its net fails where the net is driven 0.
    const int n1Zero[] = {1, 3, 6, 7}, n2Zero[] = {1, 2, 4, 7};
    std::vector<std::string> opens;
    for (const int v : n1Zero)
        opens.push_back(formatErrorLine(unsigned(v), 3, "N1", 312));
    for (const int v : n2Zero)
        opens.push_back(formatErrorLine(unsigned(v), 4, "N2", 309));
    std::sort(opens.begin(), opens.end());
    for (Family family : kFamilies) {
        SCOPED_TRACE(familyName(family));
        ASSERT_EQ(compile(family, "x4tap.gen x4tap.senthik"), 0) << readText(path("compile.log"));
        controllers();
        RunResult r = run(family, "x4tap");
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.failTaps, 0u);
        EXPECT_EQ(controller(family).programStats().compares, 72u); // 8 vectors, 3 nets on 3 TAPs
        EXPECT_EQ(decode(family, "x4tap").errors, 0);
        fault("open U4.PA1");
        fault("open U5.PA2");
        r = run(family, "x4tap");
        EXPECT_EQ(r.failTaps, 0xCu);
        const ErrorFile e = decode(family, "x4tap");
        EXPECT_EQ(e.errors, 8);
        EXPECT_EQ(e.lines, opens) << e.text;

        ASSERT_EQ(compile(family, "x4tap.gen"), 0) << readText(path("compile.log"));
        expectProgramsPassOnBothPods(family, {"infra", "ident", "capture", "trst", "bsreg"});
        controllers();
        fault("idcode U4 0x26482040");
        fault("idcode U5 0xA6482041");
        r = run(family, "ident");
        EXPECT_EQ(r.failTaps, 0xCu);
        EXPECT_EQ(decode(family, "ident").lines, (std::vector<std::string>{"IDENT    TAP3 0", "IDENT    TAP4 31"}));
    }
}

TEST_F(EndToEnd, RunsWithStopsReportEachStopAndEndWithTheStraightResult)
{
    // stuck N1 0 fails vectors 2, 4, 5, 8 on TAP2 (sensed by U3) and 10, 12, 13, 16 on TAP1.
    for (Family family : kFamilies) {
        ASSERT_EQ(compile(family, "x5.gen x5.senthik"), 0);
        controllers();
        fault("stuck N1 0");
        const RunResult straight = run(family, "x5");
        const ErrorFile reference = decode(family, "x5");
        ASSERT_EQ(reference.errors, 8);
        for (std::uint32_t mode : {2u, 3u}) {
            SCOPED_TRACE(std::string(familyName(family)) + " mode " + std::to_string(mode));
            const RunResult r = run(family, "x5", mode);
            ASSERT_TRUE(r.ok);
            EXPECT_EQ(r.failTaps, straight.failTaps);
            EXPECT_GE(r.stopFailTaps.size(), 16u); // at least one stop per vector
            EXPECT_EQ(std::count(r.stopFailTaps.begin(), r.stopFailTaps.end(), 2u), 4);
            EXPECT_EQ(std::count(r.stopFailTaps.begin(), r.stopFailTaps.end(), 1u), 4);
            EXPECT_EQ(readText(r.rvm), readText(straight.rvm));
            const ErrorFile e = decode(family, "x5");
            EXPECT_EQ(e.lines, reference.lines);
        }
    }
}

TEST_F(EndToEnd, TheSameRunTwiceGivesIdenticalResultMemories)
{
    for (Family family : kFamilies) {
        SCOPED_TRACE(familyName(family));
        ASSERT_EQ(compile(family, "x5.gen x5.senthik"), 0);
        controllers();
        fault("short N0 N2");
        const RunResult first = run(family, "x5");
        const std::string bytes = readText(first.rvm);
        const RunResult second = run(family, "x5");
        EXPECT_FALSE(bytes.empty());
        EXPECT_EQ(readText(second.rvm), bytes);
        EXPECT_EQ(second.failTaps, first.failTaps);
    }
}

TEST_F(EndToEnd, BothProgramSectionsGiveTheSameErrorFiles)
{
    // Pod type 0 runs TPM1, pod type 1 TPM2 (pod codes 0 and 1 of the simulated pods).
    for (Family family : kFamilies) {
        ASSERT_EQ(compile(family, "x5.gen x5.senthik"), 0);
        std::vector<std::string> lines[2];
        for (int pod = 0; pod < 2; ++pod) {
            SCOPED_TRACE(std::string(familyName(family)) + " pod type " + std::to_string(pod));
            const std::string option = "pod=" + std::to_string(pod);
            controllers(option, option);
            fault("stuck N2 1");
            const RunResult r = run(family, "x5");
            ASSERT_TRUE(r.ok);
            lines[pod] = decode(family, "x5").lines;
            EXPECT_EQ(lines[pod].size(), 8u);
        }
        EXPECT_EQ(lines[0], lines[1]);
    }
}

namespace {

const char* const kInfraPrograms[] = {"infra", "ident", "capture", "trst", "bsreg"};

// Replaces the first occurrence of a text in a file.
void edit(const std::string& file, const std::string& from, const std::string& to)
{
    std::string text = readText(file);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary) << text;
}

} // namespace

TEST_F(EndToEnd, InfrastructureProgramsPassOnAGoodBoard)
{
    // Both families (QV5820 through jestrak, QV58x2 through its runner); pod type 0 runs TPM1, pod
    // type 1 TPM2.
    for (Family family : kFamilies) {
        ASSERT_EQ(compile(family, "x5.gen"), 0) << readText(path("compile.log"));
        expectProgramsPassOnBothPods(family, {std::begin(kInfraPrograms), std::end(kInfraPrograms)},
                                     [](const std::string& program, const ErrorFile& e) {
            if (program != "bsreg")
                return;
            ASSERT_EQ(e.measure.size(), 3u) << e.text;
            for (const char* device : {"BSREG TAP1 U2 (", "BSREG TAP1 U1 (", "BSREG TAP2 U3 ("}) {
                const auto line = std::find_if(e.measure.begin(), e.measure.end(),
                                               [&](const std::string& l) { return l.rfind(device, 0) == 0; });
                ASSERT_NE(line, e.measure.end()) << device << "\n" << e.text;
                EXPECT_NE(line->find(") PASS"), std::string::npos) << *line;
            }
        });
    }
}

namespace {

// Tester TAP 1 reaches board TAP 1 as a cascade prepared by an INIT sequence (an IR scan of all
// ones, then a DR scan of the bypass bits); tester TAP 2 is direct.
const char* const kCascadeCon = "CON_SYNTAX_VERSION 1.0\nTRST_RESTRICTED\n"
                                "TESTER_CHANNEL TAP1\n"
                                "  INIT_SEQ\n    IR TAP1\n    DR TAP1\n  END_INIT_SEQ\n"
                                "  IR_SHIFT TAP1 END_IR_SHIFT\n"
                                "  DR_SHIFT TAP1 END_DR_SHIFT\n"
                                "END_TESTER_CHANNEL\n"
                                "TESTER_CHANNEL TAP2 TAP2 END_TESTER_CHANNEL\n";

} // namespace

// An application test through the cascade: its INIT sequence's DR scan is the long DR entry, which
// TPM2 follows with sixteen pad bytes. Pod type 1 takes three of them to fill its pipeline and
// shifts the rest ahead of the INIT data, which they leave as the data alone would: both pod types
// find the same faults in both families, and a good board passes.
TEST_F(EndToEnd, ApplicationThroughACascadeInitSequence)
{
    std::ofstream(path("x5.con"), std::ios::binary) << kCascadeCon;
    for (Family family : kFamilies) {
        ASSERT_EQ(compile(family, "-c x5.gen x5.senthik"), 0) << readText(path("compile.log"));
        std::vector<std::string> lines[2];
        for (int pod = 0; pod < 2; ++pod) {
            SCOPED_TRACE(std::string(familyName(family)) + " pod type " + std::to_string(pod));
            const std::string option = "pod=" + std::to_string(pod);
            controllers(option, option);
            RunResult r = run(family, "x5");
            ASSERT_TRUE(r.ok);
            EXPECT_EQ(r.failTaps, 0u);
            EXPECT_EQ(decode(family, "x5").errors, 0);
            controllers(option, option);
            fault("stuck N2 1");
            r = run(family, "x5");
            ASSERT_TRUE(r.ok);
            lines[pod] = decode(family, "x5").lines;
            EXPECT_EQ(lines[pod].size(), 8u);
        }
        EXPECT_EQ(lines[0], lines[1]);
    }
}

// The infrastructure programs through the same cascade (compiled with the warning that the TRST
// test is not possible there) pass on both pod types in both families.
TEST_F(EndToEnd, InfrastructureThroughACascadeInitSequence)
{
    std::ofstream(path("x5.con"), std::ios::binary) << kCascadeCon;
    for (Family family : kFamilies) {
        ASSERT_EQ(compile(family, "-c x5.gen"), 12) << readText(path("compile.log"));
        expectProgramsPassOnBothPods(family, {"infra", "ident", "capture", "bsreg"});
    }
}

namespace {

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Cascades whose linker devices (CortexMx, IR 4, in BYPASS one DR bit; not in the GEN file) stand
// beside U1 on TAP1 as path data of the connection file.
struct LinkerCase {
    const char* name;
    int linkers;   // CortexMx devices beside U1
    bool tdoSide;  // the linkers between U1 and TDO (else between TDI and U1)
};

} // namespace

// Path data of 4 and 1 bits (one linker), 28 and 7 bits (seven), on either side of TAP1, with the
// TRST test possible: the good board passes every infrastructure program in both families on both
// pod types, and a wrong bit of U1's IDCODE is named once per part that reads it, at its place in
// U1's IDCODE. The linkers share TAP1's TRST and come out of reset on their 32-bit IDCODE, which
// the connection file does not give: with them between U1 and TDO the compiler cannot place U1's
// bits after the pulse, says so and leaves TAP1 out of the TRST test; with them between TDI and U1
// U1's bits come out first and are compared.
TEST_F(EndToEnd, InfrastructureThroughPathDataBesideATap)
{
    const std::string board = readText(path("x5.board"));
    const std::string u1 = "  device U1 ${QV_SHARED_DATA_DIR}/bsdl/STM32L431_433_443_LQFP64.bsdl idcode 0x16435041\n";
    const std::string u2 = "  device U2 ${QV_SHARED_DATA_DIR}/bsdl/CortexMx.bsd idcode 0x4BA00477\n";
    std::string gen = readText(path("x5.gen"));
    gen.erase(gen.find("U2 TRST"), gen.find("U1 TRST") - gen.find("U2 TRST"));
    std::ofstream(path("one.gen"), std::ios::binary) << gen;
    const std::string notCompared =
        " TRST test of TAP1 not compared: the path data between it and TDO has no known length after reset\n";
    const LinkerCase cases[] = {{"one linker at TDO", 1, true}, {"seven linkers at TDO", 7, true}, {"one linker at TDI", 1, false}};
    for (const LinkerCase& k : cases) {
        std::string linkers, ir, dr;
        for (int i = 0; i < k.linkers; ++i) {
            linkers += replaced(u2, "U2", "L" + std::to_string(i + 1));
            ir += "8889"; // drives BYPASS, expects the IR capture 0001
            dr += "0";    // the BYPASS bit
        }
        std::ofstream(path("x5.board"), std::ios::binary | std::ios::trunc)
            << replaced(board, u1 + u2, k.tdoSide ? u1 + linkers : linkers + u1);
        const std::string side = k.tdoSide ? "TAP1 " + ir : ir + " TAP1";
        std::ofstream(path("one.con"), std::ios::binary | std::ios::trunc)
            << "CON_SYNTAX_VERSION 1.0\nTRST_FREE\nTESTER_CHANNEL TAP1\n  IR_SHIFT " << side
            << " END_IR_SHIFT\n  DR_SHIFT " << (k.tdoSide ? "TAP1 " + dr : dr + " TAP1")
            << " END_DR_SHIFT\nEND_TESTER_CHANNEL\nTESTER_CHANNEL TAP2 TAP2 END_TESTER_CHANNEL\n";
        for (Family family : kFamilies) {
            SCOPED_TRACE(std::string(familyName(family)) + " " + k.name);
            const int status = compile(family, "-c one.gen");
            const std::string log = readText(path("compile.log"));
            ASSERT_EQ(status, k.tdoSide ? 12 : 0) << log;
            EXPECT_EQ(log.find(notCompared) != std::string::npos, k.tdoSide) << log;
            expectProgramsPassOnBothPods(family, {std::begin(kInfraPrograms), std::end(kInfraPrograms)});
            for (const int bit : {0, 15, 31}) {
                SCOPED_TRACE("IDCODE bit " + std::to_string(bit));
                controllers();
                char wrong[32];
                std::snprintf(wrong, sizeof wrong, "idcode U1 0x%08X", 0x16435041u ^ (1u << bit));
                fault(wrong);
                const std::string ident = "IDENT    TAP1 " + std::to_string(bit);
                const std::string trst = "TRST     TAP1 " + std::to_string(bit);
                const std::vector<std::string> lines[] = {{ident},
                                                          k.tdoSide ? std::vector<std::string>{ident}
                                                                    : std::vector<std::string>{ident, trst},
                                                          k.tdoSide ? std::vector<std::string>{}
                                                                    : std::vector<std::string>{trst}};
                const char* const programs[] = {"ident", "infra", "trst"};
                for (int p = 0; p < 3; ++p) {
                    const RunResult r = run(family, programs[p]);
                    EXPECT_EQ(r.failTaps, lines[p].empty() ? 0u : 1u) << programs[p];
                    const ErrorFile e = decode(family, programs[p]);
                    EXPECT_EQ(e.errors, static_cast<int>(lines[p].size())) << e.text;
                    EXPECT_EQ(e.lines, lines[p]) << e.text;
                }
            }
        }
    }
}

TEST_F(EndToEnd, TrstProgramsPassOnAGoodBoard)
{
    ASSERT_EQ(compile(Family::QV5820, "x5.gen"), 0) << readText(path("compile.log"));
    for (const char* pod : {"pod=0", "pod=1"})
    for (const char* program : {"infra", "trst"}) {
        SCOPED_TRACE(std::string(program) + " " + pod);
        controllers(pod);
        const RunResult r = run(Family::QV5820, program);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.failTaps, 0u);
        const ErrorFile e = decode(Family::QV5820, program);
        EXPECT_EQ(e.errors, 0) << e.text;
        EXPECT_TRUE(e.lines.empty()) << e.text;
    }
}

namespace {

// The register result line of a device in the measurement block, "" when there is none.
std::string measureLine(const ErrorFile& e, const std::string& prefix)
{
    for (const std::string& line : e.measure)
        if (line.rfind(prefix, 0) == 0)
            return line;
    return "";
}

std::string bits32(std::uint32_t v)
{
    std::string s;
    for (int i = 31; i >= 0; --i)
        s += ((v >> i) & 1u) ? '1' : '0';
    return s;
}

} // namespace

TEST_F(EndToEnd, InfrastructureFindsWrongIdcodesAndBrokenChains)
{
    ASSERT_EQ(compile(Family::QV5820, "x5.gen"), 0) << readText(path("compile.log"));
    // A wrong IDCODE: IDENT lines at exactly the differing bits. TAP1 reads U2 (bits 0-31, nearest
    // TDO) then U1 (bits 32-63); TAP2 reads U3.
    controllers();
    const std::uint32_t u1 = 0x16435041, u1Wrong = 0x16435140, u3 = 0x26482041, u3Wrong = 0x26482045;
    fault("idcode U1 0x16435140");
    fault("idcode U3 0x26482045");
    RunResult r = run(Family::QV5820, "ident");
    EXPECT_EQ(r.failTaps, 3u);
    std::vector<std::string> expected;
    for (int bit = 0; bit < 32; ++bit) {
        if (((u1 ^ u1Wrong) >> bit) & 1u)
            expected.push_back("IDENT    TAP1 " + std::to_string(32 + bit));
        if (((u3 ^ u3Wrong) >> bit) & 1u)
            expected.push_back("IDENT    TAP2 " + std::to_string(bit));
    }
    std::sort(expected.begin(), expected.end());
    ErrorFile e = decode(Family::QV5820, "ident");
    EXPECT_EQ(e.lines, expected) << e.text;

    // A broken chain: U2's TDO is open, so TAP1's TDO reads 1 and every bit of the capture scan
    // that is expected 0 fails. The expected text is the flush pattern (six 1, six 0: the longest
    // IR is 5 bits) followed by the IR captures of U1 (00001) and U2 (0001), U2's last (first out).
    controllers();
    fault("broken U2");
    r = run(Family::QV5820, "capture");
    EXPECT_EQ(r.failTaps, 1u);
    const std::string text = "111111000000" "00001" "0001";
    expected.clear();
    for (std::size_t bit = 0; bit < text.size(); ++bit)
        if (text[text.size() - 1 - bit] == '0')
            expected.push_back("CAPTURE  TAP1 " + std::to_string(bit));
    std::sort(expected.begin(), expected.end());
    e = decode(Family::QV5820, "capture");
    EXPECT_EQ(e.lines, expected) << e.text;
}

TEST_F(EndToEnd, InfrastructureMeasuresIdcodeChoicesAndRegisterLengths)
{
    // U3 may answer with either of two IDCODEs; U2's boundary register is given one cell too long.
    const std::uint32_t u3 = 0x26482041, other = 0x36482041;
    edit(path("x5.gen"), "IDCODE         00001 IDREG 32 (" + bits32(u3) + ")",
         "IDCODE         00001 IDREG 32 (" + bits32(other) + ")\n    IDCODE         00001 IDREG 32 (" +
             bits32(u3) + ")");
    edit(path("x5.gen"), "EXTEST         0000 BSREG 1  (0)", "EXTEST         0000 BSREG 2  (00)");
    edit(path("x5.gen"), "SAMPLE/PRELOAD 0010 BSREG 1  (0)", "SAMPLE/PRELOAD 0010 BSREG 2  (00)");
    ASSERT_EQ(compile(Family::QV5820, "x5.gen"), 0) << readText(path("compile.log"));
    controllers();
    RunResult r = run(Family::QV5820, "ident");
    ASSERT_TRUE(r.ok);
    ErrorFile e = decode(Family::QV5820, "ident");
    EXPECT_EQ(e.errors, 0) << e.text;
    EXPECT_EQ(measureLine(e, "IDREG TAP2 U3 "), "IDREG TAP2 U3 (" + bits32(u3) + ") PASS") << e.text;

    // The combined program: the TRST records follow the learning, whose attempts compare too; the
    // TRST blocks are read where the decoder expects them, and the choice is measured the same.
    for (const char* pod : {"pod=0", "pod=1"}) {
        SCOPED_TRACE(std::string("infra ") + pod);
        controllers(pod);
        r = run(Family::QV5820, "infra");
        ASSERT_TRUE(r.ok);
        e = decode(Family::QV5820, "infra");
        EXPECT_EQ(e.errors, 0) << e.text;
        EXPECT_TRUE(e.lines.empty()) << e.text;
        EXPECT_EQ(measureLine(e, "IDREG TAP2 U3 "), "IDREG TAP2 U3 (" + bits32(u3) + ") PASS") << e.text;
    }

    // A third IDCODE fails the choice.
    controllers();
    fault("idcode U3 0x46482041");
    r = run(Family::QV5820, "ident");
    e = decode(Family::QV5820, "ident");
    EXPECT_EQ(measureLine(e, "IDREG TAP2 U3 "), "IDREG TAP2 U3 (" + bits32(0x46482041) + ") FAIL") << e.text;

    controllers();
    r = run(Family::QV5820, "bsreg");
    ASSERT_TRUE(r.ok);
    e = decode(Family::QV5820, "bsreg");
    EXPECT_NE(measureLine(e, "BSREG TAP1 U2 ").find(") FAIL"), std::string::npos) << e.text;
    EXPECT_NE(measureLine(e, "BSREG TAP1 U1 ").find(") PASS"), std::string::npos) << e.text;
    EXPECT_NE(measureLine(e, "BSREG TAP2 U3 ").find(") PASS"), std::string::npos) << e.text;
}

TEST_F(EndToEnd, WaitsRepeatsAndLoopsEndWithTheLastPassResults)
{
    // x5_loops.senthik: a1 (100), REPEAT 3 { a2 (010), a3 (110) }, LOOP STOP NOERROR { a4 (001) },
    // then b1 (111), b2 (011). The decoder numbers each vector once: 1-4 under a (sensed by U3 on
    // TAP2), 5-6 under b (sensed by U1 on TAP1). Stuck at 0, N0 fails where it is driven 1.
    const std::vector<std::string> expected = {formatErrorLine(1, 2, "N0", 315), formatErrorLine(3, 2, "N0", 315),
                                               formatErrorLine(5, 1, "N0", 189)};
    for (Family family : kFamilies) {
        SCOPED_TRACE(familyName(family));
        ASSERT_EQ(compile(family, "x5.gen x5_loops.senthik"), 0) << readText(path("compile.log"));
        controllers();
        RunResult r = run(family, "x5_loops");
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.failTaps, 0u);
        // a1, three passes of a2 and a3, one pass of a4 (no error), b1 and b2: 10 vectors of 3 bits.
        EXPECT_EQ(controller(family).programStats().compares, 30u);
        EXPECT_EQ(decode(family, "x5_loops").errors, 0);
        fault("stuck N0 0");
        r = run(family, "x5_loops");
        EXPECT_EQ(r.failTaps, 3u);
        EXPECT_EQ(decode(family, "x5_loops").lines, expected);
    }
}

namespace {

std::uint32_t word(const std::string& bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

void setWord(std::string& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

// The same program with its numbers stored byte-reversed: the header words (not the names), the
// extension words when the header has one.
std::string byteReversed(std::string bsx)
{
    const bool extension = (word(bsx, 8) & 0x10000u) != 0;
    std::vector<std::size_t> offsets = {0, 4, 8, 12};
    for (std::size_t offset = 528; offset < (extension ? 680u : 576u); offset += 4)
        offsets.push_back(offset);
    for (std::size_t offset : offsets)
        std::reverse(bsx.begin() + offset, bsx.begin() + offset + 4);
    return bsx;
}

} // namespace

// The demo program on a board with a stuck net: a program whose header it cannot trust, that holds
// no test program or that enables no TAP never passes; a byte-reversed file finds the fault as the
// file in native order does.
TEST_F(EndToEnd, DemoNeverPassesAStuckBoardOnADamagedProgram)
{
    ASSERT_EQ(compile(Family::QV5820, "x5.gen x5.senthik"), 0) << readText(path("compile.log"));
    const std::string good = readText(path("x5.bsx"));
    ASSERT_GT(good.size(), 680u);
    ASSERT_EQ(word(good, 0), 0x58201020u);
    ASSERT_NE(word(good, 532) & 15u, 0u);
    std::string empty = good, noTap = good, magic = good;
    setWord(empty, 540, 0); // TPM1 size
    if (word(good, 8) & 0x10000u)
        setWord(empty, 580, 0); // TPM2 size
    noTap[532] = 0;            // the TAP word's low byte: no TAP used
    magic[1] = static_cast<char>(magic[1] ^ 0x40);

    struct Case {
        const char* name;
        std::string bsx;
        int exitCode;
        const char* message; // in the program's output
        bool emptyEvm = false;
    } const cases[] = {
        {"native order", good, 1, "failing TAPs: 0x"},
        {"byte-reversed", byteReversed(good), 1, "failing TAPs: 0x"},
        {"empty program sections", empty, 2, "no test program in BSX file"},
        {"TAP word without TAPs", noTap, 2, "no TAP enabled"},
        {"damaged magic number", magic, 2, "reading BSX file failed"},
        // A failed run with nothing to decode it against: no error file of no errors (and the
        // earlier one went when the run started).
        {"empty expected memory", good, 2, "EVM file", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* extension : {".brc", ".evm"})
            fs::copy_file(path(std::string("x5") + extension), path(std::string("t") + extension),
                          fs::copy_options::overwrite_existing);
        if (c.emptyEvm)
            std::ofstream(path("t.evm"), std::ios::binary | std::ios::trunc);
        std::ofstream(path("t.err"), std::ios::binary | std::ios::trunc) << "ERRORS 8\n";
        std::ofstream(path("t.bsx"), std::ios::binary | std::ios::trunc) << c.bsx;
        qvp::Process demo;
        ASSERT_TRUE(demo.start(CONTROLLER_DEMO, {path("x5.board"), path("t"), "stuck N1 0"})) << demo.errorText();
        const int rc = demo.wait();
        const std::string out = demo.output() + demo.errorOutput();
        EXPECT_EQ(rc, c.exitCode) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        // A run that fails leaves no error file: the earlier one went when it started.
        if (c.exitCode != 1) {
            EXPECT_FALSE(fs::exists(path("t.err")));
        }
    }
}

namespace {

// Runs the demo on <folder>/x5.board and <folder>/<base>; the output and the exit code.
struct DemoRun {
    int rc = -1;
    std::string out;
};

DemoRun runDemo(const std::string& folder, const std::string& base, const std::vector<std::string>& faults,
                const std::string& controllerOptions = "")
{
    std::vector<std::string> arguments = {folder + "/x5.board", folder + "/" + base};
    arguments.insert(arguments.end(), faults.begin(), faults.end());
    qvp::Process demo;
    DemoRun r;
    qvp::ProcessOptions options;
    if (!controllerOptions.empty())
        options.environment.push_back({"QV_DEMO_CONTROLLER_OPTIONS", controllerOptions});
    if (!demo.start(CONTROLLER_DEMO, arguments, options)) {
        r.out = demo.errorText();
        return r;
    }
    r.rc = demo.wait();
    r.out = demo.output() + demo.errorOutput();
    return r;
}

} // namespace

// What the readers of error files make of one: the error count of the 1149.6 error information
// (through the outside error-file parser), and the ERRORS line.
struct ReadBack {
    int info = -1;
    unsigned errors = 0;
    long errorsLine = -1;
};

ReadBack readBack(const std::string& err)
{
    ReadBack r;
    EngineContext context{};
    unsigned kind = 0;
    r.info = Bsd2_GetErrInfo(&context, err.c_str(), &r.errors, &kind);
    const std::string text = readText(err);
    if (const std::size_t at = text.find("\nERRORS "); at != std::string::npos)
        r.errorsLine = std::atol(text.c_str() + at + 8);
    return r;
}

// A run that the controller's watchdog stops never reads as a pass: a LOOP whose stop condition the
// fault never lets it meet (a4 drives N2, which is stuck at 0), and the same program on a good board
// with a watchdog budget too small for it. The demo says so and exits 1, and the error file is
// partial and counts the stop as an error line of its own, which the error-file parser counts too;
// on a good board with a budget large enough the program passes with an error file of no error.
TEST_F(EndToEnd, DemoNamesTheWatchdogThatEndedANeverEndingLoop)
{
    const std::string said = "the run was stopped by the controller watchdog: the results are incomplete";
    const std::string stop = "\nWATCHDOG ! " + said + "\n";
    for (Family family : kFamilies) {
        SCOPED_TRACE(familyName(family));
        ASSERT_EQ(compile(family, "x5.gen x5_loops.senthik"), 0) << readText(path("compile.log"));
        const std::string err = path("x5_loops.err");
        DemoRun good = runDemo(folder_, "x5_loops", {}, "watchdog=1000000");
        EXPECT_EQ(good.rc, 0) << good.out;
        EXPECT_EQ(good.out.find(said), std::string::npos) << good.out;
        const std::string passed = readText(err);
        EXPECT_EQ(passed.find("PARTIAL"), std::string::npos) << passed;
        EXPECT_EQ(passed.find("partial results"), std::string::npos) << passed;
        const ReadBack pass = readBack(err);
        EXPECT_EQ(pass.info, 0);
        EXPECT_EQ(pass.errors, 0u);
        EXPECT_EQ(pass.errorsLine, 0);

        struct Stopped {
            const char* what;
            std::vector<std::string> faults;
            const char* watchdog;
        } stopped[] = {
            {"a loop that never ends", {"stuck N2 0"}, "watchdog=1000000"},
            {"a good board, a small watchdog", {}, "watchdog=200"},
        };
        for (const Stopped& s : stopped) {
            SCOPED_TRACE(s.what);
            DemoRun run = runDemo(folder_, "x5_loops", s.faults, s.watchdog);
            EXPECT_EQ(run.rc, 1) << run.out;
            EXPECT_NE(run.out.find(said + "\nfailing TAPs: 0x"), std::string::npos) << run.out;
            const std::string text = readText(err);
            EXPECT_NE(text.find("! FLAGS +PARTIAL \n"), std::string::npos) << text;
            EXPECT_NE(text.find(" ! partial results\n"), std::string::npos) << text;
            EXPECT_NE(text.find(stop + "END_ERRORS\n"), std::string::npos) << text;
            const ReadBack r = readBack(err);
            EXPECT_EQ(r.info, 0);
            EXPECT_GT(r.errors, 0u);
            EXPECT_GT(r.errorsLine, 0);
            EXPECT_EQ(long(r.errors), r.errorsLine) << "the parser counts every error line";
        }
    }
}

// The result memory file is written whole: a full disk (a file-size limit that the demo inherits)
// fails the run naming the write and leaves the earlier .rvm as it was (and no error file); a FIFO in place of the .rvm
// or the .err is refused before the run, with no hang.
TEST_F(EndToEnd, DemoKeepsAnEarlierResultMemoryFileOnAFailedWrite)
{
    for (Family family : kFamilies) {
        SCOPED_TRACE(familyName(family));
        ASSERT_EQ(compile(family, "x5.gen x5.senthik"), 0) << readText(path("compile.log"));
        const std::string rvm = path("x5.rvm");
        fs::remove(rvm);
        fs::remove(path("x5.err"));
        ASSERT_EQ(runDemo(folder_, "x5", {"stuck N1 0"}).rc, 1);
        const std::string earlier = readText(rvm);
        ASSERT_FALSE(earlier.empty());
        DemoRun cut;
        {
            const qvp::FileSizeLimit limit(earlier.size() - 1);
            ASSERT_TRUE(limit.set());
            cut = runDemo(folder_, "x5", {});
        }
        EXPECT_EQ(cut.rc, 2) << cut.out;
        EXPECT_NE(cut.out.find("saving the result memory failed"), std::string::npos) << cut.out;
        EXPECT_NE(cut.out.find("writ"), std::string::npos) << cut.out; // the write is what failed
        EXPECT_EQ(cut.out.find("register"), std::string::npos) << cut.out;
        EXPECT_EQ(readText(rvm), earlier);
        // Room for the result memory but not for the error file: the decoder's write fails, and
        // neither file of the run takes the place of the earlier .rvm.
        ASSERT_EQ(runDemo(folder_, "x5", {"stuck N1 0"}).rc, 1);
        const std::string earlierErr = readText(path("x5.err"));
        ASSERT_GT(earlierErr.size(), 100u);
        ASSERT_LT(earlier.size(), 100u);
        {
            const qvp::FileSizeLimit limit(100);
            ASSERT_TRUE(limit.set());
            cut = runDemo(folder_, "x5", {});
        }
        EXPECT_EQ(cut.rc, 2) << cut.out;
        EXPECT_NE(cut.out.find("error file " + path("x5.err")), std::string::npos) << cut.out; // the write named
        EXPECT_EQ(readText(rvm), earlier);
        // No error file is left: the earlier one (of another run) went when the run started, and
        // the run's own is written whole or not at all.
        EXPECT_FALSE(fs::exists(path("x5.err")));
        std::ofstream(path("x5.err"), std::ios::binary) << earlierErr;

        for (const char* name : {"x5.rvm", "x5.err"}) {
            SCOPED_TRACE(name);
            const std::string keep = readText(path(name));
            fs::remove(path(name));
            ASSERT_EQ(::mkfifo(path(name).c_str(), 0644), 0);
            const DemoRun refused = runDemo(folder_, "x5", {});
            EXPECT_EQ(refused.rc, 2) << refused.out;
            EXPECT_NE(refused.out.find(std::string("cannot write ") + path(name) + ": not a regular file"),
                      std::string::npos) << refused.out;
            EXPECT_TRUE(fs::is_fifo(path(name)));
            fs::remove(path(name));
            std::ofstream(path(name), std::ios::binary) << keep;
        }
        for (const auto& entry : fs::directory_iterator(folder_))
            EXPECT_NE(entry.path().filename().string().rfind(".x5.", 0), 0u) << "left behind: " << entry.path();
    }
}

// A board that the compiled test does not fit is refused before the run with the first difference
// (exit 3), for both families, instead of a run that reports the misfit as net faults.
TEST_F(EndToEnd, DemoRefusesABoardThatDoesNotFitTheTest)
{
    const std::string bsdl = "${QV_SHARED_DATA_DIR}/bsdl/";
    const std::string u1 = "  device U1 " + bsdl + "STM32L431_433_443_LQFP64.bsdl idcode 0x16435041\n";
    const std::string u2 = "  device U2 " + bsdl + "CortexMx.bsd idcode 0x4BA00477\n";
    const std::string u3 = "tap 2\n  device U3 " + bsdl + "STM32U575_U585_LQFP64.bsd idcode 0x26482041\n";
    const std::string nets = "net N0 U1.PA0 U3.PA0\n";
    const struct {
        const char* name;
        std::string board;
        const char* line;
    } cases[] = {
        {"one TAP", "board b\ntap 1\n" + u1 + u2, "the test uses TAP2, the board has 1 TAP"},
        {"a device left out", "board b\ntap 1\n" + u1 + u3 + nets, "TAP1: the test's chain is U2 U1 from TDO, the board's U1"},
        {"devices in another order", "board b\ntap 1\n" + u2 + u1 + u3 + nets,
         "TAP1: the test's chain is U2 U1 from TDO, the board's U1 U2"},
        {"another instruction length",
         "board b\ntap 1\n" + u1 + "  device U2 " + bsdl + "STM32L431_433_443_LQFP64.bsdl idcode 0x16435041\n" + u3 + nets,
         "TAP1: U2 has an instruction length of 4 in the test, 5 on the board"},
        {"another boundary length",
         "board b\ntap 1\n" + u1 + u2 + "tap 2\n  device U3 " + bsdl + "STM32L431_433_443_LQFP64.bsdl idcode 0x16435041\n" + nets,
         "TAP2: U3 has a boundary register of 393 cells in the test, 234 on the board"},
    };
    for (Family family : kFamilies) {
        SCOPED_TRACE(familyName(family));
        ASSERT_EQ(compile(family, "x5.gen x5.senthik"), 0) << readText(path("compile.log"));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            std::ofstream(path("other.board"), std::ios::binary | std::ios::trunc) << c.board;
            qvp::Process demo;
            ASSERT_TRUE(demo.start(CONTROLLER_DEMO, {path("other.board"), path("x5")})) << demo.errorText();
            const int rc = demo.wait();
            const std::string out = demo.output() + demo.errorOutput();
            EXPECT_EQ(rc, 3) << out;
            EXPECT_NE(out.find("controller_demo: board file " + path("other.board") + " does not fit the test " +
                               path("x5.bsx") + ": " + c.line + "\n"),
                      std::string::npos)
                << out;
            EXPECT_EQ(out.find("ERRORS"), std::string::npos) << out;
        }
        // The fixture board fits: the run goes on and finds the injected fault.
        EXPECT_EQ(runDemo(folder_, "x5", {"short N0 N2"}).rc, 1);
    }
}

// What a newcomer reads first: the help names the faults of the simulated board, the exit codes and
// where the board's README is.
TEST_F(EndToEnd, DemoHelpLeadsToTheSimulatedBoard)
{
    qvp::Process demo;
    ASSERT_TRUE(demo.start(CONTROLLER_DEMO, {"--help"})) << demo.errorText();
    EXPECT_EQ(demo.wait(), 0);
    const std::string help = demo.output();
    for (const char* said : {"usage: controller_demo <board file> <test path without .bsx> [board fault ...]",
                             "\"stuck NET 0|1\"", "\"open DEV.PIN\"", "\"short NET NET\"", "\"broken DEV [1|0]\"",
                             "outside/boardsim/README.md", "Exit code: 0 passed, 1 failed", "2 an error",
                             "3 a board or test file that cannot be used"})
        EXPECT_NE(help.find(said), std::string::npos) << said << "\n" << help;
    // The fault syntax it gives is the board's: each example fault is taken by a run.
    ASSERT_EQ(compile(Family::QV5820, "x5.gen x5.senthik"), 0) << readText(path("compile.log"));
    for (const std::vector<std::string>& fault : {std::vector<std::string>{"stuck N1 0"}, {"open U1.PA0"}, {"short N0 N2"}})
        EXPECT_EQ(runDemo(folder_, "x5", fault).rc, 1) << fault[0];
}

// Two runs of one test in one folder at once, a good board and a faulty one: each prints the error
// file it wrote, and what is left on disk (the error file and the result memory) is one run's.
TEST_F(EndToEnd, DemoRunsAtOnceInOneFolderKeepTheirOwnFiles)
{
    ASSERT_EQ(compile(Family::QV5820, "x5.gen x5.senthik"), 0) << readText(path("compile.log"));
    const auto listing = [](const std::string& out) {
        const std::size_t at = out.find(" ---\n");
        return at == std::string::npos ? std::string() : out.substr(at + 5);
    };
    // What each run leaves alone.
    ASSERT_EQ(runDemo(folder_, "x5", {}).rc, 0);
    const std::string goodRvm = readText(path("x5.rvm")), goodErr = readText(path("x5.err"));
    ASSERT_EQ(runDemo(folder_, "x5", {"stuck N1 0"}).rc, 1);
    const std::string badRvm = readText(path("x5.rvm")), badErr = readText(path("x5.err"));
    ASSERT_NE(goodRvm, badRvm);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        qvp::Process good, bad;
        ASSERT_TRUE(good.start(CONTROLLER_DEMO, {path("x5.board"), path("x5")}));
        ASSERT_TRUE(bad.start(CONTROLLER_DEMO, {path("x5.board"), path("x5"), "stuck N1 0"}));
        EXPECT_EQ(good.wait(), 0) << good.output() << good.errorOutput();
        EXPECT_EQ(bad.wait(), 1) << bad.output() << bad.errorOutput();
        EXPECT_EQ(listing(good.output()), goodErr);
        EXPECT_EQ(listing(bad.output()), badErr);
        const std::string err = readText(path("x5.err")), rvm = readText(path("x5.rvm"));
        EXPECT_TRUE((err == goodErr && rvm == goodRvm) || (err == badErr && rvm == badRvm)) << err;
    }
}

namespace {

// What the system lists of a process's flock(): held, still waited for, or none.
enum class FileLock { None, Held, Waiting };

FileLock fileLockOf(pid_t pid)
{
    std::istringstream locks(readText("/proc/locks"));
    std::string line;
    FileLock seen = FileLock::None;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, advisory, access;
        long holder = 0;
        fields >> number >> kind;
        const bool waiting = kind == "->";
        if (waiting)
            fields >> kind;
        if (kind == "FLOCK" && (fields >> advisory >> access >> holder) && holder == pid)
            seen = waiting ? FileLock::Waiting : FileLock::Held;
    }
    return seen;
}

// Waits until the process holds a flock() or waits for one (false when it ended first or nothing
// was seen for two minutes).
bool seenLock(qvp::Process& process, FileLock wanted)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < giveUp && !process.waitForFinished(0))
        if (fileLockOf(process.pid()) == wanted)
            return true;
        else
            std::this_thread::yield();
    return false;
}

} // namespace

// A programmer run and a demo run in one folder are both runs of a board there, and take the one
// hold of the folder's board runs: while a programmer run holds it (held inside its first call into
// the scan library by the call log, a FIFO), the demo waits for its turn and then prints the error
// file it wrote; while a demo run holds it (held reading the simulator's settings, a FIFO), the
// programmer's run is refused, naming the demo's process. Each reports its own board.
TEST_F(EndToEnd, AProgrammerRunAndADemoRunInOneFolderTakeTurns)
{
    ASSERT_EQ(compile(Family::QV5820, "x5.gen x5.senthik"), 0) << readText(path("compile.log"));
    {
        std::ofstream(path("stm32.board"))
            << "board stm32\ntap 1\n  device U1 ${QV_SHARED_DATA_DIR}/bsdl/STM32L431_433_443_LQFP64.bsdl\n";
        std::ofstream(path("prog.svf")) << readText(std::string(QV_SOURCE_DIR) + "/../../programmer/tests/data/idcode.svf");
    }
    const std::string programmer = std::string(QV_BINARY_DIR) + "/bin/yostrel_64";
    const std::vector<std::string> programmerRun = {"-h", "-iboardsim", "-astm32.board", "-dsvf", "prog"};
    const auto options = [&](const std::string& name, const std::string& value) {
        qvp::ProcessOptions o;
        o.workingDirectory = folder_;
        o.mergeErrorIntoOutput = true;
        o.inputPipe = false;
        o.environment = {{name, value}};
        return o;
    };
    const auto passed = [](const std::string& out) { return out.find("failing TAPs: 0x0\n") != std::string::npos; };

    // The programmer holds the folder; the demo waits, then runs.
    const std::string calls = path("calls");
    ASSERT_EQ(::mkfifo(calls.c_str(), 0600), 0);
    qvp::Process held, demo;
    ASSERT_TRUE(held.start(programmer, programmerRun, options("PIRREL_CALL_LOG", calls))) << held.errorText();
    ASSERT_TRUE(seenLock(held, FileLock::Held)) << held.output();
    ASSERT_TRUE(demo.start(CONTROLLER_DEMO, {path("x5.board"), path("x5")}, options("QV_DEMO_CONTROLLER_OPTIONS", "")));
    EXPECT_TRUE(seenLock(demo, FileLock::Waiting)) << demo.output();
    {
        // The call log read (the FIFO kept open for writing too, so that each of its opens finds a
        // reader) until the programmer's run has ended.
        const int reader = ::open(calls.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        char buffer[65536];
        while (!held.waitForFinished(50))
            while (::read(reader, buffer, sizeof buffer) > 0) {
            }
        ::close(reader);
    }
    EXPECT_EQ(held.wait(), 0) << held.output();
    EXPECT_NE(held.output().find("report of prog: STATUS PASS"), std::string::npos) << held.output();
    EXPECT_EQ(demo.wait(), 0) << demo.output();
    EXPECT_TRUE(passed(demo.output())) << demo.output();
    // The waiting run said once whom it waited for.
    const std::string waited = "controller_demo: waiting for process " + std::to_string(held.pid()) +
                               ", which holds the folder of " + path("x5.err") + " (lock " + path("error.err.lock") + ")\n";
    const std::string demoSaid = demo.output();
    EXPECT_NE(demoSaid.find(waited), std::string::npos) << demoSaid;
    EXPECT_EQ(demoSaid.find("waiting for"), demoSaid.rfind("waiting for")) << demoSaid;

    // The demo holds the folder; the programmer's run is refused, naming it.
    const std::string settings = path("settings.fifo");
    ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
    qvp::Process holding;
    ASSERT_TRUE(holding.start(CONTROLLER_DEMO, {path("x5.board"), path("x5")}, options("QV_CONTROLLERSIM_CONFIG", settings)));
    ASSERT_TRUE(seenLock(holding, FileLock::Held)) << holding.output();
    qvp::Process refused;
    ASSERT_TRUE(refused.start(programmer, programmerRun, options("QV_SHARED_DATA_DIR", QV_SHARED_DATA_DIR)));
    EXPECT_EQ(refused.wait(), 2) << refused.output();
    EXPECT_NE(refused.output().find("Another run (process " + std::to_string(holding.pid()) +
                                    ") is using the folder " + folder_),
              std::string::npos)
        << refused.output();
    EXPECT_EQ(refused.output().find("report of prog"), std::string::npos) << refused.output();
    {
        const int writer = ::open(settings.c_str(), O_WRONLY | O_CLOEXEC); // the demo reads no settings
        ASSERT_GE(writer, 0);
        ::close(writer);
    }
    EXPECT_EQ(holding.wait(), 0) << holding.output();
    EXPECT_TRUE(passed(holding.output())) << holding.output();
}

// Runs that take the folder's hold, started in a folder that was removed (a terminal left in a
// project folder deleted or unpacked again): each is refused at once, naming the folder, where a
// waiting run spun for ever. A lock file the demo cannot hold the folder through is named too.
TEST_F(EndToEnd, RunsInARemovedFolderAreRefusedNamingIt)
{
    ASSERT_EQ(compile(Family::QV5820, "x5.gen x5.senthik"), 0) << readText(path("compile.log"));
    const std::string gone = path("gone");
    const struct {
        std::string program;
        std::vector<std::string> arguments;
        std::string said;
    } runs[] = {
        {CONTROLLER_DEMO, {path("x5.board"), "x5"},
         "cannot hold the folder of x5.err (lock " + gone + "/error.err.lock): the folder " + gone + " was removed"},
        {std::string(QV_BINARY_DIR) + "/bin/yostrel_64", {"-h", "-iboardsim", "-a" + path("x5.board"), "-dsvf", "prog"},
         "Error reading current working directory\nThe current folder " + gone + " was removed"},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.program);
        ASSERT_EQ(::mkdir(gone.c_str(), 0755), 0);
        // A shell that goes into the folder, removes it and starts the program there.
        std::vector<std::string> arguments = {"-c", "cd \"$1\" && rmdir \"$1\" && shift && exec \"$@\"", "sh", gone,
                                              run.program};
        arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
        qvp::Process p;
        qvp::ProcessOptions o;
        o.workingDirectory = folder_;
        o.mergeErrorIntoOutput = true;
        o.inputPipe = false;
        ASSERT_TRUE(p.start("/bin/sh", arguments, o)) << p.errorText();
        EXPECT_EQ(p.wait(), 2) << p.output();
        EXPECT_NE(p.output().find(run.said), std::string::npos) << p.output();
    }
    // A link in the lock file's place holds nothing: the refusal names the lock file.
    const std::string lock = path("error.err.lock");
    ASSERT_EQ(::symlink(path("nowhere").c_str(), lock.c_str()), 0);
    qvp::Process demo;
    qvp::ProcessOptions o;
    o.workingDirectory = folder_;
    o.mergeErrorIntoOutput = true;
    o.inputPipe = false;
    ASSERT_TRUE(demo.start(CONTROLLER_DEMO, {"x5.board", "x5"}, o));
    EXPECT_EQ(demo.wait(), 2) << demo.output();
    EXPECT_NE(demo.output().find("controller_demo: cannot hold the folder of x5.err (lock " + lock + "): "),
              std::string::npos)
        << demo.output();
    ::unlink(lock.c_str());
}

// A program run beside the BRC and EVM files of another compile. Board B swaps U3.PA0 and U3.PA1
// between N0 and N1 (board file and access table); its program copied into board A's folder, alone
// or with its BRC file, or a BRC file whose TAPs are not the program's: refused before the run,
// naming the files and "re-compile", no error file. B's program and EVM beside A's BRC agree in all
// they share and are decoded with the BRC's names; each program with its own companions as before.
TEST_F(EndToEnd, DemoRefusesAProgramBesideAnotherCompilesFiles)
{
    namespace fs = std::filesystem;
    std::string board = readText(path("x5.board")), senthik = readText(path("x5.senthik"));
    const auto swap = [](std::string& text, const std::string& from, const std::string& to) {
        ASSERT_NE(text.find(from), std::string::npos) << from;
        text.replace(text.find(from), from.size(), to);
    };
    swap(board, "net N0 U1.PA0 U3.PA0\nnet N1 U1.PA1 U3.PA1", "net N0 U1.PA0 U3.PA1\nnet N1 U1.PA1 U3.PA0");
    swap(senthik, "a TAP2 U3 315 R\n    b TAP2 U3 316 W", "a TAP2 U3 #R\n    b TAP2 U3 #W");
    swap(senthik, "a TAP2 U3 312 R\n    b TAP2 U3 313 W", "a TAP2 U3 315 R\n    b TAP2 U3 316 W");
    swap(senthik, "a TAP2 U3 #R\n    b TAP2 U3 #W", "a TAP2 U3 312 R\n    b TAP2 U3 313 W");
    for (Family family : kFamilies) {
        SCOPED_TRACE(familyName(family));
        // Board B's folder and its compile.
        const std::string b = path("b");
        fs::create_directories(b);
        std::ofstream(b + "/x5.board") << board;
        std::ofstream(b + "/x5.senthik") << senthik;
        fs::copy_file(path("x5.gen"), b + "/x5.gen", fs::copy_options::overwrite_existing);
        ASSERT_EQ(compile(family, "x5.gen x5.senthik"), 0) << readText(path("compile.log"));
        {
            qvp::Process compiler;
            qvp::ProcessOptions options;
            options.workingDirectory = b;
            options.mergeErrorIntoOutput = true;
            ASSERT_TRUE(compiler.start(std::string(QV_BINARY_DIR "/bin/") +
                                           (family == Family::QV5820 ? "quorvel5820" : "quorvel58x2"),
                                       {"-h", "x5.gen", "x5.senthik"}, options));
            ASSERT_EQ(compiler.wait(), 0) << compiler.output();
        }
        ASSERT_NE(readText(b + "/x5.evm"), readText(path("x5.evm"))) << "the swap changes the expected memory";
        std::string oneTap = readText(path("x5.brc"));
        swap(oneTap, "ORD\n1\n2\nEND", "ORD\n1\nEND");
        const struct {
            const char* name;
            std::vector<std::pair<std::string, std::string>> files; // copied into the run's folder
            int exit;
            const char* said;
        } cases[] = {
            {"program alone copied", {{b + "/x5.bsx", "x5.bsx"}}, 2, "the EVM file "},
            {"program and BRC copied", {{b + "/x5.bsx", "x5.bsx"}, {b + "/x5.brc", "x5.brc"}}, 2, "the EVM file "},
            {"BRC of other TAPs", {{"", "x5.brc"}}, 2, "decodes TAP 1, the program "},
            {"program and EVM copied", {{b + "/x5.bsx", "x5.bsx"}, {b + "/x5.evm", "x5.evm"}}, 1, "TAP2  N1"},
            {"own companions", {}, 1, "VECTOR   2    TAP2  N1        312"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string run = path("run");
            fs::remove_all(run);
            fs::create_directories(run);
            for (const char* name : {"x5.bsx", "x5.brc", "x5.evm", "x5.gen", "x5.senthik", "x5.board"})
                fs::copy_file(path(name), run + "/" + name);
            for (const auto& [from, to] : c.files) {
                fs::remove(run + "/" + to);
                if (from.empty())
                    std::ofstream(run + "/" + to, std::ios::binary) << oneTap;
                else
                    fs::copy_file(from, run + "/" + to);
            }
            std::ofstream(run + "/x5.err") << "ERRORS 0\nEND_ERRORS\n";
            const DemoRun r = runDemo(run, "x5", {"stuck N1 0"});
            EXPECT_EQ(r.rc, c.exit) << r.out;
            EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
            if (c.exit == 2) {
                EXPECT_NE(r.out.find(run + "/x5.bsx, " + run + "/x5.brc and " + run + "/x5.evm are not of one compile"),
                          std::string::npos) << r.out;
                EXPECT_NE(r.out.find("re-compile"), std::string::npos) << r.out;
                EXPECT_FALSE(fs::exists(run + "/x5.err"));
            }
        }
    }
}

// The GEN file the BRC file names is read beside the program, never in the current folder: run from
// a folder holding another x5.gen (U3 with another instruction length), the program's own chains
// decide (the good board passes). A GEN or SENTHIK file changed after the compile is said to be newer
// than the program; a GEN file that is not beside the program is said to be missing from the check.
TEST_F(EndToEnd, DemoReadsTheGenFileBesideTheProgramAndSaysWhenASourceIsNewer)
{
    namespace fs = std::filesystem;
    ASSERT_EQ(compile(Family::QV5820, "x5.gen x5.senthik"), 0) << readText(path("compile.log"));
    const std::string elsewhere = path("elsewhere");
    fs::create_directories(elsewhere);
    std::string other = readText(path("x5.gen"));
    const std::string u3 = "U3 TRST\n    IR_LENGTH 5\n";
    ASSERT_NE(other.find(u3), std::string::npos);
    other.replace(other.find(u3), u3.size(), "U3 TRST\n    IR_LENGTH 6\n");
    std::ofstream(elsewhere + "/x5.gen") << other;
    const auto demo = [&](const std::string& folder) {
        qvp::Process p;
        qvp::ProcessOptions options;
        options.workingDirectory = folder;
        EXPECT_TRUE(p.start(CONTROLLER_DEMO, {path("x5.board"), path("x5")}, options));
        DemoRun r;
        r.rc = p.wait();
        r.out = p.output() + p.errorOutput();
        return r;
    };
    DemoRun r = demo(elsewhere);
    EXPECT_EQ(r.rc, 0) << r.out;
    EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
    // The same GEN beside the program: it is read there, as the compilers read it (they refuse its
    // 5-bit capture for an instruction length of 6), and the run is refused.
    const std::string own = readText(path("x5.gen"));
    std::ofstream(path("x5.gen")) << other;
    r = demo(elsewhere);
    EXPECT_EQ(r.rc, 3) << r.out;
    EXPECT_NE(r.out.find("controller_demo: GEN file " + path("x5.gen") + " that the test " + path("x5.bsx") +
                         " was compiled from cannot be read: Error line "),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("IR-capture data incorrect length (compile the test again)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("controller_demo: warning: " + path("x5.gen") + " is newer than " + path("x5.bsx")),
              std::string::npos) << r.out;
    std::ofstream(path("x5.gen")) << own;
    // A SENTHIK file changed after the compile.
    const timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path("x5.senthik").c_str(), later, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, path("x5.gen").c_str(), later, 0), 0);
    r = demo(elsewhere);
    EXPECT_NE(r.out.find("controller_demo: warning: " + path("x5.senthik") + " is newer than " + path("x5.bsx")),
              std::string::npos) << r.out;
    // No GEN beside the program: said so.
    fs::remove(path("x5.gen"));
    r = demo(elsewhere);
    EXPECT_EQ(r.rc, 0) << r.out;
    EXPECT_NE(r.out.find("warning: the GEN file x5.gen that the test was compiled from is not beside " + path("x5.bsx")),
              std::string::npos) << r.out;
}

// A device added to the board and its GEN file after the compile (U4 on TAP2): the program's own
// scans do not fit the board's chain, so the run is refused (exit 3, the TAP, both lengths and the
// board's devices) whatever GEN file stands where: the edited one beside the program, none, or the
// program's own in the current folder, in both families; the infrastructure programs, which shift
// past their chains on purpose, are not taken for misfits on the good board.
TEST_F(EndToEnd, DemoRefusesABoardThatDoesNotFitTheProgramsScans)
{
    namespace fs = std::filesystem;
    std::string board = readText(path("x5.board"));
    const std::string u3 = "  device U3 ${QV_SHARED_DATA_DIR}/bsdl/STM32U575_U585_LQFP64.bsd idcode 0x26482041\n";
    ASSERT_NE(board.find(u3), std::string::npos);
    board.insert(board.find(u3) + u3.size(), "  device U4 ${QV_SHARED_DATA_DIR}/bsdl/STM32L431_433_443_LQFP64.bsdl\n");
    std::string gen = readText(path("x5.gen"));
    const std::size_t u1 = gen.find("U1 TRST\n"), end1 = gen.find("END_CHANNEL", u1);
    const std::string u4 = std::regex_replace(gen.substr(u1, end1 - u1), std::regex("^U1 TRST"), "U4 TRST");
    const std::size_t tap2 = gen.find("SERIAL_CHANNEL TAP2\n") + std::string("SERIAL_CHANNEL TAP2\n").size();
    gen.insert(tap2, u4);
    for (Family family : kFamilies) {
        SCOPED_TRACE(familyName(family));
        ASSERT_EQ(compile(family, "x5.gen x5.senthik"), 0) << readText(path("compile.log"));
        const std::string own = readText(path("x5.gen"));
        for (const char* infra : {"x5.gen"}) {
            ASSERT_EQ(compile(family, infra), 0) << readText(path("compile.log"));
            for (const char* program : {"infra", "capture", "bsreg"})
                EXPECT_EQ(runDemo(folder_, program, {}).rc, 0) << program;
        }
        std::ofstream(path("u4.board")) << board;
        const std::string elsewhere = path("elsewhere");
        fs::create_directories(elsewhere);
        const struct {
            const char* name;
            std::function<void()> prepare;
        } cases[] = {
            {"edited GEN beside", [&] { std::ofstream(path("x5.gen")) << gen; }},
            {"no GEN beside", [&] { fs::remove(path("x5.gen")); }},
            {"own GEN in the current folder", [&] {
                 fs::remove(path("x5.gen"));
                 std::ofstream(elsewhere + "/x5.gen") << own;
             }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            std::ofstream(path("x5.gen")) << own;
            c.prepare();
            qvp::Process p;
            qvp::ProcessOptions options;
            options.workingDirectory = elsewhere;
            ASSERT_TRUE(p.start(CONTROLLER_DEMO, {path("u4.board"), path("x5")}, options));
            EXPECT_EQ(p.wait(), 3);
            const std::string out = p.output() + p.errorOutput();
            EXPECT_NE(out.find("does not fit the test " + path("x5.bsx") + ": TAP2: the program shifts 5 instruction bits "
                               "in a scan, the board's chain U4 U3 from TDO holds 10"),
                      std::string::npos) << out;
            EXPECT_FALSE(fs::exists(path("x5.err")));
        }
        std::ofstream(path("x5.gen")) << own;
    }
}

// A served QV5822 whose pod has an extender (its pod reads code 3 while switched), and a client
// stopped at each request of its open (the controller closes the connection there, as when the
// client is killed before the request): the pod keeps whatever the stopped client left it in (an
// extender switched, a serial transfer half sent), and every next run on the good board passes.
TEST_F(EndToEnd, EveryRunAfterAStoppedOpenOfAServedPodWithAnExtenderPasses)
{
    ASSERT_EQ(compile(Family::QV58x2, "x5.gen x5.senthik"), 0) << readText(path("compile.log"));
    auto& sim = controllersim::Simulator::instance();
    std::string error;
    ASSERT_TRUE(sim.loadText("net-a eth type=QV5822 address=127.0.0.1 pod=1 podext=3 board=" + path(board_) + "\n",
                             "", &error))
        << error;
    const int port = sim.startNetwork(0, &error);
    ASSERT_GT(port, 0) << error;
    struct Served { // what the test switches on it switches off
        ~Served()
        {
            ::unsetenv("QV_ROSTREL_TCP_PORT");
            controllersim::Simulator::instance().stopNetwork();
        }
    } served;
    ::setenv("QV_ROSTREL_TCP_PORT", std::to_string(port).c_str(), 1);
    controllersim::Controller& net = *sim.find("net-a");
    auto settle = [&] { // the last writes of a closed client (a write is not answered)
        while (sim.pumpNetwork()) {
        }
    };
    // A whole run: "" when it passes, else what went wrong.
    auto run = [&]() -> std::string {
        std::uint32_t failTaps = 0;
        {
            jestrak58x2sim::Runner58x2 runner;
            if (!runner.open("ETH127.0.0.1") || !runner.load(path("x5.bsx")) || !runner.test(3, 10000, 1, &failTaps)
                || !runner.saveRvm(path("x5.rvm")))
                return runner.error();
        }
        settle();
        if (failTaps)
            return "failing TAPs " + std::to_string(failTaps);
        const ErrorFile e = decode(Family::QV58x2, "x5");
        return e.errors == 0 ? "" : e.text;
    };
    auto messages = [&](bool refused) {
        std::size_t n = 0;
        for (const controllersim::Request& r : sim.requests())
            n += r.operation == "message" && r.refused == refused;
        return n;
    };
    ASSERT_EQ(run(), ""); // the first run powers the pod
    sim.clearRequests();
    {
        jestrak58x2sim::Runner58x2 runner;
        ASSERT_TRUE(runner.open("ETH127.0.0.1")) << runner.error();
    }
    settle();
    const std::size_t requests = messages(false);
    ASSERT_GT(requests, 100u);
    ASSERT_FALSE(net.extenderSwitched());

    int leftSwitched = 0, leftInTransfer = 0;
    for (std::size_t n = 0; n < requests; ++n) {
        SCOPED_TRACE("stopped at request " + std::to_string(n));
        sim.clearRequests();
        sim.addFault({controllersim::FaultKind::ClosePeer, "message", 0, -1, int(n), 1});
        {
            jestrak58x2sim::Runner58x2 stopped;
            stopped.open("ETH127.0.0.1"); // the last requests are writes: a stop there goes unnoticed
        }
        settle();
        sim.clearFaults();
        ASSERT_EQ(messages(true), 1u) << "the stopped open ended at its request";
        leftSwitched += net.extenderSwitched();
        leftInTransfer += net.serialTransferOpen();
        ASSERT_EQ(run(), "");
        EXPECT_FALSE(net.extenderSwitched()) << "the pod as it was before the stopped open";
        EXPECT_FALSE(net.serialTransferOpen());
    }
    EXPECT_GT(leftSwitched, 0);
    EXPECT_GT(leftInTransfer, 0);
}
