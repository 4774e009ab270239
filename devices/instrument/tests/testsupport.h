// Shared set-up of the instrument control library tests: a fresh simulation of QV5820-path
// controllers on the virtual clock, a private folder for files, BSX fixture files built with the BSX
// format header, and the last error read back as class and text.
#pragma once

#include <controllersim/controllersim.h>
#include <jestrak/jestrak.h>
#include <quorvel/bsxformat.h>

#include <qvplatform/clock.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jestraktest {

namespace cs = controllersim;
namespace clk = qvp::clock;
using Bytes = std::vector<std::uint8_t>;

// The controllers of every test, all reached by Jestrakx_Open("PCIn"):
//   PCI0 QV5820, pod type 1 (programmable TAPs); PCI1 QV5820, pod type 0 (a loop board);
//   PCI2 QV5802, pod type 1; PCI3 QV5822 without pod; PCI4 QV5822, pod type 0.
extern const char* const kControllers;

// A BSX file as the tests write it. Sections follow the header in the order TPM1, TPM2, DVM, EVM,
// XVM; the image record (flag 0x2) comes last. Without flag 0x10000 the header is 576 bytes long.
struct BsxSpec {
    std::uint32_t magic = quorvel::bsx::kQV5820.magic;
    std::uint32_t flags = quorvel::bsx::kFlagAlways | quorvel::bsx::kFlagStartTlr | quorvel::bsx::kFlagLongHeader;
    std::string genName = "board.gen";
    std::uint32_t frequencyKHz = 1000;
    std::uint32_t tapWord = 0xF1;
    Bytes tpm1, tpm2, dvm, evm, xvm;
    // Header sizes that claim more (or less) than the section data written.
    std::optional<std::uint32_t> tpm1Size, tpm2Size, dvmSize, evmSize, xvmSize;
    bool image = false;                            // sets flag 0x2 and writes the record
    std::uint32_t imageWords[4] = {0, 0x11, 0x22, 0x33};
    std::uint16_t imageWidth = 16;
    bool reversed = false;                         // numbers stored with their bytes reversed
    std::size_t cut = 0;                           // bytes cut off the end of the file
};

Bytes buildBsx(const BsxSpec& spec);
Bytes pattern(std::size_t size, unsigned seed);
Bytes readFile(const std::string& path);
void writeFile(const std::string& path, const Bytes& bytes);

struct LastError {
    int errorClass;
    std::string text;
};
LastError lastError();

class JestrakTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    cs::Simulator& sim() { return cs::Simulator::instance(); }
    void configure(const char* text);
    cs::Controller& controller(const char* deviceName);
    // Opens a session and expects success; closed at the end of the test unless closed before.
    ICLHandle* open(const char* name);
    // Closes a session opened with open(), again while a button poller that has seen the close is
    // still ending.
    int close(ICLHandle* session);
    std::string path(const std::string& name) const { return folder_ + "/" + name; }
    // Writes a BSX file into the test folder and returns its path.
    std::string bsx(const std::string& name, const BsxSpec& spec);
    // Memory requests (action, memory kind) in the log since the last clearRequests().
    int memoryWrites(int kind) const;
    void expectError(int errorClass, const std::string& text, const char* where = "") const;

    std::string folder_;
    std::vector<ICLHandle*> open_;
};

} // namespace jestraktest
