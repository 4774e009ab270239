// The converter stand-in: names, CNN text, failures and exit codes.
#include "zembrel/convert.h"

#include <gtest/gtest.h>
#include <qvplatform/process.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Tests the converter at two levels: by calling its functions in this process, and by starting the
// built program where exit codes, console output, signals or simultaneous runs matter. Each test
// gets a fresh folder, writes GEN and CON files into it, converts, then compares the CNN text or
// checks what was left behind. Many tests end by asking for leftover temporaries, since the CNN
// file is first written under a hidden name in the same folder.
class Zembrel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zembrel_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (fs::path(dir) / name).string(); }
    void write(const std::string& name, const std::string& text) const
    {
        // Makes the parent folders too, so a test can write "b d/board.gen" without preparing "b
        // d".
        fs::create_directories(fs::path(path(name)).parent_path());
        // Binary mode keeps the line ends exactly as given, which the carriage return cases depend
        // on.
        std::ofstream(path(name), std::ios::binary) << text;
    }
    std::string read(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Names of the folder (and its subfolders) that hold a temporary of the converter (hidden, named
    // after the CNN file: ".infra.cnn.<pid>.<machine>.<random>").
    std::vector<std::string> temporaries() const
    {
        std::vector<std::string> found;
        // Any name that starts with a dot counts, so a test that made a hidden file of its own
        // would see it reported here.
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (entry.path().filename().string().rfind('.', 0) == 0)
                found.push_back(entry.path().string());
        return found;
    }

    std::string dir;
};

// Covers several spellings at once: "DESIGN=pcb_17;" must give pcb_17 without the equals sign and
// semicolon, and the DESIGN line after CHANNEL_DEF must not override it.
const char* kGen = "! board\nSYNTAX_VERSION 1.2\nDESIGN=pcb_17;\nREVISION 3b\nCHANNEL_DEF SERIAL TAP1 FREQ 1000 END_DEF\n"
                   "DESIGN other\n";
// The indented TAP2 line shows that leading blanks of the body survive the conversion.
const char* kBody = "TESTER_CHANNEL TAP1\n  TAP2\nEND_TESTER_CHANNEL\n";

TEST_F(Zembrel, NamesFollowTheModeAndKeepTheFolderAsWritten)
{
    // An empty senthik name selects infra.cnn in the GEN file's folder; otherwise the CNN name is
    // the senthik name with its extension exchanged. The extension may be in capitals or absent:
    // "x.SENTHIK" gives x.cnn, and "board" gives board.con.
    struct Case {
        const char* gen;
        const char* senthik;
        const char* con;
        const char* cnn;
    } cases[] = {
        {"a/b/board.gen", "", "a/b/board.con", "a/b/infra.cnn"},
        {"a/b/board.GEN", "t/x.senthik", "a/b/board.con", "t/x.cnn"},
        {"board", "x.SENTHIK", "board.con", "x.cnn"},
        {"c:\\w\\board.gen", "c:\\t\\x", "c:\\w\\board.con", "c:\\t\\x.cnn"},
        {"my dir/my board.gen", "my dir/my test.senthik", "my dir/my board.con", "my dir/my test.cnn"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zembrel::conFileName(c.gen), c.con) << c.gen;
        EXPECT_EQ(zembrel::cnnFileName(c.gen, c.senthik), c.cnn) << c.gen;
    }
}

TEST_F(Zembrel, WritesTheHeaderFromTheGenFileThenTheBodyUnchanged)
{
    write("b d/board.gen", kGen);
    // The comment before the version line is dropped, while the one after it moves below the
    // record line. TRST_FREE goes up into the header, and all line ends come out as plain
    // newlines.
    write("b d/board.con", "! made by hand\r\n\r\nCON_SYNTAX_VERSION 1.0\r\n! about TRST\r\nTRST_FREE\r\n" +
                               std::string("TESTER_CHANNEL TAP1\r\n  TAP2\r\nEND_TESTER_CHANNEL\r\n"));
    zembrel::Request request;
    request.options = {"-h", "-Xu", "-t4", "-v1", "-nm"};
    request.genName = path("b d/board.gen");
    request.senthikName = path("t s/my test.senthik");
    // The converter does not create the folder of the CNN file; a missing one is a failure, tested
    // further down.
    fs::create_directories(path("t s"));
    const zembrel::Result result = zembrel::convert(request);
    ASSERT_EQ(result.code, zembrel::kDone) << result.message;
    EXPECT_EQ(result.cnnName, path("t s/my test.cnn"));
    EXPECT_EQ(read("t s/my test.cnn"), "SYNTAX_VERSION 1.2\nDESIGN pcb_17\nREVISION 3b\nTRST_FREE\n"
                                       "! zembrel <-h> <-Xu> <-t4> <-v1> <-nm> <" +
                                           path("b d/board.gen") + "> <" + path("t s/my test.senthik") + ">\n" +
                                           "! about TRST\n" + kBody);
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

TEST_F(Zembrel, TrstLineOnlyWhenTheConFileHasOne)
{
    // The TRST line is recognised in small letters and written in capitals; without one, the
    // header simply has no such line.
    struct Case {
        const char* afterHeader;
        const char* trstLine;
    } cases[] = {{"", ""}, {"trst_restricted\n", "TRST_RESTRICTED\n"}, {"TRST_FREE\n", "TRST_FREE\n"}};
    for (const Case& c : cases) {
        // This GEN file has no REVISION line, so the expected header carries 1.0.
        write("board.gen", "DESIGN d1\n");
        write("board.con", std::string("CON_SYNTAX_VERSION 1.0\n") + c.afterHeader + kBody);
        zembrel::Request request;
        request.genName = path("board.gen");
        ASSERT_EQ(zembrel::convert(request).code, zembrel::kDone);
        EXPECT_EQ(read("infra.cnn"), std::string("SYNTAX_VERSION 1.2\nDESIGN d1\nREVISION 1.0\n") + c.trstLine +
                                         "! zembrel <" + path("board.gen") + ">\n" + kBody);
    }
}

TEST_F(Zembrel, FailuresGiveTheirCodeAndLeaveNoCnnFile)
{
    // Each row breaks one thing and leaves the rest usable, so the code can come only from that
    // fault. In the second row DESIGN appears only after CHANNEL_DEF, which counts as having none.
    // The junk row gives its length of 4 explicitly, because the text holds a zero byte that would
    // otherwise end it.
    struct Case {
        const char* name;
        const char* gen; // null: no GEN file
        // Keeps an absent file apart from an empty one: the first must give kConMissing, the
        // second kConBad.
        std::optional<std::string> con; // none: no CON file
        bool cnnFolderMissing;
        int code;
    } cases[] = {
        {"no GEN file", nullptr, "CON_SYNTAX_VERSION 1.0\n", false, zembrel::kGenBad},
        {"GEN without DESIGN", "SYNTAX_VERSION 1.0\nCHANNEL_DEF SERIAL TAP1\nDESIGN late\n", "CON_SYNTAX_VERSION 1.0\n",
         false, zembrel::kGenBad},
        {"no CON file", "DESIGN d\n", std::nullopt, false, zembrel::kConMissing},
        {"empty CON file", "DESIGN d\n", "", false, zembrel::kConBad},
        {"wrong version", "DESIGN d\n", "CON_SYNTAX_VERSION 2.0\n", false, zembrel::kConBad},
        {"body first", "DESIGN d\n", kBody, false, zembrel::kConBad},
        {"binary junk", "DESIGN d\n", std::string("\x01\xff\0\n", 4), false, zembrel::kConBad},
        {"CNN folder missing", "DESIGN d\n", "CON_SYNTAX_VERSION 1.0\n", true, zembrel::kCnnNotWritable},
    };
    for (const Case& c : cases) {
        // Starts every row from an empty folder, so a file left by the row before cannot hide or
        // cause a failure.
        fs::remove_all(dir);
        fs::create_directories(dir);
        if (c.gen)
            write("board.gen", c.gen);
        if (c.con)
            write("board.con", *c.con);
        zembrel::Request request;
        request.genName = path("board.gen");
        // Points the output into a folder that was never made; the GEN and CON files stay valid,
        // so only the writing can fail.
        if (c.cnnFolderMissing)
            request.senthikName = path("nowhere/test.senthik");
        const zembrel::Result result = zembrel::convert(request);
        EXPECT_EQ(result.code, c.code) << c.name;
        EXPECT_FALSE(result.message.empty()) << c.name;
        EXPECT_FALSE(fs::exists(path("infra.cnn"))) << c.name;
        EXPECT_EQ(temporaries(), std::vector<std::string>{}) << c.name;
    }
}

// A CNN name that holds no regular file is left as it is: a FIFO (writing it would wait for a reader
// or be replaced by the rename), a folder.
TEST_F(Zembrel, CnnNameThatIsNoFileIsRefusedAndLeft)
{
    write("board.gen", "DESIGN d\n");
    write("board.con", std::string("CON_SYNTAX_VERSION 1.0\n") + kBody);
    zembrel::Request request;
    request.genName = path("board.gen");
    ASSERT_EQ(::mkfifo(path("infra.cnn").c_str(), 0666), 0);
    EXPECT_EQ(zembrel::convert(request).code, zembrel::kCnnNotWritable);
    EXPECT_TRUE(fs::is_fifo(path("infra.cnn")));
    // The FIFO has to go first, as the folder made next takes the same name.
    fs::remove(path("infra.cnn"));
    fs::create_directories(path("infra.cnn"));
    EXPECT_EQ(zembrel::convert(request).code, zembrel::kCnnNotWritable);
    EXPECT_TRUE(fs::is_directory(path("infra.cnn")));
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// A CNN name that is a link stays one: the file it names gets the converted text, and an earlier
// file there is replaced whole.
TEST_F(Zembrel, ACnnNameThatIsALinkStaysALink)
{
    write("board.gen", "DESIGN d\n");
    write("board.con", std::string("CON_SYNTAX_VERSION 1.0\n") + kBody);
    write("kept/real.cnn", "earlier\n");
    // A relative link target is resolved from the folder of the link, so this reaches
    // kept/real.cnn inside the test folder, not one under the working directory.
    fs::create_symlink("kept/real.cnn", path("infra.cnn"));
    zembrel::Request request;
    request.genName = path("board.gen");
    ASSERT_EQ(zembrel::convert(request).code, 0);
    // Renaming a temporary onto the link's own name would replace the link with a regular file,
    // and this check would fail.
    EXPECT_TRUE(fs::is_symlink(path("infra.cnn")));
    EXPECT_NE(read("kept/real.cnn").find("END_TESTER_CHANNEL"), std::string::npos);
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// Runs at once in one folder that write the same CNN file (the two differ in the comment line of
// their options): each ends with 0, and the file is one run's whole text, never a mix.
TEST_F(Zembrel, RunsAtOnceEachWriteTheirOwnWholeFile)
{
    const std::string program = std::string(QV_BINARY_DIR) + "/bin/zembrel";
    write("board.gen", "DESIGN d\n");
    std::string body;
    // Makes 4 x 400 = 1600 blocks of 46 bytes each, about 73 kB.
    for (int i = 1; i <= 4; ++i) // a body of some size, so that the writes take a while
        for (int k = 0; k < 400; ++k)
            body += "TESTER_CHANNEL TAP" + std::to_string(i) + "\n  TAP" + std::to_string(i) + "\nEND_TESTER_CHANNEL\n";
    write("board.con", "CON_SYNTAX_VERSION 1.0\n" + body);
    const std::string options[2] = {"-v1", "-nm"};
    std::string expected[2];
    for (int i = 0; i < 2; ++i)
        expected[i] = "SYNTAX_VERSION 1.2\nDESIGN d\nREVISION 1.0\n! zembrel <" + options[i] + "> <" + path("board.gen") +
                      ">\n" + body;
    for (int round = 0; round < 40; ++round) {
        // Both runs are started before either is waited for, so that they overlap; waiting inside
        // the first loop would run them one after the other.
        qvp::Process runs[2];
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(runs[i].start(program, {options[i], path("board.gen")}));
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(runs[i].wait(), 0) << "round " << round << ": " << runs[i].output();
        const std::string cnn = read("infra.cnn");
        // Compares the whole text, so a cut file or one with parts of both runs matches neither.
        // Which run wins is left open, since either may finish last.
        ASSERT_TRUE(cnn == expected[0] || cnn == expected[1]) << "round " << round << ": a CNN file of neither run";
    }
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// A run stopped by SIGTERM or Ctrl-C (SIGINT) while the temporary of its CNN file is there ends by
// the signal and leaves no temporary. The signal goes when the temporary appears (a run that ends
// first is tried again).
TEST_F(Zembrel, AStoppedRunLeavesNoTemporary)
{
    const std::string program = std::string(QV_BINARY_DIR) + "/bin/zembrel";
    write("board.gen", "DESIGN d\n");
    write("board.con", std::string("CON_SYNTAX_VERSION 1.0\n") + kBody);
    for (const int signal : {SIGTERM, SIGINT}) {
        bool stopped = false;
        for (int attempt = 0; attempt < 20 && !stopped; ++attempt) {
            // The watch must be in place before the program starts, or the temporary could appear
            // unseen and the poll would wait out its time. A new watch for each attempt also
            // leaves no old events queued.
            const int watch = ::inotify_init1(IN_CLOEXEC);
            ASSERT_GE(watch, 0);
            ASSERT_GE(::inotify_add_watch(watch, dir.c_str(), IN_CREATE), 0);
            qvp::Process run;
            ASSERT_TRUE(run.start(program, {"-h", path("board.gen")}));
            // The run's one new file is the temporary (a run that fails makes none).
            pollfd ready{watch, POLLIN, 0};
            // Waits at most 30 seconds; the signal is sent even if no event came, so a stuck run
            // is still ended before the wait below.
            if (::poll(&ready, 1, 30000) == 1) {
                // The kernel writes inotify_event records into this buffer, hence the alignment.
                // Their content is not looked at: the arrival of one is the cue to send the
                // signal.
                alignas(inotify_event) char events[4096];
                [[maybe_unused]] const ssize_t n = ::read(watch, events, sizeof events);
            }
            ::kill(run.pid(), signal);
            run.waitForFinished(-1);
            ::close(watch);
            // True only if the run died by this very signal. A run that finished first ended
            // normally, so the loop tries again, up to 20 times for each signal.
            stopped = run.terminatingSignal() == signal;
        }
        // Without this check the test could pass with no run ever interrupted, because completed
        // runs leave no temporary either.
        ASSERT_TRUE(stopped) << "no run was stopped midway";
        EXPECT_EQ(temporaries(), std::vector<std::string>{}) << strsignal(signal);
    }
}

// A folder under the CON name exists but cannot be read as a file, so the code is kConBad and not
// kConMissing.
TEST_F(Zembrel, ConDirectoryInPlaceOfFileIsUnreadable)
{
    write("board.gen", "DESIGN d\n");
    fs::create_directories(path("board.con"));
    zembrel::Request request;
    request.genName = path("board.gen");
    EXPECT_EQ(zembrel::convert(request).code, zembrel::kConBad);
}

// The program as the compiler starts it: argument vector in, exit code and console line out.
TEST_F(Zembrel, ProgramExitCodesAndMessages)
{
    const std::string program = std::string(QV_BINARY_DIR) + "/bin/zembrel";
    write("board.gen", "DESIGN d\n");
    // No CON file exists yet, so the rows with good arguments end with 3. With -v1 the reason is
    // printed, with -v2 the same failure is silent. Argument errors end with 2, whether from an
    // unknown option, no file name or a third one.
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string output;
    } cases[] = {
        {{"-h", "-Xu", "-t4", "-v1", path("board.gen")}, 3,
         " ZEMBREL: CON file \"" + path("board.con") + "\" not found\n"},
        {{"-h", "-v2", path("board.gen")}, 3, ""},
        {{"-v1", "-bogus", path("board.gen")}, 2, " ZEMBREL: illegal option -bogus\n"},
        {{"-v1"}, 2, " ZEMBREL: usage: zembrel [options] <gen_file> [<senthik_file>]\n"},
        {{"-v1", "a.gen", "b.senthik", "c.xref"}, 2, " ZEMBREL: usage: zembrel [options] <gen_file> [<senthik_file>]\n"},
    };
    for (const Case& c : cases) {
        const qvp::ProcessResult r = qvp::runProcess(program, c.args);
        EXPECT_EQ(r.state, qvp::ProcessState::Exited) << r.errorText;
        EXPECT_EQ(r.exitCode, c.code) << c.args.back();
        EXPECT_EQ(r.output, c.output);
    }
    // With the CON file now in place the same kind of command succeeds. It must print nothing even
    // with -v1, and the record line must repeat the arguments in their order.
    write("board.con", std::string("CON_SYNTAX_VERSION 1.0\n") + kBody);
    const qvp::ProcessResult ok = qvp::runProcess(program, {"-h", "-v1", "-driveonly", path("board.gen")});
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_EQ(ok.output, "");
    EXPECT_EQ(read("infra.cnn"), "SYNTAX_VERSION 1.2\nDESIGN d\nREVISION 1.0\n! zembrel <-h> <-v1> <-driveonly> <" +
                                     path("board.gen") + ">\n" + kBody);
}

} // namespace
