// Console output (framing, progress, verbosity, suppression) and the control keys from a pipe.
#include "testsupport.h"

#include <fcntl.h>

using namespace yostrel;
using namespace yostreltest;

namespace {

// The arguments of one printMessage() call, in order. text may be null, which prints nothing.
struct Line {
    int kind;
    const char *text;
    int noPrefix;
};

// Sets all five console settings on each call, since console() is shared by all tests. The lines
// go out under one capture, so a pending line end from one message can affect the next.
std::string printed(int mode, int verbosity, std::initializer_list<Line> lines, bool readOnly = false,
                    bool suppressStatus = false, bool suppressProgress = false)
{
    Captured out;
    console().consoleMode = mode;
    console().verbosity = verbosity;
    console().readOnlyRun = readOnly;
    console().suppressStatus = suppressStatus;
    console().suppressProgress = suppressProgress;
    for (const Line &l : lines)
        printMessage(l.kind, l.text, l.noPrefix);
    return out.text();
}

} // namespace

TEST(Console, FramingOfTheModes)
{
    // Only a progress text that starts as a step number gets "Execution step: " in front;
    // "Erasing" is printed as it is.
    struct Case {
        int mode;
        Line line;
        const char *expected;
    } cases[] = {
        {2, {Kind_Progress, "12 of 40", 0}, "\x1b[5m\nExecution step: 12 of 40\x1b[0m"},
        {2, {Kind_Progress, "Erasing", 0}, "\x1b[5m\nErasing\x1b[0m"},
        {2, {Kind_Status, "Start execution", 0}, "\x1b[5m\nStart execution\x1b[0m"},
        {2, {Kind_Text, "record", 0}, "\x1b[8mrecord\x1b[0m"},
        {1, {Kind_Text, "record", 0}, "record\n"},
        {1, {Kind_Status, "Start execution", 0}, "\x1b[5m\nStart execution\x1b[0m"},
        {0, {Kind_Status, "Start execution", 0}, "Start execution\n"},
        {0, {Kind_Progress, "7", 0}, "\nExecution step: 7\r"},
        {0, {Kind_Error, "bad", 0}, "bad\n"},
        {0, {Kind_Info, "info", 0}, "info\n"},
        {0, {Kind_Warning, "w", 0}, ""}, // warnings from verbosity 2
        {0, {99, "other kind", 0}, "other kind\n"},
        {2, {Kind_Text, "\x1b[7mFAIL\x1b[0m", 0}, "\x1b[8m\x1b[7mFAIL\x1b[0m\x1b[0m"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(printed(c.mode, 1, {c.line}), c.expected) << c.mode << " " << c.line.text;
    // Level 2 is needed to see warnings at all; the second line's noPrefix then drops "Warning :
    // ".
    EXPECT_EQ(printed(0, 2, {{Kind_Warning, "w", 0}, {Kind_Warning, "v", 1}}), "Warning : w\nv\n");
}

TEST(Console, ProgressOverwrittenAndPendingLineEnd)
{
    // Outside the -M modes progress ends in a carriage return, so the next step overwrites it
    // without a new line. The status message must first print the line end still owed, or it would
    // land on the step.
    EXPECT_EQ(printed(0, 1, {{Kind_Progress, "1", 0}, {Kind_Progress, "2", 0}, {Kind_Status, "done", 0}}),
              "\nExecution step: 1\rExecution step: 2\r\ndone\n");
    // A framed line has no line end of its own, so the plain error that follows supplies it.
    EXPECT_EQ(printed(2, 1, {{Kind_Text, "a", 0}, {Kind_Error, "e", 0}}), "\x1b[8ma\x1b[0m\ne\n");
    // A call that prints nothing clears the pending line end.
    EXPECT_EQ(printed(0, 1, {{Kind_Progress, "1", 0}, {Kind_Warning, "hidden", 0}, {Kind_Error, "e", 0}}),
              "\nExecution step: 1\re\n");
    EXPECT_EQ(printed(0, 1, {{Kind_Error, nullptr, 0}}), "");
}

TEST(Console, SuppressionVerbosityZeroAndReadOnlyRuns)
{
    // The three flags are readOnly, suppressStatus and suppressProgress, in that order; here only
    // the status line is dropped.
    EXPECT_EQ(printed(2, 1, {{Kind_Status, "s", 0}, {Kind_Progress, "p", 0}, {Kind_Error, "e", 0}}, false, true, false),
              "\x1b[5m\np\x1b[0m\ne\n");
    EXPECT_EQ(printed(2, 1, {{Kind_Status, "s", 0}, {Kind_Progress, "p", 0}}, false, false, true), "\x1b[5m\ns\x1b[0m");
    // Verbosity 0: information and the framed lines of the -M modes only.
    EXPECT_EQ(printed(0, 0,
                      {{Kind_Error, "e", 0}, {Kind_Warning, "w", 0}, {Kind_Progress, "1", 0}, {Kind_Status, "s", 0},
                       {Kind_Text, "t", 0}, {Kind_Info, "i", 0}}),
              "i\n");
    EXPECT_EQ(printed(1, 0, {{Kind_Error, "e", 0}, {Kind_Status, "s", 0}, {Kind_Progress, "1", 0}}),
              "\x1b[5m\ns\x1b[0m\x1b[5m\nExecution step: 1\x1b[0m");
    EXPECT_EQ(printed(0, 1, {{Kind_Info, "i", 0}, {Kind_Error, "e", 0}}, true), "e\n");
}

TEST(Console, MessageCallbackDropsThePrefixForProjectRuns)
{
    Captured out;
    console().verbosity = 2;
    const EngineMessage m = {Kind_Warning, 2, 0, "careful", 0};
    // The address 1 merely has to be non-null, which removes the prefix. A callback that read
    // through this pointer would crash the test.
    messageCallback(reinterpret_cast<void *>(1), &m);
    messageCallback(nullptr, &m);
    EXPECT_EQ(out.text(), "careful\nWarning : careful\n");
}

TEST(Keys, PollFromAPipe)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
    // pollUserBreak() keeps its state here between calls, so the test starts from 0, meaning run
    // on; 1 is paused and 2 is stop.
    console().pollState = 0;
    EXPECT_EQ(keyPressed(), 0);
    EXPECT_EQ(pollUserBreak(nullptr), 0);
    ASSERT_EQ(::write(fds[1], "p", 1), 1);
    // keyPressed() only looks: the "p" must still be in the pipe for the next poll to read.
    EXPECT_EQ(keyPressed(), 1);
    EXPECT_EQ(pollUserBreak(nullptr), 1);
    EXPECT_EQ(pollUserBreak(nullptr), 1); // the state holds between keys
    ASSERT_EQ(::write(fds[1], "c", 1), 1);
    EXPECT_EQ(pollUserBreak(nullptr), 0);
    ASSERT_EQ(::write(fds[1], "\x1bx", 2), 2);
    // Each poll takes one key, so the "x" written together with Escape is left for the next call.
    EXPECT_EQ(pollUserBreak(nullptr), 1); // Escape pauses
    EXPECT_EQ(pollUserBreak(nullptr), 1); // another key leaves the state
    ASSERT_EQ(::write(fds[1], " ", 1), 1);
    EXPECT_EQ(pollUserBreak(nullptr), 0);
    ASSERT_EQ(::write(fds[1], "q", 1), 1);
    EXPECT_EQ(pollUserBreak(nullptr), 2);
    EXPECT_EQ(pollUserBreak(nullptr), 2);
    ASSERT_EQ(::write(fds[1], "c", 1), 1);
    EXPECT_EQ(pollUserBreak(nullptr), 0);
    // Extended keys: code 0, then the second code shifted left by 8.
    ASSERT_EQ(::write(fds[1], "\0D\0;", 4), 4);
    // An extended key uses up two bytes: 'D' is 0x44, giving code 0x4400, which stops, and ';' is
    // 0x3B, giving 0x3B00, which continues.
    EXPECT_EQ(pollUserBreak(nullptr), 2); // F10
    EXPECT_EQ(pollUserBreak(nullptr), 0); // F1
    ASSERT_EQ(::write(fds[1], "a", 1), 1);
    // readKey() returns letters in upper case, so both cases act alike.
    EXPECT_EQ(readKey(), 'A');
    ::close(fds[1]);
    // A closed pipe counts as ready to read, so readiness alone must not be taken for a key.
    EXPECT_EQ(keyPressed(), 0); // the end of the pipe is no key
    ::close(fds[0]);
}

TEST(Console, BannerCentredWithLibraryVersions)
{
    Captured out;
    BuildConfig b;
    b.name = "yostrel58x2_64";
    b.controllerTitle = "QV58x2 Rapidor";
    printBanner(b);
    const std::string text = out.text();
    const std::string title = "General Boundary Scan Programmer for QV58x2 Rapidor";
    // Lines are centred in 80 columns by (length + 80) / 2 - length blanks: the 51-character title
    // gets 65 - 51 = 14, and the empty line above it gets 40.
    EXPECT_EQ(text.rfind(std::string(40, ' ') + "\n" + std::string((title.size() + 80) / 2 - title.size(), ' ') + title +
                             "\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("YOSTREL58X2_64\n"), std::string::npos);
    EXPECT_NE(text.find(" JUNDAR_64 DLL Version 2.4.0.7\n"), std::string::npos);
    EXPECT_NE(text.find(" NULBRAND_64 DLL Version 1.8.2.0\n"), std::string::npos);
    // The library names in the banner follow is64, not the build's name, which still ends in "_64"
    // here.
    b.is64 = false;
    Captured again;
    printBanner(b);
    EXPECT_NE(again.text().find(" JUNDAR DLL Version 2.4.0.7\n"), std::string::npos);
}
