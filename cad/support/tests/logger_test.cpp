// The logger: what each level delivers where, the output switches, the log file's life, the banners
// and an engine context serving as the sink.
#include "xnftest.h"

#include <enginecontext.h>
#include <xnf/logger.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Xnf;
using xnftest::Kept;
using xnftest::ReadText;
using xnftest::TempDir;

namespace {

// Drives CLogger and compares what arrives in each place it can deliver to: the sink or standard
// output, the log file, the kept list and the counters. A Recorder plays the sink and stores a
// copy of every message it is handed, while a TempDir holds the log file. OpenFile logs a line of
// its own, which the tests must clear away or expect.
struct Received {
    int kind;
    int fatal;
    std::string text;
};

struct Recorder {
    std::vector<Received> messages;
    LogSink sink;
    Recorder()
    {
        // The lambda captures nothing, so it converts to a plain function pointer and has to find
        // its recorder through the user pointer.
        sink.callback = [](void *user, const LogMessage *message) {
            static_cast<Recorder *>(user)->messages.push_back({message->kind, message->fatal, message->text});
            return 0;
        };
        // Holds the address of this object, so a Recorder must stay where it was built and outlive
        // the logging; a copy would still feed the original.
        sink.userData = this;
    }
};


} // namespace

TEST(XnfLogger, EachLevelPrefixCountsAndDelivers)
{
    struct Case {
        int level;
        const char *line; // null: delivered nowhere
        int kind, fatal;
        int warnings, errors, fatals, debugs;
        bool filed;
    };
    // A fatal message arrives with kind 0, like an error, and differs by its fatal flag; it raises
    // the fatal count and not the error count. Level 5 is counted but goes nowhere, and level 6
    // reaches the sink only.
    const Case cases[] = {
        {0, "m0", 2, 0, 0, 0, 0, 0, true},        {1, "LOG: m1", 4, 0, 0, 0, 0, 0, true},
        {2, "WAR: m2", 1, 0, 1, 0, 0, 0, true},   {3, "ERR: m3", 0, 0, 0, 1, 0, 0, true},
        {4, "FTL: m4", 0, 1, 0, 0, 1, 0, true},   {5, nullptr, 0, 0, 0, 0, 0, 1, false},
        {6, "m6", 3, 0, 0, 0, 0, 0, false},
    };
    for (const Case &c : cases) {
        TempDir dir;
        Recorder recorder;
        CLogger logger;
        logger.SetSink(&recorder.sink);
        ASSERT_TRUE(logger.OpenFile(dir.file("log.txt").c_str()));
        recorder.messages.clear();
        logger.SetConsoleOutput(true);
        logger.SetFileOutput(true);
        // Switched on after OpenFile, whose own line would otherwise be kept too and make the
        // count below 2 instead of 1.
        logger.SetKeep(true);
        logger.Print(c.level, "m%d", c.level);

        EXPECT_EQ(logger.GetWarningCount(), c.warnings) << c.level;
        EXPECT_EQ(logger.GetErrorCount(), c.errors) << c.level;
        EXPECT_EQ(logger.GetFatalCount(), c.fatals) << c.level;
        EXPECT_EQ(logger.GetDebugCount(), c.debugs) << c.level;
        if (!c.line) {
            EXPECT_TRUE(recorder.messages.empty());
        } else {
            ASSERT_EQ(recorder.messages.size(), 1u) << c.level;
            EXPECT_EQ(recorder.messages[0].text, c.line);
            EXPECT_EQ(recorder.messages[0].kind, c.kind) << c.level;
            EXPECT_EQ(recorder.messages[0].fatal, c.fatal) << c.level;
        }
        // The line is null only in a row with filed false, so no string is built from null.
        std::string filed = c.filed ? std::string(c.line) + "\n" : "";
        EXPECT_EQ(ReadText(dir.file("log.txt")), filed) << c.level;
        std::vector<std::string> kept = Kept(logger);
        EXPECT_EQ(kept.size(), c.filed ? 1u : 0u) << c.level;
    }
}

TEST(XnfLogger, ConsoleOffSilencesTheSinkAndProgressStaysOnTheConsole)
{
    TempDir dir;
    Recorder recorder;
    CLogger logger;
    logger.SetSink(&recorder.sink);
    logger.SetFileOutput(true);
    logger.SetKeep(true);
    ASSERT_TRUE(logger.OpenFile(dir.file("log.txt").c_str()));
    logger.Print(3, "quiet %s", "error");
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_EQ(ReadText(dir.file("log.txt")), "ERR: quiet error\n");
    // The line from OpenFile is kept even with the console off, yet it does not appear in the file
    // itself.
    EXPECT_EQ(Kept(logger), (std::vector<std::string>{"LOG: Logfile " + dir.file("log.txt"), "ERR: quiet error"}));

    // Without a sink: standard output, progress ended by a carriage return only.
    CLogger plain;
    plain.SetConsoleOutput(true);
    testing::internal::CaptureStdout();
    plain.Print(6, "50%%");
    plain.Print(2, "careful");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "50%\rWAR: careful\n");
}

TEST(XnfLogger, LogFileLifeCycle)
{
    TempDir dir;
    Recorder recorder;
    CLogger logger;
    logger.SetSink(&recorder.sink);
    logger.SetConsoleOutput(true);
    logger.SetFileOutput(true);
    std::string path = dir.file("run.log");
    ASSERT_TRUE(logger.OpenFile(path.c_str()));
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].text, "LOG: Logfile " + path); // to the sink, not to its own file
    EXPECT_EQ(recorder.messages[0].kind, 4);
    logger.Print(2, "w");
    logger.Print(3, "e");
    // PrintTotals ends the file's life: it writes the counts and closes the file. Switching file
    // output on again opens nothing, so the next line reaches the sink alone.
    logger.PrintTotals();
    EXPECT_FALSE(logger.HasFile());
    logger.SetFileOutput(true);
    logger.Print(0, "after the totals");
    EXPECT_EQ(ReadText(path), "WAR: w\nERR: e\n"
                              "     Total warnings    : 1\n"
                              "     Total errors      : 1\n"
                              "     Total fatal errors: 0\n\n\n");
    EXPECT_EQ(recorder.messages.back().text, "after the totals");

    EXPECT_FALSE(logger.OpenFile(dir.file("missing/folder/x.log").c_str()));
    EXPECT_FALSE(logger.HasFile());

    // An over-long line is cut at 2047 characters, prefix included.
    std::string longText(3000, 'x');
    // The prefix "ERR: " takes 5 of the 2047 characters, so 2042 of the 3000 remain.
    logger.Print(3, "%s", longText.c_str());
    EXPECT_EQ(recorder.messages.back().text.size(), 2047u);
}

TEST(XnfLogger, BannersCentreAndFileBannerHasSevenLines)
{
    TempDir dir;
    Recorder recorder;
    CLogger logger;
    logger.SetSink(&recorder.sink);
    logger.SetConsoleOutput(true);
    testing::internal::CaptureStdout();
    logger.PrintBanner("ABCDEFGHIJKLMNOPQRST", "Version 1.2", "7.x", 2024);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(recorder.messages.size(), 11u); // empty, four centred, rights, five notice lines
    EXPECT_EQ(recorder.messages[0].text, "");
    // The title has 20 characters, and (80 - 20) / 2 = 30 spaces centre it in 80 columns.
    EXPECT_EQ(recorder.messages[1].text, std::string(30, ' ') + "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(recorder.messages[3].text.substr(recorder.messages[3].text.find('S')), "Supported versions: 7.x");
    EXPECT_EQ(recorder.messages[5].text.size(), 49u);
    for (const Received &m : recorder.messages)
        EXPECT_EQ(m.kind, 2);
    // rfind with position 0 can match only at the start, so this is a prefix test. The banner goes
    // to standard output as well as to the sink.
    EXPECT_EQ(out.rfind("\n" + std::string(30, ' ') + "ABCDEFGHIJKLMNOPQRST\n", 0), 0u);
    EXPECT_NE(out.find("2024"), std::string::npos);

    recorder.messages.clear();
    logger.SetFileOutput(true);
    ASSERT_TRUE(logger.OpenFile(dir.file("b.log").c_str()));
    recorder.messages.clear();
    logger.WriteBannerToFile("Prog", "V 9", "1, 2", 2024);
    EXPECT_TRUE(recorder.messages.empty());
    // The notice is a format with %d for the year. Without that mark find would return npos and
    // replace would throw.
    std::string notice = CLogger::GetBannerTexts().notice;
    notice.replace(notice.find("%d"), 2, "2024");
    EXPECT_EQ(ReadText(dir.file("b.log")), "Prog\nV 9\nSnf/Bnf file format 1.0\nSnf/Bnf Support Library version 1.0.1.4\n"
                                           "Supported versions: 1, 2\n" + notice + "\n\n");
    // The file banner bypassed the sink although the console was on; this line shows that normal
    // output reaches the sink again afterwards.
    logger.Print(0, "console again");
    EXPECT_EQ(recorder.messages.size(), 1u);

    // Console off: no banner at all.
    CLogger silent;
    silent.SetSink(&recorder.sink);
    recorder.messages.clear();
    testing::internal::CaptureStdout();
    silent.PrintBanner("P", "V", "S", 2000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(recorder.messages.empty());
}

TEST(XnfLogger, EngineContextServesAsTheSink)
{
    struct Seen {
        int kind, level;
        std::string text;
    };
    std::vector<Seen> seen;
    EngineContext context{};
    context.messageCallback = [](void *user, const EngineMessage *message) {
        static_cast<std::vector<Seen> *>(user)->push_back({message->kind, message->level, message->text});
        return 0;
    };
    context.messageUserData = &seen;
    CLogger logger;
    // The cast works only while callback and user data sit at the same offsets in both structures,
    // and while kind, level and text of EngineMessage line up with kind, fatal and text of
    // LogMessage.
    logger.SetSink(reinterpret_cast<LogSink *>(&context));
    logger.SetConsoleOutput(true);
    logger.Print(4, "broken %d", 7);
    logger.Print(1, "fine");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, 0);
    EXPECT_EQ(seen[0].level, 1); // the fatal flag
    EXPECT_EQ(seen[0].text, "FTL: broken 7");
    EXPECT_EQ(seen[1].kind, 4);
    EXPECT_EQ(seen[1].text, "LOG: fine");
}
