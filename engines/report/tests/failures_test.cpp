// Failures of a report call, the error-count check, relative SVF file names, the poll callback and
// report lines through the message callback.
#include "reporttest.h"

#include "../../svf/tests/fiforeaderror.h"

#include <qvplatform/clock.h>

#include <sys/stat.h>

#include <thread>

using namespace reporttest;

namespace {

// Each test starts from a matching pair of files that makes a good report, so that a test or case
// has to spoil just the one thing it is about.
class Failures : public ReportTest {
public:
    void SetUp() override
    {
        ReportTest::SetUp();
        svf = write("t.svf", "SDR 8 TDI (00) TDO (FF);\nSDR 8 TDI (00)\n TDO (FF)\n MASK (0F);\n");
        // The count 2 equals the two offsets 0 and 4, which keeps the error-count warning out of
        // the tests that are not about it.
        err = write("t.err", errorFile("t.svf", "FAIL", 2, entry(2, {0, 4})));
    }
    std::string svf, err;
};

// One way to spoil a call. The expected message is a function because it may hold a path that
// exists only once setup has run, so it must be evaluated after setup.
struct FailureCase {
    const char *name;
    std::function<void(ImbrelInfo &, Failures &)> setup;
    std::function<std::string(Failures &)> message;
};

// Every case starts with a fresh, valid option record, lets setup spoil it, and then expects the
// same outcome: return value and result word 2, busy word back at 0, exactly one error message, no
// report and an unchanged error file.
TEST_F(Failures, EveryErrorOfACallWithItsMessageAndResult2)
{
    // The option record holds bare char pointers, so the string behind them has to outlive the
    // call. The lambdas share this one by reference: setup fills it, the record points into it,
    // and message reads it back. The next case may overwrite it because its record is new.
    std::string keep;
    const std::vector<FailureCase> cases = {
        {"no report file name", [](ImbrelInfo &i, Failures &) { i.reportFile = nullptr; },
         [](Failures &) { return std::string("libimbrel_64.so: report file not specified"); }},
        {"report file that cannot be created",
         [&](ImbrelInfo &i, Failures &f) { keep = f.path("no/such/folder/r.txt"); i.reportFile = keep.c_str(); },
         [&](Failures &) { return "libimbrel_64.so: file open error " + keep; }},
        {"type 4 without strings", [](ImbrelInfo &i, Failures &) { i.outputType = 4; i.highlightEnd = nullptr; },
         [](Failures &) { return std::string("libimbrel_64.so: User defined Highlight string(s) not specified"); }},
        {"type 0", [](ImbrelInfo &i, Failures &) { i.outputType = 0; },
         [](Failures &) { return std::string("libimbrel_64.so: Invalid output type: \"0\""); }},
        {"type 5", [](ImbrelInfo &i, Failures &) { i.outputType = 5; },
         [](Failures &) { return std::string("libimbrel_64.so: Invalid output type: \"5\""); }},
        {"no error file name", [](ImbrelInfo &i, Failures &) { i.errorFile = ""; },
         [](Failures &) { return std::string("libimbrel_64.so: error filename not specified"); }},
        {"no error file", [&](ImbrelInfo &i, Failures &f) { keep = f.path("none.err"); i.errorFile = keep.c_str(); },
         [&](Failures &) { return "libimbrel_64.so: file open error " + keep; }},
        {"no SVF file named",
         [&](ImbrelInfo &i, Failures &f) {
             // The file is well formed but its INPUT_FILES block is empty, and the record names no
             // SVF file either, so there is no source left for the name.
             keep = f.write("n.err", "SYNTAX_VERSION 1.3\nDESIGN d\nTEST t\nINPUT_FILES\nEND_INPUT_FILES\nERRORS 0\n");
             i.errorFile = keep.c_str();
         },
         [](Failures &) { return std::string("libimbrel_64.so: SVF file specification missing of svf file"); }},
        {"SVF file not readable",
         [&](ImbrelInfo &i, Failures &f) { keep = f.path("gone.svf"); i.svfFile = keep.c_str(); },
         [&](Failures &) { return "libimbrel_64.so: \"" + keep + "\" file open error"; }},
        {"a folder as the SVF file",
         [&](ImbrelInfo &i, Failures &f) {
             // On Linux a folder can be opened for reading and fails at the first read, yet the
             // expected text is the one for a failed open.
             keep = f.path("folder.svf");
             std::filesystem::create_directory(keep);
             i.svfFile = keep.c_str();
         },
         [&](Failures &) { return "libimbrel_64.so: \"" + keep + "\" file open error"; }},
        {"a folder as the error file",
         [&](ImbrelInfo &i, Failures &f) {
             // The same for the error file, whose message has another form: the path stands last
             // and without quotes.
             keep = f.path("folder.err");
             std::filesystem::create_directory(keep);
             i.errorFile = keep.c_str();
         },
         [&](Failures &) { return "libimbrel_64.so: file open error " + keep; }},
        {"a FIFO as the error file (nobody writes it)",
         [&](ImbrelInfo &i, Failures &f) {
             // A plain blocking open of a FIFO for reading waits until somebody opens it for
             // writing. Nobody does so here, so the call has to turn the FIFO down without
             // waiting, or the test would hang.
             keep = f.path("fifo.err");
             // A failing ASSERT returns from this lambda alone; the loop below would still make
             // the call.
             ASSERT_EQ(::mkfifo(keep.c_str(), 0600), 0);
             i.errorFile = keep.c_str();
         },
         [&](Failures &) { return "libimbrel_64.so: file open error " + keep; }},
        {"SVF syntax error",
         [&](ImbrelInfo &i, Failures &f) {
             keep = f.write("bad.svf", "! ok\nSDR 8 TDI (00);\nSDR 8 TDI (0G);\n");
             i.svfFile = keep.c_str();
         },
         [&](Failures &) { return "libimbrel_64.so: " + keep + " syntax error at line 3"; }},
        {"SVF value longer than its length",
         [&](ImbrelInfo &i, Failures &f) {
             keep = f.write("long.svf", "SDR 8 TDI (00)\n  TDO (1FF);\n");
             i.svfFile = keep.c_str();
         },
         [&](Failures &) { return "libimbrel_64.so: " + keep + " data length mismatch at line 2"; }},
        {"SVF statement cut by the end of the file",
         [&](ImbrelInfo &i, Failures &f) {
             keep = f.write("cut.svf", "SDR 8 TDI (00\n");
             i.svfFile = keep.c_str();
         },
         [&](Failures &) { return "libimbrel_64.so: " + keep + " unexpected eof at line 1"; }},
        {"SVF line longer than the player reads",
         [&](ImbrelInfo &i, Failures &f) {
             keep = f.write("wide.svf", "!" + std::string(499, 'x') + "\n!" + std::string(500, 'x') + "\n");
             i.svfFile = keep.c_str();
         },
         [&](Failures &) { return "libimbrel_64.so: " + keep + " maximum line length exeeded at line 2"; }},
        {"offset beyond the scan",
         [&](ImbrelInfo &i, Failures &f) {
             // Offsets count from 0, so a scan of 8 bits has 0 to 7, and 8 is the first one
             // outside it.
             keep = f.write("o.err", errorFile("t.svf", "FAIL", 1, entry(1, {8})));
             i.errorFile = keep.c_str();
         },
         [&](Failures &f) { return "libimbrel_64.so: " + f.svf + " error file data mismatch at line 1"; }},
        // An error file that does not fit its SVF file: its entry's line holds no statement.
        {"entry at a comment line",
         [&](ImbrelInfo &i, Failures &f) {
             keep = f.write("c.svf", "SDR 8 TDI (00) TDO (FF);\n! the second statement was taken out\n");
             i.svfFile = keep.c_str();
         },
         [&](Failures &) { return "libimbrel_64.so: " + keep + " error file data mismatch at line 2"; }},
        {"entry past the end of the SVF file",
         [&](ImbrelInfo &i, Failures &f) {
             keep = f.write("e.svf", "SDR 8 TDI (00) TDO (FF);\n");
             i.svfFile = keep.c_str();
         },
         [&](Failures &) { return "libimbrel_64.so: " + keep + " error file data mismatch at line 2"; }},
        {"report file is the error file", [](ImbrelInfo &i, Failures &) { i.reportFile = i.errorFile; },
         [](Failures &f) { return "libimbrel_64.so: file open error " + f.err; }},
        {"report that cannot be written", [](ImbrelInfo &i, Failures &) { i.reportFile = "/dev/full"; },
         [](Failures &) { return std::string("libimbrel_64.so: file write error"); }},
    };
    // Taken before the loop and compared after every case, above all for the one that names the
    // error file as the report file.
    const std::string errBytes = readFile(err);
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        ImbrelInfo i = info(err, path("r.txt"));
        c.setup(i, *this);
        EXPECT_EQ(run(i), 2);
        EXPECT_EQ(ctx.result, 2);
        EXPECT_EQ(ctx.busy, 0);
        EXPECT_EQ(texts(EngineMessage_Error), std::vector<std::string>{c.message(*this)});
        EXPECT_FALSE(std::filesystem::exists(path("r.txt"))) << "no report left behind";
        EXPECT_EQ(readFile(err), errBytes) << "the error file is never touched";
    }
}

// An SVF file whose read fails part-way, inside a statement, is a read error of its own (not the
// end of the file), and no report is left.
TEST_F(Failures, SvfReadErrorPartWayIsNoEndOfFile)
{
    // The data comes through a FIFO because a regular file gives no simple way to make a read fail
    // after some of the data has arrived.
    const std::string fifo = path("broken.svf");
    svftest::FifoReadError broken(fifo);
    ASSERT_TRUE(broken.ok()) << broken.error;
    ImbrelInfo i = info(err, path("r.txt"));
    i.svfFile = fifo.c_str();
    bool fed = false;
    // The feeder needs its own thread since run() below reads the FIFO in this one, and neither
    // end can finish alone. The first piece ends inside the second statement, so the failure falls
    // before its semicolon.
    std::thread feeder([&] { fed = broken.feed(::getpid(), "SDR 8 TDI (00);\nSDR 8 TDI (00)\n", " TDO (FF);\n"); });
    // The return value is kept and checked after the join: an ASSERT that left the test with the
    // thread still joinable would end the whole program. The join also makes it safe to read fed.
    const int r = run(i);
    feeder.join();
    broken.close();
    ASSERT_TRUE(fed) << broken.error;
    EXPECT_EQ(r, 2);
    EXPECT_EQ(ctx.result, 2);
    const std::vector<std::string> errors = texts(EngineMessage_Error);
    ASSERT_EQ(errors.size(), 1u);
    // Head and tail of the message are checked separately, which leaves the line number between
    // them open.
    const std::string head = "libimbrel_64.so: " + fifo + " file read error at line ";
    EXPECT_EQ(errors[0].rfind(head, 0), 0u) << errors[0];
    const std::string tail = std::string("; ") + std::strerror(EAGAIN);
    EXPECT_GE(errors[0].size(), head.size() + tail.size());
    // The min keeps substr within the string when the message is shorter than the tail; the start
    // is then 0 and the comparison fails instead of throwing.
    EXPECT_EQ(errors[0].substr(errors[0].size() - std::min(errors[0].size(), tail.size())), tail) << errors[0];
    EXPECT_FALSE(std::filesystem::exists(path("r.txt")));
}

// An existing report is replaced only by a whole new one: a call that fails before the report
// begins, or is stopped after it began, leaves it as it was, with no temporary beside it.
TEST_F(Failures, AFailedCallLeavesAnExistingReportAsItWas)
{
    write("r.txt", "the last report\n");
    // First way to fail: there is no error file, so the call ends before any report line is made.
    ImbrelInfo i = info(path("none.err"), path("r.txt"));
    EXPECT_EQ(run(i), 2);
    EXPECT_EQ(readFile(path("r.txt")), "the last report\n");

    // Second way: the report has begun when the poll stops it. The virtual clock moves a second
    // per report line, which makes a poll due without real waiting.
    qvp::clock::useVirtualClock();
    onPoll = [] { return 2; };
    onMessage = [](const Message &m) {
        if (m.kind == EngineMessage_Info)
            qvp::clock::advance(std::chrono::seconds(1));
    };
    // The callback flag is needed here, because the clock advances in the handler for report
    // lines.
    ImbrelInfo stopped = info(err, path("r.txt"), IMBREL_TYPE_TEXT, IMBREL_FLAG_FILE | IMBREL_FLAG_CALLBACK);
    EXPECT_EQ(run(stopped), 2);
    // A stop has its own result word, 7, while the call returns 2 as for an error.
    EXPECT_EQ(ctx.result, 7);
    EXPECT_EQ(readFile(path("r.txt")), "the last report\n");
    // The pattern has a leading dot, so it matches a temporary name built around the report's name
    // but not r.txt itself.
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".r.txt"), std::string::npos) << entry.path();
}

TEST_F(Failures, ErrorCountMismatchIsAWarning)
{
    // The header says 5 errors, the single entry lists 4 offsets.
    const std::string e = write("m.err", errorFile("t.svf", "FAIL", 5, entry(2, {0, 1, 2, 3})));
    ImbrelInfo i = info(e, path("r.txt"));
    EXPECT_EQ(run(i), 0);
    EXPECT_EQ(ctx.result, 1);
    EXPECT_EQ(texts(EngineMessage_Warning),
              std::vector<std::string>{"error count mismatch in error file: ERRORS 5, errors found: 4"});
    // The logged number is the ERRORS value of the file, 5, and not the 4 that were found.
    EXPECT_EQ(texts(EngineMessage_Log), std::vector<std::string>{"5"});
    // Header only: no listing, no check.
    messages.clear();
    i.flags |= IMBREL_FLAG_HEADER_ONLY;
    EXPECT_EQ(run(i), 0);
    EXPECT_TRUE(texts(EngineMessage_Warning).empty());
}

TEST_F(Failures, RelativeSvfFileIsFoundInTheErrorFilesFolder)
{
    std::filesystem::create_directories(path("run/sub"));
    write("run/sub/x.svf", "SDR 8 TDI (00) TDO (FF);\n");
    // The name is relative to the folder of x.err and uses a backslash, which is an ordinary
    // character in Linux file names. It has to be turned into a separator to reach run/sub/x.svf.
    const std::string e = write("run/x.err", errorFile("sub\\x.svf", "FAIL", 1, entry(1, {3})));
    // Moves the working directory away, so that a lookup relative to it cannot find the file by
    // chance.
    ASSERT_EQ(chdir("/"), 0);
    ImbrelInfo i = info(e, path("r.txt"));
    EXPECT_EQ(run(i), 0);
    EXPECT_EQ(ctx.result, 1);
    // Offset 3 is bit 3, hence 08.
    EXPECT_NE(readFile(path("r.txt")).find("! FAIL       ( 08 )"), std::string::npos);
    EXPECT_TRUE(texts(EngineMessage_Error).empty());
}

// Without options the call fails but still sets the context's words. Without a context there is
// nowhere to send messages or a result, and the report is written all the same.
TEST_F(Failures, NullOptionRecordAndNullContext)
{
    EXPECT_EQ(Imbrel_Execute(&ctx, nullptr), 2);
    EXPECT_EQ(ctx.result, 2);
    EXPECT_EQ(ctx.busy, 0);
    ImbrelInfo i = info(err, path("r.txt"));
    EXPECT_EQ(Imbrel_Execute(nullptr, &i), 0);
    EXPECT_TRUE(std::filesystem::exists(path("r.txt")));
}

TEST_F(Failures, LibVersion)
{
    char buffer[128];
    const std::string full = imbrel_LibVersion(buffer, sizeof buffer);
    EXPECT_TRUE(std::regex_match(full, std::regex("libimbrel_64\\.so [0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+ - "
                                                  "[0-9]{8} Linux64/[0-9A-Za-z]+")))
        << full;
    // Size 4 leaves room for three characters and the terminator, so the text is cut to "lib". The
    // returned pointer is the caller's own buffer.
    char small[6] = "xxxxx";
    EXPECT_EQ(imbrel_LibVersion(small, 4), small);
    EXPECT_STREQ(small, "lib");
}

// The poll callback: 1 pauses (one suspension message, busy word 4), 0 goes on (busy word 1).
TEST_F(Failures, PollPausesAndGoesOn)
{
    qvp::clock::useVirtualClock();
    // Three pauses in a row must give a single suspension message. Once the list is used up the
    // callback answers 0.
    std::vector<int32_t> answers = {1, 1, 1, 0};
    onPoll = [&] {
        const int32_t a = answers.empty() ? 0 : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        return a;
    };
    // Each report line takes a second, so that every line read polls.
    onMessage = [](const Message &m) {
        if (m.kind == EngineMessage_Info)
            qvp::clock::advance(std::chrono::seconds(1));
    };
    ImbrelInfo i = info(err, path("r.txt"), IMBREL_TYPE_TEXT, IMBREL_FLAG_FILE | IMBREL_FLAG_CALLBACK);
    EXPECT_EQ(run(i), 0);
    EXPECT_EQ(ctx.result, 1);
    EXPECT_EQ(ctx.busy, 0);
    std::vector<std::string> progress;
    std::vector<int> busy;
    for (const Message &m : messages)
        if (m.kind == EngineMessage_Progress) {
            progress.push_back(m.text);
            // The busy word as it was when the message came; after the call it is 0 again.
            busy.push_back(m.busy);
            EXPECT_EQ(m.level, 1);
        }
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(std::count(progress.begin(), progress.end(), "SVF reporter suspended at line 1"), 1);
    EXPECT_EQ(progress.front(), "SVF reporter suspended at line 1");
    EXPECT_EQ(busy.front(), 4);
    EXPECT_EQ(progress[1], "SVF line number 1");
    EXPECT_EQ(busy[1], 1);
    EXPECT_EQ(progress.back(), std::string(24, ' '));
}

TEST_F(Failures, PollStopsTheReport)
{
    // 2 is the stop answer; 3 and -1, which mean neither going on nor pausing, stop the report
    // too.
    for (int32_t answer : {2, 3, -1}) {
        SCOPED_TRACE(answer);
        qvp::clock::useVirtualClock();
        messages.clear();
        onPoll = [&] { return answer; };
        onMessage = [](const Message &m) {
            if (m.kind == EngineMessage_Info)
                qvp::clock::advance(std::chrono::seconds(1));
        };
        ImbrelInfo i = info(err, path("r.txt"), IMBREL_TYPE_TEXT, IMBREL_FLAG_FILE | IMBREL_FLAG_CALLBACK);
        EXPECT_EQ(run(i), 2);
        EXPECT_EQ(ctx.result, 7);
        EXPECT_EQ(ctx.busy, 0);
        // A stop asked for by the caller is no error, so no error message goes out although the
        // call returns 2.
        EXPECT_TRUE(texts(EngineMessage_Error).empty());
        EXPECT_FALSE(std::filesystem::exists(path("r.txt")));
    }
}

// With flag 0x2 every report line reaches the callback as kind 2, level 0, with its SVF line
// (0 for header lines), whatever the verbosity; errors and progress follow the verbosity.
TEST_F(Failures, ReportLinesThroughTheMessageCallback)
{
    for (uint32_t type : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(type);
        messages.clear();
        // Verbosity 0 silences progress, so any message that is not a report line fails the ASSERT
        // below.
        ctx.verbosity = 0;
        ImbrelInfo i = info(err, path("r.txt"), type, IMBREL_FLAG_FILE | IMBREL_FLAG_CALLBACK);
        EXPECT_EQ(run(i), 0);
        std::string joined;
        long lastLine = 0;
        for (const Message &m : messages) {
            ASSERT_EQ(m.kind, EngineMessage_Info) << m.text;
            EXPECT_EQ(m.level, 0);
            EXPECT_GE(m.number, 0);
            if (m.text.find("SDR") != std::string::npos && m.text.find("!line") != std::string::npos)
                lastLine = m.number;
            joined += m.text + "\n";
        }
        EXPECT_EQ(lastLine, 2);
        // A message is one report line without its line end; put back together they must equal the
        // file byte for byte.
        EXPECT_EQ(joined, readFile(path("r.txt")));
        EXPECT_EQ(messages.front().number, 0);
    }
    // Without the file flag the callback alone gets the report.
    messages.clear();
    ctx.verbosity = 3;
    // A file name is given but the file flag is not, and the flag decides.
    ImbrelInfo i = info(err, path("none.txt"), IMBREL_TYPE_TEXT, IMBREL_FLAG_CALLBACK);
    EXPECT_EQ(run(i), 0);
    EXPECT_FALSE(std::filesystem::exists(path("none.txt")));
    EXPECT_GT(texts(EngineMessage_Info).size(), 10u);
}

} // namespace
