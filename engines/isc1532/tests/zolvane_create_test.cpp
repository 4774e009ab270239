// Instance creation: device selection, the action set-up, connection files, the CNN reader, the
// scan streams and ganging, on the fixture boards of tests/data/isc1532.
#include <zolvane/zolvane.h>

#include "actions.h"
#include "cnnreader.h"
#include "create.h"
#include "instance.h"
#include "messages.h"
#include "streams.h"
#include "zolvane_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>

namespace zolvane {
namespace {

using test::bits;
using test::Collector;
using test::Creation;
using test::replaced;

std::string fixture(const std::string &name)
{
    return test::iscFixture(name);
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// ---- creation end to end --------------------------------------------------------------------

TEST(ZolvaneCreate, FixtureBoardStatusLinesAndStreams)
{
    // The argument sets the verbosity, as the next test's name and its value 2 show. At 1 the
    // status lines give bare file names such as z2board.gen; at 2 they carry full paths.
    Creation c(1);
    ASSERT_GT(c.create(), 0) << c.messages.all();
    EXPECT_EQ(c.messages.texts(EngineMessage_Error), std::vector<std::string>{});
    // The whole list is compared, so the order, the empty separator lines and the trailing blanks
    // of the padded columns all count. A change to any status line at this verbosity has to be
    // repeated here.
    EXPECT_EQ(c.messages.texts(EngineMessage_Info),
              (std::vector<std::string>{"", "General data file        : z2board.gen",
                                        "Programming Control file : z2board.zolvane", "", "Programming control data",
                                        " - design       z2_board", " - revision     C", " - active device(s):",
                                        "   - U1              data :u1.isc              ",
                                        "   - U2              data :u2.isc              ", "",
                                        "Action                   : program"}));
    // One bit per board TAP, starting with TAP 1 in bit 0: TAPs 1 and 2 give 0x1 | 0x2 = 0x3.
    EXPECT_EQ(Zolvane_UsedTaps(c.handle), 0x3u);
    c.inspect([](ZolvaneInstance &inst) {
        const RunRecord &run = inst.run;
        // The slower of the two TAP limits wins, since one run drives both TAPs. A source without
        // a frequency must not pull the result down to 0.
        EXPECT_EQ(run.maxFrequency, 8000u); // TAPs 12000 and 8000, ZOLVANE none
        ASSERT_EQ(run.devices.size(), 2u);
        EXPECT_EQ(run.devices[0].boardTap, 1u);
        EXPECT_EQ(run.devices[1].boardTap, 2u);
        ASSERT_NE(run.devices[0].data, nullptr); // u1data through the .jrf file
        EXPECT_EQ(run.devices[0].idleData, "1");
        // Start list: resets, then per channel the preload IR (the EXTEST part U3 gets the
        // SAMPLE opcode, the CLAMP part U4 too), the DR with the held values (CLAMP: its full
        // boundary value), and the IR with the parts' own instructions; then Run-Test/Idle.
        std::vector<std::tuple<uint32_t, uint32_t, std::string>> items;
        // Scan items are flattened to type, TAP and text so that a whole list compares at once. A
        // state item keeps its state number in the first data byte, which is printed in decimal;
        // other items are printed as bit strings.
        for (const ScanItem &i : run.startList)
            items.emplace_back(i.type, i.tap, i.type == ScanItem_State ? std::to_string(i.bits.data[0]) : bits(i.bits));
        using T = std::tuple<uint32_t, uint32_t, std::string>;
        // On channel 1 U1 contributes eight ones and U3 two bits: 11111111 + 10 (SAMPLE) for the
        // preload, then 11111111 + 00 (EXTEST). The DR scan has to lie between the two, so that
        // the held values are in place before EXTEST starts to drive them. Channel 2 follows the
        // same order with eight bits for U2 and eight for U4.
        EXPECT_EQ(items, (std::vector<T>{T{1, 1, ""}, T{1, 2, ""}, T{5, 1, "1111111110"}, T{6, 1, "001"},
                                         T{4, 1, "1111111100"}, T{5, 2, "1111111110000000"}, T{6, 2, "010101"},
                                         T{4, 2, "1111111110100000"}, T{2, 1, "2"}, T{2, 2, "2"}}));
        // The vector is reused, so without this the finish items would be appended to the start
        // items.
        items.clear();
        for (const ScanItem &i : run.finishList)
            items.emplace_back(i.type, i.tap, i.type == ScanItem_State ? std::to_string(i.bits.data[0]) : bits(i.bits));
        // Finishing needs no DR scan. All-ones opcodes put the parts into BYPASS, with the same IR
        // lengths as at the start (8 + 2 and 8 + 8 bits), and both TAPs then go to Run-Test/Idle.
        EXPECT_EQ(items, (std::vector<T>{T{5, 1, "1111111111"}, T{5, 2, "1111111111111111"}, T{2, 1, "2"},
                                         T{2, 2, "2"}}));
        // Channel templates: the passive bits (EXTEST opcode of U3; the one CLAMP bit of U4),
        // the devices spliced in at run time at their positions.
        ASSERT_EQ(run.channels.size(), 2u);
        // A template leaves out the active device: the IR of channel 1 is 10 bits long, but only
        // the 2 bits of U3 are stored. The 8 bits of U1 go in at irPosition 0, ahead of them.
        EXPECT_EQ(bits(run.channels[0].irTemplate), "00");
        EXPECT_EQ(bits(run.channels[0].drTemplate), "01");
        EXPECT_EQ(bits(run.channels[1].irTemplate), "10100000");
        EXPECT_EQ(bits(run.channels[1].drTemplate), "1");
        EXPECT_EQ(run.devices[0].irPosition, 0u);
        EXPECT_EQ(bits(run.devices[0].irBits), "11111111");
        EXPECT_EQ(run.activeChannels, 2u);
        // The entries are zero-based indexes into run.devices, so 1 means U2, while boardTap
        // counts from 1.
        EXPECT_EQ(run.channels[1].devices, std::vector<int32_t>{1});
    });
}

TEST(ZolvaneCreate, StatusLinesAtVerbosityTwo)
{
    Creation c(2);
    ASSERT_GT(c.create(), 0) << c.messages.all();
    const std::vector<std::string> status = c.messages.texts(EngineMessage_Info);
    // Only a selection of lines is looked for, each anywhere in the output, so their order and any
    // further lines are left open. The 15 blanks stand for the part name column and put the type
    // under the data path.
    const std::vector<std::string> expected{"General data file        : " + c.gen,
                                            "Programming Control file : " + c.zolvane,
                                            " - active device(s) in board tap: 1",
                                            "   - U1              data: " + fixture("u1.isc"),
                                            "     " + std::string(15, ' ') + " type: ISC_CPLD8           ",
                                            " - active device(s) in board tap: 2"};
    for (const std::string &line : expected)
        EXPECT_NE(std::find(status.begin(), status.end(), line), status.end()) << line << "\n" << c.messages.all();
    const std::vector<std::string> logs = c.messages.texts(EngineMessage_Log);
    ASSERT_FALSE(logs.empty());
    // Log texts come padded with blanks, so the tail is cut off before comparing. If the text held
    // nothing but blanks, npos + 1 would wrap to 0 and give an empty string, which fails the
    // comparison without throwing.
    EXPECT_EQ(logs[0].substr(0, logs[0].find_last_not_of(' ') + 1), "Reading ZOLVANE file '" + c.zolvane + "'...");
}

// ---- refusals -------------------------------------------------------------------------------

TEST(ZolvaneCreate, Refusals)
{
    // One refusal: setUp alters an otherwise valid creation just before create() runs, and error
    // is searched for as a substring, so paths and other varying parts of the message can be left
    // out.
    struct Case {
        const char *name;
        std::function<void(Creation &)> setUp;
        const char *error; // part of an error text
    };
    // This is the ISC_NOOP line itself; replacing it with nothing yields the GEN file without the
    // instruction. It must match the fixture text exactly, blanks and line end included, for the
    // replacement to find it.
    const std::string cpldWithoutNoop = "    ISC_NOOP          00010010   ISC_DEFAULT 1  (1)\n";
    const std::vector<Case> cases{
        {"unknown info version", [](Creation &c) { c.infoVersion = "20010101"; },
         "\nzolvane info version: 20010101 invalid parameter"},
        {"100 ISC options", [](Creation &c) { c.options.assign(100, "Iproc_erase"); },
         "zolvane invalid parameter: too many ISC prog options"},
        {"CON flag without CON file", [](Creation &c) { c.flags = ZolvaneFlag_ConFile; }, "CON file not given"},
        {"ZOLVANE TAP missing in the GEN",
         [](Creation &c) {
             // The replacement ends with the text it replaced, so TAP 2 stays intact and an extra
             // TAP 3 block lands in front of it. The GEN file is left alone and therefore has no
             // such TAP.
             c.zolvane = c.variant("z2board.zolvane", {{"TAP 2 (", "TAP 3 (\n  COMPONENT U7 \"plain.bsd\" HOLD BYPASS;\n);\nTAP 2 ("}});
         },
         "board TAP not found in GEN file TAP3"},
        {"device without ISC_NOOP",
         [&](Creation &c) { c.gen = c.variant("z2board.gen", {{cpldWithoutNoop, ""}}); },
         "U1: ISC_NOOP instruction not found"},
        {"program part missing in the GEN",
         [](Creation &c) { c.gen = c.variant("z2board.gen", {{"U2 NOTRST", "U9 NOTRST"}}); },
         "U2 not found in '"},
        {"action without closing parenthesis", [](Creation &c) { c.action = "program(verify"; },
         "ISC Action syntax error \"program(verify\""},
        {"no action", [](Creation &c) { c.action = ""; }, "no action given"},
        {"work folder longer than its field", [](Creation &c) { c.workFolder = "/tmp/" + std::string(255, 'w'); },
         "w' invalid parameter"},
        {"filter entry naming no part",
         [](Creation &c) {
             // U2 is on the board and U7 is not: a single unknown entry is enough to refuse the
             // whole creation, even when another entry names a real part.
             c.useFilter = true;
             c.filter = {"u2", "U7"};
         },
         ": U7 not found in"},
    };
    for (const Case &k : cases) {
        // Each case gets its own Creation, so neither changed settings nor collected messages
        // reach the next one. The checks are EXPECTs, so that one failing case does not hide the
        // rest.
        Creation c;
        k.setUp(c);
        EXPECT_EQ(c.create(), 0) << k.name;
        EXPECT_TRUE(contains(c.errors(), k.error)) << k.name << "\n" << c.messages.all();
    }
    {
        // Serves only as the message collector here. With no info structure at all, the refusal
        // must still be reported through the context passed as the second argument.
        Creation none;
        EXPECT_EQ(Zolvane_Create(nullptr, &none.messages.ctx), 0);
        EXPECT_EQ(none.messages.texts(EngineMessage_Error), std::vector<std::string>{"invalid parameter"});
    }
}

TEST(ZolvaneCreate, InfoVersionOneIgnoresGangingAndNinetyNineOptionsPass)
{
    // The same flag and the same malformed ganging text are used twice, and only the info version
    // differs. Version 1 must ignore both; the version that Creation uses by default must check
    // them and refuse.
    Creation v1;
    v1.infoVersion = ZOLVANE_INFO_VERSION_1;
    v1.flags = ZolvaneFlag_Ganging;
    v1.ganging = "not digits";
    EXPECT_GT(v1.create(), 0) << v1.messages.all();

    Creation v2;
    v2.flags = ZolvaneFlag_Ganging;
    v2.ganging = "not digits";
    EXPECT_EQ(v2.create(), 0);
    EXPECT_TRUE(contains(v2.errors(), "Zolvane_Create invalid ganging")) << v2.messages.all();

    Creation options;
    // The upper edge of the option count: 99 entries pass, while the refusal table above shows
    // that 100 do not.
    options.options.assign(99, "Iproc_erase");
    EXPECT_GT(options.create(), 0) << options.messages.all();
}

TEST(ZolvaneCreate, DataFileEntityMismatch)
{
    const std::string body = test::readFile(fixture("u2.isc"));
    struct Case {
        const char *entities; // the header's entity line
        const char *text;
    };
    // The three cases cover a header with no entity, with one wrong entity and with several wrong
    // ones, since each has its own wording. The rest of the data file stays as in u2.isc, so only
    // the entity line can cause the mismatch.
    const std::vector<Case> cases{
        {"", "data file 'd.isc' is not valid for ZOLVANE file component U2 entity 'ISC_CPLD8'"},
        {"  entity        OTHER_PART\n",
         "data file 'd.isc' entity 'OTHER_PART' does not match ZOLVANE file component U2 entity 'ISC_CPLD8'"},
        {"  entity        OTHER_PART, THIRD_PART\n",
         "data file 'd.isc' entities do not match ZOLVANE file component U2 entity 'ISC_CPLD8'"},
    };
    // Each text is expected in both runs: without the flag as an error that refuses the creation,
    // with it as a warning after which creation succeeds.
    for (uint32_t flags : {0u, static_cast<uint32_t>(ZolvaneFlag_EntityMismatchWarning)})
        for (const Case &k : cases) {
            Creation c;
            const std::string data = c.folder + "/d.isc";
            test::writeFile(data, replaced(body, {{"  entity        ISC_CPLD8\n", k.entities}}));
            c.zolvane = c.variant("z2board.zolvane", {{"DATA \"u2.isc\"", "DATA \"" + data + "\""}});
            c.gen = c.variant("z2board.gen", {}); // the .jrf file stays behind: U1 has no data
            c.flags = flags; // the file CRC no longer matches: a warning only
            if (flags) {
                EXPECT_GT(c.create(), 0) << c.messages.all();
                const auto warnings = c.messages.texts(EngineMessage_Warning);
                // The text is searched for among the warnings instead of compared with the full
                // list, because the altered data file also draws a CRC warning.
                EXPECT_NE(std::find(warnings.begin(), warnings.end(), k.text), warnings.end()) << c.messages.all();
                // Index 1 is U2. Downgrading the mismatch to a warning must still leave the part
                // with its data loaded.
                c.inspect([](ZolvaneInstance &inst) { EXPECT_NE(inst.run.devices[1].data, nullptr); });
            } else {
                EXPECT_EQ(c.create(), 0);
                EXPECT_TRUE(contains(c.errors(), k.text)) << c.messages.all();
            }
        }
}

TEST(ZolvaneCreate, Frequency)
{
    Creation fromZolvane;
    // With FREQ1 at 0 this GEN line sets no limit, so the expected 10000 cannot come from it, and
    // the 0 must not be taken as the maximum either.
    fromZolvane.gen = fromZolvane.variant("z2chain.gen", {{"FREQ1 = 10000", "FREQ1 = 0"}});
    fromZolvane.zolvane = fixture("z2chain.zolvane");
    ASSERT_GT(fromZolvane.create(), 0) << fromZolvane.messages.all();
    fromZolvane.inspect([](ZolvaneInstance &inst) { EXPECT_EQ(inst.run.maxFrequency, 10000u); });
}

// ---- actions, procedures and flows ----------------------------------------------------------

TEST(ZolvaneActions, ActionOptionsBlocksAndLoops)
{
    Creation c;
    c.action = "program";
    c.options = {"Iproc_blank_check", "Eproc_verify(array)", "Iproc_erase", "Eproc_program"};
    // The erase flow gets all block forms at once: initialize, two repeats with different counts,
    // and terminate. Only U1 is pointed at this copy of the BSDL file.
    const std::string bsdl = c.variant(
        "isccpld.bsd", {{"\"flow_erase initialize (ISC_ERASE 4:F WAIT 100.0e-3),\"",
                         "\"flow_erase initialize (ISC_ERASE 4:F WAIT 100.0e-3) repeat 4 (ISC_ERASE 4:1) "
                         "repeat 1 (ISC_ERASE 4:2) terminate (BYPASS),\""}});
    c.zolvane = c.variant("z2board.zolvane", {{"COMPONENT U1 \"isccpld.bsd\"", "COMPONENT U1 \"" + bsdl + "\""}});
    ASSERT_GT(c.create(), 0) << c.messages.all();
    c.inspect([](ZolvaneInstance &inst) {
        const DeviceRecord &u1 = inst.run.devices[0];
        // The action is held as an index into setup.actions, so it is asserted before entry 0 is
        // read.
        ASSERT_EQ(u1.action, 0);
        const IscActionEntry &action = u1.setup.actions[0];
        EXPECT_EQ(action.name, "program");
        EXPECT_EQ(action.option, "");
        std::vector<std::pair<std::string, uint32_t>> procs;
        for (const IscProcedure &p : action.procedures)
            procs.emplace_back(p.name, p.flags);
        // All six procedures stay in the list in their order of execution, including those named
        // in the E options. The flags are compared as whole words, so any additional bit fails the
        // test.
        EXPECT_EQ(procs, (std::vector<std::pair<std::string, uint32_t>>{{"proc_enable", 0x1000},
                                                                         {"proc_erase", 0x20},
                                                                         {"proc_blank_check", 0x110},
                                                                         {"proc_program", 0},
                                                                         {"proc_verify", 0x230},
                                                                         {"proc_disable", 0x2000}}));
        const IscFlow &erase = action.procedures[1].flows.at(0);
        std::vector<std::pair<int32_t, uint32_t>> blocks;
        for (const IscFlowBlock &b : erase.blocks)
            blocks.emplace_back(b.kind, b.repeatCount);
        // Initialize has kind -1 and terminate -2, while repeat blocks are numbered from 1 in
        // source order. The pair {1, 4} is thus the first repeat block with 4 passes; blocks that
        // are not repeats carry a count of 1.
        EXPECT_EQ(blocks, (std::vector<std::pair<int32_t, uint32_t>>{{-1, 1}, {1, 4}, {2, 1}, {-2, 1}}));
        // flow_verify: repeat 4 loop(3, 1) (ISC_READ ...) endloop (ISC_ADDRESS_SHIFT ...)
        const IscFlow &verify = action.procedures[4].flows.at(0);
        EXPECT_EQ(verify.flags, IscFlow_ExitOnFailure);
        const IscFlowBlock &repeat = verify.blocks.at(1);
        // The loop is an activity of its own ahead of what it repeats, which makes three: loop,
        // ISC_READ, ISC_ADDRESS_SHIFT. From loop(3, 1) come at most 3 passes, 1 of them
        // unconditional, and covered = 1 limits the loop to the ISC_READ that follows, leaving the
        // address shift outside.
        ASSERT_EQ(repeat.activities.size(), 3u);
        EXPECT_EQ(repeat.activities[0].instruction, 0u);
        EXPECT_EQ(repeat.activities[0].maxPasses, 3u);
        EXPECT_EQ(repeat.activities[0].unconditionalPasses, 1u);
        EXPECT_EQ(repeat.activities[0].covered, 1u);
        const IscActivity &read = repeat.activities[1];
        // An activity refers to its instruction by index into the device's own instruction table,
        // so the name has to be looked up there.
        EXPECT_EQ(u1.setup.instructions[read.instruction].name, "ISC_READ");
        ASSERT_EQ(read.captures.size(), 1u);
        EXPECT_EQ(read.captures[0].flags, IscCapture_Save | IscCapture_Crc | IscCapture_Again);
        EXPECT_EQ(bits(read.captures[0].mask.value), "111111110000");
        // flow_program: ISC_PROGRAM 4:$row 8:? -- the library's first stream lands last
        const IscFlowBlock &program = action.procedures[3].flows.at(0).blocks.at(1);
        // Of the two update fields only 8:? takes its value from the data file, so one data vector
        // is counted; $row is a variable of the flow.
        EXPECT_EQ(program.dataVectors, 1u);
        ASSERT_EQ(program.activities[0].updates.size(), 2u);
        EXPECT_EQ(program.activities[0].updates[0].length, 8);
        EXPECT_EQ(program.activities[0].updates[1].length, 4);
        EXPECT_EQ(program.activities[0].waitTck, 50u);
        // GEN opcodes (shift order) and registers; ISC_STATUS_READ is private in the GEN data
        const IscInstruction &noop = u1.setup.instructions[IscInstr_Noop];
        // The GEN file writes the opcode as 00010010; in shift order it is reversed to 01001000. A
        // palindromic opcode would not reveal a missing reversal.
        EXPECT_EQ(bits(noop.opcode), "01001000");
        EXPECT_EQ(noop.dataRegister, "ISC_DEFAULT");
        EXPECT_TRUE(u1.setup.hasErrorExit);
    });
}

TEST(ZolvaneActions, RestrictionOptionAndMissingErrorExit)
{
    Creation c;
    // This copy lacks two things: the read action and proc_error_exit. The first matters when U2
    // uses it with the action read, the second when U1 uses it for program further down.
    const std::string bsdl = c.variant("isccpld.bsd",
                                       {{", \" &\n    \"read = (proc_enable, proc_read(array), proc_disable)", ""},
                                        {"\"proc_verify(array) = (flow_verify(array)), proc_read(array) = "
                                         "(flow_read(array)), \" &\n    \"proc_error_exit = (flow_error_exit)\"",
                                         "\"proc_verify(array) = (flow_verify(array)), proc_read(array) = "
                                         "(flow_read(array))\""}},
                                       "noread.bsd");
    c.zolvane = c.variant("z2board.zolvane", {{"COMPONENT U2 \"isccpld.bsd\"", "COMPONENT U2 \"" + bsdl + "\""}});
    c.action = "read";
    // A part without the requested action does not refuse the creation. It is dropped from
    // run.devices, listed in leftOut and reported as a restriction, and the run goes on with U1
    // alone.
    ASSERT_GT(c.create(), 0) << c.messages.all();
    const auto status = c.messages.texts(EngineMessage_Info);
    const auto restriction = std::find(status.begin(), status.end(),
                                       " - restriction  action 'read()' not defined for:");
    ASSERT_NE(restriction, status.end()) << c.messages.all();
    EXPECT_EQ(*(restriction + 1), "    - U2");
    c.inspect([](ZolvaneInstance &inst) {
        EXPECT_EQ(inst.run.devices.size(), 1u);
        EXPECT_EQ(inst.leftOut, std::vector<std::string>{"U2"});
        // 0 is what create() returns on refusal, so it names no instance and must report no TAPs.
        EXPECT_EQ(Zolvane_UsedTaps(0), 0u);
    });

    Creation noExit(3, &c);
    // The output gets its own name, which keeps it apart from the ZOLVANE variant that c uses.
    noExit.zolvane = c.variant("z2board.zolvane", {{"COMPONENT U1 \"isccpld.bsd\"", "COMPONENT U1 \"" + bsdl + "\""}},
                               "noexit.zolvane");
    ASSERT_GT(noExit.create(), 0) << noExit.messages.all();
    // A missing error exit is worth exactly one warning and does not stop the creation.
    EXPECT_EQ(noExit.messages.texts(EngineMessage_Warning),
              std::vector<std::string>{"ISC Procedure proc_error_exit not defined for program"});

    Creation option;
    option.action = "program(noverify)";
    ASSERT_GT(option.create(), 0) << option.messages.all();
    option.inspect([](ZolvaneInstance &inst) {
        // The text in parentheses is split off as the option, so name holds just "program". The
        // variant chosen has four procedures, against six for the plain action above.
        const IscActionEntry &a = inst.run.devices[0].setup.actions.at(0);
        EXPECT_EQ(a.name, "program");
        EXPECT_EQ(a.option, "noverify");
        EXPECT_EQ(a.procedures.size(), 4u);
    });
}

TEST(ZolvaneActions, JrfNames)
{
    Collector messages;
    test::useMessageFile();
    const std::string folder = test::privateFolder();
    ProgramControlData pcd;
    // Only the path matters: the .jrf file is looked for beside the GEN file under the same base
    // name, and board.gen itself is never written.
    pcd.genFile = folder + "/board.gen";
    test::writeFile(folder + "/board.jrf", "! names\n\n\"device 2\" = \"d 2.isc\"\ndevice1 = d1.isc ! first\n"
                                           "no equals sign\ndevice3 =\ndevice3 = d3.isc\n");
    // Names match regardless of case, and the trailing "! first" is not part of the result. The
    // next lookup needs the quotes, because both its name and its value contain a blank.
    EXPECT_EQ(lookupJrfName("DEVICE1", pcd, &messages.ctx), "d1.isc");
    EXPECT_EQ(lookupJrfName("device 2", pcd, &messages.ctx), "d 2.isc");
    EXPECT_EQ(lookupJrfName("device3", pcd, &messages.ctx), "d3.isc");
    // A name without an entry comes back unchanged, so callers can use the result as a file name
    // either way.
    EXPECT_EQ(lookupJrfName("other", pcd, &messages.ctx), "other");
    const std::string jrf = folder + "/board.jrf";
    const auto errors = messages.texts(EngineMessage_Error);
    EXPECT_NE(std::find(errors.begin(), errors.end(), "'" + jrf + "'s invalid entry in line 5"), errors.end());
    EXPECT_NE(std::find(errors.begin(), errors.end(), "'" + jrf + "' invalid entry in line 6"), errors.end());
    // No none.jrf exists, and this too returns the name as given, so the file is optional.
    pcd.genFile = folder + "/none.gen";
    EXPECT_EQ(lookupJrfName("device1", pcd, &messages.ctx), "device1");
}

} // namespace
} // namespace zolvane
