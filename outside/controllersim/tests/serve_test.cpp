// The network server against clients that misbehave: one that stops taking its answers, and a long
// run of requests. In process on the virtual clock, and the served program as its own process.
#include <controllersim/controllersim.h>

#include <qvplatform/clock.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

using namespace controllersim;
namespace clk = qvp::clock;

namespace {

// Register 0 read, one register: a 12-byte request with a 12-byte answer.
const std::uint8_t kReadRegister0[12] = {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};

int connectTo(int port, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends register reads without taking a single answer until neither side's buffers take more.
// pump runs the server between the sends (in process); it is empty for a served process.
void sendWithoutReading(int fd, const std::function<void()>& pump)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::vector<std::uint8_t> batch;
    for (int i = 0; i < 1000; ++i)
        batch.insert(batch.end(), kReadRegister0, kReadRegister0 + 12);
    int refused = 0;
    while (refused < 3) {
        const ssize_t n = ::send(fd, batch.data(), batch.size(), MSG_NOSIGNAL);
        if (n > 0) {
            refused = 0;
        } else {
            ++refused;
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, pump ? 0 : 500);
        }
        if (pump)
            pump();
    }
}

// Takes the answers of count register reads; false when the connection ends first.
bool takeAnswers(int fd, std::size_t count)
{
    std::vector<std::uint8_t> buffer(12 * count);
    std::size_t got = 0;
    while (got < buffer.size()) {
        if (!clk::waitReadable(fd, std::chrono::seconds(20)))
            return false;
        const ssize_t n = ::recv(fd, buffer.data() + got, buffer.size() - got, 0);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// What the server sends until it closes the connection (at most 20 s of the clock's waiting).
std::string readToEnd(int fd)
{
    std::string text;
    char buffer[256];
    while (clk::waitReadable(fd, std::chrono::seconds(20))) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// Sends what the socket takes of count bytes of op (no operation of the protocol); the server
// closes the connection on the first of them.
void sendRefusedMessage(int fd, std::uint8_t op, std::size_t count, const std::function<void()>& pump)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const std::vector<std::uint8_t> message(count, op);
    std::size_t sent = 0;
    for (int idle = 0; sent < count && idle < 3;) {
        const ssize_t n = ::send(fd, message.data() + sent, count - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            idle = 0;
        } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            break; // closed by the server
        } else {
            ++idle;
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, pump ? 0 : 200);
        }
        if (pump)
            pump();
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

// A client that connects and sends nothing holds the controller only until another asks for it
// after ten silent seconds; a client that works is never taken away, however long it holds it.
TEST(NetworkServer, ASilentClientGivesItsControllerUpToAWorkingOne)
{
    clk::useVirtualClock();
    Simulator sim;
    std::string error;
    ASSERT_TRUE(sim.loadText("net-a eth type=QV5812\n", "/cfg", &error)) << error;
    const int port = sim.startNetwork(0, &error);
    ASSERT_GT(port, 0) << error;

    const int silent = connectTo(port);
    ASSERT_GE(silent, 0);
    ASSERT_TRUE(sim.pumpNetwork()); // accepted: it holds the controller
    clk::advance(std::chrono::seconds(9));
    const int early = connectTo(port);
    EXPECT_EQ(readToEnd(early), "in use\n");
    ::close(early);

    clk::advance(std::chrono::seconds(1));
    const int working = connectTo(port);
    ASSERT_GE(working, 0);
    ASSERT_EQ(::send(working, kReadRegister0, 12, 0), 12);
    EXPECT_TRUE(takeAnswers(working, 1));
    EXPECT_EQ(readToEnd(silent), ""); // dropped
    ::close(silent);

    // The working client keeps the controller: twenty seconds on, still asking every five, it is
    // served and another client is turned away.
    for (int i = 0; i < 4; ++i) {
        clk::advance(std::chrono::seconds(5));
        ASSERT_EQ(::send(working, kReadRegister0, 12, 0), 12);
        ASSERT_TRUE(takeAnswers(working, 1)) << i;
    }
    const int late = connectTo(port);
    EXPECT_EQ(readToEnd(late), "in use\n");
    ::close(late);
    ASSERT_EQ(::send(working, kReadRegister0, 12, 0), 12);
    EXPECT_TRUE(takeAnswers(working, 1));
    ::close(working);

    std::size_t refusedOpens = 0;
    for (const Request& r : sim.requests())
        refusedOpens += r.operation == "open" && r.refused;
    EXPECT_EQ(refusedOpens, 2u);
}

// A message that is not the controller's protocol is refused with a line; its log entry keeps its
// first bytes only, and the log keeps within its byte limit whatever the clients send.
TEST(NetworkServer, RefusedMessagesKeepTheLogBounded)
{
    clk::useVirtualClock();
    Simulator sim;
    std::string error;
    ASSERT_TRUE(sim.loadText("net-a eth type=QV5812\n", "/cfg", &error)) << error;
    sim.setRequestByteLimit(1000);
    const int port = sim.startNetwork(0, &error);
    ASSERT_GT(port, 0) << error;
    for (int i = 0; i < 20; ++i) {
        const int fd = connectTo(port);
        ASSERT_GE(fd, 0);
        sendRefusedMessage(fd, 0x41, 1u << 20, [&] { sim.pumpNetwork(); });
        EXPECT_EQ(readToEnd(fd), "bad op\n") << i;
        ::close(fd);
    }
    const std::vector<Request> log = sim.requests();
    std::size_t bytes = 0, refused = 0;
    for (const Request& r : log) {
        bytes += r.input.size();
        if (r.operation == "message" && r.refused) {
            ++refused;
            EXPECT_LE(r.input.size(), 64u);
            EXPECT_GE(r.input.size(), 1u);
            EXPECT_EQ(r.input[0], 0x41);
        }
    }
    EXPECT_LE(bytes, 1000u);
    EXPECT_GE(refused, 10u); // the latest within the limit are kept
    // The controller is free again.
    const int fd = connectTo(port);
    ASSERT_EQ(::send(fd, kReadRegister0, 12, 0), 12);
    EXPECT_TRUE(takeAnswers(fd, 1));
    ::close(fd);
}

TEST(NetworkServer, AClientThatStopsReadingIsDroppedAndTheNextOneIsServed)
{
    clk::useVirtualClock();
    Simulator sim;
    std::string error;
    ASSERT_TRUE(sim.loadText("net-a eth type=QV5812\n", "/cfg", &error)) << error;
    const int port = sim.startNetwork(0, &error);
    ASSERT_GT(port, 0) << error;

    const int stalled = connectTo(port, 4096);
    ASSERT_GE(stalled, 0);
    sendWithoutReading(stalled, [&] { sim.pumpNetwork(); });
    // The server did not wait for the stalled client: the clock has not moved.
    EXPECT_LT(clk::now(), std::chrono::seconds(1));

    // While the stalled client holds the controller a second one is turned away, and told why ...
    const int early = connectTo(port);
    EXPECT_EQ(readToEnd(early), "in use\n");
    ::close(early);

    // ... and once the stalled client has taken nothing for the limit it is dropped.
    clk::advance(std::chrono::seconds(11));
    const int next = connectTo(port);
    ASSERT_GE(next, 0);
    ASSERT_EQ(::send(next, kReadRegister0, 12, 0), 12);
    EXPECT_TRUE(takeAnswers(next, 1));
    ::close(next);
    ::close(stalled);
}

TEST(NetworkServer, TheRequestLogKeepsTheLatestWithinItsLimit)
{
    clk::useVirtualClock();
    Simulator sim;
    std::string error;
    ASSERT_TRUE(sim.loadText("net-a eth type=QV5812\n", "/cfg", &error)) << error;
    sim.setRequestLimit(50);
    const int port = sim.startNetwork(0, &error);
    ASSERT_GT(port, 0) << error;
    const int fd = connectTo(port);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 300; ++i) {
        std::uint8_t request[12] = {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        request[2] = static_cast<std::uint8_t>(i % 8); // registers 0-7 in turn
        ASSERT_EQ(::send(fd, request, 12, 0), 12);
        ASSERT_TRUE(takeAnswers(fd, 1)) << i;
    }
    const std::vector<Request> log = sim.requests();
    ASSERT_EQ(log.size(), 50u);
    EXPECT_EQ(log.back().index, 299 % 8);
    EXPECT_EQ(log.front().index, 250 % 8);
    ::close(fd);
}

// The served program, started with a configuration of one TCP/IP controller.
class Served : public ::testing::Test {
protected:
    void SetUp() override
    {
        clk::useRealClock(); // the server runs on the real clock in its own process
        char folder[] = "/tmp/controllersim_serve_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        dir = folder;
        const std::string config = dir + "/controllers.cfg";
        std::ofstream(config) << "net-a eth type=QV5812 address=127.0.0.1\n";
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string program = QV_CONTROLLERSIM_SERVE;
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(config.c_str()), nullptr};
        // In a sanitizer build freed memory is held back for a while, which would read as growth.
        std::vector<std::string> settings;
        std::string asan = "ASAN_OPTIONS=";
        for (char** e = environ; *e; ++e) {
            if (std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0)
                asan = std::string(*e) + ":";
            else
                settings.emplace_back(*e);
        }
        settings.push_back(asan + "quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
        std::vector<char*> env;
        for (std::string& setting : settings)
            env.push_back(setting.data());
        env.push_back(nullptr);
        ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string line;
        char c = 0;
        pollfd p{out[0], POLLIN, 0};
        while (line.find('\n') == std::string::npos && ::poll(&p, 1, 30000) == 1 && ::read(out[0], &c, 1) == 1)
            line += c;
        ::close(out[0]);
        portLine = line;
        port = std::atoi(line.c_str());
        ASSERT_GT(port, 0) << line;
    }
    void TearDown() override
    {
        if (pid > 0 && !ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        std::remove((dir + "/controllers.cfg").c_str());
        ::rmdir(dir.c_str());
    }
    // Sends SIGTERM and waits (at most 20 s) for the exit code; -1 when it did not end.
    int terminate()
    {
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ::poll(nullptr, 0, 100);
        }
        return -1;
    }
    long residentKiB() const
    {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string word;
        while (status >> word)
            if (word == "VmRSS:") {
                long kib = 0;
                status >> kib;
                return kib;
            }
        return -1;
    }

    // How far the server's resident memory grows over batches sends of batch on fd (each taken back
    // as answers answers), after warm such sends; -1 when the connection fails first.
    long growthKiB(int fd, const std::vector<std::uint8_t>& batch, std::size_t answers, int warm, int batches)
    {
        const auto run = [&](int count) {
            for (int b = 0; b < count; ++b)
                if (::send(fd, batch.data(), batch.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(batch.size()) ||
                    !takeAnswers(fd, answers))
                    return false;
            return true;
        };
        if (!run(warm))
            return -1;
        const long before = residentKiB();
        if (!run(batches) || before <= 0)
            return -1;
        const long after = residentKiB();
        std::printf("resident memory %ld KiB, then %ld KiB\n", before, after);
        return after - before;
    }

    std::string dir;
    std::string portLine;
    pid_t pid = -1;
    int port = 0;
    bool ended = false;
};

TEST_F(Served, PortLineSaysWhatTheNumberIs)
{
    EXPECT_EQ(portLine, std::to_string(port) + " is the TCP port of the served controllers\n");
    EXPECT_EQ(terminate(), 0);
}

TEST_F(Served, StopsOnSignalWhileAClientHasStoppedReading)
{
    const int stalled = connectTo(port, 4096);
    ASSERT_GE(stalled, 0);
    sendWithoutReading(stalled, nullptr);
    EXPECT_EQ(terminate(), 0);
    ::close(stalled);
}

// Many clients with large refused messages, and clients turned away while a silent one holds the
// controller: each is told why, and the server's memory stays flat (the log keeps no message whole).
TEST_F(Served, RefusedClientsAreToldWhyAndLeaveNoMemoryBehind)
{
    auto refusedClient = [&] {
        const int fd = connectTo(port);
        if (fd < 0)
            return std::string("no connection");
        sendRefusedMessage(fd, 0x41, 1u << 20, nullptr);
        const std::string said = readToEnd(fd);
        ::close(fd);
        return said;
    };
    ASSERT_EQ(refusedClient(), "bad op\n");
    const long before = residentKiB();
    for (int i = 0; i < 48; ++i)
        ASSERT_EQ(refusedClient(), "bad op\n") << i;
    const long after = residentKiB();
    ASSERT_GT(before, 0);
    EXPECT_LT(after - before, 8192) << before << " KiB, then " << after << " KiB";

    const int silent = connectTo(port);
    ASSERT_GE(silent, 0);
    const int other = connectTo(port);
    EXPECT_EQ(readToEnd(other), "in use\n");
    ::close(other);
    ::close(silent);
    EXPECT_EQ(terminate(), 0);
}

TEST_F(Served, ALongRunKeepsItsMemoryFlat)
{
    const int fd = connectTo(port);
    ASSERT_GE(fd, 0);
    std::vector<std::uint8_t> batch;
    for (int i = 0; i < 1000; ++i)
        batch.insert(batch.end(), kReadRegister0, kReadRegister0 + 12);
    // 200,000 messages: a log of them all would hold over 30 MB.
    const long growth = growthKiB(fd, batch, 1000, 20, 200);
    ASSERT_GE(growth, 0);
    EXPECT_LT(growth, 4096);
    ::close(fd);
    EXPECT_EQ(terminate(), 0);
}

// A register write of the protocol: one register, no answer.
std::vector<std::uint8_t> writeRegister(std::uint8_t reg, std::uint8_t value)
{
    return {2, 0, reg, 1, value, 0, 0, 0, 0, 0, 0, 0};
}

// Every run drives the pod's serial line: the server decodes each transfer, and keeps only the
// latest ones, so that thousands of runs leave its memory flat.
TEST_F(Served, ThePodLogStaysFlatOverALongRun)
{
    const int fd = connectTo(port);
    ASSERT_GE(fd, 0);
    // A three-bit transfer to TAP 1 (parallel mode on): select, the bits 1, 0, 1, the end.
    std::vector<std::uint8_t> transfer = writeRegister(2, 9);
    for (const int bit : {1, 0, 1}) {
        for (const std::uint8_t clock : {0, 0x20}) {
            const std::vector<std::uint8_t> w = writeRegister(2, std::uint8_t(9 | (bit ? 0x10 : 0) | clock));
            transfer.insert(transfer.end(), w.begin(), w.end());
        }
    }
    const std::vector<std::uint8_t> end = writeRegister(2, 1);
    transfer.insert(transfer.end(), end.begin(), end.end());
    std::vector<std::uint8_t> batch;
    for (int i = 0; i < 1000; ++i)
        batch.insert(batch.end(), transfer.begin(), transfer.end());
    batch.insert(batch.end(), kReadRegister0, kReadRegister0 + 12); // the answer ends the batch
    // 60,000 transfers: a log of them all would hold over 5 MB.
    const long growth = growthKiB(fd, batch, 1, 5, 60);
    ASSERT_GE(growth, 0);
    EXPECT_LT(growth, 3072);
    ::close(fd);
    EXPECT_EQ(terminate(), 0);
}

// A client that power-cycles the pod (three writes of the power register, no answer waited for),
// closes its connection and connects again at once finds the controller free: the server carries
// out and reads the close of the earlier connection, accepted or not yet, before it answers the new
// one.
TEST_F(Served, AReopenRightAfterAPodPowerCycleIsServed)
{
    std::vector<std::uint8_t> cycle;
    for (const std::uint8_t power : {0, 1, 3}) {
        const std::vector<std::uint8_t> w = writeRegister(11, power);
        cycle.insert(cycle.end(), w.begin(), w.end());
    }
    int refused = 0;
    for (int i = 0; i < 100; ++i) {
        const int fd = connectTo(port);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, cycle.data(), cycle.size(), MSG_NOSIGNAL), static_cast<ssize_t>(cycle.size()));
        ::close(fd);
        const int again = connectTo(port);
        ASSERT_GE(again, 0);
        std::uint8_t answer[12] = {};
        if (::send(again, kReadRegister0, 12, MSG_NOSIGNAL) != 12 || !clk::waitReadable(again, std::chrono::seconds(20)) ||
            ::recv(again, answer, 12, MSG_WAITALL) != 12)
            ++refused; // "in use", then the end of the connection
        ::close(again);
        ::poll(nullptr, 0, 2); // the server notices this close in its own time
    }
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(terminate(), 0);
}

} // namespace
