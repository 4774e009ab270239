// The remote-bitbang server as its clients and its user meet it: one client after another until it
// is stopped, its socket gone after a stop, a stale socket file replaced, and the reason given when
// it cannot listen.
#include <qvplatform/process.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One device whose IDCODE a debugger reads after a TAP reset.
const std::string kIdcode = "0x4ba00477";

class Folder {
public:
    Folder()
    {
        std::string pattern = (fs::temp_directory_path() / "bitbangXXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp");
        path_ = pattern;
        std::ofstream(path_ + "/b.board") << "board b\ntap 1\n  device U1 " << QV_SHARED_DATA_DIR
                                          << "/bsdl/CortexMx.bsd idcode " << kIdcode << "\n";
    }
    ~Folder() { fs::remove_all(path_); }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct Server {
    qvp::Process process;
    std::string out;

    // Started on the board of the folder; true once it printed its socket line.
    bool start(const Folder &folder, const std::string &socket)
    {
        process.setOutputHandler([this](std::string_view chunk) { out += chunk; });
        if (!process.start(QV_BOARDBITBANG, {"--board", folder / "b.board", "--socket", socket}))
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
            if (process.waitForFinished(200))
                break;
        return out == "socket " + socket + "\n" && process.isRunning();
    }
    // The exit code after the signal, -1 when it did not exit by itself.
    int stop(int signal)
    {
        kill(process.pid(), signal);
        process.wait();
        return process.state() == qvp::ProcessState::Exited ? process.exitCode() : -1;
    }
};

int connectTo(const std::string &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

// A client's TDO reads: five TMS-high clocks (Test-Logic-Reset) and the path to Shift-DR, then the
// low eight bits of the IDCODE, each read with TCK low before its clock; it ends with 'Q'.
std::string readIdcodeByte(const std::string &socket)
{
    const int fd = connectTo(socket);
    if (fd < 0)
        return "no connection";
    std::string request;
    for (const char *step : {"26", "26", "26", "26", "26", "04", "26", "04", "04"})
        request += step;
    for (int bit = 0; bit < 8; ++bit)
        request += "0R4";
    request += 'Q';
    std::string answer;
    if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        char c;
        while (answer.size() < 8 && read(fd, &c, 1) == 1)
            answer += c;
    }
    close(fd);
    return answer;
}

// 0x77, bit 0 first.
const std::string kIdcodeLowByte = "11101110";

bool exists(const std::string &path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

TEST(Boardbitbang, ServesOneClientAfterAnotherUntilStopped)
{
    qvp::ProcessOptions merged;
    merged.mergeErrorIntoOutput = true;
    Folder folder;
    const std::string socket = folder / "jtag.sock";
    Server server;
    ASSERT_TRUE(server.start(folder, socket)) << server.out << server.process.errorOutput();
    EXPECT_EQ(readIdcodeByte(socket), kIdcodeLowByte);

    // Two OpenOCD runs, one after the other, each finding the device on the one server.
    if (access("/usr/bin/openocd", X_OK) == 0) {
        for (int run = 1; run <= 2; ++run) {
            const qvp::ProcessResult r = qvp::runProcess(
                "/usr/bin/openocd",
                {"-c", "adapter driver remote_bitbang", "-c", "remote_bitbang port 0", "-c",
                 "remote_bitbang host " + socket, "-c", "transport select jtag", "-c", "gdb_port disabled", "-c",
                 "tcl_port disabled", "-c", "telnet_port disabled", "-c", "jtag newtap b cpu -irlen 4", "-c", "init",
                 "-c", "echo \"idcode [jtag cget b.cpu -idcode]\"", "-c", "shutdown"},
                merged, 120000);
            EXPECT_EQ(r.exitCode, 0) << "run " << run << ":\n" << r.output;
            EXPECT_NE(r.output.find("tap/device found: " + kIdcode), std::string::npos) << "run " << run << ":\n"
                                                                                     << r.output;
        }
    } else {
        ADD_FAILURE() << "openocd is not installed (scripts/setup installs it)";
    }
    EXPECT_EQ(readIdcodeByte(socket), kIdcodeLowByte) << "a client after the debugger's";
    EXPECT_TRUE(server.process.isRunning());
    EXPECT_EQ(server.stop(SIGTERM), 0);
    EXPECT_FALSE(exists(socket));
}

TEST(Boardbitbang, AStopBeforeAnyClientRemovesTheSocket)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        Folder folder;
        Server server;
        ASSERT_TRUE(server.start(folder, folder / "jtag.sock")) << server.process.errorOutput();
        EXPECT_EQ(server.stop(signal), 0);
        EXPECT_FALSE(exists(folder / "jtag.sock"));
        Server next;
        EXPECT_TRUE(next.start(folder, folder / "jtag.sock")) << next.process.errorOutput();
        EXPECT_EQ(next.stop(SIGTERM), 0);
    }
}

// A client that asks for TDO without reading the answers fills both ways of the connection: the
// server must still stop on a signal, and remove its socket.
TEST(Boardbitbang, StopsWhileAClientSendsWithoutReading)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        Folder folder;
        const std::string socket = folder / "jtag.sock";
        Server server;
        ASSERT_TRUE(server.start(folder, socket)) << server.process.errorOutput();
        const int fd = connectTo(socket);
        ASSERT_GE(fd, 0);
        const std::string reads(65536, 'R');
        bool full = false;
        for (int i = 0; i < 4096 && !full; ++i) {
            const ssize_t n = send(fd, reads.data(), reads.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            full = n < 0 && errno == EAGAIN;
            ASSERT_TRUE(n > 0 || full) << std::strerror(errno);
        }
        ASSERT_TRUE(full) << "the server read everything without its answers being read";
        kill(server.process.pid(), signal);
        // Bounded, so that a server that does not stop fails the test instead of hanging it.
        ASSERT_TRUE(server.process.waitForFinished(60000)) << "still running after the signal";
        EXPECT_EQ(server.process.state(), qvp::ProcessState::Exited);
        EXPECT_EQ(server.process.exitCode(), 0);
        EXPECT_FALSE(exists(socket));
        close(fd);
    }
}

TEST(Boardbitbang, AStartAfterAKilledServerTakesItsSocket)
{
    Folder folder;
    const std::string socket = folder / "jtag.sock";
    Server killed;
    ASSERT_TRUE(killed.start(folder, socket));
    EXPECT_EQ(killed.stop(SIGKILL), -1);
    ASSERT_TRUE(exists(socket)) << "a killed server leaves its socket file";
    Server next;
    ASSERT_TRUE(next.start(folder, socket)) << next.process.errorOutput();
    EXPECT_EQ(readIdcodeByte(socket), kIdcodeLowByte);
    EXPECT_EQ(next.stop(SIGTERM), 0);
}

TEST(Boardbitbang, SaysWhyItCannotListen)
{
    Folder folder;
    std::ofstream(folder / "plain") << "keep";
    Server live;
    ASSERT_TRUE(live.start(folder, folder / "live.sock"));
    const struct {
        std::string socket, why;
    } cases[] = {
        {folder / "plain", "the file exists and is not a socket"},
        {folder / "live.sock", "another server is listening on it"},
        {folder / "missing/jtag.sock", "No such file or directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.socket);
        const qvp::ProcessResult r =
            qvp::runProcess(QV_BOARDBITBANG, {"--board", folder / "b.board", "--socket", c.socket}, {}, 60000);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.output, "");
        EXPECT_EQ(r.errorOutput, "boardbitbang: cannot listen on '" + c.socket + "': " + c.why + "\n");
    }
    std::ifstream plain(folder / "plain");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(plain), {}), "keep");
    EXPECT_EQ(readIdcodeByte(folder / "live.sock"), kIdcodeLowByte) << "the running server keeps its socket";
    EXPECT_EQ(live.stop(SIGTERM), 0);
}

} // namespace

// A stop while the board is still being read (here a BSDL file that is a FIFO nobody writes) ends the
// program: the signals are the serving loop's only once it serves.
TEST(Boardbitbang, StopsWhileItStillReadsItsBoard)
{
    Folder folder;
    const std::string fifo = folder / "stalled.bsd";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::ofstream(folder / "f.board") << "board f\ntap 1\n  device U1 " << fifo << "\n";
    qvp::Process process;
    ASSERT_TRUE(process.start(QV_BOARDBITBANG, {"--board", folder / "f.board", "--socket", folder / "jtag.sock"}));
    // Once the server has the FIFO open for reading, a writer's open succeeds: it is then reading it.
    int writer = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (writer < 0 && process.isRunning() && std::chrono::steady_clock::now() < deadline) {
        writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0)
            process.waitForFinished(20);
    }
    if (writer >= 0) {
        kill(process.pid(), SIGTERM);
        EXPECT_TRUE(process.waitForFinished(20000)) << "SIGTERM did not end a server that reads its board";
        close(writer);
        process.wait();
    } else {
        process.wait(); // a reader that refuses a FIFO at once is just as good
    }
    EXPECT_FALSE(process.state() == qvp::ProcessState::Exited && process.exitCode() == 0);
    EXPECT_FALSE(exists(folder / "jtag.sock"));
}

// Without --socket the private folder is made in the suite's temporary folder (TEMP, else TMPDIR).
TEST(Boardbitbang, ItsOwnFolderIsInTheSuitesTemporaryFolder)
{
    Folder folder;
    const std::string temporary = folder / "tmp";
    ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
    qvp::Process process;
    std::string out;
    process.setOutputHandler([&](std::string_view chunk) { out += chunk; });
    qvp::ProcessOptions options;
    options.environment = {{"TEMP", ""}, {"TMPDIR", temporary}};
    ASSERT_TRUE(process.start(QV_BOARDBITBANG, {"--board", folder / "b.board"}, options));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
        if (process.waitForFinished(200))
            break;
    EXPECT_EQ(out.rfind("socket " + temporary + "/boardbitbang_", 0), 0u) << out;
    kill(process.pid(), SIGTERM);
    process.wait();
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(fs::is_empty(temporary)) << "the folder it made goes with it";
}
