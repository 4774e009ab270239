// A remote-bitbang server for a simulated board, so that a debugger speaking that protocol (such as
// OpenOCD's remote_bitbang adapter) drives the same simulation the suite's stand-ins drive.
//
//   boardbitbang --board FILE [--tap N] [--load DEVICE ADDRESS FILE]... [--socket PATH]
//
// Without --socket the server makes a private folder (mode 0700) and listens on "jtag.sock" in it.
// It prints "socket PATH" on a line of its own once it listens, serves one connection and ends
// when the client sends 'Q' or closes; the socket (and a folder it made) is removed. Exit 0, or 2
// for a usage, board or socket error.
//
// Protocol: '0'-'7' set TCK (bit 2), TMS (bit 1) and TDI (bit 0); 'R' answers TDO as '0' or '1';
// 'r'-'u' set TRST (bit 1) and SRST (bit 0), an asserted TRST resets the TAP; 'B', 'b' and every
// other character are ignored. The board clocks at each rising TCK edge. A TDO read while TCK is
// low is the bit the next rising edge shifts out, so that edge is taken at the read (with the TMS
// and TDI in force) and the rising edge that follows with the same lines only completes it.
#include <boardsim/board.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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

int usage(const char *why)
{
    std::fprintf(stderr, "boardbitbang: %s\nusage: boardbitbang --board FILE [--tap N] [--load DEVICE ADDRESS FILE]... "
                         "[--socket PATH]\n", why);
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

} // namespace

int main(int argc, char **argv)
{
    std::string boardFile, socketPath;
    int tapNumber = 1;
    std::vector<Load> loads;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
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

    std::string folder;
    if (socketPath.empty()) {
        char tmpl[] = "/tmp/boardbitbang_XXXXXX";
        if (!mkdtemp(tmpl))
            return usage("cannot make a private folder");
        folder = tmpl;
        socketPath = folder + "/jtag.sock";
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path)
        return usage("socket path too long");
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0)
        return usage(("cannot listen on '" + socketPath + "'").c_str());
    std::printf("socket %s\n", socketPath.c_str());
    std::fflush(stdout);

    const int peer = accept(listener, nullptr, nullptr);
    Lines lines(board->tap(tapNumber));
    char buffer[4096];
    bool quit = peer < 0;
    while (!quit) {
        const ssize_t n = read(peer, buffer, sizeof buffer);
        if (n <= 0)
            break;
        std::string reply;
        for (ssize_t i = 0; i < n && !quit; ++i) {
            quit = buffer[i] == 'Q';
            lines.take(buffer[i], reply);
        }
        for (size_t sent = 0; sent < reply.size();) {
            const ssize_t w = write(peer, reply.data() + sent, reply.size() - sent);
            if (w <= 0) {
                quit = true;
                break;
            }
            sent += static_cast<size_t>(w);
        }
    }
    if (peer >= 0)
        close(peer);
    close(listener);
    unlink(socketPath.c_str());
    if (!folder.empty())
        rmdir(folder.c_str());
    return 0;
}
