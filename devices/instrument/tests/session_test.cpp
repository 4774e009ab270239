// Sessions: opening on the QV5820 path, what a failed open leaves, the name limit, closing and the
// pod power, the busy gate and the callback permit, and the button poller.
#include "testsupport.h"

#include <atomic>
#include <thread>

using namespace jestraktest;

namespace {

constexpr std::uint32_t kReadRegister = 0x9C406404;

class SessionTest : public JestrakTest {};

TEST_F(SessionTest, OpenAddsTheFamilySuffixPowersThePodAndKeepsTheLastError)
{
    Jestrakx_Close(nullptr); // leaves class 5 behind
    ICLHandle* s = open("PCI0");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(controller("PCI5820_0").isOpen()); // "PCI0,5820" opens the QV5820 device
    EXPECT_FALSE(controller("PCI5820_1").isOpen());
    expectError(5, "invalid handle", "a successful open leaves the last error alone");
    EXPECT_EQ(close(s), 0);
    EXPECT_FALSE(controller("PCI5820_0").isOpen());
    expectError(0, "no error");
}

TEST_F(SessionTest, OpenPowersThePodReadsWhetherItIsActiveAndCloseSwitchesOnlyAnInactivePodOff)
{
    // A QV58x2-member controller keeps its pod power in register 11 (bit 6: the pod is active).
    configure("PCI5820_0 pci type=QV5822 podstatus=0x43\nPCI5820_1 pci type=QV5822 podstatus=0x00\n");
    ICLHandle* active = open("PCI0");
    ICLHandle* inactive = open("PCI1");
    ASSERT_TRUE(active && inactive);
    EXPECT_EQ(controller("PCI5820_1").powerState(), 3); // switched on by the open
    EXPECT_EQ(close(active), 0);
    EXPECT_EQ(close(inactive), 0);
    EXPECT_EQ(controller("PCI5820_0").powerState(), 3);
    EXPECT_EQ(controller("PCI5820_1").powerState(), 0);
}

TEST_F(SessionTest, AFailedOpenLeavesNothingOpen)
{
    EXPECT_EQ(Jestrakx_Open("PCI7"), nullptr); // no such controller
    expectError(2, "system error");

    // The pod power cannot be read: the controller that was opened is closed again.
    configure("PCI5820_0 pci type=QV5822\n");
    cs::Fault refused;
    refused.operation = "control";
    refused.code = kReadRegister;
    refused.index = 11;
    refused.skip = 1; // the device interface reads it once at its own open
    sim().addFault(refused);
    EXPECT_EQ(Jestrakx_Open("PCI0"), nullptr);
    expectError(2, "system error");
    EXPECT_FALSE(controller("PCI5820_0").isOpen());
    EXPECT_NE(open("PCI0"), nullptr);
}

TEST_F(SessionTest, InterfaceNamesUpTo122CharactersOpen)
{
    const std::string name122 = "PCI" + std::string(119, '0');
    ASSERT_EQ(name122.size(), 122u);
    EXPECT_NE(open(name122.c_str()), nullptr);
    EXPECT_EQ(Jestrakx_Open((name122 + "0").c_str()), nullptr);
    expectError(2, "invalid parameter");
    EXPECT_EQ(Jestrakx_Open(nullptr), nullptr);
    expectError(2, "invalid parameter");
    // The suffix is added to every name, also to one that has its own.
    EXPECT_EQ(Jestrakx_Open("PCI1,5820"), nullptr);
    expectError(2, "system error");
    EXPECT_FALSE(controller("PCI5820_1").isOpen());
}

TEST_F(SessionTest, NullSessionsAreInvalidHandles)
{
    std::uint32_t value = 0;
    EXPECT_EQ(Jestrakx_Close(nullptr), 1);
    expectError(5, "invalid handle");
    EXPECT_EQ(Jestrakx_BoardValid(nullptr, &value), 1);
    expectError(5, "invalid handle");
    EXPECT_EQ(Jestrakx_CheckButton(nullptr, &value), 1);
    expectError(5, "invalid handle");
}

// While a run holds the session, only the operations that accept the callback permit pass, and
// only from inside the callback; everything else is refused at once with class 4.
TEST_F(SessionTest, ARunningOperationRefusesOthersExceptPermittedCallsFromItsCallback)
{
    ICLHandle* s = open("PCI0");
    ASSERT_NE(s, nullptr);
    BsxSpec spec;
    spec.tpm1 = pattern(64, 1);
    spec.tpm2 = pattern(64, 2);
    spec.evm = pattern(32, 3);
    ASSERT_EQ(Jestrakx_LoadBsx(s, bsx("t.bsx", spec).c_str()), 0);
    cs::Controller& c = controller("PCI5820_0");
    c.setRunScript({{cs::RunPhase::Kind::Never, 0}});

    struct Seen {
        cs::Controller* controller;
        int calls = 0;
        int otherThread = -1, otherClass = -1;
        int sameThreadLoad = -1, sameThreadClass = -1;
        int ioPins = -1;
        int readImAddr = -1, readDestAddr = -1;
        int checkButton = -1;
        std::uint32_t button = 0;
    } seen;
    seen.controller = &c;
    TestRun run{};
    run.userData = &seen;
    run.tapMask = 1;
    run.frequencyKHz = 1000;
    run.testMode = 1;
    run.callback = [](ICLHandle* session, void* user, uint32_t, uint32_t, int32_t*) -> int32_t {
        auto& seen = *static_cast<Seen*>(user);
        if (seen.calls++ == 0) {
            std::thread other([&] {
                std::uint32_t state = 0;
                seen.otherThread = Jestrakx_BoardValid(session, &state);
                seen.otherClass = Jestrakx_GetLastError(nullptr, 0);
            });
            other.join();
            seen.sameThreadLoad = Jestrakx_LoadImage(session, "/nonexistent", 0, 16);
            seen.sameThreadClass = Jestrakx_GetLastError(nullptr, 0);
            std::uint32_t a = 0, b = 0;
            seen.ioPins = Jestrakx_GetIOPins(session, 1, &a, &b);
            std::uint32_t address = 0;
            seen.readImAddr = Jestrakx_ReadImAddr(session, &address);
            seen.readDestAddr = Jestrakx_ReadDestAddr(session, &address);
        }
        // The button poll started here runs beside the run; the run goes on until it has ended.
        seen.checkButton = Jestrakx_CheckButton(session, &seen.button);
        if (seen.checkButton != 0 || seen.button != 0)
            seen.controller->setRunScript({});
        return 0;
    };
    EXPECT_EQ(Jestrakx_Test(s, &run), 0);
    EXPECT_EQ(run.failTaps, 0u);
    EXPECT_GT(seen.calls, 1); // the run went on undisturbed
    EXPECT_EQ(seen.otherThread, 1);
    EXPECT_EQ(seen.otherClass, 4);
    EXPECT_EQ(seen.sameThreadLoad, 1);
    EXPECT_EQ(seen.sameThreadClass, 4);
    EXPECT_EQ(seen.ioPins, 1);
    EXPECT_EQ(seen.readImAddr, 0);
    EXPECT_EQ(seen.readDestAddr, 0);
    EXPECT_EQ(seen.checkButton, 0);
    EXPECT_EQ(seen.button, 2u); // polled through a whole window during the run, not pressed

    // Outside a run the permitted operations take the gate like any other.
    std::uint32_t address = 0;
    EXPECT_EQ(Jestrakx_ReadImAddr(s, &address), 0);
    EXPECT_EQ(close(s), 0) << lastError().text;
}

TEST_F(SessionTest, ABusySessionIsRefusedWithDllLocked)
{
    ICLHandle* s = open("PCI0");
    ASSERT_NE(s, nullptr);
    // A request of the session's operation blocks in the simulator until the other thread has tried.
    std::atomic<int> phase{0};
    sim().setHook([&](const cs::Request&) {
        if (phase.load() == 1) {
            phase.store(2);
            while (phase.load() != 3)
                std::this_thread::yield();
        }
    });
    phase.store(1);
    std::uint8_t image[16];
    std::thread holder([&] { EXPECT_EQ(Jestrakx_SaveImageToBuf(s, image, 0, sizeof image), 0); });
    while (phase.load() != 2)
        std::this_thread::yield();
    std::uint32_t other = 0;
    EXPECT_EQ(Jestrakx_BoardValid(s, &other), 1);
    expectError(4, "DLL locked");
    EXPECT_EQ(Jestrakx_CheckButton(s, &other), 1); // no run: no permit
    EXPECT_EQ(Jestrakx_Close(s), 1);
    expectError(4, "DLL locked");
    phase.store(3);
    holder.join();
    sim().setHook(nullptr);
    EXPECT_EQ(close(s), 0);
}

// Spins on Jestrakx_CheckButton until it reports something (the poller runs in its own thread and
// moves the virtual clock with its reads).
int awaitButton(ICLHandle* s, std::uint32_t* state)
{
    for (long i = 0; i < 100000000; ++i) {
        const int rc = Jestrakx_CheckButton(s, state);
        if (rc != 0 || *state != 0)
            return rc;
        std::this_thread::yield();
    }
    ADD_FAILURE() << "the button poller never ended";
    return -1;
}

TEST_F(SessionTest, APressWithinTheWindowIsReportedOnceByTheNextCheck)
{
    ICLHandle* s = open("PCI0");
    ASSERT_NE(s, nullptr);
    cs::Controller& c = controller("PCI5820_0");
    const std::int64_t start = clk::nowMs();
    sim().setHook([&](const cs::Request&) {
        if (clk::nowMs() - start >= 100)
            c.setButton(true);
    });
    std::uint32_t state = 9;
    EXPECT_EQ(Jestrakx_CheckButton(s, &state), 0); // starts a poll
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(awaitButton(s, &state), 0);
    EXPECT_EQ(state, 1u);
    EXPECT_LT(clk::nowMs() - start, 500);
    sim().setHook(nullptr);

    // Reported once: the button is still held, so the next check reports nothing and starts no poll.
    sim().clearRequests();
    EXPECT_EQ(Jestrakx_CheckButton(s, &state), 0);
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(Jestrakx_CheckButton(s, &state), 0);
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(sim().requests().size(), 2u); // one button read each, no poller

    // Released: a new poll ends after 500 ms without a press.
    c.setButton(false);
    const std::int64_t second = clk::nowMs();
    EXPECT_EQ(Jestrakx_CheckButton(s, &state), 0);
    EXPECT_EQ(awaitButton(s, &state), 0);
    EXPECT_EQ(state, 2u);
    EXPECT_GE(clk::nowMs() - second, 500);
    EXPECT_EQ(Jestrakx_CheckButton(s, &state), 0); // and a new poll starts
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(close(s), 0);
}

TEST_F(SessionTest, APollerThatCannotReadTheButtonIsReportedAsASystemError)
{
    ICLHandle* s = open("PCI0");
    ASSERT_NE(s, nullptr);
    cs::Fault refused;
    refused.operation = "control";
    refused.code = kReadRegister;
    refused.index = 2;
    refused.skip = 1; // the check's own read passes, the poller's first read fails
    sim().addFault(refused);
    std::uint32_t state = 9;
    EXPECT_EQ(Jestrakx_CheckButton(s, &state), 0);
    EXPECT_EQ(awaitButton(s, &state), 1);
    expectError(2, "system error");
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(Jestrakx_CheckButton(s, &state), 0); // the failure was handed out; polling starts again
    EXPECT_EQ(close(s), 0);
}

TEST_F(SessionTest, CloseWaitsAtMostOneSecondForAPollerAndCanBeRetried)
{
    ICLHandle* s = open("PCI0");
    ASSERT_NE(s, nullptr);
    const auto mainThread = std::this_thread::get_id();
    std::atomic<bool> hold{true}, held{false};
    sim().setHook([&](const cs::Request&) {
        if (std::this_thread::get_id() == mainThread)
            return;
        held.store(true);
        while (hold.load())
            std::this_thread::yield();
    });
    std::uint32_t state = 0;
    EXPECT_EQ(Jestrakx_CheckButton(s, &state), 0);
    while (!held.load())
        std::this_thread::yield();
    const std::int64_t start = clk::nowMs();
    EXPECT_EQ(Jestrakx_Close(s), 1);
    expectError(4, "DLL locked");
    EXPECT_GE(clk::nowMs() - start, 1000);
    EXPECT_TRUE(controller("PCI5820_0").isOpen());
    hold.store(false);
    EXPECT_EQ(close(s), 0); // the poller sees the close and ends
    sim().setHook(nullptr);
    EXPECT_FALSE(controller("PCI5820_0").isOpen());
}

} // namespace
