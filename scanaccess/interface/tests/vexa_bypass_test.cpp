// Boards whose chains hold devices kept in BYPASS beside the two devices that do the boundary-scan
// work, written by the GEN/VDF writer from BSDL files: drives of one EXTEST device are read by the
// other through the functional-test scan interface, in both access modes and both directions.
#include "kavren/vexa.h"

#include "bypassboards.h"

#include <pirrel/pirrelsim.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace bypassboards;

std::string errorText()
{
    int code = -1;
    return vexa_GetLastError(&code);
}

// Device `from` drives its output (pin 8) to the level, two scans run, and device `to` reads the
// net on its input (pin 9): a scan's capture comes before its update, so the second one reads it.
void driveAndRead(const std::string &from, const std::string &to, int level, int mode)
{
    const std::string pin = from + ".8";
    ASSERT_EQ(level ? vexa_DriveHigh(pin.c_str()) : vexa_DriveLow(pin.c_str()), 0) << errorText();
    ASSERT_EQ(vexa_Scan(), 0) << errorText();
    ASSERT_EQ(vexa_Scan(), 0) << errorText();
    int code = -1;
    EXPECT_EQ(vexa_GetVar((to + ".9").c_str(), &code), level)
        << "mode " << mode << ", " << from << " drives " << level << ": " << errorText();
    EXPECT_EQ(code, 0);
}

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

    void writeProject(const Shape &shape)
    {
        const std::string base = (dir / "bp").string();
        ASSERT_TRUE(bypassboards::writeProject(shape, {base + ".gen", base + ".vdf", base + ".board", base + ".con"}));
    }

    int open(const Shape &shape)
    {
        ::setenv("PIRREL_BOARD", (dir / "bp.board").c_str(), 1);
        int r = vexa_Initialize(dir.c_str(), "bp", "boardsim", 1);
        if (r == 0 && shape.conPath())
            r = vexa_ReadCNNData();
        return r;
    }

    std::filesystem::path dir;
    std::string savedBoard;
};

TEST_F(VexaBypass, ANetBetweenTwoExtestDevicesFollowsTheDrive)
{
    const std::vector<std::vector<int>> patterns = {{1, 0, 1, 0}, {0, 1, 0, 1}};
    for (const Shape &shape : shapes()) {
        SCOPED_TRACE(shape.label);
        writeProject(shape);
        ASSERT_EQ(open(shape), 0) << errorText();
        for (int mode : {1, 0}) {
            vexa_SetIAMode(mode);
            for (const auto &[from, to] : {std::pair{"A", "B"}, std::pair{"B", "A"}}) {
                for (const auto &pattern : patterns) {
                    for (int level : pattern)
                        ASSERT_NO_FATAL_FAILURE(driveAndRead(from, to, level, mode));
                }
                ASSERT_EQ(vexa_HighZ((std::string(from) + ".8").c_str()), 0);
            }
        }
        vexa_CloseVexa();
    }
}

// The first drive comes before the first scan of the project: the scan that brings the devices
// into EXTEST through PRELOAD must leave every EXTEST device driving, whichever end of the chain the
// driving device sits at. The nets float to 1, so the pattern starts with 0.
TEST_F(VexaBypass, ADriveBeforeTheFirstScanReachesTheOtherDevice)
{
    std::vector<Shape> table = shapes();
    // Both EXTEST devices on one TAP and the parts in BYPASS on TAPs of their own.
    table.push_back({"processor alone on TAP2", {{extest("A"), extest("B")}, {processor("P")}}});
    table.push_back({"EXTEST devices on TAP2, processors alone on TAP3",
                     {{extest("A"), extest("B")}, {extest("C"), extest("D")}, {processor("P"), processor("Q")}}});
    for (const Shape &shape : table) {
        SCOPED_TRACE(shape.label);
        writeProject(shape);
        for (int mode : {0, 1}) {
            for (const auto &[from, to] : {std::pair{"A", "B"}, std::pair{"B", "A"}}) {
                ASSERT_EQ(open(shape), 0) << errorText();
                vexa_SetIAMode(mode);
                for (int level : {0, 1, 0, 1})
                    ASSERT_NO_FATAL_FAILURE(driveAndRead(from, to, level, mode));
                vexa_CloseVexa();
            }
        }
    }
}

} // namespace
