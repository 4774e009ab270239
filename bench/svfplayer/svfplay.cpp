// Plays one SVF file on the simulated board of three devices in BYPASS, as a whole process: the
// run the side-by-side comparison times (svfplayer_versus).
//
//   svfplay FILE [ERROR-FILE]     exit code: the player's result (0 pass, 1 failures, 2 ended early);
//                                 a usage error also ends with 2, a board that cannot be opened with
//                                 3 (--help says what it plays on, exit 0); the result is named on
//                                 standard error
#include <enginecontext.h>
#include <pirrel/pirrelsim.h>
#include <svf/svfplayer.h>

#include <korvid/errorfile.h>
#include <qvplatform/fileidentity.h>
#include <qvplatform/writefile.h>

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// A record of getdents64(2).
struct LinuxDirent {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

int onMessage(void *, const EngineMessage *m)
{
    if (m->kind == 0)
        std::fprintf(stderr, "%s\n", m->text);
    return 0;
}

// Ctrl-C (a console launcher's cancel), SIGTERM or SIGHUP stop the run at once, whatever it is
// doing: a thread of its own takes the signal, parks the thread that plays (a signal of its own,
// whose handler never returns, so that no file is made after the look below), removes the run's
// temporary error files and the error file the run took on (the earlier one went when it began,
// so what stands there now is this run's, unfinished or not), and ends the process by the signal,
// never with 0. An error file the player refuses (the SVF file itself or any other file there) is
// left alone. What the stop does once the player is parked touches no lock and no memory of the
// heap: the parked thread may hold them.
struct StopPlan {
    pthread_t player{};
    int folder = -1;           // the error file's folder, opened before the run
    std::string errorName;     // the error file as named
    std::string file;          // the file the name leads to (a link stays a link)
    std::string leaf;          // its last part
    std::string mine;          // the start of this process's temporaries of it
    std::atomic<bool> taken{false}; // the run took the error file on (the earlier one went)
};
StopPlan gStop;
sem_t gParked;
const int kParkSignal = SIGRTMIN + 3;

void park(int)
{
    sem_post(&gParked);
    for (;;)
        ::pause();
}

// Whether `name` is one of this process's temporaries of the error file: the start, then 16 hex
// digits, then the end or a suffix.
bool isMine(const char* name)
{
    const std::size_t n = gStop.mine.size();
    if (std::strncmp(name, gStop.mine.c_str(), n) != 0)
        return false;
    for (int i = 0; i < 16; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[n + i])))
            return false;
    return name[n + 16] == '\0' || name[n + 16] == '.';
}

void stopRun(int signal)
{
    // Parked first: from here on the player makes no file.
    if (pthread_kill(gStop.player, kParkSignal) == 0) {
        timespec until{};
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += 5;
        while (sem_timedwait(&gParked, &until) != 0 && errno == EINTR) {
        }
    }
    if (gStop.folder >= 0) {
        alignas(8) char entries[4096];
        ::lseek(gStop.folder, 0, SEEK_SET);
        for (long got; (got = ::syscall(SYS_getdents64, gStop.folder, entries, sizeof entries)) > 0;) {
            for (long at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const struct LinuxDirent*>(entries + at);
                if (isMine(entry->name))
                    ::unlinkat(gStop.folder, entry->name, 0);
                at += entry->length;
            }
        }
        if (gStop.taken.load())
            ::unlinkat(gStop.folder, gStop.leaf.c_str(), 0);
    }
    static const char said[] = "svfplay: stopped\n";
    [[maybe_unused]] const ssize_t written = ::write(2, said, sizeof said - 1);
    std::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);
}

} // namespace

int main(int argc, char **argv)
{
    const char* usage = "usage: svfplay FILE [ERROR-FILE]\n";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        std::fputs("Plays the SVF file FILE on a fixed simulated board: three devices in one chain on TAP 1\n"
                   "(TDI -> U1 STM32L431 -> U2 STM32U575 -> U3 Cortex-M debug port -> TDO), the board file\n"
                   "  " QV_SVF_BOARD "\n"
                   "(its BSDL files from $QV_SHARED_DATA_DIR/bsdl; the simulated board's file syntax and\n"
                   "faults: outside/boardsim/README.md). ERROR-FILE, when given, receives the error file\n"
                   "of a run that ends; the one an earlier run left goes when the run starts.\n"
                   "Exit code: 0 passed, 1 failures found, 2 ended early or a usage error, 3 the board\n"
                   "cannot be opened; a run stopped by a signal ends by that signal.\n",
                   stdout);
        return 0;
    }
    if (argc < 2 || argc > 3 || argv[1][0] == '-' || (argc == 3 && argv[2][0] == '-')) {
        if (argc >= 2 && (argv[1][0] == '-' || (argc == 3 && argv[2][0] == '-')))
            std::fprintf(stderr, "svfplay: unknown option '%s'\n", argv[1][0] == '-' ? argv[1] : argv[2]);
        std::fputs(usage, stderr);
        return 2;
    }
    // Past a file-size limit (a full disk) the error file's write then fails and the run says so
    // (no error file is left), instead of the signal ending the program midway.
    std::signal(SIGXFSZ, SIG_IGN);
    // The stop signals go to the watcher thread alone (threads made later inherit the mask).
    sigset_t stops;
    sigemptyset(&stops);
    for (const int stop : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stops, stop);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    // Everything the stop needs is made before the thread that takes the signals starts. The
    // earlier error file goes before anything is read or the board is opened (the player takes
    // the same decision again): no ending of this run, a kill included, leaves an earlier verdict
    // under the name. An error-file name the rule refuses (a link of another account's in a shared
    // folder, the SVF file, a file that is no error file) or whose earlier file cannot go ends the
    // run here, before the board is opened, and is never what a stop removes.
    gStop.player = pthread_self();
    gStop.errorName = argc > 2 ? argv[2] : "";
    if (!gStop.errorName.empty()) {
        std::string refusal = korvid::errorFileRefusal(gStop.errorName, argv[1]);
        if (refusal.empty())
            qvp::removeEarlierErrorFile(gStop.errorName, {argv[1]}, &refusal);
        if (!refusal.empty()) {
            std::fprintf(stderr, "Error: Unable to open file '%s': %s\nsvfplay: %s: ended early\n", argv[2], refusal.c_str(),
                         argv[1]);
            return 2;
        }
        gStop.taken = true;
        gStop.file = qvp::outputFile(gStop.errorName);
        const std::size_t slash = gStop.file.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : gStop.file.substr(0, slash + 1);
        gStop.leaf = slash == std::string::npos ? gStop.file : gStop.file.substr(slash + 1);
        gStop.mine = "." + gStop.leaf.substr(0, 120) + "." + std::to_string(static_cast<long>(::getpid())) + "." +
                     qvp::temporaryMachine() + ".";
        gStop.folder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    sem_init(&gParked, 0, 0);
    struct sigaction parking {};
    parking.sa_handler = &park;
    sigemptyset(&parking.sa_mask);
    sigaction(kParkSignal, &parking, nullptr);
    std::thread([stops] {
        int signal = 0;
        if (sigwait(&stops, &signal) == 0)
            stopRun(signal);
    }).detach();
    // The SVF file is a regular file, the error file none of it: a FIFO is refused before the
    // open that would wait for a writer, and nothing is written.
    // A missing SVF file, or an error file whose folder is not there, is said with its reason.
    std::string why = qvp::inputRefusal(argv[1]);
    const char* refused = argv[1];
    if (why.empty() && argc > 2) {
        struct ::stat folder {};
        const std::string name = gStop.file.empty() ? std::string(argv[2]) : gStop.file;
        const std::size_t slash = name.rfind('/');
        const std::string folderName = slash == std::string::npos ? std::string(".") : name.substr(0, slash + 1);
        if (::stat(folderName.c_str(), &folder) != 0) {
            why = std::strerror(errno);
            refused = argv[2];
        }
    }
    if (!why.empty()) {
        std::fprintf(stderr, "Error: Unable to open file '%s': %s\nsvfplay: %s: ended early\n", refused, why.c_str(), argv[1]);
        return 2;
    }
    setenv("QV_SHARED_DATA_DIR", QV_SHARED_DATA_DIR, 0);
    SflHandle table = SflInit("boardsim", 0);
    if (!table || SFL_OP(table, open_sfl)("board=" QV_SVF_BOARD) != 0) {
        std::fprintf(stderr, "cannot open the simulated board: %s\n", PirrelSim_BoardError());
        return 3;
    }
    PirrelSim_ControllerInfo()->capabilities1 = 3; // long DR scans offered
    SvfInfo info{};
    info.flags = SVF_FLAG_LONG_DR_SCANS;
    info.svfSource = argv[1];
    info.errorFile = argc > 2 ? argv[2] : nullptr;
    info.tckFrequency = 10000;
    info.tap = 1;
    EngineContext ctx{};
    ctx.messageCallback = &onMessage;
    ctx.verbosity = 1;
    const int r = Svf_Execute(table, &ctx, &info);
    SFL_OP(table, close_sfl)();
    SflExit(table);
    // One closing line, so that a run is never silent (an empty SVF file plays nothing and passes).
    std::fprintf(stderr, "svfplay: %s: %s\n", argv[1], r == 0 ? "passed" : r == 1 ? "failures found" : "ended early");
    return r;
}
