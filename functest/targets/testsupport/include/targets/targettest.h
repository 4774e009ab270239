// Tests of a processor library on a simulated board: the scan session, the run time's service
// table over it, the board's processor model and the library's error message. Each test program
// links one library, whose exports share these names.
#pragma once

#include <targets/frame.h>
#include <vexa/vexaservices.h>

#include <boardsim/board.h>
#include <pirrel/pirrelsim.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

extern "C" {
int32_t Init(void **, const RunTimeServices *, const char *, const char *);
int32_t Close(void **);
int32_t GetErrorMessage(void *, char *, int32_t);
}

namespace targettest {

class TargetTest : public ::testing::Test {
protected:
    // Opens a board file as the scan session's board and attaches the service table.
    void openFile(const std::string &path)
    {
        table = SflInit("boardsim", 0);
        ASSERT_NE(table, nullptr);
        const std::string text = "board=" + path;
        ASSERT_EQ(SFL_OP(table, open_sfl)(text.c_str()), 0) << PirrelSim_BoardError();
        services = vexasim::attachServices();
        ASSERT_NE(services, nullptr);
    }
    // The same for board text written to a private file first.
    void openText(const std::string &boardText)
    {
        const std::string path = std::string(QV_BINARY_DIR) + "/targettest_" + std::to_string(::getpid()) + ".board";
        std::ofstream(path) << boardText;
        openFile(path);
        std::remove(path.c_str());
    }
    void TearDown() override
    {
        Close(&handle);
        if (table) {
            SFL_OP(table, close_sfl)();
            SflExit(table);
        }
        table = nullptr;
    }
    // The scan session's board, a device's processor and its debug model as the model's own type
    // (null when the device's debug logic is of another type).
    static boardsim::Board &sessionBoard() { return *static_cast<boardsim::Board *>(PirrelSim_SessionBoard(nullptr)); }
    static boardsim::Processor &core(const char *device = "U1") { return *sessionBoard().processor(device); }
    template <class Model = boardsim::DebugLogic>
    static Model *debugModel(const char *device = "U1")
    {
        return dynamic_cast<Model *>(sessionBoard().findDevice(device)->debugLogic());
    }
    // The error code in the frame's handle head (libraries whose handle starts with it).
    int32_t code() const { return static_cast<const qvtarget::DebugHandle *>(handle)->errorCode; }
    std::string message()
    {
        char text[2048] = {};
        EXPECT_EQ(GetErrorMessage(handle, text, sizeof text), 0);
        return text;
    }

    SflHandle table = nullptr;
    const RunTimeServices *services = nullptr;
    void *handle = nullptr;
};

} // namespace targettest
