// End to end with the SVF player: the player's SVF files run on the simulated board, passing and
// with injected faults; their error files give reports of all four types equal to the golden
// files (version stamp and date masked). QV_UPDATE_GOLDEN=1 writes the golden files anew.
#include "reporttest.h"

#include <scanfunction/sfl.h>
#include <svf/svfplayer.h>

#include <dlfcn.h>

using namespace reporttest;

namespace {

const std::string kPlayerData = QV_SVF_PLAYER_DATA;

struct RunCase {
    const char *name; // golden files <name>.type<N>
    const char *svf;
    const char *fault; // null: the passing run
};

const RunCase kRuns[] = {
    {"idcode_pass", "idcode.svf", nullptr},
    {"idcode_fail", "idcode.svf", "idcode U2 0x01B7DFB1"},
    {"extest_pass", "extest.svf", nullptr},
    {"extest_fail", "extest.svf", "stuck N0 0"},
    {"pio_pass", "pio.svf", nullptr},
    {"pio_fail", "pio.svf", "stuck NPIO2 0"},
};

class EndToEnd : public ReportTest, public ::testing::WithParamInterface<RunCase> {
protected:
    void TearDown() override
    {
        if (table)
            reinterpret_cast<SflExit_fn>(dlsym(pirrel, "SflExit"))(table);
        ReportTest::TearDown();
    }
    void *pirrel = nullptr;
    SflHandle table = nullptr;
};

TEST_P(EndToEnd, ReportsOfThePlayersErrorFileEqualTheGoldenFiles)
{
    const RunCase &c = GetParam();
    pirrel = dlopen((std::string(QV_PIRREL_LIBDIR) + "/libpirrel_64.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(pirrel, nullptr) << dlerror();
    table = reinterpret_cast<SflInit_fn>(dlsym(pirrel, "SflInit"))("boardsim", 0);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(SFL_OP(table, open_sfl)(("board=" + kPlayerData + "/svf3.board").c_str()), 0);
    if (c.fault) {
        auto addFault = reinterpret_cast<int32_t (*)(const char *)>(dlsym(pirrel, "PirrelSim_AddFault"));
        ASSERT_EQ(addFault(c.fault), 0);
    }

    // The run takes place in the temporary folder with relative names, so that the error file
    // names the SVF file as the golden reports show it.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    write(c.svf, readFile(kPlayerData + "/" + c.svf));
    const std::string stem = std::string(c.svf).substr(0, std::string(c.svf).find('.'));
    const std::string err = stem + ".err";
    const std::string map = kPlayerData + "/pio.map";
    SvfInfo svf{};
    svf.svfSource = c.svf;
    svf.errorFile = err.c_str();
    svf.tckFrequency = 10000;
    svf.tap = 1;
    if (stem == "pio") {
        svf.flags = SVF_FLAG_PIO;
        svf.pioMappingFile = map.c_str();
    }
    EXPECT_EQ(Svf_Execute(table, &ctx, &svf), c.fault ? 1 : 0);
    ASSERT_TRUE(std::filesystem::exists(path(err)));

    for (uint32_t type : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(type);
        messages.clear();
        const std::string out = stem + ".report";
        ImbrelInfo i = info(err, out, type);
        EXPECT_EQ(run(i), 0);
        EXPECT_EQ(ctx.result, c.fault ? 1 : 0);
        EXPECT_EQ(ctx.busy, 0);
        EXPECT_TRUE(texts(EngineMessage_Error).empty());
        EXPECT_TRUE(texts(EngineMessage_Warning).empty());
        const std::string report = readFile(path(out));
        const std::string golden = kData + "golden/" + c.name + ".type" + std::to_string(type);
        if (std::getenv("QV_UPDATE_GOLDEN"))
            std::ofstream(golden, std::ios::binary) << masked(report);
        EXPECT_EQ(masked(report), readFile(golden)) << golden;
        if (type == 1) {
            EXPECT_EQ(xhtmlProblems(path(out)), "");
        }
        if (c.fault && type == 2) {
            EXPECT_NE(report.find("\x1b[7m"), std::string::npos);
        }
        if (c.fault && type == 4) {
            EXPECT_NE(report.find(">>"), std::string::npos);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PlayerFiles, EndToEnd, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<RunCase> &p) { return std::string(p.param.name); });

} // namespace
