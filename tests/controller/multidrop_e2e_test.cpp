// Multidrop channels end to end: x4tap.senthik compiled through a connection file whose tester TAP 2
// is a bus of one, two or three drops (board TAPs 2, 3, 4; the simulated board's "multidrop" line),
// run on the simulated controllers and decoded, in both families.
#include "e2e_support.h"

#include <qvplatform/process.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

using namespace x5;

namespace {

const Family kFamilies[] = {Family::QV5820, Family::QV58x2};

// The drops' addresses on the board (0/1) and as the connection file drives them (L/H).
const char* const kAddress[] = {"01", "10", "00"};
const char* const kDrive[] = {"LH", "HL", "LL"};
// The same driven and compared with the address port's capture (9: drive 1, expect 1).
const char* const kDriveCompare[] = {"09", "90", "00"};

enum class Form { Preload, Instruction }; // SP_SHIFT_PER_DROP with a broadcast preload, or IR_SHIFT_PER_DROP

// Where a data-register cycle without a shift (DRCYCLE) goes: nowhere, after the broadcast vector's
// instruction, or after the broadcast preload's.
enum class Cycle { None, Vector, Preload };

// What else a bus's connection file may hold: the drops addressed (their address bits ahead of
// every instruction; a drop alone on a TAP without a bus has no address port), a broadcast preload
// in the instruction form too, and a data-register cycle.
struct BusShape {
    bool addressed = true;
    bool preloadInInstructionForm = false;
    Cycle cycle = Cycle::None;
};

// Tester TAP 1 on board TAP 1; tester TAP 2 the bus of `drops` drops; the board TAPs after the bus
// straight on tester TAPs 3 and 4. Every drop sequence addresses its drop (all drops are
// STM32U575, IR 5): the data scan selects it on EXTEST before it moves to Pause-DR; the broadcasts
// put every drop on SAMPLE/PRELOAD or EXTEST at once, and end at their synchronisation point.
std::string busCon(int drops, Form form, const BusShape& shape = {})
{
    auto address = [&](const char* bits) { return shape.addressed ? std::string(bits) + " " : std::string(); };
    std::string s = "CON_SYNTAX_VERSION 1.0\nTRST_FREE\nTESTER_CHANNEL TAP1 TAP1 END_TESTER_CHANNEL\n"
                    "TESTER_CHANNEL TAP2 MULTIDROP " + std::to_string(drops) + "\n";
    for (int d = 1; d <= drops; ++d) {
        const std::string a = address(kDrive[d - 1]), n = std::to_string(d), tap = "TAP" + std::to_string(d + 1);
        s += "  INIT_DROP " + n + " IR " + a + "HHHHH END_INIT_DROP\n";
        s += "  TERM_DROP " + n + " IR " + a + "HHHHH END_TERM_DROP\n";
        s += form == Form::Preload ? "  SP_SHIFT_PER_DROP " + n + " SP " + a + tap + " END_SP_SHIFT\n"
                                   : "  IR_SHIFT_PER_DROP " + n + " EX " + a + tap + " END_IR_SHIFT\n";
        s += "  DR_SHIFT_PER_DROP " + n + " IR " + a + "LLLLL MV PDR VEC " + tap + " END_DR_SHIFT\n";
    }
    const std::string all = address("HH");
    if (form == Form::Preload || shape.preloadInInstructionForm)
        s += "  BROADCAST_PRELOAD_VECTOR IR " + all + "LLLHL " + (shape.cycle == Cycle::Preload ? "DRCYCLE " : "") +
             "SYNC_AFTER_UPDATE END_BROADCAST_PRELOAD_VECTOR\n";
    s += "  BROADCAST_VECTOR IR " + all + "LLLLL " + (shape.cycle == Cycle::Vector ? "DRCYCLE " : "") +
         "SYNC_AFTER_UPDATE END_BROADCAST_VECTOR\nEND_TESTER_CHANNEL\n";
    for (int t = drops + 2, k = 3; t <= 4; ++t, ++k)
        s += "TESTER_CHANNEL TAP" + std::to_string(k) + " TAP" + std::to_string(t) + " END_TESTER_CHANNEL\n";
    return s;
}

// The x4tap.senthik vectors (N0 N1 N2), all under access id a: U1 drives, U3, U4, U5 sense.
const char* const kVectors[8] = {"100", "010", "001", "110", "011", "101", "000", "111"};

// U<d+2>.PA1 open: that drop reads N1's pull-up, so it fails where N1 is driven 0.
std::vector<std::string> openPa1Lines(int boardTap)
{
    std::vector<std::string> lines;
    for (int v = 0; v < 8; ++v)
        if (kVectors[v][1] == '0')
            lines.push_back(formatErrorLine(unsigned(v + 1), boardTap, "N1", 312));
    std::sort(lines.begin(), lines.end());
    return lines;
}

class Multidrop : public EndToEnd {
protected:
    // The bus board, the connection file, and the controllers with pod TAP k on tester TAP k's board
    // TAP (the bus on pod 2; later drops have no connector of their own).
    void setUpBus(int drops, Form form)
    {
        std::string board = readText(path("x4tap.board")) + "multidrop";
        for (int d = 1; d <= drops; ++d)
            board += " " + std::to_string(d + 1) + "=" + kAddress[d - 1];
        std::ofstream(path("bus.board"), std::ios::binary | std::ios::trunc) << board << "\n";
        std::ofstream(path("x4tap.con"), std::ios::binary | std::ios::trunc) << busCon(drops, form);
        board_ = "bus.board";
        wiring_ = drops == 1 ? "wiring=1,2,3,4" : drops == 2 ? "wiring=1,2,4,none" : "wiring=1,2,none,none";
        tapMask_ = drops == 1 ? 15 : drops == 2 ? 7 : 3;
    }
    void busControllers() { controllers(wiring_, wiring_); }
    // A run of the test program on the good board through the bus controllers: no TAP fails and
    // the error file names nothing.
    void expectGoodRun(Family family, const std::string& program)
    {
        busControllers();
        const RunResult r = run(family, program);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.failTaps, 0u);
        const ErrorFile e = decode(family, program);
        EXPECT_EQ(e.errors, 0) << e.text;
        EXPECT_TRUE(e.lines.empty()) << e.text;
    }
    std::string wiring_;
};

} // namespace

// Every form (preload per drop with a broadcast preload, instruction per drop without it) and
// preload option (none, -np, -nP) on one, two and three drops: a good board passes, with the
// direct TAPs beside the bus, in both families.
TEST_F(Multidrop, GoodBoardPassesEveryFormAndOption)
{
    for (int drops = 1; drops <= 3; ++drops)
        for (Form form : {Form::Preload, Form::Instruction}) {
            setUpBus(drops, form);
            for (const char* option : {"", "-np ", "-nP "})
                for (Family family : kFamilies) {
                    SCOPED_TRACE(std::string(familyName(family)) + " drops " + std::to_string(drops) +
                                 (form == Form::Preload ? " SP " : " IR ") + option);
                    ASSERT_EQ(compile(family, std::string("-c ") + option + "x4tap.gen x4tap.senthik"), 0)
                        << readText(path("compile.log"));
                    expectGoodRun(family, "x4tap");
                }
        }
}

// A fault on each drop is named at that drop's TAP, net and cell, and nowhere else.
TEST_F(Multidrop, AFaultOnEachDropIsFoundAtItsDrop)
{
    for (int drops = 2; drops <= 3; ++drops)
        for (Form form : {Form::Preload, Form::Instruction}) {
            setUpBus(drops, form);
            for (Family family : kFamilies) {
                ASSERT_EQ(compile(family, "-c x4tap.gen x4tap.senthik"), 0) << readText(path("compile.log"));
                for (int d = 1; d <= drops; ++d) {
                    SCOPED_TRACE(std::string(familyName(family)) + " drops " + std::to_string(drops) +
                                 (form == Form::Preload ? " SP" : " IR") + " fault on drop " + std::to_string(d));
                    busControllers();
                    fault("open U" + std::to_string(d + 2) + ".PA1");
                    const RunResult r = run(family, "x4tap");
                    ASSERT_TRUE(r.ok);
                    EXPECT_EQ(r.failTaps, 2u) << "the bus is on pod TAP 2";
                    const std::vector<std::string> lines = openPa1Lines(d + 1);
                    const ErrorFile e = decode(family, "x4tap");
                    EXPECT_EQ(e.errors, static_cast<int>(lines.size())) << e.text;
                    EXPECT_EQ(e.lines, lines) << e.text;
                }
            }
        }
}

// The infrastructure programs through a bus of three drops: each drop's shift first addresses its
// drop (BYPASS), then checks its address port and chain (CP, which addresses the drop again) and
// reads its IDCODE (ID). The drops have one IDCODE, so only a fault shows which drop was read. A good board
// passes them all on both pod types, and a wrong IDCODE bit on the second drop is named at its TAP.
TEST_F(Multidrop, InfrastructureProgramsThroughThreeDrops)
{
    setUpBus(3, Form::Preload);
    std::string con = "CON_SYNTAX_VERSION 1.0\nTRST_FREE\nTESTER_CHANNEL TAP1 TAP1 END_TESTER_CHANNEL\n"
                      "TESTER_CHANNEL TAP2 MULTIDROP 3\n";
    for (int d = 1; d <= 3; ++d) {
        const std::string a = kDrive[d - 1], n = std::to_string(d), tap = "TAP" + std::to_string(d + 1);
        con += "  INIT_DROP " + n + " IR " + a + " HHHHH END_INIT_DROP\n";
        con += "  TERM_DROP " + n + " IR " + a + " HHHHH END_TERM_DROP\n";
        con += "  INFRA_SHIFT_PER_DROP " + n + " IR " + a + " HHHHH CP " + kDriveCompare[d - 1] + " " + tap + " ID " + tap +
               " END_INFRA_SHIFT\n";
    }
    std::ofstream(path("x4tap.con"), std::ios::binary | std::ios::trunc) << con << "END_TESTER_CHANNEL\n";
    for (Family family : kFamilies) {
        SCOPED_TRACE(familyName(family));
        ASSERT_EQ(compile(family, "-c x4tap.gen"), 0) << readText(path("compile.log"));
        for (const char* pod : {"pod=0", "pod=1"})
            for (const char* program : {"infra", "ident", "capture", "trst", "bsreg"}) {
                SCOPED_TRACE(std::string(program) + " " + pod);
                controllers(wiring_ + " " + pod, wiring_ + " " + pod);
                const RunResult r = run(family, program);
                ASSERT_TRUE(r.ok);
                EXPECT_EQ(r.failTaps, 0u);
                const ErrorFile e = decode(family, program);
                EXPECT_EQ(e.errors, 0) << e.text;
            }
        // A broken chain on the second drop (U4's TDO open): every failing bit of capture and ident is
        // named in that drop's part of the error file, at its TAP (the flush check at its channel).
        for (const char* program : {"capture", "ident"}) {
            SCOPED_TRACE(std::string("broken U4, ") + program);
            busControllers();
            fault("broken U4");
            const RunResult broken = run(family, program);
            ASSERT_TRUE(broken.ok);
            EXPECT_EQ(broken.failTaps, 2u);
            const ErrorFile e = decode(family, program);
            const std::size_t from = e.text.find("!# DROP 2 \n"), to = e.text.find("!# DROP 3 \n");
            ASSERT_LT(from, to) << e.text;
            const std::string drop2 = e.text.substr(from, to - from);
            const std::string named = std::string(program) == "capture" ? "CAPTURE  TAP3 " : "IDENT    TAP3 ";
            EXPECT_NE(drop2.find(named), std::string::npos) << e.text;
            int inDrop2 = 0;
            for (std::size_t at = drop2.find('\n'); at + 1 < drop2.size(); at = drop2.find('\n', at + 1))
                ++inDrop2;
            EXPECT_EQ(inDrop2, e.errors) << e.text;
            for (const char* elsewhere : {"TAP1 ", "TAP4 "})
                EXPECT_EQ(e.text.find(std::string("  ") + elsewhere), std::string::npos) << e.text;
        }
        busControllers();
        fault("idcode U4 0x26482051"); // bit 4 differs
        const RunResult r = run(family, "ident");
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.failTaps, 2u);
        const ErrorFile e = decode(family, "ident");
        EXPECT_EQ(e.errors, 1) << e.text;
        EXPECT_EQ(e.lines, (std::vector<std::string>{"!# DROP 1 ", "!# DROP 2 ", "!# DROP 3 ", "IDENT    TAP3 4"}))
            << e.text;
    }
}

namespace {

// The EXTEST pattern of a device in the GEN file, without its blanks (the highest cell first).
std::string genExtest(const std::string& gen, const std::string& device)
{
    const std::size_t at = gen.find("EXTEST", gen.find(device + " TRST"));
    std::string bits;
    for (std::size_t i = gen.find('(', at) + 1; gen[i] != ')'; ++i)
        if (gen[i] == '0' || gen[i] == '1')
            bits += gen[i];
    return bits;
}

} // namespace

// A drop that drives: U4, the second drop of a bus of two, drives N0-N2 (its output cells 316, 313
// and 310 enabled), U1 on the direct TAP 1, U3 on the first drop and U5 on tester TAP 3 sense them.
// Under the preload phase (no option, -np) the drops get their first vector after it, as under -nP:
// else the drop would drive every vector one vector late. A good board passes in every form and
// option, and an open U4.PA1 leaves N1 to its pull-up, read at every receiver of N1 where the drop
// drives 0.
TEST_F(Multidrop, ADropThatDrivesIsReadByEveryReceiver)
{
    const std::string gen = readText(path("x4tap.gen"));
    std::string u4 = genExtest(gen, "U4");
    for (int control : {317, 314, 311})
        u4[u4.size() - 1 - static_cast<std::size_t>(control)] = '0';
    std::string senthik = readText(path("x4tap.senthik"));
    const std::size_t u1At = senthik.find("U1 EXTEST (");
    senthik.replace(u1At, senthik.find(')', u1At) + 1 - u1At, "U1 EXTEST ()");
    senthik.replace(senthik.find("U4 EXTEST ()"), 12, "U4 EXTEST (" + u4 + ")");
    const struct {
        const char* from;
        const char* to;
    } swaps[] = {{"a TAP1 U1 190 W", "a TAP1 U1 189 R"}, {"a TAP1 U1 187 W", "a TAP1 U1 186 R"},
                 {"a TAP1 U1 184 W", "a TAP1 U1 183 R"}, {"a TAP3 U4 315 R", "a TAP3 U4 316 W"},
                 {"a TAP3 U4 312 R", "a TAP3 U4 313 W"}, {"a TAP3 U4 309 R", "a TAP3 U4 310 W"}};
    for (const auto& s : swaps)
        senthik.replace(senthik.find(s.from), std::strlen(s.from), s.to);
    std::ofstream(path("drops.senthik"), std::ios::binary | std::ios::trunc) << senthik;
    for (Form form : {Form::Preload, Form::Instruction}) {
        setUpBus(2, form);
        for (const char* option : {"", "-np ", "-nP "})
            for (Family family : kFamilies) {
                SCOPED_TRACE(std::string(familyName(family)) + (form == Form::Preload ? " SP " : " IR ") + option);
                ASSERT_EQ(compile(family, std::string("-c ") + option + "x4tap.gen drops.senthik"), 0)
                    << readText(path("compile.log"));
                busControllers();
                RunResult r = run(family, "drops");
                ASSERT_TRUE(r.ok);
                EXPECT_EQ(r.failTaps, 0u);
                ErrorFile e = decode(family, "drops");
                EXPECT_EQ(e.errors, 0) << e.text;

                busControllers();
                fault("open U4.PA1");
                r = run(family, "drops");
                ASSERT_TRUE(r.ok);
                std::vector<std::string> lines;
                for (int v = 0; v < 8; ++v)
                    if (kVectors[v][1] == '0')
                        for (const auto& [tap, cell] : {std::pair{1, 186}, std::pair{2, 312}, std::pair{4, 312}})
                            lines.push_back(formatErrorLine(unsigned(v + 1), tap, "N1", cell));
                std::sort(lines.begin(), lines.end());
                e = decode(family, "drops");
                EXPECT_EQ(e.lines, lines) << e.text;
            }
    }
}

namespace {

// Buses in any drop order, with drivers on any drop: tester TAP 1 is a bus whose drops are the
// board TAPs `drops` (in the connection file's drop order), the other board TAPs of x4tap.board are
// direct on tester TAPs 2 on. Board TAP 1 (U1 and U2, IR 9, 235 cells) is a drop of other lengths
// than the STM32U575 TAPs (IR 5, 393 cells).
struct Device {
    const char* name;
    int boardTap;
    int input0; // the input cell of PA0; PAn: input0 - 3n, its output cell one above, its control two above
};
const Device kDevices[] = {{"U1", 1, 189}, {"U3", 2, 315}, {"U4", 3, 315}, {"U5", 4, 315}};

// The address driven and compared with the address port's capture ("9": drive 1, expect 1).
std::string compareAddress(const std::string& bits)
{
    std::string s;
    for (char c : bits)
        s += c == '1' ? '9' : '0';
    return s;
}

std::string driveString(const std::string& bits)
{
    std::string s;
    for (char c : bits)
        s += c == '1' ? 'H' : 'L';
    return s;
}

// The instruction bits of a drop's chain behind its address: U1's five (EXTEST, SAMPLE/PRELOAD or
// BYPASS), then on board TAP 1 U2's four (BYPASS, or SAMPLE/PRELOAD with the preload).
std::string chainIr(int boardTap, const char* u1, const char* u2)
{
    return boardTap == 1 ? std::string(u1) + u2 : std::string(u1);
}

// One bus on tester TAP k: its drops, in drop order, with their addresses.
std::string busChannel(int k, const std::vector<int>& drops, const std::vector<std::string>& addresses, Form form)
{
    const std::string all(addresses[0].size(), 'H');
    std::string s = "TESTER_CHANNEL TAP" + std::to_string(k) + " MULTIDROP " + std::to_string(drops.size()) + "\n";
    for (std::size_t d = 0; d < drops.size(); ++d) {
        const std::string a = driveString(addresses[d]), n = std::to_string(d + 1);
        const std::string tap = "TAP" + std::to_string(drops[d]);
        s += "  INIT_DROP " + n + " IR " + a + " " + chainIr(drops[d], "HHHHH", "HHHH") + " END_INIT_DROP\n";
        s += "  TERM_DROP " + n + " IR " + a + " " + chainIr(drops[d], "HHHHH", "HHHH") + " END_TERM_DROP\n";
        s += form == Form::Preload ? "  SP_SHIFT_PER_DROP " + n + " SP " + a + " " + tap + " END_SP_SHIFT\n"
                                   : "  IR_SHIFT_PER_DROP " + n + " EX " + a + " " + tap + " END_IR_SHIFT\n";
        s += "  DR_SHIFT_PER_DROP " + n + " IR " + a + " " + chainIr(drops[d], "LLLLL", "HHHH") + " MV PDR VEC " + tap +
             " END_DR_SHIFT\n";
    }
    if (form == Form::Preload)
        s += "  BROADCAST_PRELOAD_VECTOR IR " + all + " LLLHLLLHL SYNC_AFTER_UPDATE END_BROADCAST_PRELOAD_VECTOR\n";
    return s + "  BROADCAST_VECTOR IR " + all + " LLLLLHHHH SYNC_AFTER_UPDATE END_BROADCAST_VECTOR\nEND_TESTER_CHANNEL\n";
}

// x4tap.senthik with net Nn driven by drivers[n] (its output cell, its control cell enabled) and
// sensed by the three other devices.
std::string drivenSenthik(const std::string& gen, std::string senthik, const std::vector<std::string>& drivers)
{
    for (const Device& d : kDevices) {
        std::string pattern = genExtest(gen, d.name);
        for (int n = 0; n < 3; ++n)
            if (drivers[static_cast<std::size_t>(n)] == d.name)
                pattern[pattern.size() - 1 - static_cast<std::size_t>(d.input0 - 3 * n + 2)] = '0';
        const std::string head = std::string(d.name) + " EXTEST (";
        const std::size_t at = senthik.find(head);
        senthik.replace(at, senthik.find(')', at) + 1 - at, head + pattern + ")");
    }
    std::string table = "ACCESS_TABLE\n";
    for (int n = 0; n < 3; ++n) {
        table += "N" + std::to_string(n);
        for (const Device& d : kDevices) {
            const bool drives = drivers[static_cast<std::size_t>(n)] == d.name;
            table += "  a TAP" + std::to_string(d.boardTap) + " " + d.name + " " +
                     std::to_string(d.input0 - 3 * n + (drives ? 1 : 0)) + (drives ? " W\n" : " R\n");
        }
        table.insert(table.size() - 1, " ;");
    }
    const std::size_t from = senthik.find("ACCESS_TABLE"), to = senthik.find("END_TABLE");
    return senthik.replace(from, to - from, table);
}

struct Shape {
    const char* name;
    std::vector<std::vector<int>> buses;             // per bus its board TAPs in drop order
    std::vector<std::vector<std::string>> addresses; // as the board file writes them
    std::vector<std::string> drivers;                // the driver of N0, N1, N2
    std::string openPin;                             // a receiver's pin scanned after a driver of its net

    bool isDrop(int boardTap) const
    {
        return std::any_of(buses.begin(), buses.end(),
                           [&](const std::vector<int>& b) { return std::find(b.begin(), b.end(), boardTap) != b.end(); });
    }
    // Tester TAP k (pod TAP k) of a board TAP: the buses first, then the direct TAPs in order.
    int testerTap(int boardTap) const
    {
        for (std::size_t i = 0; i < buses.size(); ++i)
            if (std::find(buses[i].begin(), buses[i].end(), boardTap) != buses[i].end())
                return static_cast<int>(i) + 1;
        int k = static_cast<int>(buses.size());
        for (int t = 1; t <= boardTap; ++t)
            k += isDrop(t) ? 0 : 1;
        return k;
    }
};

const Shape kShapes[] = {
    {"the driver on the first of two drops", {{1, 2}}, {{"01", "10"}}, {"U1", "U1", "U1"}, "U3.PA1"},
    {"drivers on drops 1 and 3 of four", {{1, 2, 3, 4}}, {{"001", "010", "011", "100"}}, {"U1", "U1", "U4"}, "U5.PA2"},
    {"two drops that drive each other's nets", {{1, 2}}, {{"01", "10"}}, {"U1", "U1", "U3"}, "U3.PA1"},
    {"the same, drops numbered the other way", {{2, 1}}, {{"10", "01"}}, {"U1", "U1", "U3"}, "U1.PA2"},
    // A second bus of one drop after the first: U1 on the first bus and U5 on the direct TAP drive
    // nets that U4 on the second bus reads.
    {"a driver on the first bus and on a direct TAP, read on a second bus", {{2, 1}, {3}}, {{"10", "01"}, {"01"}},
     {"U1", "U5", "U3"}, "U4.PA1"},
};
// The error lines a fault gives: every receiver of a net that reads another level than the vector.
// `open`: that pin reads its float level 1; `stuck`: net and level; `shorted`: two nets, wired-AND.
std::vector<std::string> faultLines(const Shape& shape, const std::string& open, int stuck, char stuckLevel,
                                    std::pair<int, int> shorted)
{
    std::vector<std::string> lines;
    for (int v = 0; v < 8; ++v)
        for (int n = 0; n < 3; ++n) {
            char level = kVectors[v][n];
            if (n == shorted.first || n == shorted.second)
                level = kVectors[v][shorted.first] == '1' && kVectors[v][shorted.second] == '1' ? '1' : '0';
            if (n == stuck)
                level = stuckLevel;
            for (const Device& d : kDevices) {
                if (shape.drivers[static_cast<std::size_t>(n)] == d.name)
                    continue;
                const char read = open == std::string(d.name) + ".PA" + std::to_string(n) ? '1' : level;
                if (read != kVectors[v][n])
                    lines.push_back(formatErrorLine(unsigned(v + 1), d.boardTap, "N" + std::to_string(n), d.input0 - 3 * n));
            }
        }
    std::sort(lines.begin(), lines.end());
    return lines;
}

class DropOrder : public Multidrop {
protected:
    void setUpShape(const Shape& shape, Form form)
    {
        std::string board = readText(path("x4tap.board"));
        std::string con = "CON_SYNTAX_VERSION 1.0\nTRST_FREE\n";
        for (std::size_t b = 0; b < shape.buses.size(); ++b) {
            board += "multidrop";
            for (std::size_t d = 0; d < shape.buses[b].size(); ++d)
                board += " " + std::to_string(shape.buses[b][d]) + "=" + shape.addresses[b][d];
            board += "\n";
            con += busChannel(static_cast<int>(b) + 1, shape.buses[b], shape.addresses[b], form);
        }
        for (int t = 1; t <= 4; ++t)
            if (!shape.isDrop(t))
                con += "TESTER_CHANNEL TAP" + std::to_string(shape.testerTap(t)) + " TAP" + std::to_string(t) +
                       " END_TESTER_CHANNEL\n";
        std::ofstream(path("bus.board"), std::ios::binary | std::ios::trunc) << board;
        std::ofstream(path("x4tap.con"), std::ios::binary | std::ios::trunc) << con;
        std::ofstream(path("drops.senthik"), std::ios::binary | std::ios::trunc)
            << drivenSenthik(readText(path("x4tap.gen")), readText(path("x4tap.senthik")), shape.drivers);
        board_ = "bus.board";
        // Pod TAP k on tester TAP k's board TAP (a bus on the board TAP its line names first, the
        // bus's connector).
        wiring_ = "wiring=";
        int pods = 0;
        for (const std::vector<int>& bus : shape.buses)
            wiring_ += (pods++ ? "," : "") + std::to_string(bus.front());
        for (int t = 1; t <= 4; ++t)
            if (!shape.isDrop(t))
                wiring_ += (pods++ ? "," : "") + std::to_string(t);
        for (int p = pods; p < 4; ++p)
            wiring_ += ",none";
        tapMask_ = (1u << pods) - 1;
    }
    // The pod TAPs whose scans read the board TAPs of the lines.
    static std::uint32_t podsOf(const Shape& shape, const std::vector<std::string>& lines)
    {
        std::uint32_t mask = 0;
        for (int t = 1; t <= 4; ++t) {
            const std::string tap = " TAP" + std::to_string(t) + " ";
            if (std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(tap) != std::string::npos; }))
                mask |= 1u << (shape.testerTap(t) - 1);
        }
        return mask;
    }
    // A good compile: 0, or 12 with warning 87 when there are two buses.
    static int compiled(const Shape& shape) { return shape.buses.size() > 1 ? 12 : 0; }
};

} // namespace

// Every drop captures the vector the test means whatever the drop order and whichever drops drive:
// a driver scanned before a receiver of its nets, drivers on two drops of four, and two drops that
// drive each other's nets (in both drop orders), a second bus reading nets driven on the first bus
// and on a direct TAP. A good board passes in both forms, every option and both families.
TEST_F(DropOrder, GoodBoardPassesWhicheverDropsDrive)
{
    for (const Shape& shape : kShapes)
        for (Form form : {Form::Preload, Form::Instruction}) {
            setUpShape(shape, form);
            for (const char* option : {"", "-np ", "-nP ", "-flat ", "-O ", "-avoidstate=PAUSE "})
                for (Family family : kFamilies) {
                    SCOPED_TRACE(std::string(familyName(family)) + " " + shape.name +
                                 (form == Form::Preload ? " SP " : " IR ") + option);
                    ASSERT_EQ(compile(family, std::string("-c ") + option + "x4tap.gen drops.senthik"), compiled(shape))
                        << readText(path("compile.log"));
                    expectGoodRun(family, "drops");
                }
        }
}

// An open receiver pin, a stuck net and a short between nets are found at exactly the receivers
// that read them (a stuck net at every receiver of it, direct TAPs included), at their TAP, net
// and cell, and nowhere else.
TEST_F(DropOrder, FaultsAreFoundAtTheirReceiversWhicheverDropsDrive)
{
    for (const Shape& shape : kShapes)
        for (Form form : {Form::Preload, Form::Instruction}) {
            setUpShape(shape, form);
            for (Family family : kFamilies) {
                ASSERT_EQ(compile(family, "-c x4tap.gen drops.senthik"), compiled(shape)) << readText(path("compile.log"));
                const struct {
                    std::string fault;
                    std::vector<std::string> lines;
                } faults[] = {
                    {"open " + shape.openPin, faultLines(shape, shape.openPin, -1, 0, {-1, -1})},
                    {"stuck N1 0", faultLines(shape, "", 1, '0', {-1, -1})},
                    {"short N0 N2", faultLines(shape, "", -1, 0, {0, 2})},
                };
                for (const auto& f : faults) {
                    SCOPED_TRACE(std::string(familyName(family)) + " " + shape.name +
                                 (form == Form::Preload ? " SP, " : " IR, ") + f.fault);
                    ASSERT_FALSE(f.lines.empty());
                    busControllers();
                    fault(f.fault);
                    const RunResult r = run(family, "drops");
                    ASSERT_TRUE(r.ok);
                    EXPECT_EQ(r.failTaps, podsOf(shape, f.lines));
                    const ErrorFile e = decode(family, "drops");
                    EXPECT_EQ(e.errors, static_cast<int>(f.lines.size())) << e.text;
                    EXPECT_EQ(e.lines, f.lines) << e.text;
                }
            }
        }
}

// A drop's data scan stopped in Pause-DR would be resumed by the next drop's scans: the connection
// file is refused as the user's error at the line of its DR_SHIFT_PER_DROP (in the CNN written from
// it), exit 13, with no internal error and no program.
TEST_F(DropOrder, ADropDataScanEndingInPauseDrIsTheFilesError)
{
    for (Form form : {Form::Preload, Form::Instruction}) {
        setUpShape(kShapes[0], form);
        std::string con = readText(path("x4tap.con"));
        con.replace(con.find("MV PDR VEC TAP1"), 15, "MV PDR DR_STOP_STATE PDR VEC TAP1");
        std::ofstream(path("x4tap.con"), std::ios::binary | std::ios::trunc) << con;
        for (Family family : kFamilies) {
            SCOPED_TRACE(std::string(familyName(family)) + (form == Form::Preload ? " SP" : " IR"));
            EXPECT_EQ(compile(family, "-c x4tap.gen drops.senthik"), 13) << readText(path("compile.log"));
            const std::string cnn = readText(path("drops.cnn"));
            const std::size_t at = cnn.find("DR_SHIFT_PER_DROP 1 ");
            ASSERT_NE(at, std::string::npos) << cnn;
            const long line = 1 + std::count(cnn.begin(), cnn.begin() + static_cast<long>(at), '\n');
            const std::string log = readText(path("compile.log"));
            EXPECT_NE(log.find(" Error line " + std::to_string(line) + " :  illegal state\n"), std::string::npos) << log;
            EXPECT_EQ(log.find("Internal Error"), std::string::npos) << log;
            EXPECT_EQ(log.find("Compilation completed!"), std::string::npos) << log;
            EXPECT_FALSE(std::ifstream(path("drops.bsx")).good());
        }
    }
}

// On a board whose TAPs are all drops of one bus the BSREG test has nothing to test (a bus takes no
// part in it): warning 90 on the screen and in the log, and no bsreg program; the other programs
// still pass.
TEST_F(DropOrder, BsregOnABoardOfDropsOnlyWarnsAndWritesNothing)
{
    const Shape& shape = kShapes[1];
    setUpShape(shape, Form::Preload);
    std::string con = "CON_SYNTAX_VERSION 1.0\nTRST_FREE\nTESTER_CHANNEL TAP1 MULTIDROP 4\n";
    const std::vector<int>& drops = shape.buses[0];
    for (std::size_t d = 0; d < drops.size(); ++d) {
        const std::string a = driveString(shape.addresses[0][d]), k = std::to_string(d + 1);
        const std::string tap = "TAP" + std::to_string(drops[d]);
        const std::string bypass = chainIr(drops[d], "HHHHH", "HHHH");
        con += "  INIT_DROP " + k + " IR " + a + " " + bypass + " END_INIT_DROP\n";
        con += "  TERM_DROP " + k + " IR " + a + " " + bypass + " END_TERM_DROP\n";
        con += "  INFRA_SHIFT_PER_DROP " + k + " IR " + a + " " + bypass + " CP " + compareAddress(shape.addresses[0][d]) + " " +
               tap + " ID " + tap + " END_INFRA_SHIFT\n";
    }
    std::ofstream(path("x4tap.con"), std::ios::binary | std::ios::trunc) << con << "END_TESTER_CHANNEL\n";
    const std::string warning = " Warning :  BSREG test not possible with this CNN file\n";
    for (Family family : kFamilies) {
        SCOPED_TRACE(familyName(family));
        EXPECT_EQ(compile(family, "-l -c x4tap.gen"), 12) << readText(path("compile.log"));
        const std::string screen = readText(path("compile.log"));
        EXPECT_NE(screen.find(warning), std::string::npos) << screen;
        EXPECT_NE(screen.find("Compilation completed!"), std::string::npos) << screen;
        const std::string log = readText(path("x4tap.log"));
        EXPECT_NE(log.find(warning), std::string::npos) << log;
        EXPECT_FALSE(std::ifstream(path("bsreg.bsx")).good());
        EXPECT_FALSE(std::ifstream(path("bsreg.brc")).good());
        for (const char* program : {"infra", "ident", "capture"}) {
            SCOPED_TRACE(program);
            busControllers();
            const RunResult r = run(family, program);
            ASSERT_TRUE(r.ok);
            EXPECT_EQ(r.failTaps, 0u);
            const ErrorFile e = decode(family, program);
            EXPECT_EQ(e.errors, 0) << e.text;
        }
    }
}

namespace {

// controller_demo on a board, with the pod wiring its simulated controller takes: the exit code and
// what the run printed.
struct DemoRun {
    int exit = -1;
    std::string output;
};

DemoRun demo(const std::string& board, const std::string& program, const std::string& wiring, const std::string& fault = {})
{
    qvp::Process p;
    qvp::ProcessOptions options;
    options.environment.push_back({"QV_DEMO_CONTROLLER_OPTIONS", wiring});
    std::vector<std::string> arguments{board, program};
    if (!fault.empty())
        arguments.push_back(fault);
    DemoRun r;
    if (!p.start(CONTROLLER_DEMO, arguments, options))
        return {-1, p.errorText()};
    r.exit = p.wait();
    r.output = p.output() + p.errorOutput();
    return r;
}

// The ERRORS count of the error file a run printed, -1 without one.
int errorsOf(const std::string& output)
{
    const std::size_t at = output.find("\nERRORS ");
    return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + 8);
}

} // namespace

// controller_demo over the bus forms of the connection files: one drop (on a board without a
// "multidrop" line, where it is a plain TAP without an address port, and as a bus of one) and two
// and three, the preload and the instruction form (this one with and without a broadcast preload),
// a data-register cycle in either broadcast, each broadcast ending at its synchronisation point;
// the preload options on the drop without a bus; both families. A good board passes, an open pin on
// the last drop is found at that drop's TAP, and a board whose bus is driven from another connector
// than the test's multidrop channel reaches is refused before the run (exit 3), naming both.
TEST_F(Multidrop, TheDemoRunsEveryBusFormAndRefusesABusOnAnotherConnector)
{
    struct Setup {
        const char* name;
        int drops;
        bool bus; // the board has a multidrop line
    };
    const Setup setups[] = {{"one drop without a bus", 1, false}, {"a bus of one", 1, true}, {"two drops", 2, true},
                            {"three drops", 3, true}};
    struct Variant {
        const char* name;
        Form form;
        bool preloadInInstructionForm;
        Cycle cycle;
    };
    const Variant variants[] = {
        {"SP", Form::Preload, false, Cycle::None},           {"SP, cycle in the vector", Form::Preload, false, Cycle::Vector},
        {"SP, cycle in the preload", Form::Preload, false, Cycle::Preload}, {"IR", Form::Instruction, false, Cycle::None},
        {"IR, cycle in the vector", Form::Instruction, false, Cycle::Vector},
        {"IR with a preload, cycle in it", Form::Instruction, true, Cycle::Preload},
    };
    const std::string x4 = readText(path("x4tap.board"));
    for (const Setup& setup : setups) {
        // The bus from connector 2 (the test's channel) and, for the refusal, from connector 3: its
        // drops in the other order, the first listed driving the bus.
        std::string line = "multidrop", elsewhere = setup.drops == 1 ? "multidrop 3=01" : "multidrop 3=" + std::string(kAddress[1]);
        for (int d = 1; d <= setup.drops; ++d) {
            line += " " + std::to_string(d + 1) + "=" + kAddress[d - 1];
            if (setup.drops > 1 && d != 2)
                elsewhere += " " + std::to_string(d + 1) + "=" + kAddress[d - 1];
        }
        std::ofstream(path("demo.board"), std::ios::binary | std::ios::trunc) << x4 << (setup.bus ? line + "\n" : "");
        std::ofstream(path("elsewhere.board"), std::ios::binary | std::ios::trunc) << x4 << elsewhere << "\n";
        const std::string wiring = setup.drops == 1 ? "wiring=1,2,3,4" : setup.drops == 2 ? "wiring=1,2,4,none" : "wiring=1,2,none,none";
        for (const Variant& v : variants) {
            std::ofstream(path("x4tap.con"), std::ios::binary | std::ios::trunc)
                << busCon(setup.drops, v.form, BusShape{setup.bus, v.preloadInInstructionForm, v.cycle});
            const std::vector<const char*> options =
                setup.bus ? std::vector<const char*>{""} : std::vector<const char*>{"", "-np ", "-nP "};
            for (const char* option : options)
                for (Family family : kFamilies) {
                    SCOPED_TRACE(std::string(setup.name) + ", " + v.name + ", " + familyName(family) + " " + option);
                    ASSERT_EQ(compile(family, std::string("-c ") + option + "x4tap.gen x4tap.senthik"), 0)
                        << readText(path("compile.log"));
                    DemoRun r = demo(path("demo.board"), path("x4tap"), wiring);
                    EXPECT_EQ(r.exit, 0) << r.output;
                    EXPECT_EQ(errorsOf(r.output), 0) << r.output;
                    const int last = setup.drops;
                    r = demo(path("demo.board"), path("x4tap"), wiring, "open U" + std::to_string(last + 2) + ".PA1");
                    EXPECT_EQ(r.exit, 1) << r.output;
                    for (const std::string& l : openPa1Lines(last + 1))
                        EXPECT_NE(r.output.find(l), std::string::npos) << l << "\n" << r.output;
                    EXPECT_EQ(errorsOf(r.output), static_cast<int>(openPa1Lines(last + 1).size())) << r.output;
                    r = demo(path("elsewhere.board"), path("x4tap"), wiring);
                    EXPECT_EQ(r.exit, 3) << r.output;
                    EXPECT_NE(r.output.find("the test's multidrop channel is TAP2, which reaches connector 2; the board's "
                                            "multidrop bus is driven from connector 3\n"),
                              std::string::npos)
                        << r.output;
                }
        }
    }
}
