// Console output of the programmer and of the libraries it drives, the control keys read from
// standard input, the console interrupt and the banner.
#include "yostrel.h"

#include <qvplatform/console.h>
#include <qvplatform/fileversion.h>
#include <qvplatform/paths.h>

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cerrno>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <utility>

#ifndef QV_YOSTREL_VERSION
#define QV_YOSTREL_VERSION "0.0.0.0"
#endif

namespace yostrel {

// One state shared by the printing, the key polling and the interrupt handler.
ConsoleState &console()
{
    // Built at the first call, so it is ready however early in the program a message is printed.
    static ConsoleState state;
    return state;
}

// Prints one message and remembers whether it left the cursor on an unfinished line.
// pendingNewline carries that to the next call, which closes the line first. A null text prints
// nothing and only drops the newline still owed.
void printMessage(int kind, const char *text, int noPrefix)
{
    ConsoleState &c = console();
    if (!text) {
        c.pendingNewline = false;
        return;
    }
    const char *n = c.pendingNewline ? "\n" : "";
    bool pending = false;
    std::FILE *out = c.out;
    switch (kind) {
    case Kind_Warning:
        if (c.verbosity >= 2)
            std::fprintf(out, "%s%s%s\n", n, noPrefix ? "" : "Warning : ", text);
        break;
    case Kind_Info:
        if (!c.readOnlyRun)
            std::fprintf(out, "%s%s\n", n, text);
        break;
    case Kind_Progress:
        if (c.suppressProgress)
            break;
        if (c.consoleMode != 0) {
            std::fprintf(out, "\x1b[5m\n%s%s\x1b[0m", isdigit(static_cast<unsigned char>(text[0])) ? "Execution step: " : "",
                         text);
            pending = true;
        } else if (c.verbosity >= 1) {
            // Progress lines overwrite each other. With nothing pending, "3" prints "\nExecution
            // step: 3\r" and a following "4" prints "Execution step: 4\r" over it; a status
            // message after that starts with the owed newline and so keeps the last step visible.
            const char *start = c.pendingNewline ? "" : "\n";
            if (isdigit(static_cast<unsigned char>(text[0])))
                std::fprintf(out, "%sExecution step: %s\r", start, text);
            else
                std::fprintf(out, "%s%s\r", start, text);
            pending = true;
        }
        break;
    case Kind_Status:
        if (c.suppressStatus)
            break;
        if (c.consoleMode != 0) {
            std::fprintf(out, "\x1b[5m\n%s\x1b[0m", text);
            pending = true;
        } else if (c.verbosity >= 1) {
            std::fprintf(out, "%s%s\n", n, text);
        }
        break;
    case Kind_Text:
        if (c.verbosity < 1)
            break;
        if (c.consoleMode == 2) {
            std::fprintf(out, "\x1b[8m%s\x1b[0m", text);
            pending = true;
        } else {
            std::fprintf(out, "%s%s\n", n, text);
        }
        break;
    default:
        if (c.verbosity >= 1)
            std::fprintf(out, "%s%s\n", n, text);
        break;
    }
    // Progress text may end in "\r" or without a line end, so a line-buffered stream would hold it
    // back unless flushed here.
    std::fflush(out);
    c.pendingNewline = pending;
}

// Formats into a fixed buffer and passes the result to printMessage; text beyond 2047 characters
// is cut off. Note that noPrefix comes before the format, unlike in printMessage, where it is
// last.
void printMessagef(int kind, int noPrefix, const char *format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    printMessage(kind, text, noPrefix);
}

// userData is a flag and not an address: non-null leaves out the "Warning : " prefix. fillContext
// sets it for project runs only.
int messageCallback(void *userData, const EngineMessage *message)
{
    if (message)
        printMessage(message->kind, message->text, userData != nullptr ? 1 : 0);
    return 0;
}

// ---- keys ----

namespace {

struct Terminal {
    // True only while the settings in saved still have to be put back; the signal handler, the
    // exit routine and stdinIsTerminal rely on it.
    bool raw = false;
    struct termios saved {};
};

Terminal &terminal()
{
    static Terminal t;
    return t;
}

std::atomic<int> g_interruptHandler{0};

void restoreOnSignal(int signal)
{
    // Only async-signal-safe calls here: put the terminal back, then end as the signal would.
    Terminal &t = terminal();
    if (t.raw)
        tcsetattr(STDIN_FILENO, TCSANOW, &t.saved);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// True once prepareTerminal has switched the terminal over, not merely because standard input is
// one; without that call, input is treated like a pipe.
bool stdinIsTerminal() { return terminal().raw; }

// A byte read ahead while a terminal sequence was decoded, given out first.
int g_pushedBack = -1;

// One byte of standard input; -1 at its end.
int readByte()
{
    // Taking the byte also empties the slot, so it is given out once.
    if (g_pushedBack >= 0)
        return std::exchange(g_pushedBack, -1);
    unsigned char c;
    while (true) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 1)
            return c;
        if (n == 0)
            return -1;
        // An interrupted read is tried again, so a caught signal does not look like the end of
        // input; other errors do count as the end.
        if (errno != EINTR)
            return -1;
    }
}

// A byte that follows within a short time (the rest of a terminal's escape sequence); -1 if none.
int followingByte()
{
    // Polling the descriptor is enough, because readKey has already emptied the pushed-back slot
    // before a sequence is decoded. The wait of 30 ms separates a lone Escape key from a sequence
    // sent in one burst.
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, 30) <= 0)
        return -1;
    return readByte();
}

// Function keys of the terminal as the console key codes: F1 0x3B00 .. F10 0x4400.
int terminalEscape()
{
    // Called after byte 27 has been taken. Returns 27 for a plain Escape, a key code shifted into
    // the high byte for a known function key, and 0xFF00 for other sequences, which pollUserBreak
    // ignores.
    const int c1 = followingByte();
    if (c1 < 0)
        return 27; // the Escape key alone
    if (c1 == 'O') { // ESC O P..S: F1..F4
        const int c2 = followingByte();
        // ESC O Q gives 0x3B + 1 in the high byte, that is 0x3C00 for F2.
        if (c2 >= 'P' && c2 <= 'S')
            return (0x3B + (c2 - 'P')) << 8;
        return 0xFF00;
    }
    if (c1 != '[') {
        // Escape followed quickly by "q" returns 27 now and "Q" at the next readKey.
        g_pushedBack = c1; // Escape, then another key
        return 27;
    }
    // ESC [ <number> ~ (F1..F10 are 11..15, 17..21), or ESC [ [ A..E on the Linux console.
    int c = followingByte();
    if (c == '[') {
        const int c2 = followingByte();
        if (c2 >= 'A' && c2 <= 'E')
            return (0x3B + (c2 - 'A')) << 8;
        return 0xFF00;
    }
    // For ESC [ 2 1 ~ the number becomes 21, which the table turns into 0x4400, the F10 code that
    // pollUserBreak takes as a stop.
    int number = 0;
    while (c >= '0' && c <= '9') {
        number = number * 10 + (c - '0');
        c = followingByte();
    }
    // The rest of the sequence must be consumed, or its characters would be read as keys. ESC [
    // 15;2 ~ thus ends as plain F5.
    while (c >= 0 && c != '~' && !std::isalpha(c))
        c = followingByte(); // modifiers such as ";2"
    static const int kKeys[][2] = {{11, 0x3B}, {12, 0x3C}, {13, 0x3D}, {14, 0x3E}, {15, 0x3F},
                                   {17, 0x40}, {18, 0x41}, {19, 0x42}, {20, 0x43}, {21, 0x44}};
    // Sequences ending in a letter, such as the arrow key ESC [ A, skip the table and give 0xFF00.
    if (c == '~')
        for (const auto &k : kKeys)
            if (k[0] == number)
                return k[1] << 8;
    return 0xFF00;
}

} // namespace

// Switches standard input to key-by-key reading. It does nothing if that is already done or if the
// input is not a terminal, so piped input keeps working.
void prepareTerminal()
{
    Terminal &t = terminal();
    if (t.raw || !::isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &t.saved) != 0)
        return;
    struct termios raw = t.saved;
    // Without ICANON a key arrives before Enter is pressed, and without ECHO it does not disturb
    // the progress line. ISIG stays as it was, so Ctrl+C can still raise the interrupt.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0)
        return;
    // Set before the exit routine and the signal handlers are installed, since both test it to
    // know that there is something to restore.
    t.raw = true;
    std::atexit(restoreTerminal);
    for (int s : {SIGTERM, SIGHUP, SIGQUIT})
        ::signal(s, restoreOnSignal);
}

void restoreTerminal()
{
    Terminal &t = terminal();
    if (t.raw) {
        tcsetattr(STDIN_FILENO, TCSANOW, &t.saved);
        // Clearing the flag makes a repeated call harmless, for example an explicit one followed
        // by the one at exit.
        t.raw = false;
    }
}

int keyPressed()
{
    // A pushed-back byte has left the kernel's buffer, so poll would not report it.
    if (g_pushedBack >= 0)
        return 1;
    if (stdinIsTerminal()) {
        struct pollfd p = {STDIN_FILENO, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) ? 1 : 0;
    }
    // For pipes and files the number of waiting bytes is asked instead, because poll also reports
    // the end of input as readable and readKey would then be called for nothing.
    int available = 0;
    if (::ioctl(STDIN_FILENO, FIONREAD, &available) != 0)
        return 0;
    return available > 0 ? 1 : 0;
}

// Blocks until a byte arrives, so pollUserBreak asks keyPressed first. Returns 0 at the end of
// input.
int readKey()
{
    int c = readByte();
    if (c < 0)
        return 0;
    // A zero byte introduces a two-byte console code: 0 then 0x3B gives 0x3B00, the same F1 code
    // that terminalEscape returns.
    if (c == 0) {
        const int second = readByte();
        return second < 0 ? 0 : second << 8;
    }
    if (c == 27 && stdinIsTerminal())
        return terminalEscape();
    return std::toupper(c);
}

// The state is kept between calls: without a key, or with one that has no meaning here, the last
// answer is repeated. After "p" it stays 1 until Space, "c" or F1 sets 0, or "q" or F10 sets 2.
int32_t pollUserBreak(void *)
{
    ConsoleState &c = console();
    if (!keyPressed())
        return c.pollState;
    const int key = readKey();
    if (key == 27 || key == 'P')
        c.pollState = 1;
    else if (key == ' ' || key == 'C' || key == 0x3B00)
        c.pollState = 0;
    else if (key == 'Q' || key == 0x4400)
        c.pollState = 2;
    return c.pollState;
}

namespace {

// SIGTERM and SIGHUP stop the run as the console interrupt does (the engines then remove their
// temporaries and leave no error file that would read as this run's result); a second one ends
// the process at once.
extern "C" void stopAsInterrupt(int signal)
{
    static volatile std::sig_atomic_t seen = 0;
    if (seen != 0) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    seen = 1;
    ::kill(::getpid(), SIGINT);
}

} // namespace

void installInterruptHandler()
{
    // A nonzero value means that a handler is registered, so a second call adds no other.
    if (g_interruptHandler.load() != 0)
        return;
    // The console interrupt stops the run as "q" does: the libraries see the stop at their next
    // poll, and the programmer ends with status 2.
    g_interruptHandler = qvp::addConsoleHandler([](qvp::ConsoleEvent) {
        console().pollState = 2;
        interruptRunningTool();
        return true;
    });
    // SIGTERM and SIGHUP are turned into SIGINT only once something handles that signal.
    if (g_interruptHandler.load() == 0)
        return;
    for (const int signal : {SIGTERM, SIGHUP}) {
        struct sigaction old {};
        // Only a default disposition is replaced; a SIGHUP ignored under nohup stays ignored.
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_DFL && !(old.sa_flags & SA_SIGINFO))
            ::signal(signal, stopAsInterrupt);
    }
}

// ---- banner ----

namespace {

// Centres on 80 columns by right-aligning to half of the text length plus 80: 20 characters give
// width 50, hence 30 leading blanks. Text longer than 80 gets no padding and is not cut.
void centred(std::FILE *out, const std::string &text)
{
    const int width = static_cast<int>((text.size() + 80) / 2);
    std::fprintf(out, "%*s\n", width, text.c_str());
}

// Gives an empty text if the library is not loaded, and printBanner then leaves out its line.
std::string libraryVersion(const char *name, bool is64)
{
    const std::string path = loadedLibraryPath(name, is64);
    if (path.empty())
        return {};
    std::string v = qvp::fileVersionText(path);
    if (v.size() > 80)
        v.resize(80);
    return v;
}

} // namespace

void printBanner(const BuildConfig &build)
{
    std::FILE *out = console().out;
    std::string name = build.name;
    // The cast matters because toupper is undefined for negative char values.
    for (char &ch : name)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string title = build.controllerTitle.empty()
                                  ? std::string("General Boundary Scan Programmer")
                                  : "General Boundary Scan Programmer for " + build.controllerTitle;
    centred(out, "");
    centred(out, title);
    centred(out, name);
    centred(out, std::string("Version ") + QV_YOSTREL_VERSION);
    if (const std::string v = libraryVersion("jundar", build.is64); !v.empty())
        centred(out, "JUNDAR" + build.suffix() + " DLL Version " + v);
    if (const std::string v = libraryVersion("nulbrand", build.is64); !v.empty())
        centred(out, "NULBRAND" + build.suffix() + " DLL Version " + v);
    centred(out, "Boundary-scan test and in-system programming suite");
    centred(out, "All rights reserved by the makers of the suite");
    centred(out, "");
    std::fputs("This program may be used only with a licence of the suite and only on the\n"
               "controllers and boards that the licence names. It is provided as is, without\n"
               "warranty of any kind; the user is responsible for the devices it programs.\n\n",
               out);
    std::fflush(out);
}

} // namespace yostrel
