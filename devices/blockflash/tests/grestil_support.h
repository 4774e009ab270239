// The block flash engine's test bench: messages collected from the caller's context, the
// execution definition list and flash BSX files (compiled from the flash fixtures, or header-only
// files for checks that never run them), the simulated QV58x2 controller with NAND models, and a
// Grestil_Execute call with its result, engine code and failing TAPs.
#pragma once

#include <grestil/grestil.h>
#include <jestrak58x2sim/flashbench.h>
#include <jestrak58x2sim/jestrak58x2sim.h>

#include <boardsim/nand.h>
#include <enginecontext.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace grestiltest {

struct Message {
    int kind, level, number;
    std::string text;
};

// The engine under test is the 64-bit build or the 32-bit one (the same tests run against both):
// "<base>_64" or "<base>", as that build names the libraries it loads and names in its messages.
std::string widthName(const std::string& base);
// The file of a library of that width: "libBFM_x_64.so" or "libBFM_x.so" for "BFM_x".
inline std::string widthFile(const std::string& base) { return "lib" + widthName(base) + ".so"; }

// 64-byte pages with 8 spare bytes, 4 pages a block, 16 blocks: block size 288, block pitch 512.
extern const char* const kParameters;
extern const char* const kNand; // flash.board's two NAND lines for kParameters; bad block 5 on TAP 1

class Grestil : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string path(const std::string& name) const { return bench.path(name); }
    // Header-only flash BSX files for every entry (used TAPs as given), and the list flash.xdl.
    void fakeEntries(unsigned usedTaps = 1, const jestrak58x2sim::FlashBsxSpec& spec = {},
                     const std::string& parameters = kParameters);
    // Compiled flash BSX files for every entry, flash.xdl, flash.board with these NAND lines and
    // the controller, and a session on it.
    void device(const std::string& nand = kNand, const std::string& controller = "type=QV5822 pod=0",
                const std::string& parameters = kParameters, const std::string& leaveOut = "",
                const jestrak58x2sim::FlashBsxSpec& spec = {});
    void openSession(const std::string& controller);
    boardsim::NandFlash& nand(int tap);
    int runsStarted();

    // Calls the engine with `info` (xdl defaults to flash.xdl); clears the messages first.
    int32_t execute(int action);
    std::vector<std::string> texts(int kind = -1) const;
    bool has(const std::string& text) const;
    // The info lines of the result block: "title for TAPs: " followed by the verdict, as one text each.
    std::vector<std::string> results() const;

    void writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> readFile(const std::string& name);
    std::vector<std::uint8_t> pattern(std::size_t size, unsigned seed);

    jestrak58x2sim::FlashBench bench{QV_FIXTURES, std::string(QV_BINARY_DIR) + "/bin"};
    ICLHandle* session = nullptr;
    EngineContext context{};
    BlockFlashInfo info{};
    std::string xdl;
    std::optional<std::string> handler = "table"; // none: no handler name
    std::vector<Message> messages;
    int polls = 0;
    int stopAtPoll = -1; // the poll (0 = first) that answers 2
    std::string stopOnText; // polls answer 2 once a message with this text was sent
    bool stopNow = false;
    std::string startFolder; // the current folder, given back after a test that changed it
};

} // namespace grestiltest
