// controller_demo: runs a BSX test compiled by quorvel5820 on a simulated QV5820 controller that
// drives a simulated board, through the instrument control library, and decodes the result
// memory into the error file, which it prints.
//
//   controller_demo <board file> <test path without .bsx> [board fault ...]
//
// Board faults take the board file's syntax ("short N0 N2", "stuck N1 0"). Exit code: 0 passed,
// 1 failed (the failing TAPs are printed), 2 error of the run or a usage error, 3 a board or BSX
// file that cannot be used (missing, a folder, empty, or no board in it). A run that ends in an
// error leaves no error file of an earlier run behind (it would tell another story).
#include <boardsim/board.h>
#include <controllersim/controllersim.h>
#include <jestrak/jestrak.h>
#include <korvid/korvid.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

const char kUsage[] = "usage: controller_demo <board file> <test path without .bsx> [board fault ...]\n";

int fail(const std::string& what)
{
    std::cerr << "controller_demo: " << what << "\n";
    return 2;
}

// A failed call of the instrument control library: what failed, and the library's reason when it
// has one.
int failCall(const std::string& what)
{
    char text[128] = {};
    Jestrakx_GetLastError(text, sizeof text);
    const std::string reason = text;
    return fail(what + (reason.empty() || reason == "no error" ? std::string() : ": " + reason));
}

int unusable(const std::string& what)
{
    std::cerr << "controller_demo: " << what << "\n";
    return 3;
}

// Why a file cannot be read as an input, or empty when it can.
std::string unusableFile(const std::string& path)
{
    struct stat st{};
    if (stat(path.c_str(), &st) != 0)
        return path + ": no such file";
    if (S_ISDIR(st.st_mode))
        return path + ": is a folder, not a file";
    if (!S_ISREG(st.st_mode))
        return path + ": is not a regular file";
    if (st.st_size == 0)
        return path + ": is empty";
    if (!std::ifstream(path, std::ios::binary))
        return path + ": cannot be opened";
    return std::string();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (argc < 3 || argv[1][0] == '-' || argv[2][0] == '-') {
        if (argc >= 2 && argv[1][0] == '-')
            std::cerr << "controller_demo: unknown option '" << argv[1] << "'\n";
        else if (argc >= 3 && argv[2][0] == '-')
            std::cerr << "controller_demo: unknown option '" << argv[2] << "'\n";
        std::cerr << kUsage;
        return 2;
    }
    setenv("QV_DEVICEIO_BACKEND", "controllersim", 1);
    setenv("QV_CLOCK", "virtual", 1);
    const std::string board = argv[1], base = argv[2];
    const std::string rvm = base + ".rvm", evm = base + ".evm", brc = base + ".brc", err = base + ".err";
    // The error file of an earlier run would contradict a run that ends in an error.
    struct stat errStat{};
    if (stat(err.c_str(), &errStat) == 0 && S_ISREG(errStat.st_mode))
        std::remove(err.c_str());
    if (const std::string why = unusableFile(board); !why.empty())
        return unusable("board file " + why);
    if (const std::string why = unusableFile(base + ".bsx"); !why.empty())
        return unusable("BSX file " + why);
    std::string error;
    auto& sim = controllersim::Simulator::instance();
    if (!sim.loadText("PCI5820_0 pci type=QV5820 pod=0 board=" + board + "\n", "", &error))
        return fail(error);
    controllersim::Controller* c = sim.find("PCI5820_0");
    const boardsim::Board* simulated = c->board(&error);
    if (!simulated)
        return unusable("board file " + board + ": " + error);
    if (simulated->deviceCount() == 0)
        return unusable("board file " + board + ": describes no device");
    for (int i = 3; i < argc; ++i)
        if (!c->addBoardFault(argv[i], &error))
            return fail("board fault '" + std::string(argv[i]) + "': " + error);

    // The TAPs to enable: the used TAPs of the header, read as the library reads it when it loads
    // the file (its magic number, then a file with its numbers byte-reversed).
    BsxInfo header{};
    if (Jestrakx_GetBsxInfo((base + ".bsx").c_str(), &header) != 0)
        return failCall("cannot read " + base + ".bsx");

    ICLHandle* s = Jestrakx_Open("PCI0");
    if (!s)
        return failCall("cannot open the controller PCI0");
    TestRun run{};
    run.tapMask = header.tapWord & 15u;
    run.frequencyKHz = header.frequencyKHz;
    run.testMode = 1;
    const char* step = nullptr;
    if (Jestrakx_ResetBoard(s, 0, 0, 1) != 0)
        step = "resetting the board failed";
    else if (Jestrakx_LoadBsx(s, (base + ".bsx").c_str()) != 0)
        step = "loading the BSX file failed";
    else if (Jestrakx_Test(s, &run) != 0)
        step = "running the test failed";
    else if (Jestrakx_SaveRvm(s, rvm.c_str()) != 0)
        step = "saving the result memory failed";
    if (step) {
        const int rc = failCall(step);
        Jestrakx_Close(s);
        return rc;
    }
    Jestrakx_Close(s);

    EngineContext context{};
    DecodeInfo info{};
    info.errFile = err.c_str();
    info.brcFile = brc.c_str();
    info.evmFile = evm.c_str();
    info.rvmFile = rvm.c_str();
    info.status = run.failTaps ? 0 : DecodeStatus_Passed;
    if (Korvid5820_Execute(&context, &info) != 0) {
        std::remove(err.c_str());
        return fail("decoding " + rvm + " failed");
    }
    std::cout << "failing TAPs: 0x" << std::hex << run.failTaps << std::dec << "\n--- " << err << " ---\n"
              << std::ifstream(err).rdbuf();
    return run.failTaps ? 1 : 0;
}
