// The IEEE 1532 side of the BSDL access library: program-control files and the ISC attributes of
// their components, through the exported entry points (as the engine and the runner call them)
// and through the reader core.
#include <bevrik/bevrik.h>
#include <bevrik/bsdl.h>

#include "bevrik_test_support.h"
#include "enginecontext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <iterator>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

#include <string>
#include <vector>

namespace {

// Checks the reading of program-control files and ISC attributes from two sides. The tests through
// the exported entry points load the library at run time and walk a handle downwards: program
// part, action, procedure, flow, block, activity, stream. Each First, Next, Select or Get call
// sets the current item that the calls one level below work on, so the order of the calls matters.
// The other tests hand small texts directly to the parsers and compare error text and line.
// Records are turned into short strings where whole flows are compared.
const std::string kIscDir = std::string(QV_SOURCE_DIR) + "/../../../tests/data/isc1532/";

// Holds the loaded library and one function pointer for each entry point used. A handle must be
// freed before this object goes out of scope, because the destructor unloads the code that
// freeBsdl runs in.
struct IscApi {
    // RTLD_NOW binds the library's undefined functions at once, so an unresolved one fails here
    // with the loader's text and not in the middle of a test. RTLD_LOCAL keeps its symbols out of
    // the lookups of libraries loaded later.
    IscApi() : lib(dlopen(QV_BEVRIK_LIBRARY, RTLD_NOW | RTLD_LOCAL)) { EXPECT_NE(lib, nullptr) << dlerror(); }
    ~IscApi()
    {
        if (lib)
            dlclose(lib);
    }
    // A missing name is recorded as a failure with the name and gives a null pointer; the other
    // lookups still run, so one test run lists all the missing names.
    template <class F>
    F get(const char *name)
    {
        void *p = dlsym(lib, name);
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<F>(p);
    }
    // Must stay above the function pointers: members are initialised in the order of their
    // declaration, and each pointer below looks its name up through this handle.
    void *lib;
// The type comes from the declaration in the header, so a changed signature is followed without an
// edit here. The leading :: is needed because the member has the same name as the function. The
// function is only named inside decltype, so the test does not have to link against it.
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
    FN(bsdlIscNextCaptureStream);
#undef FN
};


// A record read the way a caller without the header reads it: one pointer-wide word at a time.
const char *wordText(const void *record, int word)
{
    // The index counts pointers, not bytes: with 8-byte pointers, word 1 starts at byte 8 of the
    // record.
    return reinterpret_cast<const char *const *>(record)[word];
}
intptr_t wordValue(const void *record, int word)
{
    // The whole word is read, so this fits only fields that fill a pointer-wide word; a narrower
    // field would bring its neighbour or padding into the value.
    return reinterpret_cast<const intptr_t *>(record)[word];
}

// The program-control fixture reads the same whatever the fourth argument (the runner passes 0,
// the engine 1): design data, TAPs and components, program parts, and the ISC data of each part.
TEST(BevrikIsc, ProgramControlFileThroughEveryLevel)
{
    IscApi api;
    for (int iscMode : {0, 1}) {
        // Adds the mode to the text of a failure, since both passes run the same checks.
        SCOPED_TRACE(iscMode);
        Collected msgs;
        EngineContext ctx = makeContext(msgs);
        BsdlHandle h = api.readBsdl((kIscDir + "board.zuv").c_str(), nullptr, 0, iscMode, &ctx);
        ASSERT_NE(h, nullptr);
        // The streamed part is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(msgs.errors.empty()) << msgs.errors.front();
        EXPECT_TRUE(msgs.warnings.empty()) << msgs.warnings.front();
        // Zero means the handle holds a usable program-control file; a plain description gives 1,
        // as a later test checks.
        EXPECT_EQ(api.bsdl_check_yostrel(h), 0);
        EXPECT_EQ(api.bsdlGetNumErrors(h), 0);
        EXPECT_STREQ(api.bsdlYostrelDesignName(h), "isc_demo_board");
        EXPECT_STREQ(api.bsdlYostrelRevision(h), "B");
        EXPECT_EQ(api.bsdlYostrelFrequency(h), 5000);

        ASSERT_EQ(api.bsdlYostrelNbrOfTaps(h), 2);
        // First and Next return the board TAP number and make that TAP current. Running past the
        // end returns -1.
        EXPECT_EQ(api.bsdlYostrelFirstTap(h), 1);
        EXPECT_EQ(api.bsdlYostrelNextTap(h), 2);
        EXPECT_EQ(api.bsdlYostrelCurrTap(h), 2);
        EXPECT_EQ(api.bsdlYostrelNextTap(h), -1);
        // Select reports success as 0, so 1 here means that there is no TAP 3.
        EXPECT_EQ(api.bsdlYostrelSelectTap(h, 3), 1);
        ASSERT_EQ(api.bsdlYostrelSelectTap(h, 1), 0);
        // The lookup covers the current TAP only, which is why TAP 1 had to be selected first.
        EXPECT_EQ(api.bsdlYostrelSelectComponent(h, "U2"), nullptr); // on TAP 2
        // The name is matched without regard to case: the file has U1. The component found becomes
        // the current one, which bsdlYostrelComponentInstr reads below.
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
        // Stepping through the program parts also moves the current TAP to the one that holds the
        // part's component: TAP 1 for U1, then TAP 2 for U2.
        EXPECT_EQ(api.bsdlYostrelCurrTap(h), 1);
        EXPECT_STREQ(api.bsdlYostrelProgInFile(h), "u1.isc");
        p = api.bsdlYostrelNextProgPart(h);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(wordText(p, 1), "U2");
        // U2 names no output file, and this shows as a null pointer, not as an empty text.
        EXPECT_EQ(wordText(p, 4), nullptr);
        EXPECT_EQ(api.bsdlYostrelCurrTap(h), 2);
        EXPECT_EQ(api.bsdlYostrelNextProgPart(h), nullptr);

        // The walk above has run off the end, so a part is selected again before the ISC calls,
        // which read the data of the current part.
        ASSERT_NE(api.bsdlYostrelSelectProgPart(h, "U1"), nullptr);
        EXPECT_STREQ(api.bsdlYostrelProgPartName(h), "U1");
        EXPECT_EQ(api.bsdlIscPinBehavior(h), 1);
        EXPECT_STREQ(api.bsdlIscBlankUserStream(h), "11111111111111111111111111111111");
        const uint32_t *sec = api.bsdlIscSecurity(h);
        ASSERT_NE(sec, nullptr);
        // The pointer leads to five consecutive words; they are copied into a vector so that a
        // failure prints them all.
        EXPECT_EQ(std::vector<uint32_t>(sec, sec + 5), (std::vector<uint32_t>{7, 8, 16, 0, 1}));

        // Actions (word 0 name, word 1 option) and the procedures of one (word 2 flags).
        std::vector<std::string> actions;
        ASSERT_EQ(api.bsdlIscNbrOfActions(h), 3);
        // An action and its variant with an option are separate entries, so program counts twice
        // among the three. A null option is written as empty parentheses.
        for (const void *a = api.bsdlIscFirstAction(h); a; a = api.bsdlIscNextAction(h))
            actions.push_back(std::string(wordText(a, 0)) + "(" + (wordText(a, 1) ? wordText(a, 1) : "") + ")");
        EXPECT_EQ(actions, (std::vector<std::string>{"program()", "program(noverify)", "read()"}));
        EXPECT_EQ(api.bsdlIscSelectAction(h, "erase", nullptr), nullptr);
        // A null option picks the entry without one, again without regard to case. The procedures
        // walked below are those of this action, and the six of them include proc_verify.
        const BsdlIscAction *program = api.bsdlIscSelectAction(h, "PROGRAM", nullptr);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(wordValue(program, 4), 1);
        std::vector<std::string> procs;
        ASSERT_EQ(api.bsdlIscNbrOfProcedures(h), 6);
        for (const void *r = api.bsdlIscFirstProc(h); r; r = api.bsdlIscNextProc(h))
            procs.push_back(std::string(wordText(r, 0)) + "(" + (wordText(r, 1) ? wordText(r, 1) : "") + ")" +
                            std::to_string(wordValue(r, 2)));
        // The number after each closing parenthesis is the flags word in decimal. For proc_verify,
        // 48 is 0x30: the bit 0x20 that proc_erase has and the bit 0x10 that proc_blank_check has.
        EXPECT_EQ(procs, (std::vector<std::string>{"proc_enable()0", "proc_erase()32", "proc_blank_check()16",
                                                   "proc_program(array)0", "proc_verify(array)48",
                                                   "proc_disable()0"}));
        api.freeBsdl(h);
    }
}

// Flows, blocks, activities and streams as the fixture writes them.
TEST(BevrikIsc, FlowsBlocksActivitiesAndStreams)
{
    IscApi api;
    Collected msgs;
    EngineContext ctx = makeContext(msgs);
    BsdlHandle h = api.readBsdl((kIscDir + "board.zuv").c_str(), nullptr, 0, 1, &ctx);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(api.bsdlYostrelSelectProgPart(h, "U2"), nullptr);
    ASSERT_NE(api.bsdlIscSelectAction(h, "program", nullptr), nullptr);
    const BsdlIscProcedure *proc = api.bsdlIscFirstProc(h);
    // Walks until the wanted procedure is the current one; the flow calls below depend on where
    // this loop stops. The names are compared as strings because the record holds only a pointer.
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
    // A block is returned as a code: -1 for initialize, -2 for terminate, a positive number for
    // the count of a repeat block, and 0 when there are no more blocks.
    EXPECT_EQ(api.bsdlIscFirstFlowBlock(h), -1);
    // Counts the activities of the block just entered, so it has to be asked before the step to
    // the next block.
    EXPECT_EQ(api.bsdlIscNbrOfActivities(h), 1);
    EXPECT_EQ(api.bsdlIscNextFlowBlock(h), 4);
    // loop head, the looped read, loop end, the address step
    ASSERT_EQ(api.bsdlIscNbrOfActivities(h), 4);
    const BsdlIscActivity *a = api.bsdlIscFirstActivity(h);
    ASSERT_NE(a, nullptr);
    // A loop takes two entries of its own around the looped activities. The head has no
    // instruction and has mark 1 with the pass limits, here at most 3 passes of which 1 is
    // unconditional; the end has mark 2.
    EXPECT_EQ(a->instruction, nullptr);
    EXPECT_EQ(a->mark, 1);
    EXPECT_EQ(a->maxPasses, 3);
    EXPECT_EQ(a->unconditionalPasses, 1);
    a = api.bsdlIscNextActivity(h);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->instruction, "ISC_READ");
    EXPECT_EQ(a->waitTck, 1);
    // The streams belong to the current activity. The read shifts nothing in that is described, so
    // it has a capture stream and no update stream.
    EXPECT_EQ(api.bsdlIscNbrOfUpdateStreams(h), 0);
    ASSERT_EQ(api.bsdlIscNbrOfCaptureStreams(h), 1);
    const BsdlIscCaptureStream *c = api.bsdlIscFirstCaptureStream(h);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->length, 12);
    ASSERT_NE(c->expected, nullptr);
    EXPECT_EQ(c->expected->flags, 0x4); // from the data file
    ASSERT_NE(c->mask, nullptr);
    // The mask is a literal, flag 0x1, with its digits as written: 0FF for 12 bits leaves the top
    // four bits out of the comparison.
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
    // The sum is 0x12: the value comes from variable 1 and operand 1 is added to it, which steps
    // the address once in each pass.
    EXPECT_EQ(u->flags, 0x2 | 0x10); // variable, add
    EXPECT_EQ(u->variable, 1);
    EXPECT_EQ(u->operand, 1);
    // The activities of the block are used up, and the next call shows that the blocks of the flow
    // are too: null ends a walk over records, 0 a walk over blocks.
    EXPECT_EQ(api.bsdlIscNextActivity(h), nullptr);
    EXPECT_EQ(api.bsdlIscNextFlowBlock(h), 0);

    // The program flow: a variable loaded with a literal, then two update streams per activity.
    ASSERT_NE(api.bsdlIscSelectAction(h, "program", "noverify"), nullptr);
    // The three calls lead to the third procedure of the noverify variant; the order is the one
    // the action lists. The name check below guards against a changed fixture.
    ASSERT_NE(api.bsdlIscFirstProc(h), nullptr);
    proc = api.bsdlIscNextProc(h);
    proc = api.bsdlIscNextProc(h);
    ASSERT_STREQ(proc->name, "proc_program");
    ASSERT_NE(api.bsdlIscFirstFlow(h), nullptr);
    EXPECT_EQ(api.bsdlIscFirstFlowBlock(h), -1);
    ASSERT_NE(api.bsdlIscFirstActivity(h), nullptr);
    u = api.bsdlIscFirstUpdateStream(h);
    ASSERT_NE(u, nullptr);
    // Both bits are set, 0x3: the literal 0 is loaded into the variable and shifted as its first
    // value.
    EXPECT_EQ(u->flags, 0x2 | 0x1);
    EXPECT_STREQ(u->literal, "0");
    // The step to the next block leaves the activities of the old one, so the walk over activities
    // starts again with First.
    EXPECT_EQ(api.bsdlIscNextFlowBlock(h), 4);
    a = api.bsdlIscFirstActivity(h);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->waitTck, 50);
    EXPECT_EQ(a->waitUs, 1000);
    ASSERT_EQ(api.bsdlIscNbrOfUpdateStreams(h), 2);
    // The first stream sends the variable alone, now without a literal; the second takes its 8
    // bits from the data file, flag 0x4.
    EXPECT_EQ(api.bsdlIscFirstUpdateStream(h)->flags, 0x2);
    u = api.bsdlIscNextUpdateStream(h);
    EXPECT_EQ(u->length, 8);
    EXPECT_EQ(u->flags, 0x4);

    // The error-exit procedure by name; an unprocessed flow with an echoed stream.
    ASSERT_NE(api.bsdlIscGetProc(h, "proc_error_exit", nullptr), nullptr);
    // A procedure got by name becomes current without an action being selected, so its flows can
    // be read directly. This is how a procedure that no action lists is reached.
    ASSERT_EQ(api.bsdlIscNbrOfFlows(h), 1);
    ASSERT_NE(api.bsdlIscFirstFlow(h), nullptr);
    EXPECT_EQ(api.bsdlIscFirstFlowBlock(h), -1);
    // The flow has no repeat block, so terminate follows initialize directly.
    EXPECT_EQ(api.bsdlIscNextFlowBlock(h), -2);
    ASSERT_NE(api.bsdlIscGetProc(h, "proc_read", "array"), nullptr);
    flow = api.bsdlIscFirstFlow(h);
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->flags, 0x20);
    // This flow starts with a repeat block; First returns its count of 4 because initialize may be
    // left out.
    EXPECT_EQ(api.bsdlIscFirstFlowBlock(h), 4);
    ASSERT_NE(api.bsdlIscFirstActivity(h), nullptr);
    EXPECT_EQ(api.bsdlIscFirstUpdateStream(h)->flags, 0x1 | 0x8);
    // Without an expected value nothing is compared. The field is then null, so callers must test
    // it before they read its flags.
    EXPECT_EQ(api.bsdlIscFirstCaptureStream(h)->expected, nullptr);
    api.freeBsdl(h);
}

// A description read on its own: with iscMode 1 its ISC attributes are read, with 0 they are
// left out with a warning each, and a plain description is no program-control file.
TEST(BevrikIsc, DescriptionReadWithAndWithoutItsIscAttributes)
{
    IscApi api;
    const std::string cpld = kIscDir + "isccpld.bsd";
    Collected plain, isc;
    // Each reading gets its own list of messages, so the warnings of one cannot be counted for the
    // other although both handles are open at once.
    EngineContext plainCtx = makeContext(plain), iscCtx = makeContext(isc);
    BsdlHandle h0 = api.readBsdl(cpld.c_str(), nullptr, 0, 0, &plainCtx);
    BsdlHandle h1 = api.readBsdl(cpld.c_str(), nullptr, 0, 1, &iscCtx);
    ASSERT_NE(h0, nullptr);
    ASSERT_NE(h1, nullptr);
    EXPECT_EQ(plain.warnings.size(), 9u);
    EXPECT_TRUE(isc.warnings.empty()) << isc.warnings.front();
    // A description read without its attributes still answers the ISC calls, with a count of zero.
    EXPECT_EQ(api.bsdlIscNbrOfActions(h0), 0);
    EXPECT_EQ(api.bsdlIscNbrOfActions(h1), 3);
    EXPECT_EQ(api.bsdl_check_yostrel(h1), 1);
    // With no program-control data the count is -1, which keeps this case apart from a file that
    // has no program parts.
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
    // In the first table the line counts in the whole text. In the table of flows it counts from
    // the start of the flow text, and the loop there adds the offset.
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
        // Exactly one error is wanted, so a fault must not bring further errors behind it. The
        // check also makes sure that the search below finds a message before m is used.
        ASSERT_EQ(d->errorCount(), 1);
        const bevrik::Message *m = nullptr;
        for (const bevrik::Message &msg : d->messages)
            if (msg.error)
                m = &msg;
        // Only a part of the text is compared, so the expected strings may stop before a list or a
        // name that does not matter to the case.
        EXPECT_NE(m->text.find(c.error), std::string::npos) << m->text;
        EXPECT_EQ(m->line, c.line);
    }
    // flow notation errors, each on the line of the offending token, with the text there
    const Case flows[] = {
        {"flow_a initialize (ISC_PROGRAM 8:D5) (IDCODE)", "instruction IDCODE is not in INSTRUCTION_OPCODE", 1},
        {"flow_a initialize \" &\n\"loop(3) (ISC_PROGRAM 8:0)", "'endloop' expected", 2},
        {"flow_a repeat 2 (ISC_PROGRAM WAIT TCK 1 8:?:KEEP)", "capture option CRC or AGAIN expected, not 'KEEP'", 1},
        {"flow_a initialize (ISC_PROGRAM 4:1F)", "value 1F does not fit 4 bits", 1},
        {"flow_a terminate (ISC_PROGRAM) initialize (BYPASS)", "block initialize out of order", 1},
        {"flow_a (ISC_PROGRAM)", "initialize, repeat or terminate expected", 1},
        // the forms of our earlier notation are refused
        {"flow_a repeat(2) (ISC_PROGRAM 8:0)", "repeat count expected before '('", 1},
        {"flow_a initialize \" &\n\"(ISC_PROGRAM 8:V1=0)", "hexadecimal value, '?' or a variable expected, not 'V1'", 2},
        {"flow_a initialize (ISC_PROGRAM 8:DATA)", "hexadecimal value, '?' or a variable expected, not 'DATA'", 1},
        {"flow_a initialize (ISC_PROGRAM wait 3 TCK)", "')' expected before 'TCK'", 1},
        {"flow_a initialize (ISC_PROGRAM WAIT TCK 1 8:?:SAVE)", "capture option CRC or AGAIN expected, not 'SAVE'", 1},
        // broken standard forms
        {"flow_a initialize (ISC_PROGRAM 80:$a=8000...0)", "hexadecimal value or '?' expected, not '8000...0'", 1},
        {"flow_a initialize (ISC_PROGRAM 8:$a>1)", "'<<' or '>>' expected before '>'", 1},
        {"flow_a initialize (ISC_PROGRAM 8:$1)", "variable name expected after '$' before '1'", 1},
        {"flow_a initialize \" &\n\"(ISC_PROGRAM WAIT TCK 3, 8:?)", "wait time in seconds expected before '8'", 2},
        {"flow_a initialize (ISC_PROGRAM WAIT TCK 3, 5.0x-3)", "wait time in seconds expected, not '5.0x'", 1},
        {"flow_a initialize (ISC_PROGRAM WAIT)", "TCK count or wait time expected before ')'", 1},
        {"flow_a initialize (ISC_PROGRAM WAIT TCK 1 8:*?)", "'!' expected after '*' before '?'", 1},
        {"flow_a initialize (ISC_PROGRAM WAIT TCK 1 8:)", "capture value expected (expected value, '?', '!' or '*!')", 1},
        {"flow_a initialize (ISC_PROGRAM WAIT TCK 1 8:!:CRC:)", "capture option CRC or AGAIN expected", 1},
    };
    for (const Case &c : flows) {
        SCOPED_TRACE(c.attribute);
        // An empty attribute leaves the flow as the only ISC data. Nothing refers to flow_a then,
        // so refusing it cannot cause a second error.
        std::string text = cpldWith("");
        const std::string old = "\"flow_a initialize (ISC_PROGRAM 8:D5)\"";
        text.replace(text.find(old), old.size(), std::string("\n\"") + c.attribute + "\"");
        auto d = bevrik::parseText(text, "d.bsd", "", true);
        ASSERT_EQ(d->errorCount(), 1);
        for (const bevrik::Message &msg : d->messages)
            if (msg.error) {
                // The attribute name is put in front here, so the table holds just the text that
                // follows it.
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
    // The texts below are read as if they came from folder /x/, so the description that exists is
    // put in with the full path of the fixture folder. The missing one is left relative and is
    // looked for in /x/.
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
        // The cases that do not use the description have no such word and stay as they are.
        if (at != std::string::npos)
            text.replace(at, 4, cpld);
        SCOPED_TRACE(text);
        auto pc = bevrik::parseProgramControl(text, "/x/b.zuv");
        // More than one error is allowed, since the checks after a complete reading go on past the
        // first; the loop looks for the expected one among them.
        ASSERT_GE(pc->errorCount(), 1);
        bool found = false;
        for (const bevrik::ProgramMessage &m : pc->messages)
            found = found || (m.error && ("/x/b.zuv(" + std::to_string(m.line) + "): " + m.text).find(c.error) != std::string::npos);
        EXPECT_TRUE(found) << pc->messages.front().text;
    }
    // A DOS end-of-file byte after the text (with CR LF) ends it; the file reads as without it.
    std::ifstream in(kIscDir + "board.zuv", std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being read as the
    // declaration of a function. The file is opened as binary so that the bytes reach the parser
    // unchanged.
    const std::string board((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto plain = bevrik::parseProgramControl(board, kIscDir + "board.zuv");
    // Only white space follows the byte 0x1A here, and this is accepted. The equal number of
    // messages below shows that no warning is given for it either.
    const auto dos = bevrik::parseProgramControl(board + "\x1a\r\n", kIscDir + "board.zuv");
    EXPECT_EQ(plain->errorCount(), 0);
    EXPECT_EQ(dos->errorCount(), 0);
    EXPECT_EQ(dos->messages.size(), plain->messages.size());
    // Covers a comment line, indentation and lower case before the keyword in one text. The next
    // check fails on the letter X that lengthens the word, the last on a text shorter than the
    // keyword.
    EXPECT_TRUE(bevrik::isProgramControlText("-- note\n  zolvane_program_control;"));
    EXPECT_FALSE(bevrik::isProgramControlText("ZOLVANE_PROGRAM_CONTROLX;"));
    EXPECT_FALSE(bevrik::isProgramControlText("entity X is"));
}

// One update or capture stream as text: length, flags, then literal, variable and operand.
std::string streamText(const BsdlIscUpdateStream *u)
{
    // A missing stream gets its own sign, so that null and a stream with no flags do not look the
    // same in the lists.
    if (!u)
        return "-";
    // The flags are written in decimal: a variable, 0x2, shifted by an operand, 0x40, gives 66 v1
    // o1, and a variable loaded with a literal, 0x2 and 0x1, gives 3=8000 v1.
    std::string t = std::to_string(u->flags);
    if (u->literal)
        t += "=" + std::string(u->literal);
    // The variable number is written only when its flag is set, so a value left in an unused field
    // cannot upset a comparison. The operand is treated the same way with the three operation bits
    // 0x10, 0x20 and 0x40.
    if (u->flags & 0x2)
        t += " v" + std::to_string(u->variable);
    if (u->flags & 0x70)
        t += " o" + std::to_string(u->operand);
    return t;
}

// The blocks of the current flow: kind and repeat count, the activities with their waits and
// streams, and the data vectors each pass takes from the ISC data file.
std::vector<std::string> blockList(IscApi &api, BsdlHandle h)
{
    std::vector<std::string> out;
    // The caller must have made the flow current; this walk moves through its blocks, activities
    // and streams and leaves the flow itself where it is. The loop ends on code 0.
    for (int32_t code = api.bsdlIscFirstFlowBlock(h); code != 0; code = api.bsdlIscNextFlowBlock(h)) {
        std::string t = code == -1 ? "initialize" : code == -2 ? "terminate" : "repeat " + std::to_string(code);
        int vectors = 0;
        for (const BsdlIscActivity *a = api.bsdlIscFirstActivity(h); a; a = api.bsdlIscNextActivity(h)) {
            // The instruction must not be null here, so flows with loop marks cannot be listed
            // this way.
            t += std::string(" (") + a->instruction;
            for (const BsdlIscUpdateStream *u = api.bsdlIscFirstUpdateStream(h); u; u = api.bsdlIscNextUpdateStream(h)) {
                t += " " + std::to_string(u->length) + ":" + streamText(u);
                // Counts the streams with the data file flag, one for each match. The sum starts
                // at zero in each block, so it is the number of vectors for one pass and not for
                // all repeats.
                vectors += (u->flags & 0x4) != 0;
            }
            // The wait is left out when both parts are zero. The time is in microseconds: 3 TCK
            // and 50.0e-3 seconds are written as 3/50000.
            if (a->waitTck || a->waitUs)
                t += " wait " + std::to_string(a->waitTck) + "/" + std::to_string(a->waitUs);
            // Expected value and mask stand on the two sides of the star, then save, count and
            // options. A captured word that is stored without a comparison looks like 16:-*-
            // s1k0o1.
            for (const BsdlIscCaptureStream *c = api.bsdlIscFirstCaptureStream(h); c; c = api.bsdlIscNextCaptureStream(h))
                t += " " + std::to_string(c->length) + ":" + streamText(c->expected) + "*" + streamText(c->mask) +
                     " s" + std::to_string(c->save) + "k" + std::to_string(c->count) + "o" + std::to_string(c->options);
            t += ")";
        }
        out.push_back(t + " | " + std::to_string(vectors));
    }
    return out;
}

// The fixture in the notation of IEEE Std 1532 through the entry points: every action, its
// procedures with their flags, and every flow's blocks as the engine takes them.
TEST(BevrikIsc, Ieee1532NotationThroughTheEntryPoints)
{
    IscApi api;
    Collected msgs;
    EngineContext ctx = makeContext(msgs);
    BsdlHandle h = api.readBsdl((kIscDir + "rowcpld.zolvane").c_str(), nullptr, 0, 1, &ctx);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(msgs.errors.empty()) << msgs.errors.front();
    EXPECT_TRUE(msgs.warnings.empty()) << msgs.warnings.front();
    EXPECT_EQ(api.bsdl_check_yostrel(h), 0);
    ASSERT_NE(api.bsdlYostrelSelectProgPart(h, "U1"), nullptr);

    std::vector<std::string> actions, procedures, flows;
    std::vector<std::pair<std::string, std::string>> procNames, flowNames;
    ASSERT_EQ(api.bsdlIscNbrOfActions(h), 5);
    // The names are copied first because the loop below selects actions and so moves the current
    // one; doing both in one walk would disturb its Next calls.
    std::vector<std::string> actionNames;
    for (const BsdlIscAction *a = api.bsdlIscFirstAction(h); a; a = api.bsdlIscNextAction(h))
        actionNames.push_back(a->name);
    for (const std::string &name : actionNames) {
        ASSERT_NE(api.bsdlIscSelectAction(h, name.c_str(), nullptr), nullptr);
        std::string t = name + " =";
        for (const BsdlIscProcedure *p = api.bsdlIscFirstProc(h); p; p = api.bsdlIscNextProc(h)) {
            // Name and data name together identify a procedure: proc_verify appears with idcode
            // and with array. A missing data name becomes empty text here and is turned back into
            // null for bsdlIscGetProc.
            const std::pair<std::string, std::string> key(p->name, p->dataName ? p->dataName : "");
            t += " " + key.first + (key.second.empty() ? "" : "(" + key.second + ")") +
                 (p->flags ? "/" + std::to_string(p->flags) : "");
            // Several actions share procedures. The search through the list keeps each pair once
            // and in the order first met, which a sorted set would not do.
            if (std::find(procNames.begin(), procNames.end(), key) == procNames.end())
                procNames.push_back(key);
        }
        actions.push_back(t);
    }
    EXPECT_EQ(actions, (std::vector<std::string>{
                           "program = proc_verify(idcode) proc_enable proc_erase proc_blank_check/16 "
                           "proc_program(array) proc_verify(array)/32 proc_disable",
                           "verify = proc_verify(idcode) proc_enable proc_verify(array) proc_disable",
                           "erase = proc_verify(idcode) proc_enable proc_erase proc_blank_check/32 proc_disable",
                           "read = proc_verify(idcode) proc_enable proc_read(array) proc_disable",
                           "compare = proc_verify(idcode) proc_enable proc_compare(array)/64 proc_disable"}));
    // No action lists the error-exit procedure, so it is added by hand. The actions bring nine
    // different procedures, which makes ten.
    procNames.emplace_back("proc_error_exit", "");
    EXPECT_EQ(procNames.size(), 10u);

    std::map<std::string, std::vector<std::string>> blocks;
    for (const auto &[name, data] : procNames) {
        ASSERT_NE(api.bsdlIscGetProc(h, name.c_str(), data.empty() ? nullptr : data.c_str()), nullptr) << name;
        // The count is taken before the walk and compared with the number of steps afterwards, so
        // that the two ways of asking must agree.
        const int32_t count = api.bsdlIscNbrOfFlows(h);
        int32_t seen = 0;
        for (const BsdlIscFlow *f = api.bsdlIscFirstFlow(h); f; f = api.bsdlIscNextFlow(h), ++seen) {
            const std::string key = std::string(f->name) + (f->dataName ? "(" + std::string(f->dataName) + ")" : "") +
                                    (f->flags ? "/" + std::to_string(f->flags) : "");
            // A flow is identified by name, data name and flags. One that was met before is not
            // listed again, though its blocks are read anew.
            if (!blocks.count(key))
                flows.push_back(key);
            // Only levels below the flow are moved by this call, so the Next call of the loop goes
            // on from the same flow.
            blocks[key] = blockList(api, h);
        }
        EXPECT_EQ(seen, count) << name;
    }
    // Eleven flows come from ten procedures, so one procedure can run more than one flow. The
    // table below has eleven entries too, so together with the loop after it no flow is left
    // unchecked.
    EXPECT_EQ(flows.size(), 11u) << testing::PrintToString(flows);

    // (literal 1, variable 2, data file 4, shift towards bit 0 0x40 = 64; captures: expected *
    // mask, then save, count of evaluated bits and options, CRC 1; after "*!" the mask)
    const std::map<std::string, std::vector<std::string>> expected{
        {"flow_verify(idcode)/64", {"initialize (IDCODE wait 3/2000 32:1=0A01B0C3*1=0FFFFFFF s0k0o0) | 0"}},
        {"flow_enable", {"initialize (ISC_ENABLE wait 3/1000) | 0"}},
        {"flow_erase", {"initialize (ISC_ERASE wait 3/100000) (ISC_STATUS_READ wait 1/0 8:1=01*1=03 s0k0o0) | 0"}},
        {"flow_blank_check/64",
         {"initialize (ISC_ADDRESS_SHIFT 16:3=8000 v1) | 0",
          "repeat 16 (ISC_READ wait 3/1000 16:1=FFFF*- s0k0o0) (ISC_ADDRESS_SHIFT 16:66 v1 o1) | 0"}},
        {"flow_program(array)",
         {"initialize (ISC_ADDRESS_SHIFT 16:3=8000 v1) | 0",
          "repeat 16 (ISC_DATA_SHIFT 16:4) (ISC_PROGRAM wait 3/50000) (ISC_ADDRESS_SHIFT 16:66 v1 o1) | 1",
          "terminate (ISC_STATUS_READ wait 1/0 8:1=01*1=03 s0k0o0) | 0"}},
        {"flow_verify(array)/64",
         {"initialize (ISC_ADDRESS_SHIFT 16:3=8000 v1) | 0",
          "repeat 16 (ISC_READ wait 3/1000 16:4*- s0k0o1) (ISC_ADDRESS_SHIFT 16:66 v1 o1) | 0"}},
        {"flow_read(array)/32",
         {"initialize (ISC_ADDRESS_SHIFT 16:3=8000 v1) | 0",
          "repeat 16 (ISC_READ wait 3/1000 16:-*- s1k0o1) (ISC_ADDRESS_SHIFT 16:66 v1 o1) | 0"}},
        {"flow_compare(array)",
         {"initialize (ISC_ADDRESS_SHIFT 16:3=8000 v1) | 0",
          "repeat 16 (ISC_DATA_SHIFT 16:6 v2) (ISC_READ wait 3/1000 16:-*2 v2 s0k1o1) (ISC_ADDRESS_SHIFT 16:66 v1 o1) | 1"}},
        {"flow_read(usercode)", {"initialize (USERCODE wait 1/0 32:-*- s0k1o0) | 0"}},
        {"flow_disable", {"initialize (ISC_DISABLE wait 3/200) | 0", "terminate (BYPASS) | 0"}},
        {"flow_error_exit", {"initialize (ISC_DISABLE wait 3/200) (BYPASS) | 0"}},
    };
    for (const auto &[flow, list] : expected) {
        // Must come before the indexing, which would add an empty list for a missing flow and hide
        // that it was not found.
        ASSERT_TRUE(blocks.count(flow)) << flow;
        EXPECT_EQ(blocks[flow], list) << flow;
    }
    api.freeBsdl(h);
}

// A vendor-shaped file: the value after "*" is the mask both in the verify flow ("?*$em1", compare
// with the data file) and in the read flow ("*!$em1", the captured bits under the mask, nothing
// compared); instructions may share an opcode.
TEST(BevrikIsc, ReadFlowMasksAfterTheSaveMark)
{
    IscApi api;
    Collected msgs;
    EngineContext ctx = makeContext(msgs);
    BsdlHandle h = api.readBsdl((kIscDir + "widecpld.zolvane").c_str(), nullptr, 0, 1, &ctx);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(msgs.errors.empty()) << msgs.errors.front();
    EXPECT_TRUE(msgs.warnings.empty()) << msgs.warnings.front();
    ASSERT_NE(api.bsdlYostrelSelectProgPart(h, "U1"), nullptr);
    EXPECT_EQ(api.bsdlIscNbrOfActions(h), 4);
    // A 100-bit mask has 100 / 4 = 25 hexadecimal digits. The leading 0 in the second takes the
    // four highest bits out.
    const std::string all = "FFFFFFFFFFFFFFFFFFFFFFFFF", top = "0FFFFFFFFFFFFFFFFFFFFFFFF";
    // The same last step closes every repeat block: the 12-bit address in variable 1 is shifted by
    // operand 1 and sent, so the next pass reads the next address.
    const std::string address = " (ISC_ADDRESS_SHIFT 12:66 v1 o1)";
    // The mask is loaded as a literal into a variable in the first block, flags 3, and used from
    // the variable in the second, flags 2. The blocks make 1 + 8 + 3 = 12 passes. The two flows
    // differ only in the capture: verify expects the data file, flag 4, while read has no expected
    // value and sets the count field.
    const std::map<std::string, std::vector<std::string>> expected{
        {"verify", {"initialize (ISC_ADDRESS_SHIFT 12:3=800 v1) | 0",
                   "repeat 1 (ISC_READ wait 5/100 100:4*3=" + all + " v2 s0k0o0)" + address + " | 0",
                   "repeat 8 (ISC_READ wait 5/100 100:4*2 v2 s0k0o0)" + address + " | 0",
                   "repeat 3 (ISC_READ wait 5/100 100:4*3=" + top + " v3 s0k0o0)" + address + " | 0"}},
        {"read", {"initialize (ISC_ADDRESS_SHIFT 12:3=800 v1) | 0",
                  "repeat 1 (ISC_READ wait 5/100 100:-*3=" + all + " v2 s0k1o0)" + address + " | 0",
                  "repeat 8 (ISC_READ wait 5/100 100:-*2 v2 s0k1o0)" + address + " | 0",
                  "repeat 3 (ISC_READ wait 5/100 100:-*3=" + top + " v3 s0k1o0)" + address + " | 0"}},
    };
    for (const auto &[flow, blocks] : expected) {
        // The keys of the table are short labels; the procedure name has to be derived from them.
        const char *procedure = flow == "read" ? "proc_read" : "proc_verify";
        ASSERT_NE(api.bsdlIscGetProc(h, procedure, "array"), nullptr) << procedure;
        // Makes the procedure's first flow current, which blockList needs before it can ask for
        // blocks.
        ASSERT_NE(api.bsdlIscFirstFlow(h), nullptr) << procedure;
        EXPECT_EQ(blockList(api, h), blocks) << procedure;
    }
    api.freeBsdl(h);
}

// A broken form in the fixture is refused on its line, with the text that is wrong (the first
// error of the reading).
TEST(BevrikIsc, Ieee1532NotationBrokenFormRefusedAtItsLine)
{
    struct Case {
        const char *from, *to, *error;
    };
    // Each case changes one form inside a valid description, so the first error must come from
    // that change. In the first case one letter after the number is enough for the whole word to
    // be refused.
    const Case cases[] = {
        {"(ISC_PROGRAM WAIT TCK 3, 50.0e-3)", "(ISC_PROGRAM WAIT TCK 3, 50.0e-3s)",
         "ISC_FLOW: wait time in seconds expected, not '50.0e-3s'"},
        {"16:*!$p:CRC", "16:*$p:CRC", "ISC_FLOW: '!' expected after '*' before '$'"},
        {"16:$a>>1)", "16:$a>1)", "ISC_FLOW: '<<' or '>>' expected before '>'"},
        {"proc_compare(array) proprietary", "proc_compare(array) secret", "ISC_ACTION: ')' expected before 'secret'"},
    };
    std::ifstream in(kIscDir + "rowcpld.bsd");
    const std::string base((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string dir = "/tmp/bevrik_1532_XXXXXX";
    // mkdtemp writes the final name over the six X characters, so it needs the string's own
    // buffer, and the path below can be built only after this call.
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    const std::string path = dir + "/rowcpld.bsd";
    IscApi api;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.to);
        std::string text = base;
        size_t at = 0;
        // Fails when the text to be replaced is no longer in the fixture; otherwise the case would
        // test an unchanged file. It also gives the place of the change for the line number.
        ASSERT_TRUE(replaceFirst(text, c.from, c.to, &at));
        // The line is one more than the number of newlines before the change, so the expected line
        // follows the fixture when lines are added to it.
        const long line = 1 + std::count(text.begin(), text.begin() + static_cast<long>(at), '\n');
        // The unnamed stream is closed at the end of this statement, so the text is complete on
        // disk before readBsdl opens the file. Each case overwrites the one before.
        std::ofstream(path) << text;
        Collected msgs;
        EngineContext ctx = makeContext(msgs);
        BsdlHandle h = api.readBsdl(path.c_str(), nullptr, 0, 1, &ctx);
        // A description with errors still gives a handle, so the errors can be counted and the
        // handle must be freed.
        ASSERT_NE(h, nullptr);
        // (a flow refused leaves the procedures and actions that use it without it: more errors)
        EXPECT_GE(api.bsdlGetNumErrors(h), 1);
        // The whole first message is compared, with path and line. The empty text stands in when
        // there is no error, so the check fails readably and front() is not called on an empty
        // list.
        EXPECT_EQ(msgs.errors.empty() ? "" : msgs.errors.front(), path + "(" + std::to_string(line) + "): " + c.error);
        api.freeBsdl(h);
    }
    // The file has to go first, because rmdir removes only an empty folder.
    std::remove(path.c_str());
    ::rmdir(dir.c_str());
}

} // namespace
