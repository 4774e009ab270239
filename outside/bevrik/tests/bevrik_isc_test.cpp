// The IEEE 1532 side of the BSDL access library: program-control files and the ISC attributes of
// their components, through the exported entry points (as the engine and the runner call them)
// and through the reader core.
#include <bevrik/bevrik.h>
#include <bevrik/bsdl.h>

#include "bevrik_test_support.h"
#include "enginecontext.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace {

const std::string kIscDir = std::string(QV_SOURCE_DIR) + "/../../../tests/data/isc1532/";

struct Api {
    Api() : lib(dlopen(QV_BEVRIK_LIBRARY, RTLD_NOW | RTLD_LOCAL)) { EXPECT_NE(lib, nullptr) << dlerror(); }
    ~Api()
    {
        if (lib)
            dlclose(lib);
    }
    template <class F>
    F get(const char *name)
    {
        void *p = dlsym(lib, name);
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<F>(p);
    }
    void *lib;
#define FN(name) decltype(&::name) name = get<decltype(&::name)>(#name)
    FN(readBsdl);
    FN(freeBsdl);
    FN(bsdlGetNumErrors);
    FN(bsdl_check_yostrel);
    FN(bsdlYostrelDesignName);
    FN(bsdlYostrelRevision);
    FN(bsdlYostrelFrequency);
    FN(bsdlYostrelNbrOfTaps);
    FN(bsdlYostrelFirstTap);
    FN(bsdlYostrelNextTap);
    FN(bsdlYostrelCurrTap);
    FN(bsdlYostrelSelectTap);
    FN(bsdlYostrelSelectComponent);
    FN(bsdlYostrelComponentInstr);
    FN(bsdlYostrelNbrOfProgParts);
    FN(bsdlYostrelFirstProgPart);
    FN(bsdlYostrelNextProgPart);
    FN(bsdlYostrelSelectProgPart);
    FN(bsdlYostrelProgPartName);
    FN(bsdlYostrelProgInFile);
    FN(bsdlIscPinBehavior);
    FN(bsdlIscBlankUserStream);
    FN(bsdlIscSecurity);
    FN(bsdlIscNbrOfActions);
    FN(bsdlIscFirstAction);
    FN(bsdlIscNextAction);
    FN(bsdlIscSelectAction);
    FN(bsdlIscNbrOfProcedures);
    FN(bsdlIscFirstProc);
    FN(bsdlIscNextProc);
    FN(bsdlIscGetProc);
    FN(bsdlIscNbrOfFlows);
    FN(bsdlIscFirstFlow);
    FN(bsdlIscNextFlow);
    FN(bsdlIscNbrOfFlowBlocks);
    FN(bsdlIscFirstFlowBlock);
    FN(bsdlIscNextFlowBlock);
    FN(bsdlIscNbrOfActivities);
    FN(bsdlIscFirstActivity);
    FN(bsdlIscNextActivity);
    FN(bsdlIscNbrOfUpdateStreams);
    FN(bsdlIscFirstUpdateStream);
    FN(bsdlIscNextUpdateStream);
    FN(bsdlIscFirstCaptureStream);
    FN(bsdlIscNbrOfCaptureStreams);
#undef FN
};


// A record read the way a caller without the header reads it: one pointer-wide word at a time.
const char *wordText(const void *record, int word)
{
    return reinterpret_cast<const char *const *>(record)[word];
}
intptr_t wordValue(const void *record, int word)
{
    return reinterpret_cast<const intptr_t *>(record)[word];
}

// The program-control fixture reads the same whatever the fourth argument (the runner passes 0,
// the engine 1): design data, TAPs and components, program parts, and the ISC data of each part.
TEST(BevrikIsc, ProgramControlFileThroughEveryLevel)
{
    Api api;
    for (int iscMode : {0, 1}) {
        SCOPED_TRACE(iscMode);
        Collected msgs;
        EngineContext ctx = makeContext(msgs);
        BsdlHandle h = api.readBsdl((kIscDir + "board.zuv").c_str(), nullptr, 0, iscMode, &ctx);
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(msgs.errors.empty()) << msgs.errors.front();
        EXPECT_TRUE(msgs.warnings.empty()) << msgs.warnings.front();
        EXPECT_EQ(api.bsdl_check_yostrel(h), 0);
        EXPECT_EQ(api.bsdlGetNumErrors(h), 0);
        EXPECT_STREQ(api.bsdlYostrelDesignName(h), "isc_demo_board");
        EXPECT_STREQ(api.bsdlYostrelRevision(h), "B");
        EXPECT_EQ(api.bsdlYostrelFrequency(h), 5000);

        ASSERT_EQ(api.bsdlYostrelNbrOfTaps(h), 2);
        EXPECT_EQ(api.bsdlYostrelFirstTap(h), 1);
        EXPECT_EQ(api.bsdlYostrelNextTap(h), 2);
        EXPECT_EQ(api.bsdlYostrelCurrTap(h), 2);
        EXPECT_EQ(api.bsdlYostrelNextTap(h), -1);
        EXPECT_EQ(api.bsdlYostrelSelectTap(h, 3), 1);
        ASSERT_EQ(api.bsdlYostrelSelectTap(h, 1), 0);
        EXPECT_EQ(api.bsdlYostrelSelectComponent(h, "U2"), nullptr); // on TAP 2
        const BsdlYostrelComponent *u1 = api.bsdlYostrelSelectComponent(h, "u1");
        ASSERT_NE(u1, nullptr);
        EXPECT_STREQ(wordText(u1, 1), "BYPASS"); // second word: the instruction held
        EXPECT_EQ(u1->chainPosition, 1);
        EXPECT_STREQ(u1->entity, "ISC_CPLD8");
        EXPECT_STREQ(api.bsdlYostrelComponentInstr(h), "BYPASS");

        // Program parts word by word: 0 kind, 1 name, 2 entity, 3 data, 4 output, 5 ISC data.
        ASSERT_EQ(api.bsdlYostrelNbrOfProgParts(h), 2);
        const void *p = api.bsdlYostrelFirstProgPart(h);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(wordValue(p, 0), 1);
        EXPECT_STREQ(wordText(p, 1), "U1");
        EXPECT_STREQ(wordText(p, 2), "ISC_CPLD8");
        EXPECT_STREQ(wordText(p, 3), "u1.isc");
        EXPECT_STREQ(wordText(p, 4), "u1_read.isc");
        EXPECT_NE(wordText(p, 5), nullptr);
        EXPECT_EQ(api.bsdlYostrelCurrTap(h), 1);
        EXPECT_STREQ(api.bsdlYostrelProgInFile(h), "u1.isc");
        p = api.bsdlYostrelNextProgPart(h);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(wordText(p, 1), "U2");
        EXPECT_EQ(wordText(p, 4), nullptr);
        EXPECT_EQ(api.bsdlYostrelCurrTap(h), 2);
        EXPECT_EQ(api.bsdlYostrelNextProgPart(h), nullptr);

        ASSERT_NE(api.bsdlYostrelSelectProgPart(h, "U1"), nullptr);
        EXPECT_STREQ(api.bsdlYostrelProgPartName(h), "U1");
        EXPECT_EQ(api.bsdlIscPinBehavior(h), 1);
        EXPECT_STREQ(api.bsdlIscBlankUserStream(h), "11111111111111111111111111111111");
        const uint32_t *sec = api.bsdlIscSecurity(h);
        ASSERT_NE(sec, nullptr);
        EXPECT_EQ(std::vector<uint32_t>(sec, sec + 5), (std::vector<uint32_t>{7, 8, 16, 0, 1}));

        // Actions (word 0 name, word 1 option) and the procedures of one (word 2 flags).
        std::vector<std::string> actions;
        ASSERT_EQ(api.bsdlIscNbrOfActions(h), 3);
        for (const void *a = api.bsdlIscFirstAction(h); a; a = api.bsdlIscNextAction(h))
            actions.push_back(std::string(wordText(a, 0)) + "(" + (wordText(a, 1) ? wordText(a, 1) : "") + ")");
        EXPECT_EQ(actions, (std::vector<std::string>{"program()", "program(noverify)", "read()"}));
        EXPECT_EQ(api.bsdlIscSelectAction(h, "erase", nullptr), nullptr);
        const BsdlIscAction *program = api.bsdlIscSelectAction(h, "PROGRAM", nullptr);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(wordValue(program, 4), 1);
        std::vector<std::string> procs;
        ASSERT_EQ(api.bsdlIscNbrOfProcedures(h), 6);
        for (const void *r = api.bsdlIscFirstProc(h); r; r = api.bsdlIscNextProc(h))
            procs.push_back(std::string(wordText(r, 0)) + "(" + (wordText(r, 1) ? wordText(r, 1) : "") + ")" +
                            std::to_string(wordValue(r, 2)));
        EXPECT_EQ(procs, (std::vector<std::string>{"proc_enable()0", "proc_erase()32", "proc_blank_check()16",
                                                   "proc_program(array)0", "proc_verify(array)48",
                                                   "proc_disable()0"}));
        api.freeBsdl(h);
    }
}

// Flows, blocks, activities and streams as the fixture writes them.
TEST(BevrikIsc, FlowsBlocksActivitiesAndStreams)
{
    Api api;
    Collected msgs;
    EngineContext ctx = makeContext(msgs);
    BsdlHandle h = api.readBsdl((kIscDir + "board.zuv").c_str(), nullptr, 0, 1, &ctx);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(api.bsdlYostrelSelectProgPart(h, "U2"), nullptr);
    ASSERT_NE(api.bsdlIscSelectAction(h, "program", nullptr), nullptr);
    const BsdlIscProcedure *proc = api.bsdlIscFirstProc(h);
    while (proc && std::string(proc->name) != "proc_verify")
        proc = api.bsdlIscNextProc(h);
    ASSERT_NE(proc, nullptr);
    ASSERT_EQ(api.bsdlIscNbrOfFlows(h), 1);
    const BsdlIscFlow *flow = api.bsdlIscFirstFlow(h);
    ASSERT_NE(flow, nullptr);
    EXPECT_STREQ(flow->name, "flow_verify");
    EXPECT_STREQ(flow->dataName, "array");
    EXPECT_EQ(flow->flags, 0x40); // exit_on_failure
    ASSERT_EQ(api.bsdlIscNbrOfFlowBlocks(h), 2);
    EXPECT_EQ(api.bsdlIscFirstFlowBlock(h), -1);
    EXPECT_EQ(api.bsdlIscNbrOfActivities(h), 1);
    EXPECT_EQ(api.bsdlIscNextFlowBlock(h), 4);
    // loop head, the looped read, loop end, the address step
    ASSERT_EQ(api.bsdlIscNbrOfActivities(h), 4);
    const BsdlIscActivity *a = api.bsdlIscFirstActivity(h);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->instruction, nullptr);
    EXPECT_EQ(a->mark, 1);
    EXPECT_EQ(a->maxPasses, 3);
    EXPECT_EQ(a->unconditionalPasses, 1);
    a = api.bsdlIscNextActivity(h);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->instruction, "ISC_READ");
    EXPECT_EQ(a->waitTck, 1);
    EXPECT_EQ(api.bsdlIscNbrOfUpdateStreams(h), 0);
    ASSERT_EQ(api.bsdlIscNbrOfCaptureStreams(h), 1);
    const BsdlIscCaptureStream *c = api.bsdlIscFirstCaptureStream(h);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->length, 12);
    ASSERT_NE(c->expected, nullptr);
    EXPECT_EQ(c->expected->flags, 0x4); // from the data file
    ASSERT_NE(c->mask, nullptr);
    EXPECT_EQ(c->mask->flags, 0x1);
    EXPECT_STREQ(c->mask->literal, "0FF");
    EXPECT_EQ(c->save, 1);
    EXPECT_EQ(c->count, 0);
    EXPECT_EQ(c->options, 0x3); // CRC and another pass on a failure
    a = api.bsdlIscNextActivity(h);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->mark, 2);
    a = api.bsdlIscNextActivity(h);
    ASSERT_NE(a, nullptr);
    const BsdlIscUpdateStream *u = api.bsdlIscFirstUpdateStream(h);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->length, 4);
    EXPECT_EQ(u->flags, 0x2 | 0x10); // variable, add
    EXPECT_EQ(u->variable, 1);
    EXPECT_EQ(u->operand, 1);
    EXPECT_EQ(api.bsdlIscNextActivity(h), nullptr);
    EXPECT_EQ(api.bsdlIscNextFlowBlock(h), 0);

    // The program flow: a variable loaded with a literal, then two update streams per activity.
    ASSERT_NE(api.bsdlIscSelectAction(h, "program", "noverify"), nullptr);
    ASSERT_NE(api.bsdlIscFirstProc(h), nullptr);
    proc = api.bsdlIscNextProc(h);
    proc = api.bsdlIscNextProc(h);
    ASSERT_STREQ(proc->name, "proc_program");
    ASSERT_NE(api.bsdlIscFirstFlow(h), nullptr);
    EXPECT_EQ(api.bsdlIscFirstFlowBlock(h), -1);
    ASSERT_NE(api.bsdlIscFirstActivity(h), nullptr);
    u = api.bsdlIscFirstUpdateStream(h);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->flags, 0x2 | 0x1);
    EXPECT_STREQ(u->literal, "0");
    EXPECT_EQ(api.bsdlIscNextFlowBlock(h), 4);
    a = api.bsdlIscFirstActivity(h);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->waitTck, 50);
    EXPECT_EQ(a->waitUs, 1000);
    ASSERT_EQ(api.bsdlIscNbrOfUpdateStreams(h), 2);
    EXPECT_EQ(api.bsdlIscFirstUpdateStream(h)->flags, 0x2);
    u = api.bsdlIscNextUpdateStream(h);
    EXPECT_EQ(u->length, 8);
    EXPECT_EQ(u->flags, 0x4);

    // The error-exit procedure by name; an unprocessed flow with an echoed stream.
    ASSERT_NE(api.bsdlIscGetProc(h, "proc_error_exit", nullptr), nullptr);
    ASSERT_EQ(api.bsdlIscNbrOfFlows(h), 1);
    ASSERT_NE(api.bsdlIscFirstFlow(h), nullptr);
    EXPECT_EQ(api.bsdlIscFirstFlowBlock(h), -1);
    EXPECT_EQ(api.bsdlIscNextFlowBlock(h), -2);
    ASSERT_NE(api.bsdlIscGetProc(h, "proc_read", "array"), nullptr);
    flow = api.bsdlIscFirstFlow(h);
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->flags, 0x20);
    EXPECT_EQ(api.bsdlIscFirstFlowBlock(h), 4);
    ASSERT_NE(api.bsdlIscFirstActivity(h), nullptr);
    EXPECT_EQ(api.bsdlIscFirstUpdateStream(h)->flags, 0x1 | 0x8);
    EXPECT_EQ(api.bsdlIscFirstCaptureStream(h)->expected, nullptr);
    api.freeBsdl(h);
}

// A description read on its own: with iscMode 1 its ISC attributes are read, with 0 they are
// left out with a warning each, and a plain description is no program-control file.
TEST(BevrikIsc, DescriptionReadWithAndWithoutItsIscAttributes)
{
    Api api;
    const std::string cpld = kIscDir + "isccpld.bsd";
    Collected plain, isc;
    EngineContext plainCtx = makeContext(plain), iscCtx = makeContext(isc);
    BsdlHandle h0 = api.readBsdl(cpld.c_str(), nullptr, 0, 0, &plainCtx);
    BsdlHandle h1 = api.readBsdl(cpld.c_str(), nullptr, 0, 1, &iscCtx);
    ASSERT_NE(h0, nullptr);
    ASSERT_NE(h1, nullptr);
    EXPECT_EQ(plain.warnings.size(), 9u);
    EXPECT_TRUE(isc.warnings.empty()) << isc.warnings.front();
    EXPECT_EQ(api.bsdlIscNbrOfActions(h0), 0);
    EXPECT_EQ(api.bsdlIscNbrOfActions(h1), 3);
    EXPECT_EQ(api.bsdl_check_yostrel(h1), 1);
    EXPECT_EQ(api.bsdlYostrelNbrOfProgParts(h1), -1);
    api.freeBsdl(h0);
    api.freeBsdl(h1);
}

std::string cpldWith(const std::string &attribute)
{
    return "entity D is port (TDI, TMS, TCK : in bit; TDO : out bit; P : in bit);\n"
           "attribute TAP_SCAN_IN of TDI : signal is true;\n"
           "attribute TAP_SCAN_MODE of TMS : signal is true;\n"
           "attribute TAP_SCAN_OUT of TDO : signal is true;\n"
           "attribute TAP_SCAN_CLOCK of TCK : signal is (1.0e6, BOTH);\n"
           "attribute INSTRUCTION_LENGTH of D : entity is 2;\n"
           "attribute INSTRUCTION_OPCODE of D : entity is \"BYPASS (11), EXTEST (00), SAMPLE (01), ISC_PROGRAM (10)\";\n"
           "attribute INSTRUCTION_CAPTURE of D : entity is \"01\";\n"
           "attribute BOUNDARY_LENGTH of D : entity is 1;\n"
           "attribute BOUNDARY_REGISTER of D : entity is \"0 (BC_1, P, input, X)\";\n"
           "attribute ISC_FLOW of D : entity is \"flow_a initialize (ISC_PROGRAM 8:D5)\";\n" +
           attribute + "end D;\n";
}

// A malformed ISC attribute is an error naming the attribute, on the line where it goes wrong.
TEST(BevrikIsc, MalformedIscAttributeIsAnErrorWithItsLine)
{
    struct Case {
        const char *attribute;
        const char *error;
        int line;
    };
    const Case cases[] = {
        {"attribute ISC_PROCEDURE of D : entity is\n \"proc_a = (flow_a),\" &\n \"proc_b = (flow_b)\";\n",
         "ISC_PROCEDURE: flow flow_b is not in ISC_FLOW", 14},
        {"attribute ISC_ACTION of D : entity is \"go = (proc_x)\";\n", "ISC_ACTION: procedure proc_x is not in ISC_PROCEDURE", 12},
        {"attribute ISC_PIN_BEHAVIOR of D : entity is \"FLOAT\";\n", "ISC_PIN_BEHAVIOR: HIGHZ or CLAMP expected", 12},
        {"attribute ISC_BLANK_USERCODE of D : entity is \"0101\";\n", "ISC_BLANK_USERCODE: a pattern of 32 bits", 12},
        {"attribute ISC_FIXED_SYSTEM_PINS of D : entity is \"Q\";\n", "ISC_FIXED_SYSTEM_PINS: port Q is not declared", 12},
        {"attribute ISC_SECURITY of D : entity is \"(1, 2, 3)\";\n", "ISC_SECURITY: ',' expected", 12},
        {"attribute ISC_ILLEGAL_EXIT of D : entity is \"IDCODE\";\n", "ISC_ILLEGAL_EXIT: instruction IDCODE is not in", 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attribute);
        auto d = bevrik::parseText(cpldWith(c.attribute), "d.bsd", "", true);
        ASSERT_EQ(d->errorCount(), 1);
        const bevrik::Message *m = nullptr;
        for (const bevrik::Message &msg : d->messages)
            if (msg.error)
                m = &msg;
        EXPECT_NE(m->text.find(c.error), std::string::npos) << m->text;
        EXPECT_EQ(m->line, c.line);
    }
    // flow notation errors, each on the line of the offending token
    const Case flows[] = {
        {"flow_a initialize (ISC_PROGRAM 8:D5) (IDCODE)", "instruction IDCODE is not in INSTRUCTION_OPCODE", 1},
        {"flow_a initialize \" &\n\"loop(3) (ISC_PROGRAM 8:0)", "'endloop' expected", 2},
        {"flow_a repeat(2) (ISC_PROGRAM wait 1 TCK 8:?:KEEP)", "capture option SAVE, EVAL, CRC or AGAIN expected", 1},
        {"flow_a initialize (ISC_PROGRAM 4:1F)", "value 1F does not fit 4 bits", 1},
        {"flow_a terminate (ISC_PROGRAM) initialize (BYPASS)", "block initialize out of order", 1},
        {"flow_a (ISC_PROGRAM)", "initialize, repeat or terminate expected", 1},
    };
    for (const Case &c : flows) {
        SCOPED_TRACE(c.attribute);
        std::string text = cpldWith("");
        const std::string old = "\"flow_a initialize (ISC_PROGRAM 8:D5)\"";
        text.replace(text.find(old), old.size(), std::string("\n\"") + c.attribute + "\"");
        auto d = bevrik::parseText(text, "d.bsd", "", true);
        ASSERT_EQ(d->errorCount(), 1);
        for (const bevrik::Message &msg : d->messages)
            if (msg.error) {
                EXPECT_NE(msg.text.find(std::string("ISC_FLOW: ") + c.error), std::string::npos) << msg.text;
                EXPECT_EQ(msg.line, 11 + c.line);
            }
    }
}

// Faults of a program-control file are errors with their file and line; the check says so.
TEST(BevrikIsc, ProgramControlFaults)
{
    struct Case {
        const char *text;
        const char *error;
    };
    const std::string cpld = kIscDir + "isccpld.bsd";
    const Case cases[] = {
        {"ZOLVANE_PROGRAM_CONTROL;\nTAP 1 (COMPONENT U1 \"missing.bsd\" HOLD BYPASS;);\nEND;\n",
         "(2): missing.bsd: cannot open the file"},
        {"ZOLVANE_PROGRAM_CONTROL;\nTAP 1 (COMPONENT U1 \"CPLD\" HOLD NOSUCH;);\nEND;\n",
         "(2): instruction NOSUCH is not an instruction of"},
        {"ZOLVANE_PROGRAM_CONTROL;\nTAP 1 (COMPONENT U1 \"CPLD\" HOLD BYPASS;);\nPART P (COMPONENT U9;);\nEND;\n",
         "(3): program part P: component U9 is on no TAP"},
        {"ZOLVANE_PROGRAM_CONTROL;\nDESIGN demo;\nEND;\n", "(2): design name expected as a quoted text before 'demo'"},
        {"ZOLVANE_PROGRAM_CONTROL;\nTAP 1 (COMPONENT U1 \"CPLD\" HOLD BYPASS;);\n", "(3): DESIGN, REVISION"},
        {"ZOLVANE_PROGRAM_CONTROL;\n\x1a DESIGN \"d\";\nEND;\n", "(2): unexpected character 0x1A"},
    };
    for (const Case &c : cases) {
        std::string text = c.text;
        const size_t at = text.find("CPLD");
        if (at != std::string::npos)
            text.replace(at, 4, cpld);
        SCOPED_TRACE(text);
        auto pc = bevrik::parseProgramControl(text, "/x/b.zuv");
        ASSERT_GE(pc->errorCount(), 1);
        bool found = false;
        for (const bevrik::ProgramMessage &m : pc->messages)
            found = found || (m.error && ("/x/b.zuv(" + std::to_string(m.line) + "): " + m.text).find(c.error) != std::string::npos);
        EXPECT_TRUE(found) << pc->messages.front().text;
    }
    // A DOS end-of-file byte after the text (with CR LF) ends it; the file reads as without it.
    std::ifstream in(kIscDir + "board.zuv", std::ios::binary);
    const std::string board((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto plain = bevrik::parseProgramControl(board, kIscDir + "board.zuv");
    const auto dos = bevrik::parseProgramControl(board + "\x1a\r\n", kIscDir + "board.zuv");
    EXPECT_EQ(plain->errorCount(), 0);
    EXPECT_EQ(dos->errorCount(), 0);
    EXPECT_EQ(dos->messages.size(), plain->messages.size());
    EXPECT_TRUE(bevrik::isProgramControlText("-- note\n  zolvane_program_control;"));
    EXPECT_FALSE(bevrik::isProgramControlText("ZOLVANE_PROGRAM_CONTROLX;"));
    EXPECT_FALSE(bevrik::isProgramControlText("entity X is"));
}

} // namespace
