// The default-session API: its two gates, the open flag, forwarding with results reduced to 0 or 1,
// the run records with their callback adapters, and the BSX information without a session.
#include "testsupport.h"

#include <atomic>
#include <thread>

using namespace jestraktest;

namespace {

// The default session is reached without a handle and lasts from one Jestrak_Open to the next
// successful close, so a test that left it open would make the next test's open fail. The fixture
// therefore closes it after each test, whatever state the test left behind.
class DefaultSessionTest : public JestrakTest {
protected:
    void TearDown() override
    {
        // The result is ignored: a test that opened nothing gets 1 here, which is no failure. The
        // close comes first, while the base fixture has not yet been torn down.
        closeDefault();
        JestrakTest::TearDown();
    }
    // Closes the default session, again while a button poller that has seen the close is ending.
    static int closeDefault()
    {
        int rc = Jestrak_Close();
        // Class 4 is the one failure worth repeating, as it goes away when the poller ends. Other
        // failures return at once, and the limit of 1000 tries turns a poller that never ends into
        // a non-zero result instead of a hang.
        for (int i = 0; i < 1000 && rc != 0 && lastError().errorClass == 4; ++i) {
            std::this_thread::yield();
            rc = Jestrak_Close();
        }
        return rc;
    }
};

TEST_F(DefaultSessionTest, GatedCallsBeforeTheOpenFailWithoutTouchingTheLastError)
{
    // Plants a recognisable last error. The gated calls below return 1, and if one of them also
    // recorded an error, the class 5 expected after them would be gone.
    Jestrakx_Close(nullptr); // class 5
    std::uint32_t state = 0;
    EXPECT_EQ(Jestrak_BoardValid(&state), 1);
    EXPECT_EQ(Jestrak_SwitchOffBoard(), 1);
    EXPECT_EQ(Jestrak_ReadImAddr(&state), 1);
    EXPECT_EQ(Jestrak_CheckButton(&state), 1);
    EXPECT_EQ(Jestrak_Close(), 1);
    expectError(5, "invalid handle");

    EXPECT_EQ(Jestrak_Open("PCI7"), 1); // no such controller
    expectError(2, "system error");
    // Succeeds right after the failed open, so a failed open must not leave the session marked as
    // open.
    ASSERT_EQ(Jestrak_Open("PCI0"), 0);
    EXPECT_EQ(Jestrak_Open("PCI1"), 1); // once until closed
    // The second open is refused before it reaches the other controller.
    EXPECT_FALSE(controller("PCI5820_1").isOpen());
    EXPECT_EQ(Jestrak_BoardValid(&state), 0);
    EXPECT_EQ(state, 0u);
    // This call passes the gate, so unlike the gated calls above it does replace the last error.
    EXPECT_EQ(Jestrak_SetImmMode(12), 1); // the session operation's failure
    expectError(2, "invalid parameter");
    EXPECT_EQ(Jestrak_Close(), 0);
    EXPECT_FALSE(controller("PCI5820_0").isOpen());
    EXPECT_EQ(Jestrak_BoardValid(&state), 1);
    ASSERT_EQ(Jestrak_Open("PCI1"), 0); // and again after the close
}

TEST_F(DefaultSessionTest, BsxInformationNeedsNoSession)
{
    BsxSpec spec;
    spec.tpm1 = pattern(10, 1);
    spec.frequencyKHz = 4321;
    spec.tapWord = 0x33;
    spec.image = true;
    // Each word gets its own value, so that exchanged fields would show. The index times four
    // gives the number in the record's field name: imageWords[1] is read back as imageWord4,
    // imageWords[3] as imageWord12.
    spec.imageWords[1] = 0x44;
    spec.imageWords[2] = 0x88;
    spec.imageWords[3] = 0xCC;
    spec.imageWidth = 8;
    const std::string file = bsx("info.bsx", spec);
    BsxInfoShort info{};
    ASSERT_EQ(Jestrak_GetBsxInfo(file.c_str(), &info), 0);
    EXPECT_EQ(info.imagePresent, 1u);
    EXPECT_EQ(info.imageWord4, 0x44u);
    EXPECT_EQ(info.tapWord, 0x33u);
    EXPECT_EQ(info.frequencyKHz, 4321u);
    EXPECT_EQ(info.imageWord8, 0x88u);
    EXPECT_EQ(info.imageWord12, 0xCCu);
    EXPECT_EQ(info.imageWidth, 8u);
    BsxInfo full{};
    ASSERT_EQ(Jestrak_GetBsxInfoEx(file.c_str(), &full), 0);
    EXPECT_EQ(full.magic, 0x58201020u);

    spec.magic = quorvel::bsx::kQV58x2.magic;
    // A marker in place of the 0x33 read before: a refused file must leave the caller's record
    // unwritten.
    info.tapWord = 0x99;
    EXPECT_EQ(Jestrak_GetBsxInfo(bsx("x.bsx", spec).c_str(), &info), 1);
    EXPECT_EQ(info.tapWord, 0x99u);
    expectError(2, "reading BSX file failed");
    EXPECT_EQ(Jestrak_GetBsxInfoEx(path("x.bsx").c_str(), &full), 1);
}

// What the callback observes, handed to it through userValue because a lambda used as a plain
// function pointer cannot capture. The results start at -1, which differs from both 0 and 1, so a
// call that was never made fails its check.
struct ProgramSeen {
    int calls = 0;
    std::uint32_t imageAddress = 0;
    int readImAddr = -1;
    std::uint32_t address = 0;
    int checkButton = -1;
    int loadImage = -1;
    int errorClassAfterLoad = -1;
};

TEST_F(DefaultSessionTest, TheProgramCallbackMayReadTheAddressButNotLoad)
{
    ASSERT_EQ(Jestrak_Open("PCI0"), 0);
    ASSERT_EQ(Jestrak_ResetBoard(0, 0, 1), 0);
    BsxSpec spec;
    spec.flags = quorvel::bsx::kFlagAlways;
    spec.tpm1 = pattern(100, 1);
    spec.evm = pattern(16, 2);
    ASSERT_EQ(Jestrak_LoadBsx(bsx("p.bsx", spec).c_str()), 0) << lastError().text;
    // Three running polls give the three callback calls counted below. The end value 0x20 carries
    // the failing TAPs in bits 4 to 7: 0x20 >> 4 is 0x2, the second TAP, which lies within the
    // mask 0x3.
    controller("PCI5820_0").setRunScript({{cs::RunPhase::Kind::Running, 3}, {cs::RunPhase::Kind::End, 0x20}});

    ProgramSeen seen;
    DefaultProgramRun run{};
    run.userValue = &seen;
    run.tapMask = 0x3;
    run.frequencyKHz = 1000;
    run.imageAddress = 0x500;
    run.immediateAddress = 0x123457;
    run.failTaps = 0xEE;
    run.callback = [](void* user, uint32_t imageAddress, int32_t*) -> int32_t {
        auto& seen = *static_cast<ProgramSeen*>(user);
        // The calls are probed once, in the first cycle; later cycles are just counted.
        if (seen.calls++ == 0) {
            seen.imageAddress = imageAddress;
            seen.readImAddr = Jestrak_ReadImAddr(&seen.address);
            std::uint32_t state = 0;
            seen.checkButton = Jestrak_CheckButton(&state);
            Jestrakx_Close(nullptr); // class 5, to see that the refusal below leaves it
            seen.loadImage = Jestrak_LoadImage("/nonexistent", 0, 16);
            // Read inside the callback, because the end of the run sets the last error again, to
            // class 1.
            seen.errorClassAfterLoad = Jestrakx_GetLastError(nullptr, 0);
        }
        return 0;
    };
    // A run that completes returns 0 even when a TAP failed; the failure is told by failTaps and
    // the last error.
    EXPECT_EQ(Jestrak_Program(&run), 0);
    EXPECT_EQ(run.failTaps, 0x2u);
    expectError(1, "failed");
    EXPECT_EQ(seen.calls, 3);
    EXPECT_EQ(seen.imageAddress, 0x500u);
    EXPECT_EQ(seen.readImAddr, 0);
    EXPECT_EQ(seen.address, 0x123456u); // the immediate address less 1 on QV5820 hardware
    EXPECT_EQ(seen.checkButton, 0);
    EXPECT_EQ(seen.loadImage, 1);          // gate A is held by the run
    EXPECT_EQ(seen.errorClassAfterLoad, 5);

    // A run refused by the session leaves the caller's record as it was.
    ASSERT_EQ(closeDefault(), 0);
    run.failTaps = 0xEE;
    // The new session starts without a program: the one loaded before the close does not carry
    // over.
    ASSERT_EQ(Jestrak_Open("PCI0"), 0);
    EXPECT_EQ(Jestrak_Program(&run), 1);
    expectError(2, "no BSX file loaded");
    EXPECT_EQ(run.failTaps, 0xEEu);
}

TEST_F(DefaultSessionTest, TheTestCallbackGetsTheCallersValueModeAndPhase)
{
    ASSERT_EQ(Jestrak_Open("PCI0"), 0);
    BsxSpec spec;
    spec.tpm1 = pattern(10, 1);
    spec.tpm2 = pattern(10, 2);
    ASSERT_EQ(Jestrak_LoadBsx(bsx("t.bsx", spec).c_str()), 0);
    // The error value 0x40 names the third TAP (0x40 >> 4 is 0x4). It is collected at the stop, so
    // it still appears in the final failTaps although the run ends with 0.
    controller("PCI5820_0").setRunScript(
        {{cs::RunPhase::Kind::Error, 0x40}, {cs::RunPhase::Kind::Stop, 1}, {cs::RunPhase::Kind::End, 0}});
    struct Seen {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> calls; // mode, phase
    } seen;
    DefaultTestRun run{};
    run.userValue = &seen;
    run.tapMask = 0xF;
    run.frequencyKHz = 1000;
    run.testMode = 3;
    run.callback = [](void* user, uint32_t mode, uint32_t phase, int32_t*) -> int32_t {
        static_cast<Seen*>(user)->calls.emplace_back(mode, phase);
        return 0;
    };
    ASSERT_EQ(Jestrak_Test(&run), 0) << lastError().text;
    EXPECT_EQ(run.failTaps, 0x4u);
    // Just the first two calls are fixed: phase 0 while running, then phase 1 at the stop. How
    // many follow is left open.
    ASSERT_GE(seen.calls.size(), 2u);
    EXPECT_EQ(seen.calls[0], std::make_pair(3u, 0u));
    EXPECT_EQ(seen.calls[1], std::make_pair(3u, 1u));

    // Reset forwards its arguments except the reserved one (the reset program ends at once).
    controller("PCI5820_0").setRunScript({});
    controller("PCI5820_0").clearPodCommands();
    ASSERT_EQ(Jestrak_ResetBoard(1, 7, 1), 0);
    EXPECT_EQ(controller("PCI5820_0").outputLevel(2), (3600 - 600) / 4);
}

TEST_F(DefaultSessionTest, AFailedCloseKeepsTheDefaultSessionUsable)
{
    ASSERT_EQ(Jestrak_Open("PCI0"), 0);
    const auto mainThread = std::this_thread::get_id();
    std::atomic<bool> hold{true}, held{false};
    // The hook lets the test's own thread through and blocks the others inside their request,
    // which keeps the poller from ending. It is set after the open, so that the open is not
    // affected.
    sim().setHook([&](const cs::Request&) {
        if (std::this_thread::get_id() == mainThread)
            return;
        held.store(true);
        while (hold.load())
            std::this_thread::yield();
    });
    std::uint32_t state = 0;
    ASSERT_EQ(Jestrak_CheckButton(&state), 0); // a button poller that will not end in time
    while (!held.load())
        std::this_thread::yield();
    EXPECT_EQ(Jestrak_Close(), 1);
    expectError(4, "DLL locked");
    // From here the poller can end. Calls may still fail for a moment, hence the bounded retry; a
    // single 0 shows that the failed close left the gate open.
    hold.store(false);
    int rc = 1;
    for (int i = 0; i < 1000 && rc != 0; ++i) {
        std::this_thread::yield();
        rc = Jestrak_BoardValid(&state);
    }
    EXPECT_EQ(rc, 0);
    // The hook holds references to hold, held and mainThread, so it is removed before they go out
    // of scope, and before TearDown closes the session.
    sim().setHook(nullptr);
    EXPECT_TRUE(controller("PCI5820_0").isOpen());
}

} // namespace
