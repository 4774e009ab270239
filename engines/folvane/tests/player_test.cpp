// The FOLVANE player end to end on the simulated board: entry checks, the run time's set-up, file
// and binding errors, each command on the simulated processor, compares and the error file, loops
// and waits on the virtual clock, pause and stop requests, processor failures.
#include "folvanetest.h"

#include <qvplatform/filesizelimit.h>

#include <sys/stat.h>

using namespace folvanetest;

namespace {

class LinkedPlayer : public PlayerTest {
protected:
    LinkedPlayer() { execute = &Folvane_Execute; }
};
#define PlayerTest LinkedPlayer

TEST_F(PlayerTest, EntryChecksRefuseWithoutTouchingTheRunTime)
{
    const std::string fv = file("ok.fv", "ReadPC()\n");
    const SflFunction bogus[4] = {};
    struct Case {
        const char *what;
        std::function<void(SflHandle &, FolvaneInfo *&)> change;
        const char *text;
    } cases[] = {
        {"table", [&](SflHandle &t, FolvaneInfo *&) { t = bogus; }, "invalid SFL handle"},
        {"info", [](SflHandle &, FolvaneInfo *&i) { i = nullptr; }, "invalid FOLVANE info"},
        {"no file", [](SflHandle &, FolvaneInfo *&i) { i->folvaneFile = nullptr; }, "no FOLVANE file specified"},
        {"empty file", [](SflHandle &, FolvaneInfo *&i) { i->folvaneFile = ""; }, "no FOLVANE file specified"},
        {"ccsi", [](SflHandle &, FolvaneInfo *&i) { i->ccsiFile = nullptr; }, "no CCSI file specified"},
        {"path", [](SflHandle &, FolvaneInfo *&i) { i->projectPath = ""; }, "no project path specified"},
        {"name", [](SflHandle &, FolvaneInfo *&i) { i->projectName = nullptr; }, "no project name specified"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FolvaneInfo copy = info;
        copy.folvaneFile = fv.c_str();
        FolvaneInfo *i = &copy;
        SflHandle t = table;
        c.change(t, i);
        messages.clear();
        context.result = -1;
        EXPECT_EQ(Folvane_Execute(t, &context, i), 2);
        EXPECT_EQ(context.result, 2);
        EXPECT_EQ(errors(), std::vector<std::string>{c.text});
        EXPECT_EQ(VexaSim_CallLogCount(), 0);
    }
    EXPECT_EQ(Folvane_Init(), 0);
    EXPECT_EQ(Folvane_Exit(), 0);
}

TEST_F(PlayerTest, SetsUpTheRunTimeAsTheFlagsSayAndAlwaysClosesIt)
{
    struct Case {
        uint32_t flags, frequency;
        bool cnn, setFrequency;
    } cases[] = {
        {0, 1000, false, true},
        {FOLVANE_FLAG_READ_CNN, 1000, true, true},
        {FOLVANE_FLAG_KEEP_FREQUENCY, 1000, false, false},
        {0, 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        VexaSim_ClearCallLog();
        info.flags = c.flags;
        info.tckFrequency = c.frequency;
        info.startMode = 2;
        info.endMode = 1;
        EXPECT_EQ(run("ReadPC()\n"), 0) << ::testing::PrintToString(errors());
        std::vector<std::string> expected = {
            "vexa_SetSflHandle(ptr, 2, 1)",
            "vexa_Initialize(\"" + projectPath + "\", \"cpuboard\", \"opened-controller\", 1) = 0"};
        if (c.cnn)
            expected.push_back("vexa_ReadCNNData() = 0");
        if (c.setFrequency)
            expected.push_back("vexa_SetScanFrequency(1000) = 0");
        expected.push_back("vexa_SetIAMode(0)");
        expected.push_back("vexa_SetConfig(\"BYPASS\") = 0");
        expected.push_back("vexa_CloseVexa() = 0");
        EXPECT_EQ(vexaLog(), expected);
        EXPECT_EQ(texts(EngineMessage_Info).back(), "FOLVANE execution finished successfully");
        EXPECT_EQ(context.busy, 0);
        EXPECT_EQ(context.result, 0);
    }
    // The processor access is opened, used and closed around the commands.
    const std::vector<std::string> calls = dalvornCalls();
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[calls.size() - 5], "DALVORN_Init(\"CORTEXM\", \"cpuboard\", \"U1\") = 0");
    EXPECT_EQ(calls[calls.size() - 4], "DALVORN_EnterDebug() = 0");
    EXPECT_EQ(calls[calls.size() - 3].rfind("DALVORN_ReadPCLL()", 0), 0u);
    EXPECT_EQ(calls[calls.size() - 2], "DALVORN_ExitDebug() = 0");
    EXPECT_EQ(calls[calls.size() - 1], "DALVORN_Close() = 0");
}

TEST_F(PlayerTest, RunTimeFailures)
{
    // A failing connection-data read only warns (at verbosity 2 and above).
    VexaSim_FailNext("vexa_ReadCNNData", 45, "no CNN data");
    info.flags = FOLVANE_FLAG_READ_CNN;
    EXPECT_EQ(run("ReadPC()\n"), 0);
    ASSERT_EQ(texts(EngineMessage_Warning), std::vector<std::string>{"no CNN data"});
    for (const Message &m : messages) {
        if (m.kind == EngineMessage_Warning) {
            EXPECT_EQ(m.level, 2);
        }
    }

    // A failing open sends its text and ends the run with no close; other failures close.
    struct Case {
        const char *function;
        bool closes;
    } cases[] = {{"vexa_Initialize", false}, {"vexa_SetScanFrequency", true}, {"vexa_SetConfig", true}};
    info.flags = 0;
    info.tckFrequency = 500;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.function);
        VexaSim_ClearCallLog();
        DalvornSim_ClearCallLog();
        VexaSim_FailNext(c.function, 1, "refused by the run time");
        EXPECT_EQ(run("ReadPC()\n"), 1);
        EXPECT_EQ(errors(), std::vector<std::string>{"refused by the run time"});
        EXPECT_EQ(vexaLog().back() == "vexa_CloseVexa() = 0", c.closes);
        EXPECT_EQ(DalvornSim_CallLogCount(), 0);
    }
    VexaSim_FailNext("vexa_Initialize", 22, "no such project");
    EXPECT_EQ(run("ReadPC()\n"), 2) << "results other than 0, 1 and 2 become 2";
    EXPECT_EQ(context.result, 2);
}

TEST_F(PlayerTest, FileAndBindingErrors)
{
    const std::string missing = (dir / "missing.fv").string();
    info.folvaneFile = missing.c_str();
    EXPECT_EQ(Folvane_Execute(table, &context, &info), 2);
    EXPECT_EQ(errors(), std::vector<std::string>{"Unable to open FOLVANE file '" + missing + "'"});
    EXPECT_EQ(vexaLog().back(), "vexa_CloseVexa() = 0");

    struct Case {
        std::string text, header;
        std::vector<std::string> errors;
    } cases[] = {
        {"ReadPC()\x01\n", "", {"File '" + (dir / "t.fv").string() + "' is not a FOLVANE file"}},
        {"FOO\nReadPC(1)\n", "Init(\"CORTEXM\", \"cpuboard\", \"U1\")\n",
         {"Error line 2: invalid command 'FOO'", "Error line 3: function 'ReadPC' takes 0 parameters (1 given)"}},
        {"ReadPC()\n", "Init(\"\", \"cpuboard\", \"U1\")\n", {"No core name specified"}},
        {"ReadPC()\n", "Init(\"CORTEXM\", \"cpuboard\", \"\")\n", {"No device name specified"}},
        {"ReadPC()\n", "Init(\"Z80\", \"cpuboard\", \"U1\")\n", {"Error: core does not support function 'DALVORN_Init'"}},
        {"", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(run(c.text, c.header), 2);
        EXPECT_EQ(errors(), c.errors);
    }

    // Text in UTF-8 passes the byte test; a failing CCSI read is reported and the run goes on.
    const std::string ccsi = (dir / "none.ccsi").string();
    info.ccsiFile = ccsi.c_str();
    EXPECT_EQ(run("ReadPC() # Prüfung\n"), 0);
    EXPECT_EQ(errors(), std::vector<std::string>{"Unable to open CCSI file '" + ccsi + "'"});
}

TEST_F(PlayerTest, CommandsReachTheSimulatedProcessor)
{
    info.flags = FOLVANE_FLAG_VERBOSE;
    const std::string ccsi = file("t.ccsi", "CORE = CORTEXM\nBOARD = cpuboard\nDEVICE = U1\n");
    info.ccsiFile = ccsi.c_str();
    cpu().write(0x2000, 0x8877665544332211, 8);
    cpu().writeRegister(5, 0xCAFE);
    file("image.bin", std::string("\x01\x02\x03\x04", 4));
    struct Case {
        std::string line;
        std::function<void()> check;
        std::vector<std::string> values; // verbose value lines
    } cases[] = {
        {"WriteRegister(3, 0x55)", [&] { uint64_t v = 0; cpu().readRegister(3, &v); EXPECT_EQ(v, 0x55u); }, {}},
        {"ReadRegister(5)", [] {}, {"Data: 0xcafe"}},
        {"WritePC(0x8000100)", [&] { EXPECT_EQ(cpu().pc(), 0x8000100u); }, {}},
        {"ReadPC()", [] {}, {"Data: 0x8000100"}},
        {"GetDebugID()", [] {}, {"ID: 0x2ba01477"}},
        {"WriteMemory8(0x3000, 0xAB)", [&] { EXPECT_EQ(cpu().read(0x3000, 8), 0xABu); }, {}},
        {"WriteMemory16(0x3010, 0xABCD)", [&] { EXPECT_EQ(cpu().read(0x3010, 8), 0xABCDu); }, {}},
        {"WriteMemory32(0x3020, 0xABCDEF01)", [&] { EXPECT_EQ(cpu().read(0x3020, 8), 0xABCDEF01u); }, {}},
        {"WriteMemory(0x3030, 0x12345678)", [&] { EXPECT_EQ(cpu().read(0x3030, 8), 0x12345678u); }, {}},
        {"ReadMemory8(0x2000)", [] {}, {"Data: 0x11"}},
        {"ReadMemory16(0x2000)", [] {}, {"Data: 0x2211"}},
        {"ReadMemory32(0x2000)", [] {}, {"Data: 0x44332211"}},
        {"ReadMemory(0x2004)", [] {}, {"Data: 0x88776655"}},
        {"TestMemory16(0x2000, 0x2211)", [] {}, {}},
        {"RdModWrMemory32(0x2000, 0xF0F0F0F0, 0xFFFF0000)", [&] { EXPECT_EQ(cpu().read(0x2000, 4), 0xF0F02211u); }, {}},
        {"RdModWrMemory8(0x2001, 0x0F, 0x0F)", [&] { EXPECT_EQ(cpu().read(0x2001, 1), 0x2Fu); }, {}},
        {"LoadMemory(0x4000, \"image.bin\")", [&] { EXPECT_EQ(cpu().read(0x4000, 4), 0x04030201u); }, {}},
        {"SaveMemory(0x4001, 2, \"saved.bin\")",
         [&] { EXPECT_EQ(readFile((dir / "saved.bin").string()), std::string("\x02\x03", 2)); }, {}},
        {"SaveMemory(0x4001, 0, \"empty.bin\")", [&] { EXPECT_FALSE(std::filesystem::exists(dir / "empty.bin")); }, {}},
        {"SetBreakpoint(0x9010)", [&] { EXPECT_EQ(cpu().breakpoint().value_or(0), 0x9010u); }, {}},
        {"RunProgram(0x9000, \"image.bin\", 0x9000, 0x9100)",
         [&] { EXPECT_EQ(cpu().pc(), 0x9010u); EXPECT_EQ(cpu().read(0x9000, 4), 0x04030201u); }, {}},
        {"ExitDebug()", [] {}, {"Skipped"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.line + "\n", ""), 0) << ::testing::PrintToString(errors());
        c.check();
        std::vector<std::string> values;
        for (const Message &m : messages)
            if (m.kind == EngineMessage_Info && (m.value == 1 || m.text == "Skipped"))
                values.push_back(m.text);
        EXPECT_EQ(values, c.values);
    }
    // The line itself is announced before its values.
    run("ReadRegister(5)\n", "");
    EXPECT_EQ(texts(EngineMessage_Info)[0], "ReadRegister(5)");
}

TEST_F(PlayerTest, CommandsTheCoreCannotServe)
{
    file("image.bin", "x");
    struct Case {
        std::string line, core;
        std::string error;
    } cases[] = {
        {"Frobnicate()", "CORTEXM", "Error: unknown function 'Frobnicate'"},
        {"WriteMemory64(0x100, 1)", "CORTEXM", "Error: core does not support function 'WriteMemory64'"},
        {"ReadMemory64(0x100)", "CORTEXM", "Error: core does not support function 'ReadMemory64'"},
        // The modify needs the read and the write; C166 reads 64 bits but does not write them.
        {"RdModWrMemory64(0x100, 1, 1)", "C166", "Error: core does not support function 'RdModWrMemory64'"},
        {"RunProgram(0x100, \"image.bin\", 0x100, 0x200)", "C166", "Error: core does not support function 'RunProgram'"},
        {"LoadMemory(0x100, \"nothing.bin\")", "CORTEXM", "Error: Unable to open file"},
        {"SaveMemory(0x100, 4, \"no/such/folder/x.bin\")", "CORTEXM", "Error: Unable to open file"},
        // A FIFO (no writer or reader will come) is refused at once, not waited on.
        {"LoadMemory(0x100, \"fifo.bin\")", "CORTEXM", "Error: Unable to open file"},
        {"SaveMemory(0x100, 4, \"fifo.bin\")", "CORTEXM", "Error: Unable to open file"},
    };
    ASSERT_EQ(::mkfifo((dir / "fifo.bin").c_str(), 0600), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        DalvornSim_ClearCallLog();
        EXPECT_EQ(run(c.line + "\nWriteMemory32(0x500, 1)\n", "Init(\"" + c.core + "\", \"cpuboard\", \"U1\")\n"), 2);
        EXPECT_EQ(errors(), std::vector<std::string>{c.error});
        EXPECT_FALSE(contains(dalvornCalls(), "DALVORN_WriteMemory32LL")) << "the walk stops";
        EXPECT_TRUE(contains(dalvornCalls(), "DALVORN_Close")) << "and still closes";
    }
    // A 64-bit core has the 64-bit accesses.
    EXPECT_EQ(run("WriteMemory64(0x100, 0x1122334455667788)\nTestMemory64(0x100, 0x1122334455667788)\n",
                  "Init(\"CORTEXA53\", \"cpuboard\", \"U1\")\n"),
              0);
}

// A memory save that cannot be written whole (a full disk) fails and leaves the image an earlier
// run saved as it was, with no temporary beside it; a saved name that is a link stays one.
TEST_F(PlayerTest, AFailedMemorySaveKeepsTheEarlierImage)
{
    cpu().write(0x6000, 0x0807060504030201, 8);
    const std::string earlier(100, 'e');
    file("saved.bin", earlier);
    {
        qvp::FileSizeLimit limit(1024); // room for the FOLVANE file, not for the image
        ASSERT_TRUE(limit.set());
        EXPECT_EQ(run("SaveMemory(0x6000, 4096, \"saved.bin\")\n", "Init(\"CORTEXM\", \"cpuboard\", \"U1\")\n"), 2);
    }
    EXPECT_EQ(errors(), std::vector<std::string>{"Error: Unable to open file"});
    EXPECT_EQ(readFile((dir / "saved.bin").string()), earlier);
    std::filesystem::create_directories(dir / "image");
    file("image/real.bin", earlier);
    std::filesystem::create_symlink("image/real.bin", dir / "linked.bin");
    EXPECT_EQ(run("SaveMemory(0x6000, 8, \"linked.bin\")\n", "Init(\"CORTEXM\", \"cpuboard\", \"U1\")\n"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "linked.bin"));
    EXPECT_EQ(readFile((dir / "image/real.bin").string()), std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(dir / "image"))
        ++entries;
    EXPECT_EQ(entries, 1u) << "a temporary was left";
}

TEST_F(PlayerTest, CompareFailuresFillTheErrorFile)
{
    DalvornSim_SetStuckDataBit(4, 1);
    const std::string errorFile = (dir / "run.err").string();
    info.errorFile = errorFile.c_str();
    const std::string ccsi = file("t.ccsi", "TAP = \"TAP1\"\nZORL = \"Z1\"\nDESIGN = \"cpuboard\"\nTEST = \"t1\"\n"
                                            "CORE = \"CORTEXM\"\n");
    info.ccsiFile = ccsi.c_str();
    info.flags = FOLVANE_FLAG_READ_CNN | FOLVANE_FLAG_VERBOSE;
    // Bit 4 reads 1: the first compare fails in bit 4, the second only in a don't-care bit, the
    // 16-bit one in bits 4 and 9.
    EXPECT_EQ(run("WriteMemory32(0x100, 0x200)\n"
                  "TestMemory32(0x100, 0x200)\n"
                  "TestMemory32(0x100, 0x200, 0x10)\n"
                  "TestMemory16(0x100, 0x0)\n"),
              1);
    EXPECT_EQ(readFile(errorFile), "SYNTAX_VERSION 1.3\n"
                                   "DESIGN  cpuboard\n"
                                   "TEST    t1\n"
                                   "\n"
                                   "INPUT_FILES\n"
                                   "GEN_FILE \"cpuboard.gen\"\n"
                                   "SENTHIK_FILE \"t.fv\"\n"
                                   "CON_FILE \"cpuboard.con\"\n"
                                   "END_INPUT_FILES\n"
                                   "\n"
                                   "STATUS FAIL\n"
                                   "\n"
                                   "ERRORS 3\n"
                                   "\n"
                                   "VECTOR   3    TAP1 Z1      4\n"
                                   "VECTOR   5    TAP1 Z1      4\n"
                                   "VECTOR   5    TAP1 Z1      9\n"
                                   "\n"
                                   "END_ERRORS\n");
    const std::vector<std::string> info2 = texts(EngineMessage_Info);
    EXPECT_NE(std::find(info2.begin(), info2.end(), "ErrorBits: 0x210"), info2.end());

    // A passing run writes STATUS PASS without the CON file when bit 1 is clear.
    DalvornSim_SetStuckDataBit(-1, 0);
    info.flags = 0;
    EXPECT_EQ(run("WriteMemory32(0x100, 0x200)\nTestMemory32(0x100, 0x200)\n"), 0);
    const std::string pass = readFile(errorFile);
    EXPECT_NE(pass.find("CON_FILE NONE\n"), std::string::npos);
    EXPECT_NE(pass.find("STATUS PASS\n\nERRORS 0\n\n\nEND_ERRORS\n"), std::string::npos);

    // A command whose processor call fails is an entry of its own, with its address when it has
    // one: a compare whose read faults (once, though its loop runs it three times) and a ReadPC.
    cpu().addFaultRegion(0x300, 0x303);
    DalvornSim_InjectResult("DALVORN_ReadPCLL", 1, 0);
    EXPECT_EQ(run("LOOP = 3\n  TestMemory32(0x300, 0x1)\nEND_LOOP\nReadPC()\nTestMemory32(0x100, 0x200)\n"), 1);
    const std::vector<std::string> calls = dalvornCalls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string &l) { return l.rfind("DALVORN_ReadMemory32LL(0x300)", 0) == 0; }),
              3);
    const std::string failedCalls = readFile(errorFile);
    EXPECT_NE(failedCalls.find("STATUS FAIL\n\nERRORS 2\n\n"
                               "FAILED   2    TAP1 Z1      0x300\n"
                               "FAILED   3    TAP1 Z1\n\nEND_ERRORS\n"),
              std::string::npos)
        << failedCalls;

    // Without an error file nothing is collected, yet the run fails.
    DalvornSim_SetStuckDataBit(4, 1);
    info.errorFile = nullptr;
    std::filesystem::remove(errorFile);
    EXPECT_EQ(run("TestMemory32(0x100, 0x200)\n"), 1);
    EXPECT_FALSE(std::filesystem::exists(errorFile));

    // An error file that cannot be written fails the run; one that cannot take the new file
    // whole (write-protected) stays as it was.
    const std::string earlier = (dir / "earlier.err").string();
    {
        std::ofstream(earlier) << "ERRORS 0\n";
    }
    std::filesystem::permissions(earlier, std::filesystem::perms::owner_read);
    info.errorFile = earlier.c_str();
    EXPECT_EQ(run("TestMemory32(0x100, 0x200)\n"), 2);
    EXPECT_EQ(readFile(earlier), "ERRORS 0\n");
    const std::string unwritable = (dir / "no" / "run.err").string();
    info.errorFile = unwritable.c_str();
    EXPECT_EQ(run("TestMemory32(0x100, 0x200)\n"), 2);
    EXPECT_EQ(errors(), std::vector<std::string>{"Cannot open error file for writing: " + unwritable});
}

int reads(const std::string &function)
{
    int n = 0;
    for (const std::string &l : dalvornCalls())
        n += l.rfind(function, 0) == 0;
    return n;
}

TEST_F(PlayerTest, LoopsEndOnTheirConditionOrTimeOut)
{
    struct Case {
        const char *what;
        std::string body;
        int result, testReads;
        int timeoutLine; // 0: none; the time-out names the body's first command, number 2
    } cases[] = {
        // Passes at once: one iteration.
        {"noerror passes", "LOOP = 3 STOP = NOERROR\nTestMemory32(0x200, 0)\nEND_LOOP\n", 0, 1, 0},
        // Fails once, then passes: the failure belongs to the whole loop, which runs to its count.
        {"noerror fails once",
         "LOOP = 5 STOP = NOERROR\nTestMemory32(0x200, 1)\nWriteMemory32(0x200, 1)\nEND_LOOP\n", 1, 5, 5},
        // Stops at the first failure.
        {"error", "LOOP = 5 STOP = ERROR\nTestMemory32(0x200, 0)\nWriteMemory32(0x200, 1)\nEND_LOOP\n", 0, 2, 0},
        // Without a STOP clause a counted loop ends normally at its count.
        {"plain", "LOOP = 4\nTestMemory32(0x200, 7)\nEND_LOOP\n", 0, 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cpu().write(0x200, 0, 4);
        DalvornSim_ClearCallLog();
        EXPECT_EQ(run(c.body), c.result);
        EXPECT_EQ(reads("DALVORN_ReadMemory32LL"), c.testReads);
        EXPECT_EQ(errors(), c.timeoutLine ? std::vector<std::string>{"Loop timeout at command 2 (END_LOOP at line " +
                                                                     std::to_string(c.timeoutLine) + ")"}
                                          : std::vector<std::string>{});
    }

    // A timed loop that never fails ends after its time on the virtual clock, and times out.
    const qvp::clock::Duration before = qvp::clock::now();
    EXPECT_EQ(run("LOOP TIMEOUT = 100 MS STOP = ERROR\nTestMemory32(0x200, 0)\nEND_LOOP\n"), 1);
    EXPECT_GE(qvp::clock::now() - before, std::chrono::milliseconds(100));
    EXPECT_EQ(errors(), std::vector<std::string>{"Loop timeout at command 2 (END_LOOP at line 4)"});

    // WAIT lets its time pass.
    const qvp::clock::Duration start = qvp::clock::now();
    EXPECT_EQ(run("WAIT 250 MS\nWAIT = 2 S\n"), 0);
    EXPECT_GE(qvp::clock::now() - start, std::chrono::milliseconds(2250));
}

// Whatever failed a run stands in its error file as an entry counted in ERRORS: a failing compare,
// a failed processor call, and a loop that timed out (the first command of its body, also when the
// body starts with an inner loop, and the line of its END_LOOP; the compares that failed inside it
// are not listed), counted or timed; the message names the same command and line.
TEST_F(PlayerTest, EveryFailureOfARunIsAnEntryOfItsErrorFile)
{
    const std::string errorFile = (dir / "run.err").string();
    info.errorFile = errorFile.c_str();
    const std::string ccsi = file("t.ccsi", "TAP = \"TAP1\"\nZORL = \"Z1\"\nDESIGN = \"cpuboard\"\nTEST = \"t1\"\n"
                                            "CORE = \"CORTEXM\"\n");
    info.ccsiFile = ccsi.c_str();
    struct Case {
        const char *what;
        std::string body;
        const char *entries;
        const char *message = nullptr; // the time-out's message
    } cases[] = {
        {"compare", "TestMemory32(0x200, 1)\n", "ERRORS 1\n\nVECTOR   2    TAP1 Z1      0\n"},
        {"processor call", "ReadPC()\n", "ERRORS 1\n\nFAILED   2    TAP1 Z1\n"},
        {"counted loop", "LOOP = 3 STOP = NOERROR\nTestMemory32(0x200, 1)\nEND_LOOP\n",
         "ERRORS 1\n\nTIMEOUT  2    TAP1 Z1      LINE 4\n", "Loop timeout at command 2 (END_LOOP at line 4)"},
        {"timed loop", "WriteMemory32(0x200, 0)\nLOOP TIMEOUT = 20 MS STOP = ERROR\nTestMemory32(0x200, 0)\nEND_LOOP\n",
         "ERRORS 1\n\nTIMEOUT  3    TAP1 Z1      LINE 5\n", "Loop timeout at command 3 (END_LOOP at line 5)"},
        {"outer of nested loops",
         "WriteMemory32(0x200, 0)\nLOOP = 2 STOP = NOERROR\nLOOP = 2\nTestMemory32(0x200, 1)\nEND_LOOP\nEND_LOOP\n",
         "ERRORS 1\n\nTIMEOUT  3    TAP1 Z1      LINE 7\n", "Loop timeout at command 3 (END_LOOP at line 7)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cpu().write(0x200, 0, 4);
        if (std::string(c.what) == "processor call")
            DalvornSim_InjectResult("DALVORN_ReadPCLL", 1, 0);
        EXPECT_EQ(run(c.body), 1);
        const std::string text = readFile(errorFile);
        EXPECT_NE(text.find(std::string("STATUS FAIL\n\n") + c.entries + "\nEND_ERRORS\n"), std::string::npos) << text;
        if (c.message) {
            EXPECT_EQ(errors(), std::vector<std::string>{c.message});
        }
    }
}

TEST_F(PlayerTest, NestedLoopsRestoreTheEnclosingLoop)
{
    // The inner loop runs its 2 iterations in each of the outer loop's 3; the outer loop's count,
    // limit and exit mode come back after each inner loop.
    cpu().write(0x200, 0, 4);
    EXPECT_EQ(run("LOOP = 3\nReadMemory8(0x10)\nLOOP = 2\nReadMemory16(0x10)\nEND_LOOP\nReadMemory32(0x10)\nEND_LOOP\n"), 0);
    EXPECT_EQ(reads("DALVORN_ReadMemory8LL"), 3);
    EXPECT_EQ(reads("DALVORN_ReadMemory16LL"), 6);
    EXPECT_EQ(reads("DALVORN_ReadMemory32LL"), 3);

    // An inner failure marks the enclosing iteration as failed: the outer STOP = ERROR loop ends.
    DalvornSim_ClearCallLog();
    EXPECT_EQ(run("LOOP = 3 STOP = ERROR\nReadMemory8(0x10)\nLOOP = 2\nTestMemory32(0x200, 1)\nEND_LOOP\nEND_LOOP\n"), 0);
    EXPECT_EQ(reads("DALVORN_ReadMemory8LL"), 1);
    EXPECT_EQ(reads("DALVORN_ReadMemory32LL"), 2);
}

struct PollScript {
    std::vector<int32_t> answers;
    size_t next = 0;
    EngineContext *context = nullptr;
    std::vector<int32_t> busySeen;
    static int32_t poll(void *self)
    {
        auto *p = static_cast<PollScript *>(self);
        p->busySeen.push_back(p->context->busy);
        return p->next < p->answers.size() ? p->answers[p->next++] : 0;
    }
};

TEST_F(PlayerTest, PollPausesAndStops)
{
    PollScript pause{{0, 1, 1, 0}, 0, &context, {}};
    context.pollCallback = &PollScript::poll;
    context.pollUserData = &pause;
    EXPECT_EQ(run("ReadPC()\nWriteMemory32(0x10, 1)\n"), 0);
    EXPECT_EQ(texts(EngineMessage_Info)[0], "suspended on user request");
    EXPECT_EQ(pause.busySeen, (std::vector<int32_t>{1, 1, 2, 2, 1}));
    EXPECT_EQ(cpu().read(0x10, 4), 1u);
    EXPECT_EQ(context.busy, 0);

    PollScript stop{{0, 2}, 0, &context, {}};
    context.pollUserData = &stop;
    cpu().write(0x10, 0, 4);
    EXPECT_EQ(run("ReadPC()\nWriteMemory32(0x10, 1)\n"), 2);
    EXPECT_EQ(errors(), std::vector<std::string>{"stop on user request"});
    EXPECT_EQ(stop.busySeen.back(), 1);
    EXPECT_EQ(cpu().read(0x10, 4), 0u) << "the walk ended before the write";
    EXPECT_EQ(context.result, 2);
    EXPECT_EQ(context.busy, 0);
}

// A run that ends with 2 writes no error file; the earlier run's "STATUS PASS" under the name goes,
// so that no one reads it as this run's verdict. One that cannot write its own keeps it (above).
TEST_F(PlayerTest, ARunEndingWithTwoLeavesNoEarlierPassingErrorFile)
{
    const std::string errorFile = (dir / "run.err").string();
    info.errorFile = errorFile.c_str();
    PollScript stop{{0, 2}, 0, &context, {}};
    const struct {
        const char *what;
        std::function<void()> arrange;
    } cases[] = {
        {"a compare fails at command 2, then the chain is lost",
         [] {
             DalvornSim_SetStuckDataBit(4, 1);
             DalvornSim_InjectResult("DALVORN_ReadPCLL", 2, 0);
         }},
        {"the board cannot be opened", [] { VexaSim_FailNext("vexa_Initialize", 2, "no board"); }},
        {"a stop", [&] {
             context.pollCallback = &PollScript::poll;
             context.pollUserData = &stop;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DalvornSim_SetStuckDataBit(-1, 0);
        context.pollCallback = nullptr;
        ASSERT_EQ(run("WriteMemory32(0x100, 0x200)\nTestMemory32(0x100, 0x200)\nReadPC()\n"), 0);
        ASSERT_NE(readFile(errorFile).find("STATUS PASS\n"), std::string::npos);
        c.arrange();
        EXPECT_EQ(run("WriteMemory32(0x100, 0x200)\nTestMemory32(0x100, 0x200)\nReadPC()\n"), 2);
        EXPECT_FALSE(std::filesystem::exists(errorFile));
    }
    // The FOLVANE file named as the error file is an input: it stays.
    const std::string input = fvPath;
    info.errorFile = input.c_str();
    VexaSim_FailNext("vexa_Initialize", 2, "no board");
    EXPECT_EQ(run("ReadPC()\n"), 2);
    EXPECT_TRUE(std::filesystem::exists(input));
}

// A TDO lost in the middle of a run (the processor's own, or the device's behind it), with the
// project's connection data read or without: the next processor call fails with the text naming
// the device, the walk stops there and the run fails; nothing after it reaches the core.
TEST_F(PlayerTest, AChainLostInMidRunStopsIt)
{
    struct LoseAt {
        size_t at;
        const char *fault;
        size_t polls = 0;
        static int32_t poll(void *self)
        {
            auto *p = static_cast<LoseAt *>(self);
            if (++p->polls == p->at)
                PirrelSim_AddFault(p->fault);
            return 0;
        }
    };
    for (uint32_t flags : {0u, uint32_t(FOLVANE_FLAG_READ_CNN)})
        for (const char *fault : {"broken U1", "broken U1 0", "broken U2 0"}) {
            SCOPED_TRACE(std::string(fault) + (flags ? " with connection data" : ""));
            PirrelSim_ClearFaults();
            cpu().write(0x10, 0, 4);
            cpu().write(0x14, 0, 4);
            info.flags = flags;
            LoseAt lose{3, fault}; // the third command: Init and the first write come before
            context.pollCallback = &LoseAt::poll;
            context.pollUserData = &lose;
            EXPECT_EQ(run("WriteMemory32(0x10, 1)\nTestMemory32(0x10, 1)\nWriteMemory32(0x14, 2)\n"), 2);
            ASSERT_EQ(errors().size(), 1u);
            const std::string device = std::string(fault).substr(7, 2);
            EXPECT_EQ(errors()[0].rfind("device '" + device + "' does not answer its IDCODE", 0), 0u) << errors()[0];
            EXPECT_EQ(cpu().read(0x10, 4), 1u);
            EXPECT_EQ(cpu().read(0x14, 4), 0u) << "a write after the loss reached the core";
            EXPECT_EQ(context.result, 2);
        }
    PirrelSim_ClearFaults();
    context.pollCallback = nullptr;
}

TEST_F(PlayerTest, ProcessorFailures)
{
    // A call answering 1 sends the processor's text, the walk goes on and the run fails.
    DalvornSim_InjectResult("DALVORN_WriteMemory32LL", 1, 0);
    EXPECT_EQ(run("WriteMemory32(0x10, 1)\nWriteMemory8(0x20, 2)\n"), 1);
    EXPECT_EQ(errors(), std::vector<std::string>{"DALVORN_WriteMemory32LL failed (injected)"});
    EXPECT_EQ(cpu().read(0x20, 1), 2u);

    // 2 stops the walk with 2.
    DalvornSim_ClearCallLog();
    DalvornSim_InjectResult("DALVORN_ReadMemory32LL", 2, 0);
    EXPECT_EQ(run("RdModWrMemory32(0x10, 5, 0xFF)\nWriteMemory8(0x30, 2)\n"), 2);
    EXPECT_EQ(errors(), std::vector<std::string>{"DALVORN_ReadMemory32LL failed (injected)"});
    EXPECT_EQ(cpu().read(0x30, 1), 0u);
    EXPECT_FALSE(contains(dalvornCalls(), "DALVORN_WriteMemory32LL(0x10")) << "a failing read ends the modify";

    // A text that cannot be retrieved.
    DalvornSim_SetErrorTextLost(1);
    DalvornSim_InjectResult("DALVORN_ReadPCLL", 1, 0);
    EXPECT_EQ(run("ReadPC()\n"), 1);
    EXPECT_EQ(errors(), std::vector<std::string>{"Fatal Error: error message can not be retrieved!"});
    DalvornSim_SetErrorTextLost(0);

    // Failures at debug entry are the run's result.
    DalvornSim_InjectResult("DALVORN_EnterDebug", 1, 0);
    EXPECT_EQ(run("ReadPC()\n"), 1);
    EXPECT_EQ(errors(), std::vector<std::string>{"DALVORN_EnterDebug failed (injected)"});
}

TEST_F(PlayerTest, EndToEndOnTheBoard)
{
    const std::string fv = (dir / "run.fv").string(), ccsi = (dir / "run.ccsi").string(),
                      errorFile = (dir / "run.err").string();
    std::filesystem::copy_file(kData + "/run.fv", fv);
    std::filesystem::copy_file(kData + "/run.ccsi", ccsi);
    info.folvaneFile = fv.c_str();
    info.ccsiFile = ccsi.c_str();
    info.errorFile = errorFile.c_str();
    info.tckFrequency = 1000;
    EXPECT_EQ(Folvane_Execute(table, &context, &info), 0) << ::testing::PrintToString(errors());
    const std::string passed = readFile(errorFile);
    EXPECT_NE(passed.find("DESIGN  cpuboard\nTEST    memtest\n"), std::string::npos);
    EXPECT_NE(passed.find("STATUS PASS\n"), std::string::npos);
    EXPECT_EQ(readFile((dir / "saved.bin").string()), std::string("\x78\x56\x34\x12\xEF\xBE\x5A\x00", 8));
    EXPECT_EQ(reads("DALVORN_ReadMemory32LL(0x40000000)"), 1) << "the controller answered at once";
    uint64_t r0 = 0;
    cpu().readRegister(0, &r0);
    EXPECT_EQ(r0, 0x20000000u);
    EXPECT_FALSE(cpu().halted()) << "debug mode is left at the end";

    // A stuck bit fails the compares that see it, exactly in that bit.
    DalvornSim_SetStuckDataBit(1, 0);
    messages.clear();
    EXPECT_EQ(Folvane_Execute(table, &context, &info), 1);
    const std::string failed = readFile(errorFile);
    EXPECT_NE(failed.find("STATUS FAIL\n\nERRORS 2\n\nVECTOR   10    TAP1 Z1      1\n"
                          "VECTOR   11    TAP1 Z1      1\n\nEND_ERRORS\n"),
              std::string::npos)
        << failed;
    DalvornSim_SetStuckDataBit(-1, 0);

    // A memory fault region on the processor over the word at 0x20000008: its write, modify and
    // compare fail there (the processor's text names the address), the other compares pass, and the
    // run fails.
    cpu().addFaultRegion(0x20000008, 0x2000000B);
    messages.clear();
    DalvornSim_ClearCallLog();
    EXPECT_EQ(Folvane_Execute(table, &context, &info), 1);
    EXPECT_EQ(errors(), (std::vector<std::string>{"bus fault writing 4 bytes at 0x20000008",
                                                  "bus fault reading 4 bytes at 0x20000008",
                                                  "bus fault reading 4 bytes at 0x20000008"}));
    EXPECT_EQ(reads("DALVORN_ReadMemory32LL(0x20000008) = 1"), 2) << "the modify's read and the compare's";
    EXPECT_EQ(reads("DALVORN_ReadMemory32LL(0x20000000) -> 0x12345678 = 0"), 1);
    const std::string faulted = readFile(errorFile);
    EXPECT_NE(faulted.find("STATUS FAIL\n\nERRORS 3\n\nFAILED   8    TAP1 Z1      0x20000008\n"
                           "FAILED   12    TAP1 Z1      0x20000008\nFAILED   13    TAP1 Z1      0x20000008\n"
                           "\nEND_ERRORS\n"),
              std::string::npos)
        << faulted;

    // A broken chain fails at debug entry with the processor's text and its result.
    ASSERT_EQ(PirrelSim_AddFault("broken U2"), 0);
    messages.clear();
    EXPECT_EQ(Folvane_Execute(table, &context, &info), 2);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0].rfind("device 'U2' does not answer its IDCODE (read 0xffffffff", 0), 0u) << errors()[0];
}

} // namespace
