// Run control of the SVF player: bad calls, ganging texts, start mode, abort poll, the end of a
// run, messages and verbosity, long scans, error-file write failures, PIO and CNN errors.
#include "fiforeaderror.h"
#include "svftest.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <thread>

using namespace svftest;

namespace {

// Fixture for the run tests, adding to SvfTest a program given as text lines and a look at the
// oldest error. A test opens a simulated board, builds an SvfInfo with lines() or info(), plays
// it, then checks the return value, ctx.result, the messages and the simulator's call log.
// Messages and calls pile up in shared state, so a test that plays more than once clears them
// before it looks at the next run. A table must be given back with SflExit before another board is
// opened in the same test.
class SvfRun : public SvfTest {
protected:
    // Builds an SvfInfo whose source is an array of lines instead of a file name. The result
    // points into ptrs and storage of this fixture, so the next call of lines() makes an SvfInfo
    // from an earlier call unusable; play one before building the next.
    SvfInfo lines(const std::vector<std::string> &text, const std::string &err = "")
    {
        storage = text;
        ptrs.clear();
        // The pointers are taken from storage, not from text, since text is often a temporary that
        // is gone once the calling statement ends.
        for (const std::string &l : storage)
            ptrs.push_back(l.c_str());
        // The null pointer ends the array; no line count is handed over anywhere else.
        ptrs.push_back(nullptr);
        SvfInfo i = info("", err);
        i.svfSource = ptrs.data();
        i.flags = SVF_FLAG_LINE_ARRAY;
        return i;
    }
    // Gives an empty string when there was no error, so a test can compare with "" to ask for a
    // run without errors. It returns the oldest error, which after several plays without
    // messages.clear() may belong to an earlier run.
    std::string firstError() const
    {
        const auto e = texts(EngineMessage_Error);
        return e.empty() ? std::string() : e.front();
    }
    // Owns the characters that ptrs refers to; changing it without rebuilding ptrs leaves dangling
    // pointers.
    std::vector<std::string> storage;
    std::vector<const char *> ptrs;
};

TEST_F(SvfRun, BadCallsFailBeforeTheControllerIsTouched)
{
    open("svf3.board");
    // Starts at a non-zero value so that the 0 expected below has to come from the calls and
    // cannot be left over from the start.
    ctx.busy = 7;
    EXPECT_EQ(Svf_Execute(table, &ctx, nullptr), 2);
    EXPECT_EQ(ctx.result, 52);
    EXPECT_EQ(firstError(), "Error: Bad SvfInfo parameter in Svf_Execute() call");
    SvfInfo i = info("", "");
    i.svfSource = nullptr;
    messages.clear();
    EXPECT_EQ(play(i), 2);
    EXPECT_EQ(ctx.result, 52);
    EXPECT_EQ(ctx.busy, 0);
    EXPECT_EQ(firstError(), "Error: No SVF file specified");
    // Still empty after both bad calls: not even the controller query that opens a normal run was
    // made.
    EXPECT_EQ(sim.CallLogCount(), 0);
    // Without a context nothing is reported and nothing breaks.
    EXPECT_EQ(Svf_Execute(table, nullptr, nullptr), 2);
    EXPECT_EQ(Svf_Init(), 0);
    EXPECT_EQ(Svf_Exit(), 0);
}

// A ganging text is a string of TAP digits that becomes a bit mask, digit n setting bit n-1. The
// test covers refused texts, an accepted one, a controller without the function and a controller
// whose function fails.
TEST_F(SvfRun, GangingTexts)
{
    open("gang3.board");
    // Zero names no TAP, "a" is no digit, the empty text names nothing, and "1a" shows that a good
    // first digit does not save a bad second one.
    for (const char *text : {"0", "a", "", "1a"}) {
        SCOPED_TRACE(text);
        messages.clear();
        sim.ClearCallLog();
        SvfInfo i = lines({"SIR 14 TDI (3FFF);"});
        i.ganging = text;
        EXPECT_EQ(play(i), 2);
        EXPECT_EQ(ctx.result, 13);
        EXPECT_EQ(firstError(), std::string("Error: Incorrect ganging parameter '") + text + "'");
        // The text is judged before the TAP is reset, so a typing error leaves the board alone.
        EXPECT_TRUE(callsOf("tms_reset").empty());
    }
    SvfInfo i = lines({"SIR 14 TDI (3FFF);"});
    // Digits 1 and 3 set bits 0 and 2, so the mask is 1 + 4 = 0x5.
    i.ganging = "13";
    sim.ClearCallLog();
    EXPECT_EQ(play(i), 0);
    // Only the first call is looked at, because the end of a run calls set_ganging again with mask
    // 0x0.
    EXPECT_EQ(callsOf("set_ganging").front(), "set_ganging(1, 0x5) = 0");
    // One scan call serves the ganged TAPs together; the player does not repeat the scan per TAP.
    EXPECT_EQ(callsOf("scan_ir_cmp").size(), 1u);

    // A function the controller does not offer is reported with 13 and its own text. The injected
    // failure further down reaches the call itself and so ends in the controller's error text.
    ASSERT_EQ(sim.SetNotOffered("set_ganging", 1), 0);
    messages.clear();
    EXPECT_EQ(play(i), 2);
    EXPECT_EQ(ctx.result, 13);
    EXPECT_EQ(firstError(), "Error: Ganging mode is not supported on the used controller");
    ASSERT_EQ(sim.SetNotOffered("set_ganging", 0), 0);
    ASSERT_EQ(sim.InjectError("set_ganging", 1, 27, 0), 0);
    messages.clear();
    EXPECT_EQ(play(i), 2);
    EXPECT_EQ(firstError(), "Error: Enable ganging mode mode failed; option not supported");
}

// With start mode 2 the player leaves the TAP where it is and only tells the controller library,
// through scan_assume_state, that the state is 2. That is IDLE, the same number move_to_state gets
// in ConnectionRecord when RESET is changed to IDLE.
TEST_F(SvfRun, StartModeTwoNeverResets)
{
    open("svf3.board");
    SvfInfo i = lines({"RUNTEST 10 TCK;", "SIR 14 TDI (3FFF);"});
    i.startMode = 2;
    EXPECT_EQ(play(i), 0);
    EXPECT_TRUE(callsOf("tms_reset").empty());
    const auto log = calls();
    ASSERT_GE(log.size(), 3u);
    EXPECT_NE(std::find(log.begin(), log.end(), "scan_assume_state(1, 2) = 0"), log.end());
    // The first RUNTEST runs from IDLE: no move.
    EXPECT_TRUE(callsOf("move_to_state").empty());
    EXPECT_EQ(callsOf("wait_tck"), std::vector<std::string>{"wait_tck(10) = 0"});
}

// A scan longer than one piece goes out as pieces that wait in Pause-DR between them: a TDO that
// breaks (or comes back) between two pieces is seen from the next bit on, so the scan fails at
// its line where the chain held its bits only in its first piece.
TEST_F(SvfRun, AChainThatBreaksBetweenPiecesOfOneScanFailsIt)
{
    // Every device in BYPASS, 70000 zeros in and out (lines of the file's longest length at most).
    std::vector<std::string> text = {"SIR 14 TDI (3FFF);", "SDR 70000"};
    // Each field is 70000 / 4 = 17500 digits, written as 70 lines of 250. TDI and TDO are all
    // zeros and MASK is all F, so every bit is compared and a break shows as soon as it puts a one
    // on TDO.
    for (const char *field : {"TDI", "TDO", "MASK"}) {
        text.push_back(std::string(field) + " (");
        for (int line = 0; line < 70000 / 4 / 250; ++line)
            text.push_back(std::string(250, field[0] == 'M' ? 'F' : '0'));
        text.push_back(")");
    }
    // The three fields belong to one SDR statement, so only the last closing bracket gets the
    // semicolon.
    text.back() += ";";
    // A null text means no fault at that point. The last case starts broken and is repaired after
    // the first piece, so only the first piece can fail it; a player that kept just the result of
    // the last piece would pass it.
    struct Case {
        const char *before, *between; // a fault set before the scan, and the change after its first piece
        int result;
    } cases[] = {
        {nullptr, nullptr, 0},
        {nullptr, "broken U2", 1},
        {nullptr, "broken U3 1", 1},
        {"broken U3", "clear", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.before ? c.before : "-") + " / " + (c.between ? c.between : "-"));
        // A case after the first finds the table of the case before it still open, so that is
        // given back before the board is opened again.
        if (table) {
            sim.SflExit(table);
            table = nullptr;
        }
        open("svf3.board");
        // Without the long scan capability the 70000 bits go out as 65280 and 4720, the split that
        // SvfLongScan spells out.
        sim.ControllerInfo()->capabilities1 = 0; // no long scans: pieces
        if (c.before) {
            ASSERT_EQ(sim.AddFault(c.before), 0);
        }
        if (c.between) {
            // The change is tied to the call that sends the first piece, so it takes effect while
            // the scan waits in Pause-DR.
            ASSERT_EQ(sim.FaultAfter("scan_to_pause_dr_cmp", 0, c.between), 0);
        }
        SvfInfo i = lines(text);
        EXPECT_EQ(play(i), c.result) << firstError();
        // The first piece is logged as scan_to_pause_dr_cmp and the last as scan_dr_cmp, which is
        // why the two counts are added. Without this check a scan sent whole could pass the cases
        // and test nothing.
        EXPECT_EQ(callsOf("scan_to_pause_dr_cmp").size() + callsOf("scan_dr_cmp").size(), 2u) << "two pieces";
    }
}

TEST_F(SvfRun, PollAfter750MillisecondsAborts)
{
    open("svf3.board");
    const std::string svf = write("a.svf", "SIR 14 TDI (3FFF);\nSIR 14 TDI (3FFF);\n");
    int polls = 0;
    // The answer 2 stops the run, while 0, used in the next tests, lets it go on. The count tells
    // a callback that was never asked from one whose answer had no effect.
    onPoll = [&] {
        ++polls;
        return 2;
    };
    // Within 750 ms of the start the callback is not asked.
    SvfInfo i = info(svf, path("a.err"));
    EXPECT_EQ(play(i), 0);
    EXPECT_EQ(polls, 0);
    // The test clock passes 750 ms before the first line is read: the poll stops the run.
    onMessage = [&](const Message &m) {
        if (m.text == "Start executing SVF File")
            qvp::clock::advance(std::chrono::milliseconds(751));
    };
    std::filesystem::remove(path("a.err")); // the stopped run writes none of its own
    messages.clear();
    sim.ClearCallLog();
    EXPECT_EQ(play(i), 2);
    EXPECT_EQ(ctx.result, 32);
    EXPECT_EQ(polls, 1);
    EXPECT_EQ(firstError(), "SVF Aborted !");
    EXPECT_FALSE(exists(path("a.err")));
    // With an error file the player compares by itself, so a scan would be logged as scan_ir and
    // not as scan_ir_cmp. None was sent: the poll comes before the first statement is carried out.
    EXPECT_TRUE(callsOf("scan_ir").empty());
    // A stopped run still resets the TAP as its last call.
    EXPECT_EQ(calls().back(), "tms_reset(1) = 0");
}

// The counterpart of the abort test: the same jump of the clock, but the callback answers 0, so
// both lines run. A progress message carries the line number and follows a poll; one more is sent
// at the end of the text.
TEST_F(SvfRun, PollAnsweringGoOnSendsProgress)
{
    open("svf3.board");
    int polls = 0;
    onPoll = [&] {
        ++polls;
        return 0;
    };
    onMessage = [&](const Message &m) {
        if (m.text == "Start executing SVF File")
            qvp::clock::advance(std::chrono::milliseconds(751));
    };
    SvfInfo i = lines({"SIR 14 TDI (3FFF);", "SIR 14 TDI (3FFF);"});
    EXPECT_EQ(play(i), 0);
    EXPECT_EQ(polls, 1); // at line 1; line 2 comes within 750 ms of it
    const auto progress = texts(EngineMessage_Progress);
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[0], "1"); // after the poll
    EXPECT_EQ(progress[1], "2"); // at the end of the text
}

// The clock is read on the first line, then on every 16th line and on the line after a wait: a
// run of short lines notices that 750 ms have passed within 16 lines, the line after a RUNTEST at
// once. (Each poll here lets the test clock pass 750 ms, so every reading of the clock polls.)
TEST_F(SvfRun, PollComesWithinSixteenLinesOrRightAfterAWait)
{
    struct Case {
        const char *name;
        std::vector<std::string> text;
        std::vector<std::string> progress; // lines that polled, then the end of the text
    };
    const std::vector<std::string> scans(40, "SIR 14 TDI (3FFF);");
    std::vector<std::string> withWait = scans;
    withWait.insert(withWait.begin() + 3, "RUNTEST 1.0E-3 SEC;");
    const Case cases[] = {
        {"short lines", scans, {"1", "17", "33", "40"}},
        {"a wait on line 4", withWait, {"1", "5", "21", "37", "41"}},
    };
    open("svf3.board");
    onPoll = [&] {
        qvp::clock::advance(std::chrono::milliseconds(751));
        return 0;
    };
    // Both cases run on one opened board; clearing the messages keeps the progress list of the
    // first out of the second.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        onMessage = [&](const Message &m) {
            if (m.text == "Start executing SVF File")
                qvp::clock::advance(std::chrono::milliseconds(751));
        };
        messages.clear();
        SvfInfo i = lines(c.text);
        EXPECT_EQ(play(i), 0);
        EXPECT_EQ(texts(EngineMessage_Progress), c.progress);
    }
}

// Step by step at the end of a run: termination, stop state, end state, TRST, ganging off, TCK
// idle state, frequency, buffering.
TEST_F(SvfRun, EndOfRunCallsInOrder)
{
    open("gang3.board");
    SflControllerInfo *record = sim.ControllerInfo();
    ASSERT_NE(record, nullptr);
    record->secondType = 6; // a controller whose TCK idle state is handled
    // ENDDR DRPAUSE leaves the chain in Pause-DR after the scan, so the move to the end state has
    // a real distance to go. FREQUENCY changes the clock, so there is something to restore.
    SvfInfo i = lines({"ENDDR DRPAUSE;", "SDR 96 TDI (0);", "FREQUENCY 2E6 HZ;"}, path("x.err"));
    i.flags |= SVF_FLAG_END_TRST | SVF_FLAG_RESTORE_FREQUENCY;
    i.endState = SFL_STATE_TLR;
    // Mask 0x3, and both TAPs get their own TMS reset before ganging is switched on.
    i.ganging = "12";
    EXPECT_EQ(play(i), 0);
    const auto log = calls();
    // The first seven calls are the whole start. Buffering is asked for with 128 first, which this
    // controller refuses with -1, and then with 1, which it accepts.
    const std::vector<std::string> start(log.begin(), log.begin() + 7);
    EXPECT_EQ(start, (std::vector<std::string>{
                         "sfl_get_controller_info() = 0", "scan_set_buffering(128) = -1", "scan_set_buffering(1) = 0",
                         "scan_set_tck_idle_state(1) = 0", "tms_reset(1) = 0", "tms_reset(2) = 0",
                         "set_ganging(1, 0x3) = 0"}));
    // The last eight calls. The order matters: the move to the end state and the TRST go out while
    // ganging is still on, and buffering is switched off only after the other calls.
    const std::vector<std::string> end(log.end() - 8, log.end());
    EXPECT_EQ(end, (std::vector<std::string>{"scan_set_stop_state(2, 0) = 0", "move_to_state(1, 1) = 0",
                                             "trst_reset(1) = 0", "set_ganging(1, 0x0) = 0",
                                             "scan_set_tck_idle_state(2) = 0", "wait_tck(1) = 0",
                                             "set_scan_frequency(10000) = 0", "scan_set_buffering(0) = 0"}));
    // The SvfInfo keeps the frequency of the last FREQUENCY statement, 2E6 Hz = 2000 kHz, although
    // the controller itself has been set back to 10000.
    EXPECT_EQ(i.tckFrequency, 2000u);
}

// Goes through the start options one after the other on one board. The call log and the messages
// are cleared where a check counts calls or looks for the first error, since these would otherwise
// include the runs before.
TEST_F(SvfRun, ControllerOptionsAtStart)
{
    open("svf3.board");
    // Flag 0x800: the controller's frequency is taken, nothing set; 0x80000000: no buffering.
    SvfInfo i = lines({"SIR 14 TDI (3FFF);"});
    i.flags |= SVF_FLAG_CONTROLLER_FREQUENCY | SVF_FLAG_NO_BUFFERING;
    // A value that cannot be mistaken for the controller's, so the 10000 found afterwards must
    // have been written by the run.
    i.tckFrequency = 3;
    EXPECT_EQ(play(i), 0);
    EXPECT_TRUE(callsOf("set_scan_frequency").empty());
    EXPECT_TRUE(callsOf("scan_set_buffering").empty());
    EXPECT_EQ(i.tckFrequency, 10000u);
    // Another maximum than the controller's is set at start; a failure stops the run with 31.
    i = lines({"SIR 14 TDI (3FFF);"});
    i.tckFrequency = 5000;
    sim.ClearCallLog();
    EXPECT_EQ(play(i), 0);
    EXPECT_EQ(callsOf("set_scan_frequency"), std::vector<std::string>{"set_scan_frequency(5000) = 0"});
    // Same SvfInfo and same lines, but now a frequency the controller refuses.
    i.tckFrequency = 200000;
    messages.clear();
    EXPECT_EQ(play(i), 2);
    EXPECT_EQ(ctx.result, 31);
    EXPECT_EQ(firstError(), "Error: Setting frequency 200000 kHz failed; value out of range");
    // Flag 0x100: TRST, then a TMS reset after the start reset.
    i = lines({"SIR 14 TDI (3FFF);"});
    i.flags |= SVF_FLAG_START_TRST;
    sim.ClearCallLog();
    EXPECT_EQ(play(i), 0);
    EXPECT_EQ(callsOf("trst_reset"), std::vector<std::string>{"trst_reset(1) = 0"});
    // One from the normal start and one after the TRST pulse.
    EXPECT_EQ(callsOf("tms_reset").size(), 2u);
    // Flag 0x40: FREQUENCY is not obeyed; flag 0x10000000: a limited frequency is noted once.
    i = lines({"FREQUENCY 1E6 HZ;", "FREQUENCY 1E9 HZ;"});
    i.flags |= SVF_FLAG_IGNORE_FREQUENCY;
    sim.ClearCallLog();
    messages.clear();
    EXPECT_EQ(play(i), 0);
    EXPECT_TRUE(callsOf("set_scan_frequency").empty());
    // Two FREQUENCY statements are skipped but only the first is warned about, so a program full
    // of them does not flood the log.
    EXPECT_EQ(texts(EngineMessage_Warning), std::vector<std::string>{"SVF line      1 : Warning\t: FREQUENCY statement ignored"});
    // 1E9 Hz is cut to 10000 kHz, which is already set, so it causes no call. 1E6 Hz sets 1000,
    // and 2E9 Hz is cut to 10000 again, which now differs and is set. That makes two calls for
    // three statements.
    i = lines({"FREQUENCY 1E9 HZ;", "FREQUENCY 1E6 HZ;", "FREQUENCY 2E9 HZ;"});
    i.flags |= SVF_FLAG_ANNOUNCE_FREQUENCY_LIMIT;
    sim.ClearCallLog();
    messages.clear();
    EXPECT_EQ(play(i), 0);
    EXPECT_EQ(callsOf("set_scan_frequency"), (std::vector<std::string>{"set_scan_frequency(1000) = 0",
                                                                       "set_scan_frequency(10000) = 0"}));
    const auto notes = texts(EngineMessage_Log);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), "SVF line      1 : Note\t: Frequency limited to 10000 kHz"), 1);
    EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                            [](const std::string &n) { return n.find("Frequency limited") != std::string::npos; }),
              1);
    // A failing reset at start.
    ASSERT_EQ(sim.SetNotOffered("tms_reset", 1), 0);
    // Equal to the controller's frequency, so the start has nothing to set and the reset is the
    // step that fails.
    i.tckFrequency = 10000;
    messages.clear();
    EXPECT_EQ(play(i), 2);
    EXPECT_EQ(ctx.result, 31);
    EXPECT_EQ(firstError(), "Error: Resetting TAP failed; function not supported");
}

// Even without an error file, where the controller would normally compare, a missing
// clear_cmp_errors makes the player read the bits back and compare them itself.
TEST_F(SvfRun, ControllerWithoutCompareSwitchesToOwnCompare)
{
    open("svf3.board");
    ASSERT_EQ(sim.SetNotOffered("clear_cmp_errors", 1), 0);
    // The devices are in BYPASS and zeros are shifted in, so eight zeros come out. Against an
    // expected FF all 8 bits fail, the number in the ERRORS note.
    SvfInfo i = lines({"SIR 14 TDI (3FFF);", "SDR 8 TDI (00) TDO (FF);"});
    EXPECT_EQ(play(i), 1);
    EXPECT_EQ(ctx.result, 100); // failing bits counted by the player
    EXPECT_TRUE(callsOf("scan_ir_cmp").empty());
    const auto notes = texts(EngineMessage_Log);
    EXPECT_NE(std::find(notes.begin(), notes.end(), "ERRORS\t8"), notes.end());
}

// Result 2 stands for a file that cannot be opened, whether it is the SVF file or the error file.
// The message names the file, and a suffix gives the reason where the player found one itself.
TEST_F(SvfRun, FilesThatCannotBeOpened)
{
    open("svf3.board");
    SvfInfo i = info(path("missing.svf"), "");
    EXPECT_EQ(play(i), 2);
    EXPECT_EQ(ctx.result, 2);
    EXPECT_EQ(firstError(), "Error: Unable to open file '" + path("missing.svf") + "'");
    const std::string svf = write("ok.svf", "SIR 14 TDI (3FFF);\n");
    i = info(svf, dir); // a folder is no file
    messages.clear();
    EXPECT_EQ(play(i), 2);
    EXPECT_EQ(ctx.result, 2);
    EXPECT_EQ(firstError(), "Error: Unable to open file '" + dir + "': not a regular file");
    // A folder opens for reading on this system, but it is no SVF file: nothing is played.
    i = info(dir, "");
    messages.clear();
    sim.ClearCallLog();
    EXPECT_EQ(play(i), 2);
    EXPECT_EQ(ctx.result, 2);
    EXPECT_EQ(firstError(), "Error: Unable to open file '" + dir + "'");
    EXPECT_TRUE(callsOf("scan_ir").empty() && callsOf("scan_dr").empty());
    // A message longer than its buffer is cut to 999 characters.
    const std::string longName = path(std::string(1200, 'n'));
    i = info(longName, "");
    messages.clear();
    EXPECT_EQ(play(i), 2);
    EXPECT_EQ(firstError().size(), 999u);
}

// A file that fails to read part-way is no shorter program that passed: the run fails with a
// message that names the file, and its error file is removed.
TEST_F(SvfRun, ReadErrorPartWayFailsTheRun)
{
    open("svf3.board");
    const std::string svf = path("broken.svf");
    // A FIFO takes the place of the SVF file, so that good text can be followed by a read error.
    FifoReadError fifo(svf);
    ASSERT_TRUE(fifo.ok()) << fifo.error;
    SvfInfo i = info(svf, path("broken.err"));
    // Written by the feeder thread and read by this one only after join(), so it needs no lock.
    bool fed = false;
    // The feeder needs a thread of its own because play() occupies this one while it reads from
    // the other end of the FIFO.
    std::thread feeder([&] { fed = fifo.feed(::getpid(), "SIR 14 TDI (3FFF);\n", "SDR 3 TDI (0) TDO (0);\n"); });
    const int r = play(i);
    // Joined before any assertion that could leave the test: a std::thread destroyed while still
    // joinable ends the whole program.
    feeder.join();
    fifo.close();
    ASSERT_TRUE(fed) << fifo.error;
    EXPECT_EQ(r, 2);
    EXPECT_EQ(ctx.result, 2);
    EXPECT_EQ(firstError(), "Error: Unable to read file '" + svf + "'; " + std::strerror(EAGAIN));
    EXPECT_FALSE(exists(path("broken.err")));
    // The log must give no verdict at all, since neither PASS nor FAIL is true of a program that
    // was read only in part.
    for (const std::string &note : texts(EngineMessage_Log))
        EXPECT_EQ(note.find("STATUS"), std::string::npos) << note;
}

TEST_F(SvfRun, StatementErrorDeletesTheErrorFile)
{
    open("svf3.board");
    const std::string svf = write("e.svf", "SDR 8 TDI (00) TDO (FF);\nFOO;\n");
    SvfInfo i = info(svf, path("e.err"));
    EXPECT_EQ(play(i), 2);
    EXPECT_EQ(ctx.result, 10);
    EXPECT_FALSE(exists(path("e.err")));
    EXPECT_EQ(calls().back(), "tms_reset(1) = 0");
    // The error is put on scan_ir because a run with an error file compares by itself and does not
    // use scan_ir_cmp.
    ASSERT_EQ(sim.InjectError("scan_ir", 1, 308, 0), 0);
    const std::string svf2 = write("f.svf", "SIR 14 TDI (3FFF);\n");
    i = info(svf2, path("e.err"));
    messages.clear();
    EXPECT_EQ(play(i), 2);
    EXPECT_EQ(ctx.result, 31);
    EXPECT_EQ(firstError(), "Error: Shift IR failed; controller access error");
}

// An earlier error file goes when a run starts, and only the whole error file of a run whose
// statements all ran takes its place: a run that cannot start or stops on a statement leaves no
// error file (the earlier one passed) and no temporary beside it.
TEST_F(SvfRun, AnEarlierErrorFileGoesWhenARunStarts)
{
    open("svf3.board");
    const std::string err = path("run.err");
    const std::string good = write("good.svf", "SIR 14 TDI (3FFF);\n");
    SvfInfo i = info(good, err);
    ASSERT_EQ(play(i), 0);
    const std::string earlier = read(err);
    // Makes sure that the kept text is a complete error file. Anything less would be refused as a
    // foreign file, and the cases below would then fail for another reason.
    ASSERT_NE(earlier.find("END_ERRORS"), std::string::npos);
    struct Case {
        const char *name;
        std::string svf;
    } cases[] = {{"missing SVF file", path("typo.svf")},
                 {"folder as SVF file", dir},
                 {"statement error", write("e.svf", "SDR 8 TDI (00) TDO (FF);\nFOO;\n")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        SvfInfo failing = info(c.svf, err);
        // Each case needs the earlier file back, because the run before it has removed it.
        write("run.err", earlier);
        EXPECT_EQ(play(failing), 2);
        EXPECT_FALSE(std::filesystem::exists(err));
        // Temporaries begin with a dot and the error file's name. rfind with position 0 finds the
        // prefix only at the very start of the name, so npos means that this entry is no such
        // leftover.
        for (const auto &entry : std::filesystem::directory_iterator(dir))
            EXPECT_EQ(entry.path().filename().string().rfind(".run.err.", 0), std::string::npos) << entry.path();
    }
    // A run that ends replaces it with its own.
    const std::string failing = write("fail.svf", "SIR 14 TDI (3FFF);\nSDR 3 TDI (0) TDO (7);\n");
    SvfInfo f = info(failing, err);
    EXPECT_EQ(play(f), 1);
    EXPECT_NE(read(err), earlier);
    EXPECT_NE(read(err).find("STATUS    FAIL"), std::string::npos) << read(err);
}

// Under the error file's name only an error file (its frame, SYNTAX_VERSION to END_ERRORS) or an
// empty file is replaced: the SVF file itself, another SVF file (the two names swapped) or any other
// text is refused before the run and left as it is.
TEST_F(SvfRun, AFileThatIsNoErrorFileIsNotReplaced)
{
    open("svf3.board");
    const std::string svf = write("prog.svf", "SIR 14 TDI (3FFF);\n");
    // cut.err begins like an error file but lacks END_ERRORS, so it is refused. old.err has
    // leading blanks, a CR LF ending and an empty last line and still counts: white space around
    // the frame does not matter.
    const struct {
        const char *name, *content;
        bool replaced;
    } cases[] = {
        {"other.svf", "SIR 14 TDI (3FFF);\n", false},
        {"notes.err", "my notes\n", false},
        {"cut.err", "SYNTAX_VERSION   1.3\nDESIGN           svf\n", false},
        {"empty.err", "", true},
        {"old.err", "  SYNTAX_VERSION   1.3\nSTATUS    PASS\nERRORS 0\nEND_ERRORS\r\n\n", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string err = write(c.name, c.content);
        messages.clear();
        SvfInfo i = info(svf, err);
        EXPECT_EQ(play(i), c.replaced ? 0 : 2);
        if (c.replaced) {
            EXPECT_NE(read(err).find("STATUS    PASS"), std::string::npos);
        } else {
            // A refused file has to keep its content, not merely its name.
            EXPECT_EQ(read(err), c.content);
            EXPECT_EQ(firstError(), "Error: Unable to open file '" + err + "': not an error file");
        }
    }
    messages.clear();
    // The same path in both places gets a message of its own, ahead of the check for an error
    // file's frame.
    SvfInfo self = info(svf, svf);
    EXPECT_EQ(play(self), 2);
    EXPECT_EQ(firstError(), "Error: Unable to open file '" + svf + "': it is the SVF file");
    EXPECT_EQ(read(svf), "SIR 14 TDI (3FFF);\n");
}

// Messages: kinds, levels, one running number, and the verbosity that lets them through.
TEST_F(SvfRun, MessageKindsLevelsAndVerbosity)
{
    open("svf3.board");
    // ENDIR RESET causes the one warning and FOO the one error, which gives one message for each
    // of the levels 1 and 2.
    const std::vector<std::string> text = {"ENDIR RESET;", "FOO;"};
    // Verbosity is an upper limit for the level: 1 lets errors through, 2 adds warnings, 3 adds
    // log and progress. At 0 nothing is reported, yet the run still returns 2.
    for (int verbosity = 0; verbosity <= 3; ++verbosity) {
        SCOPED_TRACE(verbosity);
        messages.clear();
        ctx.verbosity = verbosity;
        SvfInfo i = lines(text);
        EXPECT_EQ(play(i), 2);
        for (const Message &m : messages)
            EXPECT_LE(m.level, verbosity);
        EXPECT_EQ(texts(EngineMessage_Error).size(), verbosity >= 1 ? 1u : 0u);
        EXPECT_EQ(texts(EngineMessage_Warning).size(), verbosity >= 2 ? 1u : 0u);
        EXPECT_EQ(texts(EngineMessage_Log).size(), verbosity >= 3 ? 1u : 0u); // "Start executing SVF File"
        // The messages that are delivered follow each other without a gap in their numbers; the
        // first one has nothing to be compared with, so k starts at 1.
        for (size_t k = 1; k < messages.size(); ++k)
            EXPECT_EQ(messages[k].number, messages[k - 1].number + 1);
    }
    // Works on the messages of the last round, verbosity 3, where no level is held back.
    for (const Message &m : messages) {
        switch (m.kind) {
        case EngineMessage_Error: EXPECT_EQ(m.level, 1); break;
        case EngineMessage_Warning: EXPECT_EQ(m.level, 2); break;
        case EngineMessage_Log: EXPECT_EQ(m.level, 3); break;
        case EngineMessage_Progress:
            EXPECT_EQ(m.level, 3);
            // A progress message carries its line number twice, as a value and as decimal text,
            // and the two must agree.
            EXPECT_EQ(m.text, std::to_string(m.value));
            break;
        default: ADD_FAILURE() << m.kind;
        }
    }
}

// SVF hexadecimal of bits (bit 0 first), cut into lines of at most 400 digits.
std::string hexLines(const std::vector<uint8_t> &bits)
{
    // Rounded up, so a last group of fewer than four bits still gets a digit; 70000 bits give
    // 17500 digits.
    const size_t digits = (bits.size() + 3) / 4;
    std::string hex;
    // SVF writes the highest digit first, so the groups are taken from the end. The five bits
    // 1,0,0,0,1 give two digits: the upper one holds only bit 4, the lower one bits 0 to 3, and
    // the text is "11". The condition decrements after the test, which lets an unsigned counter
    // stop at 0.
    for (size_t d = digits; d-- > 0;) {
        unsigned v = 0;
        for (unsigned b = 0; b < 4; ++b)
            if (d * 4 + b < bits.size() && bits[d * 4 + b])
                v |= 1u << b;
        hex += "0123456789ABCDEF"[v];
    }
    std::string out;
    // The last line takes what is left: 17500 digits make 43 lines of 400 and one of 300.
    for (size_t p = 0; p < hex.size(); p += 400)
        out += hex.substr(p, 400) + "\n";
    return out;
}

// A 70,000-bit SDR through the three devices in BYPASS: the TDO is the TDI three bits later.
class SvfLongScan : public SvfRun {
protected:
    // Writes the program and returns its path. With pause it begins with ENDDR DRPAUSE, so the
    // scan has to end in Pause-DR instead of leaving it.
    std::string file(bool pause)
    {
        std::vector<uint8_t> tdi(70000), tdo(70000, 0);
        // A fixed seed gives the same bits on every run, so a failure can be repeated. Bit 16 is
        // used because the low bits of such a generator repeat after a short period; the unsigned
        // product simply wraps.
        uint32_t x = 12345;
        for (auto &b : tdi) {
            x = x * 1103515245u + 12345u;
            b = (x >> 16) & 1u;
        }
        // The three BYPASS registers deliver their captured zeros first, so tdo[0] to tdo[2] stay
        // 0 and tdo[3] is tdi[0].
        for (size_t k = 3; k < tdo.size(); ++k)
            tdo[k] = tdi[k - 3];
        return write("long.svf", std::string(pause ? "ENDDR DRPAUSE;\n" : "") + "SIR 14 TDI (3FFF);\nSDR 70000 TDI (\n" +
                                     hexLines(tdi) + ") TDO (\n" + hexLines(tdo) + ");\n");
    }
};

// The same long scan in all the ways it can go out: in pieces or as one call, ending in Pause-DR
// or not, compared by the player or by the controller.
TEST_F(SvfLongScan, ChunksOrOneLongScan)
{
    // Pieces add up to the scan: 65280 + 4720 = 70000. Only the last piece depends on ENDDR, as
    // the earlier one waits in Pause-DR anyway. With library version 1.7 the scan goes out in
    // pieces although the controller offers long scans.
    struct {
        const char *version;
        bool offered;
        bool pause;
        std::vector<std::string> dr;
    } cases[] = {
        {"", false, false, {"scan_to_pause_dr(1, 65280, TDI(", "scan_dr(1, 4720, TDI("}},
        {"", false, true, {"scan_to_pause_dr(1, 65280, TDI(", "scan_to_pause_dr(1, 4720, TDI("}},
        {"", true, false, {"scanLdr(1, 70000, TDI("}},
        {"", true, true, {"scanLto_pause_dr(1, 70000, TDI("}},
        {"1.7", true, false, {"scan_to_pause_dr(1, 65280, TDI(", "scan_dr(1, 4720, TDI("}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.offered ? " long offered" : "") + (c.pause ? " DRPAUSE" : ""));
        if (table) {
            sim.SflExit(table);
            table = nullptr;
        }
        open("svf3.board", c.version);
        if (!c.offered)
            sim.ControllerInfo()->capabilities1 = 0;
        const std::string svf = file(c.pause);
        // An error file makes the player compare by itself; without one the compare is left to the
        // controller.
        for (bool own : {true, false}) {
            SvfInfo i = info(svf, own ? path("l.err") : "");
            sim.ClearCallLog();
            EXPECT_EQ(play(i), 0);
            EXPECT_EQ(ctx.result, 0);
            std::vector<std::string> dr;
            // Keeps the DR scans on TAP 1 and leaves out the state moves. Each call is cut right
            // after "TDI(", so the name and the length are compared and the thousands of data
            // digits are not.
            for (const std::string &l : calls())
                if (l.find("dr") != std::string::npos && l.find("(1, ") != std::string::npos && l.rfind("move", 0))
                    dr.push_back(l.substr(0, l.find("TDI(") + 4));
            std::vector<std::string> want = c.dr;
            // With controller compare "scan_dr(1, 4720" becomes "scan_dr_cmp(1, 4720". The long
            // scan calls keep their names in both modes.
            if (!own)
                for (std::string &w : want)
                    if (w.rfind("scanL", 0) != 0)
                        w.insert(w.find('('), "_cmp");
            EXPECT_EQ(dr, want) << (own ? "own compare" : "controller compare");
        }
        // The table came from this simulator, so it is given back before the simulator is
        // replaced.
        if (table) {
            sim.SflExit(table);
            table = nullptr;
        }
        // A fresh simulator, so that capabilities cleared for one case do not reach the next.
        sim = Pirrel{};
    }
}

// An error file that cannot be written completely (file size limit, SIGXFSZ ignored) ends the run
// with 4 once the statements have run, and the incomplete file is deleted.
TEST_F(SvfRun, ErrorFileWriteFailure)
{
    open("svf3.board");
    std::string svf = "SIR 14 TDI (3FFF);\n";
    // The chain returns zeros, so 93 of the 96 bits fail on each of the 40 lines. That makes the
    // error file far longer than the 400 bytes allowed below.
    for (int k = 0; k < 40; ++k)
        svf += "SDR 96 TDI (0) TDO (FFFFFFFFFFFFFFFFFFFFFFF8);\n";
    const std::string name = write("w.svf", svf);
    const std::string err = path("w.err");
    // The size limit and the ignored signal hold for a whole process, so the run takes place in a
    // child and the other tests are not affected. The SVF file is written before the fork, while
    // there is no limit.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Left alone, SIGXFSZ would kill the child at the limit. Ignored, it turns into a failing
        // write, which is what the player has to handle.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {400, 400};
        setrlimit(RLIMIT_FSIZE, &lim);
        SvfInfo i = info(name, err);
        EngineContext c{};
        const int r = Svf_Execute(table, &c, &i);
        // Packs both results into the 8-bit exit status: 2 * 16 + 4 = 36. Only the low four bits
        // of the result fit. _exit skips the clean-up and the buffers the child has inherited from
        // the test program.
        _exit(r * 16 + (c.result & 15));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child ended by a signal has no exit status to read, so this is checked first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2 * 16 + 4);
    EXPECT_FALSE(exists(err));
}

// ---- PIO ----

class SvfPio : public SvfRun {
protected:
    // Builds a run from lines with PIO switched on and p.err as its error file. An empty map name
    // means no mapping file at all and is passed as a null pointer. As with lines(), only the
    // SvfInfo of the latest call may be played.
    SvfInfo pio(const std::vector<std::string> &text, const std::string &map)
    {
        SvfInfo i = lines(text, path("p.err"));
        i.flags |= SVF_FLAG_PIO;
        // Kept in the fixture because the SvfInfo stores a bare pointer and map is often a
        // temporary made by write().
        mapName = map;
        i.pioMappingFile = mapName.empty() ? nullptr : mapName.c_str();
        return i;
    }
    std::string mapName;
};

TEST_F(SvfPio, MappingFileErrors)
{
    open("svf3.board");
    // Result 3 is a file without any content, 104 a wrong structure, 102 a pin and 103 a logical
    // name that appears twice. Upper and lower case count as the same in both kinds of name. The
    // second row with a pin shows that the list must go on after a pair: the text ends where the
    // next pin or the end keyword should stand.
    struct {
        const char *content;
        int result;
        const char *error;
    } cases[] = {
        {"", 3, "Error: Unable to read file '%s'"},
        {"! only a comment\n", 3, "Error: Unable to read file '%s'"},
        {"PIN_LIST", 104, "Error line 1 of PIO mapping file: keyword <PIO_PIN_LIST> expected"},
        {"PIO_PIN_LIST odp_pio_1_1 CLK", 104, "Error line 1 of PIO mapping file: <pod_pin_name> expected"},
        {"PIO_PIN_LIST\r\nODP_PIO_5_1 CLK\r\nEND_PIO_PIN_LIST", 104,
         "Error line 2 of PIO mapping file: <pod_pin_name> or <END_PIO_PIN_LIST> expected, found 'ODP_PIO_5_1'"},
        {"PIO_PIN_LIST ODP_PIO_1_1", 104, "Error line 1 of PIO mapping file: <logical_name> expected"},
        {"PIO_PIN_LIST ODP_PIO_1_1 A END_PIO_PIN_LIST X", 104,
         "Error line 1 of PIO mapping file: keyword <END_PIO_PIN_LIST> expected, found 'X'"},
        {"PIO_PIN_LIST END_PIO_PIN_LIST", 104, "Error: No information found while reading PIO mapping file"},
        {"PIO_PIN_LIST\nODP_PIO_1_1 A\nodp_pio_1_1 B\nEND_PIO_PIN_LIST", 102,
         "Error line 3 of PIO mapping file: <pin_name> 'odp_pio_1_1' is already defined"},
        {"PIO_PIN_LIST\nODP_PIO_1_1 A\nODP_PIO_1_2 a\nEND_PIO_PIN_LIST", 103,
         "Error line 3 of PIO mapping file: <logical_name> 'a' is already defined"},
        {"PIO_PIN_LIST ODP_PIO_1_1 A ODP_PIO_1_2 B ODP_PIO_1_3 C ODP_PIO_1_4 D ODP_PIO_2_1 E ODP_PIO_2_2 F "
         "ODP_PIO_2_3 G ODP_PIO_2_4 H ODP_PIO_3_1 I ODP_PIO_3_2 J ODP_PIO_3_3 K ODP_PIO_3_4 L ODP_PIO_4_1 M "
         "ODP_PIO_4_2 N ODP_PIO_4_3 O ODP_PIO_4_4 P USER0 Q USER1 R VPP_E S END_PIO_PIN_LIST",
         0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content);
        messages.clear();
        const std::string map = write("m.map", c.content);
        SvfInfo i = pio({"SIR 14 TDI (3FFF);"}, map);
        EXPECT_EQ(play(i), c.result ? 2 : 0);
        EXPECT_EQ(ctx.result, c.result);
        char expected[512];
        // Fills in the path where a text has %s; snprintf ignores the extra argument for the
        // others.
        std::snprintf(expected, sizeof expected, c.error, map.c_str());
        EXPECT_EQ(firstError(), expected);
    }
    messages.clear();
    SvfInfo i = pio({"SIR 14 TDI (3FFF);"}, path("none.map"));
    EXPECT_EQ(play(i), 2);
    EXPECT_EQ(ctx.result, 2);
    EXPECT_EQ(firstError(), "Error: Unable to open PIO mapping file '" + path("none.map") + "'");
    // The 21st entry: the pod signals no longer fit and the run goes on.
    const std::string full = write("full.map", "PIO_PIN_LIST ODP_PIO_1_1 A ODP_PIO_1_2 B ODP_PIO_1_3 C ODP_PIO_1_4 D "
                                               "ODP_PIO_2_1 E ODP_PIO_2_2 F ODP_PIO_2_3 G ODP_PIO_2_4 H ODP_PIO_3_1 I "
                                               "ODP_PIO_3_2 J ODP_PIO_3_3 K ODP_PIO_3_4 L ODP_PIO_4_1 M ODP_PIO_4_2 N "
                                               "ODP_PIO_4_3 O ODP_PIO_4_4 P USER0 Q USER1 R ODP_PIO_1_1X Z "
                                               "END_PIO_PIN_LIST");
    messages.clear();
    i = pio({"SIR 14 TDI (3FFF);"}, full);
    EXPECT_EQ(play(i), 2);
    EXPECT_EQ(ctx.result, 104);
}

// Nineteen pod pins exist, so a file never reaches the limit of twenty entries; a pin named twice
// is refused, and the pod signals are not added again when the file maps them.
TEST_F(SvfPio, NineteenPinsAtMost)
{
    open("svf3.board");
    std::string content = "PIO_PIN_LIST\n";
    const char *names[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P"};
    // Runs through the 4 * 4 = 16 letters, so each pin gets a logical name of its own.
    int n = 0;
    for (int t = 1; t <= 4; ++t)
        for (int p = 1; p <= 4; ++p)
            content += "ODP_PIO_" + std::to_string(t) + "_" + std::to_string(p) + " " + names[n++] + "\n";
    // The three pod signals bring the list to 16 + 3 = 19 entries.
    content += "USER0 Q\nUSER1 R\nVPP_E S\nEND_PIO_PIN_LIST\n";
    SvfInfo i = pio({"SIR 14 TDI (3FFF);"}, write("m.map", content));
    EXPECT_EQ(play(i), 0); // 19 entries: the pod signals are mapped already, nothing is added
    EXPECT_EQ(firstError(), "");
    // A twentieth pin in the file fits; the file's twenty-first does not.
    std::string more = content;
    // The first "END" in the text is that of the closing keyword, so the new line becomes the last
    // entry. It names ODP_PIO_1_1 a second time, hence the result 102.
    more.insert(more.find("END"), "ODP_PIO_1_1 T\n");
    i = pio({"SIR 14 TDI (3FFF);"}, write("m2.map", more));
    messages.clear();
    EXPECT_EQ(play(i), 2);
    EXPECT_EQ(ctx.result, 102);
}

// Runs small programs against one mapping file. PIOMAP sets up the columns, and each character of
// a PIO pattern belongs to the column at its place, so both statements are tested together.
TEST_F(SvfPio, PiomapAndPioStatements)
{
    open("svf3.board");
    const std::string map = kData + "pio.map";
    // A PIOMAP gives directions or column numbers, counted from 1, but not a mixture. H and L
    // drive, U and D sense, Z releases the pin. Driving an OUT pin gives 105, and sensing an IN
    // pin gives 106, as does asking a pod signal to sense or to float. Other mistakes give 10, and
    // a PIO statement cut off by the end of the text gives 5.
    struct {
        std::vector<std::string> text;
        int result;
        const char *error;
    } cases[] = {
        {{"PIOMAP (IN DRV OUT SNS);", "PIO (HU);"}, 0, ""},
        {{"PIOMAP (", "  IN DRV  ! comment", "  OUT SNS);", "PIO (LX);"}, 0, ""},
        {{"PIOMAP (1 DRV 2 SNS);", "PIO (HU);"}, 0, ""},
        {{"PIOMAP (1 DRV IN SNS);"}, 10, "SVF line      1 : Error\t: column number expected, found 'IN'"},
        {{"PIOMAP (IN DRV 2 SNS);"}, 10, "SVF line      1 : Error\t: syntax must be consistent"},
        {{"PIOMAP (UP DRV);"}, 10, "SVF line      1 : Error\t: direction or column number expected, found 'UP'"},
        {{"PIOMAP IN DRV);"}, 10, "SVF line      1 : Error\t: opening bracket expected"},
        {{"PIOMAP (IN CLK);"}, 10, "SVF line      1 : Error\t: logical name 'CLK' is not defined in the PIO mapping file"},
        {{"PIOMAP (21 DRV);"}, 10, "SVF line      1 : Error\t: PIOMAP mismatch with PIO mapping file"},
        {{"PIOMAP (1 DRV 3 SNS);"}, 10, "SVF line      1 : Error\t: PIOMAP mismatch with PIO mapping file"},
        {{"PIOMAP (1 DRV 1 SNS);"}, 10, "SVF line      1 : Error\t: column number 1 redefinition"},
        {{"PIOMAP (IN DRV", "OUT SNS"}, 10, "Unexpected end of file at line 2"},
        {{"PIOMAP (IN DRV);", "PIOMAP (IN DRV);"}, 10, "SVF line      2 : Error\t: PIOMAP already defined"},
        {{"SIR 14 TDI (3FFF);", "PIOMAP (IN DRV);"}, 10, "SVF line      2 : Error\t: PIOMAP must be defined before test commands"},
        {{"PIO (H);"}, 10, "SVF line      1 : Error\t: PIOMAP must be defined before PIO statement"},
        {{"PIOMAP (IN DRV);", "PIO H;"}, 10, "SVF line      2 : Error\t: opening bracket expected"},
        {{"PIOMAP (IN DRV);", "PIO (H;"}, 10, "SVF line      2 : Error\t: closing bracket expected"},
        {{"PIOMAP (IN DRV);", "PIO (H)"}, 5, "SVF line      2 : Error\t: illegal end of file"},
        {{"PIOMAP (IN DRV);", "PIO (H) X;"}, 10, "SVF line      2 : Error\t: semicolon expected"},
        {{"PIOMAP (IN DRV);", "PIO (HL);"}, 10, "SVF line      2 : Error\t: PIO pattern length = 2 (incorrect)"},
        {{"PIOMAP (IN DRV);", "PIO (Q);"}, 10, "SVF line      2 : Error\t: illegal character 'Q' in pattern"},
        {{"PIOMAP (OUT DRV);", "PIO (H);"}, 105, "SVF line      2 : Error\t: PIO drive on read pin"},
        {{"PIOMAP (IN DRV);", "PIO (U);"}, 106, "SVF line      2 : Error\t: PIO read on drive pin"},
        {{"PIOMAP (INOUT User0);", "PIO (Z);"}, 106,
         "SVF line      2 : Error\t: Pod pins USER0, USER1 and VPP_E cannot drive high impedance"},
        {{"PIOMAP (INOUT User0);", "PIO (U);"}, 106, "SVF line      2 : Error\t: Pod pins USER0, USER1 and VPP_E cannot sense"},
        {{"PIOMAP (IN User0 IN Vpp_E);", "PIO (HL);"}, 0, ""},
    };
    for (const auto &c : cases) {
        // The lines of the program, joined, name the case in a failure message.
        std::string name;
        for (const std::string &l : c.text)
            name += l + " | ";
        SCOPED_TRACE(name);
        messages.clear();
        sim.ClearCallLog();
        SvfInfo i = pio(c.text, map);
        EXPECT_EQ(play(i), c.result ? 2 : 0);
        EXPECT_EQ(ctx.result, c.result);
        EXPECT_EQ(firstError(), c.error);
    }
}

// PIO drives and senses the nets of the board.
TEST_F(SvfPio, PioDrivesAndSensesBoardNets)
{
    open("svf3.board");
    SvfInfo i = pio({"PIOMAP (IN DRV INOUT SNS IN User0);", "PIO (HZH);"}, kData + "pio.map");
    EXPECT_EQ(play(i), 0);
    EXPECT_EQ(sim.NetLevel("NPIO1"), 1);
    EXPECT_EQ(sim.NetLevel("NUSER0"), 1);
    // User0 is a pod signal and goes out by its own call; the two I/O pins go out together in one
    // set_pio_pins.
    EXPECT_EQ(callsOf("set_pod_signal"), std::vector<std::string>{"set_pod_signal(1, 0, 1) = 0"});
    // Pins 1 and 2 are in use (0x3), only DRV is driven (0x1) and it is high (0x1). With ZLL
    // below, both are driven and low: 0x3, 0x3, 0x0.
    EXPECT_EQ(callsOf("set_pio_pins"), std::vector<std::string>{"set_pio_pins(1, 0x3, 0x1, 0x1) = 0"});
    // A Z on an IN pin drives it low; an INOUT pin with L is driven.
    i = pio({"PIOMAP (IN DRV INOUT SNS IN User0);", "PIO (ZLL);"}, kData + "pio.map");
    sim.ClearCallLog();
    EXPECT_EQ(play(i), 0);
    EXPECT_EQ(sim.NetLevel("NPIO1"), 0);
    EXPECT_EQ(sim.NetLevel("NPIO2"), 0);
    EXPECT_EQ(callsOf("set_pio_pins"), std::vector<std::string>{"set_pio_pins(1, 0x3, 0x3, 0x0) = 0"});
    // Sensing: columns 1 and 3 of a three-column PIOMAP fail (the nets float high).
    const std::string map = write("s.map", "PIO_PIN_LIST ODP_PIO_1_2 A ODP_PIO_1_3 B ODP_PIO_1_4 C END_PIO_PIN_LIST");
    // Only the flags, the mapping file and the error file name of this SvfInfo are used. The
    // program comes from a real file because the error file is checked against that file's path.
    SvfInfo j = pio({"PIOMAP (OUT A OUT B OUT C);", "PIO (DUD);"}, map);
    // The source is now a file name; with the flag left on, its characters would be taken for an
    // array of line pointers.
    j.flags &= ~static_cast<uint32_t>(SVF_FLAG_LINE_ARRAY);
    const std::string svf = write("s.svf", "PIOMAP (OUT A OUT B OUT C);\nPIO (DUD);\n");
    j.svfSource = svf.c_str();
    EXPECT_EQ(play(j), 1);
    EXPECT_EQ(ctx.result, 100);
    // The failing columns 1 and 3 appear in the error file as 0 and 2, since it counts from 0. U
    // in column 2 agrees with the high net and is not listed.
    EXPECT_EQ(read(path("p.err")), errorFile(svf, "FAIL", 2, "PAR\nSVF_LINE 2\n        0        2\n"));
}

TEST_F(SvfPio, PinsInUse)
{
    open("svf3.board");
    ASSERT_EQ(sim.SetPioPinsInUse(1, 0x2, 0x2), 0); // pin 2 of pod 1 is held
    SvfInfo i = pio({"PIOMAP (IN DRV OUT SNS);", "PIO (HU);"}, kData + "pio.map");
    EXPECT_EQ(play(i), 2);
    EXPECT_EQ(ctx.result, 108);
    EXPECT_EQ(firstError(), "Error: I/O pin 2 of TAP1 cannot be used as PIO pin");
    // With this flag the player takes mapped pins although they are marked as in use, so the same
    // program now runs.
    i.flags |= SVF_FLAG_PIO_MAPPED_PINS_FREE;
    messages.clear();
    EXPECT_EQ(play(i), 0);
    // A held pin that the mapping does not list stays in use but is not used.
    i = pio({"PIOMAP (IN DRV);", "PIO (H);"}, kData + "pio.map");
    EXPECT_EQ(play(i), 0);
}

// Tells apart a library that is too old (52), a controller without the function (2) and a call
// that fails (31).
TEST_F(SvfPio, LibraryVersionsAndControllers)
{
    open("svf3.board", "1.5");
    SvfInfo i = pio({"SIR 14 TDI (3FFF);"}, "");
    EXPECT_EQ(play(i), 2);
    EXPECT_EQ(ctx.result, 52);
    EXPECT_EQ(texts(EngineMessage_Error),
              (std::vector<std::string>{"Error: PIRREL does not support PIO and VPPE / USER0 / USER1",
                                        "PIRREL version 1.7 or higher is required"}));
    // The library version is chosen when the board is opened, so changing it needs the old table
    // given back and a new simulator.
    sim.SflExit(table);
    table = nullptr;
    sim = Pirrel{};
    open("svf3.board", "1.7");
    messages.clear();
    // Pod signals can be used without a mapping file; their names are already known.
    i = pio({"PIOMAP (IN User1);", "PIO (H);"}, "");
    EXPECT_EQ(play(i), 0);
    ASSERT_EQ(sim.SetNotOffered("set_pod_signal", 1), 0);
    EXPECT_EQ(play(i), 2);
    EXPECT_EQ(ctx.result, 2);
    EXPECT_EQ(firstError(), "Error: PIO is not supported on the used controller");
    ASSERT_EQ(sim.SetNotOffered("set_pod_signal", 0), 0);
    ASSERT_EQ(sim.InjectError("set_pod_signal", 1, 308, 0), 0);
    messages.clear();
    EXPECT_EQ(play(i), 2);
    EXPECT_EQ(ctx.result, 31);
    EXPECT_EQ(firstError(), "Error: Setting pod signal failed; controller access error");
    ASSERT_EQ(sim.InjectError("set_pio_pins", 1, 308, 0), 0);
    // DRV lies on an I/O pin and not on a pod signal, so the write goes through set_pio_pins and
    // meets the error injected there.
    i = pio({"PIOMAP (IN DRV);", "PIO (H);"}, kData + "pio.map");
    messages.clear();
    EXPECT_EQ(play(i), 2);
    EXPECT_EQ(ctx.result, 31);
    EXPECT_EQ(firstError(), "Error: Unable to write to PIO pins; controller access error");
}

// ---- CNN connection files ----

TEST_F(SvfRun, ConnectionFileErrors)
{
    open("svf3.board");
    // The rows follow the grammar of a connection file: version, tester channel, INIT_SEQ,
    // IR_SHIFT, DR_SHIFT, TERM_SEQ and the end. Texts with a # code come from the reader. Those
    // without one come after a file has been read completely and its content does not fit, such as
    // two tester TAPs or an unclear board TAP.
    struct {
        const char *content;
        const char *error;
    } cases[] = {
        {"SYNTAX_VERSION 1.3\n", "Unknown syntax version 1.3 near line 1  #CC03"},
        {"SYNTAX_VERSION 1.2\nTESTER_CHANNEL TAP2 TAP1 END_TESTER_CHANNEL", "Error #CC03: Unexpected end of CNN file"},
        {"SYNTAX_VERSION 1.2\n", "Unexpected end of CNN file '%s'  #CC39"},
        {"SYNTAX_VERSION 1.2\nTESTER_CHANNEL TAP1 TAP1\n", "Unexpected end of CNN file '%s'  #CC39"},
        {"SYNTAX_VERSION 1.2\nTESTER_CHANNEL X1\n", "Unknown Tester Channel X1 near line 2  #CC05"},
        {"SYNTAX_VERSION 1.2\nTESTER_CHANNEL TAP1\nTAP\n", "Unknown board TAP TAP near line 3  #CC08"},
        {"SYNTAX_VERSION 1.2\nTESTER_CHANNEL TAP1 DR_SHIFT\n", "Unexpected keyword DR_SHIFT near line 2  #CC13"},
        {"SYNTAX_VERSION 1.2\nTESTER_CHANNEL TAP1 INIT_SEQ IR TAP1 END_INIT_SEQ DR_SHIFT\n",
         "Unexpected keyword DR_SHIFT, expected IR_SHIFT near line 2  #CC15"},
        {"SYNTAX_VERSION 1.2\nTESTER_CHANNEL TAP1 IR_SHIFT TAP1 END_IR_SHIFT IR_SHIFT\n",
         "Unexpected keyword IR_SHIFT, expected DR_SHIFT near line 2  #CC17"},
        {"SYNTAX_VERSION 1.2\nTESTER_CHANNEL TAP1 IR_SHIFT TAP1 END_IR_SHIFT DR_SHIFT TAP1 END_DR_SHIFT X\n",
         "Unexpected keyword X near line 2  #CC19"},
        {"SYNTAX_VERSION 1.2\nTESTER_CHANNEL TAP1 TAP1 X\n",
         "Unexpected keyword X, expected END_TESTER_CHANNEL near line 2  #CC20"},
        {"SYNTAX_VERSION 1.2\nTESTER_CHANNEL TAP1 INIT_SEQ X\n", "Unexpected keyword X near line 2  #CC21"},
        {"SYNTAX_VERSION 1.2\nTESTER_CHANNEL TAP1 INIT_SEQ IR DR\n",
         "Unexpected keyword DR, expected pattern or boardtap near line 2  #CC24"},
        {"SYNTAX_VERSION 1.2\nTESTER_CHANNEL TAP1 INIT_SEQ IR END_INIT_SEQ\n",
         "Unexpected keyword END_INIT_SEQ, expected pattern or boardtap near line 2  #CC25"},
        {"SYNTAX_VERSION 1.2\nTESTER_CHANNEL TAP1 IR_SHIFT TAP1 END_IR_SHIFT DR_SHIFT TAP1 END_DR_SHIFT\n"
         "TERM_SEQ DR END_TERM_SEQ\n",
         "Unexpected keyword END_TERM_SEQ, expected pattern or boardtap near line 3  #CC26"},
        {"SYNTAX_VERSION 1.2\nTESTER_CHANNEL TAP1 IR_SHIFT END_IR_SHIFT\n",
         "Unexpected keyword END_IR_SHIFT, expected pattern or boardtap near line 2  #CC27"},
        {"SYNTAX_VERSION 1.2\nTESTER_CHANNEL TAP1 IR_SHIFT TAP1 END_IR_SHIFT DR_SHIFT END_DR_SHIFT\n",
         "Unexpected keyword END_DR_SHIFT, expected pattern or boardtap near line 2  #CC28"},
        {"SYNTAX_VERSION 1.2\nTESTER_CHANNEL TAP1 IR_SHIFT HHQ TAP1 END_IR_SHIFT\n",
         "Unknown pattern character 'Q' near line 2  #CC38"},
        {"SYNTAX_VERSION 1.2\nTESTER_CHANNEL TAP1 TAP1 END_TESTER_CHANNEL\nTESTER_CHANNEL TAP2 TAP1 END_TESTER_CHANNEL\n",
         "Error: More than 1 tester TAP specified in CNN file"},
        {"SYNTAX_VERSION 1.2\nTESTER_CHANNEL TAP1 TAP1 END_TESTER_CHANNEL\nTESTER_CHANNEL TAP1 TAP2 END_TESTER_CHANNEL\n",
         "Tester Channel TAP1 already in use near line 3  #CC05"},
        {"SYNTAX_VERSION 1.2\nTESTER_CHANNEL TAP1 IR_SHIFT TAP1 TAP2 END_IR_SHIFT DR_SHIFT TAP1 END_DR_SHIFT "
         "END_TESTER_CHANNEL\n",
         "Error: Board TAP not specified or not unique in CNN file"},
        {"SYNTAX_VERSION 1.2\nTESTER_CHANNEL TAP1 TAP3 END_TESTER_CHANNEL\n",
         "Error: Board TAP not specified or not unique in CNN file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content);
        messages.clear();
        sim.ClearCallLog();
        // Has to outlive play(), because the SvfInfo keeps only a pointer to the path.
        const std::string cnn = write("c.cnn", c.content);
        SvfInfo i = lines({"SIR 14 TDI (3FFF);"});
        i.connection = cnn.c_str();
        // Holds back the log messages of level 3, so the first message seen is the error itself.
        ctx.verbosity = 2;
        EXPECT_EQ(play(i), 2);
        EXPECT_EQ(ctx.result, 40);
        char expected[512];
        std::snprintf(expected, sizeof expected, c.error, cnn.c_str());
        std::vector<std::string> all;
        for (const Message &m : messages)
            all.push_back(m.text);
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.front(), expected);
        // The reader's own messages carry number 0, outside the running count, and the player adds
        // a closing error after them.
        if (std::string(c.error).find('#') != std::string::npos) {
            EXPECT_EQ(messages.front().kind, 0);
            EXPECT_EQ(messages.front().level, 1);
            EXPECT_EQ(messages.front().number, 0);
            EXPECT_EQ(all.back(), "Error parsing CNN file");
        }
        // The connection is read before the TAP is reset, so a bad file leaves the board
        // untouched.
        EXPECT_TRUE(callsOf("tms_reset").empty());
    }
    // A word of 300 characters.
    messages.clear();
    const std::string longWord = write("l.cnn", "! long\nSYNTAX_VERSION 1.2 TESTER_CHANNEL TAP1 IR_SHIFT TAP1 " +
                                                    std::string(299, 'H') + " " + std::string(300, 'H') + "\n");
    SvfInfo l = lines({"SIR 14 TDI (3FFF);"});
    l.connection = longWord.c_str();
    EXPECT_EQ(play(l), 2);
    EXPECT_EQ(ctx.result, 40);
    EXPECT_EQ(firstError(), "Error #CC02: Line 2 of CNN file too long");
    // The reader's own messages come whatever the verbosity.
    ctx.verbosity = 0;
    messages.clear();
    const std::string cnn = write("c.cnn", "SYNTAX_VERSION 1.3\n");
    SvfInfo i = lines({"SIR 14 TDI (3FFF);"});
    i.connection = cnn.c_str();
    EXPECT_EQ(play(i), 2);
    // Exactly one text: the closing "Error parsing CNN file" is a normal message of the player and
    // is held back at verbosity 0.
    EXPECT_EQ(texts(EngineMessage_Error), std::vector<std::string>{"Unknown syntax version 1.3 near line 1  #CC03"});
}

// A direct connection moves the run to another tester TAP.
TEST_F(SvfRun, DirectConnectionToAnotherTesterTap)
{
    open("gang3.board");
    const std::string cnn = kCnnData + "direct_tap2.cnn";
    SvfInfo i = lines({"SIR 14 TDI (3FFF);"});
    i.connection = cnn.c_str();
    EXPECT_EQ(play(i), 0);
    // rfind with position 0 checks only the beginning, TAP 2 and the length of 14 bits, and leaves
    // the data open.
    EXPECT_EQ(callsOf("scan_ir_cmp").front().rfind("scan_ir_cmp(2, 14", 0), 0u);
    // Only TAP 2 is reset; TAP 1 takes no part in the run.
    EXPECT_EQ(callsOf("tms_reset"), std::vector<std::string>{"tms_reset(2) = 0"});
}

// A connection given as a record: the H/L texts become the patterns around every scan.
TEST_F(SvfRun, ConnectionRecord)
{
    open("indirect.board");
    // The first two patterns surround IR scans and the last two DR scans. HHHH becomes four ones
    // (F) and L a single zero.
    SvfConnection c{0, "HHHH", "HHHH", "L", "L"};
    SvfInfo i = lines({"SIR 14 TDI (3FFF);", "SDR 3 TDI (0) TDO (0);"}, path("r.err"));
    i.flags |= SVF_FLAG_CONNECTION_RECORD;
    // The flag makes the player take this pointer as a record and not as a file name, so the two
    // must be set together, and c must live as long as the run.
    i.connection = &c;
    EXPECT_EQ(play(i), 0);
    EXPECT_EQ(ctx.result, 0);
    const auto log = calls();
    const auto ir = std::find(log.begin(), log.end(), "scan_to_pause_ir(1, 14, TDI(3FFF)) = 0");
    ASSERT_NE(ir, log.end());
    // One SIR becomes three scans: 4 bits before, the 14 of the statement, 4 after. The first two
    // stop in Pause-IR so that the instruction registers are updated only once everything has been
    // shifted; only the last is a plain scan_ir.
    EXPECT_EQ(*(ir - 1), "scan_to_pause_ir(1, 4, TDI(F)) = 0");
    EXPECT_EQ(*(ir + 1), "scan_ir(1, 4, TDI(F)) = 0");
    // RESET is changed to IDLE when the record asks for it.
    c.flags = SVF_CONNECTION_RESET_TO_IDLE | SVF_CONNECTION_TRST_RESTRICTED;
    i = lines({"STATE RESET;", "TRST ON;"}, path("r.err"));
    i.flags |= SVF_FLAG_CONNECTION_RECORD;
    i.connection = &c;
    messages.clear();
    sim.ClearCallLog();
    EXPECT_EQ(play(i), 0);
    const auto w = texts(EngineMessage_Warning);
    EXPECT_NE(std::find(w.begin(), w.end(), "SVF line      1 : RESET state may cause problems Changed to IDLE"), w.end());
    EXPECT_NE(std::find(w.begin(), w.end(), "SVF line      2 : TRST reset not allowed (ignored)"), w.end());
    // State 2 is IDLE: the STATE RESET statement has become a single move there.
    EXPECT_EQ(callsOf("move_to_state"), std::vector<std::string>{"move_to_state(1, 2) = 0"});
    // TRST ON is dropped with a warning and never reaches the controller.
    EXPECT_TRUE(callsOf("set_trst_level").empty());
}

} // namespace
