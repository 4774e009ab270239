// Test support of vector generation: a private working folder per test (the program streams are
// written there), a small board read as the driver reads it, the serializer opened on it, and the
// streams read back.
#pragma once

#include "quorvel/serializer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qvtest {

using Bytes = std::vector<std::uint8_t>;

struct Streams {
    Bytes tpm1, tpm2, dvm, evm, xvm;
};

std::string hex(const Bytes& bytes);

// GEN text of the test board: board TAPs 1 to `taps` (at most 3). TAP1: U1, IR 2, BSREG 6; TAP2:
// U2, IR 3, BSREG 4; TAP3: U3, IR 2, BSREG 3. EXTEST, SAMPLE/PRELOAD and BYPASS on each; U1 also
// IDCODE on a 32-bit IDREG.
std::string boardGen(int taps);
// SENTHIK text on that board: the configuration blocks and access lines as given, then DATA.
std::string senthikText(const std::string& configs, const std::string& access, const std::string& table);

class VectorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Forgets every model and setting of the run.
    void resetRun();
    // Reads GEN and SENTHIK texts (and a CNN text, else the default channel map) and prepares the
    // configurations as the driver does before the DATA compile. Asserts success.
    void load(const std::string& gen, const std::string& senthik, const std::string& cnn = "");
    // Opens the section files with the run state of the connection model and begins the program.
    void open();
    // Closes the section files and reads them back.
    Streams close();
    // Current write offset of TPM1.
    std::size_t tpm1Size() const;
    // Console text so far (and clears it).
    std::string console();

    std::string folder_;

private:
    std::string previous_;
    std::FILE* console_ = nullptr;
};

} // namespace qvtest
