// Plays one SVF file on the simulated board of three devices in BYPASS, as a whole process: the
// run the side-by-side comparison times (svfplayer_versus).
//
//   svfplay FILE [ERROR-FILE]     exit code: the player's result (0 pass, 1 failures, 2 ended early);
//                                 a usage error also ends with 2 (--help prints the usage, exit 0);
//                                 the result is named on standard error
#include <enginecontext.h>
#include <pirrel/pirrelsim.h>
#include <svf/svfplayer.h>

#include <qvplatform/fileidentity.h>
#include <qvplatform/writefile.h>

#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

int onMessage(void *, const EngineMessage *m)
{
    if (m->kind == 0)
        std::fprintf(stderr, "%s\n", m->text);
    return 0;
}

// Ctrl-C (a console launcher's cancel), SIGTERM or SIGHUP stop the run at once, whatever it is
// doing: a thread of its own takes the signal, removes the run's temporary error file and the error
// file (an earlier one, perhaps a pass, would tell another run's story; one this run finished is
// removed too), and the process then ends by the signal, never with 0. An error file the player
// has not taken on yet (it refuses the SVF file itself or any other file there) is left alone.
void stopRun(const std::string &errorFile, bool earlierKnown, const qvp::FileIdentity &earlier, int signal)
{
    if (!errorFile.empty()) {
        const std::string file = qvp::outputFile(errorFile);
        const std::size_t slash = file.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash + 1);
        const std::string prefix = "." + (slash == std::string::npos ? file : file.substr(slash + 1)).substr(0, 120) + ".";
        const std::string mine = prefix + std::to_string(static_cast<long>(::getpid())) + ".";
        bool started = false;
        if (DIR *dir = ::opendir(folder.c_str())) {
            while (const dirent *entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name.rfind(mine, 0) == 0 && qvp::isRuleTemporary(name, prefix)) {
                    ::unlink((folder + name).c_str());
                    started = true;
                }
            }
            ::closedir(dir);
        }
        const qvp::FileIdentity now = qvp::fileIdentity(errorFile);
        const bool replaced = now.exists && !(earlierKnown && now == earlier);
        if (started || replaced)
            ::unlink(errorFile.c_str());
    }
    std::fprintf(stderr, "svfplay: stopped\n");
    std::fflush(stderr);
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
        return 0;
    }
    if (argc < 2 || argc > 3 || argv[1][0] == '-' || (argc == 3 && argv[2][0] == '-')) {
        if (argc >= 2 && (argv[1][0] == '-' || (argc == 3 && argv[2][0] == '-')))
            std::fprintf(stderr, "svfplay: unknown option '%s'\n", argv[1][0] == '-' ? argv[1] : argv[2]);
        std::fputs(usage, stderr);
        return 2;
    }
    // Past a file-size limit (a full disk) the error file's write then fails and the run says so,
    // the earlier error file kept, instead of the signal ending the program midway.
    std::signal(SIGXFSZ, SIG_IGN);
    // The stop signals go to the watcher thread alone (threads made later inherit the mask).
    sigset_t stops;
    sigemptyset(&stops);
    for (const int stop : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stops, stop);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    const std::string errorName = argc > 2 ? argv[2] : "";
    const qvp::FileIdentity earlier = qvp::fileIdentity(errorName);
    std::thread([stops, errorName, earlier] {
        int signal = 0;
        if (sigwait(&stops, &signal) == 0)
            stopRun(errorName, earlier.exists, earlier, signal);
    }).detach();
    // The SVF file is a regular file, the error file none of it: a FIFO is refused before the
    // open that would wait for a writer, and nothing is written.
    if (const std::string why = qvp::inputRefusal(argv[1]); why == "not a regular file") {
        std::fprintf(stderr, "Error: Unable to open file '%s': %s\nsvfplay: %s: ended early\n", argv[1], why.c_str(), argv[1]);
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
