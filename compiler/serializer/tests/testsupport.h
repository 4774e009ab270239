// Shared helpers of the serializer tests: a private working folder per test, captured console text,
// golden bytes written as hex text, and the program streams read back after a writer ran.
#pragma once

#include "quorvel/messages.h"
#include "quorvel/options.h"
#include "quorvel/serializer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace qvtest {

// The family of the compiler libraries this test program is linked with.
inline const bool kQV5820 = quorvel::compiler_family() == quorvel::Family::QV5820;

using Bytes = std::vector<std::uint8_t>;

// "DC 82 82" -> bytes; hex() gives the same form back, so failures show readable bytes.
Bytes hexBytes(const std::string& text);
std::string hex(const Bytes& bytes);
// Normalises a hex text (blanks collapsed, upper case).
std::string hexText(const std::string& text);
std::string repeatHex(const std::string& byte, int n);

Bytes readFile(const std::string& path);
bool fileExists(const std::string& path);
void writeFile(const std::string& path, const Bytes& bytes);

struct Streams {
    Bytes tpm1, tpm2, dvm, evm, xvm;
};

class SerializerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Everything printed on the console so far.
    std::string console();

    // Sets the run state, opens the temporary files (infrastructure mode: no companion), runs body,
    // closes the files and reads them back.
    Streams capture(const std::function<void()>& body, const quorvel::BsxRunState& run = defaultRun());
    static quorvel::BsxRunState defaultRun();

    // Names the GEN and SENTHIK files of the run as the command line would.
    void setInputFiles(const std::string& gen, const std::string& senthik);

    std::string folder_;

private:
    std::string previous_;
    std::FILE* console_ = nullptr;
};

} // namespace qvtest
