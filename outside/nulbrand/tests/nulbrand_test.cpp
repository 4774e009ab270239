// The project-file library stand-in: project files, ganging information and results.
#include <nulbrand/nulbrand.h>
#include <pirrel/pirrelsim.h>

#include "enginecontext.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_messages;

int collect(void *, const EngineMessage *m)
{
    // Copies the text, so the tests can inspect it after the call that sent it has returned.
    g_messages.push_back(m->text);
    return 0;
}

// Asks for a stop at every poll, so a project ends before its first step.
int32_t stop(void *) { return EnginePoll_Stop; }

void writeFile(const std::string &name, const std::string &text)
{
    std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
}

const std::string kData = QV_SOURCE_DIR "/../../../programmer/tests/data";

// Each test works in a folder of its own: the project, SVF and error files keep their short names
// (the messages show them), and tests running at the same time do not share them.
class Nulbrand : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = std::filesystem::current_path();
        char pattern[] = "nulbrand_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        // mkdtemp has filled in the pattern in place. The path is made absolute before the change
        // of folder, because the relative name would no longer lead there afterwards.
        folder_ = std::filesystem::absolute(pattern);
        std::filesystem::current_path(folder_);
    }
    void TearDown() override
    {
        // Leaves the folder before deleting it; the error_code overload keeps a failed removal
        // from throwing during teardown.
        std::filesystem::current_path(previous_);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    std::filesystem::path previous_, folder_;
};

} // namespace

TEST_F(Nulbrand, MalformedProjectsGiveNoProject)
{
    EngineContext ctx{};
    ctx.messageCallback = collect;
    ctx.verbosity = 1;
    // The number in parentheses is the line where reading stopped: 0 for the empty file, and the
    // last line read when the project ends without a step.
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"", "Error: bad.jpf(0): keyword JPF expected"},
        {"JPF 1.0\n", "Error: bad.jpf(1): no SVF step"},
        {"JPF 1.0\nTAP 0\nSVF a.svf\n", "Error: bad.jpf(2): tester TAP 1 to 32 expected"},
        {"JPF 1.0\nGANGING 1x\nSVF a.svf\n", "Error: bad.jpf(2): tester TAP digits expected"},
        {"JPF 1.0\nSTEP a.svf\n", "Error: bad.jpf(2): unknown keyword"},
        {"JPF 1.0\nSVF\n", "Error: bad.jpf(2): keyword with one value expected"},
    };
    for (const Case &c : cases) {
        writeFile("bad.jpf", c.text);
        // Cleared for each case, so that the last message cannot come from the case before.
        g_messages.clear();
        // The name is given without its suffix, so these cases also cover the adding of ".jpf".
        EXPECT_EQ(Nulbrand_Create("bad", 0, &ctx), nullptr) << c.text;
        ASSERT_FALSE(g_messages.empty());
        EXPECT_EQ(g_messages.back(), c.message) << c.text;
    }
    EXPECT_EQ(Nulbrand_Create("missing", 0, &ctx), nullptr);
    EXPECT_EQ(g_messages.back(), "Error: Unable to open project file 'missing.jpf'");
}

TEST_F(Nulbrand, RunsStepsReportsTapsAndStops)
{
    std::ifstream svf(kData + "/idcode.svf", std::ios::binary);
    writeFile("p.svf", std::string(std::istreambuf_iterator<char>(svf), std::istreambuf_iterator<char>()));
    // Both steps name the same file, once quoted and once plain, and the comment line must be
    // skipped.
    writeFile("p.jpf", "JPF 1.0\n! two steps\nTAP 1\nGANGING 1\nSVF \"p.svf\"\nSVF p.svf\n");
    SflHandle t = SflInit("boardsim", 0);
    ASSERT_NE(t, nullptr);
    // The board description with a fault is what makes the first step answer 1 below.
    ASSERT_EQ(SFL_OP(t, open_sfl)((kData + "/one-fault.board").c_str()), 0);
    ASSERT_EQ(Nulbrand_Init(t), 0);
    EngineContext ctx{};
    ctx.messageCallback = collect;
    ctx.verbosity = 2;
    NulbrandProject *p = Nulbrand_Create("p.jpf", 0, &ctx);
    ASSERT_NE(p, nullptr);
    char taps[NULBRAND_TAPS_BUFFER];
    EXPECT_EQ(Nulbrand_GetTesterTaps(p, taps), 0);
    EXPECT_STREQ(taps, "1");
    ProjectRunInfo info{};
    info.errorFile = "error.err";
    info.flags = PROJECT_FLAG_PER_TAP; // status mode: the failing TAP without ganging
    info.frequency = 1000;
    g_messages.clear();
    // The info has no ganging text, so the failing TAP comes from the project's TAP 1, which is
    // bit 0 and gives the mask 1. The project's own GANGING line does not enter the run.
    EXPECT_EQ(Nulbrand_Execute(p, t, &info, "SN42", &ctx), 1);
    EXPECT_EQ(ctx.result, 1);
    EXPECT_EQ(info.failingTaps, 1u);
    EXPECT_NE(std::find(g_messages.begin(), g_messages.end(), "Board serial ID: SN42"), g_messages.end());
    // The first step failed: the second does not run.
    EXPECT_EQ(std::count(g_messages.begin(), g_messages.end(), std::string("Executing p.svf")), 1);
    // A stop request ends the project with 2.
    ctx.pollCallback = stop;
    // The poll comes before each step, so the stop takes effect before the SVF file is played
    // again.
    EXPECT_EQ(Nulbrand_Execute(p, t, &info, "", &ctx), 2);
    EXPECT_EQ(ctx.result, 2);
    // A null project is answered with 2 as well, through the parameter check.
    EXPECT_EQ(Nulbrand_Execute(nullptr, t, &info, "", &ctx), 2);
    SFL_OP(t, close_sfl)();
    // Ends the library while the table still exists; p is invalid from here on, and SflExit
    // releases the table last.
    Nulbrand_Exit(t);
    SflExit(t);
}
