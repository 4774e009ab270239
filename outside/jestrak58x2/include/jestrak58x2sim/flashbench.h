// A bench for tests and benchmarks of flash programming on the simulated QV58x2 controller: a
// private folder with the flash fixtures of tests/data/boards, the identification test compiled
// from flash.gen by quorvel58x2, one flash BSX file per execution-definition-list entry written
// from it, an execution definition list naming them, a board file with NAND flash models, and the
// simulated controller (PCI58X2EX_0, reached as "PCI0") on that board.
#pragma once

#include "jestrak58x2sim/flashbsx.h"

#include <string>

namespace jestrak58x2sim {

class FlashBench {
public:
    // fixtures: the folder of flash.gen and flash.board; binaries: the build's bin folder.
    FlashBench(std::string fixtures, std::string binaries);
    ~FlashBench();

    const std::string& folder() const { return folder_; }
    std::string path(const std::string& name) const { return folder_ + "/" + name; }
    const std::string& error() const { return error_; }

    // Makes the private folder and copies the fixtures into it.
    bool create();
    // Compiles flash.gen (the infrastructure tests; ident.bsx is the one used).
    bool compile();
    // Writes <Key>.bsx for every list entry from ident.bsx, with the given options (the operation
    // is each entry's own).
    bool writeEntries(const FlashBsxSpec& options);
    // Writes an execution definition list: every entry <Key>.senthik except those in `leaveOut`
    // (names separated by blanks), and the [Parameters] text as given.
    bool writeXdl(const std::string& name, const std::string& parameters, const std::string& leaveOut = "");
    // Writes flash.board from the fixture with these lines in place of its nand lines.
    bool writeBoard(const std::string& nandLines);
    // The simulated controller on flash.board: "PCI58X2EX_0 pci <options> board=...".
    bool controller(const std::string& options = "type=QV5822 pod=0");
    // Keeps the folder when a test failed.
    void keep() { keep_ = true; }

private:
    bool fail(const std::string& why)
    {
        error_ = why;
        return false;
    }
    std::string fixtures_, binaries_, folder_, error_;
    bool keep_ = false;
};

} // namespace jestrak58x2sim
