// Support of the VIZ tests: the simulated board's GEN and VDF files, variants of them written to a
// private folder, a status record that keeps its messages, and pirrel's call log.
#ifndef QV_VIZ_TESTSUPPORT_H
#define QV_VIZ_TESTSUPPORT_H

#include "viz/vizdatabase.h"

#include <pirrel/pirrelsim.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace viztest {

inline const std::string kGen = QV_SOURCE_DIR "/data/vizboard.gen";
inline const std::string kVdf = QV_SOURCE_DIR "/data/vizboard.vdf";

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using Edits = std::vector<std::pair<std::string, std::string>>;

// A status record whose messages are kept.
struct Status
{
    EngineContext ctx{};
    std::vector<std::string> messages;
    explicit Status(bool callback = true)
    {
        ctx.verbosity = 1;
        if (callback) {
            ctx.messageUserData = this;
            ctx.messageCallback = [](void *u, const EngineMessage *m) {
                static_cast<Status *>(u)->messages.push_back(m->text ? m->text : "");
                return 0;
            };
        }
    }
    bool said(const std::string &text) const
    {
        for (const std::string &m : messages)
            if (m == text)
                return true;
        return false;
    }
};

// The scan library's call log is off unless a program asks for it; these tests read it.
inline const bool kVizTestCallLogOn = (PirrelSim_SetCallLog(1), true);

inline std::vector<std::string> VizTest_callLog()
{
    std::vector<std::string> lines;
    for (int32_t i = 0; i < PirrelSim_CallLogCount(); ++i)
        lines.push_back(PirrelSim_CallLogLine(i));
    return lines;
}

class VizTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("viz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        PirrelSim_ClearCallLog();
        const char *board = std::getenv("PIRREL_BOARD");
        savedBoard = board ? board : "";
    }
    void TearDown() override
    {
        if (vizModule().slot)
            Viz_RemoveDatabase(1);
        std::filesystem::remove_all(dir);
        ::setenv("PIRREL_BOARD", savedBoard.c_str(), 1);
    }

    // A copy of a fixture with each edit's first text replaced (an edit of an absent text fails).
    std::string variant(const std::string &fixture, const Edits &edits, const std::string &name)
    {
        std::string text = readFile(fixture);
        for (auto &[from, to] : edits) {
            const size_t at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos)
                text.replace(at, from.size(), to);
        }
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    int open(const std::string &vdf = kVdf, const std::string &gen = kGen, const char *controller = "boardsim")
    {
        return Viz_ReadDatabase(vdf.c_str(), gen.c_str(), controller, &status.ctx);
    }

    static std::vector<std::string> callLog() { return VizTest_callLog(); }
    static bool logged(const std::string &prefix)
    {
        for (const std::string &l : callLog())
            if (l.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    std::filesystem::path dir;
    Status status;
    std::string savedBoard;
};

// A third board TAP (TAP n, one DEV_B-like device, 5 MHz) in the GEN file and the first configuration.
inline Edits extraTapGen(int n)
{
    const std::string t = std::to_string(n);
    return {{"CHANNEL_DEF SERIAL\n    TAP1 ",
             "CHANNEL_DEF SERIAL\n    TAP" + t + " = U9\n    TCK" + t + " = TCK;\n    TMS" + t + " = TMS;\n    TDO" + t +
                 " = TDO;\n    TDI" + t + " = TDI;\n    FREQ" + t + " = 5000\nEND_DEF\n\nCHANNEL_DEF SERIAL\n    TAP1 "},
            {"SERIAL_CHANNEL TAP2",
             "SERIAL_CHANNEL TAP" + t + "\n  U9 NOTRST\n    IR_LENGTH = 3  IR_CAPTURE (X01)\n    BYPASS 111 BPREG 1 (0)\n"
                 "    EXTEST 000 BSREG 2 (01);\nEND_CHANNEL\n\nSERIAL_CHANNEL TAP2"}};
}
inline Edits extraTapVdf(int n)
{
    return {{"END_CONFIG", "    SERIAL_CHANNEL TAP" + std::to_string(n) + "\n        U9\n            BYPASS;\n    END_CHANNEL\nEND_CONFIG"}};
}

} // namespace viztest

#endif
