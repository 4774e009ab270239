// Shared steps of the end-to-end tests: a private folder with the board fixtures, the two
// compilers, the simulated controllers on the fixture board, the QV5820 chain (jestrak, korvid5820)
// and the QV58x2 chain (Runner58x2, korvid58x2), and the error file read back.
#pragma once

#include <controllersim/controllersim.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace x5 {

enum class Family { QV5820, QV58x2 };
const char* familyName(Family family);

// What a run gave.
struct RunResult {
    bool ok = false;
    std::uint32_t failTaps = 0;
    std::vector<std::uint32_t> stopFailTaps; // runs with stops: failing TAPs at each stop
    std::string rvm;                         // the saved result memory
};

// The decoded error file.
struct ErrorFile {
    bool ok = false;
    std::string text;
    int errors = -1;                // the ERRORS count
    std::vector<std::string> lines; // lines between ERRORS and END_ERRORS, sorted
    std::vector<std::string> measure; // lines between MEASURE and END_MEASURE
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string path(const std::string& name) const { return folder_ + "/" + name; }
    // Runs a compiler in the folder ("quorvel5820 -h <args>"); returns its exit status.
    int compile(Family family, const std::string& arguments);
    // The simulated controllers: "PCI5820_0" (QV5820) and "PCI58X2EX_0" (QV5822) on x5.board with
    // the given extra options (pod code, wiring).
    void controllers(const std::string& options5820 = "pod=0", const std::string& options58x2 = "pod=0");
    controllersim::Controller& controller(Family family);
    // Injects a board fault into both controllers' boards.
    void fault(const std::string& text);

    // Loads and runs a BSX file and saves the result memory as <base>.rvm: QV5820 through
    // jestrak (mode 1 straight, 2 and 3 with stops), QV58x2 through Runner58x2.
    // tapMask 0: tapMask_ (TAP1 and TAP2 of x5.board unless a test sets it).
    RunResult run(Family family, const std::string& base, std::uint32_t mode = 1, std::uint32_t tapMask = 0);
    // Decodes <base>.rvm with <base>.brc and <base>.evm into <base>.err.
    ErrorFile decode(Family family, const std::string& base);
    // Runs the compiled programs on pod types 0 (TPM1) and 1 (TPM2): each must pass without errors;
    // `check`, when given, sees every program's error file.
    void expectProgramsPassOnBothPods(Family family, const std::vector<std::string>& programs,
                                      const std::function<void(const std::string&, const ErrorFile&)>& check = {});

    std::string folder_;
    std::string board_ = "x5.board"; // the simulated board of controllers(), in the folder
    std::uint32_t tapMask_ = 3;
};

std::string readText(const std::string& path);
std::string hexFile(const std::string& path); // the bytes as hex text, for failure messages
std::string formatErrorLine(unsigned vector, int tap, const std::string& cell, int number);

} // namespace x5
