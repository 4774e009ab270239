// The pattern library stand-in: malformed pattern files, the error file and the action sections.
#include <jundar/jundar.h>
#include <pirrel/pirrelsim.h>

#include "enginecontext.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// File-wide because collect has no use for the context pointer it is given; it outlives each
// fixture, so SetUp empties it.
std::vector<std::string> g_messages;

int collect(void *, const EngineMessage *m)
{
    // The text is stored as a std::string, so it stays readable after the callback has returned.
    g_messages.push_back(m->text);
    return 0;
}

void writeFile(const std::string &name, const std::string &text)
{
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the library opens it. Binary mode keeps bytes such as 0x01 and 0xFF as given.
    std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
}

std::string readFile(const std::string &name)
{
    // A file that cannot be opened yields an empty text, so a later find for an expected line
    // fails the test.
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs pattern texts against a simulated board. table_, ctx_ and info_ live as long as one test,
// so a test can call run several times and read the results from info_ and ctx_ afterwards.
class Jundar : public ::testing::Test {
protected:
    // Each test works in a folder of its own: the pattern and error files keep their short names,
    // and tests running at the same time do not share them.
    void SetUp() override
    {
        previous_ = std::filesystem::current_path();
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "jundar_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        // Made absolute before the current folder changes; the relative name would no longer lead
        // here afterwards.
        folder_ = std::filesystem::absolute(pattern);
        std::filesystem::current_path(folder_);
        table_ = SflInit("boardsim", 0);
        ASSERT_NE(table_, nullptr);
        // The current folder has already moved, so QV_SOURCE_DIR has to be an absolute path.
        const std::string board = std::string(QV_SOURCE_DIR) + "/../../../programmer/tests/data/one-fault.board";
        ASSERT_EQ(SFL_OP(table_, open_sfl)(board.c_str()), 0);
        ctx_.messageCallback = collect;
        ctx_.verbosity = 2;
        g_messages.clear();
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when table_ may still be null.
        if (table_) {
            SFL_OP(table_, close_sfl)();
            SflExit(table_);
        }
        // Leave the folder before deleting it, so that the process does not stay in a removed
        // directory. The error code keeps a failed removal from throwing.
        std::filesystem::current_path(previous_);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    int run(const std::string &text, uint32_t actions = 0, const char *errorFile = "error.err")
    {
        writeFile("p.pat", text);
        // Start from a fresh structure so that errors counts this run alone.
        info_ = PatternRunInfo{};
        info_.patternFile = "p.pat";
        info_.errorFile = errorFile;
        info_.actions = actions;
        return Jundar_Execute(table_, &ctx_, &info_);
    }
    std::filesystem::path previous_, folder_;
    SflHandle table_ = nullptr;
    EngineContext ctx_{};
    PatternRunInfo info_{};
};

} // namespace

TEST_F(Jundar, MalformedPatternsAreRefusedWithTheirLine)
{
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"", "Error: p.pat(0): keyword PATTERN expected"},
        {"PATTERN 1.0\n", "Error: p.pat(1): keyword BODY expected"},
        {"PATTERN 1.0\nBODY\nDR 8 TDI 00\n", "Error: p.pat(3): keyword END expected"},
        {"PATTERN 1.0\nSTART_STATE IDLE\nBODY\nEND\n", "Error: p.pat(2): TLR or RTI expected"},
        {"PATTERN 1.0\nBODY\nDR 0 TDI 0\nEND\n", "Error: p.pat(3): scan length 1 to 65535 expected"},
        {"PATTERN 1.0\nBODY\nDR 65536 TDI 0\nEND\n", "Error: p.pat(3): scan length 1 to 65535 expected"},
        {"PATTERN 1.0\nBODY\nDR 4 TDI 1F\nEND\n", "Error: p.pat(3): bad TDI value"},
        {"PATTERN 1.0\nBODY\nDR 4 TDI 1 TDO\nEND\n", "Error: p.pat(3): value expected"},
        {"PATTERN 1.0\nBODY\nDR 4 TDI 1 MASK F\nEND\n", "Error: p.pat(3): MASK without TDO"},
        {"PATTERN 1.0\nBODY\nREPEAT 3\nEND\n", "Error: p.pat(3): REPEAT follows an IR or DR scan"},
        {"PATTERN 1.0\nBODY\nTAP 33\nEND\n", "Error: p.pat(3): tester TAP 1 to 32 expected"},
        {"PATTERN 1.0\nBODY\nACTION xyz\nEND\n", "Error: p.pat(3): action letters expected"},
        {"PATTERN 1.0\nBODY\nEND\nDR 8 TDI 0\n", "Error: p.pat(4): text after END"},
        {"PATTERN 1.0\nBODY\nDR 8 TDI 0\x01\xff\nEND\n", "Error: p.pat(3): bad TDI value"},
    };
    for (const Case &c : cases) {
        g_messages.clear();
        EXPECT_EQ(run(c.text), 2) << c.text;
        EXPECT_EQ(ctx_.result, 2);
        ASSERT_FALSE(g_messages.empty()) << c.text;
        // Only the last message is compared; earlier ones may be present. The number in brackets
        // is the pattern line, 0 for an empty file.
        EXPECT_EQ(g_messages.back(), c.message) << c.text;
    }
    EXPECT_EQ(Jundar_ReadHeader("missing.pat", &ctx_), 1);
    EXPECT_EQ(Jundar_GetConPath(), nullptr);
    // Without a buffer the call reports 27 instead of the 0 of a successful read.
    EXPECT_EQ(Jundar_GetTesterTaps(nullptr), 27);
}

TEST_F(Jundar, FailingBitsInTheErrorFileAndActionSections)
{
    const std::string body = "PATTERN 1.0\nBODY\nIR 5 TDI 01\nACTION u\nDR 32 TDI 0 TDO 06435041 MASK 0FFFFFFF\n"
                             "ACTION e\nDR 32 TDI 0 TDO 06435041\nREPEAT 1\nEND\n";
    // Every section: bit 1 fails in the masked scan; bits 1 and 28 in the two unmasked ones.
    EXPECT_EQ(run(body), 1);
    // The masked scan gives 1 error, the unmasked one 2, and REPEAT 1 runs that scan once more for
    // another 2: 1 + 2 + 2 = 5. The mask 0FFFFFFF leaves out bits 28 to 31, which hides bit 28.
    EXPECT_EQ(info_.errors, 5u);
    const std::string err = readFile("error.err");
    EXPECT_NE(err.find("STATUS    FAIL\n"), std::string::npos) << err;
    EXPECT_NE(err.find("ERRORS    5   "), std::string::npos) << err;
    // The IR scan counts as number 1, so the DR scans are 2 and 3. Bit numbers are right-aligned
    // in nine columns, each followed by a space.
    EXPECT_NE(err.find("TAP1\nDR 2  PAT_LINE 5\n\n        1 \n"), std::string::npos) << err;
    EXPECT_NE(err.find("TAP1\nDR 3  PAT_LINE 7\n\n        1        28 \n"), std::string::npos) << err;
    // Only the usercode section.
    EXPECT_EQ(run(body, 0x01), 1);
    EXPECT_EQ(info_.errors, 1u);
    // A section that is not selected runs nothing.
    EXPECT_EQ(run(body, 0x10), 0);
    EXPECT_NE(readFile("error.err").find("STATUS    PASS\n"), std::string::npos);
    // Header for the programmer's recompilation check.
    writeFile("h.pat", "PATTERN 1.0\nCON_FILE cpu.con\nSTART_STATE RTI\nEND_STATE TLR\nTRST_MSB X\nTESTER_TAPS 13\nBODY\n");
    // The text stops after BODY without END, which is enough for reading the header although a run
    // would refuse it.
    ASSERT_EQ(Jundar_ReadHeader("h.pat", &ctx_), 0);
    EXPECT_STREQ(Jundar_GetConPath(), "cpu.con");
    EXPECT_EQ(Jundar_GetStartState(), 2);
    EXPECT_EQ(Jundar_GetEndState(), 1);
    EXPECT_EQ(Jundar_GetTrstMsbX(), 1);
    char taps[JUNDAR_TAPS_BUFFER];
    EXPECT_EQ(Jundar_GetTesterTaps(taps), 0);
    EXPECT_STREQ(taps, "13");
}
