// lurmex: converts one IPC-2581 XML board description into one Bnf board file.
//
//   lurmex <xml_file> [-f] [-q] [-n] [-o <outputfile>] [-l <logfile>] [-s <stepname>] [-M2]
//
// Exit code 0: written without errors; 3: written, errors were logged; 2: command line rejected,
// document not read, or the Bnf file could not be written. A run that fails leaves no Bnf file under
// its output name: an earlier one there is moved to its backup name (x.bnf -> x.!nf).
#include "options.h"

#include <bnfboard/bnffile.h>
#include <qvplatform/fileidentity.h>
#include <qvplatform/stopcleanup.h>
#include <qvplatform/writefile.h>
#include <ipc2581/reader.h>
#include <xnf/pool.h>

#include <pugixml.hpp>

#include <malloc.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace {

// The regular file a name holds (links not followed), or none.
struct FileIdentity {
    bool regular = false;
    dev_t device = 0;
    ino_t inode = 0;
};

FileIdentity identityOf(const char *path)
{
    struct stat info {};
    if (lstat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return {true, info.st_dev, info.st_ino};
}

const char *const kTitle = "IPC2581 to bnf converter";
const char *const kVersion = "1.0.1.0 - 20220112 Linux x86_64";
const char *const kIdentification = "lurmex - 1.0.1.0 - 20220112 Linux x86_64";
const char *const kSupported = "IPC2581 revision A and B";
const int kYear = 2022;

// The model and the reader of a run stay until the process ends: taking apart a million records one
// by one only to hand their pages back at exit would cost a good part of the run. The log file is
// flushed and closed by exit as every open stream is.
Xnf::CBnfFile *g_board = nullptr;
ipc2581::CIpc2581Reader *g_reader = nullptr;

} // namespace

namespace {

int run(int argc, char **argv);

} // namespace

// Room that runs out before the document is read ends the run with exit 2 too.
int main(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        std::fputs("Error: Out of memory.\n", stderr);
        return 2;
    }
}

namespace {

int run(int argc, char **argv)
{
    // One run builds one large model and document in one go: the heap grows in steps of 64 MiB
    // rather than 128 KiB (pages are still taken only when first touched), and the document's DOM
    // pages, all freed with the document, come from regions that may be backed by huge pages.
    // Large blocks (the look-up tables of the check and the writer) come from the heap as well and
    // freed memory stays there, so that a table made after another one reuses its pages instead of
    // faulting in fresh ones.
    // Beyond a file-size limit a write fails as on a full disk: the run says so and keeps the
    // earlier Bnf, instead of being ended by the signal.
    std::signal(SIGXFSZ, SIG_IGN);
    // A run stopped by Ctrl-C, SIGTERM or SIGHUP removes the temporaries of its Bnf file and log
    // and ends by the signal.
    qvp::installStopCleanup();
    mallopt(M_TOP_PAD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    pugi::set_memory_management_functions(Xnf::RegionAllocate, Xnf::RegionFree);
    CConverterOptions options;
    auto *board = g_board = new Xnf::CBnfFile;
    Xnf::CLogger &log = board->GetLogger();
    // --help alone asks for the usage (it is never taken for a document's name).
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        log.SetConsoleOutput(true);
        log.PrintBanner(kTitle, kVersion, kSupported, kYear);
        PrintUsage();
        std::fflush(stdout);
        return 0;
    }
    if (!options.ParseCommandLine(argc, argv)) {
        log.SetConsoleOutput(true);
        log.PrintBanner(kTitle, kVersion, kSupported, kYear);
        PrintUsage();
        std::fflush(stdout);
        return 2;
    }
    // Neither the Bnf file, its backup nor the log may be the document or one another (`-o n.bnf -l
    // n.bnf`, a link, a default name that meets the input): refused before anything is written.
    {
        qvp::RunFiles files;
        const std::string output = options.m_output.c_str();
        files.input(options.m_input.c_str()).output(output).output(qvp::backupName(output)).output(options.m_log.c_str());
        if (const std::string clash = files.clash(); !clash.empty()) {
            std::printf("Error: %s\n", clash.c_str());
            std::fflush(stdout);
            return 2;
        }
    }
    // The Bnf file an earlier run left under the output name (the default name is replaced without
    // a check; an explicit -o file does not exist yet).
    const FileIdentity earlier = identityOf(options.m_output.c_str());
    bool written = true;
    log.SetConsoleOutput(!options.m_quiet);
    log.SetFileOutput(true);
    log.PrintBanner(kTitle, kVersion, kSupported, kYear);
    // The log is written into a temporary beside its name and takes the name whole at the end of
    // the run: a run killed midway leaves no cut log (its temporary goes with the next run), so the
    // next run's "-l" finds the name free. A log that cannot be opened (a FIFO, a folder or a
    // write-protected file under its name, a folder that takes no file) is no error: the run goes
    // on without one, says so, and leaves what stands under the name as it is.
    std::optional<qvp::TemporaryBeside> logFile;
    std::string logRefusal = qvp::outputRefusal(options.m_log.c_str());
    if (logRefusal.empty()) {
        logFile.emplace(options.m_log.c_str());
        if (!logFile->ok()) {
            logRefusal = logFile->error();
            logFile.reset();
        } else if (!log.OpenFile(logFile->path().c_str(), options.m_log.c_str())) {
            logRefusal = std::strerror(errno);
            logFile.reset();
        }
    }
    if (!logFile)
        std::fprintf(stderr, "Warning: Unable to open logfile %s: %s; converting without a logfile\n",
                     options.m_log.c_str(), logRefusal.c_str());
    log.WriteBannerToFile(kTitle, kVersion, kSupported, kYear);
    if (options.m_force)
        log.Print(Xnf::LogLog, "Using forced option");
    if (options.m_keepComponentNames)
        log.Print(Xnf::LogLog, "Prefix of component names not stripped");

    int code = 2;
    // A run that runs out of room while it reads or writes fails as one whose file could not be
    // written (exit 2, the earlier Bnf moved to its backup below), never as an abort.
    try {
        ipc2581::CIpc2581Reader &reader = *(g_reader = new ipc2581::CIpc2581Reader(board));
        log.Print(Xnf::LogLog, "Reading %s", options.m_input.c_str());
        int read = reader.ReadDocument(options.m_input.c_str(), options.m_force, options.m_keepComponentNames,
                                       options.m_stepGiven, options.m_stepName.c_str());
        if (read == 1) {
            // The check and the writer take their tables from the memory that the pin keys free.
            reader.ForgetPinKeys();
            // A file that could not be written fails the run.
            written = board->Write(options.m_output.c_str(), kIdentification, options.m_force);
            log.PrintTotals();
            code = !written ? 2 : log.GetErrorCount() >= 1 ? 3 : 0;
        } else {
            log.PrintTotals();
            code = 2;
        }
    } catch (const std::bad_alloc &) {
        std::fputs("Error: Out of memory.\n", stderr);
        written = false;
        code = 2;
        try {
            log.PrintTotals();
        } catch (const std::bad_alloc &) {
        }
    }
    std::fflush(stdout);
    // PrintTotals closed the log: it takes its name now, whatever the run's result.
    // A log that could not be written whole (a full disk, a file-size limit) is not put in place:
    // an earlier log under the name stays whole, and the run fails.
    std::string why;
    if (logFile && (log.FileWriteFailed() || !logFile->commit(&why))) {
        std::fprintf(stderr, "Error: Unable to write logfile %s: %s\n", options.m_log.c_str(),
                     why.empty() ? "write error" : why.c_str());
        code = 2;
    }
    // A write that failed is said on the standard error, quiet or not (the writer's own message
    // goes to the console only without -q).
    if (!written)
        std::fprintf(stderr, "Error: Unable to write outputfile %s\n", options.m_output.c_str());
    // A failed run leaves no Bnf under its output name: the earlier file there would be taken for
    // this run's result. It is kept under its backup name (the writer never replaces it with a part
    // of a file). A file that another run wrote there meanwhile is that run's and stays.
    if (code == 2 && earlier.regular) {
        const FileIdentity now = identityOf(options.m_output.c_str());
        if (now.regular && now.device == earlier.device && now.inode == earlier.inode) {
            const std::string backup = qvp::backupName(options.m_output.c_str());
            if (std::rename(options.m_output.c_str(), backup.c_str()) != 0)
                std::fprintf(stderr, "Error: cannot move %s to %s\n", options.m_output.c_str(), backup.c_str());
        }
    }
    return code;
}

} // namespace
