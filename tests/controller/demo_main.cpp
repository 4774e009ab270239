// controller_demo: runs a BSX test compiled by quorvel5820 on a simulated QV5820 controller that
// drives a simulated board, through the instrument control library, and decodes the result
// memory into the error file, which it prints.
//
//   controller_demo <board file> <test path without .bsx> [board fault ...]
//
// Board faults take the board file's syntax ("short N0 N2", "stuck N1 0"). Exit code: 0 passed,
// 1 failed (the failing TAPs are printed), 2 error.
#include <controllersim/controllersim.h>
#include <jestrak/jestrak.h>
#include <korvid/korvid.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

int fail(const std::string& what)
{
    char text[128] = {};
    Jestrakx_GetLastError(text, sizeof text);
    std::cerr << "controller_demo: " << what << (text[0] ? std::string(": ") + text : "") << "\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: controller_demo <board file> <test path without .bsx> [board fault ...]\n";
        return 2;
    }
    setenv("QV_DEVICEIO_BACKEND", "controllersim", 1);
    setenv("QV_CLOCK", "virtual", 1);
    const std::string board = argv[1], base = argv[2];
    std::string error;
    auto& sim = controllersim::Simulator::instance();
    if (!sim.loadText("PCI5820_0 pci type=QV5820 pod=0 board=" + board + "\n", "", &error))
        return fail(error);
    controllersim::Controller* c = sim.find("PCI5820_0");
    for (int i = 3; i < argc; ++i)
        if (!c->addBoardFault(argv[i], &error))
            return fail(error);

    // The TAPs to enable: the used TAPs of the header, read as the library reads it when it loads
    // the file (its magic number, then a file with its numbers byte-reversed).
    BsxInfo header{};
    if (Jestrakx_GetBsxInfo((base + ".bsx").c_str(), &header) != 0)
        return fail("cannot read " + base + ".bsx");

    ICLHandle* s = Jestrakx_Open("PCI0");
    if (!s)
        return fail("Jestrakx_Open");
    TestRun run{};
    run.tapMask = header.tapWord & 15u;
    run.frequencyKHz = header.frequencyKHz;
    run.testMode = 1;
    const std::string rvm = base + ".rvm", evm = base + ".evm", brc = base + ".brc", err = base + ".err";
    if (Jestrakx_ResetBoard(s, 0, 0, 1) != 0 || Jestrakx_LoadBsx(s, (base + ".bsx").c_str()) != 0 ||
        Jestrakx_Test(s, &run) != 0 || Jestrakx_SaveRvm(s, rvm.c_str()) != 0) {
        const int rc = fail("run");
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
    if (Korvid5820_Execute(&context, &info) != 0)
        return fail("decoding " + rvm);
    std::cout << "failing TAPs: 0x" << std::hex << run.failTaps << std::dec << "\n--- " << err << " ---\n"
              << std::ifstream(err).rdbuf();
    return run.failTaps ? 1 : 0;
}
