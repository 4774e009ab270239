// Program and test runs against the simulator's scripted outcomes: results, failing TAPs, the
// watchdog, aborts by the callback, stop points, the checks before a run, and saving the result
// memory.
#include "testsupport.h"

#include <qvplatform/filesizelimit.h>

#include <filesystem>
#include <functional>

using namespace jestraktest;
using Kind = cs::RunPhase::Kind;

namespace {

std::vector<cs::RunPhase> script(const char* text)
{
    std::vector<cs::RunPhase> phases;
    std::string why;
    EXPECT_TRUE(cs::parseRunScript(text, &phases, &why)) << why;
    return phases;
}

class RunsTest : public JestrakTest {
protected:
    // An open session on PCI0 with a small program loaded (pod activated).
    ICLHandle* loaded(const char* device = "PCI0")
    {
        ICLHandle* s = open(device);
        if (!s)
            return nullptr;
        EXPECT_EQ(Jestrakx_ResetBoard(s, 0, 0, 1), 0) << lastError().text;
        BsxSpec spec;
        spec.flags = quorvel::bsx::kFlagAlways; // TPM1 only: loads on any pod
        spec.tpm1 = pattern(100, 1);
        spec.evm = pattern(64, 2);
        spec.xvm = pattern(64, 3);
        EXPECT_EQ(Jestrakx_LoadBsx(s, bsx("run.bsx", spec).c_str()), 0) << lastError().text;
        return s;
    }
    cs::Controller& ctl() { return controller("PCI5820_0"); }

    static TestRun testRun(std::uint32_t mode, std::uint32_t tapMask = 0xF)
    {
        TestRun run{};
        run.tapMask = tapMask;
        run.frequencyKHz = 1000;
        run.testMode = mode;
        return run;
    }
    static ProgramRun programRun(std::uint32_t tapMask = 0xF)
    {
        ProgramRun run{};
        run.tapMask = tapMask;
        run.frequencyKHz = 1000;
        run.imageAddress = 0x100;
        run.immediateAddress = 0x200;
        run.startAddress = 0x10;
        return run;
    }
};

struct Outcome {
    const char* script;
    std::uint32_t tapMask;
    std::uint32_t failTaps;
    int errorClass;
    const char* text;
};

TEST_F(RunsTest, ATestRunCompletesWithTheFailingTapsAndClassZeroButAfterTheWatchdog)
{
    ICLHandle* s = loaded();
    ASSERT_NE(s, nullptr);
    const Outcome outcomes[] = {
        {"3,end:0", 0xF, 0, 0, "no error"},
        {"3,end:0x30", 0xF, 0x3, 0, "no error"},
        {"end:0x01", 0x5, 0x5, 0, "no error"}, // bits 4-7 clear: every TAP of the mask
        // The watchdog ended the run: its results are incomplete, which the last error tells.
        {"end:0x04", 0x1, 0x1, 1, "QV5820 watchdog error"},
        {"3,end:0x24", 0xF, 0x2, 1, "QV5820 watchdog error"},
    };
    for (const Outcome& o : outcomes) {
        SCOPED_TRACE(o.script);
        ctl().setRunScript(script(o.script));
        TestRun run = testRun(1, o.tapMask);
        run.failTaps = 0xEE;
        EXPECT_EQ(Jestrakx_Test(s, &run), 0);
        EXPECT_EQ(run.failTaps, o.failTaps);
        expectError(o.errorClass, o.text);
        EXPECT_FALSE(ctl().running());
    }
}

TEST_F(RunsTest, AProgramRunReportsFailuresAndTheWatchdogInTheLastError)
{
    ICLHandle* s = loaded();
    ASSERT_NE(s, nullptr);
    const Outcome outcomes[] = {
        {"3,end:0", 0xF, 0, 0, "no error"},
        {"3,end:0x20", 0xF, 0x2, 1, "failed"},
        {"end:0x08", 0x3, 0x3, 1, "failed"},
        {"2,end:0x14", 0xF, 0x1, 1, "QV5820 watchdog error"},
        // The watchdog seen while running: the controller is stopped; its error value names no TAP.
        {"2,err:0x04,never", 0x6, 0x6, 1, "QV5820 watchdog error"},
    };
    for (const Outcome& o : outcomes) {
        SCOPED_TRACE(o.script);
        ctl().setRunScript(script(o.script));
        ProgramRun run = programRun(o.tapMask);
        EXPECT_EQ(Jestrakx_Program(s, &run), 0);
        EXPECT_EQ(run.failTaps, o.failTaps);
        expectError(o.errorClass, o.text);
        EXPECT_FALSE(ctl().running());
    }
}

TEST_F(RunsTest, AProgramRunSetsItsCountersAndModesBeforeTheStart)
{
    ICLHandle* s = loaded();
    ASSERT_NE(s, nullptr);
    ctl().setRunScript(script("1,end:0"));
    ProgramRun run = programRun(0x5);
    ASSERT_EQ(Jestrakx_Program(s, &run), 0);
    EXPECT_EQ(ctl().counter(0), 0x10u);
    EXPECT_EQ(ctl().counter(2), 0xFFu);  // the image address less 1 without learn mode
    EXPECT_EQ(ctl().counter(4), 0x1FFu); // the immediate address less 1 on QV5820 hardware
    EXPECT_EQ(ctl().writtenRegister(2) & 0xF4, 0x50); // TAPs 1 and 3 enabled, learn mode off

    run.learn = 1;
    ASSERT_EQ(Jestrakx_Program(s, &run), 0);
    EXPECT_EQ(ctl().counter(2), 0x100u);
    EXPECT_EQ(ctl().writtenRegister(2) & 0x04, 0x04);
}

// The callback is called once per polling cycle; a non-zero result or stop ends the run.
TEST_F(RunsTest, ACallbackThatAsksToStopEndsTheRun)
{
    ICLHandle* s = loaded();
    ASSERT_NE(s, nullptr);
    struct Case {
        bool viaStop;        // ask through *stop rather than the result
        bool controllerStops;
        const char* text;
    } cases[] = {
        {false, true, "stop on user request"},
        {true, true, "stop on user request"},
        {false, false, "stop on user request timeout"},
    };
    for (const Case& c : cases) {
        for (bool program : {false, true}) {
            SCOPED_TRACE(std::string(c.text) + (program ? " (program)" : " (test)") + (c.viaStop ? " via stop" : ""));
            ctl().setRunScript(script("never"));
            ctl().setIgnoreStop(!c.controllerStops);
            static int calls;
            static bool viaStop;
            calls = 0;
            viaStop = c.viaStop;
            const std::int64_t start = clk::nowMs();
            int rc;
            if (program) {
                ProgramRun run = programRun();
                run.callback = [](ICLHandle*, void*, uint32_t, int32_t* stop) -> int32_t {
                    ++calls;
                    if (viaStop) {
                        *stop = calls == 2 ? 1 : 0;
                        return 0;
                    }
                    return calls == 2 ? 1 : 0;
                };
                rc = Jestrakx_Program(s, &run);
            } else {
                TestRun run = testRun(1);
                run.callback = [](ICLHandle*, void*, uint32_t, uint32_t, int32_t* stop) -> int32_t {
                    ++calls;
                    if (viaStop) {
                        *stop = calls == 2 ? 1 : 0;
                        return 0;
                    }
                    return calls == 2 ? 1 : 0;
                };
                rc = Jestrakx_Test(s, &run);
            }
            EXPECT_EQ(rc, 1);
            expectError(2, c.text);
            EXPECT_EQ(calls, 2);
            EXPECT_EQ(ctl().running(), !c.controllerStops);
            if (!c.controllerStops) {
                EXPECT_GE(clk::nowMs() - start, 1000);
            }
            ctl().setIgnoreStop(false);
            ctl().writeRegister(0, 0);
        }
    }
}

TEST_F(RunsTest, RunsWithStopsReportTheFailingTapsOfEachStop)
{
    ICLHandle* s = loaded();
    ASSERT_NE(s, nullptr);
    struct Stop {
        std::uint32_t phase, failTaps, mode;
    };
    static std::vector<Stop> seen;
    for (std::uint32_t mode : {2u, 3u}) {
        SCOPED_TRACE(mode);
        seen.clear();
        const std::string stop = mode == 2 ? "stop:2" : "stop:1";
        // Three stops: TAP 1 failing, nothing failing (error value 0), an error without TAP bits.
        ctl().setRunScript(script(("2,err:0x10," + stop + ",1,err:0," + stop + ",err:0x08," + stop + ",1,end:0").c_str()));
        TestRun run = testRun(mode, 0x6);
        run.userData = &run;
        run.callback = [](ICLHandle*, void* user, uint32_t testMode, uint32_t phase, int32_t*) -> int32_t {
            if (phase == 1)
                seen.push_back({phase, static_cast<TestRun*>(user)->failTaps, testMode});
            return 0;
        };
        ASSERT_EQ(Jestrakx_Test(s, &run), 0) << lastError().text;
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[0].failTaps, 0x1u);
        EXPECT_EQ(seen[1].failTaps, 0x0u);
        EXPECT_EQ(seen[2].failTaps, 0x6u);
        EXPECT_EQ(seen[0].mode, mode);
        // The values of the stops are collected: 0x10 | 0x08 names TAP 1.
        EXPECT_EQ(run.failTaps, 0x1u);
        expectError(0, "no error");
        EXPECT_EQ(ctl().writtenRegister(0) & 0x0C, mode == 2 ? 0x08 : 0x04);
    }
}

TEST_F(RunsTest, ChecksBeforeARunComeInTheirOrder)
{
    // Without a loaded program nothing reaches the controller.
    ICLHandle* s = open("PCI0");
    ASSERT_NE(s, nullptr);
    sim().clearRequests();
    TestRun test = testRun(1);
    ProgramRun program = programRun();
    EXPECT_EQ(Jestrakx_Test(s, &test), 1);
    expectError(2, "no BSX file loaded");
    EXPECT_EQ(Jestrakx_Program(s, &program), 1);
    expectError(2, "no BSX file loaded");
    EXPECT_EQ(Jestrakx_SaveRvm(s, path("r.rvm").c_str()), 1);
    expectError(2, "no BSX file loaded");
    EXPECT_TRUE(sim().requests().empty());
    EXPECT_FALSE(std::filesystem::exists(path("r.rvm")));
    EXPECT_EQ(Jestrakx_Test(s, nullptr), 1);
    expectError(2, "invalid parameter");
    EXPECT_EQ(close(s), 0);

    s = loaded();
    ASSERT_NE(s, nullptr);
    const int runs = ctl().runsStarted(); // the pod activation ran the reset program
    // A run that enables no TAP would test nothing and pass.
    test = testRun(1, 0);
    EXPECT_EQ(Jestrakx_Test(s, &test), 1);
    expectError(2, "no TAP enabled");
    program = programRun(0x10);
    EXPECT_EQ(Jestrakx_Program(s, &program), 1);
    expectError(2, "no TAP enabled");
    program = programRun();
    // A mode other than 1 to 3 fails after the TAP and frequency checks, before the start.
    test = testRun(4);
    EXPECT_EQ(Jestrakx_Test(s, &test), 1);
    expectError(2, "invalid parameter");
    test.frequencyKHz = 0;
    EXPECT_EQ(Jestrakx_Test(s, &test), 1);
    expectError(2, "frequency out of range");
    program.frequencyKHz = 0;
    EXPECT_EQ(Jestrakx_Program(s, &program), 1);
    expectError(2, "frequency out of range");
    EXPECT_EQ(ctl().runsStarted(), runs);
    EXPECT_EQ(close(s), 0);

    // A program run on the QV5802; a run without a pod; a selected TAP that is missing.
    configure("PCI5820_2 pci type=QV5802\nPCI5820_3 pci type=QV5822 pod=3\n"
              "PCI5820_5 pci type=QV5822 taps=0,none,0,0\n");
    s = loaded("PCI2");
    program = programRun();
    EXPECT_EQ(Jestrakx_Program(s, &program), 1);
    expectError(2, "not supported on a QV 5802 controller");
    test = testRun(1);
    EXPECT_EQ(Jestrakx_Test(s, &test), 0);
    EXPECT_EQ(close(s), 0);

    s = open("PCI3");
    BsxSpec spec;
    spec.flags = quorvel::bsx::kFlagAlways;
    spec.tpm1 = pattern(10, 1);
    ASSERT_EQ(Jestrakx_LoadBsx(s, bsx("p.bsx", spec).c_str()), 0);
    EXPECT_EQ(Jestrakx_Test(s, &test), 1);
    expectError(2, "pod not detected");
    EXPECT_EQ(close(s), 0);

    s = loaded("PCI5");
    test = testRun(1, 0x2);
    EXPECT_EQ(Jestrakx_Test(s, &test), 1);
    expectError(2, "required TAP not detected");
    test = testRun(1, 0xD);
    EXPECT_EQ(Jestrakx_Test(s, &test), 0) << lastError().text;
}

TEST_F(RunsTest, SaveRvmWritesTheResultMemoryAsLongAsTheEvmSection)
{
    ICLHandle* s = open("PCI0");
    ASSERT_NE(s, nullptr);
    BsxSpec spec;
    spec.tpm1 = pattern(10, 1);
    spec.evm = pattern(0x30000, 2); // two transfer blocks
    spec.xvm = pattern(0x30000, 3);
    ASSERT_EQ(Jestrakx_LoadBsx(s, bsx("r.bsx", spec).c_str()), 0) << lastError().text;
    const Bytes results = pattern(0x30010, 4);
    ctl().setMemory(5, 0, results);
    ASSERT_EQ(Jestrakx_SaveRvm(s, path("r.rvm").c_str()), 0) << lastError().text;
    // The device interface reads the result memory one address further on.
    EXPECT_EQ(readFile(path("r.rvm")), Bytes(results.begin() + 1, results.begin() + 1 + 0x30000));

    spec.evm.clear();
    spec.xvm.clear();
    ASSERT_EQ(Jestrakx_LoadBsx(s, bsx("e.bsx", spec).c_str()), 0);
    ASSERT_EQ(Jestrakx_SaveRvm(s, path("e.rvm").c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(path("e.rvm")));
    EXPECT_TRUE(readFile(path("e.rvm")).empty());

    EXPECT_EQ(Jestrakx_SaveRvm(s, path("no/such/folder.rvm").c_str()), 1);
    expectError(2, "opening file failed");

    // A full disk (a file-size limit): the write is named as what failed, not the controller, and
    // the earlier result file stays as it was, with no temporary beside it.
    spec.evm = pattern(0x30000, 2);
    spec.xvm = pattern(0x30000, 3);
    ASSERT_EQ(Jestrakx_LoadBsx(s, bsx("r.bsx", spec).c_str()), 0) << lastError().text;
    const Bytes earlier = readFile(path("r.rvm"));
    int32_t saved = 0;
    {
        const qvp::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.set());
        saved = Jestrakx_SaveRvm(s, path("r.rvm").c_str());
    }
    EXPECT_EQ(saved, 1);
    expectError(2, "writing to file failed");
    EXPECT_EQ(readFile(path("r.rvm")), earlier);
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path("r.rvm")).parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".r.rvm"), std::string::npos) << entry.path();
    // A folder under the name is no file to replace.
    std::filesystem::create_directory(path("d.rvm"));
    EXPECT_EQ(Jestrakx_SaveRvm(s, path("d.rvm").c_str()), 1);
    expectError(2, "opening file failed");
    EXPECT_TRUE(std::filesystem::is_directory(path("d.rvm")));
}

} // namespace
