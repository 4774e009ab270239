/*
 * Plays the same SVF file through two scan back-ends, the board simulation (boardsim) and the
 * blaster one (quimbel), and requires the same outcome from both. The fixture gives each test a
 * temporary folder and the virtual clock. The tests write their SVF and board files there, and
 * play() opens one back-end, runs the player on it and returns what came out. Both runs read the
 * board from its file, so that file has to be complete before play() is called.
 */
#include <enginecontext.h>
#include <scanfunction/sfl.h>
#include <svf/svfplayer.h>

#include <qvplatform/clock.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

extern "C" {
SflHandle SflInit(const char*, int32_t);
void SflExit(SflHandle);
}

namespace {

// A file that cannot be opened reads as an empty string, with no error of its own.
std::string read(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The -1 defaults match neither 0 nor 1, the results the tests expect, so a run that never started
// cannot count as one of them.
struct Played {
    int result = -1;
    int engineCode = -1;
    std::string errorFile;
    std::string messages;
};

class QuimbelSvf : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvp::clock::useVirtualClock();
        char folder[] = "/tmp/quimbelsvf_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        dir = folder;
        ::setenv("QUARTUS_ROOTDIR", QV_QUARTUS_DIR, 1);
        ::unsetenv("JTAG_HW_SIMBLASTER");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The identification test of the SVF player's tests without what a blaster cable cannot do:
    // its pod directives (the QV1247 correction) and TRST ON (no TRST line).
    void writeSvf()
    {
        std::istringstream in(read(std::string(QV_SVF_DATA) + "/idcode.svf"));
        std::ofstream out(dir + "/idcode.svf");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("!//", 0) != 0 && line.rfind("//!", 0) != 0 && line != "TRST ON;")
                out << line << "\n";
    }

    // The board of the SVF player's tests, with a fault line when given.
    std::string board(const std::string& fault)
    {
        const std::string file = dir + "/svf3.board";
        // The temporary stream closes at the end of the statement, so the file is fully written
        // before its path is returned.
        std::ofstream(file) << read(std::string(QV_SVF_DATA) + "/svf3.board") << (fault.empty() ? "" : "fault " + fault + "\n");
        return file;
    }

    Played play(const char* kind, const std::string& boardFile, const std::string& name,
                const std::string& svfName = "idcode.svf")
    {
        Played run;
        SflHandle table = SflInit(kind, 0);
        EXPECT_NE(table, nullptr) << kind;
        // ASSERT cannot be used in a function that returns a value, so a missing table is reported
        // by EXPECT and then left here by hand.
        if (!table)
            return run;
        ::setenv("JTAG_HW_SIMBLASTER_BOARD", boardFile.c_str(), 1);
        // The simulation takes the board file in its open text; the blaster back-end gets a cable
        // name, and its board comes through the environment variable set above.
        const std::string open = std::string(kind) == "quimbel" ? "simblaster[USB-1]" : "board=" + boardFile;
        EXPECT_EQ(SFL_OP(table, open_sfl)(open.c_str()), 0) << kind;
        // The error file carries the run's name, so the second back-end does not overwrite the
        // first one's.
        const std::string svf = dir + "/" + svfName, err = dir + "/" + name + ".err";
        SvfInfo info{};
        info.flags = SVF_FLAG_IGNORE_FREQUENCY;
        info.svfSource = svf.c_str();
        info.errorFile = err.c_str();
        info.tckFrequency = 10000;
        info.tap = 1;
        EngineContext context{};
        context.verbosity = 5;
        context.messageUserData = &run.messages;
        // The callback is a plain function pointer and can capture nothing, so the string to
        // append to travels in messageUserData.
        context.messageCallback = [](void* user, const EngineMessage* m) -> int {
            *static_cast<std::string*>(user) += std::string(m->text ? m->text : "") + "\n";
            return 0;
        };
        run.result = Svf_Execute(table, &context, &info);
        run.engineCode = context.result;
        SFL_OP(table, close_sfl)();
        SflExit(table);
        run.errorFile = read(err);
        return run;
    }

    std::string dir;
};

TEST_F(QuimbelSvf, SameResultsAsThePirrelSimulation)
{
    writeSvf();
    for (const char* fault : {"", "idcode U2 0x01B7DFB1"}) {
        SCOPED_TRACE(fault);
        const std::string file = board(fault);
        const Played own = play("boardsim", file, "own");
        const Played blaster = play("quimbel", file, "blaster");
        // The expected result is checked on the simulation first; the blaster is then held to the
        // simulation, so both failing on the good board is not a pass.
        EXPECT_EQ(own.result, *fault ? 1 : 0);
        EXPECT_EQ(blaster.result, own.result) << blaster.messages;
        EXPECT_EQ(blaster.engineCode, own.engineCode);
        // Without this, two missing error files would compare as equal.
        EXPECT_FALSE(own.errorFile.empty());
        EXPECT_EQ(blaster.errorFile, own.errorFile);
    }
}

// An erase-program-verify file of an IEEE 1532 device: its erase and every row's programming
// complete only in the time the RUNTEST waits give them, which the cable spends as delays. On the
// good board both back-ends pass; given too little time, both fail at the same verify lines.
TEST_F(QuimbelSvf, TimedOperationsCountTheCablesDelays)
{
    const std::string isc = QV_ISC_DATA;
    std::ofstream(dir + "/cpld.svf") << read(isc + "/svfcpld.svf");
    std::string text = read(isc + "/svfcpld.board");
    // The board is written to the temporary folder, so the name of its BSDL file, 11 characters
    // long, is replaced by the full path.
    text.replace(text.find("svfcpld.bsd"), 11, isc + "/svfcpld.bsd");
    for (const char* programTime : {"100/1500", "100/5000"}) {
        SCOPED_TRACE(programTime);
        std::string board = text;
        // The first round puts the same 8 characters back and must pass; the second changes 1500
        // to 5000, which the file's waits do not cover, and must fail.
        board.replace(board.find("100/1500"), 8, programTime);
        const std::string file = dir + "/cpld.board";
        std::ofstream(file) << board;
        const Played own = play("boardsim", file, "own", "cpld.svf");
        const Played blaster = play("quimbel", file, "blaster", "cpld.svf");
        EXPECT_EQ(own.result, std::string(programTime) == "100/1500" ? 0 : 1) << own.messages;
        EXPECT_EQ(blaster.result, own.result) << blaster.messages;
        EXPECT_EQ(blaster.errorFile, own.errorFile);
    }
}

} // namespace
