// jestrak58x2_flashbsx IN OUT OPERATION [full] [nonflash] [imagetype=N] [width=N] [pod=0|1] [command=N]
// Writes a flash BSX file of the instrument library stand-in from a compiled QV58x2 program.
#include "jestrak58x2sim/flashbsx.h"

#include <qvplatform/fileidentity.h>
#include <qvplatform/stopcleanup.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    using namespace jestrak58x2sim;
    // Past a file-size limit (a full disk) a write then fails with an error that is reported, and the
    // earlier output kept, instead of the signal ending the program midway.
    std::signal(SIGXFSZ, SIG_IGN);
    // A run stopped by Ctrl-C, SIGTERM or SIGHUP removes the temporaries of what it writes.
    qvp::installStopCleanup();
    const char* usage = "usage: %s IN OUT OPERATION [full] [nonflash] [imagetype=N] [width=N] [pod=0|1] [command=N]\n";
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf(usage, argv[0]);
        return 0;
    }
    if (argc < 4) {
        std::fprintf(stderr, usage, argv[0]);
        return 2;
    }
    FlashBsxSpec spec;
    spec.operation = flashOperation(argv[3]);
    if (spec.operation < 0) {
        std::fprintf(stderr, "unknown operation '%s'\n", argv[3]);
        return 2;
    }
    for (int i = 4; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "full")
            spec.fullTarget = true;
        else if (a == "nonflash")
            spec.flash = false;
        else if (a.rfind("imagetype=", 0) == 0)
            spec.imageType = std::atoi(a.c_str() + 10);
        else if (a.rfind("width=", 0) == 0)
            spec.busWidth = static_cast<std::uint16_t>(std::atoi(a.c_str() + 6));
        else if (a.rfind("command=", 0) == 0)
            spec.command = static_cast<std::uint8_t>(std::strtoul(a.c_str() + 8, nullptr, 0));
        else if (a == "pod=0" || a == "pod=1")
            spec.podType = a[4] - '0';
        else {
            std::fprintf(stderr, "unknown option '%s'\n", a.c_str());
            return 2;
        }
    }
    // The program read is not the one written (the same name, another name of it, a link): refused
    // before anything is read or written. A FIFO or a device is never opened as the program.
    if (const std::string clash = qvp::RunFiles().input(argv[1]).output(argv[2]).clash(); !clash.empty()) {
        std::fprintf(stderr, "%s\n", clash.c_str());
        return 2;
    }
    if (const std::string refusal = qvp::inputRefusal(argv[1]); refusal == "not a regular file") {
        std::fprintf(stderr, "cannot read %s: %s\n", argv[1], refusal.c_str());
        return 1;
    }
    std::string error;
    if (!writeFlashBsx(argv[1], argv[2], spec, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
