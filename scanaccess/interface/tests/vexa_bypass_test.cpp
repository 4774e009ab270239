// Boards whose chains hold devices kept in BYPASS beside the two devices that do the boundary-scan
// work, written by the GEN/VDF writer from BSDL files: drives of one EXTEST device are read by the
// other through the functional-test scan interface, in both access modes and both directions.
#include "kavren/vexa.h"

#include <mordik/mordik.h>
#include <pirrel/pirrelsim.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string kDeviceBsdl = QV_SOURCE_DIR "/../../../parsers/functest/genvdf/tests/data/bsdl/";

std::string sharedBsdl(const char *file)
{
    const char *shared = std::getenv("QV_SHARED_DATA_DIR");
    return std::string(shared ? shared : "") + "/bsdl/" + file;
}

std::string errorText()
{
    int code = -1;
    return vexa_GetLastError(&code);
}

// One part of a chain: its name, BSDL file and the instruction the writer is told (none: its own).
struct Part
{
    std::string name, bsdl;
    const char *instruction = nullptr;
};

// The two EXTEST devices (DEV_A: Q is pin 8, A is pin 9) and the parts kept in BYPASS: a processor
// told BYPASS, a part with nothing to scan and a debug-only part the writer puts in BYPASS itself.
Part extest(const char *name) { return {name, kDeviceBsdl + "dev_a.bsd"}; }
Part processor(const char *name) { return {name, sharedBsdl("STM32L431_433_443_LQFP64.bsdl"), "BYPASS"}; }
Part nothingToScan(const char *name) { return {name, kDeviceBsdl + "dev_b.bsd"}; }
Part debugOnly(const char *name) { return {name, sharedBsdl("CortexMx.bsd")}; }

using Chain = std::vector<Part>; // TDI first

struct Shape
{
    const char *label;
    std::vector<Chain> taps;
    bool conPath = false; // a path device in BYPASS ahead of board TAP1 on tester TAP1
};

class VexaBypass : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("vexa_bypass_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const char *board = std::getenv("PIRREL_BOARD");
        savedBoard = board ? board : "";
    }
    void TearDown() override
    {
        vexa_CloseVexa();
        std::filesystem::remove_all(dir);
        ::setenv("PIRREL_BOARD", savedBoard.c_str(), 1);
    }

    // GEN and VDF by the writer, the simulated board with nets A.Q-B.A and B.Q-A.A, and the CON file.
    void writeProject(const Shape &shape)
    {
        std::vector<std::vector<PartData>> parts;
        std::vector<std::vector<PartData *>> pointers;
        std::vector<ChainData> chains;
        std::string board = "board bp\n";
        if (shape.conPath)
            board += "tap 1\n  device P9 " + kDeviceBsdl + "dev_b.bsd\n";
        for (size_t t = 0; t < shape.taps.size(); ++t) {
            if (!(shape.conPath && t == 0))
                board += "tap " + std::to_string(t + 1) + "\n";
            parts.emplace_back();
            // The writer lists a channel's parts from TDO to TDI.
            for (auto p = shape.taps[t].rbegin(); p != shape.taps[t].rend(); ++p)
                parts.back().push_back({0, const_cast<char *>(p->name.c_str()), nullptr,
                                        const_cast<char *>(p->instruction), const_cast<char *>(p->bsdl.c_str()),
                                        nullptr});
            for (const Part &p : shape.taps[t])
                board += "  device " + p.name + " " + p.bsdl + "\n";
        }
        for (auto &list : parts) {
            pointers.emplace_back();
            for (PartData &p : list)
                pointers.back().push_back(&p);
        }
        for (size_t t = 0; t < parts.size(); ++t)
            chains.push_back({static_cast<int>(parts[t].size()), pointers[t].data(), static_cast<int>(t + 1)});
        std::vector<ChainData *> chainPointers;
        for (ChainData &c : chains)
            chainPointers.push_back(&c);
        std::string design = "bp", gen = (dir / "bp.gen").string(), vdf = (dir / "bp.vdf").string();
        ProjectData project{design.data(), gen.data(), vdf.data(), static_cast<int>(chains.size()),
                            chainPointers.data(), 0};
        EngineContext quiet{};
        ASSERT_EQ(WriteAllFile(&quiet, &project), 0);
        board += "net NAB A.Q B.A\nnet NBA B.Q A.A\n";
        std::ofstream((dir / "bp.board").string()) << board;
        if (shape.conPath) {
            std::string con = "CON_SYNTAX_VERSION 1.0\nTRST_FREE\nTESTER_CHANNEL TAP1\nIR_SHIFT\nTAP1 111\n"
                              "END_IR_SHIFT\nDR_SHIFT\nTAP1 0\nEND_DR_SHIFT\nEND_TESTER_CHANNEL\n";
            for (size_t t = 2; t <= shape.taps.size(); ++t)
                con += "TESTER_CHANNEL TAP" + std::to_string(t) + "\nTAP" + std::to_string(t) + "\nEND_TESTER_CHANNEL\n";
            std::ofstream((dir / "bp.con").string()) << con;
        }
    }

    int open(const Shape &shape)
    {
        ::setenv("PIRREL_BOARD", (dir / "bp.board").c_str(), 1);
        int r = vexa_Initialize(dir.c_str(), "bp", "boardsim", 1);
        if (r == 0 && shape.conPath)
            r = vexa_ReadCNNData();
        return r;
    }

    std::filesystem::path dir;
    std::string savedBoard;
};

TEST_F(VexaBypass, ANetBetweenTwoExtestDevicesFollowsTheDrive)
{
    const std::vector<Shape> shapes = {
        {"no device in BYPASS", {{extest("A"), extest("B")}}},
        {"processor at the TDI end", {{processor("P"), extest("A"), extest("B")}}},
        {"processor at the TDO end", {{extest("A"), extest("B"), processor("P")}}},
        {"processor between the two", {{extest("A"), processor("P"), extest("B")}}},
        {"two of them", {{processor("P"), extest("A"), nothingToScan("N"), extest("B")}}},
        {"a debug-only part", {{debugOnly("D"), extest("A"), extest("B")}}},
        {"two TAPs, processor ahead of A", {{processor("P"), extest("A")}, {extest("B")}}},
        {"two TAPs, processor behind A", {{extest("A"), processor("P")}, {extest("B")}}},
        {"two TAPs, debug-only part ahead of B", {{extest("A")}, {debugOnly("D"), extest("B")}}},
        {"CON path, processor at the TDI end", {{processor("P"), extest("A"), extest("B")}}, true},
        {"CON path, two TAPs", {{processor("P"), extest("A")}, {nothingToScan("N"), extest("B")}}, true},
    };
    const std::vector<std::vector<int>> patterns = {{1, 0, 1, 0}, {0, 1, 0, 1}};
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.label);
        writeProject(shape);
        ASSERT_EQ(open(shape), 0) << errorText();
        for (int mode : {1, 0}) {
            vexa_SetIAMode(mode);
            for (const auto &[from, to] : {std::pair{"A", "B"}, std::pair{"B", "A"}}) {
                for (const auto &pattern : patterns) {
                    for (int level : pattern) {
                        const std::string pin = std::string(from) + ".8";
                        ASSERT_EQ(level ? vexa_DriveHigh(pin.c_str()) : vexa_DriveLow(pin.c_str()), 0) << errorText();
                        ASSERT_EQ(vexa_Scan(), 0) << errorText();
                        ASSERT_EQ(vexa_Scan(), 0) << errorText();
                        int code = -1;
                        EXPECT_EQ(vexa_GetVar((std::string(to) + ".9").c_str(), &code), level)
                            << "mode " << mode << ", " << from << " drives " << level << ": " << errorText();
                        EXPECT_EQ(code, 0);
                    }
                }
                ASSERT_EQ(vexa_HighZ((std::string(from) + ".8").c_str()), 0);
            }
        }
        vexa_CloseVexa();
    }
}

} // namespace
