// Odd but real SVF input through the player on the simulated board and then through the report:
// numbers too small to hold, error-file paths that must not be removed, an empty value, several
// statements on one line, a comment inside a value, header and trailer bits and their TDO, the
// carry-over of TDI, SMASK and MASK, and the 500-character line limit. Each fixture is a file of
// our own in the player's tests/data/odd/.
#include "reporttest.h"

#include <scanfunction/sfl.h>
#include <svf/svfplayer.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>

using namespace reporttest;

namespace {

const std::string kOdd = std::string(QV_SVF_PLAYER_DATA) + "/odd/";

// Where the player is told to write its error file.
enum class ErrorPath {
    Usual,  // <name>.err, free
    Svf,    // the SVF file itself
    Folder, // an empty folder
    Fifo,   // a FIFO: a file that is not a regular one
};

struct OddCase {
    const char *svf;
    ErrorPath errorPath;
    int result;                         // the player's result word
    const char *error;                  // the player's first error, "" for none
    std::vector<std::string> messages;  // further texts among the player's messages
    std::vector<std::string> calls;     // scan-library calls among those made, in this order
    const char *entries;                // the error file's entries; null: the run leaves no error file
    int reportResult;                   // the report's result word; -1: no report is made
    const char *reportError;            // the report's first error, "" for none
    std::vector<std::string> reportLines; // lines of the plain-text report, in this order
};

std::vector<OddCase> cases()
{
    const std::string line500 = "!" + std::string(499, 'x');
    return {
        // An underflow is a tiny positive value: the least count, the least time, the lowest
        // frequency; an overflow is still larger than the 4000 seconds the player waits at most.
        {"tiny-numbers.svf", ErrorPath::Usual, 0, "",
         {"SVF line      7 : Max supported value 4000 sec, truncated!",
          "SVF line      8 : Warning\t: Frequency value of 1E-400 is unsupported, minimum frequency is 1.0E3 HZ"},
         {"wait_tck(1) = 0", "wait_tck(1) = 0", "wait_time(1, 2) = 0", "wait_time(1, 2) = 0",
          "wait_time(4000000000, 2) = 0", "set_scan_frequency(1) = 0"},
         "", 0, "", {"RUNTEST 1E-330 TCK;", "RUNTEST 1E-400 SEC;", "FREQUENCY 1E-400 HZ;"}},
        // An error-file path that is the SVF file or no regular file is refused; nothing is removed.
        {"plain.svf", ErrorPath::Svf, 2, "Error: Unable to open file 'plain.svf': it is the SVF file", {}, {}, nullptr, -1, "", {}},
        {"plain.svf", ErrorPath::Folder, 2, "Error: Unable to open file 'plain.err': not a regular file", {}, {}, nullptr, -1, "", {}},
        {"plain.svf", ErrorPath::Fifo, 2, "Error: Unable to open file 'plain.err': not a regular file", {}, {}, nullptr, -1, "", {}},
        // "()" for a length above 0 is a syntax error at its line, for the player and the report.
        {"empty-mask.svf", ErrorPath::Usual, 10, "SVF line      3 : Error\t: empty pattern", {}, {}, nullptr, 2,
         "libimbrel_64.so: empty-mask.svf syntax error at line 3", {}},
        // The entries of one line go to its failing statements in order: the SIR compares
        // nothing and the third statement has no bit 2, so the last one owns it.
        {"shared-line.svf", ErrorPath::Usual, 100, "", {}, {},
         "TAP1\nSVF_LINE 4\n\n        0 \nTAP1\nSVF_LINE 4\n\n        2 \n", 1, "",
         {"! FAIL       ( 1 )", "  TDO        ( 0 ) ; ", "! FAIL       ( 0 )", "  TDO        ( 0 ) ; ",
          "  MASK       ( 4 )", "! FAIL       ( 4 )", "  TDO        ( 0 ) ; "}},
        // Comments inside a value are read as anywhere else.
        {"comment-in-value.svf", ErrorPath::Usual, 100, "", {}, {},
         "TAP1\nSVF_LINE 3\n\n        3         4         5         6         7 \n", 1, "",
         {"! TDOexpected( F8 )", "! FAIL       ( F8 )", "  TDO        ( 00 ) ; ", "! TDOexpected( 00 )",
          "! FAIL       ( 00 )"}},
        // Header bits 0-1, SDR bits 2-4, trailer bit 5; a header statement without TDO is not
        // compared, and the report shows no expected header bits for it.
        {"headers.svf", ErrorPath::Usual, 100, "", {}, {}, "TAP1\nSVF_LINE 6\n\n        0         4 \n", 1, "",
         {"! TDOexpected(0 2 1)", "! FAIL       (0 4 1)", "  TDO        (0 6 0) ; ", "! TDOexpected(0 6  )",
          "! FAIL       (0 0  )", "  TDO        (0 6  ) ; "}},
        // TDI, SMASK and MASK carry over while the length stays and reset when it changes.
        {"carry-over.svf", ErrorPath::Usual, 100, "", {}, {},
         "TAP1\nSVF_LINE 5\n\n        3 \nTAP1\nSVF_LINE 6\n\n        0         1         2         3 \n", 1, "",
         {"! FAIL       ( 00 )", "  MASK       ( 18 )", "! FAIL       ( 00 )", "  MASK       ( 18 )",
          "! FAIL       ( 08 )", "! FAIL       ( F )"}},
        // 500 characters make a line; 501 stop the player and the report at that line.
        {"line-500.svf", ErrorPath::Usual, 0, "", {}, {}, "", 0, "", {line500, "SDR        3  !line  4  "}},
        {"line-501.svf", ErrorPath::Usual, 10, "SVF line      3 : Error\t: maximum line length of 500 exceeded", {},
         {}, nullptr, 2, "libimbrel_64.so: line-501.svf maximum line length exeeded at line 3", {}},
    };
}

// The lines of `want` among those of `have`, in the same order.
bool inOrder(const std::vector<std::string> &have, const std::vector<std::string> &want)
{
    auto at = have.begin();
    for (const std::string &w : want) {
        at = std::find(at, have.end(), w);
        if (at == have.end())
            return false;
        ++at;
    }
    return true;
}

class OddInput : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        pirrel = dlopen((std::string(QV_PIRREL_LIBDIR) + "/libpirrel_64.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(pirrel, nullptr) << dlerror();
        reinterpret_cast<void (*)(int32_t)>(dlsym(pirrel, "PirrelSim_SetCallLog"))(1);
        callCount = reinterpret_cast<int32_t (*)()>(dlsym(pirrel, "PirrelSim_CallLogCount"));
        callLine = reinterpret_cast<const char *(*)(int32_t)>(dlsym(pirrel, "PirrelSim_CallLogLine"));
        clearCalls = reinterpret_cast<void (*)()>(dlsym(pirrel, "PirrelSim_ClearCallLog"));
        ASSERT_TRUE(callCount && callLine && clearCalls);
        table = reinterpret_cast<SflInit_fn>(dlsym(pirrel, "SflInit"))("boardsim", 0);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(SFL_OP(table, open_sfl)(("board=" + std::string(QV_SVF_PLAYER_DATA) + "/svf3.board").c_str()), 0);
        // Relative names, as a user in the folder of the files gives them.
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override
    {
        if (table)
            reinterpret_cast<SflExit_fn>(dlsym(pirrel, "SflExit"))(table);
        ReportTest::TearDown();
    }

    std::vector<std::string> calls() const
    {
        std::vector<std::string> v;
        for (int32_t n = 0; n < callCount(); ++n)
            v.emplace_back(callLine(n));
        return v;
    }

    void *pirrel = nullptr;
    SflHandle table = nullptr;
    int32_t (*callCount)() = nullptr;
    const char *(*callLine)(int32_t) = nullptr;
    void (*clearCalls)() = nullptr;
};

TEST_F(OddInput, PlayerAndReportOnEachFixture)
{
    for (const OddCase &c : cases()) {
        const std::string svf = c.svf;
        const std::string stem = svf.substr(0, svf.find('.'));
        SCOPED_TRACE(svf + " error path " + std::to_string(static_cast<int>(c.errorPath)));
        const std::string text = readFile(kOdd + svf);
        ASSERT_FALSE(text.empty());
        write(svf, text);
        std::string err = stem + ".err";
        std::filesystem::remove_all(path(err));
        if (c.errorPath == ErrorPath::Svf) {
            err = svf;
        } else if (c.errorPath == ErrorPath::Folder) {
            ASSERT_TRUE(std::filesystem::create_directory(path(err)));
        } else if (c.errorPath == ErrorPath::Fifo) {
            ASSERT_EQ(::mkfifo(path(err).c_str(), 0600), 0);
        }

        // The player.
        messages.clear();
        clearCalls();
        SvfInfo play{};
        play.svfSource = svf.c_str();
        play.errorFile = err.c_str();
        play.tckFrequency = 10000;
        play.tap = 1;
        ctx.result = -1;
        const int r = Svf_Execute(table, &ctx, &play);
        EXPECT_EQ(ctx.result, c.result);
        EXPECT_EQ(r, c.result == 0 ? 0 : c.result == 100 ? 1 : 2);
        const auto errors = texts(EngineMessage_Error);
        EXPECT_EQ(errors.empty() ? std::string() : errors.front(), c.error);
        for (const std::string &m : c.messages)
            EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const Message &x) { return x.text == m; }))
                << m;
        const auto made = calls();
        EXPECT_TRUE(inOrder(made, c.calls));
        if (c.errorPath != ErrorPath::Usual) {
            EXPECT_TRUE(std::none_of(made.begin(), made.end(), [](const std::string &l) { return l.find("scan_") == 0; }));
        }

        // What stays: the SVF file always, a path that was not the player's to remove as it was.
        EXPECT_EQ(readFile(path(svf)), text);
        struct stat st{};
        const bool there = ::lstat(path(err).c_str(), &st) == 0;
        switch (c.errorPath) {
        case ErrorPath::Usual:
            EXPECT_EQ(there, c.entries != nullptr);
            if (c.entries) {
                const std::string written = readFile(path(err));
                const std::string header = "ERRORS    ";
                const size_t from = written.find('\n', written.find(header)) + 1;
                EXPECT_EQ(written.substr(from), std::string(c.entries) + "END_ERRORS\n");
            }
            break;
        case ErrorPath::Svf: break;
        case ErrorPath::Folder:
            EXPECT_TRUE(there && S_ISDIR(st.st_mode));
            break;
        case ErrorPath::Fifo:
            EXPECT_TRUE(there && S_ISFIFO(st.st_mode));
            break;
        }

        // The report, of the player's error file or, where the run left none, of one that
        // names the SVF file as passed.
        if (c.reportResult < 0)
            continue;
        if (!c.entries)
            write(err, errorFile(svf, "PASS", 0, ""));
        messages.clear();
        const std::string out = stem + ".report";
        ImbrelInfo i = info(err, out, IMBREL_TYPE_TEXT);
        EXPECT_EQ(run(i), c.reportResult == 2 ? 2 : 0);
        EXPECT_EQ(ctx.result, c.reportResult);
        const auto reportErrors = texts(EngineMessage_Error);
        EXPECT_EQ(reportErrors.empty() ? std::string() : reportErrors.front(), c.reportError);
        EXPECT_TRUE(texts(EngineMessage_Warning).empty());
        const auto lines = splitLines(readFile(path(out)));
        EXPECT_TRUE(inOrder(lines, c.reportLines)) << readFile(path(out));
        EXPECT_EQ(readFile(path(svf)), text);
    }
}

} // namespace
