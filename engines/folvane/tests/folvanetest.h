// The player on the simulated board cpuboard: the scan session, the project written by the GEN/VDF
// writer into a private folder, runs of FOLVANE text with their messages, and the call logs of the
// run time and of the processor access.
#pragma once

#include "folvane/folvane.h"

#include <boardsim/board.h>
#include <dalvorn/dalvornsim.h>
#include <enginecontext.h>
#include <mordik/mordik.h>
#include <pirrel/pirrelsim.h>
#include <qvplatform/clock.h>
#include <vexa/vexasim.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace folvanetest {

// Gives each test a fresh fixture around one player run. SetUp opens the board, writes the project
// into a private folder, clears the call logs and fills the context and info that run() hands to
// execute. A derived fixture must set execute before run() is called, as LinkedPlayer does in its
// constructor and LoadedPlayer in load(). The player's messages come back through collect and are
// read with texts() or errors().
inline const std::string kData = QV_SOURCE_DIR "/data";

struct Message {
    int kind, level, value;
    std::string text;
};

// A file that cannot be opened reads as an empty string, so a test that cares about absence has to
// check for existence separately.
inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> vexaLog()
{
    std::vector<std::string> lines;
    for (int32_t i = 0; i < VexaSim_CallLogCount(); ++i)
        lines.push_back(VexaSim_CallLogLine(i));
    return lines;
}

// The processor-access calls, each without its result and out-value.
inline std::vector<std::string> dalvornCalls()
{
    std::vector<std::string> lines;
    for (int32_t i = 0; i < DalvornSim_CallLogCount(); ++i)
        lines.push_back(DalvornSim_CallLogLine(i));
    return lines;
}

inline bool contains(const std::vector<std::string> &lines, const std::string &prefix)
{
    // Searching backwards from position 0 can match only at the start of the line, which makes
    // this a prefix test.
    for (const std::string &l : lines)
        if (l.rfind(prefix, 0) == 0)
            return true;
    return false;
}

using ExecuteFunction = int (*)(SflHandle, EngineContext *, FolvaneInfo *);

class PlayerTest : public ::testing::Test {
protected:
    // The player's entry: linked, or resolved from a copy of the library loaded by the test.
    ExecuteFunction execute = nullptr;

    void SetUp() override
    {
        qvp::clock::useVirtualClock();
        // The process id keeps test programs that run at the same time apart; tests within one
        // process share the name, so leftovers are removed first.
        dir = std::filesystem::temp_directory_path() / ("folvane_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        setenv("PIRREL_BOARD", (kData + "/cpuboard.board").c_str(), 1);
        table = SflInit("boardsim", 0);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(SFL_OP(table, open_sfl)(""), 0) << PirrelSim_BoardError();
        writeProject();
        // Reset after the session and project set-up, so that a test can expect a count of 0 when
        // the player made no call.
        VexaSim_Reset();
        DalvornSim_Reset();
        context.messageCallback = &PlayerTest::collect;
        context.messageUserData = this;
        context.verbosity = 3;
        info = FolvaneInfo{0, nullptr, "", nullptr, projectPath.c_str(), "cpuboard", 0, 0, 0};
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when the table may still be null.
        if (table) {
            SFL_OP(table, close_sfl)();
            SflExit(table);
        }
        std::filesystem::remove_all(dir);
    }

    void writeProject()
    {
        projectPath = dir.string();
        std::string shared = QV_SHARED_DATA_DIR;
        std::string cpu = shared + "/bsdl/CortexMx.bsd", mcu = shared + "/bsdl/STM32L431_433_443_LQFP64.bsdl";
        std::string u1 = "U1", u2 = "U2";
        PartData parts[2] = {{0, u2.data(), nullptr, nullptr, mcu.data(), nullptr},
                             {0, u1.data(), nullptr, nullptr, cpu.data(), nullptr}}; // TDO first
        PartData *chainParts[2] = {&parts[0], &parts[1]};
        ChainData chain{2, chainParts, 1};
        ChainData *chains[] = {&chain};
        std::string design = "cpuboard", gen = projectPath + "/cpuboard.gen", vdf = projectPath + "/cpuboard.vdf";
        ProjectData project{design.data(), gen.data(), vdf.data(), 1, chains, 1};
        // A context without callbacks keeps the writer's messages out of the list the tests
        // compare.
        EngineContext quiet{};
        ASSERT_EQ(WriteAllFile(&quiet, &project), 0);
        for (const char *cnn : {"cpuboard.cnn", "cpuboardRTI.cnn"})
            std::filesystem::copy_file(kData + "/" + cnn, dir / cnn);
    }

    static int collect(void *self, const EngineMessage *m)
    {
        auto *t = static_cast<PlayerTest *>(self);
        // The text is copied because tests read it after the callback has returned; a null text
        // becomes an empty string, since std::string cannot be built from null.
        t->messages.push_back(Message{m->kind, m->level, m->value, m->text ? m->text : ""});
        return 0;
    }

    std::string file(const std::string &name, const std::string &text)
    {
        const std::string path = (dir / name).string();
        // The temporary stream closes at the end of this statement, so the content is on file
        // before the path is used.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Runs FOLVANE text on the processor U1 (core CORTEXM unless the text's Init names another).
    int run(const std::string &folvane, const std::string &header = "Init(\"CORTEXM\", \"cpuboard\", \"U1\")\n")
    {
        fvPath = file("t.fv", header + folvane);
        // The info keeps only a pointer, so the path lives in a member that outlasts this call.
        info.folvaneFile = fvPath.c_str();
        // Only messages start afresh here; the call logs keep growing across runs until a test
        // clears them.
        messages.clear();
        return execute(table, &context, &info);
    }

    // The texts of the messages of a kind.
    std::vector<std::string> texts(int kind) const
    {
        std::vector<std::string> out;
        for (const Message &m : messages)
            if (m.kind == kind)
                out.push_back(m.text);
        return out;
    }
    std::vector<std::string> errors() const { return texts(EngineMessage_Error); }

    boardsim::Processor &cpu()
    {
        auto *board = static_cast<boardsim::Board *>(PirrelSim_SessionBoard(nullptr));
        return *board->processor("U1");
    }

    std::filesystem::path dir;
    std::string projectPath, fvPath;
    SflHandle table = nullptr;
    EngineContext context{};
    FolvaneInfo info{};
    std::vector<Message> messages;
};

} // namespace folvanetest
