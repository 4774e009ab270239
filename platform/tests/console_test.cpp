#include <qvplatform/console.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Records which handlers ran, in order, and lets the test wait for a given one.
class Calls {
public:
    qvp::ConsoleHandler handler(char tag, bool handled, std::promise<void>* reached = nullptr)
    {
        return [this, tag, handled, reached](qvp::ConsoleEvent) {
            {
                std::lock_guard lock(mutex_);
                order_ += tag;
            }
            if (reached)
                reached->set_value();
            return handled;
        };
    }
    std::string order()
    {
        std::lock_guard lock(mutex_);
        return order_;
    }

private:
    std::mutex mutex_;
    std::string order_;
};

bool arrives(std::promise<void>& promise)
{
    return promise.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

TEST(ConsoleTest, LastInstalledHandlerRunsFirstAndUnhandledPassesOn)
{
    Calls calls;
    std::promise<void> bottomReached;
    const std::uint64_t before = qvp::consoleInterruptCount();
    const int a = qvp::addConsoleHandler(calls.handler('A', true, &bottomReached));
    const int b = qvp::addConsoleHandler(calls.handler('B', false));
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    ASSERT_TRUE(qvp::raiseConsoleInterrupt());
    ASSERT_TRUE(arrives(bottomReached));
    EXPECT_EQ(calls.order(), "BA");
    EXPECT_EQ(qvp::consoleInterruptCount(), before + 1);
    EXPECT_TRUE(qvp::removeConsoleHandler(b));
    EXPECT_TRUE(qvp::removeConsoleHandler(a));
    EXPECT_FALSE(qvp::removeConsoleHandler(a));
}

TEST(ConsoleTest, HandledInterruptStopsTheChainAndRemovalRestoresTheDisposition)
{
    struct sigaction original {};
    ::sigaction(SIGINT, nullptr, &original);

    Calls calls;
    std::promise<void> topReached, bottomReached;
    const int a = qvp::addConsoleHandler(calls.handler('A', true, &bottomReached));
    {
        qvp::ScopedConsoleHandler b(calls.handler('B', true, &topReached));
        ASSERT_TRUE(b.isInstalled());
        ASSERT_TRUE(qvp::raiseConsoleInterrupt());
        ASSERT_TRUE(arrives(topReached));
    }
    // Interrupts are delivered one after the other: once A has seen the second, the first is done.
    ASSERT_TRUE(qvp::raiseConsoleInterrupt());
    ASSERT_TRUE(arrives(bottomReached));
    EXPECT_EQ(calls.order(), "BA");

    ASSERT_TRUE(qvp::removeConsoleHandler(a));
    struct sigaction now {};
    ::sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, original.sa_handler);
}

// The child of a fork() has its own handlers: its interrupt neither reaches the parent's handler
// nor is handled by it.
TEST(ConsoleDeathTest, UnhandledInterruptEndsTheProcessButNotItsParent)
{
    Calls parentCalls;
    qvp::ScopedConsoleHandler parentHandler(parentCalls.handler('P', true));
    EXPECT_EXIT(
        {
            Calls calls;
            std::promise<void> reached;
            qvp::addConsoleHandler(calls.handler('A', false, &reached));
            qvp::raiseConsoleInterrupt();
            arrives(reached);
            // The default action follows the handler and ends this process; should it not, leave
            // with a code once the wait for that end has run out.
            std::this_thread::sleep_for(std::chrono::seconds(20));
            std::_Exit(3);
        },
        ::testing::KilledBySignal(SIGINT), "");
    EXPECT_EQ(parentCalls.order(), "");
}

} // namespace
