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
        if (r == 0 && shape.conPath)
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
