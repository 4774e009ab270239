// The converter's library form through its one export.
#include "enginecontext.h"

#include <gtest/gtest.h>
#include <qvplatform/process.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// Calls the exported C function on files in a scratch folder and checks return codes, CNN text and
// callback messages. The fixture builds the request from plain names and collects messages in a
// vector that is reached through the callback's user data. One test also runs the converter
// program on the same CON file, to hold both forms to one output.
extern "C" int32_t zembrel(EngineContext *options, void *request);

namespace {

// Must keep the member order and types of the library's own request struct, because the pointer
// crosses the call as void and no compiler check ties the two together.
struct Request
{
    uint32_t flags;
    const char *conBase;
    const char *cnnBase;
    const char *tapList;
    int32_t tapCount;
    uint32_t zero1, zero2;
};

class ZembrelLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's folder.
        dir = std::filesystem::temp_directory_path() / ("zembrellib_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // Captures nothing, so that it can convert to a plain function pointer; the vector comes
        // in through u. A message of kind 0 is stored as "0:" followed by its text.
        options.messageCallback = [](void *u, const EngineMessage *m) {
            static_cast<std::vector<std::string> *>(u)->push_back(std::to_string(m->kind) + ":" + m->text);
            return 0;
        };
        options.messageUserData = &messages;
        options.verbosity = 10;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    int32_t convert(const std::string &con, const std::string &cnn)
    {
        // The request holds bare pointers into these strings, so they must live until the call
        // returns.
        const std::string conBase = (dir / con).string(), cnnBase = (dir / cnn).string();
        Request r{0x793, conBase.c_str(), cnnBase.c_str(), "1,2", 26, 0, 0};
        return zembrel(&options, &r);
    }
    std::string read(const std::string &name)
    {
        std::ifstream in(dir / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path dir;
    EngineContext options{};
    std::vector<std::string> messages;
};

TEST_F(ZembrelLibrary, WritesTheCnnFileFromTheConFile)
{
    // The comment before the version line and the carriage return are input only: neither shows up
    // in the expected CNN text.
    std::ofstream(dir / "board.con") << "! c\nCON_SYNTAX_VERSION 1.0\r\nTRST_RESTRICTED\nTESTER_CHANNEL TAP1\nTAP2\nEND_TESTER_CHANNEL\n";
    ASSERT_EQ(convert("board", "out"), 0);
    EXPECT_EQ(read("out.cnn"), "SYNTAX_VERSION 1.2\nDESIGN board\nREVISION 1.0\nTRST_RESTRICTED\n"
                               "! zembrel flags 0x793 taps 1,2 count 26\nTESTER_CHANNEL TAP1\nTAP2\nEND_TESTER_CHANNEL\n");
    EXPECT_TRUE(messages.empty());
}

// The program (GEN file + ".con" to infra.cnn) and the library form write one CNN file from one
// CON file: the header the readers of CNN files take, then the channel blocks; only the line that
// records the call differs.
TEST_F(ZembrelLibrary, TheProgramWritesTheSameCnnFile)
{
    const std::string body = "TESTER_CHANNEL TAP1\nIR_SHIFT\n0101 TAP1 HHHHHH\nEND_IR_SHIFT\nDR_SHIFT\nL TAP1 L\n"
                             "END_DR_SHIFT\nEND_TESTER_CHANNEL\n";
    std::ofstream(dir / "board.gen") << "SYNTAX_VERSION 1.2\nDESIGN board\nCHANNEL_DEF SERIAL\n";
    std::ofstream(dir / "board.con") << "CON_SYNTAX_VERSION 1.0\nTRST_FREE\n" << body;
    ASSERT_EQ(convert("board", "library"), 0);
    const qvp::ProcessResult program = qvp::runProcess(std::string(QV_BINARY_DIR) + "/bin/zembrel",
                                                       {"-h", "-v1", (dir / "board.gen").string()});
    ASSERT_EQ(program.exitCode, 0) << program.output << program.errorText;
    const auto withoutRecord = [](std::string text) {
        const size_t at = text.find("! zembrel ");
        // Cuts the record line together with its newline, so the lines around it join up without a
        // gap.
        if (at != std::string::npos)
            text.erase(at, text.find('\n', at) + 1 - at);
        return text;
    };
    const std::string expected = "SYNTAX_VERSION 1.2\nDESIGN board\nREVISION 1.0\nTRST_FREE\n" + body;
    EXPECT_EQ(withoutRecord(read("library.cnn")), expected);
    EXPECT_EQ(withoutRecord(read("infra.cnn")), expected);
}

TEST_F(ZembrelLibrary, Failures)
{
    EXPECT_EQ(convert("missing", "out"), 1);
    ASSERT_EQ(messages.size(), 1u);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(messages[0].rfind("0: ZEMBREL: CON file", 0), 0u) << messages[0];
    std::ofstream(dir / "bad.con") << "CON_SYNTAX_VERSION 1.1\n";
    EXPECT_EQ(convert("bad", "out"), 2);
    std::ofstream(dir / "good.con") << "CON_SYNTAX_VERSION 1.0\n";
    std::filesystem::create_directories(dir / "locked");
    std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Drops the messages of the earlier failures, so that the count below belongs to the locked
    // folder alone.
    messages.clear();
    EXPECT_EQ(convert("good", "locked/out"), 1) << "no write permission bits, whoever runs it";
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir / "locked/out.cnn"));
    std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_all);
    // With null options there is no callback to use, so the code alone must report the null
    // request.
    EXPECT_EQ(zembrel(nullptr, nullptr), 1);
}

} // namespace
