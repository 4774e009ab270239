// The command-sequence engine: a command line runs in its folder, its output lines come back as
// kind 2 and its error lines as kind 0, the exit value is the answer; a program that does not start
// gives -1 with the system's reason in errno; the incomplete build lacks both entries; the failure
// hook throws.
#include <enginecontext.h>
#include <qvplatform/library.h>
#include <xorvel/xorvel.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gathers messages in order of arrival as pairs of kind and text. The context holds only a pointer
// to this object, so it must outlive the engine call.
struct Messages {
    std::vector<std::pair<int, std::string>> list;
    // Static, so that its address fits a plain function pointer; the object comes back through
    // user. The text is copied, and a null text is kept as an empty string.
    static int callback(void* user, const EngineMessage* m)
    {
        static_cast<Messages*>(user)->list.emplace_back(m->kind, m->text ? m->text : "");
        return 0;
    }
};

class XorvelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name keep the folders of tests running at the same time apart.
        dir = fs::temp_directory_path() / ("xorvel_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers under the same name go first, so that an old record cannot be read as this
        // run's.
        fs::remove_all(dir);
        // The space in the name checks that the folder arrives whole.
        fs::create_directories(dir / "work folder");
        script = (dir / "script").string();
        record = (dir / "record").string();
        setenv("QV_FAKEEXEC_SCRIPT", script.c_str(), 1);
        setenv("QV_FAKEEXEC_RECORD", record.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("QV_FAKEEXEC_SCRIPT");
        unsetenv("QV_FAKEEXEC_RECORD");
        fs::remove_all(dir);
    }
    // Gives the record's lines without their line ends; a record that was never written gives an
    // empty list.
    std::vector<std::string> recorded() const
    {
        std::ifstream in(record);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }
    fs::path dir;
    std::string script, record;
};

const std::string kFakeexec = QV_BINARY_DIR "/bin/fakeexec";

TEST_F(XorvelTest, RunsTheCommandLineAndPassesItsLines)
{
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the command runs.
    std::ofstream(script) << "stdout one\nstderr bad\nstdout two\nexit 3\n";
    Messages messages;
    EngineContext context{};
    context.messageCallback = &Messages::callback;
    context.messageUserData = &messages;
    context.verbosity = 5;
    const std::string folder = (dir / "work folder").string();
    // The quotes group words: "b c" must arrive as one argument, without its quotes.
    EXPECT_EQ(Rxm_ExecuteEx((kFakeexec + " -a \"b c\"").c_str(), folder.c_str(), &context), 3);
    // Sorting by kind checks the order within each stream, not between the two. Any kind but Info
    // lands in err, so an unexpected one fails the comparison.
    std::vector<std::string> out, err;
    for (const auto& [kind, text] : messages.list)
        (kind == EngineMessage_Info ? out : err).push_back(text);
    EXPECT_EQ(out, (std::vector<std::string>{"one\n", "two\n"}));
    EXPECT_EQ(err, std::vector<std::string>{"bad\n"});
    EXPECT_EQ(recorded(), (std::vector<std::string>{"cwd=" + folder, "arg=-a", "arg=b c", "end"}));

    // Without this, the second check could pass on the first run's record.
    fs::remove(record);
    std::ofstream(script) << "exit 0\n";
    // With a null folder the program runs in the caller's current folder.
    EXPECT_EQ(Rxm_Execute(kFakeexec.c_str(), nullptr), 0);
    EXPECT_EQ(recorded().front(), "cwd=" + fs::current_path().string());
}

// A line longer than one message goes as several, only the last holding the line end; together
// they are the line, once.
TEST_F(XorvelTest, LongLinesGoAsSeveralMessages)
{
    // The lengths sit around the 1023-character limit: 1022 plus the line end just fits; 2500
    // splits into 1023, 1023 and 454 plus the line end; 1023 leaves the line end to a message of
    // its own.
    const std::string longLine(2500, 'L');
    std::ofstream(script) << "stdout " << std::string(1022, 's') << "\nstdout " << longLine << "\nstderr "
                          << std::string(1023, 'e') << "\nexit 0\n";
    Messages messages;
    EngineContext context{};
    context.messageCallback = &Messages::callback;
    context.messageUserData = &messages;
    context.verbosity = 5;
    EXPECT_EQ(Rxm_ExecuteEx(kFakeexec.c_str(), nullptr, &context), 0);
    std::vector<std::string> out, err;
    for (const auto& [kind, text] : messages.list) {
        EXPECT_LT(text.size(), static_cast<size_t>(EngineMessage_TextSize));
        (kind == EngineMessage_Info ? out : err).push_back(text);
    }
    EXPECT_EQ(out, (std::vector<std::string>{std::string(1022, 's') + "\n", longLine.substr(0, 1023),
                                             longLine.substr(1023, 1023), longLine.substr(2046) + "\n"}));
    EXPECT_EQ(err, (std::vector<std::string>{std::string(1023, 'e'), "\n"}));
}

TEST_F(XorvelTest, ProgramsThatDoNotStart)
{
    Messages messages;
    EngineContext context{};
    context.messageCallback = &Messages::callback;
    context.messageUserData = &messages;
    context.verbosity = 2;
    EXPECT_EQ(Rxm_ExecuteEx("no-such-program-anywhere x", nullptr, &context), -1);
    // An assertion that ends the test, because the next line reads the first element.
    ASSERT_EQ(messages.list.size(), 1u);
    EXPECT_EQ(messages.list[0].first, EngineMessage_Error);
    // The system's reason is left in errno, for each way a program does not start.
    const struct {
        const char* what;
        std::string commandLine;
        // Empty stands for a null folder pointer in the call below.
        std::string folder;
        int reason;
    } cases[] = {
        {"not found", "no-such-program-anywhere x", "", ENOENT},
        {"a path to nothing", (dir / "none").string(), "", ENOENT},
        {"a missing folder", kFakeexec, (dir / "none").string(), ENOENT},
        {"an empty command line", "", "", EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared so that a reason left by the case before cannot match.
        errno = 0;
        EXPECT_EQ(Rxm_Execute(c.commandLine.c_str(), c.folder.empty() ? nullptr : c.folder.c_str()), -1);
        EXPECT_EQ(errno, c.reason);
    }
    EXPECT_EQ(Rxm_Execute(nullptr, nullptr), -1);
    // A program of PATH is found: /bin/sh is there on every system.
    EXPECT_EQ(Rxm_Execute("sh -c \"exit 4\"", nullptr), 4);
}

TEST_F(XorvelTest, IncompleteBuildAndFailureHook)
{
    qvp::Library incomplete(QV_BINARY_DIR "/lib/incomplete/libxorvel_64.so");
    // Checked first, since a library that failed to load could also resolve nothing and pass for
    // the wrong reason.
    ASSERT_TRUE(incomplete.isLoaded()) << incomplete.errorText();
    EXPECT_EQ(incomplete.resolve("Rxm_Execute"), nullptr);
    EXPECT_EQ(incomplete.resolve("Rxm_ExecuteEx"), nullptr);

    setenv("XORVEL_THROW", "1", 1);
    EXPECT_THROW(Rxm_Execute(kFakeexec.c_str(), nullptr), std::exception);
    // TearDown does not clear this variable; left set, it would reach later tests in the same
    // process.
    unsetenv("XORVEL_THROW");
}

} // namespace
