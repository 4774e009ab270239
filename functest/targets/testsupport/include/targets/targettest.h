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
#include <functional>
#include <string>
#include <vector>

extern "C" {
int32_t Init(void **, const RunTimeServices *, const char *, const char *);
int32_t Close(void **);
int32_t GetErrorMessage(void *, char *, int32_t);
int32_t EnterDebug(void *);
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

    // A library's table of board faults. Each row opens a board of one device U1 (the processor
    // line with the row's options; the debug line only when the row gives options, else the device
    // has no debug system and stays in BYPASS) and checks: a read before any EnterDebug fails with
    // gateCode (a row may give another BSDL, one whose instructions leave the library's opcodes
    // in BYPASS); EnterDebug's result and code (and text when given); a word read and a word write at
    // address, their result and the code of a failure, the value and memory left as they were on
    // a failure; after a failed EnterDebug every call of after fails with gateCode, after a good
    // one the session goes on at goodAddress.
    struct FaultRow {
        const char *name;
        const char *debug; // the debug line's options; null: no debug system
        int32_t enter, enterCode;
        int32_t access, accessCode; // the read's and the write's
        const char *processor = "";
        const char *text = nullptr; // EnterDebug's message
        int32_t writeCode = 0;      // the write's code of a failure when it is not accessCode
        const char *bsdl = nullptr; // another device's BSDL in place of the table's
    };
    struct FaultTable {
        std::string board, device, model; // "board NAME\ntap 1\n", the device line's BSDL, the model
        const char *scope;
        uint32_t address, goodAddress;
        int32_t gateCode;
        std::function<int32_t(uint32_t, uint32_t *)> read;
        std::function<int32_t(uint32_t, uint32_t)> write;
        std::vector<std::function<int32_t()>> after;
        std::function<void()> beforeOpen = [] {};
        std::function<void()> afterGoodEntry = [] {}; // more checks where EnterDebug succeeded
    };
    void checkFaultRows(const FaultTable &t, const std::vector<FaultRow> &rows)
    {
        for (const FaultRow &row : rows) {
            SCOPED_TRACE(row.name);
            t.beforeOpen();
            openText(t.board + "  device U1 " + (row.bsdl ? row.bsdl : t.device) + "\nprocessor U1" + row.processor + "\n" +
                     (row.debug ? "debug U1 " + t.model + (*row.debug ? " " : "") + row.debug + "\n" : ""));
            ASSERT_EQ(Init(&handle, services, t.scope, "U1"), 0);
            core().write(t.address, 0x11223344, 4);
            uint32_t v = 0x77;
            EXPECT_EQ(t.read(t.address, &v), 2) << "before any EnterDebug";
            EXPECT_EQ(code(), t.gateCode);
            EXPECT_EQ(EnterDebug(handle), row.enter);
            if (row.enter) {
                EXPECT_EQ(code(), row.enterCode);
                if (row.text) {
                    EXPECT_EQ(message(), row.text);
                }
            }
            // A success leaves the code of the last failure.
            const int32_t accessCode = row.access ? row.accessCode : code();
            EXPECT_EQ(t.read(t.address, &v), row.access);
            EXPECT_EQ(code(), accessCode);
            EXPECT_EQ(v, row.access ? 0x77u : 0x11223344u);
            EXPECT_EQ(t.write(t.address, 0xA5A5A5A5), row.access);
            EXPECT_EQ(code(), row.access && row.writeCode ? row.writeCode : accessCode);
            EXPECT_EQ(core().read(t.address, 4), row.access ? 0x11223344u : 0xA5A5A5A5u);
            if (row.enter) {
                for (size_t i = 0; i < t.after.size(); ++i) {
                    EXPECT_EQ(t.after[i](), 2) << "call " << i << " after the failed EnterDebug";
                    EXPECT_EQ(code(), t.gateCode) << "call " << i;
                }
            } else {
                ASSERT_EQ(t.write(t.goodAddress, 0x600DF00D), 0) << message();
                ASSERT_EQ(t.read(t.goodAddress, &v), 0) << message();
                EXPECT_EQ(v, 0x600DF00Du);
                t.afterGoodEntry();
            }
            TearDown();
        }
    }

    SflHandle table = nullptr;
    const RunTimeServices *services = nullptr;
    void *handle = nullptr;
};

} // namespace targettest
