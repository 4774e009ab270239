// The library as the run time loads it: its exports reach libvexa_64's operations.
#include <pelvarn/i2c.h>
#include <vexa/vexasim.h>
#include <kavren/vexa.h>

#include <gtest/gtest.h>

#include <string>

TEST(PelvarnLoaded, ExportsReportThroughTheRunTime)
{
    VexaSim_Reset();
    int code = 0;
    EXPECT_EQ(2, VexaI2c_CreateInterface(" ", "SCL", "SDA"));
    EXPECT_EQ(std::string("VEXA Serial Protocol Extensions: illegal I2C interface name specification"),
              vexa_GetLastError(&code));
    EXPECT_EQ(2, code);

    // Without an open project the board list fails: the run time's code and text come back.
    VexaSim_SetAlias("SCL", "U1.PA0");
    VexaSim_SetAlias("SDA", "U1.PA1");
    const int r = VexaI2c_CreateInterface("bus", "SCL", "SDA");
    EXPECT_NE(0, r);
    vexa_GetLastError(&code);
    EXPECT_EQ(r, code);
    bool askedBoards = false;
    for (int i = 0; i < VexaSim_CallLogCount(); ++i)
        askedBoards = askedBoards || std::string(VexaSim_CallLogLine(i)).rfind("vexa_GetBoardList", 0) == 0;
    EXPECT_TRUE(askedBoards);
}
