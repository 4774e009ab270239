// A remote-bitbang server for a simulated board, so that a debugger speaking that protocol (such as
// OpenOCD's remote_bitbang adapter) drives the same simulation the suite's stand-ins drive.
//
//   boardbitbang --board FILE [--tap N] [--load DEVICE ADDRESS FILE]... [--socket PATH]
//
// Without --socket the server makes a private folder (mode 0700) and listens on "jtag.sock" in it.
// A socket file at PATH that nobody listens on (left by a server that was killed) is replaced; any
// other file there, or a server listening on it, makes the start fail with the reason. It prints
// "socket PATH" on a line of its own once it listens and then serves one connection after another
// (a client that sends 'Q' or closes ends its own connection) until SIGINT or SIGTERM stops it; the
// socket (and a folder it made) is then removed. Exit 0 when stopped, 2 for a usage, board or socket
// error.
//
// Protocol: '0'-'7' set TCK (bit 2), TMS (bit 1) and TDI (bit 0); 'R' answers TDO as '0' or '1';
// 'r'-'u' set TRST (bit 1) and SRST (bit 0), an asserted TRST resets the TAP; 'B', 'b' and every
// other character are ignored. The board clocks at each rising TCK edge. A TDO read while TCK is
// low is the bit the next rising edge shifts out, so that edge is taken at the read (with the TMS
// and TDI in force) and the rising edge that follows with the same lines only completes it. The
// board keeps its state from one connection to the next; the lines start low for each.
#include <boardsim/board.h>
#include <qvplatform/installpath.h>

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Load {
    std::string device, file;
    uint64_t address;
};

const char kUsage[] = "usage: boardbitbang --board FILE [--tap N] [--load DEVICE ADDRESS FILE]... [--socket PATH]\n";

int usage(const char *why)
{
    std::fprintf(stderr, "boardbitbang: %s\n%s", why, kUsage);
    return 2;
}

class Lines {
public:
    explicit Lines(boardsim::Tap &tap) : tap_(tap) {}

    // One character of the client; a TDO answer goes to reply.
    void take(char c, std::string &reply)
    {
        if (c >= '0' && c <= '7') {
            const int v = c - '0';
            const bool tck = v & 4, tms = v & 2, tdi = v & 1;
            if (!tck_ && tck) {
                if (!(early_ && earlyTms_ == tms && earlyTdi_ == tdi))
                    tdo_ = tap_.clock(tms, tdi);
                early_ = false;
            }
            tck_ = tck;
            tms_ = tms;
            tdi_ = tdi;
        } else if (c == 'R') {
            if (!tck_ && !early_) {
                tdo_ = tap_.clock(tms_, tdi_);
                early_ = true;
                earlyTms_ = tms_;
                earlyTdi_ = tdi_;
            }
            reply += tdo_ ? '1' : '0';
        } else if (c >= 'r' && c <= 'u') {
            if ((c - 'r') & 2)
                tap_.trst();
        }
    }

private:
    boardsim::Tap &tap_;
    bool tck_ = false, tms_ = false, tdi_ = false, tdo_ = true;
    bool early_ = false, earlyTms_ = false, earlyTdi_ = false;
};

// A socket bound to address and listening, or -1 with the reason. A socket file there that refuses
// connections is stale and is replaced.
int listenOn(const sockaddr_un &address, std::string &why)
{
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        why = std::strerror(errno);
        return -1;
    }
    const auto *to = reinterpret_cast<const sockaddr *>(&address);
    bool bound = bind(listener, to, sizeof address) == 0;
    if (!bound && errno == EADDRINUSE) {
        struct stat info {};
        const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (lstat(address.sun_path, &info) == 0 && !S_ISSOCK(info.st_mode))
            why = "the file exists and is not a socket";
        else if (probe < 0)
            why = std::strerror(errno);
        else if (connect(probe, to, sizeof address) == 0)
            why = "another server is listening on it";
        else if (errno != ECONNREFUSED)
            why = std::strerror(errno);
        else if (unlink(address.sun_path) != 0)
            why = std::string("cannot remove the stale socket file: ") + std::strerror(errno);
        else
            bound = bind(listener, to, sizeof address) == 0;
        if (probe >= 0)
            close(probe);
    }
    if (why.empty() && (!bound || listen(listener, 8) != 0))
        why = std::strerror(errno);
    if (!why.empty()) {
        close(listener);
        return -1;
    }
    return listener;
}

} // namespace

int main(int argc, char **argv)
{
    // A client that goes away while it is answered ends only its connection.
    signal(SIGPIPE, SIG_IGN);

    std::string boardFile, socketPath;
    int tapNumber = 1;
    std::vector<Load> loads;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--board" && i + 1 < argc)
            boardFile = argv[++i];
        else if (a == "--tap" && i + 1 < argc)
            tapNumber = std::atoi(argv[++i]);
        else if (a == "--socket" && i + 1 < argc)
            socketPath = argv[++i];
        else if (a == "--load" && i + 3 < argc) {
            loads.push_back({argv[i + 1], argv[i + 3], std::strtoull(argv[i + 2], nullptr, 0)});
            i += 3;
        } else
            return usage(("unknown argument '" + a + "'").c_str());
    }
    if (boardFile.empty())
        return usage("no board");
    std::string error;
    std::unique_ptr<boardsim::Board> board = boardsim::Board::fromFile(boardFile, &error);
    if (!board)
        return usage(error.c_str());
    if (tapNumber < 1 || tapNumber > board->tapCount())
        return usage("no such TAP");
    for (const Load &l : loads) {
        boardsim::Processor *p = board->processor(l.device);
        std::ifstream in(l.file, std::ios::binary);
        if (!p || !in)
            return usage(("cannot load '" + l.file + "' into '" + l.device + "'").c_str());
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        p->writeBlock(l.address, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    }

    // SIGINT and SIGTERM become events of the serving loop from here on, so that the socket (and a
    // folder made for it) is removed however the server is stopped. While the board, its BSDL files
    // and the loads are read they end the program as usual: a read that blocks (a FIFO) can be stopped.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigprocmask(SIG_BLOCK, &stops, nullptr);

    std::string folder;
    if (socketPath.empty()) {
        // The suite's temporary folder: TEMP, else TMPDIR, else /tmp.
        std::string tmpl = qvp::tempFolder();
        if (tmpl.empty())
            tmpl = "/tmp";
        if (tmpl.back() != '/')
            tmpl += '/';
        tmpl += "boardbitbang_XXXXXX";
        if (!mkdtemp(tmpl.data()))
            return usage("cannot make a private folder");
        folder = tmpl;
        socketPath = folder + "/jtag.sock";
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path)
        return usage("socket path too long");
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    std::string why;
    const int listener = listenOn(address, why);
    const int stopEvents = listener < 0 ? -1 : signalfd(-1, &stops, SFD_CLOEXEC);
    if (listener >= 0 && stopEvents < 0) {
        why = std::strerror(errno);
        close(listener);
        unlink(socketPath.c_str());
    }
    if (stopEvents < 0) {
        if (!folder.empty())
            rmdir(folder.c_str());
        std::fprintf(stderr, "boardbitbang: cannot listen on '%s': %s\n", socketPath.c_str(), why.c_str());
        return 2;
    }
    std::printf("socket %s\n", socketPath.c_str());
    std::fflush(stdout);

    boardsim::Tap &tap = board->tap(tapNumber);
    std::unique_ptr<Lines> lines;
    // The connection is non-blocking: answers that the client does not read yet wait in `pending`,
    // and no more of its input is read until they are sent, so that a stop is seen at any time.
    int peer = -1;
    std::string pending;
    bool closing = false;
    char buffer[4096];
    for (;;) {
        const short wanted = peer >= 0 && !pending.empty() ? POLLOUT : POLLIN;
        pollfd events[2] = {{peer >= 0 ? peer : listener, wanted, 0}, {stopEvents, POLLIN, 0}};
        if (poll(events, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (events[1].revents)
            break;
        if (!events[0].revents)
            continue;
        if (peer < 0) {
            peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (peer >= 0) {
                lines = std::make_unique<Lines>(tap);
                pending.clear();
            }
            continue;
        }
        // A 'Q' ends the connection once its answers are sent; a client gone or a failed send ends it at once.
        bool failed = false;
        if (pending.empty() && !closing) {
            const ssize_t n = read(peer, buffer, sizeof buffer);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            failed = n <= 0;
            for (ssize_t i = 0; i < n && !closing; ++i) {
                closing = buffer[i] == 'Q';
                lines->take(buffer[i], pending);
            }
        }
        while (!pending.empty()) {
            const ssize_t w = send(peer, pending.data(), pending.size(), MSG_NOSIGNAL);
            if (w < 0 && (errno == EAGAIN || errno == EINTR))
                break; // the rest when the client reads again
            if (w <= 0) {
                failed = true;
                break;
            }
            pending.erase(0, static_cast<size_t>(w));
        }
        if (failed || (closing && pending.empty())) {
            close(peer);
            peer = -1;
            pending.clear();
            closing = false;
        }
    }
    if (peer >= 0)
        close(peer);
    close(listener);
    close(stopEvents);
    unlink(socketPath.c_str());
    if (!folder.empty())
        rmdir(folder.c_str());
    return 0;
}
