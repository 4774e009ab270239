// Opening and closing the VIZ database on pirrel's simulated board.
#include "viztestsupport.h"

#include <cstring>

namespace {

using namespace viztest;

// Opens and closes the database in its various modes and checks status codes, texts, module state
// and the calls that reach the simulated controller. An opening takes a controller table, opens or
// resumes the controller and sets the frequency; a removal closes or suspends it and gives the
// table back, unless the caller supplied the table. All of this leaves its state in vizModule(),
// which holds one database at a time, so a test must remove one before it opens the next. Injected
// failures have to be armed before the call they are meant for, and the call log is cleared just
// before the step whose calls are compared.
TEST_F(VizTest, OpensOnTheControllerWithTheStandardFrequencyAndTheTapList)
{
    // A successful opening returns the handle, which is 1, and a failed one returns 0.
    ASSERT_EQ(open(), 1) << vizModule().errorText;
    EXPECT_EQ(status.ctx.result, 0);
    EXPECT_FALSE(Viz_IsInvalidHandle(1));
    EXPECT_TRUE(Viz_IsInvalidHandle(2));
    // The whole log is compared, so an extra call or another order fails too. Buffering is
    // switched to 9 and back to 0; both calls answer 0, and bufferingAvailable is 1 afterwards.
    const std::vector<std::string> expected = {"open_sfl(\"\") = 0", "set_scan_frequency(10400) = 0",
                                               "scan_set_buffering(9) = 0", "scan_set_buffering(0) = 0"};
    EXPECT_EQ(callLog(), expected);
    EXPECT_EQ(vizModule().tapList, "1,2");
    EXPECT_EQ(vizModule().bufferingAvailable, 1);
    EXPECT_EQ(vizModule().slot->frequency, 10400u);

    // One database at a time.
    Status second;
    // The refusal must leave the first database alone: handle 1 can still be removed below.
    EXPECT_EQ(Viz_ReadDatabase(kVdf.c_str(), kGen.c_str(), "boardsim", &second.ctx), 0);
    EXPECT_EQ(second.ctx.result, 2);
    EXPECT_TRUE(second.said("Error: To many VIZ instances open"));
    EXPECT_NE(vizModule().errorText.find("VIZ Error: To many VIZ instances open"), std::string::npos);

    PirrelSim_ClearCallLog();
    EXPECT_EQ(Viz_RemoveDatabase(1), 0);
    EXPECT_EQ(callLog(), std::vector<std::string>{"close_sfl() = 0"});
    EXPECT_EQ(PirrelSim_ControllerInfo(), nullptr) << "the table was released (SflExit)";
    // The handle is no longer valid after the first removal, which gives 7.
    EXPECT_EQ(Viz_RemoveDatabase(1), 7);
}

TEST_F(VizTest, TapListsAndTheLowestFrequencyOfAllTaps)
{
    const std::string gen10 = variant(kGen, extraTapGen(10), "ten.gen");
    const std::string vdf10 = variant(kVdf, extraTapVdf(10), "ten.vdf");
    ASSERT_EQ(open(vdf10, gen10), 1) << vizModule().errorText;
    // The TAPs are listed in order of number; sorted as text, 10 would come before 2.
    EXPECT_EQ(vizModule().tapList, "1,2,10");
    // The added TAP brings the standard frequency down from the board's 10400 to 5000.
    EXPECT_EQ(vizModule().slot->standardFrequency, 5000u);
    EXPECT_EQ(Viz_RemoveDatabase(1), 0);

    const std::string gen100 = variant(kGen, extraTapGen(100), "hundred.gen");
    const std::string vdf100 = variant(kVdf, extraTapVdf(100), "hundred.vdf");
    PirrelSim_ClearCallLog();
    // TAP number 100 is refused while the database is built. The plain opening at the end shows
    // that nothing of the refused one stays behind.
    EXPECT_EQ(open(vdf100, gen100), 0);
    EXPECT_EQ(status.ctx.result, 22);
    EXPECT_TRUE(callLog().empty()) << "the controller is not opened";
    EXPECT_EQ(vizModule().slot, nullptr);
    EXPECT_EQ(open(), 1);
}

TEST_F(VizTest, ControllerSpecifications)
{
    // A frequency the controller does not offer is accepted.
    PirrelSim_SetNotOffered("set_scan_frequency", 1);
    const std::string options(60, 'x');
    // 8 characters of name, 52 blanks and 60 of options make 120, the longest text accepted. The
    // blanks belong to neither part.
    const std::string spec120 = "boardsim" + std::string(52, ' ') + options;
    ASSERT_EQ(spec120.size(), 120u);
    ASSERT_EQ(open(kVdf, kGen, spec120.c_str()), 1) << vizModule().errorText;
    EXPECT_EQ(vizModule().slot->openOptions, options);
    EXPECT_EQ(vizModule().slot->controllerKind, "boardsim");
    EXPECT_TRUE(logged("open_sfl(\"" + options + "\") = 0"));
    EXPECT_TRUE(logged("set_scan_frequency(10400) = 2"));
    EXPECT_EQ(Viz_RemoveDatabase(1), 0);

    // Each refusal says which text is too long and how long it is.
    struct Case
    {
        std::string spec;
        const char *why;
        std::string cause; // the module text after the status text
    } refused[] = {
        {spec120 + "x", "121 characters", "Controller text too long (121 characters, at most 120); "},
        {std::string(61, 'k') + " x", "a kind of 61 characters", "Controller name too long (61 characters, at most 60); "},
        {"boardsim " + std::string(61, 'o'), "options of 61 characters",
         "Interface parameters too long (61 characters, at most 60); "},
        {"   ", "no word", ""}};
    // The 121-character text also has 61 characters of options, yet the text names the total
    // length: that check comes first. A text of blanks adds no cause of its own.
    for (const Case &c : refused) {
        // A new record for each case, so that a message from an earlier case cannot satisfy the
        // check.
        Status s;
        EXPECT_EQ(Viz_ReadDatabase(kVdf.c_str(), kGen.c_str(), c.spec.c_str(), &s.ctx), 0) << c.why;
        EXPECT_EQ(s.ctx.result, 23) << c.why;
        EXPECT_TRUE(s.said("Error: Bad controller or interface parameter")) << c.why;
        // Compared as a whole, which also shows that no text of an earlier opening is left in
        // front.
        EXPECT_EQ(vizModule().errorText, "VIZ Error: Bad controller or interface parameter\n" + c.cause +
                                             "Could not open SFL for controller: " + c.spec)
            << c.why;
    }
    Status s;
    EXPECT_EQ(Viz_ReadDatabase(kVdf.c_str(), kGen.c_str(), nullptr, &s.ctx), 0);
    EXPECT_EQ(s.ctx.result, 23);
}

TEST_F(VizTest, AnOutsideTableIsNeitherOpenedNorClosed)
{
    SflHandle table = SflInit("boardsim", 0);
    ASSERT_NE(table, nullptr);
    // The caller opens the controller itself before handing the table over; the module must not do
    // it again.
    ASSERT_EQ(SFL_OP(table, open_sfl)(""), 0);
    PirrelSim_ClearCallLog();
    Viz_SetSflHandle(table, 0, 0);
    // Armed as a trap: if the opening called SflInit, that call would fail and so would the
    // opening.
    PirrelSim_FailNextInit(2, "no SflInit expected");
    ASSERT_EQ(open(), 1) << vizModule().errorText;
    EXPECT_TRUE(logged("set_scan_frequency(10400) = 0"));
    EXPECT_EQ(Viz_RemoveDatabase(1), 0);
    for (const std::string &line : callLog())
        for (const char *op : {"open_sfl", "resume_sfl", "close_sfl", "suspend_sfl"})
            EXPECT_NE(line.rfind(op, 0), 0u) << line;
    EXPECT_NE(IsSfl(table), 0) << "the caller's table is still in use";
    // The armed failure was never used up and would otherwise hit the next SflInit.
    PirrelSim_FailNextInit(0, "");
    // The table still belongs to the test, which has to release it.
    SflExit(table);
}

// One way for the opening to fail. The arrange function runs just before the opening, and closed
// tells whether the controller had been opened by then and so had to be closed again.
struct OpenFailure
{
    const char *what;
    std::function<void()> arrange;
    int code;
    const char *moduleText; // a part of the module error text
    bool closed;            // close_sfl was called
};

class VizOpenFailure : public VizTest, public ::testing::WithParamInterface<OpenFailure>
{
};

TEST_P(VizOpenFailure, LeavesTheModuleClosed)
{
    const OpenFailure &f = GetParam();
    f.arrange();
    EXPECT_EQ(open(), 0);
    EXPECT_EQ(status.ctx.result, f.code);
    EXPECT_NE(vizModule().errorText.find(f.moduleText), std::string::npos) << vizModule().errorText;
    // Compares both ways: close_sfl must be logged after a failure in setting the frequency, and
    // must be missing when open_sfl itself failed or was never reached.
    EXPECT_EQ(logged("close_sfl"), f.closed);
    EXPECT_EQ(vizModule().slot, nullptr);
    EXPECT_EQ(vizModule().openCount, 0);
    EXPECT_EQ(PirrelSim_ControllerInfo(), nullptr) << "SflExit after SflInit";
    // With the injections gone, the second opening can fail only through something the first one
    // left behind.
    PirrelSim_ClearInjections();
    Status again;
    EXPECT_EQ(Viz_ReadDatabase(kVdf.c_str(), kGen.c_str(), "boardsim", &again.ctx), 1) << vizModule().errorText;
}

// SflInit errors 1 to 4 give 241 to 244, and another number gives plain 24. A listed controller
// error is added to 24000, so 308 gives 24308 and 12 gives 24012. An unlisted one, here 4, falls
// back to 24 when opening and to 18 when setting the frequency.
INSTANTIATE_TEST_SUITE_P(
    Cases, VizOpenFailure,
    ::testing::Values(
        OpenFailure{"init1", [] { PirrelSim_FailNextInit(1, "none"); }, 241, "PIRREL error: No sfl library specified", false},
        OpenFailure{"init2", [] { PirrelSim_FailNextInit(2, "gone"); }, 242,
                    "PIRREL error msg: gone; Could not open SFL for controller: boardsim", false},
        OpenFailure{"init3", [] { PirrelSim_FailNextInit(3, "v"); }, 243, "No Version Info available", false},
        OpenFailure{"init4", [] { PirrelSim_FailNextInit(4, "v"); }, 244, "No FileVersion available", false},
        OpenFailure{"init9", [] { PirrelSim_FailNextInit(9, "v"); }, 24, "Open controller failed without known error code",
                    false},
        OpenFailure{"openListed", [] { PirrelSim_InjectError("open_sfl", 1, 308, 0); }, 24308,
                    "SFL error msg: controller access error; Could not open SFL for controller: boardsim", false},
        OpenFailure{"openUnlisted", [] { PirrelSim_InjectError("open_sfl", 1, 4, 0); }, 24, "SFL error msg: ", false},
        OpenFailure{"frequencyListed", [] { PirrelSim_InjectError("set_scan_frequency", 1, 12, 0); }, 24012,
                    "SFL error msg: value out of range; While setting standard frequency value taken from BSDL files", true},
        OpenFailure{"frequencyUnlisted", [] { PirrelSim_InjectError("set_scan_frequency", 1, 4, 0); }, 18,
                    "While setting standard frequency", true}),
    [](const auto &info) { return std::string(info.param.what); });

TEST_F(VizTest, MissingNamesAndStartModes)
{
    EXPECT_EQ(Viz_ReadDatabase(nullptr, kGen.c_str(), "boardsim", &status.ctx), 0);
    EXPECT_EQ(status.ctx.result, 2202);
    EXPECT_TRUE(status.said("Error: Unable to open VDF file"));
    EXPECT_EQ(Viz_ReadDatabase(kVdf.c_str(), nullptr, "boardsim", &status.ctx), 0);
    EXPECT_EQ(status.ctx.result, 21);
    EXPECT_TRUE(status.said("Error: Unable to open GEN file"));
    // Start mode 5 is refused here, whereas Viz_SetSflHandle turns it into 1.
    EXPECT_EQ(Viz_ReadDatabaseResume(kVdf.c_str(), kGen.c_str(), "boardsim", &status.ctx, 5), 0);
    EXPECT_EQ(status.ctx.result, 24319);
    // None of the three refused openings got as far as the controller.
    EXPECT_TRUE(callLog().empty());
    EXPECT_EQ(Viz_ReadDatabase(kVdf.c_str(), kGen.c_str(), "boardsim", nullptr), 1) << "no status record needed";
}

TEST_F(VizTest, ResumeOpensWithoutReset)
{
    ASSERT_EQ(Viz_ReadDatabaseResume(kVdf.c_str(), kGen.c_str(), "boardsim", &status.ctx, 0), 1);
    EXPECT_TRUE(logged("resume_sfl(\"\") = 0"));
    EXPECT_FALSE(logged("open_sfl"));
    // The mode passed was 0, which is stored as 1.
    EXPECT_EQ(vizModule().startMode, 1);
}

TEST_F(VizTest, ModeMappings)
{
    struct Case
    {
        // Modes 1 to 4 are kept and 0 becomes 1. A number outside this range becomes 1 as a start
        // mode but 2 as an end mode.
        int start, end, wantStart, wantEnd;
    } cases[] = {{0, 0, 1, 1}, {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}, {5, 5, 1, 2}, {-1, -1, 1, 2}};
    for (const Case &c : cases) {
        Viz_SetSflHandle(nullptr, c.start, c.end);
        EXPECT_EQ(vizModule().startMode, c.wantStart) << c.start;
        EXPECT_EQ(vizModule().endMode, c.wantEnd) << c.end;
        // Both flags are set whatever the modes are, even with a null table.
        EXPECT_EQ(vizModule().resume, 1);
        EXPECT_EQ(vizModule().suspend, 1);
    }
    for (const Case &c : cases) {
        Viz_FreeDatabaseState();
        // The missing database is reported before the end mode matters: modes 3 and 4 also give 7
        // here, not the 2 they give with a database open.
        EXPECT_EQ(Viz_RemoveDatabaseSuspend(1, c.end), 7) << "no database open";
    }
    // An invalid handle resets the module state.
    Viz_SetSflHandle(reinterpret_cast<SflHandle>(&status), 2, 2);
    // A value other than 32, so that the reset to 32 can be seen below.
    vizModule().tapCount = 5;
    EXPECT_EQ(Viz_RemoveDatabase(1), 7);
    EXPECT_EQ(vizModule().outsideTable, nullptr);
    EXPECT_EQ(vizModule().resume, 0);
    EXPECT_EQ(vizModule().suspend, 0);
    EXPECT_EQ(vizModule().startMode, 0);
    EXPECT_EQ(vizModule().tapCount, 32);
    EXPECT_NE(vizModule().errorText.find("Invalid VIZ Handle, run VIZ ReadDatabase() first."), std::string::npos);
}

// Viz_SetSflHandle keeps end modes 3 and 4, but the removal does not support them: it returns 2
// and closes the controller instead of suspending it. The database is gone all the same, so the
// second round can open again.
TEST_F(VizTest, UnsupportedEndModesCloseTheControllerAndFail)
{
    for (int mode : {3, 4}) {
        ASSERT_EQ(open(), 1);
        PirrelSim_ClearCallLog();
        EXPECT_EQ(Viz_RemoveDatabaseSuspend(1, mode), 2);
        EXPECT_EQ(callLog(), std::vector<std::string>{"close_sfl() = 0"});
        EXPECT_NE(vizModule().errorText.find("Viz: RemoveDatabaseSuspend END state not supported"), std::string::npos);
        EXPECT_EQ(vizModule().slot, nullptr);
        EXPECT_EQ(vizModule().endMode, 0);
        EXPECT_EQ(PirrelSim_ControllerInfo(), nullptr);
    }
}

TEST_F(VizTest, SuspendWithoutScanMovesTheNewestConfigurationsTapsToIdle)
{
    ASSERT_EQ(open(), 1);
    PirrelSim_ClearCallLog();
    EXPECT_EQ(Viz_RemoveDatabaseSuspend(1, 2), 0);
    // The TAPs come from BYPASS, the head of the configuration list, as no scan has made another
    // one current. They are moved to the end state first, and suspend_sfl comes last.
    const std::vector<std::string> expected = {"move_to_state(1, 2) = 0", "move_to_state(2, 2) = 0", "suspend_sfl() = 0"};
    EXPECT_EQ(callLog(), expected);
    EXPECT_EQ(vizModule().suspend, 0);

    // A failing suspend: its number and text.
    ASSERT_EQ(open(), 1);
    PirrelSim_InjectError("suspend_sfl", 1, 327, 0);
    // The removal returns 2 when the controller refuses to suspend, and its error text goes into
    // the module text.
    EXPECT_EQ(Viz_RemoveDatabaseSuspend(1, 1), 2);
    EXPECT_NE(vizModule().errorText.find("controller timeout error"), std::string::npos);
}

TEST_F(VizTest, Texts)
{
    ASSERT_EQ(open(), 1);
    VizDatabase *db = vizModule().slot;
    // Texts added one after another are joined by a line break.
    Viz_AddErrorText(db, "first %d", 1);
    Viz_AddErrorText(db, "second");
    EXPECT_EQ(db->text, "first 1\nsecond");
    db->text = std::string(301, 'a');
    // The 301 characters already held give way to the new text and are not kept in front of it.
    Viz_AddDatabaseText(db, "replaces");
    EXPECT_EQ(db->text, "replaces");
    Viz_AddDatabaseText(db, "%s", std::string(600, 'b').c_str());
    // 600 characters are cut to 500, and the last three of these are the dots: 497 + 3.
    EXPECT_EQ(db->text.size(), 500u);
    EXPECT_EQ(db->text.substr(497), "...");
    db->statusCode = 17;
    EXPECT_EQ(Viz_GetStatus(1), 17);
    EXPECT_EQ(Viz_GetStatus(2), -1);

    // Empties the texts first, so that the comparisons below see only what is added from here on.
    Viz_ClearTexts(1);
    // With a null database the text goes to the module.
    Viz_AddErrorText(nullptr, "module");
    Viz_AddErrorText(nullptr, "module");
    EXPECT_EQ(vizModule().errorText, "module") << "a text already held is not added again";
    db->text = "db";
    // The module text comes first, then the database's, on a new line.
    EXPECT_STREQ(Viz_CopyDatabaseText(1), "module\ndb");
    // Five texts of 401 characters exceed the limit of 1000. The leading number makes them differ,
    // since a text already held would not be added.
    for (int i = 0; i < 5; ++i)
        Viz_AddErrorText(nullptr, "%d%s", i, std::string(400, 'c').c_str());
    EXPECT_EQ(vizModule().errorText.size(), 1000u) << "the module text is cut, never overrun";
    // Clears the database's text and status code, and the module text along with them.
    Viz_ClearDatabaseText(db);
    EXPECT_EQ(db->statusCode, 0u);
    EXPECT_TRUE(db->text.empty());
    EXPECT_TRUE(vizModule().errorText.empty());
}

} // namespace
