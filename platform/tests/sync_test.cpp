/*
 * Exercises named events, mutexes and shared memory between threads and forked processes that find
 * each other by object name alone. Tests on the SyncTest fixture draw their names from name(), and
 * TearDown then expects each of those objects to be gone, so handles have to be locals of the test
 * body. Children report through their exit status, because a gtest failure recorded in a forked
 * copy would never reach the parent.
 */
#include <qvplatform/sync.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>

namespace {

// Test processes run side by side: every object name carries the process id and the test's name.
std::string uniqueName(const char* what)
{
    // current_test_info() is null outside a running test, so this works only from there. Names
    // must also be made before a fork and handed to the child, as the child's own process id would
    // give another name.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("qvptest.") + std::to_string(::getpid()) + "." + info->name() + "." + what;
}

bool objectExists(const std::string& name)
{
    // Without O_CREAT the probe cannot create the object it looks for. Any failure to open counts
    // as absent.
    const int fd = ::shm_open(qvp::posixObjectName(name).c_str(), O_RDONLY, 0);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

// Runs body in a forked child that leaves with _exit(body() ? 0 : 1); returns the exit status.
int inChildProcess(const std::function<bool()>& body)
{
    const pid_t pid = ::fork();
    // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent, so
    // pending test output is not printed twice. Locals of body are still destroyed, since it
    // returns first.
    if (pid == 0)
        ::_exit(body() ? 0 : 1);
    // Stays -1 if the wait fails, so callers that compare with 0 do not take that for success.
    // Otherwise it is the raw wait status, which is 0 only for a normal exit with code 0.
    int status = -1;
    ::waitpid(pid, &status, 0);
    return status;
}

class SyncTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Whatever a failed assertion left open is gone with the handles; a leftover is a fault.
        for (const std::string& name : names)
            EXPECT_FALSE(objectExists(name)) << name << " was left behind";
        // Comes after the checks, so that it clears a leftover without hiding it.
        for (const std::string& name : names)
            qvp::removeNamedObject(name);
    }
    // Returns a copy: a reference into the vector would dangle once a later call made it grow.
    std::string name(const char* what)
    {
        names.push_back(uniqueName(what));
        return names.back();
    }
    std::vector<std::string> names;
};

TEST_F(SyncTest, EventSetInAnotherProcess)
{
    for (const bool manual : {true, false}) {
        const std::string n = name(manual ? "manual" : "auto");
        {
            // The inner scope ends the last handle before the check below that the object went
            // with it.
            qvp::NamedEvent event;
            ASSERT_TRUE(event.create(n, manual)) << event.errorText();
            EXPECT_FALSE(event.alreadyExisted());
            EXPECT_FALSE(event.wait(0));
            const int status = inChildProcess([&n] {
                qvp::NamedEvent other;
                return other.open(n) && other.alreadyExisted() && other.set();
            });
            EXPECT_EQ(status, 0);
            // The child has already ended, so this shows that a set stays pending until a wait
            // picks it up; the timeout is only an upper bound.
            EXPECT_TRUE(event.wait(10000));
            // A manual-reset event stays set; an auto-reset one let that one wait through.
            EXPECT_EQ(event.wait(0), manual) << (manual ? "manual" : "auto");
            ASSERT_TRUE(event.reset());
            EXPECT_FALSE(event.wait(0));
        }
        EXPECT_FALSE(objectExists(n));
    }
}

TEST_F(SyncTest, EventWakesAWaitingThread)
{
    const std::string n = name("event");
    qvp::NamedEvent waiterSide;
    ASSERT_TRUE(waiterSide.create(n, false));
    bool woke = false;
    // It does not matter whether the set comes before or after this wait begins. The plain bool is
    // enough because it is read only after join().
    std::thread waiter([&] { woke = waiterSide.wait(qvp::kWaitForever); });
    qvp::NamedEvent setterSide;
    ASSERT_TRUE(setterSide.create(n, true, false)); // opens: the creator's auto reset holds
    EXPECT_TRUE(setterSide.alreadyExisted());
    ASSERT_TRUE(setterSide.set());
    waiter.join();
    EXPECT_TRUE(woke);
    // The waiter used up the one signal. Had the manual flag passed by the second create()
    // counted, the event would still be set here.
    EXPECT_FALSE(setterSide.wait(0));
}

TEST_F(SyncTest, EventInitialState)
{
    const std::string n = name("initial");
    qvp::NamedEvent event;
    ASSERT_TRUE(event.create(n, true, true));
    EXPECT_TRUE(event.wait(0));
    // The second wait shows that the first did not use up the initial state.
    EXPECT_TRUE(event.wait(0));
}

TEST_F(SyncTest, MutexExcludesOtherThreadsAndIsRecursiveForItsOwner)
{
    const std::string n = name("mutex");
    qvp::NamedMutex mine;
    // Creating with true takes the lock at once, so the lock below is the second one. The count
    // goes 2, 1, 0 over the two unlocks, and other threads get in only at 0.
    ASSERT_TRUE(mine.create(n, true)) << mine.errorText();
    EXPECT_EQ(mine.lock(0), qvp::NamedMutex::LockResult::Locked); // owner again

    // Tries the lock from a thread of its own, since the owning thread would simply lock again.
    // The thread is joined before the result is read.
    auto lockElsewhere = [&n](int timeoutMs) {
        qvp::NamedMutex::LockResult result{};
        std::thread other([&] {
            qvp::NamedMutex theirs;
            if (!theirs.open(n)) {
                result = qvp::NamedMutex::LockResult::Failed;
                return;
            }
            result = theirs.lock(timeoutMs);
            if (result == qvp::NamedMutex::LockResult::Locked)
                theirs.unlock();
        });
        other.join();
        return result;
    };
    EXPECT_EQ(lockElsewhere(0), qvp::NamedMutex::LockResult::TimedOut);
    EXPECT_EQ(lockElsewhere(20), qvp::NamedMutex::LockResult::TimedOut);
    ASSERT_TRUE(mine.unlock());
    EXPECT_EQ(lockElsewhere(0), qvp::NamedMutex::LockResult::TimedOut); // still locked once
    ASSERT_TRUE(mine.unlock());
    EXPECT_EQ(lockElsewhere(qvp::kWaitForever), qvp::NamedMutex::LockResult::Locked);
    EXPECT_FALSE(mine.unlock()); // not the owner
}

TEST_F(SyncTest, MutexLeftLockedByADeadProcessIsAbandoned)
{
    const std::string n = name("abandoned");
    qvp::NamedMutex mutex;
    ASSERT_TRUE(mutex.create(n));
    const int status = inChildProcess([&n] {
        qvp::NamedMutex other;
        // The child leaves without unlocking, which is what the parent must find out.
        return other.open(n) && other.lock(0) == qvp::NamedMutex::LockResult::Locked;
    });
    ASSERT_EQ(status, 0);
    // Abandoned still hands over the lock, so it has to be unlocked like any other. The next lock
    // reports plain Locked: the mark shows up once.
    EXPECT_EQ(mutex.lock(10000), qvp::NamedMutex::LockResult::Abandoned);
    ASSERT_TRUE(mutex.unlock());
    EXPECT_EQ(mutex.lock(0), qvp::NamedMutex::LockResult::Locked);
    ASSERT_TRUE(mutex.unlock());
}

TEST_F(SyncTest, SharedMemoryIsSharedByName)
{
    const std::string n = name("memory");
    {
        qvp::SharedMemory memory;
        // 5000 is no multiple of a 4096-byte page, so a size rounded up to whole pages would fail
        // the check below.
        ASSERT_TRUE(memory.create(n, 5000)) << memory.errorText();
        ASSERT_EQ(memory.size(), 5000u);
        // Points into the live mapping, so the reads after the child has ended see what it wrote
        // through its own handle.
        const unsigned char* bytes = static_cast<const unsigned char*>(memory.data());
        EXPECT_EQ(bytes[0], 0);
        EXPECT_EQ(bytes[4999], 0);

        const int status = inChildProcess([&n] {
            qvp::SharedMemory other;
            if (!other.open(n) || other.size() != 5000)
                return false;
            std::memset(other.data(), 0x5A, other.size());
            return true;
        });
        ASSERT_EQ(status, 0);
        EXPECT_EQ(bytes[0], 0x5A);
        EXPECT_EQ(bytes[4999], 0x5A);

        qvp::SharedMemory again;
        ASSERT_TRUE(again.create(n, 10)); // opens what is there, at its size
        EXPECT_TRUE(again.alreadyExisted());
        EXPECT_EQ(again.size(), 5000u);
        // Byte 100 lies beyond the 10 bytes asked for, so the whole existing object must be
        // mapped.
        EXPECT_EQ(static_cast<const unsigned char*>(again.data())[100], 0x5A);
        again.close();
        EXPECT_TRUE(objectExists(n)); // one handle is still open
    }
    EXPECT_FALSE(objectExists(n));
    qvp::SharedMemory missing;
    EXPECT_FALSE(missing.open(n));
    EXPECT_FALSE(missing.errorText().empty());
}

// Processes that end without closing their handles (crashing, say) leave nothing behind that
// a later create() would take for a live object.
TEST_F(SyncTest, ObjectsOfEndedProcessesAreGone)
{
    const std::string memoryName = name("memory");
    const std::string eventName = name("event");
    const int status = inChildProcess([&] {
        // Held by raw pointers because locals would be closed by their destructors when the lambda
        // returns.
        auto* memory = new qvp::SharedMemory; // never closed
        auto* event = new qvp::NamedEvent;
        if (!memory->create(memoryName, 64) || !event->create(eventName, true, true))
            return false;
        std::memset(memory->data(), 0x5A, 64);
        return true;
    });
    ASSERT_EQ(status, 0);

    qvp::NamedEvent event;
    EXPECT_FALSE(event.open(eventName));
    // Asks for an unset event where the child's was set, and below for 32 zero bytes where the
    // child filled 64, so any state that survived would show.
    ASSERT_TRUE(event.create(eventName, true, false));
    EXPECT_FALSE(event.alreadyExisted());
    EXPECT_FALSE(event.wait(0));

    qvp::SharedMemory memory;
    ASSERT_TRUE(memory.create(memoryName, 32));
    EXPECT_FALSE(memory.alreadyExisted());
    ASSERT_EQ(memory.size(), 32u);
    EXPECT_EQ(static_cast<const unsigned char*>(memory.data())[0], 0);
}

TEST_F(SyncTest, KindsShareOneNameSpace)
{
    const std::string n = name("shared-name");
    qvp::NamedEvent event;
    ASSERT_TRUE(event.create(n, true));
    qvp::NamedMutex mutex;
    EXPECT_FALSE(mutex.create(n));
    // The refusal has to name the kind of object that already holds the name.
    EXPECT_NE(mutex.errorText().find("event"), std::string::npos) << mutex.errorText();
    qvp::SharedMemory memory;
    EXPECT_FALSE(memory.open(n));
    EXPECT_TRUE(event.set()); // the event is unharmed
}

TEST(SyncNamesTest, NamesBecomeValidPosixNames)
{
    struct Case {
        const char* name;
        const char* expected; // nullptr: checked for shape only
    } const cases[] = {
        {"QvJob", "/qv_QvJob"},
        {"job-1.lock_x", "/qv_job-1.lock_x"},
        {"Global\\QvJob 1", nullptr},
        {"a/b", nullptr},
    };
    for (const Case& c : cases) {
        const std::string posix = qvp::posixObjectName(c.name);
        if (c.expected) {
            EXPECT_EQ(posix, c.expected);
        }
        EXPECT_EQ(posix.rfind("/qv_", 0), 0u) << posix;
        // Starts at 1 to skip the leading slash; POSIX leaves the meaning of further slashes to
        // the implementation.
        EXPECT_EQ(posix.find('/', 1), std::string::npos) << posix;
        EXPECT_EQ(posix.find(' '), std::string::npos) << posix;
    }
    // Names that differ only in replaced characters stay apart; long names are shortened.
    EXPECT_NE(qvp::posixObjectName("a/b"), qvp::posixObjectName("a_b"));
    EXPECT_NE(qvp::posixObjectName("a/b"), qvp::posixObjectName("a\\b"));
    EXPECT_LE(qvp::posixObjectName(std::string(1000, 'x')).size(), 255u);
    // Both names share their first 1000 characters, so merely cutting them to length would make
    // them equal.
    EXPECT_NE(qvp::posixObjectName(std::string(1000, 'x')), qvp::posixObjectName(std::string(1001, 'x')));
}

} // namespace
