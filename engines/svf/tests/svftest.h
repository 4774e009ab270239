// Test fixture of the SVF player: the scan-function library stand-in loaded by path (so that a
// test can choose its file version), a board opened through the table, an engine context that
// keeps every message, and temporary files.
#pragma once

#include <enginecontext.h>
#include <scanfunction/sfl.h>
#include <svf/svfplayer.h>

#include <qvplatform/clock.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace svftest {

// Supports tests that run an SVF file against a simulated board and then check what happened. The
// test body calls open() to load the library, get its table and open a board, then info() to
// describe the run and play() to execute it. Messages reach the fixture through static callbacks
// and pile up in one vector, while the library keeps its own call log, so both can be queried
// after the run. Other helpers write inputs, read results back and build the expected error file
// text.
inline const std::string kData = std::string(QV_SOURCE_DIR) + "/data/";
inline const std::string kCnnData = std::string(QV_SOURCE_DIR) + "/../../../tests/data/cnn/";

// Entry points of the loaded library; all stay null until load() fills them, so nothing here may
// be called earlier.
struct Pirrel {
    void *handle = nullptr;
    SflInit_fn SflInit = nullptr;
    SflExit_fn SflExit = nullptr;
    int32_t (*CallLogCount)() = nullptr;
    const char *(*CallLogLine)(int32_t) = nullptr;
    void (*ClearCallLog)() = nullptr;
    int32_t (*InjectError)(const char *, int32_t, int32_t, int32_t) = nullptr;
    int32_t (*SetNotOffered)(const char *, int32_t) = nullptr;
    SflControllerInfo *(*ControllerInfo)() = nullptr;
    int32_t (*SetPioPinsInUse)(uint32_t, uint32_t, uint32_t) = nullptr;
    int32_t (*AddFault)(const char *) = nullptr;
    int32_t (*FaultAfter)(const char *, int32_t, const char *) = nullptr;
    int32_t (*NetLevel)(const char *) = nullptr;

    // Hands the pointer back through a reference because ASSERT_NE needs a function that returns
    // void.
    template <class F>
    void get(F &f, const char *name)
    {
        f = reinterpret_cast<F>(dlsym(handle, name));
        ASSERT_NE(f, nullptr) << name;
    }

    // version "" is the main build; "1.7" and so on the builds in pirrel-<version>/.
    void load(const std::string &version)
    {
        // Version "1.7" gives the folder QV_PIRREL_LIBDIR/pirrel-1.7; an empty one gives
        // QV_PIRREL_LIBDIR itself.
        const std::string dir = std::string(QV_PIRREL_LIBDIR) + (version.empty() ? "" : "/pirrel-" + version);
        // RTLD_NOW makes an unresolved function fail here rather than in the middle of a test;
        // RTLD_LOCAL keeps the symbols out of later libraries' lookups, so they are reached
        // through the handle.
        handle = dlopen((dir + "/libpirrel_64.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        get(SflInit, "SflInit");
        get(SflExit, "SflExit");
        get(CallLogCount, "PirrelSim_CallLogCount");
        get(CallLogLine, "PirrelSim_CallLogLine");
        get(ClearCallLog, "PirrelSim_ClearCallLog");
        void (*setCallLog)(int32_t) = nullptr;
        get(setCallLog, "PirrelSim_SetCallLog");
        setCallLog(1); // these tests read the call log
        get(InjectError, "PirrelSim_InjectError");
        get(SetNotOffered, "PirrelSim_SetNotOffered");
        get(ControllerInfo, "PirrelSim_ControllerInfo");
        get(SetPioPinsInUse, "PirrelSim_SetPioPinsInUse");
        get(AddFault, "PirrelSim_AddFault");
        get(FaultAfter, "PirrelSim_FaultAfter");
        get(NetLevel, "PirrelSim_NetLevel");
    }
};

struct Message {
    int kind, level, number, value;
    std::string text;
};

class SvfTest : public ::testing::Test {
protected:
    Pirrel sim;
    // Null until open() has succeeded in SflInit; TearDown relies on that.
    SflHandle table = nullptr;
    EngineContext ctx{};
    std::vector<Message> messages;
    std::string dir;
    // Optional hooks: onMessage runs after the message is stored, so it already finds it in
    // messages; without onPoll each poll answers 0.
    std::function<void(const Message &)> onMessage;
    std::function<int32_t()> onPoll;

    void SetUp() override
    {
        qvp::clock::useVirtualClock();
        // mkdtemp overwrites the X characters in place, so this must be a writable array.
        char tmpl[] = "/tmp/svftest.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ctx.messageCallback = &SvfTest::message;
        // The callbacks are static, so this pointer is their only way back to the fixture.
        ctx.messageUserData = this;
        ctx.pollCallback = &SvfTest::poll;
        ctx.pollUserData = this;
        ctx.verbosity = 3;
    }

    void TearDown() override
    {
        if (table)
            sim.SflExit(table);
        // With an error code remove_all reports a failed deletion instead of throwing out of
        // TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    static int message(void *self, const EngineMessage *m)
    {
        auto *t = static_cast<SvfTest *>(self);
        // Copies the text into a string of its own, a null one as empty, so it stays readable
        // after the callback returns.
        Message copy{m->kind, m->level, m->number, m->value, m->text ? m->text : ""};
        t->messages.push_back(copy);
        if (t->onMessage)
            t->onMessage(copy);
        return 0;
    }

    static int32_t poll(void *self)
    {
        auto *t = static_cast<SvfTest *>(self);
        return t->onPoll ? t->onPoll() : 0;
    }

    // Loads pirrel (of a version), takes its table and opens the board.
    void open(const std::string &board, const std::string &version = "")
    {
        sim.load(version);
        table = sim.SflInit("boardsim", 0);
        ASSERT_NE(table, nullptr);
        const std::string text = "board=" + kData + board;
        ASSERT_EQ(SFL_OP(table, open_sfl)(text.c_str()), 0);
        // Drops the calls made while opening, so that calls() starts with the test's own.
        sim.ClearCallLog();
    }

    // The result points into svfName and errName, so a second call changes what an earlier SvfInfo
    // refers to; play one before making the next.
    SvfInfo info(const std::string &svf, const std::string &errorFile = "")
    {
        svfName = svf;
        errName = errorFile;
        SvfInfo i{};
        i.svfSource = svfName.c_str();
        i.errorFile = errName.empty() ? nullptr : errName.c_str();
        i.tckFrequency = 10000;
        i.tap = 1;
        return i;
    }

    int play(SvfInfo &i)
    {
        // Preset so that a result left by an earlier run can't pass for this one's.
        ctx.result = -1;
        return Svf_Execute(table, &ctx, &i);
    }

    std::vector<std::string> calls() const
    {
        std::vector<std::string> v;
        for (int32_t n = 0; n < sim.CallLogCount(); ++n)
            v.emplace_back(sim.CallLogLine(n));
        return v;
    }

    // Call-log lines that begin with the operation name.
    std::vector<std::string> callsOf(const std::string &op) const
    {
        std::vector<std::string> v;
        // The added "(" demands the whole name: "scan" matches "scan(1)" but not "scan_ir(1)".
        for (const std::string &l : calls())
            if (l.compare(0, op.size() + 1, op + "(") == 0)
                v.push_back(l);
        return v;
    }

    std::vector<std::string> texts(int kind) const
    {
        std::vector<std::string> v;
        for (const Message &m : messages)
            if (m.kind == kind)
                v.push_back(m.text);
        return v;
    }

    std::string path(const std::string &name) const { return dir + "/" + name; }

    std::string write(const std::string &name, const std::string &content) const
    {
        // The temporary stream closes at the end of this statement, so the content is flushed
        // before the path is returned.
        std::ofstream(path(name), std::ios::binary) << content;
        return path(name);
    }

    // A missing file reads as an empty string, just like an empty one; exists() tells them apart.
    static std::string read(const std::string &file)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static bool exists(const std::string &file) { return std::filesystem::exists(file); }

    // The error file of a run whose entries are given.
    std::string errorFile(const std::string &svf, const std::string &status, long errors, const std::string &entries,
                          bool s12 = false) const
    {
        std::string count = std::to_string(errors);
        // Left-aligned in 32 columns: 12 becomes "12" and 30 spaces, which an exact comparison has
        // to include.
        count.resize(32, ' ');
        // The entries go in verbatim and must end with their own newline, or END_ERRORS would join
        // the last one.
        return std::string(s12 ? "SYNTAX_VERSION   S1.2\n" : "SYNTAX_VERSION   1.3\n") +
               "DESIGN           svf\nTEST             SVF\n\nINPUT_FILES\n    SVF_FILE    \"" + svf +
               "\"\nEND_INPUT_FILES\n\nSTATUS    " + status + "\n\nERRORS    " + count + "\n" + entries +
               "END_ERRORS\n";
    }

    // The 1-based number of the n-th line (from 1) that begins with the text.
    static long lineOf(const std::string &file, const std::string &start, int n = 1)
    {
        std::istringstream in(read(file));
        std::string l;
        long number = 0;
        while (std::getline(in, l)) {
            ++number;
            if (l.compare(0, start.size(), start) == 0 && --n == 0)
                return number;
        }
        return -1;
    }

    std::string svfName, errName;
};

} // namespace svftest
