#include <qvplatform/clock.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

using namespace std::chrono_literals;
namespace clk = qvp::clock;

namespace {

struct SocketPair {
    int fd[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
    ~SocketPair()
    {
        ::close(fd[0]);
        ::close(fd[1]);
    }
};

} // namespace

TEST(VirtualClock, SleepsAndYieldsMoveOnlyTheVirtualTime)
{
    clk::useVirtualClock();
    EXPECT_EQ(clk::now(), 0ns);
    clk::sleepMs(300);
    EXPECT_EQ(clk::nowMs(), 300);
    clk::sleepUntil(250ms); // already past: no change
    EXPECT_EQ(clk::nowMs(), 300);
    clk::sleepUntil(1s);
    EXPECT_EQ(clk::nowMs(), 1000);
    clk::yield();
    EXPECT_EQ(clk::now(), 1s + clk::yieldQuantum());
    clk::sleepFor(-5ms);
    EXPECT_EQ(clk::now(), 1s + clk::yieldQuantum());

    // A busy loop with a time limit ends in virtual time.
    const auto end = clk::now() + 10s;
    int rounds = 0;
    while (clk::now() < end) {
        clk::yield();
        ++rounds;
    }
    EXPECT_EQ(rounds, 100000);

    clk::useVirtualClock(); // a fresh clock starts again at 0
    EXPECT_EQ(clk::now(), 0ns);
}

// The calendar time follows the virtual clock from its start time; the real one reads the system.
TEST(VirtualClock, CalendarTime)
{
    clk::useVirtualClock();
    EXPECT_EQ(clk::wallSeconds(), 1800000000);
    clk::setVirtualWallStart(1000);
    clk::sleepFor(5500ms);
    EXPECT_EQ(clk::wallSeconds(), 1005);
    clk::setVirtualWallStart(1800000000); // later tests of this process see the default start
    clk::useRealClock();
    const auto system = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_LE(std::abs(clk::wallSeconds() - system), 1);
}

TEST(VirtualClock, QuietDescriptorTimesOutAtOnceInVirtualTime)
{
    clk::useVirtualClock();
    SocketPair sp;
    EXPECT_FALSE(clk::waitReadable(sp.fd[0], 5s));
    EXPECT_EQ(clk::now(), 5s);
    ASSERT_EQ(::write(sp.fd[1], "x", 1), 1);
    EXPECT_TRUE(clk::waitReadable(sp.fd[0], 5s));
    EXPECT_EQ(clk::now(), 5s); // ready: no time passes
}

TEST(VirtualClock, PumpsAnswerWhileTheCallerWaits)
{
    clk::useVirtualClock();
    SocketPair sp;
    int calls = 0;
    bool answered = false;
    // A peer that answers only when pumped, and only once its answer is due at 2 s.
    const int id = clk::addPump([&] {
        ++calls;
        if (answered || clk::now() < 2s)
            return false;
        answered = true;
        return ::write(sp.fd[1], "ab", 2) == 2;
    });
    EXPECT_FALSE(clk::waitReadable(sp.fd[0], 1s)); // not due yet: the time-out passes
    EXPECT_EQ(clk::now(), 1s);
    EXPECT_TRUE(clk::waitReadable(sp.fd[0], 5s)); // due during this wait
    EXPECT_TRUE(answered);
    EXPECT_GT(calls, 0);

    clk::removePump(id);
    const int before = calls;
    clk::sleepMs(10);
    EXPECT_EQ(calls, before); // removed pumps no longer run
}

TEST(VirtualClock, PumpsDoNotRunInsidePumps)
{
    clk::useVirtualClock();
    int depth = 0, maxDepth = 0, runs = 0;
    const int id = clk::addPump([&] {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        ++runs;
        clk::sleepMs(1); // a pump that waits must not re-enter the pumps
        --depth;
        return runs < 3;
    });
    clk::advance(0ns);
    EXPECT_EQ(maxDepth, 1);
    EXPECT_EQ(runs, 3);
    clk::removePump(id);
}

TEST(VirtualClock, EnvironmentSelectsTheVirtualClock)
{
    // The first use of the clock in a process reads QV_CLOCK: checked in a process of its own
    // (the other tests of this program have used the clock already).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("QV_CLOCK", "virtual", 1);
            if (!clk::isVirtual())
                std::_Exit(1);
            if (clk::now() != 0ns)
                std::_Exit(2);
            clk::sleepFor(24h);
            std::_Exit(clk::now() == 24h ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(RealClock, ReadyDescriptorAndMonotonicTime)
{
    clk::useRealClock();
    EXPECT_FALSE(clk::isVirtual());
    SocketPair sp;
    ASSERT_EQ(::write(sp.fd[1], "x", 1), 1);
    const auto t0 = clk::now();
    EXPECT_TRUE(clk::waitReadable(sp.fd[0], 5s));
    EXPECT_GE(clk::now(), t0);
    clk::advance(1h); // the real clock cannot be moved
    EXPECT_LT(clk::now() - t0, 1h);
}
