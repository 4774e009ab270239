// lurmex: converts one IPC-2581 XML board description into one Bnf board file.
//
//   lurmex <xml_file> [-f] [-q] [-n] [-o <outputfile>] [-l <logfile>] [-s <stepname>] [-M2]
//
// Exit code 0: written without errors; 3: written, errors were logged; 2: command line rejected,
// document not read, or the Bnf file could not be written.
#include "options.h"

#include <bnfboard/bnffile.h>
#include <ipc2581/reader.h>
#include <xnf/pool.h>

#include <pugixml.hpp>

#include <malloc.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace {

bool isRegularFile(const char *path)
{
    struct stat info {};
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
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

int main(int argc, char **argv)
{
    // One run builds one large model and document in one go: the heap grows in steps of 64 MiB
    // rather than 128 KiB (pages are still taken only when first touched), and the document's DOM
    // pages, all freed with the document, come from regions that may be backed by huge pages.
    // Large blocks (the look-up tables of the check and the writer) come from the heap as well and
    // freed memory stays there, so that a table made after another one reuses its pages instead of
    // faulting in fresh ones.
    mallopt(M_TOP_PAD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    pugi::set_memory_management_functions(Xnf::RegionAllocate, Xnf::RegionFree);
    CConverterOptions options;
    auto *board = g_board = new Xnf::CBnfFile;
    Xnf::CLogger &log = board->GetLogger();
    if (!options.ParseCommandLine(argc, argv)) {
        log.SetConsoleOutput(true);
        log.PrintBanner(kTitle, kVersion, kSupported, kYear);
        PrintUsage();
        std::fflush(stdout);
        return 2;
    }
    log.SetConsoleOutput(!options.m_quiet);
    log.SetFileOutput(true);
    log.PrintBanner(kTitle, kVersion, kSupported, kYear);
    log.OpenFile(options.m_log.c_str());
    log.WriteBannerToFile(kTitle, kVersion, kSupported, kYear);
    if (options.m_force)
        log.Print(Xnf::LogLog, "Using forced option");
    if (options.m_keepComponentNames)
        log.Print(Xnf::LogLog, "Prefix of component names not stripped");

    int code;
    {
        ipc2581::CIpc2581Reader &reader = *(g_reader = new ipc2581::CIpc2581Reader(board));
        log.Print(Xnf::LogLog, "Reading %s", options.m_input.c_str());
        int read = reader.ReadDocument(options.m_input.c_str(), options.m_force, options.m_keepComponentNames,
                                       options.m_stepGiven, options.m_stepName.c_str());
        if (read == 1) {
            // The check and the writer take their tables from the memory that the pin keys free.
            reader.ForgetPinKeys();
            // A file that could not be written fails the run.
            bool written = board->Write(options.m_output.c_str(), kIdentification, options.m_force);
            log.PrintTotals();
            code = !written ? 2 : log.GetErrorCount() >= 1 ? 3 : 0;
        } else {
            log.PrintTotals();
            code = 2;
        }
    }
    // A failed run leaves no Bnf under its output name: an earlier file there (the default name is
    // replaced without a check) would be taken for this run's result, a half-written one is useless.
    if (code == 2 && isRegularFile(options.m_output.c_str()) && std::remove(options.m_output.c_str()) != 0)
        std::printf("Error: cannot remove %s\n", options.m_output.c_str());
    std::fflush(stdout);
    return code;
}
