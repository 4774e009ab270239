// The execution run: controller set-up, the scan layer on the scan-function library stand-in's
// call log, the flows of the devices and the report, on the simulated fixture board.
#include <zolvane/zolvane.h>

#include "instance.h"
#include "messages.h"
#include "iscdata.h"
#include "scanlayer.h"
#include "zolvane_test_support.h"

#include <pirrel/pirrelsim.h>
#include <tovrel.h>
#include <qvplatform/clock.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <functional>
#include <map>

namespace zolvane {
namespace {

using test::Collector;
using test::Creation;

// The scan-function table of the stand-in, opened on a board file of the fixtures.
struct Controller {
    SflHandle table = nullptr;
    explicit Controller(const std::string &board = "z2board.board", const char *kind = "boardsim")
    {
        table = SflInit(kind, 0);
        EXPECT_NE(table, nullptr);
        const std::string text = "board=" + (board[0] == '/' ? board : test::iscFixture(board));
        EXPECT_EQ(SFL_OP(table, open_sfl)(text.c_str()), 0) << PirrelSim_BoardError();
        PirrelSim_SetCallLog(1);
        PirrelSim_ClearCallLog();
    }
    ~Controller()
    {
        SFL_OP(table, close_sfl)();
        SflExit(table);
    }
    std::vector<std::string> calls() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < PirrelSim_CallLogCount(); ++i)
            out.push_back(PirrelSim_CallLogLine(i));
        return out;
    }
    // The calls whose text starts with prefix.
    std::vector<std::string> calls(const std::string &prefix) const
    {
        std::vector<std::string> out;
        for (const std::string &c : calls())
            if (c.compare(0, prefix.size(), prefix) == 0)
                out.push_back(c);
        return out;
    }
};

bool has(const std::vector<std::string> &lines, const std::string &line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(ZolvaneRun, TestRunCallsNoTableOperation)
{
    qvp::clock::useVirtualClock();
    Creation c;
    c.flags = ZolvaneFlag_TestRun;
    ASSERT_GT(c.create(), 0) << c.messages.all();
    Controller sfl;
    EXPECT_EQ(Zolvane_Execute(c.handle, sfl.table, nullptr, nullptr), 0) << c.messages.all();
    EXPECT_EQ(sfl.calls(), std::vector<std::string>{});
    EXPECT_TRUE(has(c.messages.texts(EngineMessage_Info), "Test run finished: OK")) << c.messages.all();
    EXPECT_EQ(c.messages.ctx.busy, 0);

    // Without a table no run can go, a test run neither: it is refused, and the instance stays
    // usable.
    c.messages.sent.clear();
    EXPECT_EQ(Zolvane_Execute(c.handle, nullptr, nullptr, nullptr), 2);
    EXPECT_EQ(c.messages.texts(EngineMessage_Error), std::vector<std::string>{"invalid SFL handle"});
    Creation program;
    ASSERT_GT(program.create(), 0) << program.messages.all();
    EXPECT_EQ(Zolvane_Execute(program.handle, nullptr, nullptr, nullptr), 2);
    EXPECT_EQ(program.messages.texts(EngineMessage_Error), std::vector<std::string>{"invalid SFL handle"});
    EXPECT_EQ(program.messages.ctx.result, 2);
    EXPECT_EQ(Zolvane_Execute(program.handle, sfl.table, nullptr, nullptr), 0) << program.messages.all();
}

// The rows of a data file's block "array", in file order.
std::vector<uint32_t> rows(const std::string &file)
{
    Collector messages;
    std::vector<uint32_t> out;
    IscDataFile *data = readIscDataFile(&messages.ctx, test::iscFixture(file).c_str(), 0);
    EXPECT_NE(data, nullptr);
    if (!data)
        return out;
    for (const IscDataEntry &e : data->blocks.at(0).entries)
        for (const BitString &v : e.vectors)
            out.push_back(v.data.empty() ? 0 : v.data[0]);
    freeIscDataFile(data);
    return out;
}

std::vector<uint32_t> array(const char *device, uint32_t count = 4)
{
    std::vector<uint32_t> out;
    for (uint32_t a = 0; a < count; ++a)
        out.push_back(static_cast<uint32_t>(PirrelSim_IscWord(device, a)));
    return out;
}

TEST(ZolvaneRun, ProgramsBothDevicesOfTheBoard)
{
    qvp::clock::useVirtualClock();
    Creation c(1);
    ASSERT_GT(c.create(), 0) << c.messages.all();
    Controller sfl;
    EXPECT_EQ(Zolvane_Execute(c.handle, sfl.table, nullptr, nullptr), 0) << c.messages.all();
    EXPECT_EQ(array("U1"), rows("u1.isc"));
    EXPECT_EQ(array("U2"), rows("u2.isc"));
    EXPECT_EQ(PirrelSim_IscWord("U4", 0), 0xFF); // not programmed
    EXPECT_EQ(PirrelSim_IscMode("U1"), 0);       // the disable procedure ran
    // The report: numbered lines, one block per tester TAP.
    std::vector<std::string> report;
    for (const test::Sent &m : c.messages.sent)
        if (m.value == 0x7fffffff)
            report.push_back(m.text);
    EXPECT_EQ(report, (std::vector<std::string>{"", "Device results:", "  Tester TAP 1:",
                                                "   - U1                  : PASSED",
                                                "              output file: u1_read.isc", "  Tester TAP 2:",
                                                "   - U2                  : PASSED"}));
    EXPECT_EQ(c.messages.ctx.result, 0);
    EXPECT_EQ(c.messages.ctx.busy, 0);
    // U1's output file: the verify's saved rows, one per row although each loop ran two passes
    Collector reader;
    IscDataFile *out = readIscDataFile(&reader.ctx, (c.folder + "/u1_read.isc").c_str(), 0x800);
    ASSERT_NE(out, nullptr) << reader.all();
    ASSERT_EQ(out->blocks.size(), 1u);
    size_t vectors = 0;
    for (const IscDataEntry &e : out->blocks[0].entries)
        vectors += e.vectors.size();
    EXPECT_EQ(vectors, 4u) << test::readFile(c.folder + "/u1_read.isc");
    EXPECT_NE(out->blocks[0].dataCrc, 0u);
    freeIscDataFile(out);
    // verify again: the second run passes as well
    EXPECT_EQ(Zolvane_Execute(c.handle, sfl.table, nullptr, nullptr), 0) << c.messages.all();
    uint32_t failing = 99;
    EXPECT_EQ(Zolvane_GetFailingTesterTaps(c.handle, &failing), 0);
    EXPECT_EQ(failing, 0u);
}

TEST(ZolvaneRun, StuckArrayBitFailsTheVerify)
{
    qvp::clock::useVirtualClock();
    for (bool highlight : {false, true}) {
        Creation c(1);
        if (highlight)
            c.flags |= ZolvaneFlag_Highlight;
        ASSERT_GT(c.create(), 0) << c.messages.all();
        Controller sfl;
        ASSERT_EQ(PirrelSim_AddFault("stuckbit U1 2 0 0"), 0); // row 2 is FF: bit 0 reads 0
        ZolvaneSerialInfo serial{"SN-7", 0, 0};
        EXPECT_EQ(Zolvane_Execute(c.handle, sfl.table, nullptr, &serial), 1) << c.messages.all();
        const auto lines = c.messages.texts(EngineMessage_Info);
        const std::string on = highlight ? "\033[7m" : "", off = highlight ? "\033[0m" : "";
        EXPECT_TRUE(has(lines, "   - U1                  : " + on + "FAILED" + off)) << c.messages.all();
        EXPECT_TRUE(has(lines, "   - U2                  : PASSED"));
        EXPECT_TRUE(has(lines, "Serial Id                : SN-7"));
        EXPECT_EQ(c.messages.ctx.result, 1);
        EXPECT_EQ(PirrelSim_IscMode("U1"), 0); // the verify stops on the failure: the error exit ran
        EXPECT_EQ(serial.failingTaps, 0x1u);
        EXPECT_EQ(serial.usedFrequency, 8000u);
        uint32_t failing = 0;
        EXPECT_EQ(Zolvane_GetFailingTesterTaps(c.handle, &failing), 0);
        EXPECT_EQ(failing, 0x1u);
    }
}

TEST(ZolvaneRun, ControllerCompareNamesTheFailingTap)
{
    qvp::clock::useVirtualClock();
    Creation c(1);
    c.flags = ZolvaneFlag_ControllerCompare;
    ASSERT_GT(c.create(), 0) << c.messages.all();
    Controller sfl;
    ASSERT_EQ(PirrelSim_AddFault("stuckbit U1 1 2 1"), 0); // row 1 is 3C: bit 2 reads 1 anyway
    ASSERT_EQ(PirrelSim_AddFault("stuckbit U1 3 0 1"), 0); // row 3 is 00
    ZolvaneSerialInfo serial{"", 0, 0};
    EXPECT_EQ(Zolvane_Execute(c.handle, sfl.table, nullptr, &serial), 1) << c.messages.all();
    const auto lines = c.messages.texts(EngineMessage_Info);
    EXPECT_TRUE(has(lines, "Tester TAP 1 : FAILED")) << c.messages.all();
    EXPECT_TRUE(has(lines, "Tester TAP 2 : PASSED"));
    EXPECT_FALSE(sfl.calls("scan_dr_cmp(").empty());
    // the controller compares the lead bits as well (1, then 0: they come out after the chain's
    // own bits), which every data scan carries ahead of the chain's data
    for (const std::string &call : sfl.calls("scan_dr_cmp(")) {
        // "scan_dr_cmp(TAP, LENGTH, TDI(..), EXP(..), MASK(..)) = r", hexadecimal, bit 0 last
        const size_t length = std::stoul(call.substr(call.find(", ") + 2));
        auto bit = [&](const char *field, size_t i) {
            const size_t open = call.find(field) + std::strlen(field);
            const std::string hex = call.substr(open, call.find(')', open) - open);
            return (hexDigitValue(hex[hex.size() - 1 - i / 4]) >> (i % 4)) & 1;
        };
        ASSERT_GT(length, 2u) << call;
        EXPECT_EQ(bit("EXP(", length - 2), 1) << call;
        EXPECT_EQ(bit("EXP(", length - 1), 0) << call;
        EXPECT_EQ(bit("MASK(", length - 2), 1) << call;
        EXPECT_EQ(bit("MASK(", length - 1), 1) << call;
    }
    EXPECT_EQ(serial.failingTaps, 0x1u);
    uint32_t failing = 0;
    EXPECT_EQ(Zolvane_GetFailingTesterTaps(c.handle, &failing), 0);
    EXPECT_EQ(failing, 0x1u);
    EXPECT_FALSE(std::filesystem::exists(c.folder + "/u1_read.isc")); // no output files
}

TEST(ZolvaneRun, ReadBackFileReadsBackWithItsCrcs)
{
    qvp::clock::useVirtualClock();
    Controller sfl;
    {
        Creation program(1);
        ASSERT_GT(program.create(), 0) << program.messages.all();
        ASSERT_EQ(Zolvane_Execute(program.handle, sfl.table, nullptr, nullptr), 0) << program.messages.all();
    }
    Creation read(1);
    read.action = "read";
    ASSERT_GT(read.create(), 0) << read.messages.all();
    ASSERT_EQ(Zolvane_Execute(read.handle, sfl.table, nullptr, nullptr), 0) << read.messages.all();
    const std::string file = read.folder + "/u1_read.isc";
    Collector messages;
    IscDataFile *data = readIscDataFile(&messages.ctx, file.c_str(), 0x800); // the file CRC checked strictly
    ASSERT_NE(data, nullptr) << messages.all() << test::readFile(file);
    ASSERT_EQ(data->blocks.size(), 1u) << test::readFile(file);
    const IscDataBlock &block = data->blocks[0];
    EXPECT_EQ(block.name, "array");
    EXPECT_TRUE(block.unprocessed);
    EXPECT_NE(block.dataCrc, 0u) << test::readFile(file);
    EXPECT_EQ(data->entities, std::vector<std::string>{"ISC_CPLD8"});
    freeIscDataFile(data);
}

TEST(ZolvaneRun, DataFaultsFailTheDevice)
{
    qvp::clock::useVirtualClock();
    const std::string body = test::readFile(test::iscFixture("u2.isc"));
    struct Case {
        const char *name;
        test::Replacements changes;
        uint32_t flags;
        const char *text;
        const char *result;
    };
    const std::vector<Case> cases{
        {"short of a repeat entry", {{"  repeat (00)\n", ""}}, 0, "U2: Data file \"d.isc\": record \"array\", not enough data",
         "   - U2                  : FAILED (verify)"},
        {"another entity", {{"entity        ISC_CPLD8", "entity        OTHER"}}, 0, "'d.isc' entity not named in data file ISC_CPLD8",
         "   - U2                  : FAILED (verify)"},
        {"another entity, warning only", {{"entity        ISC_CPLD8", "entity        OTHER"}},
         ZolvaneFlag_EntityMismatchWarning, "", "   - U2                  : PASSED"},
    };
    for (const Case &k : cases) {
        Creation c(1);
        const std::string data = c.folder + "/d.isc";
        test::writeFile(data, test::replaced(body, k.changes));
        c.zolvane = c.variant("z2board.zolvane", {{"DATA \"u2.isc\"", "DATA \"" + data + "\""}});
        c.flags = ZolvaneFlag_NoDataAtCreate | k.flags;
        ASSERT_GT(c.create(), 0) << k.name << c.messages.all();
        Controller sfl;
        const int32_t r = Zolvane_Execute(c.handle, sfl.table, nullptr, nullptr);
        EXPECT_EQ(r, *k.text ? 1 : 0) << k.name << c.messages.all();
        if (*k.text) {
            EXPECT_TRUE(has(c.messages.texts(EngineMessage_Error), k.text)) << k.name << c.messages.all();
        }
        EXPECT_TRUE(has(c.messages.texts(EngineMessage_Info), k.result)) << k.name << c.messages.all();
    }
}

TEST(ZolvaneRun, ProcedureOptionsAndOverrides)
{
    qvp::clock::useVirtualClock();
    const std::string body = test::readFile(test::iscFixture("u2.isc"));
    struct Case {
        const char *name;
        uint32_t flags;
        const char *override;  // the override section of U2's data file
        bool u1Passes;         // with a stuck bit in U1's row 2: only a skipped verify passes
        uint32_t u2Row0;       // U2's first row after the run
        size_t readsOnTap2;    // IR loads of ISC_READ on tester TAP 2
    };
    const std::vector<Case> cases{
        // verify: one ISC_READ load per row (the loop keeps the instruction); blank check: four more
        {"defaults", 0, "override (program proc_erase OFF, program proc_verify(array) ON)", false, 0xA5, 4},
        {"optional procedures run", 0x4000, "override (program proc_erase OFF)", false, 0xA5, 8},
        {"recommended procedures skipped", 0x8000, "override (program proc_erase OFF)", true, 0xA5, 0},
        // not programmed: the verify stops at the first row
        {"a mandatory procedure switched off", 0, "override (program proc_program(array) OFF)", false, 0xFF, 1},
    };
    for (const Case &k : cases) {
        Creation c(2);
        const std::string data = c.folder + "/d.isc";
        test::writeFile(data, test::replaced(body, {{"override (program proc_erase OFF, program proc_verify(array) ON)",
                                                     k.override}}));
        c.zolvane = c.variant("z2board.zolvane", {{"DATA \"u2.isc\"", "DATA \"" + data + "\""}});
        c.flags = ZolvaneFlag_NoDataAtCreate | k.flags;
        ASSERT_GT(c.create(), 0) << k.name << c.messages.all();
        Controller sfl;
        ASSERT_EQ(PirrelSim_AddFault("stuckbit U1 2 0 0"), 0);
        Zolvane_Execute(c.handle, sfl.table, nullptr, nullptr);
        const auto lines = c.messages.texts(EngineMessage_Info);
        EXPECT_EQ(has(lines, "   - U1                  : PASSED"), k.u1Passes) << k.name << c.messages.all();
        EXPECT_EQ(PirrelSim_IscWord("U2", 0), k.u2Row0) << k.name;
        size_t reads = 0;
        for (const std::string &call : sfl.calls("scan_ir(2, 16"))
            reads += call.find("TDI(0515)") != std::string::npos; // U4 in CLAMP, U2 in ISC_READ
        EXPECT_EQ(reads, k.readsOnTap2) << k.name << testing::PrintToString(sfl.calls("scan_ir(2"));
        if (std::string(k.override).find("proc_program") != std::string::npos) {
            EXPECT_TRUE(has(c.messages.texts(EngineMessage_Warning),
                            "U2: \"overrite proc_program array program\" override of a mandatory procedure"))
                << c.messages.all();
        }
    }
}

TEST(ZolvaneRun, StreamValuesAndVariables)
{
    qvp::clock::useVirtualClock();
    const std::string body = test::readFile(test::iscFixture("u2.isc"));
    // (the variable add is shown by the rows programmed at addresses counted up by "4:$row+1")
    struct Case {
        const char *name;
        const char *program;   // the activity that programs a row
        const char *rows;      // the data rows of U2's file
        int result;
        const char *error;
        std::vector<uint32_t> array;
    };
    const std::vector<Case> cases{
        // 10 data bits: a 3-digit vector fills them (3FF), a 4-digit one is too long
        {"10-bit stream", "ISC_PROGRAM 2:$row 10:?", "repeat (0A5)\n  repeat (03C)\n  repeat (3FF)\n  repeat (000)\n", 0, "",
         {}},
        {"vector too long", "ISC_PROGRAM 2:$row 10:?", "repeat (0A5)\n  repeat (FFFF)\n  repeat (3FF)\n  repeat (000)\n",
         2, "U2: data array, data too long (16 expected: 10)", {}},
    };
    for (const Case &k : cases) {
        Creation c(1);
        const std::string bsdl = c.variant("isccpld.bsd", {{"ISC_PROGRAM 4:$row 8:?", k.program}});
        const std::string data = c.folder + "/d.isc";
        test::writeFile(data, test::replaced(body, {{"repeat (A5)\n  repeat (3C)\n  repeat (FF)\n  repeat (00)\n", k.rows},
                                                    {"override (program proc_erase OFF, program proc_verify(array) ON)",
                                                     "override (program proc_verify(array) OFF)"}}));
        c.zolvane = c.variant("z2board.zolvane", {{"COMPONENT U2 \"isccpld.bsd\"", "COMPONENT U2 \"" + bsdl + "\""},
                                                  {"DATA \"u2.isc\"", "DATA \"" + data + "\""}});
        c.flags = ZolvaneFlag_NoDataAtCreate;
        ASSERT_GT(c.create(), 0) << k.name << c.messages.all();
        Controller sfl;
        EXPECT_EQ(Zolvane_Execute(c.handle, sfl.table, nullptr, nullptr), k.result) << k.name << c.messages.all();
        if (*k.error) {
            EXPECT_TRUE(has(c.messages.texts(EngineMessage_Error), k.error)) << k.name << c.messages.all();
        }
        if (!k.array.empty()) {
            EXPECT_EQ(array("U2"), k.array) << k.name;
        }
    }
}

TEST(ZolvaneRun, GangedRunNamesOnlyTheFailingTap)
{
    qvp::clock::useVirtualClock();
    Creation c(1);
    // One board TAP with U1 in the GEN data; tester TAP 2 drives a second board of the same kind.
    std::string gen = test::readFile(test::iscFixture("z2chain.gen"));
    gen.erase(gen.find("U5 NOTRST"), gen.find("END_CHANNEL") - gen.find("U5 NOTRST"));
    c.gen = c.folder + "/one.gen";
    test::writeFile(c.gen, test::replaced(gen, {{"TAP1  = U1:U5:U6", "TAP1  = U1"}}));
    c.zolvane = c.variant("z2chain.zolvane", {{"DATA \"u1.isc\"", "DATA \"" + test::iscFixture("u1.isc") + "\""}});
    c.con = c.folder + "/one.con";
    test::writeFile(c.con, "CON_SYNTAX_VERSION 1.0\nTESTER_CHANNEL TAP1 TAP1 END_TESTER_CHANNEL\n");
    c.flags = ZolvaneFlag_ConFile | ZolvaneFlag_Ganging;
    c.ganging = "2,1"; // tester TAP 1 drives TAP 2 with it
    ASSERT_GT(c.create(), 0) << c.messages.all();
    EXPECT_EQ(Zolvane_UsedTaps(c.handle), 0x3u);
    const std::string isc = " words=16 addressbits=4 databits=8 programtime=40/1000 erasetime=0/100000\n";
    const std::string board = c.folder + "/two.board";
    test::writeFile(board, "tap 1\ndevice U1 " + test::iscFixture("isccpld.bsd") + "\nisc U1" + isc + "tap 2\ndevice U2 " +
                               test::iscFixture("isccpld.bsd") + "\nisc U2" + isc);
    Controller sfl(board);
    ASSERT_EQ(PirrelSim_AddFault("stuckbit U2 0 0 0"), 0); // row 0 is A5: bit 0 reads 0 on the second board
    ZolvaneSerialInfo serial{"", 0, 0};
    EXPECT_EQ(Zolvane_Execute(c.handle, sfl.table, nullptr, &serial), 1) << c.messages.all();
    const auto lines = c.messages.texts(EngineMessage_Info);
    EXPECT_TRUE(has(lines, "  Tester TAP 1:")) << c.messages.all();
    EXPECT_TRUE(has(lines, "  Tester TAP 2:"));
    EXPECT_EQ(array("U1"), rows("u1.isc"));
    EXPECT_EQ(serial.failingTaps, 0x2u);
    uint32_t failing = 0;
    EXPECT_EQ(Zolvane_GetFailingTesterTaps(c.handle, &failing), 0);
    EXPECT_EQ(failing, 0x2u);
    EXPECT_FALSE(sfl.calls("set_ganging(1, 0x3)").empty());
}

TEST(ZolvaneRun, VariableOperations)
{
    qvp::clock::useVirtualClock();
    const std::string body = test::readFile(test::iscFixture("u2.isc"));
    // U2's program flow loads $w with 0A5 (address 0, data A5), then programs with an operation on
    // it: the 12 bits are the address above the data of the written word.
    struct Case {
        const char *operation;
        uint32_t address, word;
    };
    const std::vector<Case> cases{
        {"12:$w<<8", 5, 0x00},  // shifted up by a byte: 0x500 (the top byte leaves the 12 bits)
        {"12:$w>>4", 0, 0x0A},  // shifted down by four: 0x00A
        {"12:$w~", 15, 0x5A},  // complemented: 0xF5A
        {"12:$w-6", 0, 0x9F},  // 0x0A5 - 6 = 0x09F
        {"12:$w+1", 0, 0xA6},  // 0x0A6 (A5 AND A6 in the array: A4)
    };
    for (const Case &k : cases) {
        Creation c(1);
        const std::string bsdl = c.variant(
            "isccpld.bsd",
            {{"\"initialize (ISC_ADDRESS_SHIFT 4:$row=0) \" &\n      \"repeat 4 (ISC_PROGRAM 4:$row 8:? WAIT TCK 50, 1.0e-3) "
              "(ISC_ADDRESS_SHIFT 4:$row+1),\"",
              "\"initialize (ISC_PROGRAM 12:$w=0A5 WAIT TCK 50, 1.0e-3) repeat 1 (ISC_PROGRAM " + std::string(k.operation) +
                  " WAIT TCK 50, 1.0e-3),\""}});
        const std::string data = c.folder + "/d.isc";
        test::writeFile(data, test::replaced(body, {{"override (program proc_erase OFF, program proc_verify(array) ON)",
                                                     "override (program proc_verify(array) OFF)"}}));
        c.zolvane = c.variant("z2board.zolvane", {{"COMPONENT U2 \"isccpld.bsd\"", "COMPONENT U2 \"" + bsdl + "\""},
                                                  {"DATA \"u2.isc\"", "DATA \"" + data + "\""}});
        c.flags = ZolvaneFlag_NoDataAtCreate;
        ASSERT_GT(c.create(), 0) << k.operation << c.messages.all();
        Controller sfl;
        EXPECT_EQ(Zolvane_Execute(c.handle, sfl.table, nullptr, nullptr), 0) << k.operation << c.messages.all();
        const uint32_t expected = k.address == 0 ? (0xA5 & k.word) : k.word;
        EXPECT_EQ(PirrelSim_IscWord("U2", k.address), static_cast<int64_t>(expected)) << k.operation;
        if (k.address != 0) {
            EXPECT_EQ(PirrelSim_IscWord("U2", 0), 0xA5) << k.operation;
        }
    }
}

TEST(ZolvaneRun, SetUpRefusals)
{
    qvp::clock::useVirtualClock();
    struct Case {
        const char *name;
        uint32_t flags;
        uint32_t controllerType; // 0xFFFF: the kind's own
        const char *error;
        bool tableTouched;
    };
    const std::vector<Case> cases{
        {"both buffering bits", ZolvaneFlag_BufferingOn | ZolvaneFlag_BufferingOff, 0xFFFF,
         " buffering invalid parameter", false},
        {"controller type 4", 0, 4, "controller type \"not supported\" unknown", true},
        {"controller type -1", 0, 0xFFFFFFFFu, "unknown", true},
        {"ganging on a class 1 controller", ZolvaneFlag_Ganging, 5, ": Ganging not supported", true},
        {"pod mode without a QV1247 pod", ZolvaneFlag_PodMode, 0xFFFF, " POD 1247 mode switch failed", true},
    };
    for (const Case &k : cases) {
        Creation c;
        c.flags = k.flags | ZolvaneFlag_NoDataAtCreate;
        ASSERT_GT(c.create(), 0) << k.name << c.messages.all();
        Controller sfl;
        if (k.controllerType != 0xFFFF)
            PirrelSim_SetControllerType(k.controllerType);
        EXPECT_EQ(Zolvane_Execute(c.handle, sfl.table, nullptr, nullptr), 2) << k.name;
        EXPECT_TRUE(has(c.messages.texts(EngineMessage_Error), k.error)) << k.name << "\n" << c.messages.all();
        EXPECT_EQ(!sfl.calls().empty(), k.tableTouched) << k.name;
        // automatic buffering is switched off again on the way out
        if (k.tableTouched && k.controllerType == 0xFFFF) {
            EXPECT_TRUE(has(sfl.calls(), "scan_set_buffering(0) = 0")) << k.name;
        }
        EXPECT_EQ(c.messages.ctx.result, 2) << k.name;
    }
}

TEST(ZolvaneRun, PollAnsweringStopEndsTheRun)
{
    qvp::clock::useVirtualClock();
    Creation c(1);
    // an erase of two seconds: the run lasts beyond a tick of the timer (700 ms)
    const std::string bsdl = c.variant("isccpld.bsd", {{"ISC_ERASE 4:F WAIT 100.0e-3", "ISC_ERASE 4:F WAIT 2.0"}});
    c.zolvane = c.variant("z2board.zolvane", {{"COMPONENT U1 \"isccpld.bsd\"", "COMPONENT U1 \"" + bsdl + "\""}});
    ASSERT_GT(c.create(), 0) << c.messages.all();
    Controller sfl;
    // The poll: an Execute of the instance that is running is turned away at once, then stop.
    struct Poll {
        int32_t handle;
        SflHandle table;
        int polls = 0;
        int32_t nested = -1;
    } poll{c.handle, sfl.table};
    c.messages.ctx.pollUserData = &poll;
    c.messages.ctx.pollCallback = [](void *user) -> int32_t {
        Poll &p = *static_cast<Poll *>(user);
        if (p.polls++ == 0)
            p.nested = Zolvane_Execute(p.handle, p.table, nullptr, nullptr);
        return 2;
    };
    EXPECT_EQ(Zolvane_Execute(c.handle, sfl.table, nullptr, nullptr), 6) << c.messages.all();
    EXPECT_EQ(poll.polls, 1);
    EXPECT_EQ(poll.nested, 4);
    EXPECT_EQ(c.messages.ctx.busy, 0);
    EXPECT_EQ(c.messages.ctx.result, 2);
    // the finish streams ran: the last calls take the TAPs to Run-Test/Idle
    const auto moves = sfl.calls("move_to_state(");
    ASSERT_GE(moves.size(), 2u);
    EXPECT_EQ(moves[moves.size() - 1], "move_to_state(2, 2) = 0");
    const auto progress = c.messages.texts(EngineMessage_Progress);
    ASSERT_FALSE(progress.empty());
    EXPECT_NE(progress[0].find("  Execute: flow_"), std::string::npos) << progress[0]; // count, then the flows
}

// ---- devices of one channel, channels of one run ------------------------------------------

// z2board with U4 programmed as well: tester TAP 2 drives U4 and U2. U4 reads u1.isc, which has
// no override, so it erases (recommended) while U2 (u2.isc: erase OFF) does not.
void programU4Too(Creation &c, const std::string &u4Bsdl = "isccpld.bsd", test::Replacements more = {})
{
    more.push_back({"COMPONENT U4 \"isccpld.bsd\"", "COMPONENT U4 \"" + (u4Bsdl[0] == '/' ? u4Bsdl : test::iscFixture(u4Bsdl)) + "\""});
    more.push_back({"END;", "PART U4 (KIND 1; COMPONENT U4; DATA \"" + test::iscFixture("u1.isc") + "\";);\nEND;"});
    c.zolvane = c.variant("z2board.zolvane", more);
}

// The instructions of U4 and U2 in the IR scans of tester TAP 2 (U4's opcode first).
std::vector<std::string> tap2Instructions(const Controller &sfl)
{
    std::vector<std::string> out;
    for (const std::string &call : sfl.calls("scan_ir(2, 16")) {
        const size_t at = call.find("TDI(");
        out.push_back(call.substr(at + 4, 4));
    }
    return out;
}

TEST(ZolvaneRun, ProceduresOfOneNameRunInTheSameScans)
{
    qvp::clock::useVirtualClock();
    Creation c(1);
    programU4Too(c);
    ASSERT_GT(c.create(), 0) << c.messages.all();
    Controller sfl;
    EXPECT_EQ(Zolvane_Execute(c.handle, sfl.table, nullptr, nullptr), 0) << c.messages.all();
    EXPECT_EQ(array("U4"), rows("u1.isc"));
    EXPECT_EQ(array("U2"), rows("u2.isc"));
    const auto irs = tap2Instructions(sfl);
    // U2 waits in BYPASS while U4 erases; both program (14) and shift addresses (16) together;
    // no scan programs one device while the other erases
    EXPECT_TRUE(has(irs, "13FF")) << testing::PrintToString(irs);
    EXPECT_TRUE(has(irs, "1414"));
    for (const std::string &ir : irs) {
        EXPECT_EQ(ir.find("14") == 0, ir.rfind("14") == 2) << ir << testing::PrintToString(irs);
    }
    std::vector<std::string> report;
    for (const test::Sent &m : c.messages.sent)
        if (m.value == 0x7fffffff)
            report.push_back(m.text);
    EXPECT_TRUE(has(report, "   - U4                  : PASSED")) << c.messages.all();
    EXPECT_TRUE(has(report, "   - U2                  : PASSED"));
}

TEST(ZolvaneRun, WaitPointMakesALongWaitOnceForTheChannel)
{
    qvp::clock::useVirtualClock();
    // U4's erase sets its address first; U2 erases as well (no override)
    Creation c(1);
    const std::string bsdl = c.variant("isccpld.bsd", {{"flow_erase initialize (ISC_ERASE 4:F WAIT 100.0e-3)",
                                                        "flow_erase initialize (ISC_ADDRESS_SHIFT 4:0) (ISC_ERASE 4:F WAIT 100.0e-3)"}});
    const std::string data = c.folder + "/d.isc";
    test::writeFile(data, test::replaced(test::readFile(test::iscFixture("u2.isc")),
                                         {{"override (program proc_erase OFF, program proc_verify(array) ON)",
                                           "override (program proc_verify(array) ON)"}}));
    programU4Too(c, bsdl, {{"DATA \"u2.isc\"", "DATA \"" + data + "\""}});
    c.flags = ZolvaneFlag_NoDataAtCreate;
    ASSERT_GT(c.create(), 0) << c.messages.all();
    Controller sfl;
    const auto start = qvp::clock::now();
    EXPECT_EQ(Zolvane_Execute(c.handle, sfl.table, nullptr, nullptr), 0) << c.messages.all();
    const auto elapsed = qvp::clock::now() - start;
    EXPECT_EQ(array("U4"), rows("u1.isc"));
    EXPECT_EQ(array("U2"), rows("u2.isc"));
    // U2 holds at its erase while U4 shifts its address, then both erase in one scan: one erase
    // time for the channel (tester TAP 1 erases U1 at the same time), not two
    const auto irs = tap2Instructions(sfl);
    EXPECT_TRUE(has(irs, "16FF")) << testing::PrintToString(irs);
    EXPECT_TRUE(has(irs, "1313"));
    EXPECT_LT(elapsed, std::chrono::milliseconds(190)) << elapsed.count();
    EXPECT_GE(elapsed, std::chrono::milliseconds(100)) << elapsed.count();
}

TEST(ZolvaneRun, ChannelsEnterIscModeByGroups)
{
    qvp::clock::useVirtualClock();
    // U2's action starts with address shifts before its enable; U1 starts with the enable
    Creation c(1);
    const std::string bsdl = c.variant(
        "isccpld.bsd",
        {{"\"flow_enable initialize", "\"flow_id initialize (ISC_ADDRESS_SHIFT 4:5) (ISC_ADDRESS_SHIFT 4:6) "
                                      "(ISC_ADDRESS_SHIFT 4:7),\" &\n    \"flow_enable initialize"},
         {"\"proc_enable = (flow_enable)", "\"proc_id = (flow_id), proc_enable = (flow_enable)"},
         {"\"program = (proc_enable,", "\"program = (proc_id, proc_enable,"}});
    c.zolvane = c.variant("z2board.zolvane", {{"COMPONENT U2 \"isccpld.bsd\"", "COMPONENT U2 \"" + bsdl + "\""}});
    ASSERT_GT(c.create(), 0) << c.messages.all();
    Controller sfl;
    EXPECT_EQ(Zolvane_Execute(c.handle, sfl.table, nullptr, nullptr), 0) << c.messages.all();
    EXPECT_EQ(array("U1"), rows("u1.isc"));
    EXPECT_EQ(array("U2"), rows("u2.isc"));
    // every scan of U2's address shifts comes before tester TAP 1 loads its enable instruction
    const auto calls = sfl.calls("scan_");
    size_t lastShift = 0, firstTap1 = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
        // address 7 below U4's bypass bit (17), shifted in after the lead bits 1 and 0 that every
        // data scan carries ahead of the chain's data: 7 bits, 5D
        if (calls[i] == "scan_dr(2, 7, TDI(5D)) = 0")
            lastShift = i;
        if (calls[i] == "scan_ir(1, 10, TDI(010)) = 0" && firstTap1 == calls.size()) // U1's ISC_ENABLE
            firstTap1 = i;
    }
    EXPECT_GT(lastShift, 0u) << testing::PrintToString(calls);
    EXPECT_LT(lastShift, firstTap1) << testing::PrintToString(calls);
}

TEST(ZolvaneRun, ReadBackGoesWithTheNextDataShift)
{
    qvp::clock::useVirtualClock();
    Controller sfl;
    {
        Creation program(1);
        ASSERT_GT(program.create(), 0) << program.messages.all();
        ASSERT_EQ(Zolvane_Execute(program.handle, sfl.table, nullptr, nullptr), 0) << program.messages.all();
    }
    PirrelSim_ClearCallLog();
    Creation read(1);
    read.action = "read";
    ASSERT_GT(read.create(), 0) << read.messages.all();
    ASSERT_EQ(Zolvane_Execute(read.handle, sfl.table, nullptr, nullptr), 0) << read.messages.all();
    // four reads of U1 take five DR scans: each read's data come out with the next read's shift,
    // the last one's before the disable instruction is loaded
    size_t readScans = 0;
    bool reading = false;
    for (const std::string &call : sfl.calls()) {
        if (call.rfind("scan_ir(1,", 0) == 0)
            reading = call.find("TDI(015)") != std::string::npos; // U1 in ISC_READ
        else if (reading && call.rfind("scan_dr(1,", 0) == 0)
            ++readScans;
    }
    EXPECT_EQ(readScans, 5u) << testing::PrintToString(sfl.calls());
    // the output file holds the echoed address data and the word read, in scan order
    Collector messages;
    IscDataFile *data = readIscDataFile(&messages.ctx, (read.folder + "/u1_read.isc").c_str(), 0x800);
    ASSERT_NE(data, nullptr) << messages.all();
    std::vector<std::string> vectors;
    for (const IscDataEntry &e : data->blocks.at(0).entries)
        for (const BitString &v : e.vectors)
            vectors.push_back(v.toHex());
    freeIscDataFile(data);
    ASSERT_EQ(vectors.size(), 8u) << test::readFile(read.folder + "/u1_read.isc");
    for (size_t i = 0; i < vectors.size(); i += 2)
        EXPECT_EQ(vectors[i], "000") << i << test::readFile(read.folder + "/u1_read.isc");
}

// ---- the scan layer on the call log --------------------------------------------------------

struct LayerFixture {
    Creation c;
    Controller sfl;
    ZolvaneInstance *inst = nullptr;
    LayerFixture()
    {
        c.flags = ZolvaneFlag_NoDataAtCreate;
        EXPECT_GT(c.create(), 0) << c.messages.all();
        InstanceTable::Status status;
        inst = InstanceTable::global().acquire(c.handle, status);
        EXPECT_NE(inst, nullptr);
        SFL_OP(sfl.table, tms_reset)(1);
        PirrelSim_ClearCallLog();
    }
    ~LayerFixture() { InstanceTable::global().release(inst); }
};

std::string shape(const std::string &call)
{
    // the operation and its bit count
    const size_t comma = call.find(", ");
    const size_t second = call.find(',', comma + 2);
    return call.substr(0, second);
}

TEST(ZolvaneScanLayer, LongScansAreCutIntoPieces)
{
    qvp::clock::useVirtualClock();
    LayerFixture f;
    ScanLayer layer(*f.inst, f.sfl.table);
    EXPECT_EQ(layer.shiftIr(1, BitString(70000), false), 0);
    EXPECT_EQ(layer.shiftIr(1, BitString(131056), true), 0);
    std::vector<std::string> shapes;
    for (const std::string &call : f.sfl.calls())
        shapes.push_back(shape(call));
    EXPECT_EQ(shapes, (std::vector<std::string>{"scan_to_pause_ir(1, 65528", "scan_ir(1, 4472",
                                                "scan_to_pause_ir(1, 65528", "scan_to_pause_ir(1, 65528"}));
    // 65,281 DR bits: 65,280 to Pause-DR and one bit, taken from bit 65,280 of TDI, expected and mask
    PirrelSim_ClearCallLog();
    BitString tdi(65281), expected(65281), mask(65281), captured;
    tdi.set(65280, true);
    expected.set(65280, true);
    mask.set(65280, true);
    EXPECT_EQ(layer.shiftDr(1, tdi, &captured, &expected, &mask, false), 0);
    const auto calls = f.sfl.calls();
    ASSERT_EQ(calls.size(), 2u) << testing::PrintToString(calls);
    EXPECT_EQ(shape(calls[0]), "scan_to_pause_dr_cmp(1, 65280");
    EXPECT_NE(calls[1].find("scan_dr_cmp(1, 1, TDI(1)"), std::string::npos) << calls[1];
    EXPECT_NE(calls[1].find("(1)"), std::string::npos) << calls[1];
    EXPECT_EQ(captured.bits, 65281u);
}

TEST(ZolvaneScanLayer, ResetsGangingAndFailures)
{
    qvp::clock::useVirtualClock();
    LayerFixture f;
    ScanLayer layer(*f.inst, f.sfl.table);
    // TAP 1 is known (reset above), TAP 2 undetermined: only TAP 2 is reset
    EXPECT_EQ(layer.resetUndeterminedTaps(), 0);
    EXPECT_EQ(f.sfl.calls("tms_reset"), std::vector<std::string>{"tms_reset(2) = 0"});
    // ganging off when it is already off: refused with 64, the own mask is restored anyway
    f.inst->run.runFlags |= 0x100;
    PirrelSim_ClearCallLog();
    EXPECT_EQ(layer.gangingOff(), 0) << f.c.messages.all();
    const auto ganging = f.sfl.calls("set_ganging");
    // channels from the last: TAP 2 off (refused: 64) and back to its own mask, then TAP 1
    EXPECT_EQ(ganging, (std::vector<std::string>{"set_ganging(2, 0x0) = 1", "set_ganging(2, 0x2) = 0",
                                                 "set_ganging(1, 0x0) = 0", "set_ganging(1, 0x1) = 0"}));
    f.inst->run.runFlags &= ~0x100u;
    // one failed and one not offered call per group of texts
    struct Case {
        const char *operation;
        int32_t result;
        std::function<int()> call;
        const char *text;
    };
    const std::vector<Case> cases{
        {"scan_ir", 1, [&] { return layer.shiftIr(1, BitString(8), false); }, " Error #IS11 : IR scan operation failed, "},
        {"scan_ir", 2, [&] { return layer.shiftIr(1, BitString(8), false); },
         " Error #IS12 : IR scan operation not supported, not supported"},
        {"scan_dr", 1, [&] { return layer.shiftDr(1, BitString(8), nullptr, nullptr, nullptr, false); },
         " Error #IS23 : DR scan operation failed, "},
        {"scan_tdio", 2, [&] { return layer.shiftTdio(1, BitString(8)); },
         " Error #IS28 : TDIO scan operation not supported, not supported"},
        {"get_cmp_errors", 1, [&] { return layer.fetchCompareErrors(); }, " Error #IS03 : retrieving compare errors failed, "},
        {"clear_cmp_errors", 2, [&] { return layer.fetchCompareErrors(); },
         " Error #IS06 : clearing compare errors not supported, not supported"},
        {"scan_get_state", 1, [&] { return layer.resetUndeterminedTaps(); },
         " Error #IS31 : getting TAP state of tester TAP1 failed, "},
        {"move_to_state", 1, [&] { return layer.runScanItems(f.inst->run.finishList); },
         " Error #IS34 : changing TAP state of tester TAP1 failed, "},
    };
    for (const Case &k : cases) {
        f.c.messages.sent.clear();
        PirrelSim_InjectError(k.operation, k.result, 308, 0);
        EXPECT_NE(k.call(), 0) << k.operation;
        const auto errors = f.c.messages.texts(EngineMessage_Error);
        ASSERT_FALSE(errors.empty()) << k.operation;
        EXPECT_EQ(errors[0].substr(0, std::strlen(k.text)), k.text) << k.operation;
        PirrelSim_ClearInjections();
    }
}

TEST(ZolvaneScanLayer, IdleWaitTurnsLongTckWaitsIntoTime)
{
    qvp::clock::useVirtualClock();
    LayerFixture f;
    ScanLayer layer(*f.inst, f.sfl.table);
    f.inst->pcd.controllerClass = 2;
    TesterChannel &ch = f.inst->run.channels[0];
    f.inst->run.maxFrequency = 1000;
    EXPECT_EQ(layer.runIdleWait(ch, 30, 0), 0);
    f.inst->run.maxFrequency = 10000;
    EXPECT_EQ(layer.runIdleWait(ch, 30, 0), 0);
    EXPECT_EQ(f.sfl.calls("wait_"), (std::vector<std::string>{"wait_time(30, 2) = 0", "wait_tck(30) = 0"}));
    // a long wait arms the channel's alarm
    EXPECT_EQ(layer.runIdleWait(ch, 1, 5000), 1);
    EXPECT_NE(ch.alarm, 0);
    // no frequency: no conversion, no division
    f.inst->run.maxFrequency = 0;
    PirrelSim_ClearCallLog();
    EXPECT_EQ(layer.runIdleWait(ch, 30, 0), 0);
    EXPECT_EQ(f.sfl.calls("wait_"), std::vector<std::string>{"wait_tck(30) = 0"});
    hrt_alarm_free(ch.alarm);
    ch.alarm = 0;

    // buffered: short waits add up, and past 50,000 microseconds the buffer is flushed
    f.inst->pcd.flags |= ZolvaneFlag_BufferingOn;
    ch.accumulatedWait = 0;
    PirrelSim_ClearCallLog();
    int flushedAfter = 0;
    for (int i = 1; i <= 600 && !flushedAfter; ++i)
        if (layer.runIdleWait(ch, 1, 99) == 1)
            flushedAfter = i;
    EXPECT_EQ(flushedAfter, 506); // 506 x 99 us passes 50,000 us
    EXPECT_EQ(ch.accumulatedWait, -1);
    EXPECT_EQ(f.sfl.calls("scan_set_buffering"), std::vector<std::string>{"scan_set_buffering(4) = 0"});
}

TEST(ZolvaneRun, FrequencyFromTheControllerRecord)
{
    qvp::clock::useVirtualClock();
    Creation c(1);
    c.flags = ZolvaneFlag_NoDataAtCreate;
    c.action = "program(noverify)";
    ASSERT_GT(c.create(), 0) << c.messages.all();
    Controller sfl;
    SflControllerInfo *info = PirrelSim_ControllerInfo();
    ASSERT_NE(info, nullptr);
    info->flags |= 0x10000;
    info->currentTck = 5000;
    // a controller that sets no frequency of its own choosing: the record tells the one in use
    PirrelSim_SetNotOffered("set_scan_frequency", 1);
    ZolvaneSerialInfo serial{"", 0, 0};
    Zolvane_Execute(c.handle, sfl.table, nullptr, &serial);
    EXPECT_TRUE(has(c.messages.texts(EngineMessage_Info), "Frequency                : 5000 kHz")) << c.messages.all();
    EXPECT_EQ(serial.usedFrequency, 5000u);
}

// ---- a device described in the notation of IEEE Std 1532 (ROWCPLD16, rowcpld.bsd) ----------

// The vectors of a data file's block, each as a number (bit 0 first), in file order.
std::vector<uint32_t> blockVectors(const std::string &path, const std::string &block)
{
    Collector messages;
    std::vector<uint32_t> out;
    IscDataFile *data = readIscDataFile(&messages.ctx, path.c_str(), 0x800);
    EXPECT_NE(data, nullptr) << messages.all() << test::readFile(path);
    if (!data)
        return out;
    for (const IscDataBlock &b : data->blocks)
        if (b.name == block)
            for (const IscDataEntry &e : b.entries)
                for (const BitString &v : e.vectors) {
                    uint32_t value = 0;
                    for (uint32_t i = 0; i < v.bits && i < 32; ++i)
                        value |= static_cast<uint32_t>(v.get(i)) << i;
                    out.push_back(value);
                }
    freeIscDataFile(data);
    return out;
}

// One action of rowcpld.zolvane on the simulated board, at verbosity 2 (the failing flow and
// procedure are named).
struct RowRun {
    Creation c{2};
    explicit RowRun(const char *action)
    {
        c.gen = test::iscFixture("rowcpld.gen");
        c.zolvane = test::iscFixture("rowcpld.zolvane");
        c.action = action;
        EXPECT_GT(c.create(), 0) << c.messages.all();
    }
    int32_t run(Controller &sfl) { return Zolvane_Execute(c.handle, sfl.table, nullptr, nullptr); }
    bool said(const std::string &line) const { return has(c.messages.texts(EngineMessage_Info), line); }
    std::vector<uint32_t> output(const std::string &block) const { return blockVectors(c.folder + "/u1_rows.isc", block); }
};

std::vector<uint32_t> rowData()
{
    return blockVectors(test::iscFixture("rowcpld.isc"), "array");
}

// Erase, program, verify, compare and read run end to end on a good device whose IDCODE differs
// from the flows' expected value only in the masked version nibble.
TEST(ZolvaneRun, Ieee1532NotationDeviceProgramsVerifiesAndReads)
{
    qvp::clock::useVirtualClock();
    const std::vector<uint32_t> kRowData = rowData();
    ASSERT_EQ(kRowData.size(), 16u);
    Controller sfl("rowcpld.board");
    {
        RowRun program("program");
        EXPECT_EQ(program.run(sfl), 0) << program.c.messages.all();
        EXPECT_TRUE(program.said("   - U1                  : PASSED")) << program.c.messages.all();
        EXPECT_EQ(array("U1", 16), kRowData);
        EXPECT_EQ(PirrelSim_IscMode("U1"), 0);
    }
    for (const char *action : {"verify", "compare", "read"}) {
        RowRun run(action);
        EXPECT_EQ(run.run(sfl), 0) << action << run.c.messages.all();
        EXPECT_TRUE(run.said("   - U1                  : PASSED")) << action << run.c.messages.all();
        if (std::string(action) == "compare") {
            // "16:*!$p": the bits captured under the mask $p, the row just shifted in: the row
            // itself on a good device; "32:*!": the USERCODE as captured
            EXPECT_EQ(run.output("array"), kRowData);
            EXPECT_EQ(run.output("usercode"), std::vector<uint32_t>{0u});
        }
        if (std::string(action) == "read") {
            EXPECT_EQ(run.output("array"), kRowData); // "16:!": the rows as read
        }
    }
    RowRun erase("erase");
    EXPECT_EQ(erase.run(sfl), 0) << erase.c.messages.all();
    EXPECT_EQ(array("U1", 16), std::vector<uint32_t>(16, 0xFFFFu));
}

// A stuck bit of the array fails the verify, naming the device, the flow and the procedure; the
// read shows the bit at its row. A wrong IDCODE fails the first procedure: nothing is programmed.
TEST(ZolvaneRun, Ieee1532NotationDeviceFaults)
{
    qvp::clock::useVirtualClock();
    const std::vector<uint32_t> kRowData = rowData();
    ASSERT_EQ(kRowData.size(), 16u);
    {
        Controller sfl("rowcpld.board");
        ASSERT_EQ(PirrelSim_AddFault("stuckbit U1 5 3 0"), 0); // row 5 is 7E7E
        RowRun program("program");
        EXPECT_EQ(program.run(sfl), 1) << program.c.messages.all();
        EXPECT_TRUE(program.said("   - U1                  : FAILED")) << program.c.messages.all();
        EXPECT_TRUE(program.said("  U1                     : flow_verify(array)     FAILED")) << program.c.messages.all();
        EXPECT_TRUE(program.said("  U1                     : proc_verify(array)     FAILED"));
        EXPECT_EQ(PirrelSim_IscMode("U1"), 0); // the error exit left ISC mode
        RowRun read("read");
        EXPECT_EQ(read.run(sfl), 0) << read.c.messages.all();
        std::vector<uint32_t> expected = kRowData;
        expected[5] &= ~0x8u;
        EXPECT_EQ(read.output("array"), expected);
    }
    for (const auto &[idcode, passes] : std::vector<std::pair<const char *, bool>>{
             {"0xFA01B0C3", true}, {"0x3A01B0C5", false}, {"0x3A01B1C3", false}}) {
        Controller sfl("rowcpld.board");
        ASSERT_EQ(PirrelSim_AddFault((std::string("idcode U1 ") + idcode).c_str()), 0) << PirrelSim_BoardError();
        RowRun program("program");
        EXPECT_EQ(program.run(sfl), passes ? 0 : 1) << idcode << program.c.messages.all();
        EXPECT_EQ(program.said("  U1                     : proc_verify(idcode)    FAILED"), !passes)
            << idcode << program.c.messages.all();
        EXPECT_EQ(array("U1", 16), passes ? kRowData : std::vector<uint32_t>(16, 0xFFFFu)) << idcode;
    }
}

// The rows a read saves are its result: a read whose output file cannot be written fails the
// device, naming the file, and leaves an earlier output as it was; the error exit still leaves
// ISC mode.
TEST(ZolvaneRun, AReadWhoseOutputCannotBeWrittenFailsTheDevice)
{
    qvp::clock::useVirtualClock();
    Controller sfl("rowcpld.board");
    {
        RowRun program("program");
        ASSERT_EQ(program.run(sfl), 0) << program.c.messages.all();
    }
    RowRun good("read");
    ASSERT_EQ(good.run(sfl), 0) << good.c.messages.all();
    const std::string output = good.c.folder + "/u1_rows.isc";
    const std::string earlier = test::readFile(output);
    ASSERT_FALSE(earlier.empty());
    struct Case {
        const char *what;
        std::function<void(const std::string &)> spoil;
    } cases[] = {
        {"a folder in its place", [](const std::string &f) { std::filesystem::create_directory(f); }},
        {"a write-protected earlier output",
         [](const std::string &f) { std::filesystem::permissions(f, std::filesystem::perms::owner_read); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RowRun read("read");
        const std::string place = read.c.folder + "/u1_rows.isc";
        if (std::string(c.what).find("earlier") != std::string::npos)
            test::writeFile(place, earlier);
        c.spoil(place);
        EXPECT_EQ(read.run(sfl), 1) << read.c.messages.all();
        EXPECT_TRUE(read.said("   - U1                  : FAILED")) << read.c.messages.all();
        EXPECT_EQ(read.c.messages.texts(EngineMessage_Error),
                  std::vector<std::string>{"U1: '" + place + "' cannot be opened"});
        EXPECT_EQ(read.c.messages.ctx.result, 1);
        EXPECT_EQ(PirrelSim_IscMode("U1"), 0);
        if (std::filesystem::is_regular_file(place)) {
            EXPECT_EQ(test::readFile(place), earlier);
        }
        for (const auto &entry : std::filesystem::directory_iterator(read.c.folder))
            EXPECT_EQ(entry.path().filename().string().find(".u1_rows.isc."), std::string::npos) << "a temporary left";
        std::filesystem::permissions(place, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(place);
    }
}

// Compare in the controller (flag 0x40) writes no output file: an action whose read data are its
// result is refused before the controller is touched, whatever stands in the output's place (an
// earlier read-back file stays as it was and no line calls the run passed); the actions that
// compare run as before.
TEST(ZolvaneRun, AReadUnderControllerCompareIsRefusedBeforeAnythingRuns)
{
    qvp::clock::useVirtualClock();
    Controller sfl("rowcpld.board");
    {
        RowRun program("program");
        ASSERT_EQ(program.run(sfl), 0) << program.c.messages.all();
    }
    RowRun earlier("read");
    ASSERT_EQ(earlier.run(sfl), 0) << earlier.c.messages.all();
    const std::string earlierRows = test::readFile(earlier.c.folder + "/u1_rows.isc");
    ASSERT_FALSE(earlierRows.empty());
    struct Case {
        const char *action;
        const char *place; // what stands where the output file goes
        bool refused;
    } cases[] = {
        {"read", "an earlier read-back file", true}, {"read", "a folder", true},
        {"compare", "nothing", true},               {"verify", "nothing", false},
        {"program", "nothing", false},              {"erase", "nothing", false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.action) + ", " + k.place);
        Creation c(2);
        c.gen = test::iscFixture("rowcpld.gen");
        c.zolvane = test::iscFixture("rowcpld.zolvane");
        c.action = k.action;
        c.flags = ZolvaneFlag_ControllerCompare;
        ASSERT_GT(c.create(), 0) << c.messages.all();
        const std::string output = c.folder + "/u1_rows.isc";
        if (std::string(k.place) == "a folder")
            std::filesystem::create_directory(output);
        else if (std::string(k.place) != "nothing")
            test::writeFile(output, earlierRows);
        PirrelSim_ClearCallLog();
        const int32_t r = Zolvane_Execute(c.handle, sfl.table, nullptr, nullptr);
        if (!k.refused) {
            EXPECT_EQ(r, 0) << c.messages.all();
            EXPECT_TRUE(has(c.messages.texts(EngineMessage_Info), "Tester TAP 1 : PASSED")) << c.messages.all();
            continue;
        }
        EXPECT_EQ(r, 2);
        EXPECT_EQ(c.messages.ctx.result, 2);
        EXPECT_EQ(c.messages.texts(EngineMessage_Error),
                  std::vector<std::string>{"U1: action '" + std::string(k.action) +
                                           "' reads data that only its output file would keep, and compare in the "
                                           "controller writes no output file"});
        for (const std::string &line : c.messages.texts(EngineMessage_Info))
            EXPECT_EQ(line.find("PASSED"), std::string::npos) << line;
        EXPECT_TRUE(sfl.calls().empty()) << sfl.calls().front();
        if (std::string(k.place) == "an earlier read-back file") {
            EXPECT_EQ(test::readFile(output), earlierRows);
        }
        std::filesystem::remove_all(output);
    }
}

// A read that the user stops part-way leaves the read-back file of an earlier read as it was: a cut
// file never takes its name, and no temporary stays beside it.
TEST(ZolvaneRun, AStoppedReadKeepsTheEarlierReadBackFile)
{
    qvp::clock::useVirtualClock();
    Controller sfl("rowcpld.board");
    Creation first(1);
    first.gen = test::iscFixture("rowcpld.gen");
    first.zolvane = test::iscFixture("rowcpld.zolvane");
    first.action = "program";
    ASSERT_GT(first.create(), 0) << first.messages.all();
    ASSERT_EQ(Zolvane_Execute(first.handle, sfl.table, nullptr, nullptr), 0) << first.messages.all();
    auto read = [&](const char *wait, bool stop) {
        Creation c(1, &first);
        c.gen = test::iscFixture("rowcpld.gen");
        const std::string bsdl = c.variant("rowcpld.bsd", {{"(ISC_READ WAIT TCK 3, 1.0e-3 16:!:CRC)",
                                                            std::string("(ISC_READ WAIT TCK 3, ") + wait + " 16:!:CRC)"}},
                                           std::string("slow") + wait + ".bsd");
        c.zolvane = c.variant("rowcpld.zolvane", {{"\"rowcpld.bsd\"", "\"" + bsdl + "\""},
                                                  {"\"rowcpld.isc\"", "\"" + test::iscFixture("rowcpld.isc") + "\""}});
        c.action = "read";
        EXPECT_GT(c.create(), 0) << c.messages.all();
        if (stop)
            c.messages.ctx.pollCallback = [](void *) -> int32_t { return 2; };
        return Zolvane_Execute(c.handle, sfl.table, nullptr, nullptr);
    };
    ASSERT_EQ(read("1.0e-3", false), 0);
    const std::string output = first.folder + "/u1_rows.isc";
    const std::string earlier = test::readFile(output);
    ASSERT_NE(earlier.find("IEEE_1532_Data"), std::string::npos) << earlier;
    // a row read waits a second: the timer's tick (700 ms) asks the poll, which stops the run
    EXPECT_NE(read("1.0", true), 0);
    EXPECT_EQ(test::readFile(output), earlier);
    for (const auto &entry : std::filesystem::directory_iterator(first.folder))
        EXPECT_EQ(entry.path().filename().string().rfind(".u1_rows.isc", 0), std::string::npos) << entry.path();
}

// ---- two devices described as vendors write their files (WIDECPLD12, widecpld.bsd) ----------

// The 12 rows of 100 bits of widecpld.isc as hexadecimal texts; masked: under the masks of the
// device's flows (the top digit of the last three rows is not used).
// The rows of a block of an ISC data file (by default its first) as hexadecimal texts.
std::vector<std::string> hexRowsOf(const std::string &path, const std::string &block = "")
{
    Collector messages;
    std::vector<std::string> out;
    IscDataFile *data = readIscDataFile(&messages.ctx, path.c_str(), 0x800);
    EXPECT_NE(data, nullptr) << messages.all() << test::readFile(path);
    if (!data)
        return out;
    for (const IscDataBlock &b : data->blocks)
        if (block.empty() ? &b == &data->blocks.front() : b.name == block)
            for (const IscDataEntry &e : b.entries)
                for (const BitString &v : e.vectors)
                    out.push_back(v.toHex());
    freeIscDataFile(data);
    return out;
}

std::vector<std::string> wideRows(bool masked)
{
    std::vector<std::string> out = hexRowsOf(test::iscFixture("widecpld.isc"));
    if (masked)
        for (size_t row = 9; row < out.size(); ++row)
            out[row][0] = '0';
    return out;
}

std::vector<std::string> wideArray(const char *device)
{
    std::vector<std::string> out;
    for (uint32_t row = 0; row < 12; ++row) {
        const char *text = PirrelSim_IscRow(device, row);
        out.push_back(text ? text : "");
    }
    return out;
}

// One action of widecpld.zolvane on the simulated board at verbosity 2 (failing flows and
// procedures are named), for both devices or those of the filter.
struct WideRun {
    Creation c{2};
    explicit WideRun(const char *action, std::vector<std::string> filter = {})
    {
        c.gen = test::iscFixture("widecpld.gen");
        c.zolvane = test::iscFixture("widecpld.zolvane");
        c.action = action;
        c.useFilter = !filter.empty();
        c.filter = std::move(filter);
        EXPECT_GT(c.create(), 0) << c.messages.all();
    }
    int32_t run(Controller &sfl) { return Zolvane_Execute(c.handle, sfl.table, nullptr, nullptr); }
    bool said(const std::string &line) const { return has(c.messages.texts(EngineMessage_Info), line); }
    std::string result(const char *device) const
    {
        for (const char *verdict : {"PASSED", "FAILED"})
            if (said(std::string("   - ") + device + "                  : " + verdict))
                return verdict;
        return "none";
    }
    std::vector<std::string> output(const char *file) const { return hexRowsOf(c.folder + "/" + file); }
};

// The TCK waits made after the last IR scan that loads ISC_ADDRESS_SHIFT (opcode EB) into a device:
// in the program action, those of the procedures after the verify.
std::vector<std::string> waitsAfterTheLastAddressShift(const Controller &sfl)
{
    const auto calls = sfl.calls();
    size_t last = calls.size();
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].rfind("scan_ir(1, 16, TDI(", 0) == 0 && calls[i].substr(19, 4).find("EB") != std::string::npos)
            last = i;
    std::vector<std::string> out;
    for (size_t i = last; i < calls.size(); ++i)
        if (calls[i].rfind("wait_tck(", 0) == 0)
            out.push_back(calls[i]);
    return out;
}

// Program, verify, read and erase pass on good devices of 100-bit rows whose IDCODE differs from
// the flows' only in the masked version nibble. The read saves the rows under the read flow's
// masks ("*!$em1", "*!$em2=..."), and each action leaves the devices out of ISC mode, though
// ISC_DISABLE shares its opcode with BYPASS and ISC_NOOP.
TEST(ZolvaneRun, VendorShapedDevicesProgramVerifyReadAndErase)
{
    qvp::clock::useVirtualClock();
    const std::vector<std::string> rows = wideRows(false), masked = wideRows(true);
    ASSERT_EQ(rows.size(), 12u);
    ASSERT_EQ(rows[10], "35417FBCE21C4A20B10FB14CD");
    Controller sfl("widecpld.board");
    for (const char *action : {"program", "verify", "read", "erase"}) {
        WideRun run(action);
        EXPECT_EQ(run.run(sfl), 0) << action << run.c.messages.all();
        for (const char *device : {"U1", "U2"}) {
            EXPECT_EQ(run.result(device), "PASSED") << action << " " << device << run.c.messages.all();
            EXPECT_EQ(PirrelSim_IscMode(device), 0) << action << " " << device;
        }
        if (std::string(action) == "read") {
            EXPECT_EQ(run.output("u1_read.isc"), masked);
            EXPECT_EQ(run.output("u2_read.isc"), masked);
        }
        if (std::string(action) == "erase") {
            EXPECT_EQ(wideArray("U1"), std::vector<std::string>(12, std::string(25, 'F')));
        } else {
            EXPECT_EQ(wideArray("U1"), rows) << action;
            EXPECT_EQ(wideArray("U2"), rows) << action;
        }
    }
}

// A compare failure ends the device's action after the failing flow: the error exit runs and no
// later procedure does; the other device of the channel goes on.
TEST(ZolvaneRun, VendorShapedDeviceFailureEndsItsAction)
{
    qvp::clock::useVirtualClock();
    const std::vector<std::string> rows = wideRows(false), masked = wideRows(true);
    const std::vector<std::string> blank(12, std::string(25, 'F'));
    ASSERT_EQ(rows.size(), 12u);
    {
        // a wrong IDCODE: U1 is neither enabled, erased nor programmed, U2 is programmed
        Controller sfl("widecpld.board");
        ASSERT_EQ(PirrelSim_AddFault("idcode U1 0x5A0B1095"), 0) << PirrelSim_BoardError();
        WideRun program("program");
        EXPECT_EQ(program.run(sfl), 1) << program.c.messages.all();
        EXPECT_EQ(program.result("U1"), "FAILED") << program.c.messages.all();
        EXPECT_EQ(program.result("U2"), "PASSED");
        EXPECT_TRUE(program.said("  U1                     : proc_verify(idcode)    FAILED")) << program.c.messages.all();
        EXPECT_EQ(wideArray("U1"), blank);
        EXPECT_EQ(wideArray("U2"), rows);
        EXPECT_TRUE(has(sfl.calls("wait_tck("), "wait_tck(7) = 0")); // U1's error exit
        EXPECT_EQ(PirrelSim_IscMode("U1"), 0);
        EXPECT_EQ(PirrelSim_IscMode("U2"), 0);
    }
    {
        // a stuck bit of row 4 fails the verify; the error exit runs in place of the disable, and
        // a read shows the bit at its row
        Controller sfl("widecpld.board");
        ASSERT_EQ(PirrelSim_AddFault("stuckbit U1 4 66 0"), 0) << PirrelSim_BoardError();
        WideRun program("program", {"U1"});
        EXPECT_EQ(program.run(sfl), 1) << program.c.messages.all();
        EXPECT_EQ(program.result("U1"), "FAILED") << program.c.messages.all();
        EXPECT_TRUE(program.said("  U1                     : flow_verify(array)     FAILED")) << program.c.messages.all();
        EXPECT_TRUE(program.said("  U1                     : proc_verify(array)     FAILED"));
        EXPECT_EQ(waitsAfterTheLastAddressShift(sfl), std::vector<std::string>{"wait_tck(7) = 0"})
            << testing::PrintToString(sfl.calls());
        EXPECT_EQ(PirrelSim_IscMode("U1"), 0);
        WideRun read("read", {"U1"});
        EXPECT_EQ(read.run(sfl), 0) << read.c.messages.all();
        std::vector<std::string> expected = masked;
        expected[4][25 - 1 - 66 / 4] = 'B'; // bits 64 to 67 were F
        EXPECT_EQ(read.output("u1_read.isc"), expected);
    }
    {
        // a stuck bit where the flows mask the rows: verify and read pass
        Controller sfl("widecpld.board");
        ASSERT_EQ(PirrelSim_AddFault("stuckbit U1 10 97 0"), 0) << PirrelSim_BoardError();
        WideRun program("program", {"U1"});
        EXPECT_EQ(program.run(sfl), 0) << program.c.messages.all();
        EXPECT_EQ(waitsAfterTheLastAddressShift(sfl), std::vector<std::string>{"wait_tck(5) = 0"}); // the disable
        WideRun read("read", {"U1"});
        EXPECT_EQ(read.run(sfl), 0) << read.c.messages.all();
        EXPECT_EQ(read.output("u1_read.isc"), masked);
    }
}

// SVFCPLD10 (svfcpld.bsd) reads its rows back bit-reversed: its data file gives the rows to
// program (block array) and the rows as the part reads them (block readback). Program, verify and
// read pass; the array holds the programmed rows, and the read-back file equals block readback
// under the read flow's masks (eight bits of row 6 are masked). A stuck bit fails the verify.
TEST(ZolvaneRun, ReversedReadOutDeviceProgramsVerifiesAndReads)
{
    qvp::clock::useVirtualClock();
    const std::string data = test::iscFixture("svfcpld.isc");
    const std::vector<std::string> rows = hexRowsOf(data, "array");
    std::vector<std::string> readback = hexRowsOf(data, "readback");
    ASSERT_EQ(rows.size(), 10u);
    ASSERT_EQ(readback.size(), 10u);
    ASSERT_EQ(readback[6], "187E42817E");
    readback[6] = "1800" + readback[6].substr(4);
    auto action = [](Controller &sfl, const char *name, int32_t result) {
        Creation c{2};
        c.gen = test::iscFixture("svfcpld.gen");
        c.zolvane = test::iscFixture("svfcpld.zolvane");
        c.action = name;
        EXPECT_GT(c.create(), 0) << c.messages.all();
        EXPECT_EQ(Zolvane_Execute(c.handle, sfl.table, nullptr, nullptr), result) << name << c.messages.all();
        EXPECT_TRUE(has(c.messages.texts(EngineMessage_Info),
                        std::string("   - U1                  : ") + (result == 0 ? "PASSED" : "FAILED")))
            << name << c.messages.all();
        return c.folder;
    };
    {
        Controller sfl("svfcpld.board");
        for (const char *name : {"program", "verify", "read"}) {
            const std::string folder = action(sfl, name, 0);
            std::vector<std::string> array;
            for (uint32_t row = 0; row < 10; ++row)
                array.push_back(PirrelSim_IscRow("U1", row));
            EXPECT_EQ(array, rows) << name;
            if (std::string(name) == "read") {
                EXPECT_EQ(hexRowsOf(folder + "/u1_readback.isc"), readback);
            }
        }
    }
    Controller sfl("svfcpld.board");
    ASSERT_EQ(PirrelSim_AddFault("stuckbit U1 4 1 0"), 0) << PirrelSim_BoardError();
    action(sfl, "program", 1);
}

// A text with every occurrence of each "from" replaced.
std::string replacedAll(std::string text, const std::vector<std::pair<std::string, std::string>> &changes)
{
    for (const auto &[from, to] : changes)
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    return text;
}

// widecpld on two board TAPs, U1 alone on TAP 1 and U2 on TAP 2 (GEN, ZOLVANE and board files in
// the folder, naming the fixtures' BSDL and data files by their full paths); the board file.
std::string twoTapWideBoard(Creation &c)
{
    const std::string bsd = test::iscFixture("widecpld.bsd"), isc = test::iscFixture("widecpld.isc");
    const std::string tap2 = "CHANNEL_DEF SERIAL\n    TAP2  = U2\n    TCK2  = TCK;\n    TMS2  = TMS;\n"
                             "    TDO2  = TDO;\n    TDI2  = TDI;\n    FREQ2 = 10000\nEND_DEF\n";
    // The two device blocks of the GEN file are alike but for the name.
    c.gen = c.folder + "/wide2.gen";
    test::writeFile(c.gen, test::replaced(test::readFile(test::iscFixture("widecpld.gen")),
                                          {{"    TAP1  = U2:U1\n", "    TAP1  = U1\n"},
                                           {"END_DEF\n", "END_DEF\n" + tap2},
                                           {"SERIAL_CHANNEL TAP1\nU2 NOTRST", "SERIAL_CHANNEL TAP1\nU1 NOTRST"},
                                           {"    ;\nU1 NOTRST", "    ;\nEND_CHANNEL\nSERIAL_CHANNEL TAP2\nU2 NOTRST"}}));
    c.zolvane = c.folder + "/wide2.zolvane";
    test::writeFile(c.zolvane,
                    replacedAll(test::replaced(test::readFile(test::iscFixture("widecpld.zolvane")),
                                               {{"BYPASS;\n  COMPONENT U2", "BYPASS;\n);\nTAP 2 (\n  COMPONENT U2"}}),
                                {{"\"widecpld.bsd\"", "\"" + bsd + "\""}, {"\"widecpld.isc\"", "\"" + isc + "\""}}));
    const std::string board = c.folder + "/wide2.board";
    test::writeFile(board, replacedAll(test::replaced(test::readFile(test::iscFixture("widecpld.board")),
                                                      {{"\ndevice U2", "\ntap 2\ndevice U2"}}),
                                       {{" widecpld.bsd ", " " + bsd + " "}}));
    return board;
}

// With compare in the controller a failure is known per tester TAP: every device of the failing
// TAP ends its action after the failing flow (a wrong IDCODE: nothing is erased or programmed,
// the error exit leaves ISC mode) and fails with it; the devices of the other TAPs go on. On one
// TAP, a wrong IDCODE of either device stops both.
TEST(ZolvaneRun, ControllerCompareStopsEveryDeviceOfTheFailingTap)
{
    qvp::clock::useVirtualClock();
    const std::vector<std::string> rows = wideRows(false);
    const std::vector<std::string> blank(12, std::string(25, 'F'));
    struct Case {
        const char *what;
        bool twoTaps;
        const char *device; // with the wrong IDCODE
        std::vector<std::string> u1, u2;
        std::vector<std::string> taps;
        uint32_t failing;
    } cases[] = {
        {"two TAPs, U1 wrong", true, "U1", blank, rows, {"Tester TAP 1 : FAILED", "Tester TAP 2 : PASSED"}, 0x1},
        {"two TAPs, U2 wrong", true, "U2", rows, blank, {"Tester TAP 1 : PASSED", "Tester TAP 2 : FAILED"}, 0x2},
        {"one TAP, U2 wrong", false, "U2", blank, blank, {"Tester TAP 1 : FAILED"}, 0x1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Creation c(2);
        c.flags = ZolvaneFlag_ControllerCompare;
        std::string board = "widecpld.board";
        if (k.twoTaps) {
            board = twoTapWideBoard(c);
        } else {
            c.gen = test::iscFixture("widecpld.gen");
            c.zolvane = test::iscFixture("widecpld.zolvane");
        }
        ASSERT_GT(c.create(), 0) << c.messages.all();
        Controller sfl(board);
        ASSERT_EQ(PirrelSim_AddFault((std::string("idcode ") + k.device + " 0x5A0B1095").c_str()), 0)
            << PirrelSim_BoardError();
        ZolvaneSerialInfo serial{"", 0, 0};
        EXPECT_EQ(Zolvane_Execute(c.handle, sfl.table, nullptr, &serial), 1) << c.messages.all();
        const auto lines = c.messages.texts(EngineMessage_Info);
        for (const std::string &tap : k.taps)
            EXPECT_TRUE(has(lines, tap)) << tap << c.messages.all();
        EXPECT_FALSE(sfl.calls("scan_dr_cmp(").empty());
        EXPECT_EQ(serial.failingTaps, k.failing);
        EXPECT_EQ(wideArray("U1"), k.u1);
        EXPECT_EQ(wideArray("U2"), k.u2);
        EXPECT_EQ(PirrelSim_IscMode("U1"), 0);
        EXPECT_EQ(PirrelSim_IscMode("U2"), 0);
    }
}

// Connection files that cannot reach every device of the action: the run never starts (or fails)
// and the message names what is wrong; a good file programs both devices.
TEST(ZolvaneRun, ConnectionFilesMustReachEveryDevice)
{
    qvp::clock::useVirtualClock();
    struct Case {
        const char *name;
        const char *channels; // of the CON file
        const char *error;    // a part of an error text; "" for a run that programs U1 and U2
    };
    const std::vector<Case> cases{
        {"both TAPs", "TESTER_CHANNEL TAP1 TAP1 END_TESTER_CHANNEL\nTESTER_CHANNEL TAP2 TAP2 END_TESTER_CHANNEL\n", ""},
        {"tester TAP given twice",
         "TESTER_CHANNEL TAP1 TAP1 END_TESTER_CHANNEL\nTESTER_CHANNEL TAP1 TAP2 END_TESTER_CHANNEL\n",
         "channel already in use"},
        {"board TAP 2 left out", "TESTER_CHANNEL TAP1 TAP1 END_TESTER_CHANNEL\n", "U2: board TAP2 reached by no tester channel"},
        {"a board TAP the board lacks",
         "TESTER_CHANNEL TAP1 TAP1 END_TESTER_CHANNEL\nTESTER_CHANNEL TAP2 TAP3 END_TESTER_CHANNEL\n",
         "board TAP not found in GEN file TAP3 in line "},
        {"both tester TAPs on board TAP 1",
         "TESTER_CHANNEL TAP1 TAP1 END_TESTER_CHANNEL\nTESTER_CHANNEL TAP2 TAP1 END_TESTER_CHANNEL\n", "U2: board TAP2 reached by no tester channel"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Creation c(1);
        const std::string data = test::iscFixture("u1.isc");
        c.zolvane = c.variant("z2board.zolvane", {{"DATA \"u1data\"", "DATA \"" + data + "\""}});
        c.con = c.folder + "/z2.con";
        test::writeFile(c.con, std::string("CON_SYNTAX_VERSION 1.0\nTRST_FREE\n") + k.channels);
        c.flags = ZolvaneFlag_ConFile;
        const int32_t handle = c.create();
        Controller sfl;
        int32_t result = -1;
        if (handle > 0)
            result = Zolvane_Execute(c.handle, sfl.table, nullptr, nullptr);
        if (!*k.error) {
            ASSERT_GT(handle, 0) << c.messages.all();
            EXPECT_EQ(result, 0) << c.messages.all();
            EXPECT_EQ(array("U1"), rows("u1.isc"));
            EXPECT_EQ(array("U2"), rows("u2.isc"));
            continue;
        }
        EXPECT_TRUE(handle <= 0 || result != 0) << c.messages.all();
        const std::string errors = ::testing::PrintToString(c.messages.texts(EngineMessage_Error));
        EXPECT_NE(errors.find(k.error), std::string::npos) << c.messages.all();
        EXPECT_EQ(errors.find("internal error"), std::string::npos) << errors;
    }
}

// ---- chains of devices whose flows are written out row by row (FLATCPLD6, flatcpld.bsd) ------

// The rows of flatcpld.isc (6 of 36 bits), and what a blank array reads.
std::vector<std::string> flatRows()
{
    return hexRowsOf(test::iscFixture("flatcpld.isc"), "array");
}
const std::vector<std::string> kFlatBlank(6, std::string(9, 'F'));

std::vector<std::string> flatArray(const std::string &device)
{
    std::vector<std::string> out;
    for (uint32_t row = 0; row < 6; ++row) {
        const char *text = PirrelSim_IscRow(device.c_str(), row);
        out.push_back(text ? text : "");
    }
    return out;
}

// n FLATCPLD6 on board TAP 1, U1 next to TDI and Un next to TDO, all programmed from flatcpld.isc
// (outputs u<i>_out.isc): the GEN, ZOLVANE and board files in the folder; `bsd`: the devices'
// BSDL file (the fixture's by default). Returns the board file.
std::string flatChain(const std::string &folder, size_t n, std::string bsd = "")
{
    if (bsd.empty())
        bsd = test::iscFixture("flatcpld.bsd");
    const std::string isc = test::iscFixture("flatcpld.isc");
    std::string list, devices, components, parts, board = "board flatboard\ntap 1\n", isc1532;
    for (size_t i = n; i >= 1; --i) {
        const std::string u = "U" + std::to_string(i);
        list += (list.empty() ? "" : ":") + u;
        devices += u + " NOTRST\n"
                       "    IR_LENGTH 6 IR_CAPTURE (000001)\n"
                       "    BYPASS            111111   BPREG       1   (0)\n"
                       "    EXTEST            000000   BSREG       4   (0000)\n"
                       "    SAMPLE            000010   BSREG       4   (0000)\n"
                       "    PRELOAD           000010   BSREG       4   (0000)\n"
                       "    IDCODE            000001   IDREG       32  (00000111000000100110000010010011)\n"
                       "    USERCODE          010111   IDREG       32  (11111111111111111111111111111111)\n"
                       "    HIGHZ             011000   BPREG       1   (0)\n"
                       "    CLAMP             100000   BPREG       1   (0)\n"
                       "    ISC_DISABLE       111111   BPREG       1   (0)\n"
                       "    ISC_NOOP          111111   BPREG       1   (0)\n"
                       "    ISC_ENABLE        010101   ISC_DEFAULT 1   (0)\n"
                       "    ISC_ERASE         000011   ISC_DEFAULT 1   (0)\n"
                       "    ISC_PROGRAM       000111   ISC_DATA    36  (" + std::string(36, '0') + ")\n"
                       "    ISC_READ          001010   ISC_DATA    36  (" + std::string(36, '0') + ")\n"
                       "    ISC_ADDRESS_SHIFT 000110   ISC_ADDRESS 6   (000000)\n"
                       "    ;\n";
    }
    for (size_t i = 1; i <= n; ++i) {
        const std::string u = "U" + std::to_string(i), lower = "u" + std::to_string(i);
        components += "  COMPONENT " + u + " \"" + bsd + "\" HOLD BYPASS;\n";
        parts += "PART " + u + " (KIND 1; COMPONENT " + u + "; DATA \"" + isc + "\"; OUTPUT \"" + lower + "_out.isc\";);\n";
        // IDCODE version 1 (the flows mask the version), USERCODE 0xC0DE0000 + i
        char usercode[16];
        std::snprintf(usercode, sizeof usercode, "0x%08X", 0xC0DE0000u + static_cast<uint32_t>(i));
        board += "device " + u + " " + bsd + " idcode 0x17026093 usercode " + usercode + "\n";
        isc1532 += "isc " + u + " words=6 onehot databits=36 programtime=3/1000 erasetime=3/100000\n";
    }
    test::writeFile(folder + "/flat.gen", "SYNTAX_VERSION 1.2\nDESIGN flatboard\nREVISION 1\nCHANNEL_DEF SERIAL\n"
                                          "    TAP1  = " + list + "\n    TCK1  = TCK;\n    TMS1  = TMS;\n"
                                          "    TDO1  = TDO;\n    TDI1  = TDI;\n    FREQ1 = 10000\nEND_DEF\n"
                                          "SERIAL_CHANNEL TAP1\n" + devices + "END_CHANNEL\n");
    test::writeFile(folder + "/flat.zolvane", "ZOLVANE_PROGRAM_CONTROL;\nDESIGN    \"flatboard\";\nREVISION  \"A\";\n"
                                              "TAP 1 (\n" + components + ");\n" + parts + "END;\n");
    test::writeFile(folder + "/flat.board", board + isc1532);
    return folder + "/flat.board";
}

// One action on the chain of flatChain() at verbosity 2.
struct FlatRun {
    Creation c;
    ZolvaneSerialInfo serial{};
    int32_t result = -1;
    FlatRun(const Creation &first, const char *action, Controller &sfl) : c(2, &first)
    {
        c.gen = c.folder + "/flat.gen";
        c.zolvane = c.folder + "/flat.zolvane";
        c.action = action;
        EXPECT_GT(c.create(), 0) << c.messages.all();
        result = Zolvane_Execute(c.handle, sfl.table, nullptr, &serial);
    }
    std::string verdict(const std::string &device) const
    {
        for (const char *v : {"PASSED", "FAILED"}) {
            char line[64];
            std::snprintf(line, sizeof line, "   - %-19s : %s", device.c_str(), v);
            if (has(c.messages.texts(EngineMessage_Info), line))
                return v;
        }
        return "none";
    }
    // the rows of a device's output file; none when there is no file
    std::vector<std::string> output(const std::string &device) const
    {
        std::string lower = device;
        lower[0] = 'u';
        const std::string file = c.folder + "/" + lower + "_out.isc";
        if (!std::filesystem::exists(file))
            return {};
        return hexRowsOf(file);
    }
};

// Two, three and four such devices on one chain program, verify and read as one alone does: every
// verdict PASSED, every array equal to its data, every read equal to it; a blank board reads all
// ones; a compare saves each device's USERCODE; and each action leaves every device out of ISC
// mode, though ISC_DISABLE shares its opcode with BYPASS and ISC_NOOP.
TEST(ZolvaneRun, RowByRowDevicesOnOneChainProgramVerifyAndReadAsOneAlone)
{
    qvp::clock::useVirtualClock();
    const std::vector<std::string> rows = flatRows();
    ASSERT_EQ(rows.size(), 6u);
    for (size_t n : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(std::to_string(n) + " devices");
        Creation first(2);
        Controller sfl(flatChain(first.folder, n));
        for (const char *action : {"read", "program", "verify", "read", "compare"}) {
            const bool blank = std::string(action) == "read" && flatArray("U1") == kFlatBlank;
            FlatRun run(first, action, sfl);
            EXPECT_EQ(run.result, 0) << action << run.c.messages.all();
            EXPECT_EQ(run.serial.failingTaps, 0u) << action;
            for (size_t i = 1; i <= n; ++i) {
                const std::string u = "U" + std::to_string(i);
                EXPECT_EQ(run.verdict(u), "PASSED") << action << " " << u << run.c.messages.all();
                EXPECT_EQ(PirrelSim_IscMode(u.c_str()), 0) << action << " " << u;
                EXPECT_EQ(flatArray(u), std::string(action) == "read" && blank ? kFlatBlank : rows) << action << " " << u;
                if (std::string(action) == "read") {
                    EXPECT_EQ(run.output(u), blank ? kFlatBlank : rows) << u;
                }
                if (std::string(action) == "compare") { // the USERCODE it read
                    EXPECT_EQ(run.output(u), std::vector<std::string>{"C0DE000" + std::to_string(i)}) << u;
                }
            }
        }
    }
}

// A stuck bit of one device: program and verify fail with the chain's TAP in the failing mask and
// only that device FAILED; its read-back differs at that row only.
TEST(ZolvaneRun, RowByRowDeviceWithAStuckBitFailsAlone)
{
    qvp::clock::useVirtualClock();
    const std::vector<std::string> rows = flatRows();
    for (size_t n : {2u, 3u}) {
        for (size_t stuck = 1; stuck <= n; ++stuck) {
            const std::string bad = "U" + std::to_string(stuck);
            SCOPED_TRACE(std::to_string(n) + " devices, " + bad + " stuck");
            Creation first(2);
            Controller sfl(flatChain(first.folder, n));
            // bit 5 of row 3 reads 0: its data has it set
            ASSERT_EQ(rows[3], "74FEC3F6B");
            ASSERT_EQ(PirrelSim_AddFault(("stuckbit " + bad + " 3 5 0").c_str()), 0) << PirrelSim_BoardError();
            std::vector<std::string> read = rows;
            read[3] = "74FEC3F4B";
            for (const char *action : {"program", "verify", "read"}) {
                FlatRun run(first, action, sfl);
                const bool reads = std::string(action) == "read";
                EXPECT_EQ(run.result, reads ? 0 : 1) << action << run.c.messages.all();
                EXPECT_EQ(run.serial.failingTaps, reads ? 0u : 1u) << action;
                for (size_t i = 1; i <= n; ++i) {
                    const std::string u = "U" + std::to_string(i);
                    EXPECT_EQ(run.verdict(u), u == bad && !reads ? "FAILED" : "PASSED") << action << " " << u
                                                                                        << run.c.messages.all();
                    EXPECT_EQ(PirrelSim_IscMode(u.c_str()), 0) << action << " " << u;
                    if (reads) {
                        EXPECT_EQ(run.output(u), u == bad ? read : rows) << u;
                    }
                }
                if (!reads) {
                    EXPECT_TRUE(has(run.c.messages.texts(EngineMessage_Info),
                                    "  " + bad + std::string(22 - bad.size(), ' ') +
                                        " : flow_verify(array_tdo)   FAILED"))
                        << run.c.messages.all();
                }
            }
        }
    }
}

// No read passes with data the device did not return in ISC mode: a TDO lost (open: the chain
// reads ones, as an erased array does; held low: zeros), told by the IR capture of the devices, or a
// device taken out of ISC mode by an instruction on the opcode of ISC_DISABLE, fails the read and
// the USERCODE of a compare: the devices FAILED with the chain's TAP failing, no output file.
TEST(ZolvaneRun, RowByRowReadPassesOnlyWithDataCapturedInIscMode)
{
    qvp::clock::useVirtualClock();
    struct Case {
        const char *what;
        size_t devices;
        const char *fault;  // of the board, or "" for none
        bool noopInTheRead; // the read flow loads ISC_NOOP (the opcode of ISC_DISABLE) first
        const char *action;
        std::vector<std::string> named; // devices named by an IR capture text
    };
    const std::vector<Case> cases{
        {"one device, TDO open", 1, "broken U1", false, "read", {"U1"}},
        {"U1's TDO open", 2, "broken U1", false, "read", {"U1"}},
        {"U1's TDO held low", 2, "broken U1 0", false, "read", {"U1"}},
        {"U2's TDO open", 2, "broken U2", false, "read", {"U1", "U2"}},
        {"U2's TDO held low", 3, "broken U2 0", false, "read", {"U1", "U2"}},
        {"compare, U3's TDO open", 3, "broken U3", false, "compare", {"U1", "U2", "U3"}},
        {"out of ISC mode", 2, "", true, "read", {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Creation first(2);
        std::string bsd;
        if (k.noopInTheRead) {
            bsd = first.folder + "/noop.bsd";
            test::writeFile(bsd, test::replaced(test::readFile(test::iscFixture("flatcpld.bsd")),
                                                {{"\"flow_read(array_tdo) \" &\n      \"repeat 1 \" &\n",
                                                  "\"flow_read(array_tdo) \" &\n      \"repeat 1 \" &\n"
                                                  "        \"(ISC_NOOP WAIT TCK 3) \" &\n"}}));
        }
        Controller sfl(flatChain(first.folder, k.devices, bsd));
        if (*k.fault) {
            ASSERT_EQ(PirrelSim_AddFault(k.fault), 0) << PirrelSim_BoardError();
        }
        FlatRun run(first, k.action, sfl);
        EXPECT_EQ(run.result, 1) << run.c.messages.all();
        EXPECT_EQ(run.serial.failingTaps, 1u);
        const std::string errors = ::testing::PrintToString(run.c.messages.texts(EngineMessage_Error));
        for (size_t i = 1; i <= k.devices; ++i) {
            const std::string u = "U" + std::to_string(i);
            EXPECT_EQ(run.verdict(u), "FAILED") << u << run.c.messages.all();
            EXPECT_EQ(run.output(u), std::vector<std::string>{}) << u;
            const bool named = std::find(k.named.begin(), k.named.end(), u) != k.named.end();
            EXPECT_EQ(errors.find(u + ": IR capture ") != std::string::npos, named) << u << errors;
            if (k.noopInTheRead) {
                EXPECT_NE(errors.find(u + " flow: flow_read, data read while the device was not in ISC mode"),
                          std::string::npos)
                    << errors;
            }
            EXPECT_EQ(PirrelSim_IscMode(u.c_str()), 0) << u;
        }
    }
}

// Devices whose flows differ on one chain: a FLATCPLD6 (U1, 6 rows) beside a WIDECPLD12 (U2, 12
// rows), both with ISC_DISABLE on the opcode of BYPASS and ISC_NOOP. U1 ends each procedure first
// and waits for U2 in ISC mode: on an instruction that keeps it there (its IDCODE), so that its
// verify and read that follow are its own. Program, verify and read pass, arrays and reads equal
// their data.
TEST(ZolvaneRun, DevicesOfOtherFlowsWaitInIscMode)
{
    qvp::clock::useVirtualClock();
    Creation first(2);
    flatChain(first.folder, 1);
    const std::string wide = test::readFile(test::iscFixture("widecpld.gen"));
    const size_t from = wide.find("U2 NOTRST"), to = wide.find("    ;\n", from) + 6;
    const std::string flatGen = test::readFile(first.folder + "/flat.gen");
    test::writeFile(first.folder + "/flat.gen",
                    test::replaced(flatGen, {{"TAP1  = U1", "TAP1  = U2:U1"},
                                             {"SERIAL_CHANNEL TAP1\n", "SERIAL_CHANNEL TAP1\n" + wide.substr(from, to - from)}}));
    const std::string wideBsd = test::iscFixture("widecpld.bsd"), wideIsc = test::iscFixture("widecpld.isc");
    test::writeFile(first.folder + "/flat.zolvane",
                    test::replaced(test::readFile(first.folder + "/flat.zolvane"),
                                   {{");\n", "  COMPONENT U2 \"" + wideBsd + "\" HOLD BYPASS;\n);\n"},
                                    {"END;", "PART U2 (KIND 1; COMPONENT U2; DATA \"" + wideIsc +
                                                 "\"; OUTPUT \"u2_out.isc\";);\nEND;"}}));
    const std::string board = first.folder + "/flat.board";
    test::writeFile(board, test::readFile(board) + "device U2 " + wideBsd + " idcode 0x5A0B1093\n" +
                               "isc U2 words=12 onehot databits=100 programtime=5/1000 erasetime=5/100000\n");
    // (the device lines stand before the isc lines)
    std::string text = test::readFile(board);
    const size_t u2 = text.find("device U2"), isc = text.find("isc U1");
    const std::string line = text.substr(u2, text.find('\n', u2) + 1 - u2);
    text.erase(u2, line.size());
    text.insert(isc, line);
    test::writeFile(board, text);
    Controller sfl(board);
    for (const char *action : {"program", "verify", "read"}) {
        FlatRun run(first, action, sfl);
        EXPECT_EQ(run.result, 0) << action << run.c.messages.all();
        EXPECT_EQ(run.verdict("U1"), "PASSED") << action << run.c.messages.all();
        EXPECT_EQ(run.verdict("U2"), "PASSED") << action;
        EXPECT_EQ(flatArray("U1"), flatRows()) << action;
        EXPECT_EQ(wideArray("U2"), wideRows(false)) << action;
        EXPECT_EQ(PirrelSim_IscMode("U1"), 0) << action;
        EXPECT_EQ(PirrelSim_IscMode("U2"), 0) << action;
        if (std::string(action) == "read") {
            EXPECT_EQ(run.output("U1"), flatRows());
            EXPECT_EQ(run.output("U2"), wideRows(true));
        }
    }
}


// ---- a TDO lost for some data scans only ---------------------------------------------------

// One chain of four on board TAP 1, from TDI: U1 (WIDECPLD12), U3 (PLAIN_BUF, held in BYPASS), U4
// (ROWCPLD16, USERCODE C0DE0004) and U2 (WIDECPLD12) nearest TDO; or U4 alone on it. The files go
// into the folder.
std::string mixedChain(const std::string &folder, bool alone = false)
{
    const std::string fixtures = test::iscFixture("");
    if (alone) {
        const std::string gen = test::readFile(test::iscFixture("rowcpld.gen"));
        test::writeFile(folder + "/mixed.gen", test::replaced(gen, {{"TAP1  = U1", "TAP1  = U4"}, {"U1 NOTRST", "U4 NOTRST"}}));
        test::writeFile(folder + "/mixed.zolvane",
                        "ZOLVANE_PROGRAM_CONTROL;\nDESIGN    \"rowboard\";\nREVISION  \"A\";\nTAP 1 (\n"
                        "  COMPONENT U4 \"" + fixtures + "rowcpld.bsd\" HOLD BYPASS;\n);\n"
                        "PART U4 (KIND 1; COMPONENT U4; DATA \"" + fixtures + "rowcpld.isc\"; OUTPUT \"u4_rows.isc\";);\n"
                        "END;\n");
        test::writeFile(folder + "/mixed.board", "tap 1\ndevice U4 " + fixtures + "rowcpld.bsd idcode 0x3A01B0C3 usercode 0xC0DE0004\n"
                                                 "isc U4 words=16 onehot databits=16 programtime=3/50000 erasetime=3/100000\n");
        return folder + "/mixed.board";
    }
    auto block = [](const std::string &gen, const std::string &from, const std::string &as) {
        const size_t at = gen.find(from + " NOTRST"), to = gen.find("    ;\n", at) + 6;
        return as + gen.substr(at + from.size(), to - at - from.size());
    };
    const std::string wide = test::readFile(test::iscFixture("widecpld.gen"));
    const std::string row = block(test::readFile(test::iscFixture("rowcpld.gen")), "U1", "U4");
    const std::string plain = block(test::readFile(test::iscFixture("z2board.gen")), "U3", "U3");
    test::writeFile(folder + "/mixed.gen", test::replaced(wide, {{"TAP1  = U2:U1", "TAP1  = U2:U4:U3:U1"},
                                                                 {"    ;\nU1 NOTRST", "    ;\n" + row + plain + "U1 NOTRST"}}));
    test::writeFile(folder + "/mixed.zolvane",
                    "ZOLVANE_PROGRAM_CONTROL;\nDESIGN    \"wideboard\";\nREVISION  \"A\";\nTAP 1 (\n"
                    "  COMPONENT U1 \"" + fixtures + "widecpld.bsd\" HOLD BYPASS;\n"
                    "  COMPONENT U3 \"" + fixtures + "plain.bsd\" HOLD BYPASS;\n"
                    "  COMPONENT U4 \"" + fixtures + "rowcpld.bsd\" HOLD BYPASS;\n"
                    "  COMPONENT U2 \"" + fixtures + "widecpld.bsd\" HOLD BYPASS;\n);\n"
                    "PART U1 (KIND 1; COMPONENT U1; DATA \"" + fixtures + "widecpld.isc\"; OUTPUT \"u1_read.isc\";);\n"
                    "PART U2 (KIND 1; COMPONENT U2; DATA \"" + fixtures + "widecpld.isc\"; OUTPUT \"u2_read.isc\";);\n"
                    "PART U4 (KIND 1; COMPONENT U4; DATA \"" + fixtures + "rowcpld.isc\"; OUTPUT \"u4_rows.isc\";);\n"
                    "END;\n");
    const std::string board = folder + "/mixed.board";
    test::writeFile(board, "tap 1\n"
                           "device U1 " + fixtures + "widecpld.bsd idcode 0x5A0B1093\n"
                           "device U3 " + fixtures + "plain.bsd\n"
                           "device U4 " + fixtures + "rowcpld.bsd idcode 0x3A01B0C3 usercode 0xC0DE0004\n"
                           "device U2 " + fixtures + "widecpld.bsd idcode 0x5A0B1093\n"
                           "isc U1 words=12 onehot databits=100 programtime=5/1000 erasetime=5/100000\n"
                           "isc U4 words=16 onehot databits=16 programtime=3/50000 erasetime=3/100000\n"
                           "isc U2 words=12 onehot databits=100 programtime=5/1000 erasetime=5/100000\n");
    return board;
}

// What a run of an action on the mixed chain shows: its result, the failing tester TAPs, each
// programmed device's verdict and the vectors of its output file (none when there is no file).
struct MixedOutcome {
    int32_t result = -1;
    uint32_t failing = 0;
    std::map<std::string, std::string> verdicts;
    std::map<std::string, std::vector<std::string>> outputs;
    std::string messages;
};

struct MixedAction {
    Creation c;
    MixedAction(const char *action, const Creation &first, uint32_t flags = 0) : c(2, &first)
    {
        const std::string &folder = first.folder;
        c.flags = flags;
        c.gen = folder + "/mixed.gen";
        c.zolvane = folder + "/mixed.zolvane";
        c.workFolder = folder;
        c.action = action;
        EXPECT_GT(c.create(), 0) << c.messages.all();
    }
    MixedOutcome run(Controller &sfl, const std::string &folder)
    {
        static const std::map<std::string, std::string> files{
            {"U1", "u1_read.isc"}, {"U2", "u2_read.isc"}, {"U4", "u4_rows.isc"}};
        for (const auto &[device, file] : files)
            std::filesystem::remove(folder + "/" + file);
        c.messages.sent.clear();
        ZolvaneSerialInfo serial{};
        MixedOutcome out;
        out.result = Zolvane_Execute(c.handle, sfl.table, nullptr, &serial);
        out.failing = serial.failingTaps;
        out.messages = c.messages.all();
        for (const auto &[device, file] : files) {
            for (const char *v : {"PASSED", "FAILED"}) {
                char line[64];
                std::snprintf(line, sizeof line, "   - %-19s : %s", device.c_str(), v);
                if (has(c.messages.texts(EngineMessage_Info), line))
                    out.verdicts[device] = v;
            }
            const std::string path = folder + "/" + file;
            if (!std::filesystem::exists(path))
                continue;
            Collector messages;
            IscDataFile *data = readIscDataFile(&messages.ctx, path.c_str(), 0x800);
            EXPECT_NE(data, nullptr) << messages.all();
            std::vector<std::string> &vectors = out.outputs[device];
            vectors.push_back("file");
            if (data) {
                for (const IscDataBlock &b : data->blocks)
                    for (const IscDataEntry &e : b.entries)
                        for (const BitString &v : e.vectors)
                            vectors.push_back(b.name + ":" + v.toHex());
                freeIscDataFile(data);
            }
        }
        return out;
    }
};

// The names of the calls of a call log ("scan_dr(1, 7, TDI(5D)) = 0" gives "scan_dr").
std::vector<std::string> callNames(const std::vector<std::string> &calls)
{
    std::vector<std::string> out;
    for (const std::string &c : calls)
        out.push_back(c.substr(0, c.find('(')));
    return out;
}

// A TDO lost for some data scans of an action, and back after them (a contact that drops): the
// loss starts right after the call before the action's data scan number `first` (counted from 0
// over the run's scan_dr calls; the instruction scans before it see the chain whole) and lasts
// `count` data scans. Every action then either fails with its tester TAP failing and no device
// PASSED with data it did not return (no output file of a device that failed), or passes with the
// true data: the verdicts and output files of a run without the loss. Actions: read, verify, the
// USERCODE read of compare (the two WIDECPLD12 have no compare: left out, in BYPASS) and program;
// and a verify compared in the controller (which reports per tester TAP and writes no file); and
// the read and compare of U4 alone on its chain.
struct LossCase {
    const char *action;
    size_t every; // the positions taken: every one, or every n-th
    uint32_t flags = 0;
    const char *name = nullptr; // of the case, when not the action's
    bool alone = false;         // U4 alone on the chain (no bypass bits: only the lead bits tell)
};

void PrintTo(const LossCase &c, std::ostream *os)
{
    *os << (c.name ? c.name : c.action);
}

class ZolvaneDataScanLoss : public testing::TestWithParam<LossCase> {};

TEST_P(ZolvaneDataScanLoss, EveryActionFailsOrGivesTheTrueData)
{
    qvp::clock::useVirtualClock();
    const LossCase k = GetParam();
    Creation first(2);
    Controller sfl(mixedChain(first.folder, k.alone));
    {
        MixedAction program("program", first);
        const MixedOutcome programmed = program.run(sfl, first.folder);
        ASSERT_EQ(programmed.result, 0) << programmed.messages;
    }
    MixedAction action(k.action, first, k.flags);
    action.run(sfl, first.folder); // the board as every later run finds it
    PirrelSim_ClearCallLog();
    const MixedOutcome good = action.run(sfl, first.folder);
    ASSERT_EQ(good.result, 0) << good.messages;
    const std::vector<std::string> log = sfl.calls(), names = callNames(log);
    if (std::string(k.action) == "read" && !k.alone) {
        // the true data: the rows under the read flows' masks, U4's rows as read
        ASSERT_EQ(good.outputs.at("U1").size(), 13u);
        EXPECT_EQ(std::vector<std::string>(good.outputs.at("U1").begin() + 1, good.outputs.at("U1").end()),
                  [] {
                      std::vector<std::string> out;
                      for (const std::string &r : wideRows(true))
                          out.push_back("array:" + r);
                      return out;
                  }());
        EXPECT_EQ(good.outputs.at("U2"), good.outputs.at("U1"));
        EXPECT_EQ(good.outputs.at("U4").size(), 17u);
    }
    if (std::string(k.action) == "compare") {
        EXPECT_EQ(good.outputs.at("U4").back(), "usercode:C0DE0004");
    }
    std::vector<size_t> dataScans; // where each data scan stands in the log
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == "scan_dr" || names[i] == "scan_dr_cmp")
            dataScans.push_back(i);
    // the fault set once the call at log position `at` has run (the how-manieth of its kind)
    auto after = [&](size_t at, const std::string &fault) {
        const int32_t skip = static_cast<int32_t>(std::count(names.begin(), names.begin() + static_cast<long>(at), names[at]));
        return PirrelSim_FaultAfter(names[at].c_str(), skip, fault.c_str());
    };
    ASSERT_GT(dataScans.size(), 20u);
    size_t losses = 0;
    const std::string nearestTdo = k.alone ? "U4" : "U2"; // its TDO is the chain's
    for (const size_t count : {1u, 2u, 20u})
        for (const std::string &fault : {"broken " + nearestTdo, "broken " + nearestTdo + " 0"})
            for (size_t n = 0; n < dataScans.size(); n += k.every) {
                const size_t at = dataScans[n];
                SCOPED_TRACE(fault + " from data scan " + std::to_string(n) + " for " +
                             std::to_string(count) + ": " + log[at]);
                ASSERT_EQ(after(at - 1, fault), 0) << PirrelSim_BoardError();
                if (n + count - 1 < dataScans.size()) {
                    ASSERT_EQ(after(dataScans[n + count - 1], "clear"), 0);
                }
                PirrelSim_ClearCallLog();
                const MixedOutcome lost = action.run(sfl, first.folder);
                PirrelSim_ClearInjections();
                PirrelSim_ClearFaults();
                // the run went as the good one up to the loss
                const std::vector<std::string> calls = sfl.calls();
                ASSERT_GT(calls.size(), at);
                ASSERT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + static_cast<long>(at) + 1),
                          std::vector<std::string>(log.begin(), log.begin() + static_cast<long>(at) + 1));
                ASSERT_TRUE(lost.result == 0 || lost.result == 1) << lost.messages;
                if (lost.result == 0) {
                    EXPECT_EQ(lost.verdicts, good.verdicts) << lost.messages;
                    EXPECT_EQ(lost.outputs, good.outputs) << lost.messages;
                    continue;
                }
                ++losses;
                EXPECT_EQ(lost.failing, 1u) << lost.messages;
                // a loss of data scans only is told by the data scan that saw it
                if (count == 1) {
                    EXPECT_NE(lost.messages.find("Tester TAP 1, DR scan "), std::string::npos) << lost.messages;
                }
                // alone on its chain only the lead bits tell, worded by the chain rule as the scan-access
                // core words them (viz_test ADataScanThatLosesItsKnownBitsFailsAndItsCaptureIsNotRead)
                if (count == 1 && k.alone) {
                    const bool low = fault.back() == '0';
                    EXPECT_NE(lost.messages.find(std::string(": the lead bits read ") + (low ? "00" : "11") +
                                                 ", not 01: the scan does not reach the devices"),
                              std::string::npos)
                        << lost.messages;
                }
                for (const auto &[device, verdict] : lost.verdicts) {
                    const auto it = lost.outputs.find(device);
                    if (verdict == "PASSED") {
                        EXPECT_EQ(it == lost.outputs.end() ? std::vector<std::string>() : it->second,
                                  good.outputs.count(device) ? good.outputs.at(device) : std::vector<std::string>())
                            << device << lost.messages;
                    } else {
                        EXPECT_EQ(it, lost.outputs.end()) << device << " FAILED and wrote its output" << lost.messages;
                    }
                }
            }
    EXPECT_GT(losses, 0u) << "no loss was seen";
}

INSTANTIATE_TEST_SUITE_P(Actions, ZolvaneDataScanLoss,
                         testing::Values(LossCase{"read", 1}, LossCase{"verify", 1}, LossCase{"compare", 1},
                                         LossCase{"program", 7},
                                         LossCase{"verify", 1, ZolvaneFlag_ControllerCompare, "verify_in_the_controller"},
                                         LossCase{"read", 1, 0, "read_alone", true},
                                         LossCase{"compare", 1, 0, "compare_alone", true}),
                         [](const testing::TestParamInfo<LossCase> &info) {
                             return std::string(info.param.name ? info.param.name : info.param.action);
                         });

} // namespace
} // namespace zolvane
